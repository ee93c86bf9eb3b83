#include "centralstore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <libpq-fe.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace Wardwright {

const char *const CentralStore::ConnectionVariable = "WARDWRIGHT_CENTRAL_STORE";

namespace {

constexpr qsizetype HeaderSize = 16;
constexpr qsizetype RecordSize = 180;
constexpr qsizetype NodeIndexOffset = 48;
const char *const Channel = "wardwright_users";

// The statements that bring the tables from version i to version i + 1, each list run in
// one transaction together with the new version number.
const std::vector<std::vector<const char *>> Upgrades = {
    {
        "CREATE TABLE wardwright_schema (version integer NOT NULL)",
        "INSERT INTO wardwright_schema (version) VALUES (0)",
        "CREATE TABLE wardwright_applications ("
        " app_key text PRIMARY KEY,"
        " generation integer NOT NULL,"
        " header bytea NOT NULL)",
        "CREATE TABLE wardwright_users ("
        " app_key text NOT NULL REFERENCES wardwright_applications ON DELETE CASCADE,"
        " name bytea NOT NULL,"
        " position integer NOT NULL,"
        " generation integer NOT NULL,"
        " records bytea NOT NULL,"
        " tree bytea NOT NULL,"
        " digest bytea NOT NULL,"
        " PRIMARY KEY (app_key, name))",
    },
};

// Type identifiers of the parameters; every value travels in binary.
constexpr Oid ByteaOid = 17;
constexpr Oid Int4Oid = 23;
constexpr Oid TextOid = 25;

using Param = CentralStore::Param;

Param int4(qint32 value)
{
    const quint32 u = quint32(value);
    const char bytes[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
    return {Int4Oid, std::string(bytes, 4)};
}
Param text(const QString &value)
{
    return {TextOid, value.toStdString()};
}
Param bytea(std::string value)
{
    return {ByteaOid, std::move(value)};
}

using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;

std::string field(const Result &result, int row, int column)
{
    return std::string(PQgetvalue(result.get(), row, column), size_t(PQgetlength(result.get(), row, column)));
}
qint32 int4Field(const Result &result, int row, int column)
{
    const auto *b = reinterpret_cast<const unsigned char *>(PQgetvalue(result.get(), row, column));
    return qint32(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]));
}

qint32 readLE32(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
}
void writeLE32(char *p, qint32 value)
{
    const quint32 u = quint32(value);
    for (int i = 0; i < 4; ++i)
        p[i] = char(u >> (8 * i));
}

// Adds delta to the NodeIndex of every record.
void shiftNodeIndexes(std::string &records, qint32 delta)
{
    for (size_t at = 0; at + RecordSize <= records.size(); at += RecordSize)
        writeLE32(&records[at + NodeIndexOffset], readLE32(&records[at + NodeIndexOffset]) + delta);
}

// The digest of one row, over its name and content, each with its length.
std::string rowDigest(const std::string &name, const std::string &records, const std::string &tree)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Exception("The cryptographic library cannot compute SHA-256");
    for (const std::string *part : {&name, &records, &tree}) {
        char length[4];
        writeLE32(length, qint32(part->size()));
        EVP_DigestUpdate(ctx.get(), length, 4);
        EVP_DigestUpdate(ctx.get(), part->data(), part->size());
    }
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(digest.data()), nullptr);
    return digest;
}

// The lines of a tree text: each ends after CR LF, or at the end of the text.
std::vector<std::string_view> treeLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 2;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

// A message's last line break removed.
std::string trimmed(const char *message)
{
    return QString::fromUtf8(message).trimmed().toStdString();
}

} // namespace

QString CentralStore::effectiveConnection(const QString &property)
{
    const QByteArray variable = qgetenv(ConnectionVariable);
    if (!variable.isEmpty())
        return QString::fromLocal8Bit(variable);
    const QString settings = QStandardPaths::locate(QStandardPaths::AppConfigLocation, u"central-store.conf"_qs);
    if (!settings.isEmpty()) {
        const QString line = QSettings(settings, QSettings::IniFormat).value(u"connection"_qs).toString();
        if (!line.isEmpty())
            return line;
    }
    return property;
}

CentralStore::CentralStore(const QString &connection, const QString &applicationKey)
    : m_applicationKey(applicationKey)
{
    const QByteArray conninfo = connection.toUtf8();
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.constData(), &parseError);
    if (!options) {
        // The text itself is not repeated: it may hold a password.
        m_serverName = QStringLiteral("(connection string)");
        const std::string reason = parseError ? trimmed(parseError) : std::string("out of memory");
        PQfreemem(parseError);
        fail("the connection string cannot be read: " + reason);
    }
    std::map<std::string, QString> given;
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        if (option->val && *option->val)
            given[option->keyword] = QString::fromUtf8(option->val);
    }
    PQconninfoFree(options);
    m_serverName = QStringLiteral("%1:%2/%3").arg(given["host"], given["port"], given["dbname"]);
    // Refused before connecting: the password would already have gone to the server.
    if (given.count("password"))
        fail("the connection string holds a password; keep it in the password file or a service file instead");

    m_conn = PQconnectdb(conninfo.constData());
    try {
        if (!m_conn)
            fail("out of memory");
        const char *host = PQhost(m_conn);
        const char *port = PQport(m_conn);
        const char *db = PQdb(m_conn);
        m_serverName = QStringLiteral("%1:%2/%3").arg(QString::fromUtf8(host ? host : ""),
                                                      QString::fromUtf8(port ? port : ""), QString::fromUtf8(db ? db : ""));
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(trimmed(PQerrorMessage(m_conn)));
        ensureSchema();
        watchSocket();
    } catch (...) {
        m_notifier.reset();
        PQfinish(m_conn);
        throw;
    }
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &CentralStore::reconnect);
}

void CentralStore::watchSocket()
{
    exec(QByteArray("LISTEN ") + Channel, {});
    // A new connection may have a new socket.
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_conn), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CentralStore::takeNotifications);
}

void CentralStore::connectionLost()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_reconnect.isActive())
        return;
    m_reconnectWait = m_reconnectWait == 0 ? FirstReconnectWait : std::min(2 * m_reconnectWait, MaxReconnectWait);
    m_reconnect.start(m_reconnectWait);
}

void CentralStore::reconnect()
{
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        connectionLost();
        return;
    }
    try {
        watchSocket();
    } catch (const CentralStoreError &) {
        connectionLost();
        return;
    }
    m_reconnectWait = 0;
    Q_EMIT reconnected();
}

CentralStore::~CentralStore()
{
    m_notifier.reset();
    PQfinish(m_conn);
}

bool CentralStore::connected() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void CentralStore::fail(const std::string &reason) const
{
    throw CentralStoreError(QCoreApplication::translate("CentralStore", "the central store %1 (key %2): %3")
                        .arg(m_serverName, m_applicationKey, QString::fromStdString(reason))
                        .toStdString());
}

CentralStore::Result CentralStore::exec(const QByteArray &statement, const std::vector<Param> &params)
{
    std::vector<Oid> types;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Param &param : params) {
        types.push_back(param.type);
        values.push_back(param.bytes.data());
        lengths.push_back(int(param.bytes.size()));
        formats.push_back(1);
    }
    Result result(PQexecParams(m_conn, statement.constData(), int(params.size()), types.data(), values.data(),
                               lengths.data(), formats.data(), 1),
                  PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    // Notifications that came in with the answer wait in the connection, not on the socket.
    if (m_notifier)
        QMetaObject::invokeMethod(this, &CentralStore::takeNotifications, Qt::QueuedConnection);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (PQstatus(m_conn) == CONNECTION_BAD)
            connectionLost();
        fail(trimmed(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_conn)));
    }
    return result;
}

// Rolls back a transaction that was not committed.
class CentralStore::Transaction
{
public:
    Transaction(CentralStore &store, const char *begin)
        : m_store(store)
    {
        m_store.exec(begin, {});
    }
    ~Transaction()
    {
        if (m_open)
            PQclear(PQexec(m_store.m_conn, "ROLLBACK"));
    }
    void commit()
    {
        m_store.exec("COMMIT", {});
        m_open = false;
    }

private:
    CentralStore &m_store;
    bool m_open = true;
};

void CentralStore::ensureSchema()
{
    Transaction transaction(*this, "BEGIN");
    // Two instances starting on an empty database create the tables once.
    exec("SELECT pg_advisory_xact_lock(8227301)", {});
    const Result exists = exec("SELECT to_regclass('wardwright_schema') IS NOT NULL", {});
    qint32 version = 0;
    if (*PQgetvalue(exists.get(), 0, 0)) {
        const Result stored = exec("SELECT version FROM wardwright_schema", {});
        if (PQntuples(stored.get()) != 1)
            fail("the table wardwright_schema holds no single version row");
        version = int4Field(stored, 0, 0);
    }
    if (version > SchemaVersion)
        fail("its tables are of version " + std::to_string(version) + ", newer than version "
             + std::to_string(SchemaVersion) + " that this library knows; nothing is written there");
    if (version == SchemaVersion)
        return;
    for (qint32 step = version; step < SchemaVersion; ++step)
        for (const char *statement : Upgrades[size_t(step)])
            exec(statement, {});
    exec("UPDATE wardwright_schema SET version = $1", {int4(SchemaVersion)});
    transaction.commit();
}

CentralStore::Snapshot CentralStore::read()
{
    std::optional<Transaction> snapshot;
    if (!m_writing)
        snapshot.emplace(*this, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    Snapshot result;
    const Result application
        = exec("SELECT generation, header FROM wardwright_applications WHERE app_key = $1", {text(m_applicationKey)});
    if (PQntuples(application.get()) == 0 || int4Field(application, 0, 0) == 0) {
        m_rows.clear();
        m_header.clear();
        m_generation = 0;
        if (snapshot)
            snapshot->commit();
        return result;
    }
    const qint32 generation = int4Field(application, 0, 0);
    const std::string header = field(application, 0, 1);
    if (header.size() != HeaderSize)
        fail("the header of the users of " + m_applicationKey.toStdString() + " is damaged");

    if (m_generation != generation) {
        // Only rows written after the generation last read travel whole; the cache
        // holds the others. A cache that does not fit what is stored is read anew.
        for (bool whole : {false, true}) {
            const qint32 since = !whole && m_generation && *m_generation < generation ? *m_generation : INT_MIN;
            const Result rows = exec("SELECT name, position, generation,"
                                     " CASE WHEN generation > $2 THEN records END,"
                                     " CASE WHEN generation > $2 THEN tree END,"
                                     " CASE WHEN generation > $2 THEN digest END"
                                     " FROM wardwright_users WHERE app_key = $1",
                                     {text(m_applicationKey), int4(since)});
            Rows now;
            bool fits = true;
            for (int i = 0; i < PQntuples(rows.get()); ++i) {
                const std::string name = field(rows, i, 0);
                Row row{int4Field(rows, i, 1), int4Field(rows, i, 2), {}, {}};
                if (PQgetisnull(rows.get(), i, 3)) {
                    const auto cached = m_rows.find(name);
                    if (cached == m_rows.end() || cached->second.generation != row.generation) {
                        fits = false;
                        break;
                    }
                    row.records = cached->second.records;
                    row.tree = cached->second.tree;
                } else {
                    row.records = field(rows, i, 3);
                    row.tree = field(rows, i, 4);
                    if (field(rows, i, 5) != rowDigest(name, row.records, row.tree))
                        fail("the row of the user \"" + name + "\" is damaged (its digest differs)");
                    if (row.records.size() % RecordSize != 0
                        || row.records.size() / RecordSize != treeLines(row.tree).size())
                        fail("the row of the user \"" + name + "\" is damaged (records and tree differ)");
                }
                now.emplace(name, std::move(row));
            }
            if (fits) {
                m_rows = std::move(now);
                break;
            }
        }
        m_generation = generation;
    }
    m_header = header;

    std::vector<const std::pair<const std::string, Row> *> ordered;
    size_t records = 0;
    for (const auto &entry : m_rows) {
        ordered.push_back(&entry);
        records += entry.second.records.size();
    }
    std::sort(ordered.begin(), ordered.end(),
              [](auto *a, auto *b) { return a->second.position < b->second.position; });
    result.found = true;
    result.generation = generation;
    result.stream.reserve(HeaderSize + 4 + records);
    result.stream += m_header;
    char count[4];
    writeLE32(count, qint32(records / RecordSize));
    result.stream.append(count, 4);
    qint32 base = 0;
    for (const auto *entry : ordered) {
        std::string shifted = entry->second.records;
        shiftNodeIndexes(shifted, base);
        result.stream += shifted;
        base += qint32(entry->second.records.size() / RecordSize);
    }
    for (const auto *entry : ordered)
        result.stream += entry->second.tree;
    if (snapshot)
        snapshot->commit();
    return result;
}

CentralStore::Write::Write(CentralStore &store)
    : m_store(store)
    , m_transaction(std::make_unique<Transaction>(store, "BEGIN"))
    , m_rows(store.m_rows)
    , m_generation(store.m_generation)
    , m_header(store.m_header)
{
    // Writers of one application key go one at a time: each locks its row first.
    m_store.exec("INSERT INTO wardwright_applications (app_key, generation, header) VALUES ($1, 0, $2)"
                 " ON CONFLICT DO NOTHING",
                 {text(m_store.m_applicationKey), bytea(std::string(HeaderSize, '\0'))});
    m_store.exec("SELECT generation FROM wardwright_applications WHERE app_key = $1 FOR UPDATE",
                 {text(m_store.m_applicationKey)});
    m_store.m_writing = true;
}

CentralStore::Write::~Write()
{
    m_store.m_writing = false;
    if (m_transaction) {
        m_transaction.reset();
        // What this write took as stored did not reach the server.
        m_store.m_rows = std::move(m_rows);
        m_store.m_generation = m_generation;
        m_store.m_header = std::move(m_header);
    }
}

void CentralStore::store(const std::string &stream, qint32 next)
{
    CentralStore &s = *this;
    if (!m_writing)
        fail("the users are stored outside a write");
    if (stream.size() < size_t(HeaderSize + 4))
        s.fail("the user template is too short to be stored");
    const qint32 count = readLE32(stream.data() + HeaderSize);
    const size_t textAt = size_t(HeaderSize + 4) + size_t(count) * RecordSize;
    if (count < 0 || textAt > stream.size())
        s.fail("the user template is damaged");
    const std::vector<std::string_view> lines = treeLines(std::string_view(stream).substr(textAt));
    if (lines.size() != size_t(count))
        s.fail("the user template cannot be split into one row per user: its tree text has "
               + std::to_string(lines.size()) + " lines for " + std::to_string(count) + " records");

    // Each line without indentation begins a user; the lines after it, up to the next
    // such line, are his subtree.
    Rows rows;
    for (size_t first = 0; first < lines.size();) {
        if (lines[first].starts_with('\t'))
            s.fail("the user template does not begin with a user");
        size_t end = first + 1;
        while (end < lines.size() && lines[end].starts_with('\t'))
            ++end;
        std::string_view nameLine = lines[first];
        if (nameLine.ends_with("\r\n"))
            nameLine.remove_suffix(2);
        Row row;
        row.position = qint32(rows.size());
        row.generation = next;
        row.records = stream.substr(size_t(HeaderSize + 4) + first * RecordSize, (end - first) * RecordSize);
        shiftNodeIndexes(row.records, -qint32(first));
        for (size_t line = first; line < end; ++line)
            row.tree += lines[line];
        if (!rows.emplace(std::string(nameLine), std::move(row)).second)
            s.fail("two users are named \"" + std::string(nameLine) + "\"");
        first = end;
    }

    const Param key = text(s.m_applicationKey);
    const auto refuseStale = [&](const std::string &what) {
        s.fail(what + " was changed by another instance since it was read");
    };
    for (auto &[name, row] : rows) {
        const auto stored = s.m_rows.find(name);
        if (stored == s.m_rows.end()) {
            s.exec("INSERT INTO wardwright_users (app_key, name, position, generation, records, tree, digest)"
                   " VALUES ($1, $2, $3, $4, $5, $6, $7)",
                   {key, bytea(name), int4(row.position), int4(next), bytea(row.records), bytea(row.tree),
                    bytea(rowDigest(name, row.records, row.tree))});
            continue;
        }
        if (stored->second.records == row.records && stored->second.tree == row.tree) {
            if (stored->second.position == row.position) {
                row.generation = stored->second.generation; // unchanged: not written
                continue;
            }
            const Result moved = s.exec("UPDATE wardwright_users SET position = $3, generation = $4"
                                        " WHERE app_key = $1 AND name = $2 AND generation = $5",
                                        {key, bytea(name), int4(row.position), int4(next),
                                         int4(stored->second.generation)});
            if (std::strcmp(PQcmdTuples(moved.get()), "1") != 0)
                refuseStale("the user \"" + name + "\"");
            continue;
        }
        const Result changed = s.exec("UPDATE wardwright_users SET position = $3, generation = $4, records = $5,"
                                      " tree = $6, digest = $7 WHERE app_key = $1 AND name = $2 AND generation = $8",
                                      {key, bytea(name), int4(row.position), int4(next), bytea(row.records),
                                       bytea(row.tree), bytea(rowDigest(name, row.records, row.tree)),
                                       int4(stored->second.generation)});
        if (std::strcmp(PQcmdTuples(changed.get()), "1") != 0)
            refuseStale("the user \"" + name + "\"");
    }
    for (const auto &[name, row] : s.m_rows) {
        if (rows.count(name))
            continue;
        const Result removed = s.exec("DELETE FROM wardwright_users WHERE app_key = $1 AND name = $2 AND generation = $3",
                                      {key, bytea(name), int4(row.generation)});
        if (std::strcmp(PQcmdTuples(removed.get()), "1") != 0)
            refuseStale("the user \"" + name + "\"");
    }
    const std::string header = stream.substr(0, HeaderSize);
    const Result application = s.exec("UPDATE wardwright_applications SET generation = $2, header = $3"
                                      " WHERE app_key = $1 AND generation = $4",
                                      {key, int4(next), bytea(header), int4(s.m_generation.value_or(0))});
    if (std::strcmp(PQcmdTuples(application.get()), "1") != 0)
        refuseStale("the user template");
    s.exec("SELECT pg_notify($1, $2)", {text(QString::fromLatin1(Channel)),
                                        text(QString::number(next) + u' ' + s.m_applicationKey)});
    s.m_rows = std::move(rows);
    s.m_generation = next;
    s.m_header = header;
}

void CentralStore::Write::commit()
{
    m_store.m_writing = false;
    m_transaction->commit();
    m_transaction.reset();
}

void CentralStore::takeNotifications()
{
    if (!m_conn || !m_notifier || !m_notifier->isEnabled())
        return;
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) == CONNECTION_BAD) {
        connectionLost();
        return;
    }
    const int ownBackend = PQbackendPID(m_conn);
    while (PGnotify *notification = PQnotifies(m_conn)) {
        const QString payload = QString::fromUtf8(notification->extra);
        const bool fromHere = notification->be_pid == ownBackend;
        PQfreemem(notification);
        const qsizetype space = payload.indexOf(u' ');
        bool ok = false;
        const qint32 generation = payload.left(space).toInt(&ok);
        if (!fromHere && ok && space > 0 && payload.mid(space + 1) == m_applicationKey && generation != m_generation)
            Q_EMIT changed(generation);
    }
}

} // namespace Wardwright
