#pragma once

#include <QList>
#include <QString>

#include <string>

namespace Wardwright {

class TgkSecurityTemplate;
class TTreeNode;

namespace Admin {

// Changes of the users that the admin commands make, on a user template read from a
// store. A change that cannot be made throws Refusal with the reason and changes nothing.

TTreeNode *requireUser(const TgkSecurityTemplate &users, const QString &name);

// Appends a user of group ("users", "power-users" or "supervisors") with the empty
// password and no right granted; his rights follow the layout that the first user's
// rights have (every user holds a copy of the application's security template).
void addUser(TgkSecurityTemplate &users, const QString &name, const QString &group);
// The built-in supervisor cannot be removed or moved to another group.
void removeUser(TgkSecurityTemplate &users, const QString &name);
void setGroup(TgkSecurityTemplate &users, const QString &name, const QString &group);
// right: a Security ID, or the caption of exactly one right.
void setRight(TgkSecurityTemplate &users, const QString &name, const QString &right, bool granted);
void setPasswordVerifier(TgkSecurityTemplate &users, const QString &name, const std::string &verifier);

} // namespace Admin
} // namespace Wardwright
