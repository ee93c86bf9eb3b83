/*
 * Drives TgkSecurity through Start and through logons that are silent, with a password or a
 * remembered credential, or that go through the logon dialog. ScriptedResponder steps answer the
 * forms, and queued answers reply to the prompts in order. Each test gets a new store environment
 * and an unstarted component from init, and cleanup fails the test if a window is left open. A
 * restart is a second component on the same environment that reads the template back with
 * ReadUserTemplateFromRegistry, before any Start.
 */
#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkCript.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include "passwordhook.h"
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <QApplication>

using namespace Fixtures;

namespace {

// These are the library's default options; some tests add soStorePassword or drop
// soCreateSupervisorIfMissing.
const TgkSecurityOptionSet Defaults = TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions);

// The cast is static and unchecked, so only steps run for the logon dialog may use it.
TdlgPassword &asDialog(Form &form)
{
    return static_cast<TdlgPassword &>(form);
}

// A step that checks what the dialog proposes and cancels it.
ScriptedResponder::Step expectProposal(const QString &name, const QString &password)
{
    // The step captures by value, so it outlives the arguments; cancelling makes the pending Logon
    // return false.
    return [=](Form &form) {
        QCOMPARE(asDialog(form).edtUserName->text(), name);
        QCOMPARE(asDialog(form).edtPassword->text(), password);
        ScriptedResponder::click(form, u"btnCancel"_qs);
    };
}

// A step that types the name and password and presses OK.
ScriptedResponder::Step typeAndOk(const QString &name, const QString &password)
{
    return [=](Form &form) {
        ScriptedResponder::type(form, u"edtUserName"_qs, name);
        ScriptedResponder::type(form, u"edtPassword"_qs, password);
        ScriptedResponder::click(form, u"btnOK"_qs);
    };
}

} // namespace

class TestLogon : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<StoreEnvironment>();
        m_security = makeSecurity(*m_env, Defaults);
    }

    void cleanup()
    {
        m_security.reset();
        m_env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void startBindsOnceAndCreatesTheSupervisor()
    {
        // Start on an empty store builds the template and adds Supervisor with an empty password
        // in pgSupervisor, granted ids 1 to 4.
        m_security->Start();
        const TgkSecurityTemplate &users = m_security->UserTemplate();
        QCOMPARE(users.Count(), 9);
        const TTreeNode *supervisor = users.GetUserNodeByUserName("Supervisor");
        QVERIFY(supervisor);
        QCOMPARE(users.GetNodeTypePredefinedGroup(supervisor), pgSupervisor);
        QCOMPARE(users.GetPasswordFromUserTreeNode(supervisor), std::string());
        for (std::int32_t id = 1; id <= 4; ++id)
            QVERIFY(users.CheckIdForUserNode(supervisor, id));

        // Bound once: a second start leaves an emptied template empty.
        m_security->UserTemplate().ClearTemplate();
        m_security->Start();
        QCOMPARE(m_security->UserTemplate().Count(), 0);
    }

    void logonBeforeStartIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(Exception, m_security->Logon(u"Supervisor"_qs, QString(), true));
        QVERIFY_THROWS_EXCEPTION(Exception, m_security->LogonWithCredential(u"Supervisor"_qs, {}, true));
        QVERIFY(!m_security->LoggedOn());
    }

    void silentLogonShowsNothing_data()
    {
        QTest::addColumn<bool>("withCredential");
        QTest::newRow("password") << false;
        QTest::newRow("remembered credential") << true;
    }

    void silentLogonShowsNothing()
    {
        QFETCH(bool, withCredential);
        m_security->Start();
        // A name and password outside ASCII must still match after conversion between QString and
        // the template's std::string.
        addUser(*m_security, "Zoë", "pässword", pgPowerUsers);
        PasswordHook hook;
        // The hook counts its calls; a silent logon that succeeds must not consult the OnPassword
        // handler.
        m_security->SetOnPassword(hook.handler());
        ScriptedResponder responder; // fails the test on any prompt or form
        const bool accepted = withCredential
            ? m_security->LogonWithCredential(u"Zoë"_qs, storedPassword(*m_security, "Zoë"), true)
            : m_security->Logon(u"Zoë"_qs, u"pässword"_qs, true);
        QVERIFY(accepted);
        QVERIFY(responder.shown().isEmpty());
        QCOMPARE(hook.calls, 0);
        QCOMPARE(m_security->GetCurrentUser(), u"Zoë"_qs);
        QCOMPARE(m_security->CurrentUserPredefinedGroup(), pgPowerUsers);
        QVERIFY(m_security->CheckId(3));
    }

    void failedSilentAttemptOpensTheDialog_data()
    {
        QTest::addColumn<bool>("withCredential");
        QTest::addColumn<QString>("passwordShown");
        QTest::newRow("password: shown as typed") << false << u"wrong"_qs;
        QTest::newRow("remembered credential: empty password box") << true << QString();
    }

    void failedSilentAttemptOpensTheDialog()
    {
        QFETCH(bool, withCredential);
        QFETCH(QString, passwordShown);
        m_security->Start();
        addUser(*m_security, "Zoë", "pässword", pgUsers);
        ScriptedResponder responder;
        responder.drive(expectProposal(u"Zoë"_qs, passwordShown));
        // The credential offered is a verifier made anew for the right password, not the stored
        // one, and the test expects it to be refused.
        const bool accepted = withCredential
            ? m_security->LogonWithCredential(u"Zoë"_qs, TgkPasswordVerifier::Make("pässword"), true)
            : m_security->Logon(u"Zoë"_qs, u"wrong"_qs, true);
        QVERIFY(!accepted);
        // A failed silent attempt shows no refusal prompt; it only opens the dialog.
        QCOMPARE(responder.promptTexts(), QStringList());
        QVERIFY(!m_security->LoggedOn());
    }

    void proposedUserName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QStringList>("lastUsers");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("nobody known") << QString() << QStringList() << u"Supervisor"_qs;
        QTest::newRow("the most recent") << QString() << QStringList{u"Ann"_qs, u"Bob"_qs} << u"Bob"_qs;
        QTest::newRow("the one given") << u"Cy"_qs << QStringList{u"Ann"_qs} << u"Cy"_qs;
    }

    void proposedUserName()
    {
        QFETCH(QString, given);
        QFETCH(QStringList, lastUsers);
        QFETCH(QString, proposed);
        m_security->Start();
        // Names are appended in order, so the last name added is the most recent.
        for (const QString &name : lastUsers)
            m_security->AddInLastUser(name);
        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            // The name box lists the last users in the order they were added.
            QCOMPARE(asDialog(form).edtUserName->items(), lastUsers);
            expectProposal(proposed, QString())(form);
        });
        // The proposal is the name given to Logon, or else the most recent last user, or else
        // Supervisor.
        QVERIFY(!m_security->Logon(given, QString(), false));
    }

    void lastUsers_data()
    {
        QTest::addColumn<QStringList>("logons");
        QTest::addColumn<QStringList>("expected");
        // The list keeps six names and drops the oldest, so u1 goes when u7 logs on.
        QTest::newRow("seven users leave the latest six")
            << QStringList{u"u1"_qs, u"u2"_qs, u"u3"_qs, u"u4"_qs, u"u5"_qs, u"u6"_qs, u"u7"_qs}
            << QStringList{u"u2"_qs, u"u3"_qs, u"u4"_qs, u"u5"_qs, u"u6"_qs, u"u7"_qs};
        QTest::newRow("logging on again moves to the end")
            << QStringList{u"u1"_qs, u"u2"_qs, u"u3"_qs, u"u1"_qs} << QStringList{u"u2"_qs, u"u3"_qs, u"u1"_qs};
        // Names are compared ignoring letter case and the newer spelling stays, so ANN replaces
        // Ann and moves behind bob.
        QTest::newRow("a name differing in letter case replaces")
            << QStringList{u"Ann"_qs, u"bob"_qs, u"ANN"_qs} << QStringList{u"bob"_qs, u"ANN"_qs};
    }

    void lastUsers()
    {
        QFETCH(QStringList, logons);
        QFETCH(QStringList, expected);
        m_security->SetOptions(Defaults & ~TgkSecurityOptionSet(gkSecurity::soCreateSupervisorIfMissing));
        m_security->Start();
        for (const QString &name : logons) {
            // Each name gets an empty password once, so the silent logon with an empty password
            // succeeds.
            if (!m_security->UserTemplate().GetUserNodeByUserName(name.toStdString()))
                addUser(*m_security, name.toStdString(), "", pgUsers);
            QVERIFY(m_security->Logon(name, QString(), true));
        }
        QCOMPARE(m_security->LastUsers(), expected);
        // Each logon wrote the list with the user who had just logged on.
        auto restarted = makeSecurity(*m_env, Defaults);
        std::string credential;
        // The restarted component gets the list back from the read alone, without Start.
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        QCOMPARE(restarted->LastUsers(), expected);
    }

    void cancelWhileLoggedOnAsksThenLogsOut()
    {
        m_security->Start();
        // Logs on silently first, so Cancel in the dialog that follows asks before logging out.
        QVERIFY(m_security->Logon(u"Supervisor"_qs, QString(), true));
        ScriptedResponder responder;
        responder.drive([](Form &form) {
            ScriptedResponder::click(form, u"btnCancel"_qs);
            QCOMPARE(form.modalResult(), ModalResult::None); // answered No: stays open
            ScriptedResponder::click(form, u"btnCancel"_qs);
        });
        // Answers are taken in order: No to the first question keeps the dialog open, and Yes to
        // the second logs out and closes it.
        responder.answer(ModalResult::No);
        responder.answer(ModalResult::Yes);
        QVERIFY(!m_security->Logon(QString(), QString(), false));

        const QString question = u"Are you sure you want to log-out? If so, all securized items will become unaccessible."_qs;
        QCOMPARE(responder.promptTexts(), (QStringList{question, question}));
        // shown() records forms and prompts in order: entry 0 is the dialog, and entry 1 is the
        // first question, a Yes/No warning.
        QCOMPARE(responder.shown().at(1).kind, DialogService::Kind::Warning);
        QCOMPARE(responder.shown().at(1).buttons, DialogService::Button::Yes | DialogService::Button::No);
        QVERIFY(!m_security->LoggedOn());
        // Logging out clears the current user and group, and id 1 is no longer granted.
        QCOMPARE(m_security->GetCurrentUser(), QString());
        QCOMPARE(m_security->CurrentUserPredefinedGroup(), pgNone);
        QVERIFY(!m_security->CheckId(1));
    }

    void onPasswordAcceptingAnUnknownNameLogsNobodyOn()
    {
        m_security->Start();
        PasswordHook hook;
        // Even with overrule and adopt set, a name missing from the template logs nobody on.
        hook.overrule = true;
        hook.adopt = true;
        m_security->SetOnPassword(hook.handler());
        ScriptedResponder responder;
        responder.drive(typeAndOk(u"Ghost"_qs, u"boo"_qs));
        QVERIFY(!m_security->Logon(QString(), QString(), false));
        QCOMPARE(hook.calls, 1);
        QVERIFY(!m_security->LoggedOn());
        // The refused logon leaves no trace: no last user, no Ghost node, and nothing under the
        // template's store key.
        QCOMPARE(m_security->LastUsers(), QStringList());
        QCOMPARE(m_security->UserTemplate().GetUserNodeByUserName("Ghost"), nullptr);
        UserStore store;
        QCOMPARE(store.openKey(m_security->UserTemplateRegistryKeyName()), UserStore::Presence::Absent);
    }

    // A name the tree text cannot carry never enters the user template, neither through
    // the user operations nor through a handler that enrols the names it accepts; the users
    // written and read back at the next start are those from before.
    void userNamesTheTemplateCannotCarryAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("throughLogon");
        // The NUL row is built with an explicit length of 7, so the name keeps the zero byte and
        // the letters after it. The last row is 257 ASCII letters, so 257 bytes.
        const std::pair<const char *, QString> names[] = {
            {"CR", u"Ann\rLee"_qs},       {"LF", u"Ann\nLee"_qs},      {"NUL", QString::fromUtf8("Ann\0Lee", 7)},
            {"TAB inside", u"Ann\tLee"_qs}, {"DEL", u"Ann\x7f"_qs},       {"leading blank", u" Ann"_qs},
            {"leading TAB", u"\tAnn"_qs},   {"trailing blank", u"Ann "_qs},
            {"C1 control", u"Ann\u0085"_qs}, {"zero width space", u"Supervisor\u200B"_qs},
            {"trailing no-break space", u"Ann\u00A0"_qs}, {"257 bytes", QString(257, u'a')},
        };
        for (const auto &[label, name] : names) {
            QTest::addRow("%s, user operation", label) << name << false;
            QTest::addRow("%s, logon handler", label) << name << true;
        }
    }

    void userNamesTheTemplateCannotCarryAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, throughLogon);
        // Both paths must report the same text, the template's InvalidUserName.
        const QString refusal = QString::fromUtf8(TgkSecurityTemplate::InvalidUserName);
        m_security->Start();
        // This snapshot is compared after the attempt and again after a restart.
        const QByteArray users = snapshot(m_security->UserTemplate());
        if (throughLogon) {
            PasswordHook hook;
            hook.overrule = true;
            hook.adopt = true;
            // enrol would add the name as a user if the handler were ever reached; a call count of
            // 0 below shows that it is not.
            hook.enrol = [&](const QString &userName) { addUser(*m_security, userName.toStdString(), "", pgUsers); };
            m_security->SetOnPassword(hook.handler());
            ScriptedResponder responder;
            responder.drive([&](Form &form) {
                ScriptedResponder::type(form, u"edtUserName"_qs, name);
                // The edit keeps the name as typed, so the refusal comes from the check on OK, not
                // from the edit.
                QCOMPARE(asDialog(form).edtUserName->text(), name);
                ScriptedResponder::click(form, u"btnOK"_qs);
                // OK raises the refusal prompt, answered by the queued Ok, and the dialog stays
                // open until Cancel.
                QCOMPARE(form.modalResult(), ModalResult::None);
                ScriptedResponder::click(form, u"btnCancel"_qs);
            });
            responder.answer(ModalResult::Ok);
            QVERIFY(!m_security->Logon(QString(), QString(), false));
            QCOMPARE(responder.promptTexts(), QStringList{refusal});
            QCOMPARE(hook.calls, 0);
        } else {
            try {
                addUser(*m_security, name.toStdString(), "pw", pgUsers);
                // Reached only if addUser accepts the name.
                QFAIL("the name was taken");
            } catch (const Exception &e) {
                QCOMPARE(QString::fromUtf8(e.what()), refusal);
            }
        }
        QCOMPARE(snapshot(m_security->UserTemplate()), users);

        // A Supervisor logon writes the template and the last users, so the restart reads what a
        // write produces after the refusal.
        QVERIFY(m_security->Logon(u"Supervisor"_qs, QString(), true));
        auto restarted = makeSecurity(*m_env, Defaults);
        std::string credential;
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        QCOMPARE(snapshot(restarted->UserTemplate()), users);
        // The refused name never reached the last users either.
        QCOMPARE(restarted->LastUsers(), QStringList{u"Supervisor"_qs});
    }

    // A password a handler adopts is covered whole by its verifier, so it logs on again;
    // its first 40 bytes do not.
    void adoptedPasswordsLogOnAgain_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("41 bytes") << QString(41, u'p');
        // 25 'ä' letters are 50 UTF-8 bytes; their first 40 bytes are 20 whole letters, so the
        // 40-byte prefix below stays valid text.
        QTest::newRow("25 two-byte letters") << QString(25, u'ä');
        QTest::newRow("1024 bytes") << QString(1024, u'p');
    }

    void adoptedPasswordsLogOnAgain()
    {
        QFETCH(QString, password);
        m_security->Start();
        PasswordHook hook;
        hook.overrule = true;
        hook.adopt = true;
        m_security->SetOnPassword(hook.handler());
        ScriptedResponder responder;
        // The handler adopts whatever the dialog passes, so Supervisor's stored password becomes
        // the full typed one.
        responder.drive(typeAndOk(u"Supervisor"_qs, password));
        QVERIFY(m_security->Logon(QString(), QString(), false));
        // With the handler removed, the next logon is checked against the stored verifier alone.
        m_security->SetOnPassword(MethodRef());
        QVERIFY(m_security->Logon(u"Supervisor"_qs, password, true));
        const QByteArray bytes = password.toUtf8();
        // The 40-byte prefix fails silently, so the dialog opens showing it. Cancelling while
        // Supervisor is still logged on asks first, and the queued Yes logs out.
        responder.drive(expectProposal(u"Supervisor"_qs, QString::fromUtf8(bytes.left(40))));
        responder.answer(ModalResult::Yes); // log out
        QVERIFY(!m_security->Logon(u"Supervisor"_qs, QString::fromUtf8(bytes.left(40)), true));
    }

    // Passwords no verifier can cover are refused with the reason, before any check or
    // handler: otherwise a lone surrogate would be converted lossily and match another.
    void passwordsWithoutVerifierAreRefused_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");
        const QString notUnicode = u"A password must be valid Unicode text"_qs;
        QTest::newRow("lone high surrogate") << u"pass"_qs + QChar(0xDBFF) << notUnicode;
        QTest::newRow("lone low surrogate") << QChar(0xDC00) + u"pass"_qs << notUnicode;
        // A low surrogate before a high one makes two lone surrogates, invalid although both
        // halves are present.
        QTest::newRow("surrogates in the wrong order") << QString(QChar(0xDC00)) + QChar(0xD800) << notUnicode;
        // 1025 ASCII letters are 1025 bytes, one over the limit that the refusal names.
        QTest::newRow("1025 bytes") << QString(1025, u'p') << u"A password cannot be longer than 1024 bytes"_qs;
    }

    void passwordsWithoutVerifierAreRefused()
    {
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        m_security->Start();
        // The password Ann set when a lossy conversion still stood in for the typed one.
        addUser(*m_security, "Ann", password.toStdString().substr(0, TgkPasswordVerifier::MaxPasswordLength),
                pgUsers);
        // Ann's stored password is exactly what a lossy conversion cut to MaxPasswordLength bytes
        // would compare, so only a refusal made before any comparison keeps her logged off.
        PasswordHook hook;
        m_security->SetOnPassword(hook.handler());
        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            ScriptedResponder::type(form, u"edtPassword"_qs, password);
            ScriptedResponder::click(form, u"btnOK"_qs);
            // The refusal keeps the dialog open, and Cancel then closes it.
            QCOMPARE(form.modalResult(), ModalResult::None);
            ScriptedResponder::click(form, u"btnCancel"_qs);
        });
        responder.answer(ModalResult::Ok);
        // Ann is proposed, so only the password is typed.
        QVERIFY(!m_security->Logon(u"Ann"_qs, QString(), false));
        QCOMPARE(responder.promptTexts(), QStringList{refusal});
        // A call count of 0 shows the handler is not consulted for a password that the verifier
        // cannot cover.
        QCOMPARE(hook.calls, 0);
    }

    void olderPasswordFormsAreUpgradedAtLogon_data()
    {
        QTest::addColumn<std::string>("caption");
        // QtTest runs the data function first, so this row's verifier is made at this cost before
        // the test function changes it.
        TgkPasswordVerifier::SetDefaultCost({1, 8}); // the test raises the cost above this
        // Cript's scrambled form of secret, an older stored form that the logon must still accept.
        QTest::newRow("scrambled") << TCripter::Cript("secret");
        QTest::newRow("verifier of an older cost") << TgkPasswordVerifier::Make("secret");
    }

    void olderPasswordFormsAreUpgradedAtLogon()
    {
        QFETCH(std::string, caption);
        // The cost is set on the class rather than on the component, so it outlasts this test.
        TgkPasswordVerifier::SetDefaultCost({2, 8});
        // soStorePassword makes the logon remember the credential that the restart checks below.
        m_security->SetOptions(Defaults | gkSecurity::soStorePassword);
        m_security->Start();
        TTreeNode *user = m_security->UserTemplate().AddUserToUserTemplate(m_security->SecurityTemplate(), "Zoë",
                                                                           caption, true, pgUsers);
        // A wrong password changes nothing.
        ScriptedResponder responder;
        responder.drive(expectProposal(u"Zoë"_qs, u"wrong"_qs));
        // The wrong attempt fails silently, and the dialog, proposing Zoë and the typed text, is
        // cancelled.
        QVERIFY(!m_security->Logon(u"Zoë"_qs, u"wrong"_qs, true));
        QCOMPARE(storedPassword(*m_security, "Zoë"), caption);

        // The right password logs on and replaces the stored form with a verifier at the current
        // cost that still checks secret.
        QVERIFY(m_security->Logon(u"Zoë"_qs, u"secret"_qs, true));
        const std::string upgraded = m_security->UserTemplate().GetPasswordFromUserTreeNode(user);
        QVERIFY(TgkPasswordVerifier::IsVerifier(upgraded));
        QVERIFY(!TgkPasswordVerifier::NeedsRehash(upgraded));
        QVERIFY(TgkPasswordVerifier::Check(upgraded, "secret"));
        // The write stored the upgraded template and remembers the new verifier.
        auto restarted = makeSecurity(*m_env, m_security->Options());
        std::string credential;
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        QCOMPARE(storedPassword(*restarted, "Zoë"), upgraded);
        // The remembered credential is the upgraded verifier, not the form stored before.
        QCOMPARE(credential, upgraded);
    }

    void splashEditsFollowAnAcceptedDialogOnly_data()
    {
        QTest::addColumn<int>("how"); // 0: dialog OK, 1: dialog cancelled, 2: silent logon
        QTest::addColumn<QStringList>("expected");
        const QStringList before{u"Shift="_qs, u"Desk=7"_qs};
        QTest::newRow("accepted dialog") << 0 << QStringList{u"Shift=early"_qs, u"Desk=7"_qs};
        QTest::newRow("cancelled dialog") << 1 << before;
        QTest::newRow("silent logon") << 2 << before;
    }

    void splashEditsFollowAnAcceptedDialogOnly()
    {
        QFETCH(int, how);
        QFETCH(QStringList, expected);
        // The two entries are written as name=value, and edtSplash0 edits the value of the first.
        m_security->SetSplashEdits({u"Shift="_qs, u"Desk=7"_qs});
        m_security->Start();
        ScriptedResponder responder;
        if (how != 2) {
            responder.drive([how](Form &form) {
                ScriptedResponder::type(form, u"edtSplash0"_qs, u"early"_qs);
                ScriptedResponder::click(form, how == 0 ? u"btnOK"_qs : u"btnCancel"_qs);
            });
        }
        // Case 2 logs on silently with Supervisor's empty password, so no form opens. Only a
        // cancel returns false.
        QCOMPARE(m_security->Logon(u"Supervisor"_qs, QString(), how == 2), how != 1);
        QCOMPARE(m_security->SplashEdits(), expected);
    }

    // The built-in supervisor logs on through the dialog, the users change, and after a
    // restart the users, the last users and the remembered credential are back.
    void everythingComesBackAfterARestart()
    {
        const TgkSecurityOptionSet opts = Defaults | gkSecurity::soStorePassword;
        m_security->SetOptions(opts);
        std::string credential;
        // A fresh store has nothing to read, so the first read fails.
        QVERIFY(!m_security->ReadUserTemplateFromRegistry(credential));
        m_security->Start();
        {
            ScriptedResponder responder;
            responder.drive([](Form &form) {
                // Nobody has logged on before, so the dialog proposes Supervisor, and OK with the
                // empty password logs on.
                QCOMPARE(asDialog(form).edtUserName->text(), u"Supervisor"_qs);
                ScriptedResponder::click(form, u"btnOK"_qs);
            });
            QVERIFY(m_security->Logon(QString(), QString(), false));
        }
        QCOMPARE(m_security->GetCurrentUser(), u"Supervisor"_qs);
        QCOMPARE(m_security->CurrentUserPredefinedGroup(), pgSupervisor);
        QVERIFY(m_security->CheckId(4));

        // Zoë is put into the template directly, with a verifier of her password.
        m_security->UserTemplate().AddUserToUserTemplate(m_security->SecurityTemplate(), "Zoë",
                                                         TgkPasswordVerifier::Make("pässword"), false, pgUsers);
        {
            ScriptedResponder responder;
            responder.drive(typeAndOk(u"Zoë"_qs, u"pässword"_qs));
            QVERIFY(m_security->Logon(QString(), QString(), false));
        }
        QCOMPARE(m_security->GetCurrentUser(), u"Zoë"_qs);
        // Zoë, in pgUsers, lacks the id 4 that Supervisor had.
        QVERIFY(!m_security->CheckId(4));
        const QByteArray users = snapshot(m_security->UserTemplate());
        const std::string zoesVerifier = storedPassword(*m_security, "Zoë");
        // The component is destroyed before the restart, so cleanup has nothing of it left to
        // release.
        m_security.reset();

        auto restarted = makeSecurity(*m_env, opts);
        // This time the read finds the stored template and hands back the remembered credential.
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        restarted->Start();
        QCOMPARE(snapshot(restarted->UserTemplate()), users);
        // The last users come back in logon order, Zoë last, and her verifier is the remembered
        // credential.
        QCOMPARE(restarted->LastUsers(), (QStringList{u"Supervisor"_qs, u"Zoë"_qs}));
        QCOMPARE(credential, zoesVerifier);
        // A responder with no steps fails the test if the credential logon opens any form.
        ScriptedResponder responder;
        QVERIFY(restarted->LogonWithCredential(restarted->LastUsers().constLast(), credential, true));
        QCOMPARE(restarted->GetCurrentUser(), u"Zoë"_qs);
    }

private:
    // Both fields are replaced in init and released in cleanup, the component before the store it
    // uses.
    std::unique_ptr<StoreEnvironment> m_env;
    std::unique_ptr<TgkSecurity> m_security;
};

// QTEST_MAIN creates the application object that the dialogs need.
QTEST_MAIN(TestLogon)
#include "tst_logon.moc"
