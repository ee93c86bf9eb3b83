// The logon dialog's way into the privileges editor: its Security button, and the
// editing sequence that the security component's ShowPrivileges shares.
#include <Wardwright/gkEntryPasswordDlg.h>

#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkDlgSecurity.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>

#include <QApplication>
#include <QScreen>

#include <algorithm>

namespace Wardwright {

namespace {

// Centres form on opener (the logon dialog, or the window that asked for the editor), as
// far as the screen allows; without opener the form keeps its place.
void placeOver(Form &form, const QWidget *opener)
{
    if (!opener)
        return;
    QRect frame = form.frameGeometry();
    frame.moveCenter(opener->frameGeometry().center());
    const QRect screen = opener->screen()->availableGeometry();
    frame.moveLeft(std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height())));
    form.move(frame.topLeft());
}

} // namespace

void TdlgPassword::actSecurityExecute(QObject *)
{
    if (!CheckUserPassword())
        return;
    // OnPassword may accept a name that has no user: there is nobody to edit as.
    const TTreeNode *user = FUserTemplate->GetUserNodeByUserName(edtUserName->text().toStdString());
    if (!user)
        return;
    FUserPredefinedGroup = FUserTemplate->GetNodeTypePredefinedGroup(user);
    edtPassword->clear();
    EditPrivileges();
    // The logon that follows asks for the password again.
    edtPassword->setFocus();
}

bool TdlgPassword::EditPrivileges()
{
    QStringList removedUsers;
    FRemovedUsers = &removedUsers;
    struct Forget
    {
        QStringList *&list;
        ~Forget() { list = nullptr; }
    } forget{FRemovedUsers};

    const QString userName = edtUserName->text();
    TfrmSecurity editor;
    editor.SetSecurityTemplate(FSecurityTemplate);
    TgkSecurityTemplate &copy = editor.WorkingCopy();
    copy.ClearTemplate();
    copy.SetImages(FSecurityTemplate->Images());
    CopyUserTemplate(*FUserTemplate, copy, userName, FShowCheckedOKOnly);
    editor.SetUserPredefinedGroup(FUserPredefinedGroup);
    editor.SetUserName(userName);
    if (copy.rootCount() > 0)
        copy.rootAt(0)->Expand(FUserPredefinedGroup == pgUsers);
    if (!editor.AddNoticeLabel())
        return false;
    editor.SetRemovedUsers(&removedUsers);
    editor.SetUserTemplate(FUserTemplate);
    editor.SetSecurity(FSecurity);
    placeOver(editor, isVisible() ? this : QApplication::activeWindow());
    if (editor.showModal() != ModalResult::Ok)
        return false;

    if (FUserPredefinedGroup < pgPowerUsers) {
        // Below the power users only the own password can have changed.
        const TTreeNode *edited = copy.GetUserNodeByUserName(userName.toStdString());
        TTreeNode *real = FUserTemplate->GetUserNodeByUserName(userName.toStdString());
        if (edited && real)
            real->Item(0)->SetData(edited->Item(0)->Record());
    } else {
        CopyUserTemplate(copy, *FUserTemplate, userName, FShowCheckedOKOnly);
    }
    // Kept beside the users, so stored at once; a flag without the new password (should
    // that not be stored) only asks the user for a change he may make anyway, and an
    // earlier password kept too many only refuses one more.
    if (FSecurity) {
        for (const QString &name : editor.MustChangeUsers()) {
            if (FUserTemplate->GetUserNodeByUserName(name.toStdString()))
                FSecurity->setMustChangePassword(name, true);
        }
        for (const auto &[name, verifier] : editor.ReplacedPasswords())
            FSecurity->RememberReplacedPassword(name, verifier);
    }
    return true;
}

} // namespace Wardwright
