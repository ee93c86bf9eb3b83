/*
 * Tests the private-file helpers on a POSIX system: writing new files with mode 0600, writing them
 * in pieces, moving a file into place, reading only regular files up to a size limit, and making
 * folders with mode 0700. init gives each test a fresh QTemporaryDir, and cleanup removes it.
 * modeOf uses lstat, so a symbolic link is judged by itself rather than by its target, which lets
 * the tests check that links under a file's name are replaced and never followed.
 */
#include <Wardwright/exception.h>
#include <Wardwright/privatefile_p.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace Wardwright;

namespace {

QByteArray contentOf(const QString &fileName)
{
    QFile file(fileName);
    // A failed open yields the marker text, so a comparison shows that the file could not be read
    // rather than matching empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    // Only the permission and special bits are kept, and a failed lstat yields 0, which none of
    // the expected modes equals.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

class TestPrivateFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void newFileIsPrivateAndReplacesWhateverHadItsName()
    {
        const QString name = m_dir->filePath(QStringLiteral("UserTemplate.new"));
        // The 13-byte content holds an embedded NUL, so a write cut short at a zero byte would
        // fail the comparison.
        writeNewPrivateFile(name, QByteArray("first\0version", 13));
        QCOMPARE(contentOf(name), QByteArray("first\0version", 13));
        QCOMPARE(modeOf(name), mode_t(0600));
        // Writing empty content over an existing file leaves a file of size 0.
        writeNewPrivateFile(name, QByteArray());
        QCOMPARE(QFileInfo(name).size(), 0);

        // A link planted under the name is removed, never written through.
        const QString target = m_dir->filePath(QStringLiteral("victim"));
        writeFile(target, "kept");
        QVERIFY(QFile::remove(name));
        QVERIFY(QFile::link(target, name));
        writeNewPrivateFile(name, "new");
        QCOMPARE(contentOf(target), QByteArray("kept"));
        QVERIFY(!QFileInfo(name).isSymLink());
        QCOMPARE(contentOf(name), QByteArray("new"));
    }

    // Content handed over in pieces lands whole; a producer that fails leaves no file.
    void fileWrittenInPieces()
    {
        const QString name = m_dir->filePath(QStringLiteral("UserTemplate.new"));
        // The empty piece between the other two adds nothing to the file.
        writeNewPrivateFileInPieces(name, [](const std::function<void(QByteArrayView)> &send) {
            send("first ");
            send(QByteArrayView());
            send("second");
        });
        QCOMPARE(contentOf(name), QByteArray("first second"));
        QCOMPARE(modeOf(name), mode_t(0600));
        QVERIFY_THROWS_EXCEPTION(Exception, writeNewPrivateFileInPieces(name, [](const std::function<void(QByteArrayView)> &send) {
            send("half");
            throw Exception("the producer failed");
        }));
        // When the producer throws, the exception reaches the caller and nothing is left under the
        // name, not even the half already sent.
        QVERIFY(!QFileInfo::exists(name));
    }

    void failuresNameTheFileAndTheReason()
    {
        const QString missing = m_dir->filePath(QStringLiteral("missing/UserTemplate"));
        try {
            writeNewPrivateFile(missing, "x");
            QFAIL("no exception");
        } catch (const Exception &e) {
            // The message gives the operation, the path and the system's reason.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cannot create file ") + missing + QStringLiteral(": No such file or directory"));
        }
        QVERIFY_THROWS_EXCEPTION(Exception, moveFileIntoPlace(missing, m_dir->filePath(QStringLiteral("to"))));
    }

    void moveReplacesALinkNotItsTarget()
    {
        const QString target = m_dir->filePath(QStringLiteral("victim"));
        const QString file = m_dir->filePath(QStringLiteral("UserTemplate"));
        writeFile(target, "kept");
        QVERIFY(QFile::link(target, file));
        writeNewPrivateFile(file + QStringLiteral(".new"), "new");
        // The move replaces the link itself, so the link's target keeps its content and no .new
        // file is left behind.
        moveFileIntoPlace(file + QStringLiteral(".new"), file);
        QCOMPARE(contentOf(target), QByteArray("kept"));
        QVERIFY(!QFileInfo(file).isSymLink());
        QCOMPARE(contentOf(file), QByteArray("new"));
        QVERIFY(!QFile::exists(file + QStringLiteral(".new")));
    }

    void onlyRegularFilesWithinTheLimitAreRead()
    {
        const QString file = m_dir->filePath(QStringLiteral("UserTemplate"));
        writeFile(file, "12345");
        QString error;
        // The limit is inclusive: a 5-byte file is read with a limit of 5, refused with a limit of
        // 4, and the error then gives its size.
        QCOMPARE(readRegularFile(file, 5, &error), std::optional<QByteArray>("12345"));
        QCOMPARE(readRegularFile(file, 4, &error), std::nullopt);
        QVERIFY(error.contains(u"5 bytes"));

        const QString fifo = m_dir->filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A FIFO, a device, a directory and a missing path are each refused, and each leaves the
        // reason expected in error.
        const std::pair<QString, QString> refused[] = {
            {fifo, QStringLiteral("not a regular file")},
            {QStringLiteral("/dev/zero"), QStringLiteral("not a regular file")},
            {m_dir->path(), QStringLiteral("not a regular file")},
            {m_dir->filePath(QStringLiteral("missing")), QStringLiteral("No such file or directory")},
        };
        for (const auto &[name, reason] : refused) {
            QCOMPARE(readRegularFile(name, 1 << 20, &error), std::nullopt);
            QCOMPARE(error, reason);
        }
    }

    void foldersMadeArePrivate()
    {
        const QString folder = m_dir->filePath(QStringLiteral("a/b"));
        // Every folder created along the path, here both a and b, gets mode 0700.
        QVERIFY(makePrivateFolder(folder));
        QCOMPARE(modeOf(m_dir->filePath(QStringLiteral("a"))), mode_t(0700));
        QCOMPARE(modeOf(folder), mode_t(0700));
        // Making an existing folder again succeeds, but a path below a regular file fails.
        QVERIFY(makePrivateFolder(folder));
        writeFile(m_dir->filePath(QStringLiteral("file")), "x");
        QVERIFY(!makePrivateFolder(m_dir->filePath(QStringLiteral("file/below"))));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_privatefile.moc"
