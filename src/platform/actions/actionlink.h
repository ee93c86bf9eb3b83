#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>

class QWidget;

namespace Wardwright {

class Action;
class MethodRef;

// The run-time link of a control (any widget, or a menu item) to an action. The link
// mirrors the action's caption, hint, enabled, visible, checked and image into the
// control whenever one of them changes (Action::stateChanged, which QAction's own change
// notification reaches too), and a click on the control executes the action. Enabled,
// visible and checked come from the QAction the action shows (Action::shown()).
//
// A link is a child of its control and dies with it; it deletes itself when its action is
// destroyed, leaving the control as it was last mirrored. A control has at most one link.
// All links of the process form the set that the idle-time update walks, so a pass costs
// one step per link and never walks the widget tree.
//
// A control class "publishes Action" exactly when its meta-object has a property named
// `action`; such a control handles its clicks itself through click(). Other widgets are
// clicked through their clicked() signal when they have one, otherwise by a left mouse
// release inside them.
class WARDWRIGHT_PLATFORM_EXPORT ActionLink : public QObject
{
    Q_OBJECT

public:
    ~ActionLink() override;

    // The linked action; null only while the action is being destroyed.
    Action *action() const;

    // Links widget to action; null unlinks. Replaces an earlier link of the widget.
    static void setAction(QWidget *widget, Action *action);
    // The action linked to target (a widget or a menu item), or null.
    static Action *actionOf(const QObject *target);
    // The link of target, or null.
    static ActionLink *of(const QObject *target);

    // The click of a control that publishes Action: executes the linked action, or, when
    // none is linked, runs onClick (void handler(QObject *sender)) with target as sender.
    // A failure inside goes to the application's handler when an application exists.
    static void click(QObject *target, const MethodRef &onClick);

    // One idle-time pass over every link: updates, once each, the actions of the links
    // whose control is shown.
    static void updateShownActions();

    // Updates the linked action now (a menu item about to show).
    void updateAction();

protected:
    enum Change : unsigned {
        Caption = 0x01,
        Hint = 0x02,
        Enabled = 0x04,
        Visible = 0x08,
        Checked = 0x10,
        Image = 0x20,
        ShortCut = 0x40,
        AllChanges = 0x7f,
    };

    // target becomes the link's parent. The constructor of a derived link ends with
    // refresh(), once the link can apply changes.
    ActionLink(QObject *target, Action *action);

    // Mirrors the whole state of the action into the control.
    void refresh();
    // Executes the action on a click of the control, reporting a failure as click() does.
    void execute();

    // Whether the idle-time pass updates the action for this control.
    virtual bool isShown() const = 0;
    // Mirrors the parts of the action's state named by changes (a set of Change).
    virtual void apply(unsigned changes) = 0;

private:
    // The state last mirrored, so that an unchanged action repaints nothing.
    struct Mirror {
        QString caption;
        QString hint;
        QKeySequence shortCut;
        int imageIndex = -1;
        qint64 icon = 0; // cache key
        bool enabled = true;
        bool visible = true;
        bool checked = false;
    };

    static Mirror mirrorOf(const Action &action);
    void actionChanged();
    static void report(const std::exception &failure);

    QPointer<Action> m_action;
    Mirror m_mirror;
    size_t m_index = 0; // position in the set of links
};

} // namespace Wardwright
