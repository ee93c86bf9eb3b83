// Users and rights in code: the application's way to add and remove users, set passwords
// and grant rights without walking the user template. Each change is checked first, then
// made and stored; what cannot be stored is taken back.
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userchanges_p.h>

#include <QCoreApplication>

namespace Wardwright {

namespace {

// The verifier of a new password of name, which follows the component's rules.
std::string verifierOf(const TgkSecurity &security, const QString &name, const QString &password)
{
    // A non-empty refusal from the component's password rules stops here, before any verifier is
    // made or the template is touched. The refusal text goes into the message.
    if (const QString refusal = security.PasswordRuleRefusal(name, password); !refusal.isEmpty())
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The password cannot be used: %1"), {refusal.toStdString()});
    return TgkPasswordVerifier::Make(password.toStdString());
}

} // namespace

// Looks the user up by exact name and turns a miss into an Exception, so each method below fails
// before it changes anything.
TTreeNode *TgkSecurity::RequireUser(const QString &name) const
{
    TTreeNode *user = FUserTemplate->GetUserNodeByUserName(name.toStdString());
    if (!user)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "No user is named \"%1\""), {name.toStdString()});
    return user;
}

void TgkSecurity::StoreChangedUsers()
{
    // The throw for a refused write sits inside the try, so a false return from WriteEditedUsers
    // takes the same way back as a thrown failure.
    try {
        if (!WriteEditedUsers(nullptr))
            throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The users cannot be stored under the key %1"),
                            {FUserTemplateRegistryKeyName.toStdString()});
    } catch (const Exception &) {
        // Back to what is stored, so that memory never holds a change storage refused.
        FAuditChanges.clear();
        // Rereading the store drops the change held in memory. A failure of this reread is
        // swallowed, so the caller sees the first failure, which is rethrown below.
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
    if (!TgkSecurityTemplate::IsValidUserName(utf8))
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The user name is not valid: %1"),
                        {Exception(TgkSecurityTemplate::InvalidUserName)});
    // Names match without regard to case. With "Ann" stored, adding "ann" is refused, and the
    // message names the stored spelling.
    for (const QString &existing : users()) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0)
            throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "A user named \"%1\" exists already"),
                            {existing.toStdString()});
    }
    if (group != pgUsers && group != pgPowerUsers && group != pgSupervisors)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "A user added is of the group pgUsers, pgPowerUsers or pgSupervisors"));
    // All checks, the password rules included, run before the template is touched, so a refusal
    // leaves nothing to take back.
    const std::string verifier = verifierOf(*this, name, password);
    FUserTemplate->AddUserToUserTemplate(*FSecurityTemplate, utf8, verifier, false, group);
    RecordChange(AuditKind::UserAdded, name, QStringLiteral("group %1").arg(groupOfUser(RequireUser(name))));
    StoreChangedUsers();
}

void TgkSecurity::removeUser(const QString &name)
{
    TTreeNode *user = RequireUser(name);
    // Refused only while someone is logged on and this node's text is exactly that user's name.
    if (FLoggedOn && user->Text() == FCurrentUser)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The user logged on, \"%1\", cannot be removed"), {name.toStdString()});
    FUserTemplate->DeleteNode(user);
    // The name leaves the last users too; loaded() takes its auto-logon user from that list.
    FLastUsers.removeAll(name);
    RecordChange(AuditKind::UserRemoved, name);
    StoreChangedUsers();
}

void TgkSecurity::setPassword(const QString &name, const QString &password)
{
    TTreeNode *user = RequireUser(name);
    const std::string verifier = verifierOf(*this, name, password);
    // The old verifier is read before the first child's caption is overwritten, so it can be
    // remembered afterwards.
    const std::string replaced = FUserTemplate->GetPasswordFromUserTreeNode(user);
    user->Item(0)->SetCaptionBytes(verifier);
    // A user changing their own password while logged on is recorded as a change; any other case
    // is recorded as a reset.
    RecordChange(FLoggedOn && user->Text() == FCurrentUser ? AuditKind::PasswordChanged : AuditKind::PasswordReset, name);
    StoreChangedUsers();
    // Reached only after StoreChangedUsers returned. A refused write throws first, so nothing is
    // remembered for a password that was not stored.
    RememberReplacedPassword(name, replaced);
}

void TgkSecurity::setRight(const QString &name, std::int32_t securityId, bool granted)
{
    TTreeNode *user = RequireUser(name);
    if (securityId == 0 || FSecurityTemplate->IsValidSecurityId(securityId))
        throw Exception(
            QT_TRANSLATE_NOOP("Wardwright::Exception", "No item of the security template carries the Security ID %1"),
            {std::to_string(securityId)});
    // The earlier state decides whether anything is recorded. Setting a right to what it already
    // is records nothing, but it still stores.
    const bool held = FUserTemplate->CheckIdForUserNode(user, securityId);
    if (!FUserTemplate->SetRightOfUserNode(user, securityId, granted))
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception",
                                          "The rights of \"%1\" hold no item of the Security ID %2: they were made for "
                                          "another security template"),
                        {name.toStdString(), std::to_string(securityId)});
    if (held != granted) {
        // The caption is looked up among the user's rights for the detail. With no match, the
        // detail is the id and a trailing space, e.g. "12 ".
        const QList<UserRight> rights = rightsOfUser(user);
        const auto right = std::find_if(rights.cbegin(), rights.cend(), [&](const UserRight &r) { return r.id == securityId; });
        RecordChange(granted ? AuditKind::RightGranted : AuditKind::RightRevoked, name,
                     QStringLiteral("%1 %2").arg(securityId).arg(right != rights.cend() ? right->caption : QString()));
    }
    StoreChangedUsers();
    // Applied only after storing succeeded, so the actions shown change only for a right that
    // storage accepted.
    applyRights();
}

QStringList TgkSecurity::users() const
{
    QStringList names;
    for (int i = 0; i < FUserTemplate->rootCount(); ++i)
        names.append(QString::fromUtf8(FUserTemplate->rootAt(i)->Text()));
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
        // Only leaf items with a non-zero Security ID count, and each ID only once: two leaves
        // both carrying 7 give a single 7.
        if (id != 0 && !item->HasChildren() && !held.contains(id) && FUserTemplate->CheckIdForUserNode(user, id))
            held.append(id);
    }
    return held;
}

QList<TgkSecurity::AdoptedItems> TgkSecurity::adoptNewItems()
{
    QList<AdoptedItems> adopted;
    for (int i = 0; i < FUserTemplate->rootCount(); ++i) {
        TTreeNode *user = FUserTemplate->rootAt(i);
        // A group at or above pgSupervisors sets the flag that AddMissingItems is given for this
        // user.
        const bool supervisor = FUserTemplate->GetNodeTypePredefinedGroup(user) >= pgSupervisors;
        const std::vector<std::int32_t> ids = FUserTemplate->AddMissingItems(*FSecurityTemplate, user, supervisor);
        if (!ids.empty())
            adopted.append({QString::fromUtf8(user->Text()), QList<std::int32_t>(ids.begin(), ids.end())});
    }
    // Nothing is written or applied when no user gained an item.
    if (!adopted.isEmpty()) {
        StoreChangedUsers();
        applyRights();
    }
    return adopted;
}

} // namespace Wardwright
