#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <Wardwright/form.h>
#include <Wardwright/gkSecurityNodeData.h>
#include <Wardwright/methodref.h>

#include <QStringList>

namespace Wardwright {

class Action;
class ActionList;
class Button;
class ComboBox;
class Edit;
class Label;
class Panel;
class TgkSecurity;
class TgkSecurityTemplate;

// The modal logon dialog: a user name (with the last users as its drop-down list), a
// password, optional splash boxes for extra values, OK, Cancel and Security. It checks
// the two boxes against the user template and lets the component's OnPassword handler
// overrule the verdict; it logs nobody on and writes no storage (its caller does). It also
// holds the filtered copy of a user template that the privileges editor works on.
//
// Built in code with a fixed layout (client area 336 by 106 before the splash boxes come),
// centred on the screen. Created with no owner and freed by whoever creates it, for one
// logon attempt. The templates and the removed-users list are not owned.
class WARDWRIGHT_CORE_EXPORT TdlgPassword : public Form
{
    Q_OBJECT

public:
    explicit TdlgPassword(Component *owner = nullptr);
    ~TdlgPassword() override;

    // The controls, owned by the dialog as its components.
    Label *lblUserName;
    ComboBox *edtUserName;
    Label *Label1;
    Edit *edtPassword;
    Panel *pnlSplashEdit;
    Button *btnOK;
    Button *btnCancel;
    Button *btnSecurity;
    ActionList *ActionList1;
    Action *actOK;
    Action *actSecurity;

    // Group of the user named in the dialog; the filter of CopyUserTemplate. pgNone at first.
    TPredefinedGroup UserPredefinedGroup() const { return FUserPredefinedGroup; }
    void SetUserPredefinedGroup(TPredefinedGroup Value) { FUserPredefinedGroup = Value; }
    // A user was logged on when the dialog opened: Cancel then asks before logging out.
    bool LoggedOn() const { return FLoggedOn; }
    void SetLoggedOn(bool Value) { FLoggedOn = Value; }
    // Names of users removed in the privileges editor; not owned, may be null.
    QStringList *RemovedUsers() const { return FRemovedUsers; }
    void SetRemovedUsers(QStringList *Value) { FRemovedUsers = Value; }
    bool ShowCheckedOKOnly() const { return FShowCheckedOKOnly; }
    void SetShowCheckedOKOnly(bool Value) { FShowCheckedOKOnly = Value; }
    // The component's templates; not owned. The user template must be set before a check.
    TgkSecurityTemplate *UserTemplate() const { return FUserTemplate; }
    void SetUserTemplate(TgkSecurityTemplate *Value) { FUserTemplate = Value; }
    TgkSecurityTemplate *SecurityTemplate() const { return FSecurityTemplate; }
    void SetSecurityTemplate(TgkSecurityTemplate *Value) { FSecurityTemplate = Value; }
    // The component whose lockout the checks count under and respect, and whose
    // privileges the editor offers; not owned, may be null (no lockout).
    TgkSecurity *Security() const { return FSecurity; }
    void SetSecurity(TgkSecurity *Value) { FSecurity = Value; }
    // Lines "name=value", as CreateSplashEdits received them and OK refreshes them.
    const QStringList &SplashValues() const { return FSplashValues; }
    // The component's OnPassword handler (see TgkSecurity), or unassigned.
    const MethodRef &OnPassword() const { return FOnPassword; }
    void SetOnPassword(const MethodRef &Value) { FOnPassword = Value; }

    // Keeps the lines, makes the dialog Round(max(N + 3, 4.05) x 32) high for N lines
    // (130, 160, 192 ... with a frame that leaves 106 of 130 to the client area: client
    // areas of 106, 136, 168 ...) and creates for line i a box "edtSplash<i>" showing the
    // line's value with a label showing its name. Called once, before showing.
    void CreateSplashEdits(const QStringList &SplashEdits);

    // True when the name and password in the two boxes are accepted: the user exists and
    // the password checks against his password node, unless OnPassword overrules either
    // way. Without handler a refusal in a shown dialog says "Wrong user name or
    // password." and puts the focus on the user name. An accepted password that matched a
    // scrambled or older verifier is re-hashed, and one that OnPassword adopts is stored
    // as a new verifier, both in the user template held in memory. A user name that
    // IsValidUserName refuses, or a password that has a verifier Refusal, is refused before
    // all of this, OnPassword included, with that reason shown when the dialog is. An
    // unknown name is checked against a dummy verifier, so that it takes as long as a
    // known one. With the Security component's lockout on, a locked name is refused
    // before any check, saying until when, and a refusal counts as a failed logon of the
    // name typed (known or not); the lockout failing to read or write its count refuses
    // too, with the reason. Works while hidden.
    bool CheckUserPassword();

    // Copies the users of Source that UserName (the editing user, as edtUserName holds
    // it, of group UserPredefinedGroup) may see into Dest: first the users named in
    // RemovedUsers leave Dest, then each visible user is appended when Dest lacks him, or
    // else his password and the rights of users below the supervisors are taken over.
    // With ShowCheckedOKOnly only rights the editing user holds are copied and categories
    // left empty disappear.
    void CopyUserTemplate(const TgkSecurityTemplate &Source, TgkSecurityTemplate &Dest, const QString &UserName,
                          bool ShowCheckedOKOnly);

    // Opens the privileges editor (TfrmSecurity) for the user named in edtUserName, of
    // group UserPredefinedGroup, on a copy of UserTemplate filtered to what he may see,
    // with a removed-users list of its own, centred over this dialog when it is shown and
    // else over the active window. On OK the changes go back into UserTemplate:
    // below pgPowerUsers only his password node's record, otherwise through
    // CopyUserTemplate. True when the editor closed with OK; nothing is written to storage
    // but the must-change flags and replaced passwords of the editor
    // (TfrmSecurity::MustChangeUsers, ReplacedPasswords) through Security, which throws
    // Exception when they cannot be stored.
    bool EditPrivileges();

    // Handlers of the form's actions and buttons.
    Q_INVOKABLE void actOKUpdate(QObject *Sender);
    Q_INVOKABLE void actOKExecute(QObject *Sender);
    Q_INVOKABLE void btnCancelClick(QObject *Sender);
    // The Security button: when the name and password check out, the user maintains the
    // users in the privileges editor (EditPrivileges), with the password box cleared
    // first; the logon that follows stores what he changed.
    Q_INVOKABLE void actSecurityExecute(QObject *Sender);

private:
    // Focus order: user name, password, splash boxes, OK, Cancel, Security.
    void ChainTabOrder();

    TPredefinedGroup FUserPredefinedGroup = pgNone;
    bool FLoggedOn = false;
    QStringList *FRemovedUsers = nullptr;
    bool FShowCheckedOKOnly = false;
    TgkSecurityTemplate *FUserTemplate = nullptr;
    TgkSecurityTemplate *FSecurityTemplate = nullptr;
    TgkSecurity *FSecurity = nullptr;
    QStringList FSplashValues;
    MethodRef FOnPassword;
};

} // namespace Wardwright
