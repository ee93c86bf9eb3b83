/*
 * Builds the new-user dialog in code and keeps its OK action in step with the name box.
 * actOKUpdate enables OK only for a non-empty name that the privileges editor's working copy
 * lacks. actOKExecute refuses a name that IsValidUserName rejects. The owner is kept as FEditor
 * because the enable rule reads its working copy on every update.
 */
#include <Wardwright/gkNewUserDlg.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/button.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkDlgSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/label.h>
#include <Wardwright/radiogroup.h>

#include <QCoreApplication>

namespace Wardwright {

TdlgNewUser::TdlgNewUser(TfrmSecurity *owner)
    : Form(owner)
    , FEditor(owner)
{
    setName(u"dlgNewUser"_qs);
    setCaption(tr("New User"));
    setBorderStyle(BorderStyle::Dialog);
    setPosition(Position::ScreenCenter);
    setClientWidth(341);
    setClientHeight(120);

    ActionList1 = new ActionList(this);
    ActionList1->setName(u"ActionList1"_qs);
    actOK = new Action(this);
    actOK->setName(u"actOK"_qs);
    actOK->setActionList(ActionList1);
    actOK->setCaption(tr("OK"));
    actOK->setOnExecute(MethodRef(this, "actOKExecute"));
    actOK->setOnUpdate(MethodRef(this, "actOKUpdate"));

    lblNewUserName = new Label(this);
    lblNewUserName->setName(u"lblNewUserName"_qs);
    lblNewUserName->setParentComponent(this);
    lblNewUserName->setBounds(QRect(8, 8, 240, 17));
    lblNewUserName->setText(tr("User Name"));
    edtNewUserName = new Edit(this);
    edtNewUserName->setName(u"edtNewUserName"_qs);
    edtNewUserName->setParentComponent(this);
    edtNewUserName->setBounds(QRect(8, 27, 240, 22));
    lblNewUserName->setFocusControl(edtNewUserName);

    rgUserPredefinedGroup = new RadioGroup(this);
    rgUserPredefinedGroup->setName(u"rgUserPredefinedGroup"_qs);
    rgUserPredefinedGroup->setParentComponent(this);
    rgUserPredefinedGroup->setBounds(QRect(8, 57, 325, 55));
    rgUserPredefinedGroup->setTitle(tr("User Type"));
    rgUserPredefinedGroup->setColumns(3);
    rgUserPredefinedGroup->setItems({tr("User"), tr("Power User"), tr("Supervisor")});
    // Index 0 selects User; the group is the index + 1, so Power User at index 1 stands for
    // pgPowerUsers.
    rgUserPredefinedGroup->setItemIndex(0);
    // Anchored at top and bottom, the group stretches with the dialog's height and keeps its left
    // edge.
    rgUserPredefinedGroup->setAnchors(Placement::Anchors(Placement::Left) | Placement::Top | Placement::Bottom);

    OKBtn = new Button(this);
    OKBtn->setName(u"OKBtn"_qs);
    OKBtn->setParentComponent(this);
    OKBtn->setBounds(QRect(258, 8, 75, 25));
    OKBtn->setAction(actOK);
    OKBtn->setDefault(true);
    // The Ok modal result closes the dialog unless actOKExecute resets it.
    OKBtn->setModalResult(ModalResult::Ok);
    CancelBtn = new Button(this);
    CancelBtn->setName(u"CancelBtn"_qs);
    CancelBtn->setParentComponent(this);
    CancelBtn->setBounds(QRect(258, 39, 75, 25));
    CancelBtn->setText(tr("Cancel"));
    CancelBtn->setCancel(true);
    CancelBtn->setModalResult(ModalResult::Cancel);

    setActiveControl(edtNewUserName);
    // Tab runs from the name to OK and Cancel, and only then reaches the group.
    QWidget::setTabOrder(edtNewUserName, OKBtn);
    QWidget::setTabOrder(OKBtn, CancelBtn);
    QWidget::setTabOrder(CancelBtn, rgUserPredefinedGroup);
    // OK follows the name at once, not only at the next idle time.
    connect(edtNewUserName, &QLineEdit::textChanged, actOK, [this] { actOK->update(); });
    // Runs the enable rule once, so OK starts disabled for the empty name.
    actOK->update();
}

TdlgNewUser::~TdlgNewUser() = default;

void TdlgNewUser::actOKUpdate(QObject *Sender)
{
    auto *action = qobject_cast<Action *>(Sender);
    // Only an Action sender is handled; any other sender leaves the action as it was.
    if (!action)
        return;
    const QString name = edtNewUserName->text();
    // For example, typing a name the working copy already holds, or clearing the box, disables OK;
    // the lookup uses the std::string form of the text.
    action->setEnabled(!name.isEmpty() && !FEditor->WorkingCopy().GetUserNodeByUserName(name.toStdString()));
}

void TdlgNewUser::actOKExecute(QObject *)
{
    // The tree text and the last users hold names line by line: a name with control
    // characters or blanks at its ends would not read back as it was typed.
    if (!TgkSecurityTemplate::IsValidUserName(edtNewUserName->text().toStdString())) {
        DialogService::showMessage(Application::messageOf(Exception(TgkSecurityTemplate::InvalidUserName)));
        edtNewUserName->setFocus();
        // Resetting the modal result to None keeps the dialog open on the refusal, with the focus
        // back on the name.
        setModalResult(ModalResult::None);
    }
}

} // namespace Wardwright
