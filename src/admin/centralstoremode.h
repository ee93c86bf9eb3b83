#pragma once

#include "storemode.h"

namespace Wardwright {
namespace Admin {

// The users of one application key in a central PostgreSQL store, read and written with
// the same generations and row digests as the applications. The logon state (failed
// logons, locks, a change asked for) stays on each workstation, so a reset here stores
// the verifier only.
class CentralStoreMode : public StoreMode
{
public:
    CentralStoreMode(const QString &connection, const QString &key);

    QString name() const override;
    QString key() const override { return m_key; }
    std::optional<StoredState> read() override;
    QList<Check> verify() override;
    qint32 write(const QByteArray &stream, std::optional<qint32> basedOn, std::vector<AuditRecord> records,
                 const std::optional<PasswordReset> &reset = std::nullopt) override;
    std::unique_ptr<AuditTrail> auditTrail() override;
    std::vector<Candidate> recoveryCandidates() override;
    QStringList setDamageAside(const QString &stamp) override;

private:
    QString m_connection;
    QString m_key;
    QString m_serverName; // known once connected
};

} // namespace Admin
} // namespace Wardwright
