#pragma once

// The audit trail of an application key in the central store, beside its users. The
// application's database role may only add records and read them: grants and a trigger
// refuse UPDATE, DELETE and TRUNCATE. The records of a change commit in the write that
// stores the change; events alone commit without waiting for the server's disk.

#include <Wardwright/audittrail.h>

#include <memory>

namespace Wardwright {

class CentralStore;

class WARDWRIGHT_CORE_EXPORT CentralAuditTrail final : public AuditTrail
{
public:
    // The trail of the store's application key.
    explicit CentralAuditTrail(CentralStore &store);
    // The same, on a connection of its own (for a model that outlives the caller's).
    explicit CentralAuditTrail(std::unique_ptr<CentralStore> store);
    ~CentralAuditTrail() override;

    void append(std::vector<AuditRecord> &records) override;
    qint64 count(const AuditFilter &filter) const override;
    std::vector<AuditRecord> query(const AuditFilter &filter, Column sortBy, Qt::SortOrder order, qint64 offset,
                                   int limit) const override;
    AuditVerdict verify() const override;
    // Only the owner of the trail's table (the administrator's role) may take this step.
    qint64 removeBefore(const QDateTime &before, const QString &signedOffBy) override;

private:
    // Inserts records chained to the head, locked in the transaction open now.
    void appendLocked(std::vector<AuditRecord> &records);

    std::unique_ptr<CentralStore> m_ownStore;
    CentralStore &m_store;
};

} // namespace Wardwright
