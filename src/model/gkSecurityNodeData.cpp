/*
 * Sets and compares the fixed 180-byte node record. Text passes the readability rule and a cut
 * that respects UTF-8, while raw bytes are only cut at 40.
 */
#include <Wardwright/gkSecurityNodeData.h>

#include <Wardwright/nodetext_p.h>

#include <algorithm>
#include <cstring>

namespace Wardwright {

std::string_view TSecurityNodeData::TCaption::View() const
{
    return {Chars, std::min<std::size_t>(Length, MaxLength)};
}

void TSecurityNodeData::SetCaptionBytes(std::string_view bytes)
{
    const std::size_t length = std::min(bytes.size(), TCaption::MaxLength);
    std::memcpy(Caption.Chars, bytes.data(), length);
    Caption.Length = static_cast<std::uint8_t>(length);
}

void TSecurityNodeData::SetCaptionText(std::string_view text)
{
    // The call repeats with ReadableNodeText's form of the text.
    if (!IsReadableNodeText(text))
        return SetCaptionText(ReadableNodeText(text));
    std::size_t length = text.size();
    if (length > TCaption::MaxLength) {
        // Example: 39 ASCII bytes followed by a 2-byte character put a continuation byte at index
        // 40, so the cut moves back to 39.
        length = TCaption::MaxLength;
        // Step back over continuation bytes (10xxxxxx) so the cut falls in front of
        // the character that would not fit whole.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    SetCaptionBytes(text.substr(0, length));
}

bool TSecurityNodeData::operator==(const TSecurityNodeData &other) const
{
    // The bytes compared include the reserved bytes and the caption bytes behind its length, so
    // captions with equal text can still compare unequal.
    return std::memcmp(this, &other, sizeof(TSecurityNodeData)) == 0;
}

} // namespace Wardwright
