/*
 * Builds audit records, hashes them, writes and reads the retention marker, and checks a chain
 * record by record. make() stamps an event with the workstation and the time, and computeHash()
 * covers every field plus previousHash. AuditChainCheck compares each record against the hash the
 * record before it produced, then compares its tally with the store's head. chainStart() reads
 * back the hash that retentionMarker() wrote into the marker's detail, so both depend on
 * RetentionHashLabel.
 */
#include <Wardwright/audittrail.h>

#include <Wardwright/digest_p.h>
#include <Wardwright/gkSecurity.h>

#include <QSysInfo>
#include <QTimeZone>

#include <pwd.h>
#include <unistd.h>

namespace Wardwright {

namespace {

QString osAccount()
{
    // When the effective user has no password entry, the account is given as the numeric user id.
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

// How a verdict tells a record, as the viewer shows it: " (kind, time UTC)".
QString shown(const AuditRecord &record)
{
    return QStringLiteral(" (%1, %2 UTC)").arg(record.kind, record.when.toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_qs));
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
    // As a function-local static, it runs the lookups once, on the first call.
    static const Workstation workstation;
    AuditRecord record;
    const QDateTime now = TgkSecurity::now();
    record.when = now.toUTC();
    // The offset name is taken at now, so a record written under daylight saving shows that
    // offset.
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

QByteArray AuditRecord::computeHash() const
{
    Digest digest;
    // The field order is part of every stored hash, and changing it makes every existing record
    // fail verification.
    digest.addField(QByteArray::number(sequence));
    digest.addField(QByteArray::number(when.toMSecsSinceEpoch()));
    for (const QString *field : {&zone, &applicationKey, &host, &account, &actor, &kind, &target, &detail})
        digest.addField(field->toUtf8());
    digest.addField(previousHash);
    return digest.result();
}

AuditRecord AuditTrail::retentionMarker(const QString &applicationKey, const QString &signedOffBy, qint64 removed,
                                        const QDateTime &before, const QByteArray &lastRemovedHash)
{
    return AuditRecord::make(applicationKey, signedOffBy, AuditKind::Retention, QString(),
                             QStringLiteral("removed %1 records stored before %2")
                                     .arg(removed)
                                     .arg(before.toUTC().toString(Qt::ISODate))
                                 + RetentionHashLabel + QString::fromLatin1(lastRemovedHash.toHex()));
}

QByteArray AuditTrail::chainStart(const std::optional<QString> &latestMarkerDetail)
{
    if (latestMarkerDetail) {
        const qsizetype at = latestMarkerDetail->lastIndexOf(RetentionHashLabel);
        // A detail without the label falls back to the zeroed start below, as if no retention step
        // had run.
        if (at >= 0)
            return QByteArray::fromHex(latestMarkerDetail->mid(at + RetentionHashLabel.size()).toLatin1());
    }
    return QByteArray(Digest::Sha256Size, '\0');
}

AuditChainCheck::AuditChainCheck(QByteArray start)
    : m_expected(std::move(start))
{
}

bool AuditChainCheck::take(const AuditRecord &record)
{
    // A wrong previousHash means the record before this one is not the one it was chained to. A
    // wrong own hash, checked next, means its fields changed.
    if (record.previousHash != m_expected) {
        m_verdict = {false, m_verdict.records, record.sequence,
                     QStringLiteral("record %1 does not follow the record before it: a record was removed or "
                                    "inserted before it%2")
                         .arg(record.sequence)
                         .arg(shown(record))};
        return false;
    }
    if (record.computeHash() != record.hash) {
        m_verdict = {false, m_verdict.records, record.sequence,
                     QStringLiteral("record %1 was altered after it was written%2").arg(record.sequence).arg(shown(record))};
        return false;
    }
    // Only records that fit are counted, so a failed verdict tells how many were good before the
    // bad one.
    m_expected = record.hash;
    ++m_verdict.records;
    return true;
}

AuditVerdict AuditChainCheck::finish(std::optional<std::pair<qint64, QByteArray>> head)
{
    if (!m_verdict.ok)
        return m_verdict;
    // With a head, both its count and its last hash must match the walk; without one, any walked
    // record is a failure. For example, 5 walked against a head of 7 gives "ends after 5 records,
    // but 7 were written", with firstBad left at 0 for the end.
    if (head ? (head->first != m_verdict.records || head->second != m_expected) : m_verdict.records != 0) {
        m_verdict.ok = false;
        m_verdict.reason = QStringLiteral("the trail ends after %1 records, but %2 were written: records were removed "
                                          "from its end")
                               .arg(m_verdict.records)
                               .arg(head ? head->first : 0);
    }
    return m_verdict;
}

} // namespace Wardwright
