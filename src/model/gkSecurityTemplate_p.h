#pragma once

#include <Wardwright/gkSecurityTemplate.h>

#include <Wardwright/blockarena_p.h>
#include <Wardwright/nodestorage_p.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Wardwright {

using TNodeStorage = NodeStorage<TTreeNode, TSecurityNodeData, TgkSecurityTemplate>;

// What a template holds besides its root, count, selection and handler: every node with
// its record, every text and every child list, all freed whole when the content is
// cleared or replaced; the pre-order index; and the caches of the searches.
struct TgkSecurityTemplatePrivate
{
    explicit TgkSecurityTemplatePrivate(TgkSecurityTemplate *owner)
        : FNodes(owner)
        , FTexts(&owner->FTextBlocks)
    {
    }

    // The node's inline accessors find the template and the record where the storage puts them.
    static_assert(TNodeStorage::recordOffset() == TTreeNode::RecordOffset());
    static_assert(TNodeStorage::slotBytes() == TTreeNode::SlotBytes());
    static_assert(TNodeStorage::blockHeaderBytes() == TTreeNode::BlockHeaderBytes());
    static_assert(std::is_same_v<TNodeStorage::Position, TTreeNode::TPosition>);
    // The template reads texts through the table of blocks that its text arena publishes.
    static_assert(BlockArena<char>::BlockLength == TgkSecurityTemplate::TextBlockLength);

    struct TStringHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The first leaf of an ID in depth-first order, and whether other leaves carry it too.
    struct TLeafEntry
    {
        const TTreeNode *First;
        bool Several;
    };
    using TLeafMap = std::unordered_map<std::int32_t, TLeafEntry>;

    // The leaves below node by SecurityId, of the template t that holds node.
    const TLeafMap &LeavesBelow(const TgkSecurityTemplate &t, const TTreeNode *node);

    TNodeStorage FNodes;
    BlockArena<char> FTexts; // publishes its blocks to the template's FTextBlocks
    BlockArena<std::uint32_t> FChildSlots; // child lists, each a power of two of slots long

    // Pre-order index. A tree built in pre-order into fresh storage (loaded or copied)
    // has position p at slot p + 1 and needs no lists; otherwise FIndex holds the slot of
    // every position and FPositions the position of every slot in use.
    enum class TIndexState : std::uint8_t {
        BySlot, // position p is at slot p + 1
        Listed, // FIndex and FPositions map positions and slots
        Stale,  // rebuilt by the next EnsureIndex
    };
    std::vector<std::uint32_t> FIndex;
    std::vector<std::uint32_t> FPositions;
    TIndexState FIndexState = TIndexState::BySlot;

    // Caches of the searches; kept up to date by every change. A user's name maps to the
    // first root that bears it and to how many do, so that a rename or a removal looks
    // for the next bearer only when there is one.
    struct TUserEntry
    {
        TTreeNode *first;
        std::uint32_t bearers;
    };
    std::optional<std::unordered_map<std::string, TUserEntry, TStringHash, std::equal_to<>>> FUsers;
    std::unordered_map<const TTreeNode *, TLeafMap> FLeaves;

    // The generation of the last change of each user's content (by the slot of his root)
    // since the last change of structure, and the generation of that change.
    std::unordered_map<std::uint32_t, std::uint64_t> FUserChanges;
    std::uint64_t FStructureChange = 0;
};

inline TTreeNode *TgkSecurityTemplate::NodeAt(std::uint32_t slot) const
{
    return d->FNodes.node(slot);
}

inline std::uint32_t TgkSecurityTemplate::SlotOf(const TTreeNode *node)
{
    return TNodeStorage::slotOf(node, node->FPosition);
}

inline TTreeNode *TgkSecurityTemplate::ParentOf(const TTreeNode *node) const
{
    return NodeAt(node->FParent);
}

inline std::uint32_t *TgkSecurityTemplate::ChildSlots(const TTreeNode *node) const
{
    return d->FChildSlots.at(node->FChildren);
}

inline TTreeNode *TgkSecurityTemplate::ChildAt(const TTreeNode *node, std::uint32_t index) const
{
    return NodeAt(ChildSlots(node)[index]);
}

inline TTreeNode *TgkSecurityTemplate::AtPosition(std::uint32_t position) const
{
    return NodeAt(d->FIndexState == TgkSecurityTemplatePrivate::TIndexState::BySlot ? position + 1 : d->FIndex[position]);
}

inline void TgkSecurityTemplate::EnsureIndex() const
{
    if (d->FIndexState == TgkSecurityTemplatePrivate::TIndexState::Stale)
        RebuildIndex();
}

inline std::uint32_t TgkSecurityTemplate::PositionOf(const TTreeNode *node) const
{
    const std::uint32_t slot = SlotOf(node);
    return d->FIndexState == TgkSecurityTemplatePrivate::TIndexState::BySlot ? slot - 1 : d->FPositions[slot];
}

} // namespace Wardwright
