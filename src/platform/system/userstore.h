#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

struct sqlite3;

namespace Wardwright {

// The per-user store: a hierarchical key-value store of the current user, shared by
// every application of that user (the running program and the design host both reach
// the same keys). Keys are backslash paths from the root ("\Software\Vendor\Key"; the
// leading backslash is optional); values under a key are binary, 32-bit integer or
// string. Key and value names compare ignoring ASCII letter case.
//
// The store is one SQLite database, by default defaultLocation(). It runs in WAL mode,
// so two processes may use it at once: readers never wait, and a writer waits up to
// busyTimeout() for another process's write to end. Each write commits by itself
// unless a Transaction groups it with others. Byte strings are stored as given.
//
// Every operation answers one of three things: found (a value, a key), absent, or failed.
// A failure is never an answer: it throws Exception with the reason (the store not open,
// busy beyond the timeout, a read-only file or side file, an I/O error, a value of another
// kind). So "nothing is there" is told apart from "it could not be looked at".
//
// The root is no valid key: a path that is empty or a lone backslash (or that holds an
// empty name, as in "\A\\B") is refused by the key operations. Value operations need an
// open key and throw Exception without one.
class WARDWRIGHT_PLATFORM_EXPORT UserStore
{
public:
    class Transaction;

    // Whether a key or value was there.
    enum class Presence { Absent, Found };

    // Opens the database file at path, or at defaultLocation() when path is empty,
    // creating it and its folder when missing, both private to the user (0600 in 0700
    // folders). Does not throw: when the file cannot be opened, errorString() tells why and
    // every operation throws Exception with that reason.
    explicit UserStore(const QString &path = QString());
    ~UserStore();
    UserStore(const UserStore &) = delete;
    UserStore &operator=(const UserStore &) = delete;

    // "wardwright/userstore.sqlite" in the user's generic configuration folder (the same
    // for every application, as the store is shared), or the path set below.
    static QString defaultLocation();
    // Replaces the default location for the whole process (applications, tests); an
    // empty path restores the standard one.
    static void setDefaultLocation(const QString &path);
    // name resolved against fileFolder(), so that a relative name means the same file
    // whatever the current folder; an absolute name stays as it is.
    static QString filePath(const QString &name);
    // The folder of the user's files that relative names mean: the folder of
    // defaultLocation(), or the one set below. An application whose files belong in its
    // own data folder sets that, so that two applications keep apart files of one name.
    static QString fileFolder();
    // Replaces fileFolder() for the whole process; an empty path restores the standard one.
    static void setFileFolder(const QString &folder);
    // How long a write waits for another process's write to end: ten seconds, or what is
    // set below for the whole process (for stores opened after the call; tests that hold
    // the lock from another process set it low).
    static int busyTimeout();
    static void setBusyTimeout(int milliseconds);

    QString fileName() const { return m_fileName; }
    // Why the database could not be opened; empty when it is open.
    QString errorString() const { return m_error; }

    // Makes an existing key the current key, writing nothing: Found, or Absent (the
    // current key then stays as it was). Throws Exception when the path is refused or the
    // store fails.
    Presence openKey(const QString &path);
    // Makes path the current key, making it and every missing key above it. Throws
    // Exception when the path is refused or the store fails (the current key then stays).
    void createKey(const QString &path);

    // Removes the key with every key and value below it: Found when it was there, Absent
    // when it was not. Throws Exception when the path is refused or the store fails. Keys
    // that merely share a prefix of the name ("\A\Key2" next to "\A\Key") are not touched.
    Presence deleteKey(const QString &path);

    // Whether a commit waits until its writes are on disk (the default). Without it a
    // commit returns once the writes are in the log: the store stays consistent, but a
    // power failure may take the last commits back. Throws Exception when the store is
    // not open.
    void setDurableCommits(bool durable);

    // Value operations on the current key. Writes replace a value of any kind and throw
    // Exception when the store fails or the current key has gone. Reads answer the value,
    // or nullopt when it is absent; they throw Exception when the store fails or the value
    // is of another kind.
    bool valueExists(const QString &name);
    // Whether the current key holds any value at all.
    bool holdsValues();
    // Removes a value; nothing happens when it is missing.
    void deleteValue(const QString &name);

    void writeBinary(const QString &name, const QByteArray &data);
    // The bytes of a binary value. Throws Exception also for a value larger than maxSize.
    std::optional<QByteArray> readBinary(const QString &name, qint64 maxSize);
    // Reads a binary value as readBinary does, but hands its bytes to receive in pieces of
    // at most a megabyte, in order, so that a large value is never held whole. Answers the
    // size of the value; throws like readBinary before any piece, and passes on what
    // receive throws.
    std::optional<qint64> readBinaryInPieces(const QString &name, qint64 maxSize,
                                             const std::function<void(QByteArrayView piece)> &receive);

    void writeInteger(const QString &name, qint32 value);
    // Throws Exception also for a value that is no 32-bit integer (text, or out of range,
    // as another writer of the file may have left it).
    std::optional<qint32> readInteger(const QString &name);

    void writeString(const QString &name, const QByteArray &value);
    // The bytes of a string value up to its first zero byte.
    std::optional<QByteArray> readString(const QString &name);

private:
    // Keeps its own tables in the same database, so that its records commit with the
    // writes they describe.
    friend class LocalAuditTrail;

    enum class Kind { Binary = 1, Integer = 2, String = 3 };

    sqlite3 *database() const;
    // The normalised key of path; throws Exception when the store is not open or the path
    // is refused.
    QString validKey(const QString &path) const;
    void writeValue(const QString &name, Kind kind, const QByteArray *bytes, qint32 integer);

    sqlite3 *m_db = nullptr;
    QString m_fileName;
    QString m_error;
    QString m_key; // normalised: "\A\B"
};

// Groups the writes made through one store so that they commit together or not at all.
// Begins on construction; commit() makes the writes durable; destruction without
// commit() rolls them back. A transaction begun while another is open on the same store
// nests inside it: its commit only keeps its writes for the outer one to decide.
// A Read transaction makes every read inside it one snapshot: a writer of another
// process committing meanwhile is not seen. A Write transaction takes the write lock at
// once, waiting for another process's writer up to the busy timeout.
// Throws Exception when the store is not open or cannot begin or commit.
class WARDWRIGHT_PLATFORM_EXPORT UserStore::Transaction
{
public:
    enum class Access { Read, Write };
    explicit Transaction(UserStore &store, Access access = Access::Write);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    sqlite3 *m_db;
    bool m_outermost;
    bool m_open = true;
};

} // namespace Wardwright
