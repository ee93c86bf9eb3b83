#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QString>

#include <functional>

struct QMetaObject;

namespace Wardwright {

class Component;

// Class name -> factory, so that form files can create the components they name.
//
// A class is known by its class name without namespace ("Label" for Wardwright::Label).
// The platform's own classes register themselves when the platform library is loaded;
// applications register their component and form classes with registerClass<T>() before
// they read a form file that names them.
//
// A factory creates a component with its defaults (a form class creates an empty form and
// reads no form file of its own): form files take fresh instances as the defaults that
// need not be written.
class WARDWRIGHT_PLATFORM_EXPORT ClassRegistry
{
public:
    // Creates a component of the class, owned by owner (null: by the caller).
    using Factory = std::function<Component *(Component *owner)>;

    // Registers T, which must have a constructor taking the owner (Component *).
    template<typename T>
    static void registerClass()
    {
        registerClass(&T::staticMetaObject, [](Component *owner) -> Component * { return new T(owner); });
    }
    // Registering a class again replaces its factory; registering another class under a
    // name already taken throws Exception.
    static void registerClass(const QMetaObject *meta, Factory factory);

    // The registered class of that name (exact), or null.
    static const QMetaObject *find(const QString &name);
    // Creates a component of the named class. Throws Exception when the class is unknown.
    static Component *create(const QString &name, Component *owner);

    // The name a class has in the registry and in form files.
    static QString className(const QMetaObject *meta);
};

} // namespace Wardwright
