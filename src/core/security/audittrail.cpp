#include <Wardwright/audittrail.h>

#include <Wardwright/digest_p.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/sqlitestatement_p.h>
#include <Wardwright/userstore.h>

#include <QSysInfo>
#include <QTimeZone>

#include <pwd.h>
#include <unistd.h>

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
const char *const NoDelete = "CREATE TRIGGER IF NOT EXISTS audit_trail_no_delete BEFORE DELETE ON audit_trail"
                             " BEGIN SELECT RAISE(ABORT, 'records of the audit trail leave only by the retention step');"
                             " END;";

const char *const Columns = "seq, at, zone, app_key, host, account, actor, kind, target, detail, previous_hash, hash";

// The sort columns by AuditTrail::Column, the sequence breaking ties.
const char *const SortColumns[] = {"at", "host", "account", "actor", "kind", "target", "detail"};

QByteArray hashOf(const AuditRecord &record)
{
    Digest digest;
    digest.addField(QByteArray::number(record.sequence));
    digest.addField(QByteArray::number(record.when.toMSecsSinceEpoch()));
    for (const QString *field : {&record.zone, &record.applicationKey, &record.host, &record.account, &record.actor,
                                 &record.kind, &record.target, &record.detail})
        digest.addField(field->toUtf8());
    digest.addField(record.previousHash);
    return digest.result();
}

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

QString osAccount()
{
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

// The WHERE clause of filter (fixed text), its values bound from parameter 2 on.
struct Where
{
    QByteArray clause;
    QList<QString> texts;
    QList<qint64> times;
};

Where whereOf(const AuditFilter &filter)
{
    Where where{"WHERE app_key = ?1", {}, {}};
    int next = 2;
    auto parameter = [&] { return QByteArray::number(next++); };
    if (filter.from.isValid()) {
        where.clause += " AND at >= ?" + parameter();
        where.times += filter.from.toMSecsSinceEpoch();
    }
    if (filter.to.isValid()) {
        where.clause += " AND at < ?" + parameter();
        where.times += filter.to.toMSecsSinceEpoch();
    }
    const auto exactly = [&](const QString &value, const char *column, const char *collation) {
        if (value.isEmpty())
            return;
        where.clause += QByteArray(" AND ") + column + " = ?" + parameter() + collation;
        where.texts += value;
    };
    exactly(filter.actor, "actor", " COLLATE NOCASE");
    exactly(filter.target, "target", " COLLATE NOCASE");
    exactly(filter.kind, "kind", "");
    if (!filter.text.isEmpty()) {
        const QByteArray p = parameter();
        where.clause += " AND (instr(lower(actor), ?" + p + ") OR instr(lower(kind), ?" + p + ") OR instr(lower(target), ?"
                        + p + ") OR instr(lower(detail), ?" + p + "))";
        where.texts += filter.text.toLower();
    }
    return where;
}

void bindWhere(Statement &statement, const QString &key, const Where &where)
{
    statement.bind(1, key);
    int next = 2;
    for (qint64 time : where.times)
        statement.bind(next++, time);
    for (const QString &text : where.texts)
        statement.bind(next++, text);
}

// The hash the marker of a retention step says the chain goes on from.
const QString RetentionHashLabel = QStringLiteral("; the chain goes on from ");

} // namespace

AuditRecord AuditRecord::make(const QString &applicationKey, const QString &actor, const QString &kind,
                              const QString &target, const QString &detail)
{
    // What does not change while the process runs is looked up once: the host name, the
    // account and the time zone cost file reads each.
    struct Workstation
    {
        QString host = QSysInfo::machineHostName();
        QString account = osAccount();
        QTimeZone zone = QTimeZone::systemTimeZone();
        QString zoneId = QString::fromUtf8(zone.id());
    };
    static const Workstation workstation;
    AuditRecord record;
    const QDateTime now = TgkSecurity::now();
    record.when = now.toUTC();
    record.zone = QStringLiteral("%1 (%2)").arg(workstation.zoneId,
                                               workstation.zone.displayName(now, QTimeZone::OffsetName));
    record.applicationKey = applicationKey;
    record.host = workstation.host;
    record.account = workstation.account;
    record.actor = actor;
    record.kind = kind;
    record.target = target;
    record.detail = detail;
    return record;
}

AuditTrail::AuditTrail(UserStore &store, const QString &applicationKey)
    : m_store(store)
    , m_applicationKey(applicationKey)
{
    if (!store.m_db)
        throw Exception("The user store is not open: " + store.errorString().toStdString());
}

bool AuditTrail::exists() const
{
    Statement table(m_store.m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'audit_trail'");
    return table.step();
}

void AuditTrail::create()
{
    if (exists())
        return;
    execute(m_store.m_db, Schema);
    execute(m_store.m_db, NoDelete);
}

void AuditTrail::append(std::vector<AuditRecord> &records)
{
    if (records.empty())
        return;
    UserStore::Transaction transaction(m_store);
    create();
    sqlite3 *db = m_store.m_db;
    QByteArray last(Digest::Sha256Size, '\0');
    qint64 count = 0;
    Statement head(db, "SELECT records, last_hash FROM audit_head WHERE app_key = ?1");
    head.bind(1, m_applicationKey);
    if (head.step()) {
        count = head.integer(0);
        last = head.bytes(1);
    }
    Statement next(db, "SELECT coalesce(max(seq), 0) + 1 FROM audit_trail");
    next.step();
    qint64 sequence = next.integer(0);
    Statement insert(db, "INSERT INTO audit_trail (seq, at, zone, app_key, host, account, actor, kind, target, detail,"
                         " previous_hash, hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    for (AuditRecord &record : records) {
        record.sequence = sequence++;
        record.applicationKey = m_applicationKey;
        record.previousHash = last;
        record.hash = hashOf(record);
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
    Statement update(db, "INSERT INTO audit_head (app_key, records, last_hash) VALUES (?1, ?2, ?3)"
                         " ON CONFLICT (app_key) DO UPDATE SET records = excluded.records, last_hash = excluded.last_hash");
    update.bind(1, m_applicationKey).bind(2, count).bindBlob(3, last);
    update.step();
    transaction.commit();
}

qint64 AuditTrail::count(const AuditFilter &filter) const
{
    if (!exists())
        return 0;
    const Where where = whereOf(filter);
    Statement statement(m_store.m_db, ("SELECT count(*) FROM audit_trail " + where.clause).constData());
    bindWhere(statement, m_applicationKey, where);
    statement.step();
    return statement.integer(0);
}

std::vector<AuditRecord> AuditTrail::query(const AuditFilter &filter, Column sortBy, Qt::SortOrder order,
                                           qint64 offset, int limit) const
{
    if (!exists())
        return {};
    const Where where = whereOf(filter);
    const QByteArray direction = order == Qt::AscendingOrder ? " ASC" : " DESC";
    const QByteArray sql = QByteArray("SELECT ") + Columns + " FROM audit_trail " + where.clause + " ORDER BY "
                         + SortColumns[int(sortBy)] + direction + ", seq" + direction + " LIMIT " + QByteArray::number(limit)
                         + " OFFSET " + QByteArray::number(offset);
    Statement statement(m_store.m_db, sql.constData());
    bindWhere(statement, m_applicationKey, where);
    std::vector<AuditRecord> records;
    while (statement.step())
        records.push_back(recordOf(statement));
    return records;
}

AuditVerdict AuditTrail::verify() const
{
    sqlite3 *db = m_store.m_db;
    UserStore::Transaction snapshot(m_store, UserStore::Transaction::Access::Read);
    AuditVerdict verdict;
    if (!exists())
        return verdict;
    // After a retention step the chain goes on from the hash its latest marker states.
    QByteArray expected(Digest::Sha256Size, '\0');
    Statement marker(db, "SELECT detail FROM audit_trail WHERE app_key = ?1 AND kind = ?2 ORDER BY seq DESC LIMIT 1");
    marker.bind(1, m_applicationKey).bind(2, AuditKind::Retention);
    if (marker.step()) {
        const QString detail = QString::fromUtf8(marker.bytes(0));
        const qsizetype at = detail.lastIndexOf(RetentionHashLabel);
        if (at >= 0)
            expected = QByteArray::fromHex(detail.mid(at + RetentionHashLabel.size()).toLatin1());
    }
    Statement rows(db, (QByteArray("SELECT ") + Columns + " FROM audit_trail WHERE app_key = ?1 ORDER BY seq").constData());
    rows.bind(1, m_applicationKey);
    while (rows.step()) {
        const AuditRecord record = recordOf(rows);
        if (record.previousHash != expected) {
            verdict = {false, verdict.records, record.sequence,
                       QStringLiteral("record %1 does not follow the record before it: a record was removed or "
                                      "inserted before it")
                           .arg(record.sequence)};
            return verdict;
        }
        if (hashOf(record) != record.hash) {
            verdict = {false, verdict.records, record.sequence,
                       QStringLiteral("record %1 was altered after it was written").arg(record.sequence)};
            return verdict;
        }
        expected = record.hash;
        ++verdict.records;
    }
    Statement head(db, "SELECT records, last_hash FROM audit_head WHERE app_key = ?1");
    head.bind(1, m_applicationKey);
    const bool known = head.step();
    if (known ? (head.integer(0) != verdict.records || head.bytes(1) != expected) : verdict.records != 0) {
        verdict.ok = false;
        verdict.reason = QStringLiteral("the trail ends after %1 records, but %2 were written: records were removed "
                                        "from its end")
                             .arg(verdict.records)
                             .arg(known ? head.integer(0) : 0);
    }
    snapshot.commit();
    return verdict;
}

qint64 AuditTrail::removeBefore(const QDateTime &before, const QString &signedOffBy)
{
    sqlite3 *db = m_store.m_db;
    UserStore::Transaction transaction(m_store);
    create();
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
    execute(db, NoDelete);
    Statement head(db, "UPDATE audit_head SET records = records - ?2 WHERE app_key = ?1");
    head.bind(1, m_applicationKey).bind(2, removed);
    head.step();
    std::vector<AuditRecord> marker{AuditRecord::make(
        m_applicationKey, signedOffBy, AuditKind::Retention, QString(),
        QStringLiteral("removed %1 records stored before %2").arg(removed).arg(before.toUTC().toString(Qt::ISODate))
            + RetentionHashLabel + QString::fromLatin1(hash.toHex()))};
    append(marker);
    transaction.commit();
    return removed;
}

} // namespace Wardwright
