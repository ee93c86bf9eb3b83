#pragma once

#include <Wardwright/wardwright_misc_export.h>

#include <Wardwright/gkStringItems.h>
#include <Wardwright/methodref.h>

#include <QString>

class QObject;

namespace Wardwright {

class Action;
class TgkAction;

// Item access on separated strings, as unit gkMisc offers it: the very functions of the
// security model, named here too.
namespace gkMisc {
using Wardwright::DeleteStringItem;
using Wardwright::GetStringItem;
} // namespace gkMisc

// One interface over the two kinds of component that a secured action can protect: menu
// items and controls (any widget). Code that binds actions to arbitrary components, or
// copies a component's caption, click handler or hint into an action, views the
// component through this class without caring which kind it is.
//
// A view, not a component: it holds a pointer to the viewed object (not owned, which
// must outlive the view) and no state of its own. A menu item is tested for first, then a
// widget; any other object (or null) gets the neutral answer: no action, empty text and
// hint, an unassigned handler, and setters that do nothing.
class WARDWRIGHT_MISC_EXPORT TgkActionComponent
{
public:
    explicit TgkActionComponent(QObject *Component)
        : FComponent(Component)
    {
    }

    // True for a menu item placed in a menu (one that has a parent item; the root item of
    // a menu has none) and for any widget.
    static bool IsActionComponent(const QObject *Component);

    // The linked action, or null.
    Action *GetAction() const;
    // Links Value (null unlinks); the component then mirrors the action's state and a
    // click executes it.
    void SetAction(TgkAction *Value) const;

    // A menu item's caption; a widget's caption, else its text, else its plain text.
    QString GetText() const;
    void SetText(const QString &Value) const;

    // The click handler, void handler(QObject *sender); unassigned for a widget that has
    // no onClick. Setting it stores the handler and notifies nothing.
    MethodRef GetOnClick() const;
    void SetOnClick(const MethodRef &Value) const;

    // The hint, "Short|Long". A widget without a hint of its own keeps it as its tool tip.
    QString GetHint() const;
    void SetHint(const QString &Value) const;

private:
    QObject *FComponent;
};

// The view through which the designers read and set a control's click handler and text
// (TgkControl of the secured action list's unit): the adapter itself.
using TgkControl = TgkActionComponent;

} // namespace Wardwright
