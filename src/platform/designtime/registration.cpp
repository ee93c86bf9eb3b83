/*
 * Keeps the design host's registrations in one process-wide store: palette pages of component
 * classes, action classes by category, and property and component editor factories. The Register
 * functions check their input and append to the store. DesignRegistry reads it back, choosing for
 * a component the editor registered for its most derived ancestor. unregisterClass() and clear()
 * remove entries. Palette and action registration need the class to be known to ClassRegistry
 * first.
 */
#include <Wardwright/registration.h>

#include <Wardwright/action.h>
#include <Wardwright/component.h>
#include <Wardwright/componenteditor.h>
#include <Wardwright/exception.h>
#include <Wardwright/propertyeditor.h>

#include <QMetaObject>
#include <QMetaProperty>

#include <algorithm>

#include <vector>

namespace Wardwright {

namespace {

// A named palette page; classes keep registration order without duplicates.
struct PalettePage
{
    QString name;
    QList<const QMetaObject *> classes;
};

// typeName is a metatype name; an empty propertyName applies the editor to every property of that
// type in componentClass and its descendants.
struct PropertyEditorEntry
{
    QByteArray typeName;
    const QMetaObject *componentClass;
    QString propertyName;
    DesignRegistry::PropertyEditorFactory factory;
};

struct ComponentEditorEntry
{
    const QMetaObject *componentClass;
    DesignRegistry::ComponentEditorFactory factory;
};

struct Registrations
{
    std::vector<PalettePage> pages;
    QList<DesignRegistry::ActionClasses> actions;
    std::vector<PropertyEditorEntry> propertyEditors;
    std::vector<ComponentEditorEntry> componentEditors;
};

Registrations &registrations()
{
    static Registrations r;
    return r;
}

std::string nameOf(const QMetaObject *meta)
{
    return ClassRegistry::className(meta).toStdString();
}

void requireRegisteredClass(const QMetaObject *meta)
{
    if (!meta)
        throw Exception("A class to register is missing");
    // The class must be registered under its own name; if another class holds that name, this
    // fails too.
    if (ClassRegistry::find(ClassRegistry::className(meta)) != meta)
        throw Exception("Class " + nameOf(meta) + " is not registered");
}

// Counts the class and all its ancestors, e.g. 1 for a class with no base; bestMatch() ranks
// entries by it.
int depth(const QMetaObject *meta)
{
    int d = 0;
    for (; meta; meta = meta->superClass())
        ++d;
    return d;
}

// The index of the best entry whose class cls inherits and that accepts the candidate,
// or -1: the most derived class wins, the latest entry among equals.
template<typename Entries, typename Accepts>
int bestMatch(const Entries &entries, const QMetaObject *cls, Accepts accepts)
{
    int best = -1;
    int bestDepth = -1;
    for (int i = 0; i < int(entries.size()); ++i) {
        const auto &entry = entries[size_t(i)];
        if (!cls->inherits(entry.componentClass) || !accepts(entry))
            continue;
        const int d = depth(entry.componentClass);
        // Because of >=, a later entry at the same depth replaces an earlier one: of two editors
        // registered for one class, the second wins.
        if (d >= bestDepth) {
            best = i;
            bestDepth = d;
        }
    }
    return best;
}

int propertyEditorIndex(const Component &component, const QString &propertyName)
{
    const QMetaObject *cls = component.object()->metaObject();
    // The type compared is the metatype name of the property as the component's own class declares
    // it.
    const int index = cls->indexOfProperty(propertyName.toLatin1().constData());
    if (index < 0)
        return -1;
    const QByteArray typeName = cls->property(index).metaType().name();
    // An entry fits when its type matches and it names no property or this one; an entry for a
    // more derived class overrides one for a base class.
    return bestMatch(registrations().propertyEditors, cls, [&](const PropertyEditorEntry &entry) {
        return entry.typeName == typeName
               && (entry.propertyName.isEmpty() || entry.propertyName == propertyName);
    });
}

} // namespace

QStringList DesignRegistry::palettePages()
{
    QStringList names;
    for (const PalettePage &page : registrations().pages)
        names.append(page.name);
    return names;
}

QList<const QMetaObject *> DesignRegistry::paletteClasses(const QString &page)
{
    for (const PalettePage &p : registrations().pages) {
        if (p.name == page)
            return p.classes;
    }
    return {};
}

QList<DesignRegistry::ActionClasses> DesignRegistry::actionClasses()
{
    return registrations().actions;
}

std::unique_ptr<PropertyEditor> DesignRegistry::createPropertyEditor(
    Designer &designer, const QList<Component *> &components, const QString &propertyName)
{
    if (components.isEmpty())
        throw Exception("A property editor needs the components it edits");
    const int index = propertyEditorIndex(*components.first(), propertyName);
    if (index < 0)
        return nullptr;
    // Every selected component must resolve to the same entry; e.g. a selection mixing classes
    // whose best entries differ gets no editor.
    for (const Component *component : components) {
        if (propertyEditorIndex(*component, propertyName) != index)
            return nullptr;
    }
    return registrations().propertyEditors[size_t(index)].factory(designer, components, propertyName);
}

std::unique_ptr<ComponentEditor> DesignRegistry::createComponentEditor(Designer &designer, Component &component)
{
    const auto &entries = registrations().componentEditors;
    // Any entry whose class the component inherits qualifies; the most derived wins, then the
    // latest.
    const int index = bestMatch(entries, component.object()->metaObject(), [](const ComponentEditorEntry &) { return true; });
    return index < 0 ? nullptr : entries[size_t(index)].factory(designer, component);
}

void DesignRegistry::unregisterClass(const QMetaObject *componentClass)
{
    Registrations &r = registrations();
    for (PalettePage &page : r.pages)
        page.classes.removeAll(componentClass);
    // Pages left empty are dropped, so palettePages() lists only pages that still have classes.
    std::erase_if(r.pages, [](const PalettePage &page) { return page.classes.isEmpty(); });
    for (ActionClasses &actions : r.actions)
        actions.classes.removeAll(componentClass);
    // Action groups left without classes are dropped the same way.
    r.actions.removeIf([](const ActionClasses &actions) { return actions.classes.isEmpty(); });
    std::erase_if(r.propertyEditors, [&](const PropertyEditorEntry &e) { return e.componentClass == componentClass; });
    std::erase_if(r.componentEditors, [&](const ComponentEditorEntry &e) { return e.componentClass == componentClass; });
}

void DesignRegistry::clear()
{
    registrations() = {};
}

void RegisterComponents(const QString &page, const QList<const QMetaObject *> &classes)
{
    if (page.isEmpty())
        throw Exception("A palette page needs a name");
    if (classes.isEmpty())
        throw Exception("No component classes to put on palette page " + page.toStdString());
    auto &pages = registrations().pages;
    for (const QMetaObject *meta : classes) {
        requireRegisteredClass(meta);
        for (const PalettePage &p : pages) {
            // All classes are checked before anything changes, so a rejected call leaves the store
            // as it was; a class already on this same page passes.
            if (p.name != page && p.classes.contains(meta))
                throw Exception("Class " + nameOf(meta) + " is already on palette page " + p.name.toStdString());
        }
    }
    auto it = std::find_if(pages.begin(), pages.end(), [&](const PalettePage &p) { return p.name == page; });
    // A new page goes at the end, so pages keep the order of their first registration; a repeated
    // page name adds to the existing page.
    if (it == pages.end())
        it = pages.insert(pages.end(), PalettePage{page, {}});
    for (const QMetaObject *meta : classes) {
        // Classes already on the page are skipped, which keeps the page free of duplicates.
        if (!it->classes.contains(meta))
            it->classes.append(meta);
    }
}

void RegisterActions(const QString &category, const QList<const QMetaObject *> &classes, const QMetaObject *resourceClass)
{
    if (classes.isEmpty())
        throw Exception("No action classes to register");
    for (const QMetaObject *meta : classes) {
        requireRegisteredClass(meta);
        if (!meta->inherits(&Action::staticMetaObject))
            throw Exception("Class " + nameOf(meta) + " is no action class");
    }
    // Each call appends a new group, even for a category already registered, so one class can
    // appear in several groups.
    registrations().actions.append({category, classes, resourceClass});
}

void RegisterPropertyEditor(QMetaType propertyType, const QMetaObject *componentClass, const QString &propertyName,
                            DesignRegistry::PropertyEditorFactory editor)
{
    if (!componentClass || !editor || !propertyType.isValid())
        throw Exception("A property editor registration needs a property type, a component class and an editor");
    // With a property name given, the class must have that property and its metatype name must
    // match propertyType's.
    if (!propertyName.isEmpty()) {
        const int index = componentClass->indexOfProperty(propertyName.toLatin1().constData());
        if (index < 0)
            throw Exception("Class " + nameOf(componentClass) + " has no property " + propertyName.toStdString());
        if (QByteArrayView(componentClass->property(index).metaType().name()) != QByteArrayView(propertyType.name()))
            throw Exception("Property " + propertyName.toStdString() + " of class " + nameOf(componentClass)
                            + " is not of type " + propertyType.name());
    }
    // Only the type's name is stored; lookups compare it with the property's metatype name.
    registrations().propertyEditors.push_back({propertyType.name(), componentClass, propertyName, std::move(editor)});
}

void RegisterComponentEditor(const QMetaObject *componentClass, DesignRegistry::ComponentEditorFactory editor)
{
    if (!componentClass || !editor)
        throw Exception("A component editor registration needs a component class and an editor");
    // Unlike palette registration, this does not require the class to be known to ClassRegistry; a
    // later entry for the same class takes precedence.
    registrations().componentEditors.push_back({componentClass, std::move(editor)});
}

} // namespace Wardwright
