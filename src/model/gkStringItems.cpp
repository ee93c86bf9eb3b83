/*
 * Reads and removes items of separator-delimited strings, counting items from 1; a read item is
 * trimmed and a removal is not.
 */
#include <Wardwright/gkStringItems.h>

namespace Wardwright {

namespace {

bool isBlank(char c)
{
    // Compared unsigned, so UTF-8 bytes 128 and above are never blank.
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Example: "a/b/c" with Index 2 gives "b", and Index 3 takes the rest, "c"; Index 4 and Index 0
// give empty.
std::string GetStringItem(std::string_view S, int Index, char Separator)
{
    std::string_view item;
    for (int i = 1; i <= Index; ++i) {
        const std::size_t separator = S.find(Separator);
        if (separator == std::string_view::npos) {
            item = i == Index ? S : std::string_view();
            break;
        }
        item = S.substr(0, separator);
        S.remove_prefix(separator + 1);
    }
    return std::string(trimmed(item));
}

// Example: "a/b/c" with Index 2 has start 1 and stop 3, giving "a/c"; Index 1 gives "b/c", and
// Index 3 gives "a/b".
std::string DeleteStringItem(std::string_view S, int Index, char Separator)
{
    if (Index < 1 || S.empty())
        return std::string(S);

    // start: the separator in front of the item (0 for the first item);
    // stop: the separator behind it (the last position when there is none).
    std::size_t start = 0;
    std::size_t stop = S.size() - 1;
    int separators = 0;
    for (std::size_t i = 0; i < S.size(); ++i) {
        if (S[i] != Separator)
            continue;
        ++separators;
        if (separators == Index - 1)
            start = i;
        if (separators == Index) {
            stop = i;
            break;
        }
    }
    if (separators < Index - 1)
        return std::string(S);

    std::string result(S.substr(0, start));
    if (start != 0 && stop != S.size() - 1)
        result += Separator;
    result += S.substr(stop + 1);
    return result;
}

} // namespace Wardwright
