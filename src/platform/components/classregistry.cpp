/*
 * Keeps one map from namespace-free class name to meta object and factory. registerClass fills it,
 * find answers by exact name, and create calls the stored factory with the owner.
 */
#include <Wardwright/classregistry.h>

#include <Wardwright/exception.h>

#include <QHash>
#include <QMetaObject>

namespace Wardwright {

namespace {

struct Entry
{
    const QMetaObject *meta;
    ClassRegistry::Factory factory;
};

// A function-local static is constructed on its first call, so registrations made during static
// initialization of any library find the map ready.
QHash<QString, Entry> &entries()
{
    static QHash<QString, Entry> registered;
    return registered;
}


} // namespace

void ClassRegistry::registerClass(const QMetaObject *meta, Factory factory)
{
    const QString name = className(meta);
    auto it = entries().find(name);
    // The same meta again is let through, and insert then overwrites its factory.
    if (it != entries().end() && it->meta != meta)
        throw Exception("Another class is already registered as " + name.toStdString());
    entries().insert(name, Entry{meta, std::move(factory)});
}

const QMetaObject *ClassRegistry::find(const QString &name)
{
    const QHash<QString, Entry> &all = entries();
    auto it = all.find(name);
    return it == all.end() ? nullptr : it->meta;
}

Component *ClassRegistry::create(const QString &name, Component *owner)
{
    const QHash<QString, Entry> &all = entries();
    auto it = all.find(name);
    if (it == all.end())
        throw Exception("Class " + name.toStdString() + " not found");
    return it->factory(owner);
}

QString ClassRegistry::className(const QMetaObject *meta)
{
    const QString qualified = QString::fromLatin1(meta->className());
    // For "Wardwright::Label" the last ':' is at 11, so mid(12) gives "Label"; without ':'
    // lastIndexOf gives -1 and mid(0) keeps the whole name.
    return qualified.mid(qualified.lastIndexOf(u':') + 1);
}

} // namespace Wardwright
