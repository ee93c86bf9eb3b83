/*
 * Tests a store of backslash-separated keys holding binary, integer and string values in an SQLite
 * file, along with its nested transactions, its recovery after a writer process is killed, its
 * location rules and its failures. Each test gets a fresh temporary folder, and init makes that
 * folder's store.sqlite the default location, so a UserStore built without a path uses it. Tests
 * that need a second process start a ChildProcess, which runs runChild with the store path and a
 * role. The child then stalls mid-transaction, commits in a loop, holds the write lock or keeps
 * the file open, and reports by line. Several tests also write the file through raw SQL or swap
 * its side files for folders or read-only files. They check that such failures throw with a reason
 * instead of reading as absent.
 */
#include "childprocess.h"
#include <Wardwright/exception.h>
#include <Wardwright/userstore.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <sqlite3.h>
#include <unistd.h>

using Wardwright::UserStore;

namespace {

// A four-level path shared by most tests and by the child; createKey makes it together with every
// key above it.
const QString Key = QStringLiteral("\\Software\\Vendor\\Product\\UserTemplate");
// The number of values in each generation: 200 values of 64 KiB each is 12.5 MiB in one
// transaction.
constexpr int KilledValues = 200;

// Yields the 256 byte values 0 to 255 in order, so a binary round trip shows that no byte, zero
// included, is changed or dropped.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// The value a writer of the given generation stores under "v<i>": large enough that a
// transaction of them outgrows SQLite's page cache and spills into the log file.
QByteArray generationValue(int generation, int i)
{
    // Example: generation 3, index 12 gives the prefix "3:12:" (5 bytes) followed by 65531 copies
    // of 'd', for exactly 65536 bytes. The fill letter follows generation % 26, so two generations
    // differ in the whole body as well as the prefix.
    QByteArray value = QByteArray::number(generation) + ':' + QByteArray::number(i) + ':';
    value.append(64 * 1024 - value.size(), char('a' + generation % 26));
    return value;
}

// Runs SQL on the store file directly, for what the store's own interface never writes.
void runSql(const QString &storePath, const char *sql)
{
    // The result code is kept until after sqlite3_close, so the connection is closed even when the
    // SQL fails. A failed QCOMPARE returns only from this helper while marking the test failed.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

// Writes v0 to v(count-1) into whichever key the store has open, each with that generation's
// content.
void writeGeneration(UserStore &store, int generation, int count)
{
    for (int i = 0; i < count; ++i)
        store.writeBinary(QStringLiteral("v%1").arg(i), generationValue(generation, i));
}

// Child roles, each on the store file given first:
//   "stall": commits generation 0, then writes generation 1 halfway in one transaction,
//            reports "ready" and waits to be killed;
//   "loop":  commits generation after generation, reporting each one's number;
//   "lock":  takes the write lock, reports "locked" and holds it until the parent ends;
//   "keep":  keeps the store open, and so its side files, reporting "open", until the
//            parent ends.
int runChild(const QStringList &arguments)
{
    // arguments.value(0) is the store path. createKey also opens Key, so every later write and
    // read in the child goes to that key.
    UserStore store(arguments.value(0));
    store.createKey(Key);
    if (arguments.value(1) == QLatin1String("lock") || arguments.value(1) == QLatin1String("keep")) {
        // Only the "lock" role emplaces a transaction; "keep" just holds the connection. The read
        // of V makes the connection use the store before it reports.
        std::optional<UserStore::Transaction> transaction;
        if (arguments.value(1) == QLatin1String("lock"))
            transaction.emplace(store);
        store.readInteger(QStringLiteral("V"));
        ChildProcess::say(transaction ? "locked" : "open");
        ChildProcess::waitForParent();
        return 0;
    }
    // Generation 0 is committed in full first. The second transaction writes only 100 of the 200
    // values and is never committed, so the parent must find generation 0 unchanged after the
    // kill.
    if (arguments.value(1) == QLatin1String("stall")) {
        UserStore::Transaction first(store);
        writeGeneration(store, 0, KilledValues);
        first.commit();
        UserStore::Transaction transaction(store);
        writeGeneration(store, 1, KilledValues / 2);
        ChildProcess::say("ready");
        ChildProcess::waitForParent();
        return 0;
    }
    // Runs until killed. Each number is reported only after its commit returns, so any number the
    // parent reads belongs to a committed generation.
    for (int generation = 1;; ++generation) {
        UserStore::Transaction transaction(store);
        writeGeneration(store, generation, KilledValues);
        transaction.commit();
        ChildProcess::say(QByteArray::number(generation));
    }
}

} // namespace

// Each test slot runs between init and cleanup, so it starts with an empty store in a folder of
// its own.
class TestUserStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void readsOfMissingOrMismatchedValues_data();
    void readsOfMissingOrMismatchedValues();
    void openingCreatesKeysAndTheKeysAbove();
    void refusesPathsThatNameTheRoot_data();
    void refusesPathsThatNameTheRoot();
    void deleteKeyRemovesEverythingBelowAndNothingBeside();
    void transactionsCommitWholeOrNotAtAll();
    void secondConnectionReadsWhileAWriteIsOpen();
    void killedWriterLeavesAllOrNothing_data();
    void killedWriterLeavesAllOrNothing();
    void locationIsOverridable();
    void relativeFileNamesResolveInTheFileFolder();
    void unopenableStoreRefusesEverything();
    void keyHoldsValuesOrNot();
    void failuresAreNeverAbsence_data();
    void failuresAreNeverAbsence();

private:
    // The same path that init sets as the default location.
    QString storePath() const { return m_dir->filePath(QStringLiteral("store.sqlite")); }

    // Recreated by each init and destroyed by each cleanup, which deletes the store together with
    // its side files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUserStore::initTestCase()
{
    // Redirects QStandardPaths to test locations, so locationIsOverridable compares against a path
    // outside the user's real configuration.
    QStandardPaths::setTestModeEnabled(true);
}

void TestUserStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // From here on, a UserStore built without a path opens this test's file.
    UserStore::setDefaultLocation(storePath());
}

void TestUserStore::cleanup()
{
    // Clears the default while the folder still exists; the next init sets a new one.
    UserStore::setDefaultLocation(QString());
    m_dir.reset();
}

void TestUserStore::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("integer");

    QTest::newRow("binary, empty") << "binary" << QByteArray() << 0;
    QTest::newRow("binary, every byte value") << "binary" << allBytes() << 0;
    // 3 MiB of 0xA5 bytes checks that a large blob comes back whole.
    QTest::newRow("binary, 3 MB") << "binary" << QByteArray(3 * 1024 * 1024, '\xA5') << 0;
    QTest::newRow("integer 0") << "integer" << QByteArray() << 0;
    QTest::newRow("integer -1") << "integer" << QByteArray() << -1;
    QTest::newRow("integer lowest") << "integer" << QByteArray() << std::numeric_limits<int>::min();
    QTest::newRow("integer highest") << "integer" << QByteArray() << std::numeric_limits<int>::max();
    // The string holds CR LF and a non-ASCII byte; the round trip needs the same bytes back.
    QTest::newRow("string") << "string" << QByteArray("Supervisor\r\nUser \xE9") << 0;
    QTest::newRow("string, empty") << "string" << QByteArray() << 0;
}

// The value is written by one connection inside a block that ends before a second connection reads
// it. The test then deletes the value.
void TestUserStore::valuesRoundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, integer);
    {
        UserStore store;
        store.createKey(Key);
        // A freshly created key holds no value under this name.
        QVERIFY(!store.valueExists(QStringLiteral("Value")));
        if (kind == QLatin1String("binary"))
            store.writeBinary(QStringLiteral("Value"), bytes);
        else if (kind == QLatin1String("integer"))
            store.writeInteger(QStringLiteral("Value"), integer);
        else
            store.writeString(QStringLiteral("Value"), bytes);
    }
    UserStore store; // a fresh connection reads what the first one committed
    QCOMPARE(store.openKey(Key), UserStore::Presence::Found);
    QVERIFY(store.valueExists(QStringLiteral("value"))); // names ignore letter case
    if (kind == QLatin1String("binary"))
        QCOMPARE(store.readBinary(QStringLiteral("Value"), bytes.size()).value(), bytes);
    else if (kind == QLatin1String("integer"))
        QCOMPARE(store.readInteger(QStringLiteral("Value")).value(), integer);
    else
        QCOMPARE(store.readString(QStringLiteral("Value")).value(), bytes);
    // Deleted, whatever its letter case; a second delete finds nothing and is no error.
    store.deleteValue(QStringLiteral("VALUE"));
    QVERIFY(!store.valueExists(QStringLiteral("Value")));
    store.deleteValue(QStringLiteral("Value"));
}

void TestUserStore::readsOfMissingOrMismatchedValues_data()
{
    // stored: nothing, or the kind written (with 4 bytes of content, or 7 as an integer);
    // read: the kind read, with the size given to readBinary;
    // expected: the answer (an integer as its decimal text), or "throws".
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<QByteArray>("expected");

    // maxSize matters only for binary reads; the integer and string rows pass 0.
    QTest::newRow("missing binary is absent") << "" << "binary" << 10 << QByteArray("absent");
    QTest::newRow("missing integer is absent") << "" << "integer" << 0 << QByteArray("absent");
    QTest::newRow("missing string is absent") << "" << "string" << 0 << QByteArray("absent");
    // A found empty value yields an empty array, which is different from the "absent" marker.
    QTest::newRow("empty binary is found") << "empty binary" << "binary" << 0 << QByteArray();
    // content is "a\0bc", 4 bytes. It fits a size of 4 exactly, while 3 or 0 make the read throw
    // rather than cut it short.
    QTest::newRow("binary of exactly the size") << "binary" << "binary" << 4 << QByteArray("a\0bc", 4);
    QTest::newRow("binary larger than the size throws") << "binary" << "binary" << 3 << QByteArray("throws");
    QTest::newRow("binary with no room throws") << "binary" << "binary" << 0 << QByteArray("throws");
    QTest::newRow("binary read of an integer throws") << "integer" << "binary" << 100 << QByteArray("throws");
    QTest::newRow("binary read of a string throws") << "string" << "binary" << 100 << QByteArray("throws");
    QTest::newRow("integer read of binary throws") << "binary" << "integer" << 0 << QByteArray("throws");
    QTest::newRow("integer read of a string throws") << "string" << "integer" << 0 << QByteArray("throws");
    QTest::newRow("integer") << "integer" << "integer" << 0 << QByteArray("7");
    // What another writer of the file may leave under the integer kind.
    QTest::newRow("integer beyond 32 bits throws") << "integer 2^40" << "integer" << 0 << QByteArray("throws");
    QTest::newRow("integer held as text throws") << "integer as text" << "integer" << 0 << QByteArray("throws");
    QTest::newRow("string read of binary throws") << "binary" << "string" << 0 << QByteArray("throws");
    QTest::newRow("string read of an integer throws") << "integer" << "string" << 0 << QByteArray("throws");
    // The string written is "a\0bc", so the read returns only "a".
    QTest::newRow("string stops at the first zero byte") << "string" << "string" << 0 << QByteArray("a");
}

void TestUserStore::readsOfMissingOrMismatchedValues()
{
    QFETCH(QString, stored);
    QFETCH(QString, read);
    QFETCH(int, maxSize);
    QFETCH(QByteArray, expected);

    UserStore store;
    store.createKey(Key);
    const QString name = QStringLiteral("V");
    // The zero byte at index 1 makes the string reads and the binary reads differ.
    const QByteArray content("a\0bc", 4);
    if (stored == QLatin1String("binary"))
        store.writeBinary(name, content);
    else if (stored == QLatin1String("empty binary"))
        store.writeBinary(name, QByteArray());
    else if (stored == QLatin1String("string"))
        store.writeString(name, content);
    else if (stored.startsWith(QLatin1String("integer")))
        store.writeInteger(name, 7);
    // Rewrites data in every row of entries behind the store's back, putting 2^40 or text where
    // writeInteger would put a 32-bit integer.
    if (stored == QLatin1String("integer 2^40"))
        runSql(storePath(), "UPDATE entries SET data = 1099511627776");
    else if (stored == QLatin1String("integer as text"))
        runSql(storePath(), "UPDATE entries SET data = 'seven'");

    // Turns each read into bytes: absent becomes "absent" and an integer becomes its decimal text,
    // so one comparison serves every row.
    auto answer = [&]() -> QByteArray {
        std::optional<QByteArray> value;
        if (read == QLatin1String("binary")) {
            value = store.readBinary(name, maxSize);
        } else if (read == QLatin1String("integer")) {
            if (const std::optional<qint32> integer = store.readInteger(name))
                value = QByteArray::number(*integer);
        } else {
            value = store.readString(name);
        }
        // A found empty value stays empty; only std::nullopt becomes "absent".
        return value.value_or("absent");
    };
    if (expected == "throws")
        QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, answer());
    else
        QCOMPARE(answer(), expected);
}

void TestUserStore::openingCreatesKeysAndTheKeysAbove()
{
    UserStore store;
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, store.writeInteger(QStringLiteral("V"), 1)); // no key open
    // openKey does not create the key. createKey then makes \A, \A\B and \A\B\C and leaves \A\B\C
    // open for the write.
    QCOMPARE(store.openKey(QStringLiteral("\\A\\B\\C")), UserStore::Presence::Absent);
    store.createKey(QStringLiteral("\\A\\B\\C"));
    store.writeInteger(QStringLiteral("V"), 1);

    QCOMPARE(store.openKey(QStringLiteral("\\A")), UserStore::Presence::Found);
    QCOMPARE(store.openKey(QStringLiteral("\\A\\B")), UserStore::Presence::Found);
    QVERIFY(!store.valueExists(QStringLiteral("V"))); // values stay with their key
    // Letter case and the leading backslash do not matter.
    QCOMPARE(store.openKey(QStringLiteral("a\\b\\c")), UserStore::Presence::Found);
    QCOMPARE(store.readInteger(QStringLiteral("V")).value(), 1);
    // Creating an existing key under other letter case opens it and keeps its values.
    store.createKey(QStringLiteral("\\a\\B\\c"));
    QCOMPARE(store.readInteger(QStringLiteral("V")).value(), 1);
}

void TestUserStore::refusesPathsThatNameTheRoot_data()
{
    QTest::addColumn<QString>("path");
    // Every row is either empty or has an empty name between backslashes; all three key calls must
    // refuse it.
    QTest::newRow("empty") << QString();
    QTest::newRow("lone backslash") << QStringLiteral("\\");
    QTest::newRow("two backslashes") << QStringLiteral("\\\\");
    QTest::newRow("empty name inside") << QStringLiteral("\\A\\\\B");
    QTest::newRow("trailing backslash") << QStringLiteral("\\A\\");
}

void TestUserStore::refusesPathsThatNameTheRoot()
{
    QFETCH(QString, path);
    UserStore store;
    // A key is open and holds a value, so the test can show that each refused call changed
    // neither.
    store.createKey(QStringLiteral("\\A\\B"));
    store.writeInteger(QStringLiteral("V"), 5);

    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, store.openKey(path));
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, store.createKey(path));
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, store.deleteKey(path));
    // Nothing was removed and the key that was open stays open.
    QCOMPARE(store.readInteger(QStringLiteral("V")).value(), 5);
    QCOMPARE(store.openKey(QStringLiteral("\\A\\B")), UserStore::Presence::Found);
}

void TestUserStore::deleteKeyRemovesEverythingBelowAndNothingBeside()
{
    UserStore store;
    // The siblings Key2, KeyOther, Key] and Ke share leading text with Key, and \T\Key has the
    // same last name. Deletion must follow whole names in the path, not text prefixes.
    for (const char *path : {"\\S\\Key", "\\S\\Key\\Sub", "\\S\\Key\\Sub\\Deep", "\\S\\Key2", "\\S\\KeyOther", "\\S\\Ke",
                             "\\S\\Key]", "\\T\\Key"}) {
        store.createKey(QString::fromLatin1(path));
        // Each key stores its own path, so the later loop can tell that each kept key still holds
        // its own value.
        store.writeString(QStringLiteral("Path"), path);
    }
    // Opens a key below the one about to be deleted.
    QCOMPARE(store.openKey(QStringLiteral("\\S\\Key\\Sub")), UserStore::Presence::Found);

    // The path is given in other letter case than at creation and still matches.
    QCOMPARE(store.deleteKey(QStringLiteral("\\s\\KEY")), UserStore::Presence::Found);
    for (const char *gone : {"\\S\\Key", "\\S\\Key\\Sub", "\\S\\Key\\Sub\\Deep"})
        QVERIFY2(store.openKey(QString::fromLatin1(gone)) == UserStore::Presence::Absent, gone);
    // The key that was open has gone: writing to it fails instead of reviving it.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, store.writeInteger(QStringLiteral("V"), 1));
    for (const char *kept : {"\\S", "\\S\\Key2", "\\S\\KeyOther", "\\S\\Ke", "\\S\\Key]", "\\T\\Key"}) {
        QVERIFY2(store.openKey(QString::fromLatin1(kept)) == UserStore::Presence::Found, kept);
        // \S was created only as a parent and holds no Path value.
        if (qstrcmp(kept, "\\S") != 0)
            QCOMPARE(store.readString(QStringLiteral("Path")).value(), QByteArray(kept));
    }

    // A second delete finds nothing. "S" without the leading backslash still names \S, which takes
    // Key2 and the rest with it but leaves \T.
    QCOMPARE(store.deleteKey(QStringLiteral("\\S\\Key")), UserStore::Presence::Absent);
    QCOMPARE(store.deleteKey(QStringLiteral("\\Nowhere")), UserStore::Presence::Absent);
    QCOMPARE(store.deleteKey(QStringLiteral("S")), UserStore::Presence::Found);
    QCOMPARE(store.openKey(QStringLiteral("\\S\\Key2")), UserStore::Presence::Absent);
    QCOMPARE(store.openKey(QStringLiteral("\\T\\Key")), UserStore::Presence::Found);
}

// Checks rollback on destruction, nested transactions, a second commit that throws, and an outer
// rollback that undoes an inner commit.
void TestUserStore::transactionsCommitWholeOrNotAtAll()
{
    UserStore store;
    {
        UserStore::Transaction transaction(store);
        store.createKey(Key);
        store.writeInteger(QStringLiteral("A"), 1);
        store.writeString(QStringLiteral("B"), "b");
    } // not committed
    // Even the parent keys made by createKey were rolled back.
    QCOMPARE(store.openKey(QStringLiteral("\\Software")), UserStore::Presence::Absent); // the keys made went too

    {
        UserStore::Transaction outer(store);
        store.createKey(Key);
        store.writeInteger(QStringLiteral("A"), 1);
        {
            UserStore::Transaction inner(store);
            store.writeInteger(QStringLiteral("B"), 2);
        } // the inner writes alone are undone
        {
            UserStore::Transaction inner(store);
            store.writeInteger(QStringLiteral("C"), 3);
            inner.commit();
        }
        outer.commit();
        QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, outer.commit());
    }
    // A separate connection sees only what has been committed to the file.
    UserStore other;
    QCOMPARE(other.openKey(Key), UserStore::Presence::Found);
    QCOMPARE(other.readInteger(QStringLiteral("A")).value(), 1);
    QVERIFY(!other.valueExists(QStringLiteral("B")));
    QCOMPARE(other.readInteger(QStringLiteral("C")).value(), 3);

    {
        UserStore::Transaction outer(store);
        store.writeInteger(QStringLiteral("A"), 10);
        UserStore::Transaction inner(store);
        store.writeInteger(QStringLiteral("C"), 30);
        inner.commit();
    } // the outer rollback takes the committed inner writes along
    QCOMPARE(other.readInteger(QStringLiteral("A")).value(), 1);
    QCOMPARE(other.readInteger(QStringLiteral("C")).value(), 3);
}

// The reader keeps seeing the last committed value while the writer's transaction is open, and
// sees the new one right after the commit.
void TestUserStore::secondConnectionReadsWhileAWriteIsOpen()
{
    UserStore writer;
    writer.createKey(Key);
    writer.writeBinary(QStringLiteral("T"), "old");

    UserStore reader;
    QCOMPARE(reader.openKey(Key), UserStore::Presence::Found);
    UserStore::Transaction transaction(writer);
    writer.writeBinary(QStringLiteral("T"), "new");
    QCOMPARE(reader.readBinary(QStringLiteral("T"), 10).value(), QByteArray("old"));
    transaction.commit();
    QCOMPARE(reader.readBinary(QStringLiteral("T"), 10).value(), QByteArray("new"));
}

void TestUserStore::killedWriterLeavesAllOrNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("killed inside a transaction") << "stall";
    QTest::newRow("killed while committing in a loop") << "loop";
}

void TestUserStore::killedWriterLeavesAllOrNothing()
{
    QFETCH(QString, mode);
    // The arguments follow what runChild reads: the store path first, then the role.
    ChildProcess child({storePath(), mode});
    int committed = 0;
    if (mode == QLatin1String("stall")) {
        QCOMPARE(child.readLine(), QByteArray("ready"));
    } else {
        // Let a few generations pass, then kill the writer wherever it is.
        for (int i = 0; i < 3; ++i)
            committed = child.readLine().toInt();
        QVERIFY(committed > 0);
    }
    // The child dies without running destructors, so no rollback or commit of its own finishes the
    // open transaction.
    QVERIFY(child.kill());

    // A new connection opens the file the killed writer left behind.
    UserStore store(storePath());
    QCOMPARE(store.openKey(Key), UserStore::Presence::Found);
    // The generation is read from v0's prefix: "5:0:…" gives 5.
    const QByteArray first = store.readBinary(QStringLiteral("v0"), 64 * 1024).value();
    const int generation = first.left(first.indexOf(':')).toInt();
    if (mode == QLatin1String("stall"))
        QCOMPARE(generation, 0);
    else
        QVERIFY(generation >= committed);
    // All 200 values must belong to the same generation. A mix would mean a commit was applied in
    // part.
    for (int i = 0; i < KilledValues; ++i)
        QCOMPARE(store.readBinary(QStringLiteral("v%1").arg(i), 64 * 1024).value(), generationValue(generation, i));

    // The store takes new writes after the recovery.
    store.writeInteger(QStringLiteral("after"), 1);
    QCOMPARE(store.readInteger(QStringLiteral("after")).value(), 1);
}

void TestUserStore::locationIsOverridable()
{
    // init set the default to this test's store.sqlite.
    QCOMPARE(UserStore().fileName(), storePath());
    UserStore::setDefaultLocation(QString());
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // With the default cleared, the location falls back to wardwright/userstore.sqlite under the
    // generic configuration folder, which test mode keeps under test paths.
    QCOMPARE(UserStore::defaultLocation(), standard + QStringLiteral("/wardwright/userstore.sqlite"));
    // A path given to the constructor wins over the default.
    const QString other = m_dir->filePath(QStringLiteral("sub/other.sqlite"));
    // The sub folder does not exist beforehand, so the file check also shows that the store
    // creates it.
    UserStore store(other);
    QCOMPARE(store.fileName(), other);
    store.createKey(Key);
    QVERIFY(QFile::exists(other));
}

// Relative names mean the store's folder until the application names a folder of its own.
void TestUserStore::relativeFileNamesResolveInTheFileFolder()
{
    // A relative name resolves in the folder of the default store file, which here is the
    // temporary folder.
    QCOMPARE(UserStore::filePath(QStringLiteral("UserTemplate")), m_dir->filePath(QStringLiteral("UserTemplate")));
    const QString own = m_dir->filePath(QStringLiteral("app/data"));
    UserStore::setFileFolder(own);
    QCOMPARE(UserStore::fileFolder(), own);
    QCOMPARE(UserStore::filePath(QStringLiteral("UserTemplate")), own + QStringLiteral("/UserTemplate"));
    // An absolute name is returned unchanged even while a folder is set.
    QCOMPARE(UserStore::filePath(QStringLiteral("/abs/users.bin")), QStringLiteral("/abs/users.bin"));
    UserStore::setFileFolder(QString());
    // Clearing the folder falls back to the store file's folder.
    QCOMPARE(UserStore::fileFolder(), m_dir->path());
}

void TestUserStore::unopenableStoreRefusesEverything()
{
    // A plain file named "file" stands where the store's folder would be, so the store file cannot
    // be created.
    QFile blocker(m_dir->filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserStore store(m_dir->filePath(QStringLiteral("file/store.sqlite"))); // a folder that is a file
    // Construction does not throw; the failure shows up in errorString.
    QVERIFY(!store.errorString().isEmpty());
    for (const auto &operation : std::initializer_list<std::function<void()>>{
             [&] { store.openKey(Key); }, [&] { store.createKey(Key); }, [&] { store.deleteKey(Key); },
             [&] { store.readString(QStringLiteral("V")); }}) {
        try {
            operation();
            QFAIL("no exception");
        } catch (const Wardwright::Exception &e) {
            QVERIFY2(QByteArray(e.what()).contains("not open"), e.what()); // with the reason
        }
    }
    // Even starting a transaction on the unopened store throws.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, UserStore::Transaction{store});
}

void TestUserStore::keyHoldsValuesOrNot()
{
    UserStore store;
    store.createKey(Key);
    store.createKey(Key + QStringLiteral("\\Below"));
    // createKey left Below open, so V lands there and not in Key.
    store.writeInteger(QStringLiteral("V"), 1);
    QCOMPARE(store.openKey(Key), UserStore::Presence::Found);
    QVERIFY(!store.holdsValues()); // a key below holds values, this one none
    // An empty binary value still counts as held.
    store.writeBinary(QStringLiteral("Empty"), QByteArray());
    QVERIFY(store.holdsValues());
}

void TestUserStore::failuresAreNeverAbsence_data()
{
    // Each row makes the store fail some way once a key with a value is stored; reads and
    // writes then answer the value or throw with the reason, never "absent".
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("reason");
    // reason is text the exception must contain. readable says whether opening Key and reading V
    // must still succeed under that failure.
    QTest::newRow("write lock held by another process") << "lock" << true << QByteArray("database is locked");
    QTest::newRow("shared-memory side file read-only") << "-shm" << true << QByteArray("readonly");
    QTest::newRow("log side file read-only") << "-wal" << true << QByteArray("readonly");
    QTest::newRow("shared-memory side file a folder") << "-shm folder" << true << QByteArray("readonly database");
    QTest::newRow("log side file a folder") << "-wal folder" << false << QByteArray("unable to open");
}

void TestUserStore::failuresAreNeverAbsence()
{
    QFETCH(QString, failure);
    QFETCH(bool, readable);
    QFETCH(QByteArray, reason);
    {
        UserStore store;
        store.createKey(Key);
        store.writeInteger(QStringLiteral("V"), 7);
    }
    // With a busy timeout of 0, a locked store fails at once instead of waiting. The scope guard
    // sets 10000 again on every exit, QSKIP included.
    UserStore::setBusyTimeout(0);
    const auto restore = qScopeGuard([] { UserStore::setBusyTimeout(10000); });
    // Another process holds the lock, or keeps the side files while their mode changes
    // (one process shares its open files among its connections).
    // A folder in a side file's place cannot be opened by anyone; a read-only mode does not
    // hold back the superuser.
    std::optional<ChildProcess> holder;
    if (failure.endsWith(QLatin1String(" folder"))) {
        // section takes "-shm" or "-wal", so the folder is named after that side file. mkdir
        // succeeds only when the first store left no side file of that name.
        QVERIFY(QDir().mkdir(storePath() + failure.section(u' ', 0, 0)));
    } else {
        if (failure != QLatin1String("lock") && ::geteuid() == 0)
            QSKIP("file modes do not hold back the superuser");
        // The "lock" row runs even as superuser, since a held lock does not depend on file modes.
        const bool lock = failure == QLatin1String("lock");
        // The holder is started before the mode change and reports before the test goes on, so its
        // connection is open when the side file turns read-only.
        holder.emplace(QStringList{storePath(), lock ? QStringLiteral("lock") : QStringLiteral("keep")});
        QCOMPARE(holder->readLine(), lock ? QByteArray("locked") : QByteArray("open"));
        if (!lock)
            QVERIFY(QFile::setPermissions(storePath() + failure, QFile::ReadOwner));
    }

    UserStore store;
    // Returns "no failure" or the exception text, so every outcome is compared as bytes.
    const auto failsWithReason = [&](const std::function<void()> &operation) {
        try {
            operation();
            return QByteArray("no failure");
        } catch (const Wardwright::Exception &e) {
            return QByteArray(e.what());
        }
    };
    // Absence and a wrong value are raised as exceptions of their own, so neither can pass as "no
    // failure".
    const QByteArray opened = failsWithReason([&] {
        if (store.openKey(Key) != UserStore::Presence::Found)
            throw Wardwright::Exception("absent");
        if (store.readInteger(QStringLiteral("V")) != 7)
            throw Wardwright::Exception("read wrong");
    });
    if (readable)
        QCOMPARE(opened, QByteArray("no failure"));
    else
        QVERIFY2(opened.contains(reason), opened);
    // Both writes, creating a key below Key and deleting Key, must fail with the row's reason.
    for (const auto &write : std::initializer_list<std::function<void()>>{
             [&] { store.createKey(Key + QStringLiteral("\\New")); }, [&] { store.deleteKey(Key); }}) {
        const QByteArray answer = failsWithReason(write);
        QVERIFY2(answer.contains(reason), answer);
    }
}

int main(int argc, char *argv[])
{
    // runChild is handed over as the code a child process runs for the roles above.
    return testMain<QCoreApplication, TestUserStore>(argc, argv, runChild);
}

#include "tst_userstore.moc"
