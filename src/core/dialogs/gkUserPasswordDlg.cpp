#include <Wardwright/gkUserPasswordDlg.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/button.h>
#include <Wardwright/checkbox.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/label.h>

namespace Wardwright {

namespace {

constexpr int MaxPasswordChars = 40;

} // namespace

TdlgUserPassword::TdlgUserPassword(Component *owner)
    : Form(owner)
{
    setName(u"dlgUserPassword"_qs);
    setCaption(tr("Change Password"));
    setBorderStyle(BorderStyle::Dialog);
    setPosition(Position::ScreenCenter);
    // Wider than the boxes of 85 pixels first drawn, which were full after seven characters.
    setClientWidth(339);
    setClientHeight(138);

    ActionList1 = new ActionList(this);
    ActionList1->setName(u"ActionList1"_qs);
    actOK = new Action(this);
    actOK->setName(u"actOK"_qs);
    actOK->setActionList(ActionList1);
    actOK->setCaption(tr("OK"));
    actOK->setOnExecute(MethodRef(this, "actOKExecute"));

    // One row per box: its label on the left, level with the box's text.
    const auto row = [this](const QString &labelName, const QString &caption, const QString &boxName, int top) {
        auto *label = new Label(this);
        label->setName(labelName);
        label->setParentComponent(this);
        label->setBounds(QRect(8, top + 3, 134, 17));
        label->setText(caption);
        auto *box = new Edit(this);
        box->setName(boxName);
        box->setParentComponent(this);
        box->setBounds(QRect(146, top, 185, 22));
        box->setMaxLength(MaxPasswordChars);
        box->setPasswordChar(u"*"_qs);
        label->setFocusControl(box);
        return std::pair{label, box};
    };
    std::tie(Label1, edtCurrentPassword) = row(u"Label1"_qs, tr("Current password"), u"edtCurrentPassword"_qs, 8);
    std::tie(Label2, edtNewPassword) = row(u"Label2"_qs, tr("New password"), u"edtNewPassword"_qs, 38);
    std::tie(Label3, edtNewPasswordRetype) =
        row(u"Label3"_qs, tr("Retype new password"), u"edtNewPasswordRetype"_qs, 68);

    // Beside the buttons, so that the dialog keeps its size whether it shows or not.
    chkMustChange = new CheckBox(this);
    chkMustChange->setName(u"chkMustChange"_qs);
    chkMustChange->setParentComponent(this);
    chkMustChange->setBounds(QRect(8, 105, 160, 25));
    chkMustChange->setText(tr("Change at next logon"));
    chkMustChange->setVisible(false);

    OKBtn = new Button(this);
    OKBtn->setName(u"OKBtn"_qs);
    OKBtn->setParentComponent(this);
    OKBtn->setBounds(QRect(175, 105, 75, 25));
    OKBtn->setAction(actOK);
    OKBtn->setDefault(true);
    OKBtn->setModalResult(ModalResult::Ok);
    CancelBtn = new Button(this);
    CancelBtn->setName(u"CancelBtn"_qs);
    CancelBtn->setParentComponent(this);
    CancelBtn->setBounds(QRect(256, 105, 75, 25));
    CancelBtn->setText(tr("Cancel"));
    CancelBtn->setCancel(true);
    CancelBtn->setModalResult(ModalResult::Cancel);

    setActiveControl(edtCurrentPassword);
    QWidget::setTabOrder(edtCurrentPassword, edtNewPassword);
    QWidget::setTabOrder(edtNewPassword, edtNewPasswordRetype);
    QWidget::setTabOrder(edtNewPasswordRetype, chkMustChange);
    QWidget::setTabOrder(chkMustChange, OKBtn);
    QWidget::setTabOrder(OKBtn, CancelBtn);
}

TdlgUserPassword::~TdlgUserPassword() = default;

void TdlgUserPassword::actOKExecute(QObject *)
{
    const QString newPassword = edtNewPassword->text();
    const bool valid = TgkPasswordVerifier::Check(FCurrentPassword, edtCurrentPassword->text().toStdString())
                       && newPassword == edtNewPasswordRetype->text();
    // A new password that can have no verifier, or breaks a rule of the component, says
    // why; without a component that is only text that is not valid Unicode (the boxes'
    // limit keeps it short).
    QString refusal;
    if (valid && FSecurity) {
        try {
            refusal = FSecurity->PasswordRuleRefusal(FUserName, newPassword);
        } catch (const Exception &e) {
            refusal = Application::messageOf(e); // the earlier passwords cannot be read
        }
        if (refusal.isEmpty() && TgkPasswordVerifier::Check(FCurrentPassword, newPassword.toStdString()))
            refusal = tr("The new password must differ from the current one.");
    } else if (valid) {
        refusal = TgkPasswordVerifier::Refusal(newPassword);
    }
    if (valid && refusal.isEmpty())
        return;
    DialogService::showMessage(valid ? refusal : tr("Invalid current or new password. Please retype."));
    edtCurrentPassword->setFocus();
    setModalResult(ModalResult::None);
}

} // namespace Wardwright
