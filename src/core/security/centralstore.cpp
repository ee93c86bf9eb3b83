/*
 * Keeps an application key's users in a PostgreSQL database through libpq; the constructor
 * connects, brings the tables to SchemaVersion and listens on a notification channel. Each user is
 * a row with a position, the generation that last wrote it and a digest. m_rows and m_generation
 * record what this instance last read or committed, and every write is conditioned on those
 * generations, so that a change made meanwhile by another instance fails instead of being
 * overwritten. Writes run inside a Write: lock opens the transaction and locks the key's
 * application row, store collects the new rows in m_pending, and only Write::commit adopts them.
 * After keepCopy, reads and commits also update the local CentralCopy, and a lost connection is
 * retried on a timer with growing waits.
 */
#include "centralstore.h"

#include <Wardwright/pgvalues_p.h>

#include <Wardwright/gkSecurityTemplate.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <libpq-fe.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace Wardwright {

// effectiveConnection takes this variable, when set and not empty, before any settings file or
// given property.
const char *const CentralStore::ConnectionVariable = "WARDWRIGHT_CENTRAL_STORE";

namespace {

// storedGeneration refuses a stored header of any other length; lock inserts this many zero bytes
// as the header of a new application row.
constexpr qsizetype HeaderSize = 16;
// The channel that notify sends on and watchSocket listens to; payloads are "generation key".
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
    {
        // The audit trail: the application's role may only add and read records. The role
        // that makes the tables keeps no right to change or remove them either; the
        // retention step (CentralAuditTrail::removeBefore) lends its owner DELETE for one
        // transaction, and only with its setting does the trigger let a DELETE through.
        "CREATE TABLE wardwright_audit_trail ("
        " app_key text NOT NULL, seq bigint NOT NULL, at bigint NOT NULL, zone text NOT NULL,"
        " host text NOT NULL, account text NOT NULL, actor text NOT NULL, kind text NOT NULL,"
        " target text NOT NULL, detail text NOT NULL, previous_hash bytea NOT NULL, hash bytea NOT NULL,"
        " PRIMARY KEY (app_key, seq))",
        "CREATE INDEX wardwright_audit_trail_time ON wardwright_audit_trail (app_key, at)",
        // Per key: how many records the chain holds, its last sequence and hash, so that
        // records cut from the end are seen too; its row is the lock of the chain.
        "CREATE TABLE wardwright_audit_head ("
        " app_key text PRIMARY KEY, records bigint NOT NULL, last_seq bigint NOT NULL, last_hash bytea NOT NULL)",
        "CREATE FUNCTION wardwright_audit_refuse() RETURNS trigger LANGUAGE plpgsql AS $$"
        " BEGIN"
        "  IF TG_OP = 'DELETE' AND current_setting('wardwright.audit_retention', true) = 'on' THEN RETURN OLD; END IF;"
        "  RAISE EXCEPTION 'the audit trail is append-only: records leave only by the retention step';"
        " END $$",
        "CREATE TRIGGER wardwright_audit_trail_append_only BEFORE UPDATE OR DELETE ON wardwright_audit_trail"
        " FOR EACH ROW EXECUTE FUNCTION wardwright_audit_refuse()",
        "CREATE TRIGGER wardwright_audit_trail_no_truncate BEFORE TRUNCATE ON wardwright_audit_trail"
        " FOR EACH STATEMENT EXECUTE FUNCTION wardwright_audit_refuse()",
        "REVOKE UPDATE, DELETE, TRUNCATE ON wardwright_audit_trail FROM PUBLIC, CURRENT_USER",
    },
};

using namespace Pg;

using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;

// These overloads let callers pass the owning Result without calling get().
std::string field(const Result &result, int row, int column)
{
    return Pg::field(result.get(), row, column);
}
qint32 int4Field(const Result &result, int row, int column)
{
    return Pg::int4Field(result.get(), row, column);
}

// A message's last line break removed.
std::string trimmed(const char *message)
{
    // QString::trimmed removes whitespace at both ends, so "timeout expired\n" becomes "timeout
    // expired".
    return QString::fromUtf8(message).trimmed().toStdString();
}

} // namespace

// The order is: the environment variable, then the "connection" value of central-store.conf in the
// application's config location, then the given property. A set variable wins even when the file
// exists.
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

// The string is parsed before connecting so that a password can be refused and the server named
// without repeating the text.
CentralStore::CentralStore(const QString &connection, const QString &applicationKey)
    : m_applicationKey(applicationKey)
{
    const QByteArray conninfo = connection.toUtf8();
    char *parseError = nullptr;
    // On a parse error libpq returns null and sets parseError; when it is out of memory,
    // parseError stays null.
    PQconninfoOption *options = PQconninfoParse(conninfo.constData(), &parseError);
    if (!options) {
        // The text itself is not repeated: it may hold a password.
        m_serverName = QStringLiteral("(connection string)");
        const std::string reason = parseError ? trimmed(parseError) : std::string("out of memory");
        PQfreemem(parseError);
        fail("the connection string cannot be read: " + reason);
    }
    std::map<std::string, QString> given;
    // The option array ends at a null keyword, and only options with non-empty values are kept.
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        if (option->val && *option->val)
            given[option->keyword] = QString::fromUtf8(option->val);
    }
    PQconninfoFree(options);
    // operator[] adds empty entries only for host, port and dbname, so a missing host gives
    // ":5432/db" and the password check below is not affected. This name serves until the
    // connection gives the real one.
    m_serverName = QStringLiteral("%1:%2/%3").arg(given["host"], given["port"], given["dbname"]);
    // Refused before connecting: the password would already have gone to the server.
    if (given.count("password"))
        fail("the connection string holds a password; keep it in the password file or a service file instead");

    // PQconnectdb blocks until the connection succeeds or fails, and a returned PGconn may still
    // be in a bad state.
    m_conn = PQconnectdb(conninfo.constData());
    try {
        if (!m_conn)
            fail("out of memory");
        const char *host = PQhost(m_conn);
        const char *port = PQport(m_conn);
        const char *db = PQdb(m_conn);
        // libpq's values include the defaults it filled in; a null value becomes an empty text.
        m_serverName = QStringLiteral("%1:%2/%3").arg(QString::fromUtf8(host ? host : ""),
                                                      QString::fromUtf8(port ? port : ""), QString::fromUtf8(db ? db : ""));
        // A server that answers but refuses (the logon, the certificate) is no server
        // out of reach: only no answer at all is.
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(trimmed(PQerrorMessage(m_conn)), PQping(conninfo.constData()) == PQPING_NO_RESPONSE);
        // The schema is brought up to date before LISTEN, so notifications start on a known
        // schema.
        ensureSchema();
        watchSocket();
    } catch (...) {
        m_notifier.reset();
        PQfinish(m_conn);
        throw;
    }
    // connectionLost starts this single-shot timer, and each failed reconnect starts it again with
    // a longer wait.
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &CentralStore::reconnect);
}

// LISTEN holds only for one server session, so it is sent again after every reconnect. Replacing
// m_notifier deletes the notifier of the old socket.
void CentralStore::watchSocket()
{
    exec(QByteArray("LISTEN ") + Channel, {});
    // A new connection may have a new socket.
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_conn), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CentralStore::takeNotifications);
}

// Disabling the notifier makes takeNotifications return at once until reconnect makes a new one.
// While the timer runs, further losses neither restart it nor lengthen the wait.
void CentralStore::connectionLost()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_reconnect.isActive())
        return;
    // The waits go FirstReconnectWait, then twice that, four times and so on, never above
    // MaxReconnectWait.
    m_reconnectWait = m_reconnectWait == 0 ? FirstReconnectWait : std::min(2 * m_reconnectWait, MaxReconnectWait);
    m_reconnect.start(m_reconnectWait);
}

// PQreset blocks while it reconnects. On success the wait goes back to 0, so the next loss starts
// again at FirstReconnectWait.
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

// The notifier goes before PQfinish closes the socket it watches.
CentralStore::~CentralStore()
{
    m_notifier.reset();
    PQfinish(m_conn);
}

bool CentralStore::connected() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

// Always throws a CentralStoreError. The message names the server and key but never the connection
// string.
void CentralStore::fail(const std::string &reason, bool unreachable) const
{
    CentralStoreError error(QCoreApplication::translate("CentralStore", "the central store %1 (key %2): %3")
                                .arg(m_serverName, m_applicationKey, QString::fromStdString(reason))
                                .toStdString());
    if (unreachable)
        error.setServerUnreachable();
    throw error;
}

// Every parameter is sent in binary (format 1) and results are asked for in binary (the final 1).
// Each param's bytes must stay alive until PQexecParams returns.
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
    // PGRES_COMMAND_OK answers statements such as INSERT and PGRES_TUPLES_OK answers queries;
    // anything else throws. A broken connection also schedules a reconnect first.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (PQstatus(m_conn) == CONNECTION_BAD)
            connectionLost();
        fail(trimmed(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_conn)));
    }
    return result;
}

// The transaction begins in the constructor, so a failed BEGIN throws before there is anything to
// roll back.
CentralStore::Transaction::Transaction(CentralStore &store, const char *begin)
    : m_store(store)
{
    m_store.exec(begin, {});
}

// The rollback uses plain PQexec and ignores its result, so this destructor never throws.
CentralStore::Transaction::~Transaction()
{
    if (m_open)
        PQclear(PQexec(m_store.m_conn, "ROLLBACK"));
}

// When COMMIT throws, m_open stays set and the destructor rolls back.
void CentralStore::Transaction::commit()
{
    m_store.exec("COMMIT", {});
    m_open = false;
}

// The advisory lock is tied to the transaction and is released at commit or rollback.
void CentralStore::ensureSchema()
{
    Transaction transaction(*this, "BEGIN");
    // Two instances starting on an empty database create the tables once.
    exec("SELECT pg_advisory_xact_lock(8227301)", {});
    const Result exists = exec("SELECT to_regclass('wardwright_schema') IS NOT NULL", {});
    qint32 version = 0;
    // Results come back in binary, so the boolean is one byte, 1 or 0, and testing the first
    // character reads it.
    if (*PQgetvalue(exists.get(), 0, 0)) {
        const Result stored = exec("SELECT version FROM wardwright_schema", {});
        if (PQntuples(stored.get()) != 1)
            fail("the table wardwright_schema holds no single version row");
        version = int4Field(stored, 0, 0);
    }
    if (version > SchemaVersion)
        fail("its tables are of version " + std::to_string(version) + ", newer than version "
             + std::to_string(SchemaVersion) + " that this library knows; nothing is written there");
    // The destructor then rolls back the transaction, which changed nothing, and that releases the
    // advisory lock.
    if (version == SchemaVersion)
        return;
    // Steps run in order from the stored version: a database at version 1 runs only Upgrades[1]
    // onward. All of them commit together with the new version or not at all.
    for (qint32 step = version; step < SchemaVersion; ++step)
        for (const char *statement : Upgrades[size_t(step)])
            exec(statement, {});
    exec("UPDATE wardwright_schema SET version = $1", {int4(SchemaVersion)});
    transaction.commit();
}

// Answers nullopt both when the key has no row and when its generation is 0, which is the
// placeholder that lock inserts.
std::optional<qint32> CentralStore::storedGeneration(std::string *header)
{
    const Result application
        = exec("SELECT generation, header FROM wardwright_applications WHERE app_key = $1", {text(m_applicationKey)});
    if (PQntuples(application.get()) == 0 || int4Field(application, 0, 0) == 0)
        return std::nullopt;
    if (PQgetlength(application.get(), 0, 1) != HeaderSize)
        fail("the header of the users of " + m_applicationKey.toStdString() + " is damaged");
    if (header)
        *header = field(application, 0, 1);
    return int4Field(application, 0, 0);
}

// Outside a write, a repeatable-read snapshot makes the generation and the rows come from one
// state of the database.
CentralStore::Read CentralStore::read(TgkSecurityTemplate &users, std::optional<qint32> held,
                                     const std::optional<std::vector<TTreeNode *>> &unsaved)
{
    std::optional<Transaction> snapshot;
    if (!m_writeTransaction)
        snapshot.emplace(*this, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    Read result;
    std::string header;
    const std::optional<qint32> generation = storedGeneration(&header);
    // With nothing stored, the copy's list is kept at generation 0, which CentralCopy::read later
    // answers as no copy.
    if (!generation) {
        m_rows.clear();
        m_generation = 0;
        keepList();
    } else {
        result.found = true;
        result.generation = *generation;
        // When held is nullopt, any stored generation differs from it.
        if (*generation != held) {
            std::vector<std::string> unsavedNames;
            for (const TTreeNode *user : unsaved.value_or(std::vector<TTreeNode *>()))
                unsavedNames.emplace_back(user->Text());
            try {
                // The incremental read is tried only when the caller named its unsaved users and
                // m_rows describes the very generation the caller holds. Otherwise, or when
                // readChanged declines, the template is read whole.
                if (!(unsaved && m_generation == held && readChanged(users, header, unsavedNames))) {
                    readWhole(users, header);
                    result.replaced = true;
                }
            } catch (const CentralStoreError &) {
                throw;
            } catch (const Exception &e) {
                fail(std::string("the users stored there cannot be read: ") + e.what());
            }
            m_generation = *generation;
            result.changed = true;
            keepList();
        }
    }
    if (snapshot)
        snapshot->commit();
    return result;
}

namespace {

// The view points into the result, so it is valid only as long as that Result lives.
std::string_view fieldView(const Result &result, int row, int column)
{
    return std::string_view(PQgetvalue(result.get(), row, column), size_t(PQgetlength(result.get(), row, column)));
}

} // namespace

// Each row is checked against its digest and duplicates are refused before anything is loaded.
// m_rows changes only after loadUserRows succeeds.
void CentralStore::readWhole(TgkSecurityTemplate &users, const std::string &header)
{
    const Result rows = exec("SELECT name, position, generation, digest, records, tree FROM wardwright_users"
                             " WHERE app_key = $1 ORDER BY position",
                             {text(m_applicationKey)});
    Rows now;
    std::vector<UserRow> content;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        const UserRow row{fieldView(rows, i, 0), fieldView(rows, i, 4), fieldView(rows, i, 5)};
        checkUserRow(row, fieldView(rows, i, 3));
        if (!now.emplace(row.name, Row{int4Field(rows, i, 1), int4Field(rows, i, 2), field(rows, i, 3)}).second)
            fail("two users are named \"" + std::string(row.name) + "\"");
        content.push_back(row);
    }
    loadUserRows(users, header, content);
    keepRows(content, now);
    m_rows = std::move(now);
}

// Answers false to ask for a whole read. Every false is returned before users is touched, so
// readWhole starts from the unchanged template.
bool CentralStore::readChanged(TgkSecurityTemplate &users, const std::string &header,
                               const std::vector<std::string> &unsaved)
{
    const auto isUnsaved = [&](const std::string &name) {
        return std::find(unsaved.begin(), unsaved.end(), name) != unsaved.end();
    };
    // Every row's place and generation; the content only of those written since.
    const Result rows = exec("SELECT name, position, generation, digest,"
                             " CASE WHEN generation > $2 THEN records END,"
                             " CASE WHEN generation > $2 THEN tree END"
                             " FROM wardwright_users WHERE app_key = $1 ORDER BY position",
                             {text(m_applicationKey), int4(*m_generation)});
    // The users whose rows changed, each read into a template of his own, by position.
    std::vector<std::pair<std::string, std::unique_ptr<TgkSecurityTemplate>>> changed;
    std::vector<UserRow> kept;
    Rows now;
    std::vector<std::string_view> order;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        const std::string name = field(rows, i, 0);
        Row row{int4Field(rows, i, 1), int4Field(rows, i, 2), field(rows, i, 3)};
        const auto known = m_rows.find(name);
        // Null content means the row was not written since this instance's generation, so m_rows
        // must hold it at that same generation; otherwise m_rows is out of step.
        if (PQgetisnull(rows.get(), i, 4)) {
            if (known == m_rows.end() || known->second.generation != row.generation)
                return false;
        } else if (known == m_rows.end() || known->second.digest != row.digest) {
            // Changed here and there: the changes made here are stale.
            if (isUnsaved(name))
                return false;
            // A row whose digest is the one known only moved.
            const UserRow content{fieldView(rows, i, 0), fieldView(rows, i, 4), fieldView(rows, i, 5)};
            checkUserRow(content, row.digest);
            changed.emplace_back(name, std::make_unique<TgkSecurityTemplate>());
            loadUserRows(*changed.back().second, header, {content});
            kept.push_back(content);
        }
        const auto entry = now.emplace(name, std::move(row));
        if (!entry.second)
            fail("two users are named \"" + name + "\"");
        // Keys in now stay where they are as more are added, so the views in order stay valid.
        order.push_back(entry.first->first);
    }

    // The users as they stand after the change, worked out on their names first: a
    // change that does not come out at the stored order (users moved) is read whole.
    std::vector<std::string_view> after;
    // The local users that still exist there, in local order. Each changed user not yet here is
    // put in at its stored position, and changed comes in ascending position, so earlier inserts
    // are already in place. Example: local a, b, c; b removed and d stored at 1 gives a, c, then
    // a, d, c.
    for (int i = 0; i < users.rootCount(); ++i) {
        const std::string_view name = users.rootAt(i)->Text();
        if (now.count(std::string(name)))
            after.push_back(name);
    }
    for (const auto &[name, user] : changed) {
        const qint32 position = now.at(name).position;
        if (std::find(after.begin(), after.end(), name) == after.end()) {
            if (position < 0 || size_t(position) > after.size())
                return false;
            after.insert(after.begin() + position, name);
        }
    }
    if (after != order)
        return false;
    // An unsaved user removed there is stale here too.
    for (const std::string &name : unsaved)
        if (!now.count(name))
            return false;

    // Going from the back keeps the indices of the nodes not yet visited unchanged as nodes are
    // deleted.
    for (int i = users.rootCount(); i-- > 0;) {
        if (!now.count(std::string(users.rootAt(i)->Text())))
            users.DeleteNode(users.rootAt(i));
    }
    for (const auto &[name, user] : changed)
        users.PutUser(*user, users.GetUserNodeByUserName(name), now.at(name).position);
    keepRows(kept, now);
    m_rows = std::move(now);
    return true;
}

// lock, store and replace fail unless a Write is open. Without commit, the destructor rolls back
// and drops m_pending, so m_rows and m_generation keep the last committed state.
CentralStore::Write::Write(CentralStore &store)
    : m_store(store)
{
    m_store.m_inWrite = true;
}

CentralStore::Write::~Write()
{
    // What this write stored did not reach the server unless it committed.
    m_store.m_writeTransaction.reset();
    m_store.m_locked = false;
    m_store.m_pending.reset();
    m_store.m_inWrite = false;
}

// The placeholder row exists so that FOR UPDATE has a row to lock even for a key never stored. The
// lock holds off other instances' writes until this transaction ends, and m_locked makes a second
// call do nothing.
void CentralStore::lock()
{
    if (m_locked)
        return;
    beginWrite();
    exec("INSERT INTO wardwright_applications (app_key, generation, header) VALUES ($1, 0, $2) ON CONFLICT DO NOTHING",
         {text(m_applicationKey), bytea(std::string(HeaderSize, '\0'))});
    exec("SELECT generation FROM wardwright_applications WHERE app_key = $1 FOR UPDATE", {text(m_applicationKey)});
    m_locked = true;
}

void CentralStore::beginWrite()
{
    if (!m_inWrite)
        fail("the users are stored outside a write");
    if (!m_writeTransaction)
        m_writeTransaction = std::make_unique<Transaction>(*this, "BEGIN");
}

// Results go into rows, which becomes m_pending, never into m_rows. The row is kept in the local
// copy before the server write; an unnamed row file is ignored until a list names it.
void CentralStore::storeUser(const TgkSecurityTemplate &users, const TTreeNode *user, qint32 position, qint32 next,
                             Rows &rows)
{
    const std::string name(user->Text());
    std::string records;
    std::string tree;
    users.SaveUserToStreamSecurity(user, records, tree);
    std::string digest = userRowDigest({name, records, tree});
    if (m_copy)
        m_copy->keepRow({name, records, tree}, digest);
    const Param key = text(m_applicationKey);
    const auto known = m_rows.find(name);
    if (known == m_rows.end()) {
        exec("INSERT INTO wardwright_users (app_key, name, position, generation, records, tree, digest)"
             " VALUES ($1, $2, $3, $4, $5, $6, $7)",
             {key, bytea(name), int4(position), int4(next), bytea(std::move(records)), bytea(std::move(tree)),
              bytea(digest)});
        rows[name] = Row{position, next, std::move(digest)};
        return;
    }
    const Row &stored = known->second;
    // Same digest and position: the old generation is kept, so this row still reads as unchanged
    // to other instances.
    if (stored.digest == digest && stored.position == position) {
        rows[name] = stored; // unchanged: not written
        return;
    }
    // Each UPDATE requires the generation read earlier. If another instance rewrote the row, no
    // row matches and PQcmdTuples answers "0" instead of "1".
    const Result written
        = stored.digest == digest
              ? exec("UPDATE wardwright_users SET position = $3, generation = $4"
                     " WHERE app_key = $1 AND name = $2 AND generation = $5",
                     {key, bytea(name), int4(position), int4(next), int4(stored.generation)})
              : exec("UPDATE wardwright_users SET position = $3, generation = $4, records = $5, tree = $6, digest = $7"
                     " WHERE app_key = $1 AND name = $2 AND generation = $8",
                     {key, bytea(name), int4(position), int4(next), bytea(std::move(records)), bytea(std::move(tree)),
                      bytea(digest), int4(stored.generation)});
    if (std::strcmp(PQcmdTuples(written.get()), "1") != 0)
        fail("the user \"" + name + "\" was changed by another instance since it was read");
    rows[name] = Row{position, next, std::move(digest)};
}

void CentralStore::store(const TgkSecurityTemplate &users, const std::optional<std::vector<TTreeNode *>> &changed,
                         qint32 next)
{
    lock();
    // The users changed are known, and each is still the one of his row's place: only
    // their rows are made. Otherwise (users added, removed, moved or renamed) every user's.
    const bool known = changed && size_t(users.rootCount()) == m_rows.size()
                       && std::all_of(changed->begin(), changed->end(), [&](const TTreeNode *user) {
                              const auto row = m_rows.find(std::string(user->Text()));
                              return row != m_rows.end() && row->second.position == user->Index();
                          });
    Rows rows;
    if (known) {
        rows = m_rows;
        for (const TTreeNode *user : *changed)
            storeUser(users, user, user->Index(), next, rows);
    } else {
        for (int i = 0; i < users.rootCount(); ++i) {
            const TTreeNode *user = users.rootAt(i);
            if (rows.count(std::string(user->Text())))
                fail("two users are named \"" + std::string(user->Text()) + "\"");
            storeUser(users, user, i, next, rows);
        }
        const Param key = text(m_applicationKey);
        // Rows known earlier but no longer among the users are deleted, each on the generation
        // read for it.
        for (const auto &[name, row] : m_rows) {
            if (rows.count(name))
                continue;
            const Result removed
                = exec("DELETE FROM wardwright_users WHERE app_key = $1 AND name = $2 AND generation = $3",
                       {key, bytea(name), int4(row.generation)});
            if (std::strcmp(PQcmdTuples(removed.get()), "1") != 0)
                fail("the user \"" + name + "\" was changed by another instance since it was read");
        }
    }
    // The application row moves to next only from the generation this instance last knew, so a
    // commit made meanwhile elsewhere makes this write fail.
    const Result application
        = exec("UPDATE wardwright_applications SET generation = $2, header = $3 WHERE app_key = $1 AND generation = $4",
               {text(m_applicationKey), int4(next),
                bytea(std::string(reinterpret_cast<const char *>(C_VERSION.data()), C_VERSION.size())),
                int4(m_generation.value_or(0))});
    if (std::strcmp(PQcmdTuples(application.get()), "1") != 0)
        fail("the user template was changed by another instance since it was read");
    // PostgreSQL delivers pg_notify only when the transaction commits, so a rolled-back write
    // announces nothing.
    notify(next);
    m_pending = Pending{std::move(rows), next};
}

// m_generation is taken from the server so that store's final check passes whatever this instance
// read before. With m_rows cleared, store writes every user with an INSERT.
qint32 CentralStore::replace(const TgkSecurityTemplate &users)
{
    lock();
    // Whatever the rows hold, readable or not, goes: every user's row is written anew.
    m_generation = storedGeneration().value_or(0);
    exec("DELETE FROM wardwright_users WHERE app_key = $1", {text(m_applicationKey)});
    m_rows.clear();
    // Incrementing through quint32 wraps without signed overflow: 2147483647 becomes -2147483648.
    const qint32 next = qint32(quint32(*m_generation) + 1);
    store(users, std::nullopt, next);
    return next;
}

// Binary columns become base64 text, and the rows come in stored position order, with the server
// name and key alongside.
QJsonDocument CentralStore::rowsAsStored()
{
    const Result rows = exec("SELECT name, position, generation, records, tree, digest FROM wardwright_users"
                             " WHERE app_key = $1 ORDER BY position",
                             {text(m_applicationKey)});
    QJsonArray list;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        const auto base64 = [&](int column) {
            return QString::fromLatin1(QByteArray::fromStdString(field(rows, i, column)).toBase64());
        };
        list.append(QJsonObject{{u"name"_qs, base64(0)},
                                {u"position"_qs, int4Field(rows, i, 1)},
                                {u"generation"_qs, int4Field(rows, i, 2)},
                                {u"records"_qs, base64(3)},
                                {u"tree"_qs, base64(4)},
                                {u"digest"_qs, base64(5)}});
    }
    return QJsonDocument(QJsonObject{{u"server"_qs, m_serverName}, {u"key"_qs, m_applicationKey}, {u"rows"_qs, list}});
}

void CentralStore::notify(qint32 generation)
{
    // The payload is "generation key", for example "12 " followed by the key, and
    // takeNotifications splits it at the first space.
    exec("SELECT pg_notify($1, $2)",
         {text(QString::fromLatin1(Channel)), text(QString::number(generation) + u' ' + m_applicationKey)});
}

// A Write of its own, committed here. The generation check applies only once this instance has
// read or written a generation.
void CentralStore::deleteAll()
{
    Write write(*this);
    lock();
    const std::optional<qint32> generation = storedGeneration();
    if (m_generation && generation.value_or(0) != *m_generation)
        fail("the users were changed by another instance since they were read; nothing was deleted");
    // The users' rows go with the application's row.
    exec("DELETE FROM wardwright_applications WHERE app_key = $1", {text(m_applicationKey)});
    notify(0);
    // Committing an empty set at generation 0 also keeps the copy's list at 0, so the local copy
    // then reads as none.
    m_pending = Pending{{}, 0};
    write.commit();
}

void CentralStore::Write::commit()
{
    // No transaction means nothing was written, so nothing is committed; the destructor still
    // clears m_pending.
    if (!m_store.m_writeTransaction)
        return;
    // The server commits first. If that throws, m_rows and m_generation stay as they were, and the
    // Write's destructor rolls back.
    m_store.m_writeTransaction->commit();
    m_store.m_writeTransaction.reset();
    m_store.m_locked = false;
    if (m_store.m_pending) {
        m_store.m_rows = std::move(m_store.m_pending->rows);
        m_store.m_generation = m_store.m_pending->generation;
        m_store.m_pending.reset();
        m_store.keepList();
    }
}

// From now on reads and commits also keep rows and lists in this local copy.
void CentralStore::keepCopy()
{
    m_copy = std::make_unique<CentralCopy>(m_applicationKey);
}

// The copy's list is sorted by position, the order in which read loads the users.
std::vector<CentralCopy::Entry> CentralStore::listed(const Rows &rows)
{
    std::vector<CentralCopy::Entry> entries;
    for (const auto &[name, row] : rows)
        entries.push_back({row.position, name, row.digest});
    std::sort(entries.begin(), entries.end(),
              [](const CentralCopy::Entry &a, const CentralCopy::Entry &b) { return a.position < b.position; });
    return entries;
}

void CentralStore::keepRows(const std::vector<UserRow> &content, const Rows &rows)
{
    if (!m_copy)
        return;
    // rows.at finds each row's digest by name and throws when a row has no entry.
    for (const UserRow &row : content)
        m_copy->keepRow(row, rows.at(std::string(row.name)).digest);
}

void CentralStore::keepList()
{
    // A key with no generation is kept as generation 0.
    if (m_copy)
        m_copy->keepList(m_generation.value_or(0), listed(m_rows));
}

// exec queues calls to this method, so it may run after the connection was lost, and the disabled
// notifier stops it then. PQconsumeInput reads what the socket holds into libpq's queue.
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
        // Own notifications are recognised by the server process that sent them and are skipped.
        const bool fromHere = notification->be_pid == ownBackend;
        PQfreemem(notification);
        // "12 key" gives space 2 and generation 12. space > 0 rejects a payload with no space (-1)
        // or one that starts with a space.
        const qsizetype space = payload.indexOf(u' ');
        bool ok = false;
        const qint32 generation = payload.left(space).toInt(&ok);
        if (!fromHere && ok && space > 0 && payload.mid(space + 1) == m_applicationKey && generation != m_generation)
            Q_EMIT changed(generation);
    }
}

} // namespace Wardwright
