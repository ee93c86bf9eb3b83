// Users and rights in code: the application's way to add and remove users, set passwords
// and grant rights without walking the user template. Each change is checked first, then
// made and stored; what cannot be stored is taken back.
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>

namespace Wardwright {

namespace {

std::string quoted(const QString &name)
{
    // Wraps a name in double quotes for the error messages below.
    return "\"" + name.toStdString() + "\"";
}

std::string verifierOf(const QString &password)
{
    // A non-empty refusal text means the password is refused, and that text ends up in the
    // exception. An accepted password is hashed by Make, which gives the empty string for an empty
    // password.
    if (const QString refusal = TgkPasswordVerifier::Refusal(password); !refusal.isEmpty())
        throw Exception("The password cannot be used: " + refusal.toStdString());
    return TgkPasswordVerifier::Make(password.toStdString());
}

} // namespace

// Resolves a name the same way the logon does, and turns "not found" into an exception, so every
// caller can use the node without a null check.
TTreeNode *TgkSecurity::RequireUser(const QString &name) const
{
    TTreeNode *user = FUserTemplate->GetUserNodeByUserName(name.toStdString());
    if (!user)
        throw Exception("No user is named " + quoted(name));
    return user;
}

void TgkSecurity::StoreChangedUsers()
{
    try {
        // A false result is turned into an exception, so a refused write and a throwing write both
        // go through the same roll-back below.
        if (!WriteEditedUsers(nullptr))
            throw Exception("The users cannot be stored under the key " + FUserTemplateRegistryKeyName.toStdString());
    } catch (const Exception &) {
        // Back to what is stored, so that memory never holds a change storage refused.
        std::string credential;
        try {
            ReadUserTemplateFromRegistry(credential);
        } catch (const Exception &) {
        }
        throw;
    }
}

void TgkSecurity::addUser(const QString &name, TPredefinedGroup group, const QString &password)
{
    const std::string utf8 = name.toStdString();
    // The name is checked in the form it will be stored in; an empty name is refused before the
    // template rules run.
    if (name.isEmpty() || !TgkSecurityTemplate::IsValidUserName(utf8))
        throw Exception("The user name " + quoted(name) + " is not valid: it is empty, holds control characters or "
                        "begins or ends with a blank");
    // Names compare without regard to case: adding "ann" is refused when "Ann" exists, and the
    // message quotes the existing spelling.
    for (const QString &existing : users()) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0)
            throw Exception("A user named " + quoted(existing) + " exists already");
    }
    // Only these three groups can be given to a user added here; any other group is refused.
    if (group != pgUsers && group != pgPowerUsers && group != pgSupervisors)
        throw Exception("A user added is of the group pgUsers, pgPowerUsers or pgSupervisors");
    // The verifier is made before the template is touched, so a refused password or a failed hash
    // leaves no user behind.
    const std::string verifier = verifierOf(password);
    FUserTemplate->AddUserToUserTemplate(*FSecurityTemplate, utf8, verifier, false, group);
    StoreChangedUsers();
}

void TgkSecurity::removeUser(const QString &name)
{
    TTreeNode *user = RequireUser(name);
    // Only the user who is logged on right now is protected; other users can be removed.
    if (FLoggedOn && user->Text() == FCurrentUser)
        throw Exception("The user logged on, " + quoted(name) + ", cannot be removed");
    FUserTemplate->DeleteNode(user);
    FLastUsers.removeAll(name);
    StoreChangedUsers();
}

void TgkSecurity::setPassword(const QString &name, const QString &password)
{
    TTreeNode *user = RequireUser(name);
    const std::string verifier = verifierOf(password);
    // The user's first child node holds the password as its caption, and the caption is replaced
    // with the new verifier.
    user->Item(0)->SetCaptionBytes(verifier);
    StoreChangedUsers();
}

void TgkSecurity::setRight(const QString &name, std::int32_t securityId, bool granted)
{
    TTreeNode *user = RequireUser(name);
    if (securityId == 0 || FSecurityTemplate->IsValidSecurityId(securityId))
        throw Exception("No item of the security template carries the Security ID " + std::to_string(securityId));
    if (!FUserTemplate->SetRightOfUserNode(user, securityId, granted))
        throw Exception("The rights of " + quoted(name) + " hold no item of the Security ID "
                        + std::to_string(securityId) + ": they were made for another security template");
    // If storing throws, applyRights is skipped, so the rights in effect are never ones that
    // storage refused.
    StoreChangedUsers();
    applyRights();
}

QStringList TgkSecurity::users() const
{
    QStringList names;
    // The users are the root nodes of the user template, in template order.
    for (int i = 0; i < FUserTemplate->rootCount(); ++i)
        names.append(QString::fromStdString(FUserTemplate->rootAt(i)->Text()));
    return names;
}

TPredefinedGroup TgkSecurity::userGroup(const QString &name) const
{
    return FUserTemplate->GetNodeTypePredefinedGroup(RequireUser(name));
}

QList<std::int32_t> TgkSecurity::rights(const QString &name) const
{
    const TTreeNode *user = RequireUser(name);
    QList<std::int32_t> held;
    for (int i = 0; i < FSecurityTemplate->Count(); ++i) {
        const TTreeNode *item = FSecurityTemplate->Item(i);
        const std::int32_t id = item->Record().SecurityId;
        // Only leaf items with a non-zero ID count, and each ID is listed once even when several
        // items carry it.
        if (id != 0 && !item->HasChildren() && !held.contains(id) && FUserTemplate->CheckIdForUserNode(user, id))
            held.append(id);
    }
    return held;
}

} // namespace Wardwright
