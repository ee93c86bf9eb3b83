/*
 * Keeps one application key's audit trail in PostgreSQL, as a table of records and a head row per
 * key that holds the record count, the last sequence and the last hash. appendLocked() locks the
 * head row, chains new records to its last hash and advances it, so every writer of the key goes
 * through that lock. removeBefore() takes the same lock, deletes the oldest records and chains a
 * retention marker. verify() walks the records in sequence order inside one read-only snapshot and
 * compares the result with the head.
 */
#include <Wardwright/centralaudittrail.h>

#include <Wardwright/auditquery_p.h>
#include <Wardwright/centralstore.h>
#include <Wardwright/digest_p.h>
#include <Wardwright/pgvalues_p.h>

namespace Wardwright {

using namespace Pg;

namespace {

// How many records verify() reads at a time, so that a long trail never sits in memory whole.
constexpr int VerifyBatch = 10000;

AuditRecord recordOf(const PGresult *rows, int row)
{
    AuditRecord record;
    // The column indexes follow AuditQuerySql::Columns: seq, at, the eight text fields from zone
    // to detail, then the two hashes.
    record.sequence = int8Field(rows, row, 0);
    record.when = QDateTime::fromMSecsSinceEpoch(int8Field(rows, row, 1), Qt::UTC);
    QString *fields[] = {&record.zone,  &record.applicationKey, &record.host,  &record.account,
                         &record.actor, &record.kind,           &record.target, &record.detail};
    for (int i = 0; i < 8; ++i)
        *fields[i] = QString::fromStdString(field(rows, row, 2 + i));
    record.previousHash = QByteArray::fromStdString(field(rows, row, 10));
    record.hash = QByteArray::fromStdString(field(rows, row, 11));
    return record;
}

std::vector<Param> paramsOf(const QString &key, const AuditQuerySql &sql)
{
    // The key is $1, then come the times, then the texts, in the same order in which AuditQuerySql
    // numbered them.
    std::vector<Param> params{text(key)};
    for (qint64 time : sql.times)
        params.push_back(int8(time));
    for (const QString &value : sql.texts)
        params.push_back(text(value));
    return params;
}

} // namespace

CentralAuditTrail::CentralAuditTrail(CentralStore &store)
    : m_store(store)
{
}

CentralAuditTrail::CentralAuditTrail(std::unique_ptr<CentralStore> store)
    : CentralAuditTrail(*store)
{
    // The reference set by the delegated constructor stays valid, because moving the unique_ptr
    // moves ownership, not the store.
    m_ownStore = std::move(store);
}

CentralAuditTrail::~CentralAuditTrail() = default;

void CentralAuditTrail::append(std::vector<AuditRecord> &records)
{
    if (records.empty())
        return;
    // Inside a write already in progress, the records commit in that transaction together with the
    // change they describe.
    if (m_store.m_inWrite) {
        m_store.beginWrite();
        appendLocked(records);
        return;
    }
    CentralStore::Transaction transaction(m_store, "BEGIN");
    // Events that describe no change need not wait for the server's disk: a crash of the
    // server loses the last of them together with the head, leaving the chain whole.
    m_store.exec("SET LOCAL synchronous_commit = off", {});
    appendLocked(records);
    transaction.commit();
}

void CentralAuditTrail::appendLocked(std::vector<AuditRecord> &records)
{
    const QString &key = m_store.m_applicationKey;
    // Creates the head on the key's first append, with zero records and a zeroed hash; an existing
    // head is left as it is.
    m_store.exec("INSERT INTO wardwright_audit_head (app_key, records, last_seq, last_hash) VALUES ($1, 0, 0, $2)"
                 " ON CONFLICT DO NOTHING",
                 {text(key), bytea(std::string(Digest::Sha256Size, '\0'))});
    // FOR UPDATE holds the head until the transaction ends, so two appenders never draw the same
    // sequence or chain to the same hash.
    const CentralStore::Result head = m_store.exec(
        "SELECT records, last_seq, last_hash FROM wardwright_audit_head WHERE app_key = $1 FOR UPDATE", {text(key)});
    qint64 count = int8Field(head.get(), 0, 0);
    // The sequence and the count are kept apart because retention lowers the count but never the
    // last sequence. With records 3 and last_seq 10, two appends get seq 11 and 12 and leave
    // records at 5.
    qint64 sequence = int8Field(head.get(), 0, 1);
    QByteArray last = QByteArray::fromStdString(field(head.get(), 0, 2));
    for (AuditRecord &record : records) {
        record.sequence = ++sequence;
        record.applicationKey = key;
        record.previousHash = last;
        record.hash = record.computeHash();
        m_store.exec("INSERT INTO wardwright_audit_trail (seq, at, zone, app_key, host, account, actor, kind, target,"
                     " detail, previous_hash, hash) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
                     {int8(record.sequence), int8(record.when.toMSecsSinceEpoch()), text(record.zone), text(key),
                      text(record.host), text(record.account), text(record.actor), text(record.kind),
                      text(record.target), text(record.detail), bytea(record.previousHash.toStdString()),
                      bytea(record.hash.toStdString())});
        last = record.hash;
        ++count;
    }
    m_store.exec("UPDATE wardwright_audit_head SET records = $2, last_seq = $3, last_hash = $4 WHERE app_key = $1",
                 {text(key), int8(count), int8(sequence), bytea(last.toStdString())});
}

qint64 CentralAuditTrail::count(const AuditFilter &filter) const
{
    const AuditQuerySql sql(filter, AuditQuerySql::Dialect::Postgres);
    const CentralStore::Result result
        = m_store.exec("SELECT count(*) FROM wardwright_audit_trail " + sql.where, paramsOf(m_store.m_applicationKey, sql));
    return int8Field(result.get(), 0, 0);
}

std::vector<AuditRecord> CentralAuditTrail::query(const AuditFilter &filter, Column sortBy, Qt::SortOrder order,
                                                  qint64 offset, int limit) const
{
    const AuditQuerySql sql(filter, AuditQuerySql::Dialect::Postgres);
    const CentralStore::Result rows
        = m_store.exec(QByteArray("SELECT ") + AuditQuerySql::Columns + " FROM wardwright_audit_trail " + sql.where
                           + AuditQuerySql::orderAndPage(sortBy, order, offset, limit),
                       paramsOf(m_store.m_applicationKey, sql));
    std::vector<AuditRecord> records;
    for (int row = 0; row < PQntuples(rows.get()); ++row)
        records.push_back(recordOf(rows.get(), row));
    return records;
}

AuditVerdict CentralAuditTrail::verify() const
{
    const Param key = text(m_store.m_applicationKey);
    // One REPEATABLE READ snapshot makes the walked records and the head read afterwards describe
    // the same moment, even while others append.
    CentralStore::Transaction snapshot(m_store, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    // After a retention step the chain goes on from the hash its latest marker states.
    const CentralStore::Result marker = m_store.exec(
        "SELECT detail FROM wardwright_audit_trail WHERE app_key = $1 AND kind = $2 ORDER BY seq DESC LIMIT 1",
        {key, text(AuditKind::Retention)});
    AuditChainCheck chain(chainStart(PQntuples(marker.get()) ? std::optional(QString::fromStdString(field(marker.get(), 0, 0)))
                                                              : std::nullopt));
    qint64 after = 0;
    for (;;) {
        const CentralStore::Result rows
            = m_store.exec(QByteArray("SELECT ") + AuditQuerySql::Columns
                               + " FROM wardwright_audit_trail WHERE app_key = $1 AND seq > $2 ORDER BY seq LIMIT $3",
                           {key, int8(after), int8(VerifyBatch)});
        const int count = PQntuples(rows.get());
        for (int row = 0; row < count; ++row) {
            const AuditRecord record = recordOf(rows.get(), row);
            if (!chain.take(record))
                return chain.finish(std::nullopt);
            after = record.sequence;
        }
        if (count < VerifyBatch)
            break;
    }
    const CentralStore::Result head
        = m_store.exec("SELECT records, last_hash FROM wardwright_audit_head WHERE app_key = $1", {key});
    std::optional<std::pair<qint64, QByteArray>> written;
    // A missing head row is passed as none, and finish() then accepts only an empty walk.
    if (PQntuples(head.get()))
        written = std::pair(int8Field(head.get(), 0, 0), QByteArray::fromStdString(field(head.get(), 0, 1)));
    const AuditVerdict verdict = chain.finish(written);
    snapshot.commit();
    return verdict;
}

qint64 CentralAuditTrail::removeBefore(const QDateTime &before, const QString &signedOffBy)
{
    const Param key = text(m_store.m_applicationKey);
    CentralStore::Transaction transaction(m_store, "BEGIN");
    // Nobody appends while the records go and the marker is chained.
    m_store.exec("SELECT 1 FROM wardwright_audit_head WHERE app_key = $1 FOR UPDATE", {key});
    // Finds the newest record stored before the cutoff, with the count of records still present up
    // to its sequence. Every record up to that sequence is removed, including any earlier in
    // sequence whose time is not before the cutoff.
    const CentralStore::Result last = m_store.exec(
        "SELECT seq, hash, (SELECT count(*) FROM wardwright_audit_trail WHERE app_key = $1 AND seq <= t.seq)"
        " FROM wardwright_audit_trail t WHERE app_key = $1 AND at < $2 ORDER BY seq DESC LIMIT 1",
        {key, int8(before.toMSecsSinceEpoch())});
    // When nothing is old enough, no marker is written and nothing is committed.
    if (PQntuples(last.get()) == 0)
        return 0;
    const qint64 upTo = int8Field(last.get(), 0, 0);
    const QByteArray hash = QByteArray::fromStdString(field(last.get(), 0, 1));
    // For example, with records 4 to 20 present and record 12 the newest before the cutoff, upTo
    // is 12 and removed is 9.
    const qint64 removed = int8Field(last.get(), 0, 2);
    // The owner lends itself DELETE for this transaction only (another role is granted
    // nothing and refused below); the trigger lets it through with the setting alone.
    m_store.exec("GRANT DELETE ON wardwright_audit_trail TO CURRENT_USER", {});
    m_store.exec("SET LOCAL wardwright.audit_retention = 'on'", {});
    m_store.exec("DELETE FROM wardwright_audit_trail WHERE app_key = $1 AND seq <= $2", {key, int8(upTo)});
    m_store.exec("REVOKE DELETE ON wardwright_audit_trail FROM CURRENT_USER", {});
    // Only the count drops. last_seq and last_hash stay, so the marker gets the next sequence and
    // chains to the newest remaining record.
    m_store.exec("UPDATE wardwright_audit_head SET records = records - $2 WHERE app_key = $1", {key, int8(removed)});
    // The marker's detail carries the hash of the last removed record, which verify() takes as the
    // previousHash of the first record left.
    std::vector<AuditRecord> marker{retentionMarker(m_store.m_applicationKey, signedOffBy, removed, before, hash)};
    // appendLocked() locks the head again, which this transaction already holds.
    appendLocked(marker);
    transaction.commit();
    return removed;
}

} // namespace Wardwright
