#pragma once

// The audit trail: an append-only record of who logged on, who changed which user or
// right, and what was refused, kept where the users are (the OS account's user store, or
// the central store) so that a change and its record commit in one transaction.
//
// The records of one application key form a chain: each carries a SHA-256 over its own
// fields and the hash of the record before it, so that a record altered, removed or
// inserted afterwards breaks the chain at that record. The stores refuse UPDATE and
// DELETE; old records leave only through removeBefore(), which leaves a marker record
// saying how many went and the hash the chain goes on from.

#include <Wardwright/wardwright_core_export.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace Wardwright {

// One event. Secrets never enter it: no password, verifier or credential.
struct WARDWRIGHT_CORE_EXPORT AuditRecord
{
    qint64 sequence = 0; // the order of the records of a store
    QDateTime when;      // UTC
    QString zone;        // the workstation's time zone at the time
    QString applicationKey;
    QString host;    // the workstation
    QString account; // the OS account
    QString actor;   // the user of the application who acted; empty before a logon
    QString kind;
    QString target;  // the user affected, or the command
    QString detail;
    QByteArray previousHash;
    QByteArray hash;

    // An event of now, on this workstation and OS account.
    static AuditRecord make(const QString &applicationKey, const QString &actor, const QString &kind,
                            const QString &target, const QString &detail);
    // The SHA-256 over the fields and previousHash.
    QByteArray computeHash() const;
};

// The kinds of events the security component records. An application's own events carry
// the kind it gives after ApplicationKindPrefix, so that they never pass for these.
namespace AuditKind {
inline const QString LogonSucceeded = QStringLiteral("logon");
inline const QString LogonFailed = QStringLiteral("logon failed");
inline const QString LoggedOff = QStringLiteral("logoff");
inline const QString UserAdded = QStringLiteral("user added");
inline const QString UserRemoved = QStringLiteral("user removed");
inline const QString GroupChanged = QStringLiteral("group changed");
inline const QString RightGranted = QStringLiteral("right granted");
inline const QString RightRevoked = QStringLiteral("right revoked");
inline const QString PasswordChanged = QStringLiteral("password changed");
inline const QString PasswordReset = QStringLiteral("password reset");
inline const QString EditorOpened = QStringLiteral("privileges opened");
inline const QString EditorClosed = QStringLiteral("privileges closed");
inline const QString StoreUnreadable = QStringLiteral("store unreadable");
inline const QString StaleWrite = QStringLiteral("stale write refused");
inline const QString CommandRefused = QStringLiteral("command refused");
inline const QString Retention = QStringLiteral("retention");
inline const QString ApplicationKindPrefix = QStringLiteral("application: ");
} // namespace AuditKind

// Which records a query answers; an empty or invalid field does not filter.
struct WARDWRIGHT_CORE_EXPORT AuditFilter
{
    QDateTime from; // inclusive
    QDateTime to;   // exclusive
    QString actor;  // exactly, ignoring case
    QString target; // exactly, ignoring case
    QString kind;   // exactly
    QString text;   // found in the actor, kind, target or detail, ignoring case
};

// What walking the chain found.
struct WARDWRIGHT_CORE_EXPORT AuditVerdict
{
    bool ok = true;
    qint64 records = 0;  // walked
    qint64 firstBad = 0; // the sequence of the first record that does not fit; 0 for the end
    QString reason;
};

// A store of the trail of one application key: the user store of the OS account
// (LocalAuditTrail) or the central store (CentralAuditTrail). Failures throw Exception.
class WARDWRIGHT_CORE_EXPORT AuditTrail
{
public:
    // The columns a query sorts by.
    enum class Column { Time, Workstation, Account, Actor, Kind, Target, Detail };

    virtual ~AuditTrail() = default;

    // Appends records in order, chained to the last one, inside the store's write in
    // progress (or a transaction of their own); fills in their sequence and hashes.
    virtual void append(std::vector<AuditRecord> &records) = 0;

    virtual qint64 count(const AuditFilter &filter) const = 0;
    // At most limit records that pass filter, sorted, after skipping offset of them.
    virtual std::vector<AuditRecord> query(const AuditFilter &filter, Column sortBy, Qt::SortOrder order,
                                           qint64 offset, int limit) const = 0;

    // Walks the chain and names the first record that does not fit.
    virtual AuditVerdict verify() const = 0;

    // The retention step: removes the records stored before `before` (the oldest ones, up
    // to the last of them) and appends a marker record by signedOffBy stating their count
    // and the hash the chain goes on from. Answers how many were removed.
    virtual qint64 removeBefore(const QDateTime &before, const QString &signedOffBy) = 0;

protected:
    // The marker of a retention step, and the hash the chain goes on from that the
    // latest marker's detail states (zeros when there is none).
    static AuditRecord retentionMarker(const QString &applicationKey, const QString &signedOffBy, qint64 removed,
                                       const QDateTime &before, const QByteArray &lastRemovedHash);
    static QByteArray chainStart(const std::optional<QString> &latestMarkerDetail);
};

// The walk of verify(): fed the records of one key in order, from the hash the chain
// starts at, then the head the store keeps (how many records it wrote, and the last hash).
class WARDWRIGHT_CORE_EXPORT AuditChainCheck
{
public:
    explicit AuditChainCheck(QByteArray start);
    // False (and the verdict set) at the first record that does not fit.
    bool take(const AuditRecord &record);
    AuditVerdict finish(std::optional<std::pair<qint64, QByteArray>> head);

private:
    QByteArray m_expected;
    AuditVerdict m_verdict;
};

} // namespace Wardwright
