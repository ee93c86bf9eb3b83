#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QString>

#include <string>

namespace Wardwright {

class TdlgPassword;
class TgkSecurity;
class TgkSecurityTemplate;

// The logon object of a security component: it checks a proposed user silently or runs
// the logon dialog, and it creates the built-in "Supervisor" in an empty user template.
// Created unbound with its component and bound once by the component's start-up; it holds
// references to the component and its templates and owns nothing.
class WARDWRIGHT_CORE_EXPORT TgkSecurityDialogs
{
public:
    TgkSecurityDialogs() = default;
    TgkSecurityDialogs(const TgkSecurityDialogs &) = delete;
    TgkSecurityDialogs &operator=(const TgkSecurityDialogs &) = delete;

    // Binds to Security and its templates; with soCreateSupervisorIfMissing an empty user
    // template receives "Supervisor" (empty password, every item granted, pgSupervisor),
    // unless the stored users could not be read.
    void SetSecurityObject(TgkSecurity *Security);
    bool IsBound() const { return FSecurity != nullptr; }

    // One logon attempt with a plain password. The name proposed is UserName, else the
    // most recent of the last users, else "Supervisor". With SilentTry a name and password
    // that check out are accepted without showing anything; otherwise the logon dialog
    // shows them. On acceptance UserName and Password receive the accepted values, the name
    // joins the last users and, after a shown dialog, SplashEdits take the values typed.
    // A name without a user node is never accepted, whatever OnPassword says. Must be bound.
    bool Init(QString &UserName, QString &Password, bool ShowCheckedOKOnly, bool SilentTry);
    // The same with a remembered credential (a password verifier) in place of the password:
    // the silent try compares it with the user's verifier; the dialog opens with an empty
    // password box. Password receives what was typed there (empty after a silent logon).
    bool InitWithCredential(QString &UserName, QString &Password, const std::string &Credential,
                            bool ShowCheckedOKOnly, bool SilentTry);
    // The change of password a user flagged must make before his logon completes: the
    // change-password dialog, his new password following the component's rules. True, with
    // NewPassword, when he changed it; false when he cancelled.
    bool ChangePassword(const QString &UserName, std::string &NewPassword);

private:
    // Gives a fresh dialog the proposed name, the templates and the filter option.
    void Prepare(TdlgPassword &Dialog, const QString &UserName, bool ShowCheckedOKOnly) const;
    // Shows the prepared dialog; true when it closed with OK and the logon is accepted.
    bool Show(TdlgPassword &Dialog, QString &UserName, QString &Password);
    bool Accept(const TdlgPassword &Dialog, QString &UserName, QString &Password);

    TgkSecurity *FSecurity = nullptr;
    TgkSecurityTemplate *FUserTemplate = nullptr;
    TgkSecurityTemplate *FSecurityTemplate = nullptr;
};

} // namespace Wardwright
