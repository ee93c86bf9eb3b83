#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/classregistry.h>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct QMetaObject;

namespace Wardwright {

class Component;
class ComponentEditor;
class Designer;
class PropertyEditor;

// What a design-time plug-in registers, and what the design host reads back: the palette
// pages with their component classes, the action classes offered for new actions, the
// property editors by component class, property name and property type, and the component
// editors by class. A registration for a class holds for its descendants too; where several
// match, the one made for the most derived class wins, and among those the latest.
//
// Everything runs on the GUI thread. Factories are kept until unregisterClass() or clear(),
// so a plug-in withdraws what it registered before the library whose code they run leaves.
class WARDWRIGHT_PLATFORM_EXPORT DesignRegistry
{
public:
    using PropertyEditorFactory = std::function<std::unique_ptr<PropertyEditor>(
        Designer &designer, const QList<Component *> &components, const QString &propertyName)>;
    using ComponentEditorFactory = std::function<std::unique_ptr<ComponentEditor>(Designer &designer, Component &component)>;

    struct ActionClasses
    {
        QString category;
        QList<const QMetaObject *> classes;
        // The class new actions may take default property values from; may be null.
        const QMetaObject *resourceClass = nullptr;
    };

    // Palette pages in the order first registered, and the classes of one page in the
    // order registered (empty for an unknown page).
    static QStringList palettePages();
    static QList<const QMetaObject *> paletteClasses(const QString &page);
    // Action registrations in the order made.
    static QList<ActionClasses> actionClasses();

    // A new editor for that property of the selected components, or null when none is
    // registered for it or the components' classes are served by different registrations.
    // components must not be empty. The caller owns the editor.
    static std::unique_ptr<PropertyEditor> createPropertyEditor(
        Designer &designer, const QList<Component *> &components, const QString &propertyName);
    // A new editor for the component, or null when none is registered for its class.
    static std::unique_ptr<ComponentEditor> createComponentEditor(Designer &designer, Component &component);

    // Forgets what was registered for the class: it leaves the palette (a page left empty
    // goes too), action registrations lose it (and go when it was their only class), and
    // the property and component editors registered for it go. Registrations for its
    // descendants stay. A plug-in calls it for its own classes before it is unloaded.
    static void unregisterClass(const QMetaObject *componentClass);
    // Forgets every registration.
    static void clear();
};

// Puts the component classes on the palette page, in order, after those it already holds.
// The classes must be known to the class registry so the host can create them. Throws
// Exception for an empty page name or class list, a class not registered, or a class that
// is already on another page; a class already on this page stays where it is.
WARDWRIGHT_PLATFORM_EXPORT void RegisterComponents(const QString &page, const QList<const QMetaObject *> &classes);
// Registers each class with the class registry, then puts them on the palette page.
template<typename... T>
void RegisterComponents(const QString &page)
{
    (ClassRegistry::registerClass<T>(), ...);
    RegisterComponents(page, {&T::staticMetaObject...});
}

// Offers the action classes (each derived from Action and known to the class registry)
// for new actions under the category (empty allowed); resourceClass may be null. Throws
// Exception for an empty class list or a class that is no registered action class.
WARDWRIGHT_PLATFORM_EXPORT void RegisterActions(
    const QString &category, const QList<const QMetaObject *> &classes, const QMetaObject *resourceClass);
template<typename... T>
void RegisterActions(const QString &category, const QMetaObject *resourceClass)
{
    (ClassRegistry::registerClass<T>(), ...);
    RegisterActions(category, {&T::staticMetaObject...}, resourceClass);
}

// Edits with the editor the property of that name and type of componentClass and its
// descendants; an empty name stands for every property of that type. Throws Exception for
// a null class or factory, or a named property the class lacks or declares with another
// type.
WARDWRIGHT_PLATFORM_EXPORT void RegisterPropertyEditor(QMetaType propertyType, const QMetaObject *componentClass,
                                                       const QString &propertyName,
                                                       DesignRegistry::PropertyEditorFactory editor);
template<typename Editor>
void RegisterPropertyEditor(QMetaType propertyType, const QMetaObject *componentClass, const QString &propertyName)
{
    RegisterPropertyEditor(propertyType, componentClass, propertyName,
                           [](Designer &designer, const QList<Component *> &components, const QString &name) {
                               return std::unique_ptr<PropertyEditor>(new Editor(designer, components, name));
                           });
}

// Edits componentClass and its descendants with the editor. Throws Exception for a null
// class or factory.
WARDWRIGHT_PLATFORM_EXPORT void RegisterComponentEditor(const QMetaObject *componentClass,
                                                        DesignRegistry::ComponentEditorFactory editor);
template<typename Editor>
void RegisterComponentEditor(const QMetaObject *componentClass)
{
    RegisterComponentEditor(componentClass, [](Designer &designer, Component &component) {
        return std::unique_ptr<ComponentEditor>(new Editor(designer, component));
    });
}

} // namespace Wardwright
