// The audit trail: what each operation leaves in it, in both local modes; that a record
// and its change commit together; that the chain names a record altered, removed or
// inserted; that the store refuses UPDATE and DELETE; that no secret enters it; and the
// Security Log window's filters, export and access check.
#include <Wardwright/accessreviewmodel.h>
#include <Wardwright/audittrailmodel.h>
#include <Wardwright/gkSecurityLogDlg.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/localaudittrail.h>
#include <Wardwright/userstore.h>
#include <Wardwright/userchanges_p.h>
#include "damagedstores.h"
#include "modalsteps.h"
#include "refusedlogon.h"

#include <QApplication>
#include <QBuffer>
#include <QPushButton>
#include <QTableView>

#include <sqlite3.h>

using namespace Fixtures;

namespace {

using Operation = std::function<void(TgkSecurity &)>;

// kind, actor, target, detail of a record.
using Seen = QStringList;

// The trail is read under the component's default key, so these helpers see the same records that
// a started component writes.
const QString Key = TgkSecurity::DefaultRegistryKeyName;

// Opens a fresh UserStore on the file each time, so the result shows what was committed and not
// what one open store still holds; records come oldest first.
std::vector<AuditRecord> recordsOf(const StoreEnvironment &env)
{
    UserStore store(env.storePath());
    return LocalAuditTrail(store, Key).query({}, AuditTrail::Column::Time, Qt::AscendingOrder, 0, 1000);
}

// Reduces each record to kind, actor, target and detail so rows can be compared with QCOMPARE;
// from skips the records that were there before, e.g. from = 3 with five records keeps the last
// two.
QList<Seen> seen(const std::vector<AuditRecord> &records, size_t from = 0)
{
    QList<Seen> list;
    for (size_t i = from; i < records.size(); ++i)
        list.append(Seen{records[i].kind, records[i].actor, records[i].target, records[i].detail});
    return list;
}

// Checks the hash chain of the whole trail through its own store connection.
AuditVerdict verdictOf(const StoreEnvironment &env)
{
    UserStore store(env.storePath());
    return LocalAuditTrail(store, Key).verify();
}

// Runs sql on the store file; answers SQLite's error, empty when it ran.
QString sqlError(const QString &storePath, const char *sql)
{
    // The file is opened with raw SQLite and not through UserStore, so what refuses a statement is
    // the schema's own triggers and not the library's code.
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(storePath).constData(), &db);
    char *error = nullptr;
    sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // A null error pointer means the statement ran, which the callers read as the empty string;
    // sqlite3_free of null does nothing.
    const QString text = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    return text;
}

} // namespace

// Registers the operation type with Qt's metatype system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Operation)

class TestAuditTrail : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreEnvironment> m_env;

    // Supervisor (empty password), Sue, a supervisor ("boss"), and Bob ("secret"), stored,
    // the component started; nobody logged on.
    std::unique_ptr<TgkSecurity> started(Mode mode)
    {
        // Null when storing the three users is refused; callers QVERIFY the pointer before using
        // it.
        auto security = makeSecurity(*m_env, modeOptions(mode));
        return startWithSupervisorSueAndBob(*security) ? std::move(security) : nullptr;
    }

private slots:
    // Each test gets a new temporary folder and store; resetting it also restores the default
    // store location in the environment's destructor.
    void init() { m_env = std::make_unique<StoreEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void operationsLeaveTheirRecords_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QList<Seen>>("expected"); // the records the operation adds

        // Wraps an operation so that it first logs on the given user; a QVERIFY that fails inside
        // returns only from this lambda, which is why the test checks currentTestFailed
        // afterwards.
        const auto as = [](const char *user, const char *password, Operation then) {
            return Operation([=](TgkSecurity &s) {
                QVERIFY(s.Logon(QString::fromUtf8(user), QString::fromUtf8(password), true));
                then(s);
            });
        };
        // Every row run as Sue starts with her own logon record before the records of the
        // operation.
        const Seen sueLogon{u"logon"_qs, u"Sue"_qs, u"Sue"_qs, QString()};
        // Each row is added once per local mode; the tag's "store: " or "file: " prefix is the
        // only thing that tells the test which mode to start.
        for (Mode mode : {Mode::InStore, Mode::InFile}) {
            const QByteArray tag = mode == Mode::InStore ? "store: " : "file: ";
            QTest::newRow(tag + "logon") << Operation([](TgkSecurity &s) { QVERIFY(s.Logon(u"Bob"_qs, u"secret"_qs, true)); })
                                         << QList<Seen>{{u"logon"_qs, u"Bob"_qs, u"Bob"_qs, QString()}};
            // A refused logon has no actor, since nobody is logged on; the name typed becomes the
            // target and the reason the detail.
            QTest::newRow(tag + "wrong password")
                << Operation([](TgkSecurity &s) { QVERIFY(refusedLogon(s, u"Bob"_qs, u"secrte"_qs)); })
                << QList<Seen>{{u"logon failed"_qs, QString(), u"Bob"_qs, u"wrong password"_qs}};
            QTest::newRow(tag + "unknown name")
                << Operation([](TgkSecurity &s) { QVERIFY(refusedLogon(s, u"Nobody"_qs, u"x"_qs)); })
                << QList<Seen>{{u"logon failed"_qs, QString(), u"Nobody"_qs, u"unknown name"_qs}};
            // Logging on Bob while Sue is logged on adds her logoff between the two logons.
            QTest::newRow(tag + "user changed")
                << as("Sue", "boss", [](TgkSecurity &s) { QVERIFY(s.Logon(u"Bob"_qs, u"secret"_qs, true)); })
                << QList<Seen>{sueLogon, {u"logoff"_qs, u"Sue"_qs, u"Sue"_qs, QString()},
                               {u"logon"_qs, u"Bob"_qs, u"Bob"_qs, QString()}};
            QTest::newRow(tag + "user added")
                << as("Sue", "boss", [](TgkSecurity &s) { s.addUser(u"Ann"_qs, pgPowerUsers); })
                << QList<Seen>{sueLogon, {u"user added"_qs, u"Sue"_qs, u"Ann"_qs, u"group power-users"_qs}};
            // Removing a user records the removed name as target and no detail.
            QTest::newRow(tag + "user removed") << as("Sue", "boss", [](TgkSecurity &s) { s.removeUser(u"Bob"_qs); })
                                                << QList<Seen>{sueLogon, {u"user removed"_qs, u"Sue"_qs, u"Bob"_qs, QString()}};
            // The second revoke changes nothing, so three calls leave only two records; the detail
            // is the right's ID and its caption as the template holds it, ampersand included.
            QTest::newRow(tag + "right revoked, then granted")
                << as("Sue", "boss",
                      [](TgkSecurity &s) {
                          s.setRight(u"Bob"_qs, 2, false);
                          s.setRight(u"Bob"_qs, 2, false); // no change, no record
                          s.setRight(u"Bob"_qs, 2, true);
                      })
                << QList<Seen>{sueLogon, {u"right revoked"_qs, u"Sue"_qs, u"Bob"_qs, u"2 &Open"_qs},
                               {u"right granted"_qs, u"Sue"_qs, u"Bob"_qs, u"2 &Open"_qs}};
            // Setting another user's password is recorded as a reset, setting one's own as a
            // change, and neither record carries the password.
            QTest::newRow(tag + "password reset and changed")
                << as("Sue", "boss",
                      [](TgkSecurity &s) {
                          s.setPassword(u"Bob"_qs, u"n3w"_qs);
                          s.setPassword(u"Sue"_qs, u"b0ss"_qs);
                      })
                << QList<Seen>{sueLogon, {u"password reset"_qs, u"Sue"_qs, u"Bob"_qs, QString()},
                               {u"password changed"_qs, u"Sue"_qs, u"Sue"_qs, QString()}};
            // An application's own event gets the kind prefixed with "application: ", no target,
            // and its detail kept exactly, comma and quotes included.
            QTest::newRow(tag + "an application's own event")
                << as("Sue", "boss", [](TgkSecurity &s) { s.recordAuditEvent(u"export"_qs, u"invoices, \"2026\""_qs); })
                << QList<Seen>{sueLogon, {u"application: export"_qs, u"Sue"_qs, QString(), u"invoices, \"2026\""_qs}};
            // Three refusals of command 3 within the same minute give a single record, its target
            // the command ID as text.
            QTest::newRow(tag + "a command refused, once a minute")
                << as("Bob", "secret",
                      [](TgkSecurity &s) {
                          for (int i = 0; i < 3; ++i)
                              s.RecordRefusedCommand(3, u"Paste"_qs);
                      })
                << QList<Seen>{{u"logon"_qs, u"Bob"_qs, u"Bob"_qs, QString()},
                               {u"command refused"_qs, u"Bob"_qs, u"3"_qs, u"Paste"_qs}};
        }
    }

    void operationsLeaveTheirRecords()
    {
        QFETCH(Operation, operation);
        QFETCH(QList<Seen>, expected);
        // The mode is read back from the row's tag, since the data rows carry no mode column.
        const Mode mode = QByteArray(QTest::currentDataTag()).startsWith("file") ? Mode::InFile : Mode::InStore;
        auto security = started(mode);
        QVERIFY(security);
        // Counted after start, so the records that setup leaves are excluded from the comparison.
        const size_t before = recordsOf(*m_env).size();
        operation(*security);
        // A failed QVERIFY inside the operation only ended the lambda, so the test must stop here
        // itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(seen(recordsOf(*m_env), before), expected);
        const AuditVerdict verdict = verdictOf(*m_env);
        QVERIFY2(verdict.ok, qPrintable(verdict.reason));
        // Where and who: this workstation and OS account, the time of the test's clock.
        const AuditRecord last = recordsOf(*m_env).back();
        QCOMPARE(last.host, QSysInfo::machineHostName());
        QVERIFY(!last.account.isEmpty() && !last.zone.isEmpty());
        QVERIFY(qAbs(last.when.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    }

    // The privileges editor's changes are recorded from what it changed, with its opening
    // and closing.
    void editorChangesAreRecorded()
    {
        auto security = started(Mode::InStore);
        // Two independent copies of the stored users: after is edited while before stays as it
        // was, as the editor would leave them.
        TgkSecurityTemplate before;
        before.Assign(security->UserTemplate());
        TgkSecurityTemplate after;
        after.Assign(before);
        after.SetRightOfUserNode(after.GetUserNodeByUserName("Bob"), 4, false);
        // Replacing the verifier in Bob's first child node, his password node, is what the
        // comparison must see as a password reset.
        after.GetUserNodeByUserName("Bob")->Item(0)->SetCaptionBytes(TgkPasswordVerifier::Make("other"));
        after.DeleteNode(after.GetUserNodeByUserName("Sue"));
        // Ann is added to the component as well, so that she exists there and not only in the
        // edited copy.
        addUser(*security, "Ann", "", pgUsers);
        after.AddUserToUserTemplate(security->SecurityTemplate(), "Ann", std::string(), false, pgUsers);
        // The records are derived only by comparing the two templates; the actor is the name
        // passed in, and the expected order is password resets, rights, additions, then removals.
        const std::vector<AuditRecord> changes = changesBetween(before, after, Key, u"Supervisor"_qs);
        QCOMPARE(seen(changes), (QList<Seen>{{u"password reset"_qs, u"Supervisor"_qs, u"Bob"_qs, QString()},
                                             {u"right revoked"_qs, u"Supervisor"_qs, u"Bob"_qs, u"4 Exit"_qs},
                                             {u"user added"_qs, u"Supervisor"_qs, u"Ann"_qs, u"group users"_qs},
                                             {u"user removed"_qs, u"Supervisor"_qs, u"Sue"_qs, QString()}}));
    }

    // A change storage refuses leaves neither the change nor its record.
    void aRefusedWriteLeavesNoRecord()
    {
        auto security = started(Mode::InStore);
        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        const size_t before = recordsOf(*m_env).size();
        // A short busy timeout lets the write give up after 50 ms instead of waiting on the lock.
        UserStore::setBusyTimeout(50);
        sqlite3 *blocker = nullptr;
        sqlite3_open(QFile::encodeName(m_env->storePath()).constData(), &blocker);
        // BEGIN IMMEDIATE takes the database's write lock from another connection, so the
        // component's next write cannot commit.
        QCOMPARE(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY_THROWS_EXCEPTION(Exception, security->setRight(u"Bob"_qs, 2, false));
        sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(blocker);
        // Restores the longer busy timeout for the rest of the test.
        UserStore::setBusyTimeout(10000);
        // Neither the record nor the change survived: Bob still holds right 2, so the change and
        // its record commit in one transaction or not at all.
        QCOMPARE(recordsOf(*m_env).size(), before);
        QVERIFY(security->rights(u"Bob"_qs).contains(2));
        // The next change is recorded alone.
        security->setRight(u"Bob"_qs, 3, false);
        QCOMPARE(seen(recordsOf(*m_env), before),
                 (QList<Seen>{{u"right revoked"_qs, u"Sue"_qs, u"Bob"_qs, u"3 Copy"_qs}}));
    }

    void tamperingIsNamed_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("reason");
        // The append-only trigger must be dropped before UPDATE can run; the verifier then finds
        // that record 3's contents no longer match its hash.
        QTest::newRow("altered") << QByteArray("DROP TRIGGER audit_trail_append_only;"
                                               "UPDATE audit_trail SET target = 'Eve' WHERE seq = 3")
                                 << u"record 3 was altered"_qs;
        // Removing record 2 breaks the link of record 3, whose stored previous hash no longer
        // matches the record now before it.
        QTest::newRow("removed") << QByteArray("DROP TRIGGER audit_trail_no_delete; DELETE FROM audit_trail WHERE seq = 2")
                                 << u"record 3 does not follow the record before it"_qs;
        // A copy of record 2 inserted at seq 102 keeps record 2's previous hash, so it does not
        // follow record 3, the record before it in seq order; no trigger blocks INSERT.
        QTest::newRow("inserted") << QByteArray("INSERT INTO audit_trail SELECT seq + 100, app_key, at, zone, host, "
                                                "account, 'Eve', kind, target, detail, previous_hash, hash "
                                                "FROM audit_trail WHERE seq = 2")
                                  << u"record 102 does not follow the record before it"_qs;
        // Cutting the newest record leaves every remaining link intact, yet the verifier must
        // still report the loss.
        QTest::newRow("cut from the end") << QByteArray("DROP TRIGGER audit_trail_no_delete;"
                                                        "DELETE FROM audit_trail WHERE seq = (SELECT max(seq) FROM audit_trail)")
                                          << u"records were removed from its end"_qs;
    }

    void tamperingIsNamed()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, reason);
        auto security = started(Mode::InStore);
        // Two refusals and a logon give the trail three records for the rows' SQL to tamper with,
        // and the chain must be whole before tampering.
        QVERIFY(refusedLogon(*security, u"Bob"_qs, u"x"_qs));
        QVERIFY(refusedLogon(*security, u"Bob"_qs, u"y"_qs));
        QVERIFY(security->Logon(u"Bob"_qs, u"secret"_qs, true));
        QVERIFY(verdictOf(*m_env).ok);
        // The tampering SQL must run without error, so that the verdict, and not SQLite, is what
        // notices it.
        QCOMPARE(sqlError(m_env->storePath(), sql.constData()), QString());
        const AuditVerdict verdict = verdictOf(*m_env);
        QVERIFY(!verdict.ok);
        QVERIFY2(verdict.reason.contains(reason), qPrintable(verdict.reason));
    }

    void theStoreRefusesUpdateAndDelete()
    {
        auto security = started(Mode::InStore);
        QVERIFY(security->Logon(u"Bob"_qs, u"secret"_qs, true));
        // Both messages come from the store's triggers; since nothing changed, the chain still
        // verifies.
        QVERIFY(sqlError(m_env->storePath(), "UPDATE audit_trail SET actor = 'Eve'").contains(u"append-only"_qs));
        QVERIFY(sqlError(m_env->storePath(), "DELETE FROM audit_trail").contains(u"retention step"_qs));
        QVERIFY(verdictOf(*m_env).ok);
    }

    // Old records leave only with a marker saying how many, and the chain still holds.
    void retentionLeavesAMarker()
    {
        auto security = started(Mode::InStore);
        QVERIFY(refusedLogon(*security, u"Bob"_qs, u"x"_qs));
        QVERIFY(refusedLogon(*security, u"Bob"_qs, u"y"_qs));
        QVERIFY(security->Logon(u"Bob"_qs, u"secret"_qs, true));
        const std::vector<AuditRecord> before = recordsOf(*m_env);
        UserStore store(m_env->storePath());
        LocalAuditTrail trail(store, Key);
        // The cutoff lies one millisecond after the second record, so the first two are removed
        // and the count returned is 2.
        QCOMPARE(trail.removeBefore(before[1].when.addMSecs(1), u"admin"_qs), qint64(2));
        const std::vector<AuditRecord> after = recordsOf(*m_env);
        // Two records leave and one marker is appended: three become two, and the marker is now
        // the newest.
        QCOMPARE(after.size(), before.size() - 1);
        QCOMPARE(after.back().kind, AuditKind::Retention);
        QCOMPARE(after.back().actor, u"admin"_qs);
        QVERIFY(after.back().detail.startsWith(u"removed 2 records"_qs));
        const AuditVerdict verdict = trail.verify();
        QVERIFY2(verdict.ok, qPrintable(verdict.reason));
    }

    // No password, verifier or credential is in the store's audit tables.
    void noSecretEntersTheTrail()
    {
        auto security = started(Mode::InStore);
        QVERIFY(refusedLogon(*security, u"Bob"_qs, u"wrongsecret"_qs));
        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        security->setPassword(u"Bob"_qs, u"fresh-secret"_qs);
        security->addUser(u"Ann"_qs, pgUsers, u"anns-secret"_qs);
        // Every password used, both right and wrong, is searched for in the fields.
        QStringList secrets{u"wrongsecret"_qs, u"boss"_qs, u"fresh-secret"_qs, u"anns-secret"_qs, u"secret"_qs};
        for (const char *user : {"Bob", "Sue", "Ann"})
            secrets += QString::fromStdString(storedPassword(*security, user)).left(40);
        for (const AuditRecord &record : recordsOf(*m_env)) {
            for (const QString &field : {record.actor, record.kind, record.target, record.detail, record.zone})
                for (const QString &secret : secrets)
                    QVERIFY2(!field.contains(secret), qPrintable(field));
        }
    }

    void viewerFiltersAndExports()
    {
        auto security = started(Mode::InStore);
        QVERIFY(refusedLogon(*security, u"Bob"_qs, u"x"_qs));
        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        security->recordAuditEvent(u"note"_qs, u"line one\nsaid \"hi\", then"_qs);
        // A default-constructed UserStore opens the default location, which the environment points
        // at this test's store file.
        AuditTrailModel model(std::make_unique<LocalAuditTrail>(std::make_unique<UserStore>(), Key));
        // Three rows: Bob's refused logon, Sue's logon and the note; setup adds none.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0, 4).data().toString(), u"application: note"_qs); // newest first
        AuditFilter filter;
        // The lower-case "bob" still finds Bob's refused logon, and column 6 holds its reason.
        filter.target = u"bob"_qs;
        model.setFilter(filter);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 6).data().toString(), u"wrong password"_qs);
        filter = {};
        // "SAID" finds the note's detail, so the text filter ignores case.
        filter.text = u"SAID"_qs;
        model.setFilter(filter);
        QCOMPARE(model.rowCount(), 1);
        filter = {};
        filter.kind = AuditKind::LogonSucceeded;
        // A start an hour in the future excludes every record, whatever the kind.
        filter.from = QDateTime::currentDateTimeUtc().addSecs(3600);
        model.setFilter(filter);
        QCOMPARE(model.rowCount(), 0);

        model.setFilter({});
        // The refused logon has an empty actor, which sorts before "Sue".
        model.sort(3, Qt::AscendingOrder); // by the user acting: "" < "Sue"
        QCOMPARE(model.index(0, 3).data().toString(), QString());
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        QVERIFY(model.writeCsv(csv));
        const QList<QByteArray> lines = csv.data().split('\n');
        // One header line and three rows, each ending in CRLF, give four CRLF pairs; the newline
        // inside the quoted detail is a bare LF and is not counted.
        QCOMPARE(lines.first(), "Time (UTC),Time zone,Workstation,OS account,User,Event,Affected,Details\r");
        // The note's row comes last; its detail is quoted because it holds a comma, quotes and a
        // newline, and its inner quotes are doubled.
        QVERIFY(csv.data().endsWith(",Sue,application: note,,\"line one\nsaid \"\"hi\"\", then\"\r\n"));
        QCOMPARE(csv.data().count("\r\n"), 4);
    }

    // Who can do what: users against rights, a right only one member of a group holds
    // marked as his own, filtered and exported.
    void accessReview()
    {
        auto security = started(Mode::InStore);
        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        security->addUser(u"Ann"_qs, pgUsers);
        security->setRight(u"Ann"_qs, 1, true);
        AccessReviewModel review(security->UserTemplate());
        // Four users: Supervisor, Sue, Bob and Ann.
        QCOMPARE(review.rowCount(), 4);
        QCOMPARE(review.columnCount(), 6); // user, group, IDs 1 to 4
        QCOMPARE(review.headerData(2, Qt::Horizontal).toString(), u"File / New (1)"_qs);
        QCOMPARE(review.categories(), (QStringList{u"File"_qs, u"Edit"_qs}));
        // Only the group "users" and the category "File" are kept: Bob and Ann, with columns for
        // user, group, New and Open.
        review.setFilter(QString(), u"users"_qs, u"File"_qs);
        QCOMPARE(review.rowCount(), 2);
        QCOMPARE(review.columnCount(), 4);
        // Bob and Ann both hold New; only Bob holds Open.
        QCOMPARE(review.index(0, 0).data().toString(), u"Bob"_qs);
        QCOMPARE(review.index(0, 2).data().toString(), AccessReviewModel::HeldMark);
        // Bob was added with every right; in the group only he holds Open, so his cell gets the
        // own mark, while New, which Ann holds too, gets the held mark.
        QCOMPARE(review.index(0, 3).data().toString(), AccessReviewModel::OwnMark);
        QCOMPARE(review.index(1, 3).data().toString(), QString());
        // The name filter "an" matches only Ann, and clearing group and category brings back all
        // six columns in the export.
        review.setFilter(u"an"_qs, QString(), QString());
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        QVERIFY(review.writeCsv(csv));
        QCOMPARE(csv.data(), QByteArray("User,Group,File / New (1),File / Open (2),Edit / Copy (3),Exit (4)\r\n"
                                        "Ann,users,Yes,,,\r\n"));
        // Sue, a supervisor, may open the review; once Bob is logged on the same call throws.
        QVERIFY(std::unique_ptr<QAbstractItemModel>(security->accessReview()));
        QVERIFY(security->Logon(u"Bob"_qs, u"secret"_qs, true));
        QVERIFY_THROWS_EXCEPTION(EgkSecurityException, std::unique_ptr<QAbstractItemModel>(security->accessReview()));
    }

    // Lazy loading: a page at a time, as the view asks.
    void viewerLoadsAPageAtATime()
    {
        UserStore store(m_env->storePath());
        LocalAuditTrail trail(store, Key);
        std::vector<AuditRecord> many;
        // Two full pages and five more records, so fetching once more than two pages need is
        // tested.
        for (int i = 0; i < AuditTrailModel::PageSize * 2 + 5; ++i)
            many.push_back(AuditRecord::make(Key, u"Sue"_qs, u"application: n"_qs, QString(), QString::number(i)));
        // All records are appended in one call, and the chain must still verify afterwards.
        trail.append(many);
        AuditTrailModel model(std::make_unique<LocalAuditTrail>(std::make_unique<UserStore>(m_env->storePath()), Key));
        // The model loads only the first page until the view asks for more.
        QCOMPARE(model.rowCount(), AuditTrailModel::PageSize);
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        model.fetchMore({});
        QCOMPARE(model.rowCount(), AuditTrailModel::PageSize * 2 + 5);
        QVERIFY(!model.canFetchMore({}));
        // The matching count covers every matching record, not only the rows loaded.
        QCOMPARE(model.matchingCount(), qint64(AuditTrailModel::PageSize * 2 + 5));
        QVERIFY(trail.verify().ok);
    }

    // Through the real nested loops: a supervisor opens the log, Verify shows the verdict in
    // a message box over it, and the log stays open until closed; a user who is no
    // supervisor gets a message and no log.
    void securityLogWindow()
    {
        auto security = started(Mode::InStore);
        QVERIFY(security->Logon(u"Bob"_qs, u"secret"_qs, true));
        {
            ModalSteps refused;
            // Bob is refused with a message box, answered Ok by the steps, and the log never
            // opens.
            refused.answer(u"Only a supervisor may see the security log."_qs, QMessageBox::Ok);
            refused.start();
            security->ShowAuditTrail();
            QVERIFY2(refused.done(), qPrintable(refused.failure()));
        }
        // The query itself is refused too, not only the window.
        QVERIFY_THROWS_EXCEPTION(EgkSecurityException, security->queryAuditTrail({}, 0, 10));

        QVERIFY(security->Logon(u"Sue"_qs, u"boss"_qs, true));
        const auto isLog = [](QWidget *widget) { return qobject_cast<TdlgSecurityLog *>(widget) != nullptr; };
        int rows = 0;
        ModalSteps steps;
        // The steps run in order in the nested event loops: click Verify in the log, confirm the
        // verdict box, then, back in the log, count its rows and close it.
        steps.then(isLog, [&](QWidget *widget) { ModalSteps::click(static_cast<TdlgSecurityLog *>(widget)->btnVerify); })
            .then(
                [](QWidget *widget) {
                    const auto *box = qobject_cast<QMessageBox *>(widget);
                    // The verdict must state that the three records form an unbroken trail.
                    return box && box->text().startsWith(u"The security log is whole: its 3 record"_qs);
                },
                [](QWidget *widget) { ModalSteps::click(static_cast<QMessageBox *>(widget)->button(QMessageBox::Ok)); })
            .then(isLog, [&](QWidget *widget) {
                auto *log = static_cast<TdlgSecurityLog *>(widget);
                rows = log->tblRecords->model()->rowCount();
                ModalSteps::click(log->btnClose);
            });
        steps.start();
        security->ShowAuditTrail();
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        // Sue's logon first logs Bob off, so the log shows three records, and opening the log
        // leaves none of its own.
        QCOMPARE(rows, 3); // Bob's logon, his logoff, Sue's logon
        QCOMPARE(security->queryAuditTrail({}, 0, 10).size(), size_t(3));
    }
};

QTEST_MAIN(TestAuditTrail)
#include "tst_audittrail.moc"
