/*
 * Holds a filter and file name and hands the choice to the current dialog service.
 */
#include <Wardwright/opendialog.h>

#include <Wardwright/dialogservice.h>

namespace Wardwright {

OpenDialog::OpenDialog(Component *owner)
    : QObject(nullptr)
    , Component(this, owner)
{
}

OpenDialog::~OpenDialog() = default;

QStringList OpenDialog::nameFilters() const
{
    const QStringList parts = m_filter.split(u'|');
    QStringList filters;
    // Steps by pairs; i + 1 < size drops a trailing description. "Text|*.txt;*.text|All" gives
    // just "Text (*.txt *.text)". An empty filter gives no entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        filters.append(parts.at(i) + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

bool OpenDialog::execute()
{
    return DialogService::current().chooseOpenFile(*this);
}

} // namespace Wardwright
