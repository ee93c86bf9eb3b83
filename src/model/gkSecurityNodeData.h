#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace Wardwright {

// Group of a user; a higher value is a more privileged group. Stored as 16 bits.
enum TPredefinedGroup : std::uint16_t {
    pgNone = 0,        // no group: nobody logged on, or a record other than a user node
    pgUsers = 1,       // ordinary user
    pgPowerUsers = 2,  // power user
    pgSupervisors = 3, // supervisor
    pgSupervisor = 4,  // the one built-in supervisor, user name "Supervisor"
};

// Kind of a template node, as the classification functions of TgkSecurityTemplate
// tell it. Stored as 8 bits.
enum TNodeType : std::uint8_t {
    ntNone = 0,            // no node, or a node that no rule classifies
    ntPassword = 1,        // a level-1 node without children
    ntUserLeave = 2,       // checkable leaf of a pgUsers user; any leaf of a security template
    ntIntermediate = 3,    // a node below level 0 with SecurityId 0 or less
    ntUserRegular = 4,     // user node of pgUsers or pgPowerUsers; root of a security template
    ntSupervisor = 5,      // user node of pgSupervisors
    ntSupervisorLeave = 6, // checkable leaf of a pgSupervisors user
    ntSupervisorRight = 7, // never produced
    ntSupervisorUser = 8,  // user node of the pgSupervisor user
    ntPowerUserLeave = 9,  // checkable leaf of a pgPowerUsers user
};

// The 180-byte record carried by every template node. Its layout is a storage format
// (template streams hold it byte for byte, little-endian), so the members sit at fixed
// offsets and the struct is copied and written as raw bytes. A value-initialised
// record (TSecurityNodeData{}) is all zeros, which is what every fresh record starts as.
struct WARDWRIGHT_MODEL_EXPORT TSecurityNodeData
{
    // Length byte plus 40 bytes. Bytes behind the length are not part of the value and
    // are left as they were by the setters. A length above 40 (only possible in a
    // damaged stream) reads as 40.
    struct TCaption
    {
        static constexpr std::size_t MaxLength = 40;

        std::uint8_t Length;
        char Chars[MaxLength];

        std::string_view View() const;
    };

    std::int32_t SecurityId;        // ID of a checkable leaf; 0 on every other node
    TCaption Caption;               // caption without mark, or a password verifier
    std::uint8_t Granted;           // 1 when the right is granted (user Rights subtree)
    std::uint8_t Reserved1[2];
    std::int32_t NodeIndex;         // pre-order position, refreshed on save
    std::int32_t ImageIndex;        // image index, refreshed on save, applied on load
    std::uint8_t Reserved2[42];
    std::uint16_t PredefinedGroup;  // a TPredefinedGroup; meaningful in user nodes only
    std::uint8_t Reserved3[80];

    // Sets the caption from UTF-8 text made readable (ReadableNodeText, as node texts
    // are), keeping at most 40 bytes and cutting back to a character boundary so the
    // caption never ends in half a character.
    void SetCaptionText(std::string_view text);
    // Sets the caption from raw bytes (a password verifier), keeping the first 40.
    void SetCaptionBytes(std::string_view bytes);

    // Whole-record comparison, reserved bytes included.
    bool operator==(const TSecurityNodeData &other) const;
};

static_assert(std::endian::native == std::endian::little,
              "node records are stored in memory layout, which is little-endian");
static_assert(std::is_standard_layout_v<TSecurityNodeData>);
static_assert(std::is_trivially_copyable_v<TSecurityNodeData>);
static_assert(sizeof(TSecurityNodeData) == 180);
static_assert(offsetof(TSecurityNodeData, SecurityId) == 0);
static_assert(offsetof(TSecurityNodeData, Caption) == 4);
static_assert(offsetof(TSecurityNodeData, Granted) == 45);
static_assert(offsetof(TSecurityNodeData, NodeIndex) == 48);
static_assert(offsetof(TSecurityNodeData, ImageIndex) == 52);
static_assert(offsetof(TSecurityNodeData, PredefinedGroup) == 98);

} // namespace Wardwright
