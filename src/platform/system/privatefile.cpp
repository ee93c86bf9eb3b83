/*
 * Wraps POSIX calls for user-private files. writeNewPrivateFileInPieces removes the old name,
 * creates the file exclusively, writes each piece, then syncs and closes it; moveFileIntoPlace is
 * the separate later step that renames it over the target and syncs the folder. Reading checks
 * type and size on the open descriptor before reading at most one byte past that size. Descriptor
 * closes descriptors on every exit, and FileLock polls flock until it wins or its deadline passes.
 */
#include <Wardwright/privatefile_p.h>

#include <Wardwright/exception.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Wardwright {

namespace {

std::string systemReason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void failOn(const std::string &what, const QString &fileName, int error)
{
    throw Exception(what + " " + fileName.toStdString() + ": " + systemReason(error));
}

// Closes a descriptor on every path out.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now, answering the error of close (0 when none).
    int close()
    {
        const int rc = ::close(m_fd);
        // Cleared even when close failed, so the destructor never closes the number a second time.
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

void syncFolderOf(const QString &fileName)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    // Syncing the folder makes a rename into it durable; when the folder cannot be opened, the
    // step is skipped without an error.
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get()); // a folder that cannot be synced still holds the rename
}

} // namespace

void writeNewPrivateFile(const QString &fileName, const QByteArray &data)
{
    writeNewPrivateFileInPieces(fileName, [&](const PieceSender &send) { send(data); });
}

void writeNewPrivateFileInPieces(const QString &fileName, const PieceProducer &produce)
{
    const QByteArray name = QFile::encodeName(fileName);
    // ENOENT is the empty case, with nothing there yet; unlink removes a link itself, never its
    // target.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        failOn("Cannot replace file", fileName, errno);
    Descriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        failOn("Cannot create file", fileName, errno);
    const auto send = [&](QByteArrayView piece) {
        const char *next = piece.data();
        qint64 left = piece.size();
        while (left > 0) {
            const ssize_t written = ::write(file.get(), next, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            // A write that returns 0 sets no errno, so it is reported as ENOSPC; a negative return
            // reports errno, EINTR having been retried above.
            if (written <= 0)
                failOn("Cannot write file", fileName, written < 0 ? errno : ENOSPC);
            next += written;
            left -= written;
        }
    };
    try {
        produce(send);
    } catch (...) {
        ::unlink(name.constData());
        throw;
    }
    // fsync's error wins over close's, and close always runs: fsync failing with EIO while close
    // succeeds reports EIO, and the file is removed.
    int error = ::fsync(file.get()) == 0 ? 0 : errno;
    if (const int closeError = file.close(); error == 0)
        error = closeError;
    if (error != 0) {
        ::unlink(name.constData());
        failOn("Cannot write file", fileName, error);
    }
}

void moveFileIntoPlace(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Exception("Cannot move file " + from.toStdString() + " to " + to.toStdString() + ": " + systemReason(errno));
    syncFolderOf(to);
}

bool readRegularFileInPieces(const QString &fileName, qint64 maxSize, QString *error,
                             const std::function<void(QByteArrayView piece)> &receive)
{
    const auto refuse = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Non-blocking, so that a FIFO planted under the name cannot hold the open.
    Descriptor file(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return refuse(QStringLiteral("not a regular file"));
    if (status.st_size > maxSize)
        return refuse(QStringLiteral("the file holds %1 bytes, more than the %2 expected").arg(status.st_size).arg(maxSize));

    // Up to one byte more than the file holds, to see a file that grows while it is read.
    constexpr qint64 PieceSize = 1 << 20;
    // A 10-byte file gets an 11-byte buffer; a 3 MiB file gets a 1 MiB buffer, reused for every
    // read.
    QByteArray buffer(qsizetype(std::min<qint64>(PieceSize, qint64(status.st_size) + 1)), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // Reads never pass size + 1 bytes in total. For a 10-byte file: 11 wanted, 10 got; then 1
        // wanted, and 0 got ends with true; if the file grew, 1 got makes the total 11 and the
        // read is refused.
        const qint64 wanted = std::min<qint64>(buffer.size(), qint64(status.st_size) + 1 - total);
        const ssize_t got = ::read(file.get(), buffer.data(), size_t(wanted));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            return true;
        total += got;
        if (total > status.st_size)
            return refuse(QStringLiteral("the file changed while it was read"));
        receive(QByteArrayView(buffer.constData(), got));
    }
}

std::optional<QByteArray> readRegularFile(const QString &fileName, qint64 maxSize, QString *error)
{
    QByteArray data;
    if (!readRegularFileInPieces(fileName, maxSize, error, [&](QByteArrayView piece) { data.append(piece); }))
        return std::nullopt;
    return data;
}

bool makePrivateFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    // For /a/b the parents /a and then / are checked first; the comparison stops at a path that is
    // its own parent.
    if (parent != absolute && !makePrivateFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(absolute).constData(), 0700) == 0 || errno == EEXIST;
}

FileLock::FileLock(const QString &lockName, int timeoutMs)
{
    // No O_EXCL: an existing lock file is reused, while O_NOFOLLOW makes open fail on a symbolic
    // link.
    m_fd = ::open(QFile::encodeName(lockName).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        failOn("Cannot open lock file", lockName, errno);
    // flock() has no time-out of its own: try, and wait a little between tries.
    const QDeadlineTimer deadline(timeoutMs);
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // EINTR is retried like EWOULDBLOCK. A timeoutMs of 0 gives a deadline already expired, so
        // a held lock fails at once; a negative one never expires; 1000 retries about every 2 ms
        // for a second.
        if ((error != EWOULDBLOCK && error != EINTR) || deadline.hasExpired()) {
            ::close(m_fd);
            failOn("Cannot lock file", lockName, error);
        }
        QThread::msleep(2);
    }
}

FileLock::~FileLock()
{
    ::close(m_fd); // releases the lock
}

} // namespace Wardwright
