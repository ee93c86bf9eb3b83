#pragma once

#include <QIcon>
#include <QString>

namespace Wardwright {

// The picture of a component class on the palette and, for a non-visual component, on the
// form being designed: the bitmap a design package ships for it (":/wardwright/<CLASS>"),
// or else a drawn tile with the class's short name.
QIcon componentIcon(const QString &className);

} // namespace Wardwright
