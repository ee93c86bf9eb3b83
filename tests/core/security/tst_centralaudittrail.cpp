// The audit trail of applications whose users are kept on the central server: its records
// go there in the write of the change they describe, the application's database role may
// only add and read them, and verification and retention work there as in the user store.
#include "centralserver.h"
#include "refusedlogon.h"
#include "securityfixtures.h"

#include <Wardwright/audittrailmodel.h>
#include <Wardwright/centralaudittrail.h>
#include <Wardwright/centralstore.h>
#include <Wardwright/localaudittrail.h>

#include <QApplication>

using namespace Fixtures;

namespace {

const QString Database = u"audit"_qs;
// The role an application logs on with in the README's deployment, and its grants.
const QString ApplicationRole = u"member"_qs;
const QString ApplicationGrants
    = u"GRANT SELECT ON wardwright_schema TO member;"
      "GRANT SELECT, INSERT, UPDATE, DELETE ON wardwright_applications, wardwright_users TO member;"
      "GRANT SELECT, INSERT ON wardwright_audit_trail TO member;"
      "GRANT SELECT, INSERT, UPDATE ON wardwright_audit_head TO member;"_qs;

// kind, actor, target, detail of each record, the oldest first.
QList<QStringList> seen(const std::vector<AuditRecord> &records)
{
    QList<QStringList> list;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        list.append({it->kind, it->actor, it->target, it->detail});
    return list;
}

} // namespace

class TestCentralAuditTrail : public QObject
{
    Q_OBJECT

    CentralServer m_server;
    std::unique_ptr<StoreEnvironment> m_env;

    static QString key() { return CentralServer::testKey(u"\\Software\\AuditTest\\"_qs); }
    std::unique_ptr<CentralAuditTrail> trail(const QString &connection) const
    {
        return std::make_unique<CentralAuditTrail>(std::make_unique<CentralStore>(connection, key()));
    }
    std::unique_ptr<CentralAuditTrail> trail() const { return trail(m_server.connection(Database)); }
    std::vector<AuditRecord> records() const
    {
        return trail()->query({}, AuditTrail::Column::Time, Qt::DescendingOrder, 0, 1000);
    }
    // A component of the test's key whose users are on the server through connection.
    std::unique_ptr<TgkSecurity> component(const QString &connection)
    {
        auto security = makeSecurity(*m_env, TgkSecurityOptionSet());
        security->SetUserTemplateRegistryKeyName(key());
        security->SetCentralStoreConnection(connection);
        return security;
    }
    // A started component that has read the users stored through connection.
    std::unique_ptr<TgkSecurity> reading(const QString &connection)
    {
        auto security = component(connection);
        std::string credential;
        security->ReadUserTemplateFromRegistry(credential);
        security->Start();
        return security;
    }
    // Supervisor (empty password), Sue, a supervisor ("boss"), and Bob ("secret"), stored
    // centrally through connection; the component started, nobody logged on.
    std::unique_ptr<TgkSecurity> started(const QString &connection)
    {
        auto security = component(connection);
        return startWithSupervisorSueAndBob(*security) ? std::move(security) : nullptr;
    }
    std::unique_ptr<TgkSecurity> started() { return started(m_server.connection(Database)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.running(), "the test server of this run is not there (WARDWRIGHT_TEST_SERVER)");
        m_server.createDatabase(Database);
    }
    void init() { m_env = std::make_unique<StoreEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // The supervisor revokes a right of Bob, Bob fails one logon on his workstation and
    // then logs on: the server holds the records, the workstations' stores none, and the
    // supervisor's viewer reads them.
    void recordsGoToTheServer()
    {
        auto security = started();
        QVERIFY(security);
        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        security->setRight(u"Bob"_qs, 2, false);
        auto bobs = reading(m_server.connection(Database));
        QVERIFY(refusedLogon(*bobs, u"Bob"_qs, u"secrte"_qs));
        QVERIFY(bobs->Logon(u"Bob"_qs, u"secret"_qs, true));

        const QList<QStringList> expected{{u"logon"_qs, u"Sue"_qs, u"Sue"_qs, QString()},
                                          {u"right revoked"_qs, u"Sue"_qs, u"Bob"_qs, u"2 &Open"_qs},
                                          {u"logon failed"_qs, QString(), u"Bob"_qs, u"wrong password"_qs},
                                          {u"logon"_qs, u"Bob"_qs, u"Bob"_qs, QString()}};
        const std::vector<AuditRecord> all = records();
        QVERIFY(all.size() >= size_t(expected.size()));
        QCOMPARE(seen(all).mid(all.size() - expected.size()), expected);
        for (const AuditRecord &record : all) {
            QCOMPARE(record.applicationKey, key());
            for (const QString &secret : {u"boss"_qs, u"secret"_qs, u"secrte"_qs})
                QVERIFY(!record.detail.contains(secret) && !record.target.contains(secret));
        }
        QVERIFY(trail()->verify().ok);
        UserStore workstation;
        QCOMPARE(LocalAuditTrail(workstation, key()).count({}), qint64(0));

        // The viewer of a supervisor reads the server, through a connection of its own.
        std::unique_ptr<QAbstractItemModel> model(security->auditTrail(nullptr));
        auto *trailModel = static_cast<AuditTrailModel *>(model.get());
        trailModel->setFilter({QDateTime(), QDateTime(), QString(), u"bob"_qs, QString(), QString()});
        QCOMPARE(trailModel->matchingCount(), qint64(3));
        QCOMPARE(trailModel->record(0).kind, u"logon"_qs);
        QCOMPARE(security->verifyAuditTrail().ok, true);
    }

    // A database of the first version, users and all, gains the trail in one upgrade.
    void theFirstVersionIsUpgraded()
    {
        m_server.createDatabase(u"first"_qs);
        const QString connection = m_server.connection(u"first"_qs);
        QVERIFY(started(connection));
        m_server.sql(u"first"_qs, u"DROP TABLE wardwright_audit_trail, wardwright_audit_head;"
                                  "DROP FUNCTION wardwright_audit_refuse; UPDATE wardwright_schema SET version = 1"_qs);

        auto security = reading(connection);
        QCOMPARE(security->users(), (QStringList{u"Supervisor"_qs, u"Sue"_qs, u"Bob"_qs}));
        QCOMPARE(m_server.sql(u"first"_qs, u"SELECT version FROM wardwright_schema"_qs),
                 QString::number(CentralStore::SchemaVersion));
        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        QCOMPARE(trail(connection)->query({}, AuditTrail::Column::Time, Qt::DescendingOrder, 0, 1).front().kind,
                 u"logon"_qs);
    }

    // A grant whose write fails on the server leaves neither the change nor its record.
    void aFailedWriteLeavesNeitherChangeNorRecord()
    {
        auto security = started();
        QVERIFY(security);
        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        security->setRight(u"Bob"_qs, 2, false);
        m_server.sql(Database, u"CREATE OR REPLACE FUNCTION test_refuse_grant() RETURNS trigger LANGUAGE plpgsql AS"
                               " $$ BEGIN RAISE EXCEPTION 'the disk is full'; END $$;"
                               "CREATE TRIGGER test_refuse_grant BEFORE INSERT ON wardwright_audit_trail FOR EACH ROW"
                               " WHEN (NEW.kind = 'right granted') EXECUTE FUNCTION test_refuse_grant()"_qs);
        const auto dropTrigger = qScopeGuard(
            [&] { m_server.sql(Database, u"DROP TRIGGER test_refuse_grant ON wardwright_audit_trail"_qs); });
        try {
            security->setRight(u"Bob"_qs, 2, true);
            QFAIL("the grant was taken as stored");
        } catch (const Exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"the disk is full"_qs), e.what());
        }
        auto reader = reading(m_server.connection(Database));
        const TgkSecurityTemplate &users = reader->UserTemplate();
        QVERIFY(!users.CheckIdForUserNode(users.GetUserNodeByUserName("Bob"), 2));
        QCOMPARE(records().front().kind, u"right revoked"_qs);
        QVERIFY(trail()->verify().ok);
    }

    // The application's role adds and reads records and nothing more; the role that made
    // the tables is refused by the trigger, whatever it grants itself.
    void appendOnly_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("refusal");
        const QString update = u"UPDATE wardwright_audit_trail SET detail = 'nothing happened'"_qs;
        const QString remove = u"DELETE FROM wardwright_audit_trail"_qs;
        const QString truncate = u"TRUNCATE wardwright_audit_trail"_qs;
        const QString denied = u"permission denied"_qs;
        const QString appendOnly = u"the audit trail is append-only"_qs;
        QTest::newRow("application: update") << ApplicationRole << update << denied;
        QTest::newRow("application: delete") << ApplicationRole << remove << denied;
        QTest::newRow("application: delete with the retention setting")
            << ApplicationRole << u"SET wardwright.audit_retention = 'on';"_qs + remove << denied;
        QTest::newRow("application: truncate") << ApplicationRole << truncate << denied;
        QTest::newRow("application: lends itself delete")
            << ApplicationRole << u"GRANT DELETE ON wardwright_audit_trail TO member;"_qs + remove << denied;
        const QString grantsItself = u"GRANT UPDATE, DELETE, TRUNCATE ON wardwright_audit_trail TO CURRENT_USER;"_qs;
        QTest::newRow("owner: update") << QString() << grantsItself + update << appendOnly;
        QTest::newRow("owner: delete") << QString() << grantsItself + remove << appendOnly;
        QTest::newRow("owner: truncate") << QString() << grantsItself + truncate << appendOnly;
    }

    void appendOnly()
    {
        QFETCH(QString, role);
        QFETCH(QString, statement);
        QFETCH(QString, refusal);
        std::vector<AuditRecord> record{AuditRecord::make(key(), u"Sue"_qs, AuditKind::RightGranted, u"Bob"_qs, u"2"_qs)};
        trail()->append(record);
        m_server.sql(Database, ApplicationGrants);
        const QString asRole = role.isEmpty() ? QString() : u"SET ROLE %1;"_qs.arg(role);
        QCOMPARE(m_server.sql(Database, asRole + u"SELECT count(*) FROM wardwright_audit_trail WHERE app_key = '%1'"_qs.arg(key())),
                 u"1"_qs);
        const QString error = m_server.sqlError(Database, u"BEGIN;"_qs + asRole + statement);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(records().size(), size_t(1));
        QVERIFY(trail()->verify().ok);
    }

    // An application that logs on with the role of the deployment's grants works, and its
    // own connection cannot change the trail.
    void theApplicationsRoleIsEnough()
    {
        // The tables exist, made by the owner, and the role holds the grants of the README.
        trail();
        m_server.sql(Database, ApplicationGrants);
        qputenv("PGPASSWORD", "right");
        const auto forget = qScopeGuard([] { qunsetenv("PGPASSWORD"); });
        const QString connection = m_server.connection(Database).replace(u"user=wardwright"_qs, u"user=member"_qs);
        auto security = started(connection);
        QVERIFY(security);
        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        security->setRight(u"Bob"_qs, 2, false);
        QCOMPARE(records().front().kind, u"right revoked"_qs);
        QVERIFY(trail(connection)->verify().ok);
        try {
            trail(connection)->removeBefore(QDateTime::currentDateTimeUtc().addDays(1), u"Sue"_qs);
            QFAIL("the application's role removed records");
        } catch (const Exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"permission denied"_qs), e.what());
        }
    }

    // Verification names the first record that does not fit, however the chain was broken.
    void verificationNamesTampering_data()
    {
        QTest::addColumn<QString>("tampering"); // %1: the key
        QTest::addColumn<qint64>("firstBad");   // 0: the end
        QTest::addColumn<QString>("reason");
        QTest::newRow("altered") << u"UPDATE wardwright_audit_trail SET detail = 'x' WHERE app_key = '%1' AND seq = 2"_qs
                                 << qint64(2) << u"altered"_qs;
        QTest::newRow("removed") << u"DELETE FROM wardwright_audit_trail WHERE app_key = '%1' AND seq = 2"_qs << qint64(3)
                                 << u"removed or inserted"_qs;
        QTest::newRow("inserted")
            << u"INSERT INTO wardwright_audit_trail SELECT app_key, seq + 100, at, zone, host, account, 'Eve', kind,"
               " target, detail, previous_hash, hash FROM wardwright_audit_trail WHERE app_key = '%1' AND seq = 2"_qs
            << qint64(102) << u"removed or inserted"_qs;
        QTest::newRow("cut from the end") << u"DELETE FROM wardwright_audit_trail WHERE app_key = '%1' AND seq = 4"_qs
                                          << qint64(0) << u"removed from its end"_qs;
    }

    void verificationNamesTampering()
    {
        QFETCH(QString, tampering);
        QFETCH(qint64, firstBad);
        QFETCH(QString, reason);
        std::vector<AuditRecord> written;
        for (int i = 0; i < 4; ++i)
            written.push_back(AuditRecord::make(key(), u"Sue"_qs, AuditKind::RightGranted, u"Bob"_qs, QString::number(i)));
        trail()->append(written);
        QVERIFY(trail()->verify().ok);
        // As the owner who sets the trigger aside: what only an administrator can do.
        m_server.sql(Database, u"BEGIN; ALTER TABLE wardwright_audit_trail DISABLE TRIGGER USER;"_qs
                                   + tampering.arg(key()) + u"; ALTER TABLE wardwright_audit_trail ENABLE TRIGGER USER; COMMIT"_qs);
        const AuditVerdict verdict = trail()->verify();
        QVERIFY(!verdict.ok);
        QCOMPARE(verdict.firstBad, firstBad);
        QVERIFY2(verdict.reason.contains(reason), qPrintable(verdict.reason));
    }

    // The retention step removes the oldest records and leaves a marker the chain goes on
    // from; appends after it still verify.
    void retentionLeavesAMarker()
    {
        std::vector<AuditRecord> old;
        for (int i = 0; i < 3; ++i)
            old.push_back(AuditRecord::make(key(), u"Sue"_qs, AuditKind::RightGranted, u"Bob"_qs, QString::number(i)));
        for (AuditRecord &record : old)
            record.when = record.when.addDays(-400);
        trail()->append(old);
        std::vector<AuditRecord> recent{AuditRecord::make(key(), u"Sue"_qs, AuditKind::RightRevoked, u"Bob"_qs, u"2"_qs)};
        trail()->append(recent);

        QCOMPARE(trail()->removeBefore(QDateTime::currentDateTimeUtc().addDays(-365), u"Auditor"_qs), qint64(3));
        std::vector<AuditRecord> later{AuditRecord::make(key(), u"Bob"_qs, AuditKind::LogonSucceeded, u"Bob"_qs, QString())};
        trail()->append(later);
        const QList<QStringList> now = seen(records());
        QCOMPARE(now.size(), 3);
        QCOMPARE(now[0][0], AuditKind::RightRevoked);
        QCOMPARE(now[1][0], AuditKind::Retention);
        QCOMPARE(now[1][1], u"Auditor"_qs);
        QVERIFY2(now[1][3].startsWith(u"removed 3 records"_qs), qPrintable(now[1][3]));
        const AuditVerdict verdict = trail()->verify();
        QVERIFY2(verdict.ok, qPrintable(verdict.reason));
        QCOMPARE(verdict.records, qint64(3));
        // DELETE is the owner's for that one step only.
        QVERIFY(m_server.sqlError(Database, u"DELETE FROM wardwright_audit_trail"_qs).contains(u"append-only"_qs));
    }
};

QTEST_MAIN(TestCentralAuditTrail)
#include "tst_centralaudittrail.moc"
