#include <Wardwright/gkMisc.h>

#include <Wardwright/actionlink.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/menuitem.h>

#include <QMetaProperty>
#include <QWidget>

namespace Wardwright {

namespace {

// The parts of a component, each by the names of the properties that may carry it, the
// first a component has winning: menu items publish caption, hint and onClick; controls
// their caption, or else the text or plain text of their Qt class.
constexpr std::initializer_list<const char *> TextNames = {"caption", "text", "plainText"};
constexpr std::initializer_list<const char *> HintNames = {"hint", "toolTip"};
constexpr std::initializer_list<const char *> OnClickNames = {"onClick"};

// The property of a menu item or widget that carries a part; invalid for any other object
// (a non-visual component's caption or hint is none of the adapter's business).
QMetaProperty partOf(const QObject *component, std::initializer_list<const char *> names)
{
    if (!component || !(qobject_cast<const MenuItem *>(component) || component->isWidgetType()))
        return {};
    const QMetaObject *meta = component->metaObject();
    for (const char *name : names) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0)
            return meta->property(index);
    }
    return {};
}

QVariant readPart(const QObject *component, std::initializer_list<const char *> names)
{
    return partOf(component, names).read(component);
}

void writePart(QObject *component, std::initializer_list<const char *> names, const QVariant &value)
{
    partOf(component, names).write(component, value);
}

} // namespace

bool TgkActionComponent::IsActionComponent(const QObject *Component)
{
    if (auto *item = qobject_cast<const MenuItem *>(Component))
        return item->parentItem() != nullptr;
    return qobject_cast<const QWidget *>(Component) != nullptr;
}

Action *TgkActionComponent::GetAction() const
{
    if (auto *item = qobject_cast<MenuItem *>(FComponent))
        return item->action();
    if (auto *widget = qobject_cast<QWidget *>(FComponent))
        return ActionLink::actionOf(widget);
    return nullptr;
}

void TgkActionComponent::SetAction(TgkAction *Value) const
{
    if (auto *item = qobject_cast<MenuItem *>(FComponent))
        item->setAction(Value);
    else if (auto *widget = qobject_cast<QWidget *>(FComponent))
        ActionLink::setAction(widget, Value);
}

QString TgkActionComponent::GetText() const
{
    return readPart(FComponent, TextNames).toString();
}

void TgkActionComponent::SetText(const QString &Value) const
{
    writePart(FComponent, TextNames, Value);
}

MethodRef TgkActionComponent::GetOnClick() const
{
    return readPart(FComponent, OnClickNames).value<MethodRef>();
}

void TgkActionComponent::SetOnClick(const MethodRef &Value) const
{
    writePart(FComponent, OnClickNames, QVariant::fromValue(Value));
}

QString TgkActionComponent::GetHint() const
{
    return readPart(FComponent, HintNames).toString();
}

void TgkActionComponent::SetHint(const QString &Value) const
{
    writePart(FComponent, HintNames, Value);
}

} // namespace Wardwright
