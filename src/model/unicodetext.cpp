/*
 * Decodes strict UTF-8 into code points and classifies code points by looking them up in two
 * sorted tables of inclusive ranges, with a binary search.
 */
#include <Wardwright/unicodetext_p.h>

#include <algorithm>
#include <array>

namespace Wardwright {

namespace {

// An inclusive range of code points; a single code point has first equal to last.
struct Range
{
    char32_t first;
    char32_t last;
};

// Sorted, disjoint ranges (Unicode 15).
constexpr std::array Invisible{
    Range{0x0000, 0x001F},   Range{0x007F, 0x009F},   Range{0x00AD, 0x00AD},   Range{0x034F, 0x034F},
    Range{0x0600, 0x0605},   Range{0x061C, 0x061C},   Range{0x06DD, 0x06DD},   Range{0x070F, 0x070F},
    Range{0x0890, 0x0891},   Range{0x08E2, 0x08E2},   Range{0x115F, 0x1160},   Range{0x17B4, 0x17B5},
    Range{0x180B, 0x180F},   Range{0x200B, 0x200F},   Range{0x2028, 0x202E},   Range{0x2060, 0x206F},
    Range{0x3164, 0x3164},   Range{0xFE00, 0xFE0F},   Range{0xFEFF, 0xFEFF},   Range{0xFFA0, 0xFFA0},
    Range{0xFFF0, 0xFFFB},   Range{0x110BD, 0x110BD}, Range{0x110CD, 0x110CD}, Range{0x13430, 0x1343F},
    Range{0x1BCA0, 0x1BCA3}, Range{0x1D173, 0x1D17A}, Range{0xE0000, 0xE0FFF},
};

constexpr std::array Blank{
    Range{0x0020, 0x0020}, Range{0x00A0, 0x00A0}, Range{0x1680, 0x1680}, Range{0x2000, 0x200A},
    Range{0x202F, 0x202F}, Range{0x205F, 0x205F}, Range{0x2800, 0x2800}, Range{0x3000, 0x3000},
};

template <std::size_t N>
bool inRanges(const std::array<Range, N> &ranges, char32_t c)
{
    // Finds the first range whose last is at least c; c lies in the table only if that range also
    // starts at or before it. In Blank, 0x00A0 finds {0x00A0, 0x00A0} and matches, while 0x0021
    // finds the same range and fails, since 0x00A0 > 0x0021.
    const auto range = std::lower_bound(ranges.begin(), ranges.end(), c,
                                        [](const Range &r, char32_t value) { return r.last < value; });
    return range != ranges.end() && range->first <= c;
}

} // namespace

std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view Text)
{
    std::vector<char32_t> codePoints;
    // There are never more code points than bytes, so this one reserve is enough.
    codePoints.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size();) {
        const auto lead = static_cast<unsigned char>(Text[i]);
        std::size_t length;
        char32_t c;
        char32_t least;
        if (lead < 0x80) {
            length = 1, c = lead, least = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is malformed.
        if (Text.size() - i < length)
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(Text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            // Each continuation byte adds its low 6 bits.
            c = (c << 6) | (next & 0x3F);
        }
        // least rejects overlong forms: the bytes C0 80 decode to 0, which is below 0x80.
        // Surrogates and values past U+10FFFF are refused too.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        codePoints.push_back(c);
        i += length;
    }
    return codePoints;
}

bool IsInvisibleCodePoint(char32_t c)
{
    return inRanges(Invisible, c);
}

bool IsBlankCodePoint(char32_t c)
{
    return inRanges(Blank, c);
}

} // namespace Wardwright
