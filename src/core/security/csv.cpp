/*
 * Builds one CSV line. A field goes out as is unless it holds a comma, quote, CR or LF; otherwise
 * it is quoted with inner quotes doubled.
 */
#include <Wardwright/csv_p.h>

namespace Wardwright {

QByteArray csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields) {
        if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n') && !field.contains(u'\r')) {
            quoted += field;
            continue;
        }
        QString text = field;
        // Doubling comes before wrapping, so a field a"b becomes "a""b".
        text.replace(u"\""_qs, u"\"\""_qs);
        quoted += u'"' + text + u'"';
    }
    return (quoted.join(u',') + u"\r\n"_qs).toUtf8();
}

} // namespace Wardwright
