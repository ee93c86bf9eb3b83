#pragma once

#include "storemode.h"

namespace Wardwright {
namespace Admin {

// The users stored under one key of a per-user store file, the template in the value
// "UserTemplate".
class LocalStoreMode : public StoreMode
{
public:
    LocalStoreMode(const QString &storePath, const QString &key);

    QString name() const override;
    QString key() const override { return m_key; }
    std::optional<StoredState> read() override;
    QList<Check> verify() override;
    qint32 write(const QByteArray &stream, std::optional<qint32> basedOn, std::vector<AuditRecord> records,
                 const std::optional<PasswordReset> &reset = std::nullopt) override;
    std::unique_ptr<AuditTrail> auditTrail() override;
    std::vector<Candidate> recoveryCandidates() override;
    QStringList setDamageAside(const QString &stamp) override;

protected:
    // File mode: the template lives in the users' file fileSetting (a relative name in
    // UserStore::fileFolder()), the store records its size and digest.
    LocalStoreMode(const QString &storePath, const QString &key, const QString &fileSetting);

    QString storePath() const { return m_storePath; }
    // The users' file as a path; empty outside file mode.
    QString filePath() const;

private:
    QString m_storePath;
    QString m_key;
    QString m_fileSetting;
    bool m_inFile = false;
};

} // namespace Admin
} // namespace Wardwright
