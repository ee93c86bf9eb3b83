#include <Wardwright/classregistry.h>

#include <Wardwright/exception.h>
#include <Wardwright/platformclasses.h>

#include <QHash>
#include <QMetaObject>

#include <mutex>

namespace Wardwright {

namespace {

struct Entry
{
    const QMetaObject *meta;
    ClassRegistry::Factory factory;
};

QHash<QString, Entry> &entries()
{
    static QHash<QString, Entry> registered;
    return registered;
}

const QHash<QString, Entry> &lookup()
{
    static std::once_flag platform;
    std::call_once(platform, registerPlatformClasses);
    return entries();
}

} // namespace

void ClassRegistry::registerClass(const QMetaObject *meta, Factory factory)
{
    const QString name = className(meta);
    auto it = entries().find(name);
    if (it != entries().end() && it->meta != meta)
        throw Exception("Another class is already registered as " + name.toStdString());
    entries().insert(name, Entry{meta, std::move(factory)});
}

const QMetaObject *ClassRegistry::find(const QString &name)
{
    auto it = lookup().find(name);
    return it == lookup().end() ? nullptr : it->meta;
}

Component *ClassRegistry::create(const QString &name, Component *owner)
{
    auto it = lookup().find(name);
    if (it == lookup().end())
        throw Exception("Class " + name.toStdString() + " not found");
    return it->factory(owner);
}

QString ClassRegistry::className(const QMetaObject *meta)
{
    const QString qualified = QString::fromLatin1(meta->className());
    return qualified.mid(qualified.lastIndexOf(u':') + 1);
}

} // namespace Wardwright
