#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QObject>
#include <QString>
#include <QStringView>

#include <vector>

class QObject;

namespace Wardwright {

class Filer;

// Ownership and naming shared by every component, visual or not.
//
// A component is a QObject that also derives from this class. Its owner (a form, the
// application object) keeps the components it owns in creation order and destroys them
// when it is destroyed, the last created first. The owner need not be the QObject parent:
// a tool button's parent is its tool bar while its owner is the form.
//
// A component leaves its owner's list when it is destroyed by any path. Names are unique
// among the components of one owner, ignoring letter case, and must be identifiers.
class WARDWRIGHT_PLATFORM_EXPORT Component
{
public:
    enum State : unsigned {
        Loading = 0x1,   // being read from a form file; cleared by loaded()
        Designing = 0x2, // opened by the design host
    };

    // self is the QObject that carries this component; owner may be null and keeps
    // the component (it is appended to the owner's list).
    Component(QObject *self, Component *owner);
    virtual ~Component();

    Component(const Component &) = delete;
    Component &operator=(const Component &) = delete;

    QObject *object() const { return m_self; }
    Component *owner() const { return m_owner; }

    const QString &name() const { return m_name; }
    // Throws Exception when the name is not an identifier or another component of the
    // same owner already carries it (letter case ignored). An empty name is allowed.
    void setName(const QString &name);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Components owned by this one, in creation order.
    int componentCount() const { return static_cast<int>(m_components.size()); }
    Component *component(int index) const { return m_components.at(static_cast<size_t>(index)); }
    // The owned component of that name, letter case ignored; null when there is none.
    Component *findComponent(QStringView name) const;
    // The owned component of that name as a T; null when there is none or it is no T.
    template<typename T>
    T *findComponent(QStringView name) const
    {
        const Component *found = findComponent(name);
        return found ? qobject_cast<T *>(found->object()) : nullptr;
    }

    unsigned state() const { return m_state; }
    bool isLoading() const { return m_state & Loading; }
    bool isDesigning() const { return m_state & Designing; }
    void setLoading(bool on);
    // Sets or clears the designing state on this component and everything it owns.
    void setDesigning(bool on);

    // Called once the form that holds the component has been read completely and the
    // references between its components resolved. Overrides call the base first.
    virtual void loaded();

    // Declares the component's binary properties (data that is no published property)
    // for form files. Overrides call the base first. The base declares none.
    virtual void defineProperties(Filer &filer);

    // The object this component is nested in within its form: its parent widget for a
    // visual component, null for a non-visual one. Form files store components nested
    // this way. Classes with another kind of nesting (an action in its list) override both.
    virtual QObject *parentComponent() const;
    // Nests the component in parent (a form, a panel ...); for a widget this makes parent
    // its parent widget and keeps it shown with its parent unless it was hidden. A
    // non-visual component accepts only its owner. Throws Exception when the component
    // cannot be nested in parent.
    virtual void setParentComponent(QObject *parent);

    // Moves a component to another owner (null: no owner), keeping it alive. A component
    // that joins a designing owner is designing too.
    void insertComponent(Component *component);
    void removeComponent(Component *component);

    // The component carried by a QObject, or null when the object is no component.
    static Component *of(QObject *object);
    static bool isValidName(QStringView name);

protected:
    // Destroys the owned components, newest first. A class whose own parts must outlive
    // its components (a form receives events while its child widgets die) calls this in
    // its destructor; the base destructor does it otherwise.
    void destroyComponents();

private:
    QObject *m_self;
    Component *m_owner = nullptr;
    std::vector<Component *> m_components;
    QString m_name;
    int m_tag = 0;
    unsigned m_state = 0;
};

} // namespace Wardwright
