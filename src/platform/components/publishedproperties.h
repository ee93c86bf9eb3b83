#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QMetaProperty>

#include <vector>

namespace Wardwright {

// The properties a component class declares itself, as form files and the design host see
// them. Qt's own classes (QWidget, QLabel ...) declare none: their properties belong to
// the toolkit, not to the component.
namespace PublishedProperties {

// The properties declared by the class and its ancestors below Qt's classes, in
// declaration order; a property declared again further down counts once, where it is
// declared last.
WARDWRIGHT_PLATFORM_EXPORT std::vector<QMetaProperty> declared(const QMetaObject *meta);
// Those of declared() that are writable and stored: what a form file holds.
WARDWRIGHT_PLATFORM_EXPORT std::vector<QMetaProperty> stored(const QMetaObject *meta);

// An event: a handler property (MethodRef).
WARDWRIGHT_PLATFORM_EXPORT bool isEvent(const QMetaProperty &property);
// A reference to another component: a pointer to a QObject class.
WARDWRIGHT_PLATFORM_EXPORT bool isReference(const QMetaProperty &property);

} // namespace PublishedProperties

} // namespace Wardwright
