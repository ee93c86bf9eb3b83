/*
 * Keeps node texts readable when written back into the line-per-node, tab-indented, NUL-ended
 * stream: one function tests a text and the other repairs it.
 */
#include <Wardwright/nodetext_p.h>

#include <algorithm>

namespace Wardwright {

namespace {

bool isControl(char c)
{
    return static_cast<unsigned char>(c) < 32 || c == 127;
}

} // namespace

bool IsReadableNodeText(std::string_view Text)
{
    return std::none_of(Text.begin(), Text.end(), isControl) && !Text.starts_with(' ');
}

std::string ReadableNodeText(std::string_view Text)
{
    std::string readable(Text);
    // Replacing before trimming matters: "\tA" becomes " A" and then "A". A text of only blanks
    // has no non-blank, so erase(0, npos) clears it.
    std::replace_if(readable.begin(), readable.end(), isControl, ' ');
    readable.erase(0, readable.find_first_not_of(' '));
    return readable;
}

} // namespace Wardwright
