#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace Wardwright {

class TgkAction;

// Extends the guard of secured actions to a widget's own copies of their commands: the
// standard key sequences that a text widget handles itself (Ctrl+X, Ctrl+V …) and the
// entries of its standard context menu. While the user logged on lacks an action's Security
// ID, its key does nothing in the widget and its context-menu entry shows disabled; once he
// holds it again both work as the widget makes them. The right is asked at the moment of
// the key or the menu, so a change of user needs nothing else.
//
// One guard per widget, made by TgkAction::guardWidget and owned by the widget (a child
// QObject that dies with it). Context menus are rebuilt for QLineEdit, QTextEdit and
// QPlainTextEdit, the widgets that offer their standard menu; other widgets keep theirs.
class WARDWRIGHT_CORE_EXPORT WidgetGuard : public QObject
{
    Q_OBJECT

public:
    // The guard of widget, made on first use.
    static WidgetGuard *of(QWidget *widget);

    // Guards key in the widget with action's right; action is not owned.
    void add(TgkAction *action, QKeySequence::StandardKey key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WidgetGuard(QWidget *widget);

    struct Entry
    {
        QPointer<TgkAction> action;
        QKeySequence::StandardKey key;
    };
    // The keys whose action the user logged on may not use now.
    std::vector<QKeySequence::StandardKey> refusedKeys() const;
    // Shows the standard context menu with the refused entries disabled; false when
    // nothing is refused or the widget has no standard menu.
    bool showContextMenu(const QPoint &globalPosition);

    QWidget *m_widget;
    std::vector<Entry> m_entries;
};

} // namespace Wardwright
