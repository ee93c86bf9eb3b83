/*
 * Applies single administrative changes to a user template: adding, removing or regrouping a user,
 * granting or revoking a right, and replacing a password caption. Each entry point first resolves
 * its inputs through the require helpers, which throw Refusal before anything is touched, then
 * makes one change. Group names map to three predefined groups. Users whose record group is
 * pgSupervisor are refused by removeUser and setGroup.
 */
#include "usersedit.h"

#include "storemode.h"

#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userchanges_p.h>

#include <optional>

namespace Wardwright {
namespace Admin {

namespace {

// Only these exact lowercase names match; any other text gives nullopt.
std::optional<TPredefinedGroup> groupNamed(const QString &group)
{
    if (group == u"users")
        return pgUsers;
    if (group == u"power-users")
        return pgPowerUsers;
    if (group == u"supervisors")
        return pgSupervisors;
    return std::nullopt;
}

TPredefinedGroup requireGroup(const QString &group)
{
    if (const std::optional<TPredefinedGroup> named = groupNamed(group))
        return *named;
    throw Refusal{QStringLiteral("\"%1\" is no group: users, power-users or supervisors").arg(group)};
}

TTreeNode *requireChangeable(const TgkSecurityTemplate &users, const QString &name)
{
    TTreeNode *user = requireUser(users, name);
    // setRight and setPasswordVerifier use requireUser instead, so they still reach this user.
    if (user->Record().PredefinedGroup == pgSupervisor)
        throw Refusal{QStringLiteral("\"%1\" is the built-in supervisor").arg(name)};
    return user;
}

} // namespace

TTreeNode *requireUser(const TgkSecurityTemplate &users, const QString &name)
{
    // The name is converted to UTF-8 for the lookup; a null node means no such user.
    TTreeNode *user = users.GetUserNodeByUserName(name.toStdString());
    if (!user)
        throw Refusal{QStringLiteral("there is no user \"%1\"").arg(name)};
    return user;
}

void addUser(TgkSecurityTemplate &users, const QString &name, const QString &group)
{
    // The group is resolved before the name, so a bad group is reported first. Every check comes
    // before the template copy, so a refusal leaves users unchanged.
    const TPredefinedGroup newGroup = requireGroup(group);
    const std::string userName = name.toStdString();
    if (!TgkSecurityTemplate::IsValidUserName(userName))
        throw Refusal{QString::fromUtf8(TgkSecurityTemplate::InvalidUserName)};
    if (users.GetUserNodeByUserName(userName))
        throw Refusal{QStringLiteral("there is a user \"%1\" already").arg(name)};
    // The first user's second child, its Rights node, is the layout source; without it there is no
    // shape to copy.
    if (users.rootCount() == 0 || users.rootAt(0)->Count() < 2)
        throw Refusal{u"there is no user whose rights show the application's security items"_qs};
    // The application's security template, as its first root's children: a copy of the
    // first user's rights.
    TgkSecurityTemplate securityTemplate;
    TTreeNode *root = securityTemplate.AddChild(nullptr, "Security");
    // The empty std::string passed next is the new user's password.
    securityTemplate.BuildASecurityUser(root, users.rootAt(0)->Item(1), false);
    users.AddUserToUserTemplate(securityTemplate, userName, std::string(), false, newGroup);
}

void removeUser(TgkSecurityTemplate &users, const QString &name)
{
    users.DeleteNode(requireChangeable(users, name));
}

void setGroup(TgkSecurityTemplate &users, const QString &name, const QString &group)
{
    const TPredefinedGroup newGroup = requireGroup(group);
    TTreeNode *user = requireChangeable(users, name);
    // The record is copied, changed and written back with SetData; changing the copy alone would
    // not reach the node.
    TSecurityNodeData record = user->Record();
    record.PredefinedGroup = newGroup;
    user->SetData(record);
}

void setRight(TgkSecurityTemplate &users, const QString &name, const QString &right, bool granted)
{
    TTreeNode *user = requireUser(users, name);
    bool isId = false;
    // Text that parses as an integer is taken as an ID, so a caption made only of digits cannot be
    // named by caption.
    qint32 id = right.toInt(&isId);
    if (!isId) {
        QList<qint32> matches;
        // IDs are collected without repeats: one ID listed several times under the caption counts
        // once, while two IDs sharing it are refused.
        for (const UserRight &held : rightsOfUser(user)) {
            if (held.caption == right && !matches.contains(held.id))
                matches.append(held.id);
        }
        if (matches.size() != 1)
            throw Refusal{matches.isEmpty() ? QStringLiteral("\"%1\" has no right \"%2\"").arg(name, right)
                                            : QStringLiteral("\"%1\" names several rights; give the ID").arg(right)};
        id = matches.front();
    }
    // A false result means the ID is not among the user's rights, and nothing was changed.
    if (!users.SetRightOfUserNode(user, id, granted))
        throw Refusal{QStringLiteral("\"%1\" has no right with ID %2").arg(name).arg(id)};
}

void setPasswordVerifier(TgkSecurityTemplate &users, const QString &name, const std::string &verifier)
{
    TTreeNode *user = requireUser(users, name);
    if (!user->HasChildren())
        throw Refusal{QStringLiteral("\"%1\" has no password node").arg(name)};
    // Item(0) is the password node; the bytes replace its caption as given.
    user->Item(0)->SetCaptionBytes(verifier);
}

} // namespace Admin
} // namespace Wardwright
