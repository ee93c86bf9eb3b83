#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QByteArray>
#include <QStringList>

namespace Wardwright {

// One line of CSV as RFC 4180 writes it: fields quoted where they hold a comma, a quote or
// a line break, quotes doubled, CRLF at the end; UTF-8.
WARDWRIGHT_CORE_EXPORT QByteArray csvLine(const QStringList &fields);

} // namespace Wardwright
