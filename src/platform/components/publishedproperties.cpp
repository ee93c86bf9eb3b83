/*
 * Lists the properties a component class declares below its nearest Qt base class, and filters
 * them for form files, events and component references.
 */
#include <Wardwright/publishedproperties.h>

#include <Wardwright/methodref.h>

#include <cstring>

namespace Wardwright::PublishedProperties {

namespace {

// Qt's own classes are unqualified and begin with Q.
bool isQtClass(const QMetaObject *meta)
{
    const char *name = meta->className();
    // A namespace-qualified class whose name starts with Q is therefore not taken for a Qt class.
    return name[0] == 'Q' && !std::strstr(name, "::");
}

} // namespace

std::vector<QMetaProperty> declared(const QMetaObject *meta)
{
    const QMetaObject *qt = meta;
    while (qt && !isQtClass(qt))
        qt = qt->superClass();
    std::vector<QMetaProperty> list;
    // With no Qt base in the chain, every property of meta is scanned.
    for (int i = qt ? qt->propertyCount() : 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // indexOfProperty finds the most derived declaration of a name, so an earlier declaration
        // that is redeclared further down is skipped.
        if (meta->indexOfProperty(p.name()) == i)
            list.push_back(p);
    }
    return list;
}

std::vector<QMetaProperty> stored(const QMetaObject *meta)
{
    std::vector<QMetaProperty> list = declared(meta);
    std::erase_if(list, [](const QMetaProperty &p) { return !p.isWritable() || !p.isStored(); });
    return list;
}

bool isEvent(const QMetaProperty &property)
{
    return property.metaType() == QMetaType::fromType<MethodRef>();
}

bool isReference(const QMetaProperty &property)
{
    return property.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

} // namespace Wardwright::PublishedProperties
