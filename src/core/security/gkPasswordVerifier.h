#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QString>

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
//    next successful logon replaces it with a verifier. A scrambled password may look like
//    a verifier by chance, so a verifier that does not match is tried as one too.
// A verifier covers the whole password, up to MaxPasswordLength bytes of UTF-8. Its cost is
// at most MaxCost: a verifier that asks for more is damaged and checked as a scrambled form.
// A check that fails costs at least a hash of the current default cost, whatever Caption
// holds, so that its time tells neither whether a user exists nor what his caption holds.
class WARDWRIGHT_CORE_EXPORT TgkPasswordVerifier
{
public:
    static constexpr size_t Size = 40;
    static constexpr size_t MaxPasswordLength = 1024;

    struct Cost {
        unsigned opsLimit;     // Argon2id passes, 1 to 7
        unsigned memLimitKiB;  // Argon2id memory in KiB, a power of two from 8 KiB
        friend bool operator==(const Cost &, const Cost &) = default;
    };

    // The cost of new verifiers: the build setting unless changed at run time (tests use
    // the cheapest cost to stay fast).
    static Cost DefaultCost();
    // Throws Exception for a cost that cannot be encoded or is above MaxCost.
    static void SetDefaultCost(Cost cost);
    // Twice the build's default cost, in passes (at most 7) and in memory.
    static Cost MaxCost();

    // Why Password can have no verifier: it is not valid Unicode (lone surrogates would be
    // converted lossily, so different passwords would match) or it is longer than
    // MaxPasswordLength bytes in UTF-8. Empty when it can.
    static QString Refusal(const QString &password);

    // A new verifier of Password, or the empty string for an empty password. Throws
    // Exception for a password longer than MaxPasswordLength and when the hash cannot be
    // computed (out of memory).
    static std::string Make(std::string_view password);

    // A verifier of the current default cost that no password matches: checking against it
    // costs what checking a user's password costs.
    static std::string Dummy();

    static bool IsVerifier(std::string_view caption);

    // True when Password is the one Caption stands for; verifiers compare in constant time.
    // A password longer than MaxPasswordLength never matches. A false answer has cost at
    // least one hash of the current default cost.
    static bool Check(std::string_view caption, std::string_view password);

    // True for a non-empty Caption that is not a verifier of the current default cost.
    static bool NeedsRehash(std::string_view caption);

    // Compares two byte strings in time that depends on their length only.
    static bool SameBytes(std::string_view a, std::string_view b);
};

} // namespace Wardwright
