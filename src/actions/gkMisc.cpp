/*
 * Gives one interface to the action, text, click handler and hint of either a menu item or a
 * widget. Each accessor tests FComponent in turn: a MenuItem uses its own members, and a QWidget
 * goes through ActionLink for its action and through published properties, looked up by name at
 * run time, for the rest. Any other object reads as empty and ignores writes. When a widget
 * publishes none of the names sought, the invalid QMetaProperty reads an invalid QVariant, so the
 * value is empty, and a write does nothing.
 */
#include "gkMisc.h"

#include "actionlink.h"
#include "gkActnLst.h"
#include "menuitem.h"

#include <QMetaProperty>
#include <QWidget>

namespace Wardwright {

namespace {

// The published property of the widget with the first of these names, or an invalid one.
QMetaProperty propertyOf(const QWidget *widget, std::initializer_list<const char *> names)
{
    // Names are tried in the order given, so the earliest one the widget's class publishes wins;
    // otherwise the default, invalid QMetaProperty is returned.
    const QMetaObject *meta = widget->metaObject();
    for (const char *name : names) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0)
            return meta->property(index);
    }
    return {};
}

QMetaProperty textProperty(const QWidget *widget)
{
    // A QLineEdit answers with text, while a QTextEdit, which has no text property, falls back to
    // plainText.
    return propertyOf(widget, {"caption", "text", "plainText"});
}

QMetaProperty onClickProperty(const QWidget *widget)
{
    return propertyOf(widget, {"onClick"});
}

QMetaProperty hintProperty(const QWidget *widget)
{
    // A widget without a hint property falls back to its toolTip.
    return propertyOf(widget, {"hint", "toolTip"});
}

} // namespace

bool TgkActionComponent::IsActionComponent(const QObject *Component)
{
    // A menu item counts only when it has a parent item, so top-level items are excluded; any
    // widget counts, and other objects do not.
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
    if (auto *item = qobject_cast<MenuItem *>(FComponent))
        return item->caption();
    if (auto *widget = qobject_cast<QWidget *>(FComponent))
        return textProperty(widget).read(widget).toString();
    return {};
}

void TgkActionComponent::SetText(const QString &Value) const
{
    if (auto *item = qobject_cast<MenuItem *>(FComponent))
        item->setCaption(Value);
    else if (auto *widget = qobject_cast<QWidget *>(FComponent))
        textProperty(widget).write(widget, Value);
}

MethodRef TgkActionComponent::GetOnClick() const
{
    if (auto *item = qobject_cast<MenuItem *>(FComponent))
        return item->onClick();
    if (auto *widget = qobject_cast<QWidget *>(FComponent))
        return onClickProperty(widget).read(widget).value<MethodRef>();
    return {};
}

void TgkActionComponent::SetOnClick(const MethodRef &Value) const
{
    if (auto *item = qobject_cast<MenuItem *>(FComponent))
        item->setOnClick(Value);
    else if (auto *widget = qobject_cast<QWidget *>(FComponent))
        onClickProperty(widget).write(widget, QVariant::fromValue(Value));
}

QString TgkActionComponent::GetHint() const
{
    if (auto *item = qobject_cast<MenuItem *>(FComponent))
        return item->hint();
    if (auto *widget = qobject_cast<QWidget *>(FComponent))
        return hintProperty(widget).read(widget).toString();
    return {};
}

void TgkActionComponent::SetHint(const QString &Value) const
{
    if (auto *item = qobject_cast<MenuItem *>(FComponent))
        item->setHint(Value);
    else if (auto *widget = qobject_cast<QWidget *>(FComponent))
        hintProperty(widget).write(widget, Value);
}

} // namespace Wardwright
