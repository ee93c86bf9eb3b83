#pragma once

#include <Wardwright/audittrail.h>
#include <Wardwright/wardwright_core_export.h>

#include <QAbstractTableModel>

#include <memory>

class QIODevice;

namespace Wardwright {

// The records of one application key's audit trail as a read-only table for views: the
// newest first unless sorted otherwise, loaded a page at a time as the view scrolls
// (canFetchMore/fetchMore), filtered by an AuditFilter. It reads through a trail of its
// own (the user store's, or the central store's on a connection of its own).
class WARDWRIGHT_CORE_EXPORT AuditTrailModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int PageSize = 200;

    explicit AuditTrailModel(std::unique_ptr<AuditTrail> trail, QObject *parent = nullptr);
    ~AuditTrailModel() override;

    void setFilter(const AuditFilter &filter);
    const AuditFilter &filter() const { return m_filter; }
    // The record shown in row.
    const AuditRecord &record(int row) const { return m_records.at(size_t(row)); }
    // Every record passing the filter (not only those loaded), in the order shown.
    qint64 matchingCount() const;
    AuditVerdict verify() const;

    // Writes every record passing the filter as CSV (RFC 4180: fields quoted where they
    // hold a comma, quote or line break, quotes doubled, CRLF line ends; UTF-8), a header
    // line first. False when the device fails.
    bool writeCsv(QIODevice &device) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void reload();

    std::unique_ptr<AuditTrail> m_trail;
    AuditFilter m_filter;
    AuditTrail::Column m_sortColumn = AuditTrail::Column::Time;
    Qt::SortOrder m_order = Qt::DescendingOrder;
    std::vector<AuditRecord> m_records;
    bool m_complete = false;
};

} // namespace Wardwright
