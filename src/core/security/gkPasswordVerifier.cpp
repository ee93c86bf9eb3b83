#include <Wardwright/gkPasswordVerifier.h>

#include <Wardwright/gkCript.h>
#include <Wardwright/exception.h>

#include <QCoreApplication>

#include <sodium.h>

#include <algorithm>
#include <bit>

namespace Wardwright {

namespace {

constexpr unsigned char MarkerArgon2id = 0x01;
constexpr size_t SaltSize = crypto_pwhash_SALTBYTES;
constexpr size_t HashSize = TgkPasswordVerifier::Size - 2 - SaltSize;
static_assert(SaltSize == 16 && HashSize >= crypto_pwhash_BYTES_MIN);

TgkPasswordVerifier::Cost currentCost{WARDWRIGHT_PWHASH_OPSLIMIT, WARDWRIGHT_PWHASH_MEMLIMIT_KIB};
// A crafted cost byte could otherwise ask for up to 7 passes over 4 GiB at every check;
// twice the build's cost leaves room for a build of the next cost, and no more.
constexpr TgkPasswordVerifier::Cost maxCost{std::min(2u * WARDWRIGHT_PWHASH_OPSLIMIT, 7u),
                                            2u * WARDWRIGHT_PWHASH_MEMLIMIT_KIB};

const char *const PasswordTooLong =
    QT_TRANSLATE_NOOP("Wardwright::Exception", "A password cannot be longer than 1024 bytes");
static_assert(TgkPasswordVerifier::MaxPasswordLength == 1024, "PasswordTooLong names the limit");

// Texts are marked with QT_TRANSLATE_NOOP where they stand; refusals, which are shown
// rather than thrown, are translated here.
QString translated(const char *text)
{
    return QCoreApplication::translate("Wardwright::Exception", text);
}

[[noreturn]] void fail(const char *text)
{
    throw Exception(text);
}

void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        fail(QT_TRANSLATE_NOOP("Wardwright::Exception", "The password hashing library cannot be initialised"));
}

// Cost byte: passes in the top three bits, log2 of the memory in KiB in the low five.
unsigned char encodeCost(TgkPasswordVerifier::Cost cost)
{
    return static_cast<unsigned char>((cost.opsLimit << 5) | std::bit_width(cost.memLimitKiB - 1));
}

bool decodeCost(unsigned char byte, TgkPasswordVerifier::Cost &cost)
{
    cost.opsLimit = byte >> 5;
    const unsigned log2Mem = byte & 0x1F;
    cost.memLimitKiB = 1u << log2Mem;
    return cost.opsLimit >= 1 && cost.opsLimit <= maxCost.opsLimit && log2Mem >= 3
           && cost.memLimitKiB <= maxCost.memLimitKiB;
}

bool validCost(TgkPasswordVerifier::Cost cost)
{
    TgkPasswordVerifier::Cost decoded{};
    return std::has_single_bit(cost.memLimitKiB) && cost.opsLimit <= 7
           && decodeCost(encodeCost(cost), decoded) && decoded == cost;
}

std::string hash(std::string_view password, std::string_view salt, TgkPasswordVerifier::Cost cost)
{
    initSodium();
    std::string out(HashSize, '\0');
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(out.data()), out.size(), password.data(),
                      password.size(), reinterpret_cast<const unsigned char *>(salt.data()), cost.opsLimit,
                      size_t(cost.memLimitKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        fail(QT_TRANSLATE_NOOP("Wardwright::Exception", "Not enough memory to check a password"));
    return out;
}

} // namespace

TgkPasswordVerifier::Cost TgkPasswordVerifier::DefaultCost()
{
    return currentCost;
}

void TgkPasswordVerifier::SetDefaultCost(Cost cost)
{
    if (!validCost(cost))
        fail(QT_TRANSLATE_NOOP("Wardwright::Exception", "Invalid password hashing cost"));
    currentCost = cost;
}

TgkPasswordVerifier::Cost TgkPasswordVerifier::MaxCost()
{
    return maxCost;
}

QString TgkPasswordVerifier::Refusal(const QString &password)
{
    if (!password.isValidUtf16())
        return translated(QT_TRANSLATE_NOOP("Wardwright::Exception", "A password must be valid Unicode text"));
    if (size_t(password.toUtf8().size()) > MaxPasswordLength)
        return translated(PasswordTooLong);
    return {};
}

std::string TgkPasswordVerifier::Make(std::string_view password)
{
    if (password.empty())
        return {};
    if (password.size() > MaxPasswordLength)
        fail(PasswordTooLong);
    initSodium();
    std::string salt(SaltSize, '\0');
    randombytes_buf(salt.data(), salt.size());
    std::string verifier;
    verifier.reserve(Size);
    verifier += char(MarkerArgon2id);
    verifier += char(encodeCost(currentCost));
    verifier += salt;
    verifier += hash(password, salt, currentCost);
    return verifier;
}

std::string TgkPasswordVerifier::Dummy()
{
    static std::string dummy;
    if (dummy.empty() || NeedsRehash(dummy)) {
        initSodium();
        std::string unknowable(32, '\0');
        randombytes_buf(unknowable.data(), unknowable.size());
        dummy = Make(unknowable);
    }
    return dummy;
}

bool TgkPasswordVerifier::IsVerifier(std::string_view caption)
{
    Cost cost{};
    return caption.size() == Size && static_cast<unsigned char>(caption[0]) == MarkerArgon2id
           && decodeCost(static_cast<unsigned char>(caption[1]), cost);
}

bool TgkPasswordVerifier::Check(std::string_view caption, std::string_view password)
{
    bool hashedAtCurrentCost = false;
    bool matches = false;
    if (password.size() <= MaxPasswordLength) {
        if (caption.empty()) {
            matches = password.empty();
        } else {
            if (IsVerifier(caption)) {
                Cost cost{};
                decodeCost(static_cast<unsigned char>(caption[1]), cost);
                matches = SameBytes(caption.substr(2 + SaltSize), hash(password, caption.substr(2, SaltSize), cost));
                hashedAtCurrentCost = cost == currentCost;
            }
            matches = matches || SameBytes(caption, TCripter::Cript(std::string(password)));
        }
    }
    // A failure costs what a failure against a verifier of the current cost costs, whatever
    // was stored (nothing, an empty or scrambled password, a cheaper verifier), so the time
    // taken tells nothing of the user. What this hash gives is of no use.
    if (!matches && !hashedAtCurrentCost)
        hash(password.substr(0, MaxPasswordLength), std::string(SaltSize, '\0'), currentCost);
    return matches;
}

bool TgkPasswordVerifier::NeedsRehash(std::string_view caption)
{
    if (caption.empty())
        return false;
    return !IsVerifier(caption) || static_cast<unsigned char>(caption[1]) != encodeCost(currentCost);
}

bool TgkPasswordVerifier::SameBytes(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace Wardwright
