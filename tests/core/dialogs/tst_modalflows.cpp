// The dialogs' modal flows through the real nested event loops, with no scripted responder:
// a person's mistakes (a wrong password, No to a question, a retype that differs) leave the
// dialog open, and what follows in the same dialog still works.
#include <Wardwright/edit.h>
#include <Wardwright/gkDlgSecurity.h>
#include <Wardwright/securitytemplatemodel_p.h>
#include <Wardwright/securitytemplateview.h>
#include "editorfixture.h"
#include "modalsteps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScopeGuard>

using namespace Fixtures;

namespace {

// The exact message texts that answer() matches against the boxes the dialogs show.
const QString WrongPassword = u"Wrong user name or password."_qs;
const QString LogOut =
    u"Are you sure you want to log-out? If so, all securized items will become unaccessible."_qs;
const QString Retype = u"Invalid current or new password. Please retype."_qs;

// Each step waits for the form with this object name to become the active modal window.
const auto Logon = ModalSteps::form(u"dlgPassword"_qs);
const auto Editor = ModalSteps::form(u"frmSecurity"_qs);
const auto NewUser = ModalSteps::form(u"dlgNewUser"_qs);
const auto ChangePassword = ModalSteps::form(u"dlgUserPassword"_qs);

// name is captured by value because the action runs later, inside a nested event loop, after
// clickOn has returned.
ModalSteps::Act clickOn(const QString &name)
{
    return [name](QWidget *form) { ModalSteps::click(form, name); };
}

ModalSteps::Act typeLogon(const QString &name, const QString &password, const QString &button)
{
    // Captured by copy for the same reason; the same action is reused at several steps of one
    // test.
    return [=](QWidget *form) {
        ModalSteps::type(form, u"edtUserName"_qs, name);
        ModalSteps::type(form, u"edtPassword"_qs, password);
        ModalSteps::click(form, button);
    };
}

// Double-clicks, with the mouse, the password node of user in the editor's tree.
void doubleClickPasswordOf(QWidget *form, const std::string &user)
{
    auto &editor = static_cast<TfrmSecurity &>(*form);
    // Item(0) of a user node is the password node; selecting it in the working copy moves the
    // view's current index onto it. A user that does not exist dereferences null here.
    editor.WorkingCopy().SetSelected(editor.WorkingCopy().GetUserNodeByUserName(user)->Item(0));
    SecurityTemplateView *view = editor.ftvUserTemplate;
    // Item views take mouse events on their viewport, so the double-click goes there at the centre
    // of the current row.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->currentIndex()).center());
}

} // namespace

class TestModalFlows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<StoreEnvironment>();
        // DefaultOptions so that the dialogs behave as they do in use.
        m_security = makeSecurity(*m_env, TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions));
        addEveryGroup(*m_security);
        // Logon and ShowPrivileges below are called on a started security.
        m_security->Start();
    }

    void cleanup()
    {
        m_security.reset();
        m_env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void wrongPasswordThenTheRightOneInTheSameDialog()
    {
        ModalSteps steps;
        // The wrong password brings up WrongPassword; after OK the same logon dialog is still
        // shown, keeping the name typed.
        steps.then(Logon, typeLogon(u"Ulla"_qs, u"wrong"_qs, u"btnOK"_qs))
            .answer(WrongPassword, QMessageBox::Ok)
            .then(Logon, [](QWidget *form) {
                QCOMPARE(static_cast<TdlgPassword *>(form)->edtUserName->text(), u"Ulla"_qs);
                ModalSteps::type(form, u"edtPassword"_qs, u"ulla"_qs);
                ModalSteps::click(form, u"btnOK"_qs);
            });
        // start comes before Logon because Logon blocks in its own event loop; the steps run
        // inside that loop.
        steps.start();
        QVERIFY(m_security->Logon(QString(), QString(), false));
        // failure() gives the text of the step that went wrong, for the report.
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        QCOMPARE(m_security->GetCurrentUser(), u"Ulla"_qs);
    }

    void logOutAnsweredNoThenYes()
    {
        // Called before any steps are started, so this logon must finish without showing a form.
        QVERIFY(m_security->Logon(u"Ulla"_qs, u"ulla"_qs, true));
        ModalSteps steps;
        // Cancel while someone is logged on asks LogOut; No leaves the dialog open and the user
        // still logged on.
        steps.then(Logon, clickOn(u"btnCancel"_qs))
            .answer(LogOut, QMessageBox::No)
            .then(Logon, [this](QWidget *form) {
                QCOMPARE(m_security->GetCurrentUser(), u"Ulla"_qs);
                ModalSteps::click(form, u"btnCancel"_qs);
            })
            .answer(LogOut, QMessageBox::Yes);
        steps.start();
        // The second Cancel, answered Yes, logs the user out and Logon returns false.
        QVERIFY(!m_security->Logon(QString(), QString(), false));
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        QCOMPARE(m_security->GetCurrentUser(), QString());
    }

    void changePasswordRetypedWronglyThenRightly()
    {
        QVERIFY(m_security->Logon(u"Supervisor"_qs, u"supervisor"_qs, true));
        // Returns a step for a given retype, so the wrong and the right attempt share one script;
        // the current password is Ulla's own.
        const auto fill = [](const QString &retype) {
            return [retype](QWidget *form) {
                ModalSteps::type(form, u"edtCurrentPassword"_qs, u"ulla"_qs);
                ModalSteps::type(form, u"edtNewPassword"_qs, u"s3cret"_qs);
                ModalSteps::type(form, u"edtNewPasswordRetype"_qs, retype);
                ModalSteps::click(form, u"OKBtn"_qs);
            };
        };
        ModalSteps steps;
        steps.then(Editor, [](QWidget *form) { doubleClickPasswordOf(form, "Ulla"); })
            .then(ChangePassword, fill(u"s3cred"_qs))
            .answer(Retype, QMessageBox::Ok)
            .then(ChangePassword, fill(u"s3cret"_qs))
            .then(Editor, clickOn(u"btnOK"_qs));
        steps.start();
        m_security->ShowPrivileges();
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        // The stored caption is a verifier, so the check goes through TgkPasswordVerifier, not a
        // text comparison.
        QVERIFY(TgkPasswordVerifier::Check(storedPassword(*m_security, "Ulla"), "s3cret"));
    }

    void newUserKeptOnOkOnly_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("kept");
        QTest::newRow("OK") << u"btnOK"_qs << true;
        QTest::newRow("Cancel") << u"btnCancel"_qs << false;
    }

    void newUserKeptOnOkOnly()
    {
        QFETCH(QString, button);
        QFETCH(bool, kept);
        QVERIFY(m_security->Logon(u"Supervisor"_qs, u"supervisor"_qs, true));
        ModalSteps steps;
        steps.then(Editor, clickOn(u"btnNewUser"_qs))
            .then(NewUser, [](QWidget *form) {
                ModalSteps::type(form, u"edtNewUserName"_qs, u"Nina"_qs);
                ModalSteps::click(form, u"OKBtn"_qs);
            })
            .then(Editor, [&](QWidget *form) {
                // The new user is in the working copy whichever button follows; only OK carries it
                // into the user template.
                QVERIFY(static_cast<TfrmSecurity *>(form)->WorkingCopy().GetUserNodeByUserName("Nina"));
                // button is captured by reference, and is read while ShowPrivileges is still
                // running inside this test.
                ModalSteps::click(form, button);
            });
        steps.start();
        m_security->ShowPrivileges();
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        QCOMPARE(m_security->UserTemplate().GetUserNodeByUserName("Nina") != nullptr, kept);
    }

    // The Security button checks the name and password typed, opens the editor for that
    // user over the logon dialog, and the logon that follows stores what he changed.
    void editorFromTheSecurityButton()
    {
        ModalSteps steps;
        // Security checks name and password first: the wrong password is refused before any editor
        // opens.
        steps.then(Logon, typeLogon(u"Supervisor"_qs, u"wrong"_qs, u"btnSecurity"_qs))
            .answer(WrongPassword, QMessageBox::Ok)
            .then(Logon, typeLogon(u"Supervisor"_qs, u"supervisor"_qs, u"btnSecurity"_qs))
            .then(Editor, clickOn(u"btnNewUser"_qs))
            .then(NewUser, [](QWidget *form) {
                ModalSteps::type(form, u"edtNewUserName"_qs, u"Nina"_qs);
                ModalSteps::click(form, u"OKBtn"_qs);
            })
            .then(Editor, clickOn(u"btnOK"_qs))
            // The editor took the password: the logon asks for it again, in its box.
            .then(Logon, [](QWidget *form) {
                auto *dialog = static_cast<TdlgPassword *>(form);
                // Focus is placed in the emptied password box rather than the user name.
                QCOMPARE(dialog->focusWidget(), dialog->edtPassword);
                QVERIFY(dialog->edtPassword->text().isEmpty());
                typeLogon(u"Supervisor"_qs, u"supervisor"_qs, u"btnOK"_qs)(form);
            });
        steps.start();
        // The whole chain, editor included, runs inside this one Logon call.
        QVERIFY(m_security->Logon(QString(), QString(), false));
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        QCOMPARE(m_security->GetCurrentUser(), u"Supervisor"_qs);
        QVERIFY(m_security->UserTemplate().GetUserNodeByUserName("Nina"));
    }

    // Three wrong passwords lock Ulla; the supervisor sees the lock, unlocks her and sets
    // a password she must change; at her next logon she chooses her own.
    void lockUnlockAndMustChange()
    {
        const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        // A fixed clock keeps the lock from running out during the test; the scope guard restores
        // it even when a check returns early.
        TgkSecurity::setClock([now] { return now; });
        const auto restoreClock = qScopeGuard([] { TgkSecurity::setClock({}); });
        m_security->SetMaxFailedLogons(3);
        m_security->SetLockoutMinutes(5);
        // Lock messages are matched by the start of their text only, where the other steps use the
        // full text.
        const auto lockMessage = [](QWidget *widget) {
            const auto *box = qobject_cast<QMessageBox *>(widget);
            return box && box->text().startsWith(u"This account is locked"_qs);
        };
        // Presses the box's Ok button directly; the lock message is not answered through answer().
        const auto ok = [](QWidget *box) { ModalSteps::click(static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)); };
        ModalSteps steps;
        steps.then(Logon, typeLogon(u"Ulla"_qs, u"wrong"_qs, u"btnOK"_qs))
            .answer(WrongPassword, QMessageBox::Ok)
            .then(Logon, typeLogon(u"Ulla"_qs, u"wrong"_qs, u"btnOK"_qs))
            .answer(WrongPassword, QMessageBox::Ok)
            .then(Logon, typeLogon(u"Ulla"_qs, u"wrong"_qs, u"btnOK"_qs))
            .then(lockMessage, ok)
            .then(Logon, typeLogon(u"Ulla"_qs, u"ulla"_qs, u"btnOK"_qs))
            .then(lockMessage, ok)
            .then(Logon, clickOn(u"btnCancel"_qs));
        steps.start();
        QVERIFY(!m_security->Logon(QString(), QString(), false));
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        // lockedUntil gives a value that tests true while the account is locked.
        QVERIFY(m_security->lockedUntil(u"Ulla"_qs));

        QVERIFY(m_security->Logon(u"Supervisor"_qs, u"supervisor"_qs, true));
        ModalSteps editing;
        editing
            .then(Editor,
                  [](QWidget *form) {
                      auto &editor = static_cast<TfrmSecurity &>(*form);
                      TTreeNode *ulla = editor.WorkingCopy().GetUserNodeByUserName("Ulla");
                      const SecurityTemplateModel *model = editor.ftvUserTemplate->templateModel();
                      // The tree model marks locked users in their display text; after Unlock the
                      // plain name returns.
                      QCOMPARE(model->data(model->indexOf(ulla)).toString(), u"Ulla (locked)"_qs);
                      editor.WorkingCopy().SetSelected(ulla);
                      ModalSteps::click(form, u"btnUnlock"_qs);
                      QCOMPARE(model->data(model->indexOf(ulla)).toString(), u"Ulla"_qs);
                      doubleClickPasswordOf(form, "Ulla");
                  })
            .then(ChangePassword,
                  [](QWidget *form) {
                      ModalSteps::type(form, u"edtCurrentPassword"_qs, u"ulla"_qs);
                      ModalSteps::type(form, u"edtNewPassword"_qs, u"t3mp-ulla"_qs);
                      ModalSteps::type(form, u"edtNewPasswordRetype"_qs, u"t3mp-ulla"_qs);
                      // chkMustChange makes the new password one that Ulla must replace at her
                      // next logon.
                      ModalSteps::click(form, u"chkMustChange"_qs);
                      ModalSteps::click(form, u"OKBtn"_qs);
                  })
            .then(Editor, clickOn(u"btnOK"_qs));
        editing.start();
        m_security->ShowPrivileges();
        QVERIFY2(editing.done(), qPrintable(editing.failure()));
        // The unlock and the must-change flag take effect only after the editor is closed with OK.
        QVERIFY(!m_security->lockedUntil(u"Ulla"_qs));
        QVERIFY(m_security->mustChangePassword(u"Ulla"_qs));

        ModalSteps changing;
        changing.then(Logon, typeLogon(u"Ulla"_qs, u"t3mp-ulla"_qs, u"btnOK"_qs))
            .then(ChangePassword, [](QWidget *form) {
                ModalSteps::type(form, u"edtCurrentPassword"_qs, u"t3mp-ulla"_qs);
                ModalSteps::type(form, u"edtNewPassword"_qs, u"her-0wn"_qs);
                ModalSteps::type(form, u"edtNewPasswordRetype"_qs, u"her-0wn"_qs);
                ModalSteps::click(form, u"OKBtn"_qs);
            });
        changing.start();
        QVERIFY(m_security->Logon(QString(), QString(), false));
        QVERIFY2(changing.done(), qPrintable(changing.failure()));
        QCOMPARE(m_security->GetCurrentUser(), u"Ulla"_qs);
        QVERIFY(!m_security->mustChangePassword(u"Ulla"_qs));
        QVERIFY(TgkPasswordVerifier::Check(storedPassword(*m_security, "Ulla"), "her-0wn"));
    }

private:
    // Declared before m_security, which depends on it; cleanup resets the security first.
    std::unique_ptr<StoreEnvironment> m_env;
    std::unique_ptr<TgkSecurity> m_security;
};

QTEST_MAIN(TestModalFlows)
#include "tst_modalflows.moc"
