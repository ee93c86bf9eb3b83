// The lockout after failed logons, the password rules and the change of password a user
// must make at his next logon, through the logon dialog driven by a scripted responder.
#include <Wardwright/checkbox.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkUserPasswordDlg.h>
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <QApplication>
#include <QFile>

using namespace Fixtures;

namespace {

// These are the options of a component that sets none itself; the file rows add soSaveUsersInFile
// on top of them.
const TgkSecurityOptionSet Defaults = TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions);
const QString WrongPassword = u"Wrong user name or password."_qs;
// Only the start of the locked refusal is fixed; the rest names the end of the lock, which
// logonSequences checks.
const QString LockedPrefix = u"This account is locked after too many failed logons."_qs;
// A fixed UTC start keeps the lock end that each sequence computes the same on every run.
const QDateTime Start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// The clock the locks are measured by, moved on by hand.
class TestClock
{
public:
    // Installs a function that reads m_now through this, so the object must stay where it is while
    // installed; the fixture keeps it behind a unique_ptr and never copies it.
    TestClock()
    {
        TgkSecurity::setClock([this] { return m_now; });
    }
    // Hands back an empty function so no component keeps calling into a destroyed clock.
    ~TestClock() { TgkSecurity::setClock({}); }
    // The minutes are widened to qint64 before the multiply, so a large step cannot overflow int.
    void advanceMinutes(int minutes) { m_now = m_now.addSecs(qint64(minutes) * 60); }
    QDateTime now() const { return m_now; }

private:
    QDateTime m_now = Start;
};

// A component on the store of env with Bob ("secret") and the built-in supervisor, started.
std::unique_ptr<TgkSecurity> makeLockingSecurity(const StoreEnvironment &env, TgkSecurityOptionSet options,
                                                 int maxFailedLogons)
{
    // makeSecurity only builds the component. The lockout limits are set here, before Start, and
    // the five minutes match the lock end that logonSequences computes.
    auto security = makeSecurity(env, options);
    // A limit of 0 turns the lockout off, as the "lockout off" row shows: four wrong passwords
    // never lock.
    security->SetMaxFailedLogons(maxFailedLogons);
    security->SetLockoutMinutes(5);
    security->Start();
    addUser(*security, "Bob", "secret", pgUsers);
    // Writes the template out, so a second component on the same store can read Bob back.
    security->WriteUserTemplateIntoRegistry(std::string());
    return security;
}

// The expected end of a logon decides both the script run in the dialog and the message that
// matches() accepts.
enum class Outcome { Accepted, Wrong, Locked };

// One logon through the dialog: name and password typed, OK; a refusal is answered and
// the dialog cancelled. Answers the text of the refusal, or empty when accepted.
QString logonThroughDialog(TgkSecurity &security, const QString &name, const QString &password, Outcome expected)
{
    ScriptedResponder responder;
    responder.drive([&](Form &form) {
        ScriptedResponder::type(form, u"edtUserName"_qs, name);
        ScriptedResponder::type(form, u"edtPassword"_qs, password);
        // The answer is queued before OK, because OK raises the refusal at once and the responder
        // hands out answers in order.
        if (expected != Outcome::Accepted)
            responder.answer(ModalResult::Ok);
        ScriptedResponder::click(form, u"btnOK"_qs);
        if (expected != Outcome::Accepted) {
            // A user still logged on from an earlier accepted step makes Cancel ask before logging
            // out, as with the W that follows the S in the "success resets the count" row.
            if (security.LoggedOn())
                responder.answer(ModalResult::Yes); // the question before logging out
            ScriptedResponder::click(form, u"btnCancel"_qs);
        }
    });
    // The false third argument skips the silent try, so the dialog opens and the script above
    // decides the outcome.
    const bool accepted = security.Logon(name, QString(), false);
    // On a mismatch this text fails matches() for every Outcome, so the caller's check fails with
    // the step in its message.
    if (accepted != (expected == Outcome::Accepted))
        return u"unexpected outcome"_qs;
    // Only the first prompt counts, since it is the refusal; a logout question that may follow it
    // is ignored.
    const QStringList prompts = responder.promptTexts();
    return prompts.isEmpty() ? QString() : prompts.constFirst();
}

bool matches(const QString &message, Outcome expected)
{
    // Accepted needs no prompt at all, Wrong needs the exact text, and Locked needs only the fixed
    // prefix.
    switch (expected) {
    case Outcome::Accepted:
        return message.isEmpty();
    case Outcome::Wrong:
        return message == WrongPassword;
    case Outcome::Locked:
        return message.startsWith(LockedPrefix);
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

} // namespace

// Each test gets a new store and clock from init. The components a test builds are locals, so they
// are gone before cleanup runs.
class TestLockout : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<StoreEnvironment>();
        m_clock = std::make_unique<TestClock>();
    }

    void cleanup()
    {
        // The check after both resets fails the test if any top-level window, such as a dialog a
        // step failed to close, is still around.
        m_clock.reset();
        m_env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Steps "name:password=W|L|S" (wrong, locked, success) and "+minutes", three tries
    // for five minutes unless the lockout is off.
    void logonSequences_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<int>("maxFailedLogons");
        QTest::addColumn<QString>("steps");
        const QList<std::tuple<const char *, int, QString>> sequences{
            {"the third failure locks, the right password is refused too", 3,
             u"Bob:x=W Bob:x=W Bob:x=L Bob:secret=L"_qs},
            {"the lock ends after its time", 3, u"Bob:x=W Bob:x=W Bob:x=L +4 Bob:secret=L +1 Bob:secret=S"_qs},
            {"a passed lock starts a new count", 3, u"Bob:x=W Bob:x=W Bob:x=L +5 Bob:x=W Bob:secret=S"_qs},
            {"a success resets the count", 3, u"Bob:x=W Bob:x=W Bob:secret=S Bob:x=W Bob:x=W Bob:secret=S"_qs},
            {"names count apart", 3, u"Bob:x=W Bob:x=W Supervisor:x=W Bob:secret=S"_qs},
            {"unknown names lock alike", 3, u"Nobody:x=W Nobody:x=W Nobody:x=L Bob:secret=S"_qs},
            {"lockout off", 0, u"Bob:x=W Bob:x=W Bob:x=W Bob:x=W Bob:secret=S"_qs},
        };
        // Each sequence runs twice, once for each place the users are kept, under row names such
        // as "file, names count apart".
        for (const bool inFile : {false, true}) {
            for (const auto &[name, maxFailed, steps] : sequences)
                QTest::addRow("%s, %s", inFile ? "file" : "store", name) << inFile << maxFailed << steps;
        }
    }

    void logonSequences()
    {
        QFETCH(bool, inFile);
        QFETCH(int, maxFailedLogons);
        QFETCH(QString, steps);
        TgkSecurityOptionSet options = Defaults;
        options.setFlag(gkSecurity::soSaveUsersInFile, inFile);
        auto security = makeLockingSecurity(*m_env, options, maxFailedLogons);
        QDateTime lockEnd; // each sequence locks at most once
        for (const QString &step : steps.split(u' ')) {
            if (step.startsWith(u'+')) {
                // A step such as "+4" only moves the clock and checks nothing.
                m_clock->advanceMinutes(step.mid(1).toInt());
                continue;
            }
            const QString name = step.section(u':', 0, 0);
            // section(':', 1) keeps everything after the first colon, so a password may hold
            // colons but no '='. For example, "Bob:secret=L" gives Bob, secret and L.
            const QString password = step.section(u':', 1).section(u'=', 0, 0);
            const QChar kind = step.back();
            const Outcome expected = kind == u'S' ? Outcome::Accepted : kind == u'W' ? Outcome::Wrong : Outcome::Locked;
            // The lock end is taken at the first L, when the clock stands at the locking failure.
            // In "the lock ends after its time" that is start+5: the refusal after +4 still names
            // start+5, and one minute later the right password is taken.
            if (expected == Outcome::Locked && !lockEnd.isValid())
                lockEnd = m_clock->now().addSecs(5 * 60);
            const QString message = logonThroughDialog(*security, name, password, expected);
            // Besides the match, a locked step's message must hold the lock end in the default
            // locale's short format and in local time, so the dialog has to format it the same
            // way.
            QVERIFY2(matches(message, expected), qPrintable(step + u" -> "_qs + message));
            // The message names the end of the lock.
            if (expected == Outcome::Locked)
                QVERIFY2(message.contains(QLocale().toString(lockEnd.toLocalTime(), QLocale::ShortFormat)),
                         qPrintable(message));
        }
    }

    // Two instances on one store share one count: failures in either add up.
    void instancesShareTheCount()
    {
        // first starts the shared store with Bob. second is built apart and reads that template
        // before Start, the order every restart in these tests keeps.
        auto first = makeLockingSecurity(*m_env, Defaults, 3);
        auto second = makeSecurity(*m_env, Defaults);
        second->SetMaxFailedLogons(3);
        // Receives the remembered credential from the read; it is unused here.
        std::string credential;
        second->ReadUserTemplateFromRegistry(credential);
        second->Start();
        // Failures alternate between the instances. Two wrong passwords, then a third through
        // first, lock Bob, and second then refuses even the right password, so the count lives in
        // the store rather than in either component.
        QVERIFY(matches(logonThroughDialog(*first, u"Bob"_qs, u"x"_qs, Outcome::Wrong), Outcome::Wrong));
        QVERIFY(matches(logonThroughDialog(*second, u"Bob"_qs, u"x"_qs, Outcome::Wrong), Outcome::Wrong));
        QVERIFY(matches(logonThroughDialog(*first, u"Bob"_qs, u"x"_qs, Outcome::Locked), Outcome::Locked));
        QVERIFY(matches(logonThroughDialog(*second, u"Bob"_qs, u"secret"_qs, Outcome::Locked), Outcome::Locked));
        // Unlocking through second clears the lock that first sees.
        second->unlockUser(u"Bob"_qs);
        QVERIFY(!first->lockedUntil(u"Bob"_qs));
        QVERIFY(matches(logonThroughDialog(*first, u"Bob"_qs, u"secret"_qs, Outcome::Accepted), Outcome::Accepted));
    }

    // A remembered credential or a silent password passes neither a lock nor the flag: the
    // dialog opens instead.
    void silentLogonPassesNoLockNorFlag_data()
    {
        QTest::addColumn<bool>("withCredential");
        QTest::addColumn<bool>("locked");
        QTest::newRow("credential, locked") << true << true;
        QTest::newRow("password, locked") << false << true;
        QTest::newRow("credential, must change") << true << false;
        QTest::newRow("password, must change") << false << false;
    }

    void silentLogonPassesNoLockNorFlag()
    {
        QFETCH(bool, withCredential);
        QFETCH(bool, locked);
        // With a limit of 1, the single recorded failure locks Bob at once.
        auto security = makeLockingSecurity(*m_env, Defaults, 1);
        if (locked)
            security->RecordFailedLogon(u"Bob"_qs);
        else
            security->setMustChangePassword(u"Bob"_qs, true);
        ScriptedResponder responder;
        // Whichever form appears is cancelled by its own button: btnCancel on the logon dialog,
        // CancelBtn on the change-password one.
        responder.drive([](Form &form) {
            ScriptedResponder::click(form, form.name() == u"dlgPassword"_qs ? u"btnCancel"_qs : u"CancelBtn"_qs);
        });
        // Either way the right password is offered silently, so only the lock or the flag can
        // refuse it.
        const bool accepted = withCredential
            ? security->LogonWithCredential(u"Bob"_qs, storedPassword(*security, "Bob"), true)
            : security->Logon(u"Bob"_qs, u"secret"_qs, true);
        QVERIFY(!accepted);
        // Exactly one form shows: the logon dialog for a lock, or the change-password dialog for
        // the flag. Cancelling it logs nobody on.
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.shown().constFirst().name, locked ? u"dlgPassword"_qs : u"dlgUserPassword"_qs);
        QVERIFY(!security->LoggedOn());
    }

    // A flagged user changes his password before his logon completes; cancelling or a new
    // password a rule refuses leaves him logged off and still flagged.
    void mustChangeAtLogon_data()
    {
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("changed") << u"n3w-secret"_qs << false << QString();
        QTest::newRow("cancelled") << QString() << true << QString();
        QTest::newRow("too short") << u"n3w"_qs << true << u"The password must have at least 6 character(s)."_qs;
        QTest::newRow("the same again") << u"secret"_qs << true
                                        << u"The new password must differ from the current one."_qs;
    }

    void mustChangeAtLogon()
    {
        QFETCH(QString, newPassword);
        QFETCH(bool, cancel);
        QFETCH(QString, refusal);
        // The lockout is off, so only the minimum length and the flag act here.
        auto security = makeLockingSecurity(*m_env, Defaults, 0);
        security->SetMinPasswordLength(6);
        security->setMustChangePassword(u"Bob"_qs, true);
        ScriptedResponder responder;
        // Steps run in the order the forms show: this one fills the logon dialog, and the next
        // fills the change-password dialog it leads to.
        responder.drive([](Form &form) {
            ScriptedResponder::type(form, u"edtUserName"_qs, u"Bob"_qs);
            ScriptedResponder::type(form, u"edtPassword"_qs, u"secret"_qs);
            ScriptedResponder::click(form, u"btnOK"_qs);
        });
        responder.drive([&](Form &form) {
            // With no new password, the row only cancels.
            if (!newPassword.isEmpty()) {
                ScriptedResponder::type(form, u"edtCurrentPassword"_qs, u"secret"_qs);
                ScriptedResponder::type(form, u"edtNewPassword"_qs, newPassword);
                ScriptedResponder::type(form, u"edtNewPasswordRetype"_qs, newPassword);
                // A refused password raises a prompt on OK, so its answer is queued first; the
                // dialog then stays open for Cancel.
                if (!refusal.isEmpty())
                    responder.answer(ModalResult::Ok);
                ScriptedResponder::click(form, u"OKBtn"_qs);
            }
            if (cancel)
                ScriptedResponder::click(form, u"CancelBtn"_qs);
        });
        // No name is given, so only the typed Bob and secret log on.
        const bool accepted = security->Logon(QString(), QString(), false);
        // Cancel, alone or after a refusal, leaves Bob logged off and still flagged. An accepted
        // change clears the flag and completes the logon as Bob.
        QCOMPARE(accepted, !cancel);
        QCOMPARE(responder.promptTexts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(security->mustChangePassword(u"Bob"_qs), cancel);
        QCOMPARE(security->GetCurrentUser(), cancel ? QString() : u"Bob"_qs);

        // What is stored after a restart: the new password, or the old one.
        auto restarted = makeSecurity(*m_env, Defaults);
        // A fresh component reads the stored template without Start, which is enough to look up
        // Bob's verifier.
        std::string credential;
        restarted->ReadUserTemplateFromRegistry(credential);
        const std::string stored = storedPassword(*restarted, "Bob");
        // Check takes the stored verifier and a plain password: the "changed" row needs
        // n3w-secret, and every other row still needs secret.
        QVERIFY(TgkPasswordVerifier::Check(stored, cancel ? "secret" : newPassword.toStdString()));
    }

    // Every place a password is set refuses it for the rule it breaks, and takes one that
    // follows them all.
    void passwordRulesWherePasswordsAreSet_data()
    {
        QTest::addColumn<int>("minLength");
        QTest::addColumn<int>("rules");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");
        using namespace gkSecurity;
        // all combines the four rules; the length rows use none, and the name row uses only
        // prNotUserName.
        const int all = prNeedsLetter | prNeedsDigit | prNeedsOther | prNotUserName;
        // Length 0 and no rules accept even an empty password.
        QTest::newRow("off: empty") << 0 << 0 << QString() << QString();
        QTest::newRow("too short") << 4 << 0 << u"abc"_qs << u"The password must have at least 4 character(s)."_qs;
        QTest::newRow("no letter") << 0 << all << u"12-34"_qs << u"The password must hold a letter."_qs;
        QTest::newRow("no digit") << 0 << all << u"ab-cd"_qs << u"The password must hold a digit."_qs;
        QTest::newRow("no other") << 0 << all << u"abc12"_qs
                                  << u"The password must hold a character that is neither a letter nor a digit."_qs;
        // NINA is refused for the user Nina, so the name comparison ignores letter case.
        QTest::newRow("the user name") << 0 << int(prNotUserName) << u"NINA"_qs
                                       << u"The password must not be the user name."_qs;
        // gr33n-tea has nine characters, with letters, digits and '-', so it passes length 8 and
        // every rule.
        QTest::newRow("follows all") << 8 << all << u"gr33n-tea"_qs << QString();
    }

    void passwordRulesWherePasswordsAreSet()
    {
        QFETCH(int, minLength);
        QFETCH(int, rules);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        auto security = makeLockingSecurity(*m_env, Defaults, 0);
        security->SetMinPasswordLength(minLength);
        security->SetPasswordRules(TgkPasswordRules::fromInt(rules));
        // The users API words its refusal with this prefix; the dialog shows the bare rule.
        const QString apiRefusal = refusal.isEmpty() ? QString() : u"The password cannot be used: "_qs + refusal;

        // The users API: a new user, and a new password of an existing one.
        const auto apiMessage = [](const std::function<void()> &change) {
            // Runs change and returns the text of any Exception it throws, or an empty string when
            // it throws none.
            try {
                change();
            } catch (const Exception &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        // addUser with the row's password either creates Nina or is refused.
        QCOMPARE(apiMessage([&] { security->addUser(u"Nina"_qs, pgUsers, password); }), apiRefusal);
        if (!refusal.isEmpty()) {
            // On a refusal Nina is created with old-0ne, which keeps the rules of every refusing
            // row, so setPassword below has a user to act on.
            addUser(*security, "Nina", "old-0ne", pgUsers);
            security->WriteUserTemplateIntoRegistry(std::string());
        }
        QCOMPARE(apiMessage([&] { security->setPassword(u"Nina"_qs, password); }), apiRefusal);

        // The change-password dialog.
        ScriptedResponder responder;
        // The dialog's refusal prompt takes this answer; accepted rows raise no prompt.
        if (!refusal.isEmpty())
            responder.answer(ModalResult::Ok);
        TdlgUserPassword dialog;
        // The dialog is handed the verifier of old-0ne, so the typed current password matches it
        // whatever Nina's stored password is, and the check goes on to the rules.
        dialog.SetCurrentPassword(TgkPasswordVerifier::Make("old-0ne"));
        dialog.SetUserName(u"Nina"_qs);
        dialog.SetSecurity(security.get());
        dialog.edtCurrentPassword->setText(u"old-0ne"_qs);
        dialog.edtNewPassword->setText(password);
        dialog.edtNewPasswordRetype->setText(password);
        // The OK action is run directly rather than by a click on the button.
        dialog.actOKExecute(nullptr);
        QCOMPARE(responder.promptTexts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    }

    // With PasswordHistory 2 a new password may repeat neither the current one nor the one
    // before, however the password was changed.
    void earlierPasswordsAreRefused_data()
    {
        QTest::addColumn<bool>("atLogon");
        QTest::newRow("users API") << false;
        QTest::newRow("change at logon") << true;
    }

    void earlierPasswordsAreRefused()
    {
        QFETCH(bool, atLogon);
        auto security = makeLockingSecurity(*m_env, Defaults, 0);
        security->SetPasswordHistory(2);
        // current follows Bob's password, since the logon path must type the one in force.
        QString current = u"secret"_qs;
        const auto change = [&](const QString &next) {
            if (!atLogon) {
                security->setPassword(u"Bob"_qs, next);
            } else {
                // The logon path sets the flag each time, so the logon dialog leads on to the
                // change-password dialog.
                security->setMustChangePassword(u"Bob"_qs, true);
                ScriptedResponder responder;
                responder.drive([&](Form &form) {
                    ScriptedResponder::type(form, u"edtUserName"_qs, u"Bob"_qs);
                    ScriptedResponder::type(form, u"edtPassword"_qs, current);
                    ScriptedResponder::click(form, u"btnOK"_qs);
                });
                responder.drive([&](Form &form) {
                    ScriptedResponder::type(form, u"edtCurrentPassword"_qs, current);
                    ScriptedResponder::type(form, u"edtNewPassword"_qs, next);
                    ScriptedResponder::type(form, u"edtNewPasswordRetype"_qs, next);
                    ScriptedResponder::click(form, u"OKBtn"_qs);
                });
                // No name is given; the steps type Bob and current.
                QVERIFY(security->Logon(QString(), QString(), false));
            }
            current = next;
        };
        const QString refusal = u"The password must not be one of the last 2 password(s) of the user."_qs;
        change(u"first-1"_qs);
        // After one change, the last two passwords are first-1 and secret, so both are refused.
        QCOMPARE(security->PasswordRuleRefusal(u"Bob"_qs, u"secret"_qs), refusal);
        QCOMPARE(security->PasswordRuleRefusal(u"Bob"_qs, u"first-1"_qs), refusal);
        change(u"second-2"_qs);
        // After the second change, secret has dropped out: first-1 is still refused, but secret is
        // allowed again, shown by an empty refusal.
        QCOMPARE(security->PasswordRuleRefusal(u"Bob"_qs, u"first-1"_qs), refusal);
        QCOMPARE(security->PasswordRuleRefusal(u"Bob"_qs, u"secret"_qs), QString());
        // setPassword throws for a refused password instead of returning the text.
        QVERIFY_THROWS_EXCEPTION(Exception, security->setPassword(u"Bob"_qs, u"first-1"_qs));
    }

    // The lockout's values live beside the template: its stream stays byte for byte what it
    // is without them, and a component with the lockout off reads the store and logs on.
    void storeWithLockoutReadsWithout()
    {
        // A limit of 1 lets one recorded failure lock Bob.
        auto locking = makeLockingSecurity(*m_env, Defaults, 1);
        // The default options keep the template in the users' file.
        const auto storedStream = [&] {
            // A file that cannot be opened reads as empty.
            QFile file(m_env->path(u"users.bin"_qs));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = storedStream();
        // A non-empty first read keeps the later equality from passing on two missing files.
        QVERIFY(!before.isEmpty());
        locking->RecordFailedLogon(u"Bob"_qs);
        locking->setMustChangePassword(u"Supervisor"_qs, true);
        QVERIFY(locking->lockedUntil(u"Bob"_qs));
        // Neither the lock nor the must-change flag altered the file's bytes.
        QCOMPARE(storedStream(), before);

        // plain reads before Start, as every restart here does, and then logs Bob on silently
        // despite the lock that locking left.
        auto plain = makeSecurity(*m_env, Defaults);
        std::string credential;
        QVERIFY(plain->ReadUserTemplateFromRegistry(credential));
        plain->Start();
        QVERIFY(plain->Logon(u"Bob"_qs, u"secret"_qs, true));
        // The logon ended the lock it did not enforce.
        plain->SetMaxFailedLogons(1);
        QVERIFY(!plain->lockedUntil(u"Bob"_qs));
    }

private:
    // Both fields are replaced in init and released in cleanup, the clock first.
    std::unique_ptr<StoreEnvironment> m_env;
    std::unique_ptr<TestClock> m_clock;
};

// QTEST_MAIN creates the application object that the dialogs need.
QTEST_MAIN(TestLockout)
#include "tst_lockout.moc"
