#include <Wardwright/userstore.h>

#include <Wardwright/exception.h>
#include <Wardwright/privatefile_p.h>
#include <Wardwright/sqlitestatement_p.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace Wardwright {

using Sqlite::execute;
using Sqlite::fail;
using Sqlite::Statement;

namespace {

constexpr int SchemaVersion = 1; // also written by createSchema()
constexpr int DefaultBusyTimeoutMs = 10000;

int &busyTimeoutSetting()
{
    static int milliseconds = DefaultBusyTimeoutMs;
    return milliseconds;
}

QString &locationOverride()
{
    static QString path;
    return path;
}

QString &fileFolderOverride()
{
    static QString folder;
    return folder;
}

// "\A\B" for a valid key path; empty for the root and for a path holding an empty name.
QString normalisedKey(const QString &path)
{
    QStringView rest(path);
    if (rest.startsWith(u'\\'))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return QString();
    QString key;
    for (QStringView name : rest.split(u'\\')) {
        if (name.isEmpty())
            return QString();
        key += u'\\';
        key += name;
    }
    return key;
}

// The row of one value of a key, selecting columns (fixed text of this file).
std::unique_ptr<Statement> findValue(sqlite3 *db, const char *columns, const QString &key, const QString &name)
{
    const std::string sql = std::string("SELECT ") + columns
                            + " FROM entries JOIN keys ON entries.key = keys.id WHERE keys.path = ?1 AND entries.name = ?2";
    auto find = std::make_unique<Statement>(db, sql.c_str());
    find->bind(1, key).bind(2, name);
    return find;
}

std::string quoted(const QString &name)
{
    return (u'"' + name + u'"').toStdString();
}

qint64 schemaVersion(sqlite3 *db)
{
    Statement version(db, "PRAGMA user_version");
    version.step();
    return version.integer(0);
}

// Makes the tables of a new store; refuses a store of a later format.
void createSchema(sqlite3 *db)
{
    const qint64 found = schemaVersion(db);
    if (found == SchemaVersion)
        return;
    if (found != 0)
        throw Exception("The user store was written by a newer version (format " + std::to_string(found) + ")");
    execute(db,
            "CREATE TABLE keys ("
            " id INTEGER PRIMARY KEY,"
            " path TEXT NOT NULL UNIQUE COLLATE NOCASE);"
            "CREATE TABLE entries ("
            " id INTEGER PRIMARY KEY,"
            " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
            " name TEXT NOT NULL COLLATE NOCASE,"
            " kind INTEGER NOT NULL,"
            " data BLOB NOT NULL,"
            " UNIQUE (key, name));"
            "PRAGMA user_version = 1;");
}

// Makes a new store aside, tables and all, and links it in under fileName unless another
// process was quicker. Large pages suit the store's few but large values (a user template
// may reach hundreds of megabytes); they can be chosen only while the file is new.
void createStore(const QString &fileName)
{
    QTemporaryFile aside(fileName + QStringLiteral(".XXXXXX")); // 0600
    if (!aside.open())
        throw Exception("cannot create " + aside.fileTemplate().toStdString() + ": " + aside.errorString().toStdString());
    sqlite3 *db = nullptr;
    const bool made = sqlite3_open_v2(QFile::encodeName(aside.fileName()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
                      == SQLITE_OK;
    try {
        if (!made)
            fail(db, "cannot create the store");
        execute(db, "PRAGMA page_size = 65536;");
        createSchema(db);
        execute(db, "PRAGMA journal_mode = WAL;");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    if (::link(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0
        && errno != EEXIST)
        throw Exception("cannot create the store: " + std::string(std::strerror(errno)));
}

} // namespace

UserStore::UserStore(const QString &path)
    : m_fileName(path.isEmpty() ? defaultLocation() : path)
{
    const QByteArray name = QFile::encodeName(m_fileName);
    try {
        // Verifiers, credentials and legacy scrambled passwords live here: the folders
        // made are the user's alone and the database is 0600 (SQLite gives its side
        // files the mode of the database); an older store readable to others is narrowed.
        makePrivateFolder(QFileInfo(m_fileName).absolutePath());
        if (!QFileInfo::exists(m_fileName))
            createStore(m_fileName);
        // A new store is moved into place complete, so an empty file is a damaged one,
        // not a store to start afresh: SQLite would take it for a new database.
        if (QFileInfo(m_fileName).size() == 0)
            throw Exception("the file is empty");
        ::chmod(name.constData(), 0600);
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(m_db, "cannot open");
        sqlite3_busy_timeout(m_db, busyTimeoutSetting());
        // WAL lets readers and one writer of other processes work at once; the limit
        // truncates the log after a large write has been checkpointed.
        execute(m_db, "PRAGMA journal_mode = WAL; PRAGMA journal_size_limit = 16777216; PRAGMA foreign_keys = ON;");
        if (schemaVersion(m_db) != SchemaVersion) {
            Transaction transaction(*this);
            createSchema(m_db);
            transaction.commit();
        }
    } catch (const Exception &e) {
        m_error = QString::fromUtf8(e.what());
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

UserStore::~UserStore()
{
    sqlite3_close(m_db);
}

QString UserStore::defaultLocation()
{
    if (!locationOverride().isEmpty())
        return locationOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/wardwright/userstore.sqlite");
}

void UserStore::setDefaultLocation(const QString &path)
{
    locationOverride() = path;
}

QString UserStore::filePath(const QString &name)
{
    return QDir(fileFolder()).absoluteFilePath(name);
}

QString UserStore::fileFolder()
{
    if (!fileFolderOverride().isEmpty())
        return fileFolderOverride();
    return QFileInfo(defaultLocation()).absolutePath();
}

void UserStore::setFileFolder(const QString &folder)
{
    fileFolderOverride() = folder;
}

int UserStore::busyTimeout()
{
    return busyTimeoutSetting();
}

void UserStore::setBusyTimeout(int milliseconds)
{
    busyTimeoutSetting() = milliseconds;
}

sqlite3 *UserStore::database() const
{
    if (!m_db)
        throw Exception("The user store is not open: " + m_error.toStdString());
    if (m_key.isEmpty())
        throw Exception("No key of the user store is open");
    return m_db;
}

void UserStore::setDurableCommits(bool durable)
{
    if (!m_db)
        throw Exception("The user store is not open: " + m_error.toStdString());
    execute(m_db, durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
}

QString UserStore::validKey(const QString &path) const
{
    if (!m_db)
        throw Exception("The user store is not open: " + m_error.toStdString());
    const QString key = normalisedKey(path);
    if (key.isEmpty())
        throw Exception("The key " + quoted(path) + " names the root of the user store, which holds no values");
    return key;
}

UserStore::Presence UserStore::openKey(const QString &path)
{
    const QString key = validKey(path);
    Statement find(m_db, "SELECT 1 FROM keys WHERE path = ?1");
    if (!find.bind(1, key).step())
        return Presence::Absent;
    m_key = key;
    return Presence::Found;
}

void UserStore::createKey(const QString &path)
{
    const QString key = validKey(path);
    Transaction transaction(*this);
    Statement insert(m_db, "INSERT INTO keys (path) VALUES (?1) ON CONFLICT (path) DO NOTHING");
    for (qsizetype end = key.indexOf(u'\\', 1); ; end = key.indexOf(u'\\', end + 1)) {
        insert.bind(1, end < 0 ? key : key.left(end)).step();
        insert.reset();
        if (end < 0)
            break;
    }
    transaction.commit();
    m_key = key;
}

UserStore::Presence UserStore::deleteKey(const QString &path)
{
    const QString key = validKey(path);
    // The key itself and every path that continues it with a backslash: "\A\Key\..."
    // sorts between "\A\Key\" and "\A\Key]", "\A\Key2" does not. Values go by cascade.
    Statement remove(m_db, "DELETE FROM keys WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
    remove.bind(1, key).bind(2, key + u'\\').bind(3, key + u']').step();
    return sqlite3_changes(m_db) > 0 ? Presence::Found : Presence::Absent;
}

bool UserStore::valueExists(const QString &name)
{
    return findValue(database(), "1", m_key, name)->step();
}

bool UserStore::holdsValues()
{
    Statement find(database(), "SELECT 1 FROM entries JOIN keys ON entries.key = keys.id WHERE keys.path = ?1 LIMIT 1");
    return find.bind(1, m_key).step();
}

void UserStore::deleteValue(const QString &name)
{
    Statement remove(database(), "DELETE FROM entries WHERE key = (SELECT id FROM keys WHERE path = ?1) AND name = ?2");
    remove.bind(1, m_key).bind(2, name);
    remove.step();
}

void UserStore::writeValue(const QString &name, Kind kind, const QByteArray *bytes, qint32 integer)
{
    Statement write(database(),
                    "INSERT INTO entries (key, name, kind, data) SELECT id, ?2, ?3, ?4 FROM keys WHERE path = ?1"
                    " ON CONFLICT (key, name) DO UPDATE SET kind = excluded.kind, data = excluded.data");
    write.bind(1, m_key).bind(2, name).bind(3, qint64(kind));
    if (bytes)
        write.bindBlob(4, *bytes);
    else
        write.bind(4, qint64(integer));
    write.step();
    if (sqlite3_changes(m_db) == 0)
        throw Exception("Key " + quoted(m_key) + " of the user store no longer exists");
}

void UserStore::writeBinary(const QString &name, const QByteArray &data)
{
    writeValue(name, Kind::Binary, &data, 0);
}

void UserStore::writeInteger(const QString &name, qint32 value)
{
    writeValue(name, Kind::Integer, nullptr, value);
}

void UserStore::writeString(const QString &name, const QByteArray &value)
{
    writeValue(name, Kind::String, &value, 0);
}

std::optional<QByteArray> UserStore::readBinary(const QString &name, qint64 maxSize)
{
    QByteArray data;
    if (!readBinaryInPieces(name, maxSize, [&](QByteArrayView piece) { data.append(piece); }))
        return std::nullopt;
    return data;
}

std::optional<qint64> UserStore::readBinaryInPieces(const QString &name, qint64 maxSize,
                                     const std::function<void(QByteArrayView piece)> &receive)
{
    // Size and kind are checked before the content is touched, so an oversized value is
    // never loaded; the content is then read through SQLite's incremental blob access, one
    // piece at a time.
    constexpr qint64 PieceSize = 1 << 20;
    Transaction snapshot(*this, Transaction::Access::Read);
    const auto find = findValue(database(), "entries.id, entries.kind, length(entries.data)", m_key, name);
    if (!find->step())
        return std::nullopt;
    if (Kind(find->integer(1)) != Kind::Binary)
        throw Exception("Value " + quoted(name) + " of the user store is not binary");
    const qint64 size = find->integer(2);
    if (size > maxSize)
        throw Exception("Value " + quoted(name) + " of the user store holds " + std::to_string(size) + " bytes, more than the "
                        + std::to_string(std::max<qint64>(maxSize, 0)) + " expected");
    if (size > 0) {
        sqlite3_blob *opened = nullptr;
        const int rc = sqlite3_blob_open(m_db, "main", "entries", "data", find->integer(0), 0, &opened);
        const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob *)> blob(opened, sqlite3_blob_close);
        if (rc != SQLITE_OK)
            fail(m_db, "Cannot read value " + quoted(name) + " of the user store");
        QByteArray piece(qsizetype(std::min(size, PieceSize)), Qt::Uninitialized);
        for (qint64 offset = 0; offset < size;) {
            const int length = int(std::min<qint64>(piece.size(), size - offset));
            if (sqlite3_blob_read(blob.get(), piece.data(), length, int(offset)) != SQLITE_OK)
                fail(m_db, "Cannot read value " + quoted(name) + " of the user store");
            receive(QByteArrayView(piece.constData(), length));
            offset += length;
        }
    }
    snapshot.commit();
    return size;
}

std::optional<qint32> UserStore::readInteger(const QString &name)
{
    const auto find = findValue(database(), "entries.kind, entries.data", m_key, name);
    if (!find->step())
        return std::nullopt;
    if (Kind(find->integer(0)) != Kind::Integer)
        throw Exception("Value " + quoted(name) + " of the user store is not an integer");
    // Written by this class it is an integer of 32 bits; anything else another writer left.
    if (!find->isInteger(1) || find->integer(1) < std::numeric_limits<qint32>::min()
        || find->integer(1) > std::numeric_limits<qint32>::max())
        throw Exception("Value " + quoted(name) + " of the user store is no 32-bit integer");
    return qint32(find->integer(1));
}

std::optional<QByteArray> UserStore::readString(const QString &name)
{
    const auto find = findValue(database(), "entries.kind, entries.data", m_key, name);
    if (!find->step())
        return std::nullopt;
    if (Kind(find->integer(0)) != Kind::String)
        throw Exception("Value " + quoted(name) + " of the user store is not a string");
    QByteArray value = find->bytes(1);
    const qsizetype zero = value.indexOf('\0');
    if (zero >= 0)
        value.truncate(zero);
    return value;
}

UserStore::Transaction::Transaction(UserStore &store, Access access)
    : m_db(store.m_db)
{
    if (!m_db)
        throw Exception("The user store is not open: " + store.m_error.toStdString());
    // The outermost transaction takes the write lock at once (waiting up to the busy
    // timeout), so that it never has to upgrade a read lock another writer made stale.
    m_outermost = sqlite3_get_autocommit(m_db);
    execute(m_db, m_outermost ? (access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN") : "SAVEPOINT nested");
}

UserStore::Transaction::~Transaction()
{
    if (!m_open)
        return;
    if (m_outermost)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(m_db, "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr, nullptr);
}

void UserStore::Transaction::commit()
{
    if (!m_open)
        throw Exception("The user store transaction has already been committed");
    execute(m_db, m_outermost ? "COMMIT" : "RELEASE nested");
    m_open = false;
}

} // namespace Wardwright
