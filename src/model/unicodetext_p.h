#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace Wardwright {

// The few Unicode facts the model needs to tell a name a person can read and tell apart
// from another, without a Unicode library.

// The code points of strict UTF-8 Text: nothing when it is malformed (a cut or stray
// sequence, an overlong form, a surrogate, a value above U+10FFFF).
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view Text);

// Controls (Cc, C1 included), formats (Cf), line and paragraph separators (Zl, Zp) and the
// other code points Unicode ignores by default (fillers, variation selectors): characters
// that show nothing, or move or end the line.
bool IsInvisibleCodePoint(char32_t c);

// Blanks of every kind: the space separators (Zs) and the braille blank, which looks like one.
bool IsBlankCodePoint(char32_t c);

} // namespace Wardwright
