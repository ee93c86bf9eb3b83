/*
 * A form for editing users and their rights on a working copy of a security template, shown in a
 * tree view. Four actions drive the buttons: their update handlers compare the group of the
 * selected user with the editing user's group (FUserPredefinedGroup), so a user can change only
 * users ranked below him. Double-clicking a password node changes the password, and
 * double-clicking a right leaf grants or revokes that right. Removed users, replaced passwords and
 * users who must change their password are collected in lists beside the working copy. Unlocking
 * goes straight to the security component. The working copy is attached to the view in showEvent
 * and detached in the destructor before it is cleared.
 */
#include <Wardwright/gkDlgSecurity.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/button.h>
#include <Wardwright/checkbox.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkNewUserDlg.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkUserPasswordDlg.h>
#include <Wardwright/label.h>
#include <Wardwright/radiogroup.h>
#include <Wardwright/securitytemplatemodel_p.h>
#include <Wardwright/securitytemplateview.h>

#include <QCoreApplication>
#include <QEvent>

#include <array>
#include <cstdint>
#include <string_view>

namespace Wardwright {

namespace {

// The notice is kept in the program scrambled: each byte lowered by the bytes of a
// 7-byte key, repeated. A digest of the clear text, taken when the program is built,
// tells whether the stored bytes still read back to it.
constexpr std::string_view NoticeKey = "gkNotes";
constexpr char NoticeText[] = "Double-click a password to change it, or a right to grant or revoke it. "
                              "OK keeps the changes made to the users shown here; Cancel discards them.";

// Builds the stored bytes at compile time and drops the terminator, so the array holds N - 1
// bytes. Byte i is lowered by key byte i % 7 in 8-bit arithmetic that wraps mod 256; byte 9, for
// instance, uses key byte 2.
template<std::size_t N>
constexpr std::array<char, N - 1> scramble(const char (&text)[N])
{
    std::array<char, N - 1> bytes{};
    for (std::size_t i = 0; i + 1 < N; ++i)
        bytes[i] = char(std::uint8_t(text[i]) - std::uint8_t(NoticeKey[i % NoticeKey.size()]));
    return bytes;
}

// 32-bit FNV-1a over the bytes taken as unsigned. The multiplication wraps mod 2^32, which keeps
// it usable in constant evaluation.
constexpr std::uint32_t digestOf(std::string_view text)
{
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : text)
        hash = (hash ^ std::uint8_t(c)) * 16777619u;
    return hash;
}

// Both constants come from the same clear text at compile time, so at run time a digest mismatch
// can only mean the stored bytes no longer read back to it.
constexpr auto StoredNotice = scramble(NoticeText);
constexpr std::uint32_t NoticeDigest = digestOf(NoticeText);

// Undoes scramble by adding the same key byte at each position. Because both steps wrap mod 256,
// the addition restores each byte exactly.
std::string unscrambledNotice()
{
    std::string text(StoredNotice.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char(std::uint8_t(StoredNotice[i]) + std::uint8_t(NoticeKey[i % NoticeKey.size()]));
    return text;
}

// Every button sits in one column at x 375, 90 by 25, anchored right and top so the column follows
// the right edge as the form widens. Only top varies between buttons.
Button *addButton(TfrmSecurity *form, const QString &name, int top)
{
    auto *button = new Button(form);
    button->setName(name);
    button->setParentComponent(form);
    button->setBounds(QRect(375, top, 90, 25));
    button->setAnchors(Placement::Anchors(Placement::Right) | Placement::Top);
    return button;
}

} // namespace

// The actions are created before the buttons so that each button can be bound to its action.
// Handlers are attached by method name through MethodRef.
TfrmSecurity::TfrmSecurity(Component *owner)
    : Form(owner)
{
    setName(u"frmSecurity"_qs);
    setCaption(tr("Security"));
    setOuterWidth(473);
    setOuterHeight(510);
    setMinimumSize(200, 172);

    ActionList1 = new ActionList(this);
    ActionList1->setName(u"ActionList1"_qs);
    actAddUser = new Action(this);
    actAddUser->setName(u"actAddUser"_qs);
    actAddUser->setActionList(ActionList1);
    actAddUser->setCaption(tr("New User"));
    actAddUser->setOnExecute(MethodRef(this, "actAddUserExecute"));
    actAddUser->setOnUpdate(MethodRef(this, "actAddUserUpdate"));
    actRemoveUser = new Action(this);
    actRemoveUser->setName(u"actRemoveUser"_qs);
    actRemoveUser->setActionList(ActionList1);
    actRemoveUser->setCaption(tr("Remove User"));
    actRemoveUser->setOnExecute(MethodRef(this, "actRemoveUserExecute"));
    actRemoveUser->setOnUpdate(MethodRef(this, "actRemoveUserUpdate"));
    actUnlock = new Action(this);
    actUnlock->setName(u"actUnlock"_qs);
    actUnlock->setActionList(ActionList1);
    actUnlock->setCaption(tr("Unlock"));
    actUnlock->setOnExecute(MethodRef(this, "actUnlockExecute"));
    actUnlock->setOnUpdate(MethodRef(this, "actUnlockUpdate"));
    actSecurityLog = new Action(this);
    actSecurityLog->setName(u"actSecurityLog"_qs);
    actSecurityLog->setActionList(ActionList1);
    actSecurityLog->setCaption(tr("Security &Log"));
    actSecurityLog->setOnExecute(MethodRef(this, "actSecurityLogExecute"));
    actSecurityLog->setOnUpdate(MethodRef(this, "actSecurityLogUpdate"));

    ftvUserTemplate = new SecurityTemplateView(this);
    ftvUserTemplate->setName(u"ftvUserTemplate"_qs);
    ftvUserTemplate->setParentComponent(this);
    ftvUserTemplate->setBounds(QRect(8, 8, 359, 494));
    ftvUserTemplate->setAnchors(Placement::Left | Placement::Top | Placement::Right | Placement::Bottom);
    ftvUserTemplate->setOnDblClick(MethodRef(this, "tvDblClick"));

    // OK and Cancel are 31 pixels apart; the user buttons start at 78, leaving a wider gap that
    // separates the two groups.
    btnOK = addButton(this, u"btnOK"_qs, 8);
    btnOK->setText(tr("OK"));
    btnOK->setModalResult(ModalResult::Ok);
    btnCancel = addButton(this, u"btnCancel"_qs, 39);
    btnCancel->setText(tr("Cancel"));
    btnCancel->setCancel(true);
    btnCancel->setModalResult(ModalResult::Cancel);
    btnNewUser = addButton(this, u"btnNewUser"_qs, 78);
    btnNewUser->setAction(actAddUser);
    btnDeleteUser = addButton(this, u"btnDeleteUser"_qs, 109);
    btnDeleteUser->setAction(actRemoveUser);
    btnUnlock = addButton(this, u"btnUnlock"_qs, 140);
    btnUnlock->setAction(actUnlock);
    btnSecurityLog = addButton(this, u"btnSecurityLog"_qs, 179);
    btnSecurityLog->setAction(actSecurityLog);

    setActiveControl(ftvUserTemplate);
    // The buttons follow the selection and the users at once, not only at idle time.
    connect(ftvUserTemplate->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmSecurity::UpdateActions);
    connect(ftvUserTemplate->model(), &QAbstractItemModel::modelReset, this, &TfrmSecurity::UpdateActions);
    // Gives the buttons the state their update handlers compute before any selection exists or the
    // form is shown.
    UpdateActions();
}

TfrmSecurity::~TfrmSecurity()
{
    // FormDestroy: the view lets go of the working copy before its records are released.
    ftvUserTemplate->setSecurityTemplate(nullptr);
    FWorkingCopy.ClearTemplate();
}

// Every update handler compares against this group, so the actions are refreshed at once.
void TfrmSecurity::SetUserPredefinedGroup(TPredefinedGroup Value)
{
    FUserPredefinedGroup = Value;
    UpdateActions();
}

// Adds no label and returns false when the read-back text does not match its digest. The label is
// bottom-aligned and 40 high. If its top ends at 430 and the tree's top is 8, the tree gets a
// height of 418.
bool TfrmSecurity::AddNoticeLabel()
{
    const std::string notice = unscrambledNotice();
    if (digestOf(notice) != NoticeDigest)
        return false;
    auto *label = new Label(this);
    label->setName(u"lblNotice"_qs);
    label->setParentComponent(this);
    label->setWordWrap(true);
    label->setIndent(5);
    label->setStyleSheet(u"color: red"_qs);
    label->setText(QCoreApplication::translate("TfrmSecurity", notice.c_str()));
    label->setBounds(QRect(5, 0, clientWidth(), 40));
    label->setAlign(Placement::Align::Bottom);
    // The tree ends above the notice and keeps that distance as the form is sized.
    ftvUserTemplate->setHeight(label->top() - 4 - ftvUserTemplate->top());
    return true;
}

void TfrmSecurity::showEvent(QShowEvent *event)
{
    // The tree shows the working copy only now: filling it while shown would reset the
    // view for every node added.
    ftvUserTemplate->setSecurityTemplate(&FWorkingCopy);
    // The suffix is read at every caption refresh. Only level-0 nodes whose text is in
    // FLockedUsers get the mark, so RefreshLocks updates the marks by rebuilding that list and
    // then calling refreshCaptions.
    ftvUserTemplate->templateModel()->setCaptionSuffix([this](const TTreeNode *node) {
        return node->Level() == 0 && FLockedUsers.contains(QString::fromUtf8(node->Text())) ? tr(" (locked)") : QString();
    });
    // Runs after the working copy is attached, so the names checked are those the tree now shows.
    RefreshLocks();
    FormActivate(this);
    Form::showEvent(event);
}

// Reapplies the caption and the action states each time the window becomes active again, for
// example after one of its modal dialogs closes.
void TfrmSecurity::changeEvent(QEvent *event)
{
    Form::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate(this);
}

// The caption names the editing user and his group. pgSupervisor shows no user name, and any other
// value falls back to "Security".
void TfrmSecurity::FormActivate(QObject *)
{
    switch (FUserPredefinedGroup) {
    case pgUsers:
        setCaption(tr("User: %1 (Group: %2)").arg(FUserName, tr("Users")));
        break;
    case pgPowerUsers:
        setCaption(tr("User: %1 (Group: %2)").arg(FUserName, tr("Power Users")));
        break;
    case pgSupervisors:
        setCaption(tr("User: %1 (Group: %2)").arg(FUserName, tr("Supervisors")));
        break;
    case pgSupervisor:
        setCaption(tr("User: Supervisor"));
        break;
    default:
        setCaption(tr("Security"));
        break;
    }
    UpdateActions();
}

// Asking each action to update is what runs the update handlers set in the constructor, which set
// the actions' enabled or visible state.
void TfrmSecurity::UpdateActions()
{
    actAddUser->update();
    actRemoveUser->update();
    actUnlock->update();
    actSecurityLog->update();
}

// Rebuilds the locked list from scratch. Without a security component it stays empty, so no mark
// shows and Unlock stays disabled.
void TfrmSecurity::RefreshLocks()
{
    FLockedUsers.clear();
    if (FSecurity) {
        for (int i = 0; i < FWorkingCopy.rootCount(); ++i) {
            const QString name = QString::fromUtf8(FWorkingCopy.rootAt(i)->Text());
            try {
                // Any result that tests true counts as locked.
                if (FSecurity->lockedUntil(name))
                    FLockedUsers.append(name);
            } catch (const Exception &) {
                // A state that cannot be read shows no mark; the logon refuses the name.
            }
        }
    }
    ftvUserTemplate->templateModel()->refreshCaptions();
    UpdateActions();
}

// Unlock requires a selected user who ranks strictly below the editor and is marked locked. A
// supervisors-group editor can unlock a power user but not another supervisor.
void TfrmSecurity::actUnlockUpdate(QObject *)
{
    const TTreeNode *user = FWorkingCopy.GetUserNodeForSelected();
    actUnlock->setEnabled(user && FWorkingCopy.GetNodeTypePredefinedGroup(user) < FUserPredefinedGroup
                          && FLockedUsers.contains(QString::fromUtf8(user->Text())));
}

void TfrmSecurity::actSecurityLogUpdate(QObject *)
{
    // Only supervisors see the log; the component checks again when it opens it.
    actSecurityLog->setVisible(FSecurity && FUserPredefinedGroup >= pgSupervisors);
}

void TfrmSecurity::actSecurityLogExecute(QObject *)
{
    if (FSecurity)
        FSecurity->ShowAuditTrail();
}

// Repeats the update handler's rank check and also requires a security component. The unlock goes
// to the component at once, outside the working copy, and the marks are refreshed whether or not
// it failed.
void TfrmSecurity::actUnlockExecute(QObject *)
{
    const TTreeNode *user = FWorkingCopy.GetUserNodeForSelected();
    if (!FSecurity || !user || FWorkingCopy.GetNodeTypePredefinedGroup(user) >= FUserPredefinedGroup)
        return;
    try {
        FSecurity->unlockUser(QString::fromUtf8(user->Text()));
    } catch (const Exception &e) {
        DialogService::showMessage(Application::messageOf(e));
    }
    RefreshLocks();
}

// Only groups ranked above pgUsers may create users.
void TfrmSecurity::actAddUserUpdate(QObject *)
{
    actAddUser->setEnabled(FUserPredefinedGroup > pgUsers);
}

void TfrmSecurity::actRemoveUserUpdate(QObject *)
{
    const TTreeNode *user = FWorkingCopy.GetUserNodeForSelected();
    actRemoveUser->setEnabled(user && FWorkingCopy.GetNodeTypePredefinedGroup(user) < FUserPredefinedGroup);
}

// The name is recorded before the node is deleted; that record lets actAddUserExecute accept the
// same name again although it still exists in FUserTemplate.
void TfrmSecurity::actRemoveUserExecute(QObject *)
{
    TTreeNode *user = FWorkingCopy.GetUserNodeForSelected();
    if (!user || FWorkingCopy.GetNodeTypePredefinedGroup(user) >= FUserPredefinedGroup)
        return;
    FRemovedUsers->append(QString::fromUtf8(user->Text()));
    FWorkingCopy.DeleteNode(user);
}

// Tailors the group choice to the editor. Power users get no choice, supervisors lose the third
// item, and the supervisor gains it. The item counts keep each change from being applied to an
// already adjusted list. The chosen index maps to a group as index + 1, so index 0 gives group
// value 1.
void TfrmSecurity::actAddUserExecute(QObject *)
{
    TdlgNewUser dialog(this);
    RadioGroup *groups = dialog.rgUserPredefinedGroup;
    if (FUserPredefinedGroup == pgPowerUsers) {
        // Without the choice the dialog ends below its buttons (the outer height of 112 on
        // a captioned frame): no empty band stays where the choice was.
        groups->setVisible(false);
        // geometry().bottom() is the last pixel row, so + 1 gives the edge; a button ending at row
        // 60 yields a client height of 69.
        dialog.setClientHeight(dialog.CancelBtn->geometry().bottom() + 1 + 8);
    } else if (FUserPredefinedGroup == pgSupervisors && groups->items().size() == 3) {
        groups->setItems(groups->items().mid(0, 2));
    } else if (FUserPredefinedGroup == pgSupervisor && groups->items().size() == 2) {
        groups->setItems(groups->items() + QStringList{tr("Supervisor")});
    }
    if (dialog.showModal() != ModalResult::Ok)
        return;
    const QString name = dialog.edtNewUserName->text();
    // Checked against the full template rather than the working copy, so a name hidden from this
    // editor is refused, unless it was removed in this session.
    if (FUserTemplate->GetUserNodeByUserName(name.toStdString()) && !FRemovedUsers->contains(name)) {
        DialogService::showMessage(
            tr("User already exist but it is invisible for you (you do not have rights to see him)."));
        return;
    }
    AddUser(name.toStdString(), TPredefinedGroup(groups->itemIndex() + 1));
    FRemovedUsers->removeAll(name);
}

// The editor's node is looked up in the working copy. Rights with ID 0 are skipped, and the rights
// are gathered before the user is added with an empty password.
void TfrmSecurity::AddUser(const std::string &Name, TPredefinedGroup Group)
{
    // Made with every right revoked, then granted what the editing user holds: nobody
    // hands out, through a new user, a right that he does not hold himself.
    const TTreeNode *editor = FWorkingCopy.GetUserNodeByUserName(FUserName.toStdString());
    std::vector<std::int32_t> held;
    for (int i = 0; i < FSecurityTemplate->Count(); ++i) {
        const std::int32_t id = FSecurityTemplate->Item(i)->Record().SecurityId;
        if (id != 0 && FWorkingCopy.CheckIdForUserNode(editor, id))
            held.push_back(id);
    }
    TTreeNode *user = FWorkingCopy.AddUserToUserTemplate(*FSecurityTemplate, Name, "", false, Group);
    for (const std::int32_t id : held)
        FWorkingCopy.SetRightOfUserNode(user, id, true);
}

// The name and password filled in by GetSelectedNodeType are not used. Only password nodes and
// right leaves react to a double-click.
void TfrmSecurity::tvDblClick(QObject *)
{
    std::string userName;
    std::string password;
    const TNodeType type = FWorkingCopy.GetSelectedNodeType(userName, password);
    if (type == ntPassword)
        ChangePassword(FWorkingCopy.Selected());
    else if (type == ntUserLeave || type == ntPowerUserLeave)
        ToggleRight(FWorkingCopy.Selected());
}

// The old password caption is saved with the user name before the node takes a verifier made from
// the new text. The must-change box is offered only with a security component and only for another
// user, and each name is recorded once.
void TfrmSecurity::ChangePassword(TTreeNode *PasswordNode)
{
    const QString user = QString::fromUtf8(FWorkingCopy.GetUserNodeForNode(PasswordNode)->Text());
    TdlgUserPassword dialog;
    dialog.SetCurrentPassword(std::string(PasswordNode->Record().Caption.View()));
    dialog.SetUserName(user);
    dialog.SetSecurity(FSecurity);
    dialog.chkMustChange->setVisible(FSecurity && user != FUserName);
    if (dialog.showModal() != ModalResult::Ok)
        return;
    FReplacedPasswords.append({user, std::string(PasswordNode->Record().Caption.View())});
    PasswordNode->SetCaptionBytes(TgkPasswordVerifier::Make(dialog.edtNewPassword->text().toStdString()));
    if (dialog.chkMustChange->isChecked() && !FMustChangeUsers.contains(user))
        FMustChangeUsers.append(user);
}

// Changes only users ranked below the editor, and only rights the editor holds in the working
// copy. The right is then flipped, so a granted right is revoked and a revoked one granted.
void TfrmSecurity::ToggleRight(TTreeNode *Leaf)
{
    if (FWorkingCopy.GetNodeTypePredefinedGroup(Leaf) >= FUserPredefinedGroup)
        return;
    const std::int32_t id = Leaf->Record().SecurityId;
    if (!FWorkingCopy.CheckIdForUserNode(FWorkingCopy.GetUserNodeByUserName(FUserName.toStdString()), id)) {
        DialogService::showMessage(tr("You cannot change grant/revoke a right not granted to yourself."));
        return;
    }
    TTreeNode *user = FWorkingCopy.GetUserNodeForNode(Leaf);
    FWorkingCopy.SetRightOfUserNode(user, id, !FWorkingCopy.CheckIdForUserNode(user, id));
}

} // namespace Wardwright
