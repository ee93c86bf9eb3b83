#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Wardwright {

// Password verifiers: what a password node's Caption holds instead of the password.
//
// A verifier is exactly 40 bytes: a marker byte naming the algorithm (Argon2id), a byte
// naming its cost (operations and memory), a random 16-byte salt and a 22-byte salted slow
// hash of the password. Because the cost travels with the verifier, a verifier made under
// an older cost setting stays checkable; NeedsRehash tells when it should be made anew.
//
// Three forms of Caption are checked:
//  - empty: the empty password;
//  - a verifier;
//  - anything else: the older scrambled form (TCripter), still accepted until the user's
//    next successful logon replaces it with a verifier.
// A password of more than 40 bytes never matches, as a 40-byte Caption could never hold it.
class TgkPasswordVerifier
{
public:
    static constexpr size_t Size = 40;
    static constexpr size_t MaxPasswordLength = 40;

    struct Cost {
        unsigned opsLimit;     // Argon2id passes, 1 to 7
        unsigned memLimitKiB;  // Argon2id memory in KiB, a power of two from 8 KiB
        friend bool operator==(const Cost &, const Cost &) = default;
    };

    // The cost of new verifiers: the build setting unless changed at run time (tests use
    // the cheapest cost to stay fast).
    static Cost DefaultCost();
    static void SetDefaultCost(Cost cost);

    // A new verifier of Password (its first 40 bytes), or the empty string for an empty
    // password. Throws Exception when the hash cannot be computed (out of memory).
    static std::string Make(std::string_view password);

    static bool IsVerifier(std::string_view caption);

    // True when Password is the one Caption stands for; verifiers compare in constant time.
    static bool Check(std::string_view caption, std::string_view password);

    // True for a non-empty Caption that is not a verifier of the current default cost.
    static bool NeedsRehash(std::string_view caption);

    // Compares two byte strings in time that depends on their length only.
    static bool SameBytes(std::string_view a, std::string_view b);
};

} // namespace Wardwright
