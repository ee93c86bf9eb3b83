#pragma once

// The text of a query of the audit trail, the same for the user store's SQLite and the
// central store's PostgreSQL but for the placeholders and the function that finds text.
// Only fixed text goes into it; every value is bound.

#include <Wardwright/audittrail.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace Wardwright {

struct AuditQuerySql
{
    enum class Dialect { Sqlite, Postgres };

    // The columns every query reads, in the order recordOf() takes them.
    static const char *const Columns;

    // "WHERE app_key = <1> AND ...": the key is parameter 1, the times follow from
    // parameter 2, then the texts.
    QByteArray where;
    std::vector<qint64> times;
    std::vector<QString> texts;

    AuditQuerySql(const AuditFilter &filter, Dialect dialect);
    // " ORDER BY ..." by the column, the sequence breaking ties, and the page.
    static QByteArray orderAndPage(AuditTrail::Column column, Qt::SortOrder order, qint64 offset, int limit);
};

} // namespace Wardwright
