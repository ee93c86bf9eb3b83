#pragma once

#include "storemode.h"

#include <string_view>

namespace Wardwright {

class TTreeNode;
class AuditTrail;
class UserStore;

namespace Admin {

// What a password node's caption holds.
enum class PasswordKind { Empty, Verifier, Scrambled, DamagedVerifier };

PasswordKind passwordKind(std::string_view caption);
// "empty", "verifier", "scrambled" (the legacy form), "damaged verifier".
QString passwordKindName(PasswordKind kind);

// The checks of the users themselves, whatever store they came from: texts without
// control characters, valid user names each given once, each user with a password node
// and a Rights node, every password node holding the empty password, a verifier within
// the cost limit, or a scrambled password.
QList<Check> checkUsers(const TgkSecurityTemplate &users);

// The chain of an audit trail: ok, or the first record that does not fit.
Check checkAuditTrail(const AuditTrail &trail);

} // namespace Admin
} // namespace Wardwright
