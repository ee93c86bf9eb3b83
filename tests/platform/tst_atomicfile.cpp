#include "atomicfile.h"
#include "exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Wardwright::replaceFileAtomically;

namespace {

QByteArray contentOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void createsAndReplacesLeavingNoTemporaryFile();
    void failureThrowsAndLeavesEverythingAsItWas();
};

void TestAtomicFile::createsAndReplacesLeavingNoTemporaryFile()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("UserTemplate"));
    replaceFileAtomically(name, QByteArray("first\0version", 13));
    QCOMPARE(contentOf(name), QByteArray("first\0version", 13));

    replaceFileAtomically(name, "2");
    QCOMPARE(contentOf(name), QByteArray("2"));
    replaceFileAtomically(name, QByteArray());
    QCOMPARE(QFileInfo(name).size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("UserTemplate")});
}

void TestAtomicFile::failureThrowsAndLeavesEverythingAsItWas()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("UserTemplate"));
    replaceFileAtomically(name, "old");

    // A folder in the way of the target: the new content is written, but the rename
    // fails, and the folder with its content stays.
    const QString folder = dir.filePath(QStringLiteral("taken"));
    QVERIFY(QDir().mkdir(folder));
    replaceFileAtomically(folder + QStringLiteral("/inside"), "kept");
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, replaceFileAtomically(folder, "new"));
    QCOMPARE(contentOf(folder + QStringLiteral("/inside")), QByteArray("kept"));
    // A missing folder for the target.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, replaceFileAtomically(dir.filePath(QStringLiteral("missing/UserTemplate")), "new"));

    // No temporary file is left behind, and the other file is untouched.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("UserTemplate")});
    QCOMPARE(contentOf(name), QByteArray("old"));
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
