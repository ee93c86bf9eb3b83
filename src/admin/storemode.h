#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <Wardwright/audittrail.h>

#include <memory>
#include <optional>
#include <vector>

namespace Wardwright {

class TgkSecurityTemplate;

namespace Admin {

// The outcome of one check of verify: its name, whether it holds, and what was found or
// why it fails.
struct Check
{
    QString name;
    bool ok = true;
    QString detail;
};

// The users as the application would read them from one store.
struct StoredState
{
    std::unique_ptr<TgkSecurityTemplate> users;
    qint32 generation = 0;
};

// A copy of the users that recover can still read where the application refuses.
struct Candidate
{
    QString name;   // what --from names it by: "file", "staged", "value"
    QString where;  // the file or value it was read from
    QString state;  // why the application does not take it, or "readable"
    std::unique_ptr<TgkSecurityTemplate> users; // null when it cannot be read either
    QByteArray bytes;
};

// A password set by the administrator: it ends the user's lock, and with mustChange he
// must change it at his next logon.
struct PasswordReset
{
    QString user;
    bool mustChange = false;
};

// Thrown when a store refuses what was asked (a stale generation, damage that the
// application would refuse to read); exit code 1 rather than a failure of the store.
struct Refusal
{
    QString reason;
};

// One way users are stored (the per-user store, a users' file beside it; a central
// database later), as the admin tool reaches it. Every operation reads and writes with the
// same locks, generations and fail-closed rules as the applications, so it may run while
// they run. Failures throw Exception with the reason.
class StoreMode
{
public:
    virtual ~StoreMode() = default;

    // What error messages name: the store and where the users are in it.
    virtual QString name() const = 0;
    // The application key whose users it reaches.
    virtual QString key() const = 0;
    // The stored users, read exactly as the application reads them; nullopt when nothing
    // is stored yet (a first start). Throws Exception when the application would refuse.
    virtual std::optional<StoredState> read() = 0;
    // Every check the application's read makes, each with its result; writes nothing.
    virtual QList<Check> verify() = 0;
    // Writes stream (a template stream) as one new generation and answers it. With
    // basedOn, refuses (Refusal) when the stored generation is another one, so that no
    // change made meanwhile is undone. A reset's logon state and the audit records of the
    // change are written in the same write.
    virtual qint32 write(const QByteArray &stream, std::optional<qint32> basedOn, std::vector<AuditRecord> records,
                         const std::optional<PasswordReset> &reset = std::nullopt) = 0;
    // The audit trail of the key, where the applications keep it.
    virtual std::unique_ptr<AuditTrail> auditTrail() = 0;
    // The copies of the users recover can offer, readable or not.
    virtual std::vector<Candidate> recoveryCandidates() = 0;
    // Keeps the bytes the application refuses in a file beside the store whose name holds
    // stamp; answers the files written.
    virtual QStringList setDamageAside(const QString &stamp) = 0;
};

} // namespace Admin
} // namespace Wardwright
