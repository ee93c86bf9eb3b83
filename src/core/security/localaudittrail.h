#pragma once

// The audit trail in the OS account's user store (SQLite), beside the users of the
// per-user store and of the file mode. Triggers refuse UPDATE and DELETE of its rows; the
// retention step sets the one that refuses DELETE aside for its own statement only.

#include <Wardwright/audittrail.h>

#include <memory>

namespace Wardwright {

class UserStore;

class WARDWRIGHT_CORE_EXPORT LocalAuditTrail final : public AuditTrail
{
public:
    // The trail of applicationKey in store. Its tables are made by the first write; reading
    // a store without them finds no records. Throws Exception when the store is not open.
    LocalAuditTrail(UserStore &store, const QString &applicationKey);
    // The same, on a store of its own (for a model that outlives the caller's store).
    LocalAuditTrail(std::unique_ptr<UserStore> store, const QString &applicationKey);
    ~LocalAuditTrail() override;

    void append(std::vector<AuditRecord> &records) override;
    qint64 count(const AuditFilter &filter) const override;
    std::vector<AuditRecord> query(const AuditFilter &filter, Column sortBy, Qt::SortOrder order, qint64 offset,
                                   int limit) const override;
    AuditVerdict verify() const override;
    qint64 removeBefore(const QDateTime &before, const QString &signedOffBy) override;

private:
    bool exists() const;
    void create();

    std::unique_ptr<UserStore> m_ownStore;
    UserStore &m_store;
    QString m_applicationKey;
};

} // namespace Wardwright
