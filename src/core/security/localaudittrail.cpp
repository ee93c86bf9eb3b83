/*
 * Keeps a hash-chained audit trail per application key in a UserStore's SQLite database. append
 * numbers records from the table's highest seq, links each one to the previous hash and moves the
 * key's audit_head row, all in one transaction. verify walks the key's rows in seq order and
 * compares the end with audit_head. removeBefore deletes old rows with the no-delete trigger set
 * aside, lowers the head's count and appends a retention marker, from which verify restarts the
 * chain.
 */
#include <Wardwright/localaudittrail.h>

#include <Wardwright/auditquery_p.h>
#include <Wardwright/digest_p.h>
#include <Wardwright/sqlitestatement_p.h>
#include <Wardwright/userstore.h>

namespace Wardwright {

using Sqlite::execute;
using Sqlite::Statement;

namespace {

// The tables live in the user store's database. The head keeps, per key, how many records
// the chain holds and its last hash, so that records cut from the end are seen too.
const char *const Schema = "CREATE TABLE IF NOT EXISTS audit_trail ("
                           " seq INTEGER PRIMARY KEY, app_key TEXT NOT NULL, at INTEGER NOT NULL, zone TEXT NOT NULL,"
                           " host TEXT NOT NULL, account TEXT NOT NULL, actor TEXT NOT NULL, kind TEXT NOT NULL,"
                           " target TEXT NOT NULL, detail TEXT NOT NULL, previous_hash BLOB NOT NULL,"
                           " hash BLOB NOT NULL);"
                           "CREATE INDEX IF NOT EXISTS audit_trail_key ON audit_trail (app_key, seq);"
                           "CREATE INDEX IF NOT EXISTS audit_trail_time ON audit_trail (app_key, at);"
                           "CREATE TABLE IF NOT EXISTS audit_head ("
                           " app_key TEXT PRIMARY KEY, records INTEGER NOT NULL, last_hash BLOB NOT NULL);"
                           "CREATE TRIGGER IF NOT EXISTS audit_trail_append_only BEFORE UPDATE ON audit_trail"
                           " BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END;";
// Kept apart from Schema so that removeBefore can put this trigger back on its own after dropping
// it.
const char *const NoDelete = "CREATE TRIGGER IF NOT EXISTS audit_trail_no_delete BEFORE DELETE ON audit_trail"
                             " BEGIN SELECT RAISE(ABORT, 'records of the audit trail leave only by the retention step');"
                             " END;";

// Reads columns by position: seq, at, zone, app_key, host, account, actor, kind, target, detail,
// previous_hash, hash. This is the insert order used in append; text columns are read as UTF-8.
AuditRecord recordOf(const Statement &row)
{
    AuditRecord record;
    record.sequence = row.integer(0);
    record.when = QDateTime::fromMSecsSinceEpoch(row.integer(1), Qt::UTC);
    QString *fields[] = {&record.zone,  &record.applicationKey, &record.host,  &record.account,
                         &record.actor, &record.kind,           &record.target, &record.detail};
    for (int i = 0; i < 8; ++i)
        *fields[i] = QString::fromUtf8(row.bytes(2 + i));
    record.previousHash = row.bytes(10);
    record.hash = row.bytes(11);
    return record;
}

// Parameter 1 is the application key, then come the filter's times, then its texts. With one time
// and one text, those take ?2 and ?3.
void bindWhere(Statement &statement, const QString &key, const AuditQuerySql &sql)
{
    statement.bind(1, key);
    int next = 2;
    for (qint64 time : sql.times)
        statement.bind(next++, time);
    for (const QString &text : sql.texts)
        statement.bind(next++, text);
}

// Returns nullopt when the key has no head row yet; append treats that as an empty chain.
std::optional<std::pair<qint64, QByteArray>> headOf(sqlite3 *db, const QString &key)
{
    Statement head(db, "SELECT records, last_hash FROM audit_head WHERE app_key = ?1");
    head.bind(1, key);
    if (!head.step())
        return std::nullopt;
    return std::pair(head.integer(0), head.bytes(1));
}

} // namespace

LocalAuditTrail::LocalAuditTrail(UserStore &store, const QString &applicationKey)
    : m_store(store)
    , m_applicationKey(applicationKey)
{
    // A store without an open database is refused here, so the other methods use m_db directly.
    if (!store.m_db)
        throw Exception("The user store is not open: " + store.errorString().toStdString());
}

LocalAuditTrail::LocalAuditTrail(std::unique_ptr<UserStore> store, const QString &applicationKey)
    : LocalAuditTrail(*store, applicationKey)
{
    // m_store already refers to the object behind store. Moving the unique_ptr leaves that object
    // where it is, so the reference stays valid.
    m_ownStore = std::move(store);
}

LocalAuditTrail::~LocalAuditTrail() = default;

bool LocalAuditTrail::exists() const
{
    Statement table(m_store.m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'audit_trail'");
    return table.step();
}

void LocalAuditTrail::create()
{
    // Only the audit_trail table is checked, so the head table and the triggers are made together
    // with it or not at all.
    if (exists())
        return;
    execute(m_store.m_db, Schema);
    execute(m_store.m_db, NoDelete);
}

void LocalAuditTrail::append(std::vector<AuditRecord> &records)
{
    // An empty batch opens no transaction and creates no tables.
    if (records.empty())
        return;
    UserStore::Transaction transaction(m_store);
    create();
    sqlite3 *db = m_store.m_db;
    const auto head = headOf(db, m_applicationKey);
    // A key with no head starts from a hash of Sha256Size zero bytes and a count of 0.
    QByteArray last = head ? head->second : QByteArray(Digest::Sha256Size, '\0');
    qint64 count = head ? head->first : 0;
    // Sequences are drawn from the whole table, not per key, so one key's seqs may have gaps where
    // other keys' records sit.
    Statement next(db, "SELECT coalesce(max(seq), 0) + 1 FROM audit_trail");
    next.step();
    qint64 sequence = next.integer(0);
    Statement insert(db, "INSERT INTO audit_trail (seq, at, zone, app_key, host, account, actor, kind, target, detail,"
                         " previous_hash, hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // The caller's records are filled in place. Example: head (3, H) and two records give previous
    // hashes H and the first record's hash; the head becomes 5 with the second record's hash.
    for (AuditRecord &record : records) {
        record.sequence = sequence++;
        record.applicationKey = m_applicationKey;
        record.previousHash = last;
        record.hash = record.computeHash();
        insert.bind(1, record.sequence).bind(2, record.when.toMSecsSinceEpoch());
        int column = 3;
        for (const QString *field : {&record.zone, &record.applicationKey, &record.host, &record.account, &record.actor,
                                     &record.kind, &record.target, &record.detail})
            insert.bind(column++, *field);
        insert.bindBlob(11, record.previousHash).bindBlob(12, record.hash);
        insert.step();
        insert.reset();
        last = record.hash;
        ++count;
    }
    // One upsert per batch leaves the head holding the chain's count and last hash, so rows cut
    // from the end no longer match it.
    Statement update(db, "INSERT INTO audit_head (app_key, records, last_hash) VALUES (?1, ?2, ?3)"
                         " ON CONFLICT (app_key) DO UPDATE SET records = excluded.records, last_hash = excluded.last_hash");
    update.bind(1, m_applicationKey).bind(2, count).bindBlob(3, last);
    update.step();
    transaction.commit();
}

qint64 LocalAuditTrail::count(const AuditFilter &filter) const
{
    if (!exists())
        return 0;
    const AuditQuerySql sql(filter, AuditQuerySql::Dialect::Sqlite);
    Statement statement(m_store.m_db, ("SELECT count(*) FROM audit_trail " + sql.where).constData());
    bindWhere(statement, m_applicationKey, sql);
    statement.step();
    return statement.integer(0);
}

std::vector<AuditRecord> LocalAuditTrail::query(const AuditFilter &filter, Column sortBy, Qt::SortOrder order,
                                                qint64 offset, int limit) const
{
    if (!exists())
        return {};
    const AuditQuerySql sql(filter, AuditQuerySql::Dialect::Sqlite);
    Statement statement(m_store.m_db, (QByteArray("SELECT ") + AuditQuerySql::Columns + " FROM audit_trail " + sql.where
                                       + AuditQuerySql::orderAndPage(sortBy, order, offset, limit))
                                          .constData());
    bindWhere(statement, m_applicationKey, sql);
    std::vector<AuditRecord> records;
    while (statement.step())
        records.push_back(recordOf(statement));
    return records;
}

AuditVerdict LocalAuditTrail::verify() const
{
    sqlite3 *db = m_store.m_db;
    // A read transaction keeps the marker, the rows and the head in one snapshot.
    UserStore::Transaction snapshot(m_store, UserStore::Transaction::Access::Read);
    if (!exists())
        return {};
    // After a retention step the chain goes on from the hash its latest marker states.
    std::optional<QString> markerDetail;
    // Only the key's newest retention marker matters; with none, chainStart gets nullopt.
    Statement marker(db, "SELECT detail FROM audit_trail WHERE app_key = ?1 AND kind = ?2 ORDER BY seq DESC LIMIT 1");
    marker.bind(1, m_applicationKey).bind(2, AuditKind::Retention);
    if (marker.step())
        markerDetail = QString::fromUtf8(marker.bytes(0));
    AuditChainCheck chain(chainStart(markerDetail));
    Statement rows(db, (QByteArray("SELECT ") + AuditQuerySql::Columns
                        + " FROM audit_trail WHERE app_key = ?1 ORDER BY seq")
                           .constData());
    rows.bind(1, m_applicationKey);
    while (rows.step()) {
        // The first record that breaks the chain ends the walk, and the head is then not compared.
        if (!chain.take(recordOf(rows)))
            return chain.finish(std::nullopt);
    }
    const AuditVerdict verdict = chain.finish(headOf(db, m_applicationKey));
    snapshot.commit();
    return verdict;
}

qint64 LocalAuditTrail::removeBefore(const QDateTime &before, const QString &signedOffBy)
{
    sqlite3 *db = m_store.m_db;
    UserStore::Transaction transaction(m_store);
    create();
    // Picks the key's newest record older than before, its hash, and how many of the key's records
    // have seq at or below it. Example: key seqs 2, 4, 6, 9, with 2 to 6 older, give 6, its hash
    // and 3.
    Statement last(db, "SELECT seq, hash, (SELECT count(*) FROM audit_trail WHERE app_key = ?1 AND seq <= t.seq)"
                       " FROM audit_trail t WHERE app_key = ?1 AND at < ?2 ORDER BY seq DESC LIMIT 1");
    last.bind(1, m_applicationKey).bind(2, before.toMSecsSinceEpoch());
    if (!last.step())
        return 0;
    const qint64 upTo = last.integer(0);
    const QByteArray hash = last.bytes(1);
    const qint64 removed = last.integer(2);
    // The trigger that refuses every DELETE stands aside for this one statement only.
    execute(db, "DROP TRIGGER audit_trail_no_delete");
    Statement remove(db, "DELETE FROM audit_trail WHERE app_key = ?1 AND seq <= ?2");
    remove.bind(1, m_applicationKey).bind(2, upTo);
    remove.step();
    // Remade right after the one DELETE, before anything else runs in the transaction.
    execute(db, NoDelete);
    // The head loses the removed count, then the marker's append adds one: 4 records minus 3 gives
    // 1, then 2.
    Statement head(db, "UPDATE audit_head SET records = records - ?2 WHERE app_key = ?1");
    head.bind(1, m_applicationKey).bind(2, removed);
    head.step();
    // retentionMarker receives the last removed record's hash, and verify restarts its chain from
    // the newest marker's detail.
    std::vector<AuditRecord> marker{retentionMarker(m_applicationKey, signedOffBy, removed, before, hash)};
    append(marker);
    transaction.commit();
    return removed;
}

} // namespace Wardwright
