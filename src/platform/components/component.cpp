/*
 * Gives a QObject the component role: an owner that holds and deletes its components, a name
 * unique among its owner's components whatever the case, Loading and Designing flags, and
 * placement under a parent component. insertComponent and removeComponent keep both sides of
 * ownership in step, the owner's list and the component's owner pointer, and the constructor and
 * destructor call them.
 */
#include <Wardwright/component.h>

#include <Wardwright/classregistry.h>
#include <Wardwright/exception.h>

#include <QObject>
#include <QWidget>

#include <algorithm>

namespace Wardwright {

Component::Component(QObject *self, Component *owner)
    : m_self(self)
{
    if (owner)
        owner->insertComponent(this);
}

// Owned components die first, while this object is whole; each one's destructor calls
// removeComponent on this.
Component::~Component()
{
    destroyComponents();
    if (m_owner)
        m_owner->removeComponent(this);
}

// Deleting from the back destroys owned components newest first, the reverse of their creation
// order.
void Component::destroyComponents()
{
    // Each component leaves this list as it dies.
    while (!m_components.empty())
        delete m_components.back();
}

void Component::setName(const QString &name)
{
    if (name == m_name)
        return;
    // An empty name skips both checks, so any number of components may stay unnamed.
    if (!name.isEmpty() && !isValidName(name))
        throw Exception("Component name \"" + name.toStdString() + "\" is not a valid identifier");
    if (!name.isEmpty() && m_owner) {
        // The search ignores case, so Label1 blocks label1; renaming this component to its own
        // name in other case finds itself and passes.
        Component *other = m_owner->findComponent(name);
        if (other && other != this)
            throw Exception("A component named " + name.toStdString() + " already exists");
    }
    m_name = name;
    m_self->setObjectName(name);
}

Component *Component::findComponent(QStringView name) const
{
    if (name.isEmpty())
        return nullptr;
    for (Component *c : m_components) {
        if (c->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

void Component::setLoading(bool on)
{
    m_state = on ? (m_state | Loading) : (m_state & ~Loading);
}

void Component::setDesigning(bool on)
{
    m_state = on ? (m_state | Designing) : (m_state & ~Designing);
    for (Component *c : m_components)
        c->setDesigning(on);
}

void Component::loaded()
{
    setLoading(false);
}

void Component::defineProperties(Filer &)
{
}

QObject *Component::parentComponent() const
{
    auto *widget = qobject_cast<QWidget *>(m_self);
    return widget && !widget->isWindow() ? widget->parentWidget() : nullptr;
}

void Component::setParentComponent(QObject *parent)
{
    auto *widget = qobject_cast<QWidget *>(m_self);
    auto *parentWidget = qobject_cast<QWidget *>(parent);
    // A non-visual component sits on its owner only.
    const bool fits = widget ? !parent || parentWidget : !parent || (m_owner && parent == m_owner->object());
    // A widget fits under any widget or none; a non-widget only under its owner's object or none.
    // A widget under a non-widget QObject throws.
    if (!fits)
        throw Exception((m_name + QStringLiteral(": a ") + ClassRegistry::className(m_self->metaObject())
                         + QStringLiteral(" cannot be placed on ") + parent->objectName())
                            .toStdString());
    if (!widget)
        return;
    // A widget that was never hidden explicitly is shown with its new parent, as a
    // control dropped on a form is.
    const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // QWidget::setParent hides the widget, so whether it was hidden on purpose has to be read
    // before the call.
    widget->setParent(parentWidget);
    if (parentWidget && parentWidget->isVisible() && !hidden)
        widget->show();
}

void Component::insertComponent(Component *component)
{
    // If this already owns it, nothing happens; if another owner does, it moves and leaves that
    // owner's list.
    if (component->m_owner == this)
        return;
    if (component->m_owner)
        component->m_owner->removeComponent(component);
    component->m_owner = this;
    m_components.push_back(component);
    if (isDesigning())
        component->setDesigning(true);
}

void Component::removeComponent(Component *component)
{
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end())
        return;
    m_components.erase(it);
    component->m_owner = nullptr;
}

Component *Component::of(QObject *object)
{
    return dynamic_cast<Component *>(object);
}

bool Component::isValidName(QStringView name)
{
    if (name.isEmpty())
        return false;
    // Only ASCII letters and underscore may begin a name, and digits may follow: Label_1 passes,
    // while 1Label and names with non-ASCII letters fail.
    auto isLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    if (!isLetter(name.front()))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](QChar c) { return isLetter(c) || (c >= u'0' && c <= u'9'); });
}

} // namespace Wardwright
