#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <Wardwright/form.h>
#include <Wardwright/gkSecurityTemplate.h>

#include <QStringList>

namespace Wardwright {

class Action;
class ActionList;
class Button;
class Label;
class SecurityTemplateView;
class TgkSecurity;

// The privileges editor: the modal form in which a logged-on user maintains users and
// rights on a working copy of the user template, filtered to what he may see. He adds
// users (the new-user dialog) and removes users of groups below his own, changes any
// password shown whose current password he knows (the change-password dialog), and grants
// or revokes, by double-click, the rights of users below him among the rights he holds.
// A user he adds holds exactly the rights that he holds himself.
//
// With a security component set, users whose name is locked after failed logons show
// " (locked)" after their name, and the editing user unlocks those of groups below his own
// with Unlock, at once in the store. When he sets another user's password he may tick that
// the user must change it at his next logon; new passwords follow the component's rules.
// A supervisor opens the component's Security Log from the editor.
//
// The form never touches the real user template: its opener fills the working copy,
// shows the form and copies the changes back on OK (TdlgPassword::EditPrivileges).
// Texts of password nodes change only to new password verifiers.
//
// Built in code (sizeable, 473 by 510, at least 200 by 172). Created with no owner and
// freed by its opener. The templates and the removed-users list are not owned; the
// working copy is the form's own and released when the form is destroyed.
class WARDWRIGHT_CORE_EXPORT TfrmSecurity : public Form
{
    Q_OBJECT

public:
    explicit TfrmSecurity(Component *owner = nullptr);
    ~TfrmSecurity() override;

    // The controls, owned by the form as its components.
    SecurityTemplateView *ftvUserTemplate;
    Button *btnOK;
    Button *btnCancel;
    Button *btnNewUser;
    Button *btnDeleteUser;
    Button *btnUnlock;
    Button *btnSecurityLog;
    ActionList *ActionList1;
    Action *actAddUser;
    Action *actRemoveUser;
    Action *actUnlock;
    Action *actSecurityLog;

    // The working copy that ftvUserTemplate shows once the form is shown.
    TgkSecurityTemplate &WorkingCopy() { return FWorkingCopy; }
    const TgkSecurityTemplate &WorkingCopy() const { return FWorkingCopy; }

    // The editing user's group and name; pgNone and empty at first.
    TPredefinedGroup UserPredefinedGroup() const { return FUserPredefinedGroup; }
    void SetUserPredefinedGroup(TPredefinedGroup Value);
    const QString &UserName() const { return FUserName; }
    void SetUserName(const QString &Value) { FUserName = Value; }
    // Names of the users removed here; not owned, must be set before the form is shown.
    QStringList *RemovedUsers() const { return FRemovedUsers; }
    void SetRemovedUsers(QStringList *Value) { FRemovedUsers = Value; }
    // The real user template, consulted only to tell users hidden from the editing user;
    // not owned, must be set before the form is shown.
    TgkSecurityTemplate *UserTemplate() const { return FUserTemplate; }
    void SetUserTemplate(TgkSecurityTemplate *Value) { FUserTemplate = Value; }
    // The security template, from which a new user's rights are made; not owned.
    TgkSecurityTemplate *SecurityTemplate() const { return FSecurityTemplate; }
    void SetSecurityTemplate(TgkSecurityTemplate *Value) { FSecurityTemplate = Value; }

    // The component whose locks, flags and rules the editor shows and sets; not owned,
    // may be null.
    void SetSecurity(TgkSecurity *Value) { FSecurity = Value; }
    // Users whose password was set here with "Change at next logon" ticked; the opener
    // flags them when it takes the changes over.
    const QStringList &MustChangeUsers() const { return FMustChangeUsers; }
    // The passwords replaced here, as (user, verifier until then), for the opener to keep
    // among the users' earlier passwords.
    const QList<std::pair<QString, std::string>> &ReplacedPasswords() const { return FReplacedPasswords; }

    // Adds the red notice at the bottom of the form, which says what OK does. The notice
    // is kept scrambled; false, with nothing added, when it does not read back intact:
    // the opener then discards the form unshown.
    bool AddNoticeLabel();

    // Handlers of the form, its tree and its actions.
    Q_INVOKABLE void FormActivate(QObject *Sender);
    Q_INVOKABLE void tvDblClick(QObject *Sender);
    Q_INVOKABLE void actAddUserUpdate(QObject *Sender);
    Q_INVOKABLE void actAddUserExecute(QObject *Sender);
    Q_INVOKABLE void actRemoveUserUpdate(QObject *Sender);
    Q_INVOKABLE void actRemoveUserExecute(QObject *Sender);
    Q_INVOKABLE void actUnlockUpdate(QObject *Sender);
    Q_INVOKABLE void actUnlockExecute(QObject *Sender);
    Q_INVOKABLE void actSecurityLogUpdate(QObject *Sender);
    Q_INVOKABLE void actSecurityLogExecute(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Appends a user of that name and group to the working copy who holds exactly the
    // rights that the editing user holds.
    void AddUser(const std::string &Name, TPredefinedGroup Group);
    void ChangePassword(TTreeNode *PasswordNode);
    void ToggleRight(TTreeNode *Leaf);
    void UpdateActions();
    // Reads which users shown are locked now and marks them.
    void RefreshLocks();

    TgkSecurityTemplate FWorkingCopy;
    TPredefinedGroup FUserPredefinedGroup = pgNone;
    QString FUserName;
    QStringList *FRemovedUsers = nullptr;
    TgkSecurityTemplate *FUserTemplate = nullptr;
    TgkSecurityTemplate *FSecurityTemplate = nullptr;
    TgkSecurity *FSecurity = nullptr;
    QStringList FLockedUsers;
    QStringList FMustChangeUsers;
    QList<std::pair<QString, std::string>> FReplacedPasswords;
};

} // namespace Wardwright
