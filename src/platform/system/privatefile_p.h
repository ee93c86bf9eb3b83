#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace Wardwright {

// Content handed on a piece at a time: a producer calls send with each piece, in order, so
// that the content is never held whole.
using PieceSender = std::function<void(QByteArrayView piece)>;
using PieceProducer = std::function<void(const PieceSender &send)>;

// Files private to the user: created 0600, never written through a symbolic link, read
// only when they are regular files. The steps are apart so that a caller can stage a file,
// commit what refers to it elsewhere, and only then move it into place.

// Creates fileName anew holding data, mode 0600, and syncs it to disk. Whatever had that
// name before (a file or a link planted there) is removed first, never followed: the file
// is created exclusively, so a link made in the meantime makes the call fail instead.
// Throws Exception naming the file and the system's reason.
WARDWRIGHT_PLATFORM_EXPORT void writeNewPrivateFile(const QString &fileName, const QByteArray &data);
// The same for content that produce hands on a piece at a time. A throw of produce removes
// the file again.
WARDWRIGHT_PLATFORM_EXPORT void writeNewPrivateFileInPieces(const QString &fileName, const PieceProducer &produce);

// Renames from over to in one step (a link at to is replaced, not followed) and syncs the
// folder. Throws Exception naming both files and the system's reason.
WARDWRIGHT_PLATFORM_EXPORT void moveFileIntoPlace(const QString &from, const QString &to);

// Reads a regular file of at most maxSize bytes. A missing file, one that is no regular
// file (a FIFO, a device, a folder) or that holds more than maxSize bytes gives nullopt,
// with the reason in *error; nothing beyond maxSize + 1 bytes is read.
WARDWRIGHT_PLATFORM_EXPORT std::optional<QByteArray> readRegularFile(const QString &fileName, qint64 maxSize, QString *error);

// Reads the same files as readRegularFile, handing the content to receive in pieces of at
// most a megabyte, in order, so that a large file is never held whole. False, with the
// reason in *error, where readRegularFile gives nullopt; pieces handed over before such a
// failure are then not the whole file.
WARDWRIGHT_PLATFORM_EXPORT bool readRegularFileInPieces(const QString &fileName, qint64 maxSize, QString *error,
                             const std::function<void(QByteArrayView piece)> &receive);

// Creates path with its missing parents; the folders made are 0700. False when it fails.
WARDWRIGHT_PLATFORM_EXPORT bool makePrivateFolder(const QString &path);

// An exclusive lock between processes, held from construction to destruction: an advisory
// lock on the file lockName (created 0600 when missing, never through a link). Waits up
// to timeoutMs for another holder; throws Exception naming the file when that runs out or
// the lock file cannot be opened. A process that dies releases its lock.
class WARDWRIGHT_PLATFORM_EXPORT FileLock
{
public:
    FileLock(const QString &lockName, int timeoutMs);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace Wardwright
