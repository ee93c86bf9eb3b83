/*
 * Builds the WHERE clause and its bound values for one audit filter, in either SQLite or
 * PostgreSQL form, and the ORDER BY/LIMIT tail for a page. Placeholders are numbered in the order
 * the clauses are added, and the key, the times and then the texts must be bound in that same
 * order.
 */
#include <Wardwright/auditquery_p.h>

namespace Wardwright {

const char *const AuditQuerySql::Columns
    = "seq, at, zone, app_key, host, account, actor, kind, target, detail, previous_hash, hash";

AuditQuerySql::AuditQuerySql(const AuditFilter &filter, Dialect dialect)
{
    const bool sqlite = dialect == Dialect::Sqlite;
    const QByteArray mark = sqlite ? "?" : "$";
    int next = 1;
    // Each call yields the next numbered placeholder: "$1", then "$2" for PostgreSQL, or "?1",
    // then "?2" for SQLite.
    const auto parameter = [&] { return mark + QByteArray::number(next++); };
    where = "WHERE app_key = " + parameter();
    if (filter.from.isValid()) {
        where += " AND at >= " + parameter();
        times.push_back(filter.from.toMSecsSinceEpoch());
    }
    if (filter.to.isValid()) {
        where += " AND at < " + parameter();
        times.push_back(filter.to.toMSecsSinceEpoch());
    }
    const auto ignoringCase = [&](const QString &value, const char *column) {
        if (value.isEmpty())
            return;
        where += sqlite ? QByteArray(" AND ") + column + " = " + parameter() + " COLLATE NOCASE"
                        : QByteArray(" AND lower(") + column + ") = lower(" + parameter() + ")";
        texts.push_back(value);
    };
    ignoringCase(filter.actor, "actor");
    ignoringCase(filter.target, "target");
    if (!filter.kind.isEmpty()) {
        where += " AND kind = " + parameter();
        texts.push_back(filter.kind);
    }
    if (!filter.text.isEmpty()) {
        // One placeholder serves all four columns, and the value is lowered once here so that it
        // matches lower(column).
        const QByteArray p = parameter();
        const QByteArray find = sqlite ? "instr" : "strpos";
        where += " AND (";
        const char *const searched[] = {"actor", "kind", "target", "detail"};
        for (const char *column : searched) {
            where += (column == searched[0] ? "" : " OR ") + find + "(lower(" + column + "), " + p + ") > 0";
        }
        where += ")";
        texts.push_back(filter.text.toLower());
    }
}

QByteArray AuditQuerySql::orderAndPage(AuditTrail::Column column, Qt::SortOrder order, qint64 offset, int limit)
{
    // Indexed by AuditTrail::Column, so this order must follow the order of that enum.
    static const char *const sortColumns[] = {"at", "host", "account", "actor", "kind", "target", "detail"};
    const QByteArray direction = order == Qt::AscendingOrder ? " ASC" : " DESC";
    // Sorting next by seq, in the same direction, keeps pages stable when many records share a
    // value in the chosen column.
    return QByteArray(" ORDER BY ") + sortColumns[int(column)] + direction + ", seq" + direction + " LIMIT "
           + QByteArray::number(limit) + " OFFSET " + QByteArray::number(offset);
}

} // namespace Wardwright
