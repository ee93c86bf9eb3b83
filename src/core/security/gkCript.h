#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <string>

namespace Wardwright {

// The legacy password scrambler. Each byte at position i (from 1) is shifted by the
// key byte for i, modulo 256: the key character at i mod 16 when i is not a multiple
// of 16, and 0 when it is (so every sixteenth byte passes unchanged and the last key
// character is never used). Texts are byte strings; the scrambled form has the same
// length and may hold any byte value. The key is the build setting
// WARDWRIGHT_CRIPTER_KEY; every scrambled password depends on it.
//
// Never instantiated; neither method fails.
class WARDWRIGHT_CORE_EXPORT TCripter
{
public:
    TCripter() = delete;

    // The scrambled form of S.
    static std::string Cript(std::string S);
    // The clear form of a scrambled S; Decript(Cript(S)) == S for every S.
    static std::string Decript(std::string S);
};

} // namespace Wardwright
