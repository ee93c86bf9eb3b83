// Logging a user on: the attempt itself runs in the logon object (TgkSecurityDialogs);
// the component keeps its outcome, the last users and writes the users back.
#include "gkSecurity.h"

#include "gkSecurityDialogs.h"
#include "gkSecurityTemplate.h"

#include <algorithm>

namespace Wardwright {

namespace {

constexpr qsizetype MaxLastUsers = 6;

void requireStarted(const TgkSecurityDialogs &dialogs)
{
    if (!dialogs.IsBound())
        throw Exception("The security component has not been started");
}

} // namespace

void TgkSecurity::Start()
{
    if (!FDialogs->IsBound())
        FDialogs->SetSecurityObject(this);
}

bool TgkSecurity::Logon(const QString &UserName, const QString &Password, bool SilentTry)
{
    requireStarted(*FDialogs);
    QString name = UserName;
    QString password = Password;
    const bool accepted =
        FDialogs->Init(name, password, FOptions.testFlag(gkSecurity::soShowCheckedOKOnly), SilentTry);
    return CompleteLogon(accepted, name);
}

bool TgkSecurity::LogonWithCredential(const QString &UserName, const std::string &Credential, bool SilentTry)
{
    requireStarted(*FDialogs);
    QString name = UserName;
    const bool accepted =
        FDialogs->InitWithCredential(name, Credential, FOptions.testFlag(gkSecurity::soShowCheckedOKOnly), SilentTry);
    return CompleteLogon(accepted, name);
}

bool TgkSecurity::CompleteLogon(bool Accepted, const QString &UserName)
{
    FLoggedOn = Accepted;
    if (Accepted) {
        FCurrentUser = UserName.toStdString();
        const TTreeNode *user = FUserTemplate->GetUserNodeByUserName(FCurrentUser);
        FCurrentUserPredefinedGroup = FUserTemplate->GetNodeTypePredefinedGroup(user);
        // The credential remembered is the user's verifier as it stands now, after any
        // re-hash or adopted password of this logon.
        WriteUserTemplateIntoRegistry(FUserTemplate->GetPasswordFromUserTreeNode(user));
    } else {
        FCurrentUser.clear();
        FCurrentUserPredefinedGroup = pgNone;
    }
    ForceClientsVisible();
    return Accepted;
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
