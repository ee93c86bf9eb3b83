// The users and rights API of the security component: every change stored at once, bad
// input refused with nothing changed.
#include "rightsfixture.h"
#include "securityfixtures.h"

#include "scriptedresponder.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace Fixtures;

namespace {

using Change = std::function<void(TgkSecurity &security)>;

// What the store holds under the component's key: the template stream.
QByteArray storedTemplate()
{
    // Reads at most 1 << 20 (1,048,576) bytes of "UserTemplate" under the component's key; a
    // missing key and a missing value both give an empty array, so both compare equal as "nothing
    // stored".
    UserStore store;
    return store.openKey(TgkSecurity::DefaultRegistryKeyName) == UserStore::Presence::Found
               ? store.readBinary(u"UserTemplate"_qs, 1 << 20).value_or(QByteArray())
               : QByteArray();
}

} // namespace

// Lets a std::function be a QTest data column, so each row of badInputChangesNothing_data can
// carry the change it makes.
Q_DECLARE_METATYPE(Change)

class TestUsersApi : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<StoreEnvironment>();
        // Every test starts from a fresh store with the built-in Supervisor made by Start().
        m_security = makeSecurity(*m_env, options({gkSecurity::soCreateSupervisorIfMissing}));
        m_security->Start(); // the built-in Supervisor
        // Storing the Supervisor first gives storedTemplate() and the other instances made on the
        // same environment a baseline to read and compare against.
        QVERIFY(m_security->WriteUserTemplateIntoRegistry(std::string()));
    }
    void cleanup()
    {
        // The component goes before the environment it was made on, the reverse of the order
        // init() made them in.
        m_security.reset();
        m_env.reset();
    }

    // Users made, granted, given a password and removed in code log on with exactly the
    // rights given, and all of it is stored at once.
    void changesHoldAndAreStored()
    {
        m_security->addUser(u"Ann"_qs, pgPowerUsers, u"sésame"_qs);
        m_security->addUser(u"Bob"_qs, pgUsers);
        QCOMPARE(m_security->users(), (QStringList{u"Supervisor"_qs, u"Ann"_qs, u"Bob"_qs}));
        QCOMPARE(m_security->rights(u"Ann"_qs), QList<std::int32_t>());
        m_security->setRight(u"Ann"_qs, Copy, true);
        m_security->setRight(u"Ann"_qs, New, true);
        // Granting New and then revoking it must leave only Copy, so rights(u"Ann") ends as
        // {Copy}.
        m_security->setRight(u"Ann"_qs, New, false);
        QCOMPARE(m_security->rights(u"Ann"_qs), QList<std::int32_t>{Copy});
        QCOMPARE(m_security->userGroup(u"Ann"_qs), pgPowerUsers);
        m_security->setPassword(u"Bob"_qs, u"new"_qs);
        // Removing the Supervisor is allowed here because nobody is logged on; the last row of
        // badInputChangesNothing_data shows the refusal when he is.
        m_security->removeUser(u"Supervisor"_qs);

        // No explicit write follows the changes above, so this second instance reading them back
        // proves each call stored at once.
        auto restarted = makeSecurity(*m_env, {});
        std::string credential;
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        restarted->Start();
        QCOMPARE(restarted->users(), (QStringList{u"Ann"_qs, u"Bob"_qs}));
        ScriptedResponder responder;
        QVERIFY(restarted->Logon(u"Ann"_qs, u"sésame"_qs, true));
        QVERIFY(restarted->CheckId(Copy));
        QVERIFY(!restarted->CheckId(New));
        // A right changed while its user is logged on holds at once, for him alone.
        restarted->setRight(u"Ann"_qs, New, true);
        QVERIFY(restarted->CheckId(New));
        QVERIFY(restarted->Logon(u"Bob"_qs, u"new"_qs, true));
        QVERIFY(!restarted->CheckId(Copy));
        QVERIFY(!restarted->CheckId(New));
        restarted->setRight(u"Bob"_qs, Copy, true);
        QVERIFY(restarted->CheckId(Copy));

        // Users read anew while he is logged on: his rights are the ones read.
        auto other = makeSecurity(*m_env, {});
        QVERIFY(other->ReadUserTemplateFromRegistry(credential));
        other->setRight(u"Bob"_qs, Copy, false);
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        QVERIFY(!restarted->CheckId(Copy));
    }

    void badInputChangesNothing_data()
    {
        QTest::addColumn<Change>("change");
        // The message is matched as a substring of the exception text, not compared whole.
        QTest::addColumn<QString>("message");

        QTest::newRow("empty name") << Change([](TgkSecurity &s) { s.addUser(QString(), pgUsers); })
                                    << u"is not valid"_qs;
        QTest::newRow("name with a line feed")
            << Change([](TgkSecurity &s) { s.addUser(u"Ann\nBob"_qs, pgUsers); }) << u"is not valid"_qs;
        QTest::newRow("name with a leading blank")
            << Change([](TgkSecurity &s) { s.addUser(u" Ann"_qs, pgUsers); }) << u"is not valid"_qs;
        // Names collide regardless of case when added, yet the row "unknown user removed" expects
        // "supervisor" in lower case to name nobody.
        QTest::newRow("name taken in another case")
            << Change([](TgkSecurity &s) { s.addUser(u"SUPERVISOR"_qs, pgUsers); }) << u"exists already"_qs;
        QTest::newRow("built-in group") << Change([](TgkSecurity &s) { s.addUser(u"Ann"_qs, pgSupervisor); })
                                        << u"pgUsers, pgPowerUsers or pgSupervisors"_qs;
        QTest::newRow("no group") << Change([](TgkSecurity &s) { s.addUser(u"Ann"_qs, pgNone); })
                                  << u"pgUsers, pgPowerUsers or pgSupervisors"_qs;
        QTest::newRow("unknown user's right")
            << Change([](TgkSecurity &s) { s.setRight(u"Nobody"_qs, New, true); }) << u"No user is named \"Nobody\""_qs;
        QTest::newRow("unknown user removed")
            << Change([](TgkSecurity &s) { s.removeUser(u"supervisor"_qs); }) << u"No user is named"_qs;
        QTest::newRow("unknown user's password")
            << Change([](TgkSecurity &s) { s.setPassword(u"Nobody"_qs, u"x"_qs); }) << u"No user is named"_qs;
        // 99 is not one of the template's IDs, and 0 is refused the same way.
        QTest::newRow("ID not in the security template")
            << Change([](TgkSecurity &s) { s.setRight(u"Supervisor"_qs, 99, true); }) << u"Security ID 99"_qs;
        QTest::newRow("ID 0") << Change([](TgkSecurity &s) { s.setRight(u"Supervisor"_qs, 0, true); })
                              << u"Security ID 0"_qs;
        QTest::newRow("the user logged on removed") << Change([](TgkSecurity &s) {
            ScriptedResponder responder;
            QVERIFY(s.Logon(u"Supervisor"_qs, QString(), true));
            s.removeUser(u"Supervisor"_qs);
        }) << u"cannot be removed"_qs;
    }

    void badInputChangesNothing()
    {
        QFETCH(Change, change);
        QFETCH(QString, message);
        // Both the users in memory and the bytes in the store are taken before the change, so a
        // change that throws half-way and leaves either altered is caught.
        const QByteArray before = snapshot(m_security->UserTemplate());
        const QByteArray stored = storedTemplate();
        try {
            change(*m_security);
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        QCOMPARE(snapshot(m_security->UserTemplate()), before);
        QCOMPARE(storedTemplate(), stored);
    }

    // A change on users another instance has stored since is refused; the stored users
    // are loaded instead, and the change made again on them holds.
    void changeOnStaleUsersIsRefused()
    {
        auto other = makeSecurity(*m_env, {});
        std::string credential;
        // This instance works on the users stored by init(), and its addUser() stores Ann, leaving
        // m_security's copy stale.
        QVERIFY(other->ReadUserTemplateFromRegistry(credential));
        other->Start();
        other->addUser(u"Ann"_qs, pgUsers);

        // The refusal itself loads the stored users, so Ann appears without Bob; the same call
        // made again then succeeds.
        QVERIFY_THROWS_EXCEPTION(Exception, m_security->addUser(u"Bob"_qs, pgUsers));
        QCOMPARE(m_security->users(), (QStringList{u"Supervisor"_qs, u"Ann"_qs}));
        m_security->addUser(u"Bob"_qs, pgUsers);
        QCOMPARE(m_security->users(), (QStringList{u"Supervisor"_qs, u"Ann"_qs, u"Bob"_qs}));
    }

    // The group of the user logged on is the one the users loaded last give him: users
    // that another instance changed tell it, with currentUserChanged(), once.
    void currentGroupFollowsUsersLoadedAgain()
    {
        m_security->addUser(u"Ann"_qs, pgPowerUsers, u"sésame"_qs);
        // Ann is logged on in m_security before another instance removes her from the store.
        QVERIFY(m_security->Logon(u"Ann"_qs, u"sésame"_qs, true));
        QCOMPARE(m_security->CurrentUserPredefinedGroup(), pgPowerUsers);
        auto other = makeSecurity(*m_env, {});
        std::string credential;
        QVERIFY(other->ReadUserTemplateFromRegistry(credential));
        other->Start();
        other->removeUser(u"Ann"_qs);

        QSignalSpy changed(m_security.get(), &TgkSecurity::currentUserChanged);
        // Loading the users while refusing the change finds Ann gone: her group becomes pgNone and
        // currentUserChanged() fires once.
        QVERIFY_THROWS_EXCEPTION(Exception, m_security->addUser(u"Bob"_qs, pgUsers));
        QCOMPARE(m_security->CurrentUserPredefinedGroup(), pgNone);
        QCOMPARE(changed.count(), 1);
        // The retry works on the users already loaded, so no second signal is emitted.
        m_security->addUser(u"Bob"_qs, pgUsers);
        QCOMPARE(changed.count(), 1);
    }

    void startRefusesToProtectNothing()
    {
        // A component with an empty security template has nothing to protect; Start() must throw
        // and create no users, not even the Supervisor.
        TgkSecurity empty;
        try {
            empty.Start();
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(QByteArray(e.what()).contains("security template is empty"), e.what());
        }
        QCOMPARE(empty.UserTemplate().Count(), 0);
    }

private:
    // Made anew in init() for each test and released in cleanup().
    std::unique_ptr<StoreEnvironment> m_env;
    std::unique_ptr<TgkSecurity> m_security;
};

QTEST_MAIN(TestUsersApi)
#include "tst_usersapi.moc"
