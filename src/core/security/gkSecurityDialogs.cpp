#include <Wardwright/gkSecurityDialogs_p.h>

#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/gkUserPasswordDlg.h>

namespace Wardwright {

void TgkSecurityDialogs::SetSecurityObject(TgkSecurity *Security)
{
    FSecurity = Security;
    FUserTemplate = &Security->UserTemplate();
    FSecurityTemplate = &Security->SecurityTemplate();
    // Users stored but unreadable are no first start: no supervisor takes their place.
    if (FUserTemplate->Count() == 0 && Security->Options().testFlag(gkSecurity::soCreateSupervisorIfMissing)
        && Security->StoreUnreadable().isEmpty())
        FUserTemplate->AddUserToUserTemplate(*FSecurityTemplate, "Supervisor", "", true, pgSupervisor);
}

bool TgkSecurityDialogs::Init(QString &UserName, QString &Password, bool ShowCheckedOKOnly, bool SilentTry)
{
    TdlgPassword dialog;
    Prepare(dialog, UserName, ShowCheckedOKOnly);
    dialog.edtPassword->setText(Password);
    // No OnPassword handler has been handed over yet, so none takes part in a silent try.
    if (SilentTry && dialog.CheckUserPassword())
        return Accept(dialog, UserName, Password);
    return Show(dialog, UserName, Password);
}

bool TgkSecurityDialogs::InitWithCredential(QString &UserName, QString &Password, const std::string &Credential,
                                            bool ShowCheckedOKOnly, bool SilentTry)
{
    TdlgPassword dialog;
    Prepare(dialog, UserName, ShowCheckedOKOnly);
    Password.clear();
    if (SilentTry) {
        const TTreeNode *user = FUserTemplate->GetUserNodeByUserName(dialog.edtUserName->text().toStdString());
        // A remembered credential never passes a lock: the dialog then says so.
        if (user && TgkPasswordVerifier::SameBytes(FUserTemplate->GetPasswordFromUserTreeNode(user), Credential)
            && !FSecurity->lockedUntil(dialog.edtUserName->text()))
            return Accept(dialog, UserName, Password);
    }
    return Show(dialog, UserName, Password);
}

void TgkSecurityDialogs::Prepare(TdlgPassword &Dialog, const QString &UserName, bool ShowCheckedOKOnly) const
{
    Dialog.SetShowCheckedOKOnly(ShowCheckedOKOnly);
    const QStringList &lastUsers = FSecurity->LastUsers();
    Dialog.edtUserName->setText(!UserName.isEmpty()      ? UserName
                                : !lastUsers.isEmpty() ? lastUsers.constLast()
                                                       : u"Supervisor"_qs);
    Dialog.SetUserTemplate(FUserTemplate);
    Dialog.SetSecurityTemplate(FSecurityTemplate);
    Dialog.SetSecurity(FSecurity);
    // Users read from the copy kept on this workstation log on read-only, and the dialog says so.
    if (!FSecurity->ReadOnlyCopy().isEmpty())
        Dialog.setCaption(TdlgPassword::tr("%1 (read-only: the central store cannot be reached)").arg(Dialog.caption()));
}

bool TgkSecurityDialogs::ChangePassword(const QString &UserName, std::string &NewPassword)
{
    TdlgUserPassword dialog;
    dialog.setCaption(TdlgUserPassword::tr("Change Password: required before you log on"));
    dialog.SetCurrentPassword(FUserTemplate->GetUserPassword(UserName.toStdString()));
    dialog.SetUserName(UserName);
    dialog.SetSecurity(FSecurity);
    if (dialog.showModal() != ModalResult::Ok)
        return false;
    NewPassword = dialog.edtNewPassword->text().toStdString();
    return true;
}

bool TgkSecurityDialogs::Show(TdlgPassword &Dialog, QString &UserName, QString &Password)
{
    Dialog.SetLoggedOn(FSecurity->LoggedOn());
    Dialog.edtUserName->setItems(FSecurity->LastUsers());
    Dialog.CreateSplashEdits(FSecurity->SplashEdits());
    Dialog.SetOnPassword(FSecurity->OnPassword());
    if (Dialog.showModal() != ModalResult::Ok || !Accept(Dialog, UserName, Password))
        return false;
    FSecurity->SetSplashEdits(Dialog.SplashValues());
    return true;
}

bool TgkSecurityDialogs::Accept(const TdlgPassword &Dialog, QString &UserName, QString &Password)
{
    const QString name = Dialog.edtUserName->text();
    // Only OnPassword can accept a name without a user node; with no node there is no
    // group to log on with, so the attempt fails.
    if (!FUserTemplate->GetUserNodeByUserName(name.toStdString()))
        return false;
    UserName = name;
    FSecurity->AddInLastUser(name);
    Password = Dialog.edtPassword->text();
    return true;
}

} // namespace Wardwright
