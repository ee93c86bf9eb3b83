/*
 * Scrambles byte-wise: Cript adds a key byte chosen by the byte's position, and Decript subtracts
 * the same one.
 */
#include <Wardwright/gkCript.h>

#include <cstddef>

#ifndef WARDWRIGHT_CRIPTER_KEY
#error "WARDWRIGHT_CRIPTER_KEY must be defined by the build"
#endif

namespace Wardwright {

namespace {

constexpr char Key[] = WARDWRIGHT_CRIPTER_KEY;
// sizeof counts the terminating NUL, so 17 means the build key holds 16 characters.
static_assert(sizeof(Key) == 17, "the scrambler key has exactly 16 characters");

// Key byte for the zero-based offset: position offset + 1, counted from 1.
unsigned char keyByte(std::size_t offset)
{
    const std::size_t position = offset + 1;
    // Offset 15 gives position 16 and key byte 0; offset 16 gives position 17 and Key[0].
    if (position % 16 == 0)
        return 0;
    return static_cast<unsigned char>(Key[position % 16 - 1]);
}

} // namespace

std::string TCripter::Cript(std::string S)
{
    for (std::size_t i = 0; i < S.size(); ++i)
        S[i] = static_cast<char>(static_cast<unsigned char>(S[i]) + keyByte(i));
    return S;
}

std::string TCripter::Decript(std::string S)
{
    for (std::size_t i = 0; i < S.size(); ++i)
        S[i] = static_cast<char>(static_cast<unsigned char>(S[i]) - keyByte(i));
    return S;
}

} // namespace Wardwright
