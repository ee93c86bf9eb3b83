/*
 * Shows one trail's records as a table that loads 200 at a time. reload() clears the rows and
 * fetches the first page. fetchMore() then asks the trail for the next page, at an offset equal to
 * the rows already held, until a short page marks the end. Changing the filter or the sort reloads
 * from the start. writeCsv() pages through the trail itself, so it exports every matching record
 * whether or not the view has loaded it.
 */
#include <Wardwright/audittrailmodel.h>

#include <Wardwright/csv_p.h>

#include <QIODevice>
#include <QLocale>

namespace Wardwright {

namespace {

// Same order as AuditTrail::Column, because sort() casts a column number straight to that enum.
enum Column { Time, Workstation, Account, Actor, Kind, Target, Detail, ColumnCount };

// The fields of a record as the columns show them; the time in UTC for export.
QStringList fieldsOf(const AuditRecord &record, bool forExport)
{
    // The stored time is UTC. The view shows it in the local zone, and the export keeps UTC with
    // milliseconds.
    const QString time = forExport ? record.when.toString(Qt::ISODateWithMs)
                                   : QLocale().toString(record.when.toLocalTime(), u"yyyy-MM-dd HH:mm:ss"_qs);
    return {time, record.host, record.account, record.actor, record.kind, record.target, record.detail};
}

} // namespace

AuditTrailModel::AuditTrailModel(std::unique_ptr<AuditTrail> trail, QObject *parent)
    : QAbstractTableModel(parent)
    , m_trail(std::move(trail))
{
    reload();
}

AuditTrailModel::~AuditTrailModel() = default;

void AuditTrailModel::setFilter(const AuditFilter &filter)
{
    m_filter = filter;
    reload();
}

qint64 AuditTrailModel::matchingCount() const
{
    return m_trail->count(m_filter);
}

AuditVerdict AuditTrailModel::verify() const
{
    return m_trail->verify();
}

bool AuditTrailModel::writeCsv(QIODevice &device) const
{
    QStringList header;
    for (int column = 0; column < ColumnCount; ++column)
        header += headerData(column, Qt::Horizontal).toString();
    // The export adds a zone column right after the time, and each record line inserts its zone at
    // the same index so that the columns line up.
    header[Time] = tr("Time (UTC)");
    header.insert(Time + 1, tr("Time zone"));
    const auto writeLine = [&](const QStringList &fields) {
        const QByteArray line = csvLine(fields);
        // A short write counts as a failure.
        return device.write(line) == line.size();
    };
    if (!writeLine(header))
        return false;
    for (qint64 offset = 0;; offset += PageSize) {
        const std::vector<AuditRecord> page = m_trail->query(m_filter, m_sortColumn, m_order, offset, PageSize);
        for (const AuditRecord &record : page) {
            QStringList fields = fieldsOf(record, true);
            fields.insert(Time + 1, record.zone);
            if (!writeLine(fields))
                return false;
        }
        // A page shorter than PageSize is the last. For example, 450 records come as 200, 200 and
        // 50, while exactly 400 takes a third, empty query to end.
        if (page.size() < size_t(PageSize))
            return true;
    }
}

int AuditTrailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int AuditTrailModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AuditTrailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_records.size())
        return QVariant();
    const AuditRecord &record = m_records[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return fieldsOf(record, false).at(index.column());
    // The tooltip gives the UTC time and the recording workstation's zone, which the local display
    // hides.
    if (role == Qt::ToolTipRole && index.column() == Time)
        return tr("%1 UTC, on a workstation in %2").arg(record.when.toString(u"yyyy-MM-dd HH:mm:ss"_qs), record.zone);
    return QVariant();
}

QVariant AuditTrailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time:
        return tr("Time");
    case Workstation:
        return tr("Workstation");
    case Account:
        return tr("OS account");
    case Actor:
        return tr("User");
    case Kind:
        return tr("Event");
    case Target:
        return tr("Affected");
    case Detail:
        return tr("Details");
    default:
        return QVariant();
    }
}

bool AuditTrailModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_complete;
}

void AuditTrailModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_complete)
        return;
    std::vector<AuditRecord> page = m_trail->query(m_filter, m_sortColumn, m_order, qint64(m_records.size()), PageSize);
    // Set before the empty check, so an empty page also ends fetching.
    m_complete = page.size() < size_t(PageSize);
    if (page.empty())
        return;
    beginInsertRows(QModelIndex(), int(m_records.size()), int(m_records.size() + page.size()) - 1);
    std::move(page.begin(), page.end(), std::back_inserter(m_records));
    endInsertRows();
}

void AuditTrailModel::sort(int column, Qt::SortOrder order)
{
    // A column out of range is ignored, and the current order stays.
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = AuditTrail::Column(column);
    m_order = order;
    reload();
}

void AuditTrailModel::reload()
{
    // The reset comes before the fetch, so views drop the old rows and then receive the first page
    // as an insert.
    beginResetModel();
    m_records.clear();
    m_complete = false;
    endResetModel();
    fetchMore(QModelIndex());
}

} // namespace Wardwright
