#include "childprocess.h"
#include <Wardwright/exception.h>
#include <Wardwright/userstore.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using Wardwright::UserStore;

namespace {

const QString Key = QStringLiteral("\\Software\\Vendor\\Product\\UserTemplate");
constexpr int KilledValues = 200;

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
    QByteArray value = QByteArray::number(generation) + ':' + QByteArray::number(i) + ':';
    value.append(64 * 1024 - value.size(), char('a' + generation % 26));
    return value;
}

void writeGeneration(UserStore &store, int generation, int count)
{
    for (int i = 0; i < count; ++i)
        store.writeBinary(QStringLiteral("v%1").arg(i), generationValue(generation, i));
}

// Child roles, each on the store file given first:
//   "stall": commits generation 0, then writes generation 1 halfway in one transaction,
//            reports "ready" and waits to be killed;
//   "loop":  commits generation after generation, reporting each one's number.
int runChild(const QStringList &arguments)
{
    UserStore store(arguments.value(0));
    if (!store.openKey(Key, true))
        return 1;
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
    for (int generation = 1;; ++generation) {
        UserStore::Transaction transaction(store);
        writeGeneration(store, generation, KilledValues);
        transaction.commit();
        ChildProcess::say(QByteArray::number(generation));
    }
}

} // namespace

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

private:
    QString storePath() const { return m_dir->filePath(QStringLiteral("store.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUserStore::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestUserStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    UserStore::setDefaultLocation(storePath());
}

void TestUserStore::cleanup()
{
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
    QTest::newRow("binary, 3 MB") << "binary" << QByteArray(3 * 1024 * 1024, '\xA5') << 0;
    QTest::newRow("integer 0") << "integer" << QByteArray() << 0;
    QTest::newRow("integer -1") << "integer" << QByteArray() << -1;
    QTest::newRow("integer lowest") << "integer" << QByteArray() << std::numeric_limits<int>::min();
    QTest::newRow("integer highest") << "integer" << QByteArray() << std::numeric_limits<int>::max();
    QTest::newRow("string") << "string" << QByteArray("Supervisor\r\nUser \xE9") << 0;
    QTest::newRow("string, empty") << "string" << QByteArray() << 0;
}

void TestUserStore::valuesRoundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, integer);
    {
        UserStore store;
        QVERIFY(store.openKey(Key, true));
        QVERIFY(!store.valueExists(QStringLiteral("Value")));
        if (kind == QLatin1String("binary"))
            store.writeBinary(QStringLiteral("Value"), bytes);
        else if (kind == QLatin1String("integer"))
            store.writeInteger(QStringLiteral("Value"), integer);
        else
            store.writeString(QStringLiteral("Value"), bytes);
    }
    UserStore store; // a fresh connection reads what the first one committed
    QVERIFY(store.openKey(Key, false));
    QVERIFY(store.valueExists(QStringLiteral("value"))); // names ignore letter case
    if (kind == QLatin1String("binary"))
        QCOMPARE(store.readBinary(QStringLiteral("Value"), bytes.size()), bytes);
    else if (kind == QLatin1String("integer"))
        QCOMPARE(store.readInteger(QStringLiteral("Value")), integer);
    else
        QCOMPARE(store.readString(QStringLiteral("Value")), bytes);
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

    QTest::newRow("missing binary reads as empty") << "" << "binary" << 10 << QByteArray();
    QTest::newRow("missing integer throws") << "" << "integer" << 0 << QByteArray("throws");
    QTest::newRow("missing string reads as empty") << "" << "string" << 0 << QByteArray();
    QTest::newRow("binary of exactly the size") << "binary" << "binary" << 4 << QByteArray("a\0bc", 4);
    QTest::newRow("binary larger than the size throws") << "binary" << "binary" << 3 << QByteArray("throws");
    QTest::newRow("binary with no room throws") << "binary" << "binary" << 0 << QByteArray("throws");
    QTest::newRow("binary read of an integer throws") << "integer" << "binary" << 100 << QByteArray("throws");
    QTest::newRow("binary read of a string throws") << "string" << "binary" << 100 << QByteArray("throws");
    QTest::newRow("integer read of binary throws") << "binary" << "integer" << 0 << QByteArray("throws");
    QTest::newRow("integer read of a string throws") << "string" << "integer" << 0 << QByteArray("throws");
    QTest::newRow("integer") << "integer" << "integer" << 0 << QByteArray("7");
    QTest::newRow("string read of binary throws") << "binary" << "string" << 0 << QByteArray("throws");
    QTest::newRow("string read of an integer throws") << "integer" << "string" << 0 << QByteArray("throws");
    QTest::newRow("string stops at the first zero byte") << "string" << "string" << 0 << QByteArray("a");
}

void TestUserStore::readsOfMissingOrMismatchedValues()
{
    QFETCH(QString, stored);
    QFETCH(QString, read);
    QFETCH(int, maxSize);
    QFETCH(QByteArray, expected);

    UserStore store;
    QVERIFY(store.openKey(Key, true));
    const QString name = QStringLiteral("V");
    const QByteArray content("a\0bc", 4);
    if (stored == QLatin1String("binary"))
        store.writeBinary(name, content);
    else if (stored == QLatin1String("string"))
        store.writeString(name, content);
    else if (stored == QLatin1String("integer"))
        store.writeInteger(name, 7);

    auto answer = [&] {
        if (read == QLatin1String("binary"))
            return store.readBinary(name, maxSize);
        if (read == QLatin1String("integer"))
            return QByteArray::number(store.readInteger(name));
        return store.readString(name);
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
    QVERIFY(!store.openKey(QStringLiteral("\\A\\B\\C"), false));
    QVERIFY(store.openKey(QStringLiteral("\\A\\B\\C"), true));
    store.writeInteger(QStringLiteral("V"), 1);

    QVERIFY(store.openKey(QStringLiteral("\\A"), false));
    QVERIFY(store.openKey(QStringLiteral("\\A\\B"), false));
    QVERIFY(!store.valueExists(QStringLiteral("V"))); // values stay with their key
    // Letter case and the leading backslash do not matter.
    QVERIFY(store.openKey(QStringLiteral("a\\b\\c"), false));
    QCOMPARE(store.readInteger(QStringLiteral("V")), 1);
    QVERIFY(store.openKey(QStringLiteral("\\a\\B\\c"), true));
    QCOMPARE(store.readInteger(QStringLiteral("V")), 1);
}

void TestUserStore::refusesPathsThatNameTheRoot_data()
{
    QTest::addColumn<QString>("path");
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
    QVERIFY(store.openKey(QStringLiteral("\\A\\B"), true));
    store.writeInteger(QStringLiteral("V"), 5);

    QVERIFY(!store.openKey(path, true));
    QVERIFY(!store.deleteKey(path));
    // Nothing was removed and the key that was open stays open.
    QCOMPARE(store.readInteger(QStringLiteral("V")), 5);
    QVERIFY(store.openKey(QStringLiteral("\\A\\B"), false));
}

void TestUserStore::deleteKeyRemovesEverythingBelowAndNothingBeside()
{
    UserStore store;
    for (const char *path : {"\\S\\Key", "\\S\\Key\\Sub", "\\S\\Key\\Sub\\Deep", "\\S\\Key2", "\\S\\KeyOther", "\\S\\Ke",
                             "\\S\\Key]", "\\T\\Key"}) {
        QVERIFY(store.openKey(QString::fromLatin1(path), true));
        store.writeString(QStringLiteral("Path"), path);
    }
    QVERIFY(store.openKey(QStringLiteral("\\S\\Key\\Sub"), false));

    QVERIFY(store.deleteKey(QStringLiteral("\\s\\KEY")));
    for (const char *gone : {"\\S\\Key", "\\S\\Key\\Sub", "\\S\\Key\\Sub\\Deep"})
        QVERIFY2(!store.openKey(QString::fromLatin1(gone), false), gone);
    // The key that was open has gone: writing to it fails instead of reviving it.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, store.writeInteger(QStringLiteral("V"), 1));
    for (const char *kept : {"\\S", "\\S\\Key2", "\\S\\KeyOther", "\\S\\Ke", "\\S\\Key]", "\\T\\Key"}) {
        QVERIFY2(store.openKey(QString::fromLatin1(kept), false), kept);
        if (qstrcmp(kept, "\\S") != 0)
            QCOMPARE(store.readString(QStringLiteral("Path")), QByteArray(kept));
    }

    QVERIFY(!store.deleteKey(QStringLiteral("\\S\\Key")));
    QVERIFY(!store.deleteKey(QStringLiteral("\\Nowhere")));
    QVERIFY(store.deleteKey(QStringLiteral("S")));
    QVERIFY(!store.openKey(QStringLiteral("\\S\\Key2"), false));
    QVERIFY(store.openKey(QStringLiteral("\\T\\Key"), false));
}

void TestUserStore::transactionsCommitWholeOrNotAtAll()
{
    UserStore store;
    {
        UserStore::Transaction transaction(store);
        QVERIFY(store.openKey(Key, true));
        store.writeInteger(QStringLiteral("A"), 1);
        store.writeString(QStringLiteral("B"), "b");
    } // not committed
    QVERIFY(!store.openKey(QStringLiteral("\\Software"), false)); // the keys made went too

    {
        UserStore::Transaction outer(store);
        QVERIFY(store.openKey(Key, true));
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
    UserStore other;
    QVERIFY(other.openKey(Key, false));
    QCOMPARE(other.readInteger(QStringLiteral("A")), 1);
    QVERIFY(!other.valueExists(QStringLiteral("B")));
    QCOMPARE(other.readInteger(QStringLiteral("C")), 3);

    {
        UserStore::Transaction outer(store);
        store.writeInteger(QStringLiteral("A"), 10);
        UserStore::Transaction inner(store);
        store.writeInteger(QStringLiteral("C"), 30);
        inner.commit();
    } // the outer rollback takes the committed inner writes along
    QCOMPARE(other.readInteger(QStringLiteral("A")), 1);
    QCOMPARE(other.readInteger(QStringLiteral("C")), 3);
}

void TestUserStore::secondConnectionReadsWhileAWriteIsOpen()
{
    UserStore writer;
    QVERIFY(writer.openKey(Key, true));
    writer.writeBinary(QStringLiteral("T"), "old");

    UserStore reader;
    QVERIFY(reader.openKey(Key, false));
    UserStore::Transaction transaction(writer);
    writer.writeBinary(QStringLiteral("T"), "new");
    QCOMPARE(reader.readBinary(QStringLiteral("T"), 10), QByteArray("old"));
    transaction.commit();
    QCOMPARE(reader.readBinary(QStringLiteral("T"), 10), QByteArray("new"));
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
    QVERIFY(child.kill());

    UserStore store(storePath());
    QVERIFY(store.openKey(Key, false));
    const QByteArray first = store.readBinary(QStringLiteral("v0"), 64 * 1024);
    const int generation = first.left(first.indexOf(':')).toInt();
    if (mode == QLatin1String("stall"))
        QCOMPARE(generation, 0);
    else
        QVERIFY(generation >= committed);
    for (int i = 0; i < KilledValues; ++i)
        QCOMPARE(store.readBinary(QStringLiteral("v%1").arg(i), 64 * 1024), generationValue(generation, i));

    // The store takes new writes after the recovery.
    store.writeInteger(QStringLiteral("after"), 1);
    QCOMPARE(store.readInteger(QStringLiteral("after")), 1);
}

void TestUserStore::locationIsOverridable()
{
    QCOMPARE(UserStore().fileName(), storePath());
    UserStore::setDefaultLocation(QString());
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QCOMPARE(UserStore::defaultLocation(), standard + QStringLiteral("/wardwright/userstore.sqlite"));
    // A path given to the constructor wins over the default.
    const QString other = m_dir->filePath(QStringLiteral("sub/other.sqlite"));
    UserStore store(other);
    QCOMPARE(store.fileName(), other);
    QVERIFY(store.openKey(Key, true));
    QVERIFY(QFile::exists(other));
}

// Relative names mean the store's folder until the application names a folder of its own.
void TestUserStore::relativeFileNamesResolveInTheFileFolder()
{
    QCOMPARE(UserStore::filePath(QStringLiteral("UserTemplate")), m_dir->filePath(QStringLiteral("UserTemplate")));
    const QString own = m_dir->filePath(QStringLiteral("app/data"));
    UserStore::setFileFolder(own);
    QCOMPARE(UserStore::fileFolder(), own);
    QCOMPARE(UserStore::filePath(QStringLiteral("UserTemplate")), own + QStringLiteral("/UserTemplate"));
    QCOMPARE(UserStore::filePath(QStringLiteral("/abs/users.bin")), QStringLiteral("/abs/users.bin"));
    UserStore::setFileFolder(QString());
    QCOMPARE(UserStore::fileFolder(), m_dir->path());
}

void TestUserStore::unopenableStoreRefusesEverything()
{
    QFile blocker(m_dir->filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserStore store(m_dir->filePath(QStringLiteral("file/store.sqlite"))); // a folder that is a file
    QVERIFY(!store.errorString().isEmpty());
    QVERIFY(!store.openKey(Key, true));
    QVERIFY(!store.deleteKey(Key));
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, store.readString(QStringLiteral("V")));
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, UserStore::Transaction{store});
}

int main(int argc, char *argv[])
{
    return testMain<QCoreApplication, TestUserStore>(argc, argv, runChild);
}

#include "tst_userstore.moc"
