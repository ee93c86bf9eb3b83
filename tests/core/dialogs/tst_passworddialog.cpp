/*
 * Tests the logon dialog TdlgPassword on its own: its designed layout and tab order, the splash
 * boxes built from "name=value" lines, which name and password pairs the check accepts, how an
 * OnPassword handler overrules the dialog's verdict, the enabling of OK and Security, and the
 * Cancel paths. init makes a security holding three users (an empty password, a password beyond
 * ASCII, a 40-byte password) and binds a fresh dialog to its two templates. ScriptedResponder
 * plays the user while showModal runs and answers the message boxes in queued order, and
 * PasswordHook records each handler call together with the verdict it is given.
 */
#include <Wardwright/action.h>
#include <Wardwright/button.h>
#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include "passwordhook.h"
#include <Wardwright/label.h>
#include <Wardwright/panel.h>
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <QApplication>

using namespace Fixtures;

namespace {

const QString WrongPassword = u"Wrong user name or password."_qs;
// Forty bytes is the longest password accepted; the rows below try 40 and 41.
const std::string Forty(40, 'p');

// The named widgets in the order the Tab key visits them, from the user name on.
QStringList tabOrder(TdlgPassword &dialog)
{
    // Walks the focus chain once round, starting and ending at the user name box; Qt's focus chain
    // is circular, so the loop ends.
    QStringList names;
    QWidget *widget = dialog.edtUserName;
    do {
        const Component *component = Component::of(widget);
        // Only named components that accept Tab focus count, so labels, the panel and inner
        // editors of composite controls are left out.
        if (component && !component->name().isEmpty() && (widget->focusPolicy() & Qt::TabFocus))
            names.append(component->name());
        widget = widget->nextInFocusChain();
    } while (widget != dialog.edtUserName);
    return names;
}

} // namespace

class TestPasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<StoreEnvironment>();
        m_security = makeSecurity(*m_env, {});
        // Supervisor has an empty password, which lets OK accept without typing one.
        addUser(*m_security, "Supervisor", "", pgSupervisor);
        addUser(*m_security, "Zoë", "pässword", pgUsers);
        addUser(*m_security, "Forty", Forty, pgUsers);
        // Bound to the security's user and security templates, which the password check reads.
        m_dialog = std::make_unique<TdlgPassword>();
        m_dialog->SetUserTemplate(&m_security->UserTemplate());
        m_dialog->SetSecurityTemplate(&m_security->SecurityTemplate());
    }

    void cleanup()
    {
        // The dialog goes first, while the templates it points to still exist.
        m_dialog.reset();
        m_security.reset();
        m_env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void controlsAreLaidOutAsDesigned()
    {
        TdlgPassword &d = *m_dialog;
        QCOMPARE(d.caption(), u"Password Dialog"_qs);
        QCOMPARE(d.borderStyle(), Form::BorderStyle::Dialog);
        QCOMPARE(d.position(), Form::Position::ScreenCenter);
        QCOMPARE(d.clientWidth(), 336);
        QCOMPARE(d.clientHeight(), 106);
        QCOMPARE(d.lblUserName->text(), u"User name:"_qs);
        QVERIFY(d.lblUserName->alignment() & Qt::AlignRight);
        QCOMPARE(d.edtUserName->geometry().top(), 11);
        QCOMPARE(d.edtUserName->height(), 21);
        QVERIFY(d.edtUserName->isEditable());
        QCOMPARE(d.Label1->text(), u"Password:"_qs);
        QCOMPARE(d.Label1->focusControl(), d.edtPassword);
        QCOMPARE(d.edtPassword->echoMode(), QLineEdit::Password);
        d.edtPassword->setText(u"päss"_qs);
        // The box echoes one asterisk per character, four for the four characters typed.
        QCOMPARE(d.edtPassword->displayText(), u"****"_qs);
        QCOMPARE(d.pnlSplashEdit->bevelOuter(), Panel::Bevel::None);
        QCOMPARE(d.pnlSplashEdit->anchors(),
                 Placement::Left | Placement::Top | Placement::Right | Placement::Bottom);
        QCOMPARE(d.btnOK->text(), u"OK"_qs);
        QCOMPARE(d.btnOK->action(), d.actOK);
        QVERIFY(d.btnOK->isDefault());
        QCOMPARE(d.btnOK->modalResult(), ModalResult::Ok);
        QCOMPARE(d.btnCancel->text(), u"Cancel"_qs);
        QVERIFY(d.btnCancel->isCancel());
        QCOMPARE(d.btnCancel->modalResult(), ModalResult::Cancel);
        QCOMPARE(d.btnSecurity->text(), u"Security"_qs);
        QCOMPARE(d.btnSecurity->action(), d.actSecurity);
        QCOMPARE(d.btnSecurity->anchors(), Placement::Right | Placement::Bottom);
        QCOMPARE(d.actOK->actionList(), d.ActionList1);
        QCOMPARE(d.actSecurity->actionList(), d.ActionList1);
        // Labels do not appear: they take no Tab focus.
        QCOMPARE(tabOrder(d), (QStringList{u"edtUserName"_qs, u"edtPassword"_qs, u"btnOK"_qs, u"btnCancel"_qs,
                                           u"btnSecurity"_qs}));
    }

    void splashBoxes_data()
    {
        // The client area: the framed heights 130, 130, 160, 192, 224 less the designed
        // frame of 24.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("none") << QStringList() << 106 << QStringList() << QStringList();
        // One box fits the designed height, so the client area stays 106; each box after the first
        // adds to it.
        QTest::newRow("one") << QStringList{u"Desk=7"_qs} << 106 << QStringList{u"7"_qs} << QStringList{u"Desk"_qs};
        QTest::newRow("two, the first without value")
            << QStringList{u"Shift="_qs, u"Desk=7"_qs} << 136 << QStringList{QString(), u"7"_qs}
            << QStringList{u"Shift"_qs, u"Desk"_qs};
        // The third box keeps its own label, a, while its value comes from the first line with
        // that name, A=1.
        QTest::newRow("three, a name twice: both show the first value")
            << QStringList{u"A=1"_qs, u"B=2"_qs, u"a=3"_qs} << 168 << QStringList{u"1"_qs, u"2"_qs, u"1"_qs}
            << QStringList{u"A"_qs, u"B"_qs, u"a"_qs};
        QTest::newRow("four") << QStringList{u"A=1"_qs, u"B=2"_qs, u"C=3"_qs, u"D=4"_qs} << 200
                              << QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}
                              << QStringList{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs};
    }

    void splashBoxes()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, height);
        QFETCH(QStringList, values);
        QFETCH(QStringList, labels);
        TdlgPassword &d = *m_dialog;
        d.CreateSplashEdits(lines);
        QCOMPARE(d.clientHeight(), height);
        // Creating the boxes keeps the lines as given; the values are refreshed only on OK.
        QCOMPARE(d.SplashValues(), lines);
        QStringList expectedOrder{u"edtUserName"_qs, u"edtPassword"_qs};
        for (int i = 0; i < lines.size(); ++i) {
            auto *box = d.findComponent<Edit>(u"edtSplash%1"_qs.arg(i));
            QVERIFY(box);
            expectedOrder.append(box->name());
            QCOMPARE(box->parentWidget(), d.pnlSplashEdit);
            // Box i sits 32 pixels below the one before, with the user name's x and width: i = 2
            // gives a top of 75.
            QCOMPARE(box->geometry(), QRect(d.edtUserName->x(), 11 + 32 * i, d.edtUserName->width(), 21));
            QCOMPARE(box->text(), values.at(i));
            const auto boxLabels = d.pnlSplashEdit->findChildren<Label *>();
            // A box's label is found by its top, 4 pixels below the box's, and must copy the user
            // name label's x, size and alignment.
            const auto label = std::find_if(boxLabels.begin(), boxLabels.end(),
                                            [&](Label *l) { return l->y() == box->y() + 4; });
            QVERIFY(label != boxLabels.end());
            QCOMPARE((*label)->text(), labels.at(i));
            QCOMPARE((*label)->x(), d.lblUserName->x());
            QCOMPARE((*label)->size(), d.lblUserName->size());
            QCOMPARE((*label)->alignment(), d.lblUserName->alignment());
            // Every box shows inside the dialog.
            QVERIFY(d.rect().contains(box->geometry().translated(d.pnlSplashEdit->pos())));
        }
        // No box beyond the last line exists, so the numbering starts at 0 with nothing extra.
        QVERIFY(!d.findComponent(u"edtSplash%1"_qs.arg(lines.size())));
        // The splash boxes take Tab between the password box and the buttons.
        QCOMPARE(tabOrder(d), (expectedOrder + QStringList{u"btnOK"_qs, u"btnCancel"_qs, u"btnSecurity"_qs}));
    }

    void okRefreshesTheSplashValues()
    {
        PasswordHook hook;
        m_dialog->SetOnPassword(hook.handler());
        m_dialog->edtUserName->setText(u"Supervisor"_qs);
        m_dialog->CreateSplashEdits({u"Shift="_qs, u"Desk=7"_qs});
        ScriptedResponder responder;
        // The script runs once showModal has shown the dialog; the empty password lets OK accept.
        responder.drive([](Form &form) {
            ScriptedResponder::type(form, u"edtSplash0"_qs, u"early"_qs);
            ScriptedResponder::click(form, u"btnOK"_qs);
        });
        QCOMPARE(m_dialog->showModal(), ModalResult::Ok);
        const QStringList refreshed{u"Shift=early"_qs, u"Desk=7"_qs};
        // OK rebuilds each line from its box, so "Shift=" becomes "Shift=early" while "Desk=7"
        // stays.
        QCOMPARE(m_dialog->SplashValues(), refreshed);
        // The handler already receives the refreshed lines, so the refresh comes before the
        // handler is called.
        QCOMPARE(hook.parameters, refreshed);
    }

    void refusedLogonSaysSoAndStaysOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << u"Zoë"_qs << u"wrong"_qs;
        QTest::newRow("unknown name") << u"Nobody"_qs << QString();
        // Name matching tells letter case apart: zoë with the right password is refused.
        QTest::newRow("name in another letter case") << u"zoë"_qs << u"pässword"_qs;
        // One byte over the 40-byte limit is refused even though it begins with the right
        // password.
        QTest::newRow("password over 40 bytes") << u"Forty"_qs << QString::fromStdString(Forty + "p");
    }

    void refusedLogonSaysSoAndStaysOpen()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            ScriptedResponder::type(form, u"edtUserName"_qs, name);
            ScriptedResponder::type(form, u"edtPassword"_qs, password);
            // Focus is moved away first so that the check below proves the refusal puts it back on
            // the user name.
            m_dialog->btnOK->setFocus();
            ScriptedResponder::click(form, u"btnOK"_qs);
            // A refused logon leaves the modal result None, so the dialog stays open for Cancel.
            QCOMPARE(form.modalResult(), ModalResult::None);
            QVERIFY(m_dialog->focusWidget() == m_dialog->edtUserName
                    || m_dialog->focusWidget() == m_dialog->edtUserName->lineEdit());
            ScriptedResponder::click(form, u"btnCancel"_qs);
        });
        // Queues the answer to the one WrongPassword box the refusal shows.
        responder.answer(ModalResult::Ok);
        QCOMPARE(m_dialog->showModal(), ModalResult::Cancel);
        // Exactly one prompt appears across the whole run, the WrongPassword box.
        QCOMPARE(responder.promptTexts(), QStringList{WrongPassword});
        QCOMPARE(responder.shown().at(1).kind, DialogService::Kind::Plain);
    }

    void acceptedLogons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("empty password") << u"Supervisor"_qs << QString();
        QTest::newRow("password beyond ASCII") << u"Zoë"_qs << u"pässword"_qs;
        QTest::newRow("password of 40 bytes") << u"Forty"_qs << QString::fromStdString(Forty);
    }

    void acceptedLogons()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        m_dialog->edtUserName->setText(name);
        m_dialog->edtPassword->setText(password);
        // CheckUserPassword is called without showing the dialog and reads only the two boxes.
        QVERIFY(m_dialog->CheckUserPassword());
    }

    void onPasswordOverrules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("verdict");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("adopt");
        // The stored caption must accept this password after the run, whatever the hook did.
        QTest::addColumn<std::string>("storedAfterwards"); // a password the caption checks against
        QTest::newRow("refuses a right password") << u"pässword"_qs << true << false << false
                                                  << std::string("pässword");
        // verdict is the dialog's own check; answer is what the handler returns and decides the
        // outcome.
        QTest::newRow("accepts a wrong password") << u"other"_qs << false << true << false << std::string("pässword");
        QTest::newRow("adopts a typed password") << u"other"_qs << false << true << true << std::string("other");
        // Forty-three bytes are adopted whole, though the check refuses any password over 40 bytes
        // typed at logon.
        QTest::newRow("adopting keeps the whole password") << QString::fromStdString(Forty + "xyz") << false << true
                                                           << true << Forty + "xyz";
        // Adoption follows only an accepted logon: here the handler refuses, so the stored
        // password stays.
        QTest::newRow("refusing adopts nothing") << u"other"_qs << false << false << true << std::string("pässword");
    }

    void onPasswordOverrules()
    {
        QFETCH(QString, typed);
        QFETCH(bool, verdict);
        QFETCH(bool, answer);
        QFETCH(bool, adopt);
        QFETCH(std::string, storedAfterwards);
        PasswordHook hook;
        hook.overrule = answer;
        hook.adopt = adopt;
        m_dialog->SetOnPassword(hook.handler());
        m_dialog->CreateSplashEdits({u"Desk=7"_qs});
        // No answers are queued, so any message box shown here would find none.
        ScriptedResponder responder; // no message may show while a handler is assigned
        responder.drive([&](Form &form) {
            ScriptedResponder::type(form, u"edtUserName"_qs, u"Zoë"_qs);
            ScriptedResponder::type(form, u"edtPassword"_qs, typed);
            ScriptedResponder::click(form, u"btnOK"_qs);
            // A refused logon leaves the dialog open, and Cancel then ends it, so the handler runs
            // exactly once.
            if (form.modalResult() == ModalResult::None)
                ScriptedResponder::click(form, u"btnCancel"_qs);
        });
        QCOMPARE(m_dialog->showModal(), answer ? ModalResult::Ok : ModalResult::Cancel);
        QCOMPARE(hook.calls, 1);
        QCOMPARE(hook.caller, m_dialog.get());
        QCOMPARE(hook.verdict, verdict);
        QCOMPARE(hook.userName, u"Zoë"_qs);
        QCOMPARE(hook.password, typed);
        QCOMPARE(hook.parameters, QStringList{u"Desk=7"_qs});
        const std::string caption = storedPassword(*m_security, "Zoë");
        // An adopted password is stored as a verifier too, not as the typed text.
        QVERIFY(TgkPasswordVerifier::IsVerifier(caption));
        QVERIFY(TgkPasswordVerifier::Check(caption, storedAfterwards));

        // The next check starts from the verdict on the stored password.
        m_dialog->SetOnPassword({});
        m_dialog->edtPassword->setText(QString::fromStdString(storedAfterwards));
        QVERIFY(m_dialog->CheckUserPassword());
    }

    void okAndSecurityFollowTheUserName()
    {
        TdlgPassword &d = *m_dialog;
        // With an empty user name both actions start disabled, and the buttons follow their
        // actions.
        QVERIFY(!d.actOK->isEnabled());
        QVERIFY(!d.actSecurity->isEnabled());
        QVERIFY(!d.btnOK->isEnabled());
        d.edtUserName->setText(u"Z"_qs);
        QVERIFY(d.actOK->isEnabled());
        QVERIFY(d.actSecurity->isEnabled());
        QVERIFY(d.btnOK->isEnabled());
        QVERIFY(d.btnSecurity->isEnabled());
        d.edtUserName->setText(QString());
        QVERIFY(!d.btnOK->isEnabled());
        QVERIFY(!d.btnSecurity->isEnabled());
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("loggedOn");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<ModalResult>>("answers");
        // Nobody logged on: Cancel closes without a question, so no answer is queued.
        QTest::newRow("nobody logged on: closes at once") << false << u"button"_qs << QList<ModalResult>();
        QTest::newRow("logged on: No keeps it open, Yes closes")
            << true << u"button"_qs << QList<ModalResult>{ModalResult::No, ModalResult::Yes};
        // Closing the question box counts as No: the dialog stays and the next Cancel asks again.
        QTest::newRow("logged on: closing the question box keeps it open")
            << true << u"button"_qs << QList<ModalResult>{ModalResult::Cancel, ModalResult::Yes};
        // Escape goes through the Cancel button, so the question is asked as for a click.
        QTest::newRow("Escape presses Cancel") << true << u"escape"_qs << QList<ModalResult>{ModalResult::Yes};
        // close() takes a path that asks nothing.
        QTest::newRow("closing the window does not ask") << true << u"close"_qs << QList<ModalResult>();
    }

    void cancel()
    {
        QFETCH(bool, loggedOn);
        QFETCH(QString, how);
        QFETCH(QList<ModalResult>, answers);
        m_dialog->SetLoggedOn(loggedOn);
        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            // At least one attempt, and one per queued answer: for No then Yes, the first Cancel
            // is refused and the second closes.
            for (int i = 0; i < std::max<qsizetype>(answers.size(), 1); ++i) {
                // Each attempt must find the dialog still open, which proves the earlier answers
                // kept it.
                QCOMPARE(form.modalResult(), ModalResult::None);
                if (how == u"button"_qs)
                    ScriptedResponder::click(form, u"btnCancel"_qs);
                else if (how == u"escape"_qs)
                    QTest::keyClick(&form, Qt::Key_Escape);
                else
                    form.close();
            }
        });
        for (ModalResult answer : answers)
            responder.answer(answer);
        QCOMPARE(m_dialog->showModal(), ModalResult::Cancel);
        // One question per queued answer, none for the rows that expect none.
        QCOMPARE(responder.promptTexts().size(), answers.size());
    }

private:
    std::unique_ptr<StoreEnvironment> m_env;
    std::unique_ptr<TgkSecurity> m_security;
    // Declared last, so it is also destroyed first; cleanup resets it explicitly before the others
    // all the same.
    std::unique_ptr<TdlgPassword> m_dialog;
};

QTEST_MAIN(TestPasswordDialog)
#include "tst_passworddialog.moc"
