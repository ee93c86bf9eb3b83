// Logging a user on: the attempt itself runs in the logon object (TgkSecurityDialogs);
// the component keeps its outcome, the last users and writes the users back.
#include <Wardwright/gkSecurity.h>
#include <Wardwright/storedusers_p.h>

#include <Wardwright/gkSecurityDialogs_p.h>
#include <Wardwright/gkSecurityTemplate.h>

#include <algorithm>

namespace Wardwright {

namespace {

constexpr qsizetype MaxLastUsers = 6;

void requireStarted(const TgkSecurityDialogs &dialogs)
{
    if (!dialogs.IsBound())
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The security component has not been started"));
}

} // namespace

void TgkSecurity::Start()
{
    if (FDialogs->IsBound())
        return;
    if (FSecurityTemplate->Count() == 0) {
        if (FClients.empty())
            throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception",
                                              "The security component cannot start: its security template is empty and "
                                              "no secured action list names it as its SecurityObject"));
        BuildSecurityTemplateAtStart();
    }
    FDialogs->SetSecurityObject(this);
    if (FOptions.testFlag(gkSecurity::soAdoptNewItems))
        adoptNewItems();
}

bool TgkSecurity::Logon(const QString &UserName, const QString &Password, bool SilentTry)
{
    requireStarted(*FDialogs);
    AuditInteraction interaction(*this);
    ReloadUsersStoredSince();
    QString name = UserName;
    QString password = Password;
    const std::uint64_t templateChange = FUserTemplate->Generation();
    const QStringList lastUsers = FLastUsers;
    const bool accepted =
        FDialogs->Init(name, password, FOptions.testFlag(gkSecurity::soShowCheckedOKOnly), SilentTry);
    return CompleteLogon(accepted, name, templateChange, lastUsers, {password.toStdString(), nullptr, std::nullopt});
}

bool TgkSecurity::LogonWithCredential(const QString &UserName, const std::string &Credential, bool SilentTry)
{
    requireStarted(*FDialogs);
    AuditInteraction interaction(*this);
    ReloadUsersStoredSince();
    QString name = UserName;
    QString password;
    const std::uint64_t templateChange = FUserTemplate->Generation();
    const QStringList lastUsers = FLastUsers;
    const bool accepted = FDialogs->InitWithCredential(name, password, Credential,
                                                       FOptions.testFlag(gkSecurity::soShowCheckedOKOnly), SilentTry);
    return CompleteLogon(accepted, name, templateChange, lastUsers,
                         {password.toStdString(), SilentTry ? &Credential : nullptr, std::nullopt});
}

bool TgkSecurity::CompleteLogon(bool Accepted, const QString &UserName, std::uint64_t TemplateChange,
                                const QStringList &LastUsers, const LogonProof &Proof)
{
    // Storage first: a logon that storage refuses leaves nobody logged on, not half of one.
    // The attempt itself changes nothing in the users but the accepted user's verifier.
    bool loggedOn = Accepted;
    if (Accepted) {
        // The records of the logon ride with its write, and go when it does not commit.
        const size_t unrecorded = FAuditPending.size();
        const auto forgetRecords = [&] {
            if (FAuditPending.size() > unrecorded)
                FAuditPending.resize(unrecorded);
        };
        try {
            // A user flagged must choose his new password before he is logged on, however
            // he was accepted (a remembered credential included).
            LogonProof proof = Proof;
            if (mustChangePassword(UserName)) {
                std::string newPassword;
                loggedOn = FDialogs->ChangePassword(UserName, newPassword);
                proof.newPassword = newPassword;
            }
            if (loggedOn) {
                if (FLoggedOn && FCurrentUser != UserName.toStdString())
                    RecordEvent(AuditKind::LoggedOff, GetCurrentUser());
                FAuditPending.push_back(
                    AuditRecord::make(FUserTemplateRegistryKeyName, UserName, AuditKind::LogonSucceeded, UserName, QString()));
                if (proof.newPassword)
                    FAuditPending.push_back(AuditRecord::make(FUserTemplateRegistryKeyName, UserName,
                                                              AuditKind::PasswordChanged, UserName, QString()));
                loggedOn = WriteLogonIntoRegistry(UserName, FUserTemplate->Generation() != TemplateChange, proof);
                if (!loggedOn)
                    forgetRecords();
            } else {
                FLastUsers = LastUsers;
            }
        } catch (const Exception &) {
            forgetRecords();
            FLastUsers = LastUsers;
            loggedOn = false;
            SetLoggedOnUser(false, QString());
            throw;
        }
    }
    SetLoggedOnUser(loggedOn, UserName);
    return loggedOn;
}

void TgkSecurity::SetLoggedOnUser(bool LoggedOn, const QString &UserName)
{
    // A change of user was recorded with the logon that made it.
    if (FLoggedOn && !LoggedOn)
        RecordEvent(AuditKind::LoggedOff, GetCurrentUser());
    FLoggedOn = LoggedOn;
    if (LoggedOn)
        FCurrentUser = UserName.toStdString();
    else
        FCurrentUser.clear();
    ForceClientsVisible();
    applyRights();
}

void TgkSecurity::AddInLastUser(const QString &UserName)
{
    const auto same = std::find_if(FLastUsers.cbegin(), FLastUsers.cend(), [&](const QString &name) {
        return name.compare(UserName, Qt::CaseInsensitive) == 0;
    });
    if (same != FLastUsers.cend())
        FLastUsers.erase(same);
    if (FLastUsers.size() >= MaxLastUsers)
        FLastUsers.removeFirst();
    FLastUsers.append(UserName);
}

} // namespace Wardwright
