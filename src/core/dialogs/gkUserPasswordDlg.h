#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <Wardwright/form.h>

#include <string>

namespace Wardwright {

class Action;
class ActionList;
class Button;
class CheckBox;
class Edit;
class Label;
class TgkSecurity;

// The modal dialog that changes a password: the current one, the new one and the new one
// again. OK closes it only when the current password checks against CurrentPassword (a
// password verifier, an empty caption for the empty password, or the older scrambled
// form, as a logon checks it) and the two new ones are equal and can be used; otherwise
// it says "Invalid current or new password. Please retype." (or why the new password
// cannot be used), puts the focus on the current password and stays open. The boxes take
// at most 40 characters each and show "*" for each. With a security component set, the new
// password must follow its rules for the user named (TgkSecurity::PasswordRuleRefusal), and
// a new password equal to the current one is refused. The caller makes the new verifier
// from edtNewPassword; the dialog changes nothing itself. The box chkMustChange, hidden
// unless the caller shows it, lets a supervisor ask the user to change it at his next logon.
//
// Built in code (client area 239 by 138, centred on the screen); created with no owner
// and freed by the privileges editor within one double-click.
class WARDWRIGHT_CORE_EXPORT TdlgUserPassword : public Form
{
    Q_OBJECT

public:
    explicit TdlgUserPassword(Component *owner = nullptr);
    ~TdlgUserPassword() override;

    // The controls, owned by the dialog as its components.
    Label *Label1;
    Edit *edtCurrentPassword;
    Label *Label2;
    Edit *edtNewPassword;
    Label *Label3;
    Edit *edtNewPasswordRetype;
    CheckBox *chkMustChange;
    Button *OKBtn;
    Button *CancelBtn;
    ActionList *ActionList1;
    Action *actOK;

    // The password node's Caption, as stored (at most 40 bytes).
    const std::string &CurrentPassword() const { return FCurrentPassword; }
    void SetCurrentPassword(std::string Value) { FCurrentPassword = std::move(Value); }
    // The user whose password changes, and the component whose rules it follows (not
    // owned; null: only the verifier's own limits hold).
    void SetUserName(const QString &Value) { FUserName = Value; }
    void SetSecurity(const TgkSecurity *Value) { FSecurity = Value; }

    Q_INVOKABLE void actOKExecute(QObject *Sender);

private:
    std::string FCurrentPassword;
    QString FUserName;
    const TgkSecurity *FSecurity = nullptr;
};

} // namespace Wardwright
