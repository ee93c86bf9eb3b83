#include <Wardwright/widgetguard_p.h>

#include <Wardwright/gkActnLst.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace Wardwright {

namespace {

// How the entries of the standard context menus are known: text edits name them; a line
// edit's carry only their (translated) text, with or without the shortcut behind a TAB.
struct MenuEntry
{
    QKeySequence::StandardKey key;
    const char *objectName;
    const char *lineEditText;
};

constexpr MenuEntry menuEntries[] = {
    {QKeySequence::Undo, "edit-undo", "&Undo"},
    {QKeySequence::Redo, "edit-redo", "&Redo"},
    {QKeySequence::Cut, "edit-cut", "Cu&t"},
    {QKeySequence::Copy, "edit-copy", "&Copy"},
    {QKeySequence::Paste, "edit-paste", "&Paste"},
    {QKeySequence::Delete, "edit-delete", "Delete"},
    {QKeySequence::SelectAll, "select-all", "Select All"},
};

bool isEntryOf(const QAction *entry, QKeySequence::StandardKey key, bool lineEdit)
{
    for (const MenuEntry &known : menuEntries) {
        if (known.key != key)
            continue;
        if (!lineEdit)
            return entry->objectName() == QLatin1String(known.objectName);
        const QString text = QCoreApplication::translate("QLineEdit", known.lineEditText);
        return entry->text() == text || entry->text().startsWith(text + u'\t');
    }
    return false;
}

// The widget's standard context menu for a click at position, or null where it has none.
QMenu *standardContextMenu(QWidget *widget, const QPoint &position)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->createStandardContextMenu();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return edit->createStandardContextMenu(position);
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return edit->createStandardContextMenu(position);
    return nullptr;
}

} // namespace

WidgetGuard::WidgetGuard(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    setObjectName(QStringLiteral("WidgetGuard"));
    widget->installEventFilter(this);
    // Scroll areas receive mouse context-menu events in their viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        area->viewport()->installEventFilter(this);
}

WidgetGuard *WidgetGuard::of(QWidget *widget)
{
    if (auto *guard = widget->findChild<WidgetGuard *>(QStringLiteral("WidgetGuard"), Qt::FindDirectChildrenOnly))
        return guard;
    return new WidgetGuard(widget);
}

void WidgetGuard::add(TgkAction *action, QKeySequence::StandardKey key)
{
    m_entries.push_back({action, key});
}

std::vector<QKeySequence::StandardKey> WidgetGuard::refusedKeys() const
{
    std::vector<QKeySequence::StandardKey> keys;
    for (const Entry &entry : m_entries) {
        if (entry.action && !entry.action->isAllowed())
            keys.push_back(entry.key);
    }
    return keys;
}

bool WidgetGuard::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const std::vector<QKeySequence::StandardKey> refused = refusedKeys();
        if (std::none_of(refused.begin(), refused.end(), [key](auto k) { return key->matches(k); }))
            return false;
        // The widget takes the key over the application's shortcuts, and then does nothing.
        key->accept();
        return event->type() == QEvent::KeyPress;
    }
    case QEvent::ContextMenu: {
        return showContextMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
    }
    default:
        return false;
    }
}

bool WidgetGuard::showContextMenu(const QPoint &globalPosition)
{
    const std::vector<QKeySequence::StandardKey> refused = refusedKeys();
    if (refused.empty())
        return false;
    // The text widgets take the position in their viewport, as their own menus do.
    QWidget *target = m_widget;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_widget))
        target = area->viewport();
    QMenu *menu = standardContextMenu(m_widget, target->mapFromGlobal(globalPosition));
    if (!menu)
        return false;
    const bool lineEdit = qobject_cast<QLineEdit *>(m_widget) != nullptr;
    for (QAction *entry : menu->actions()) {
        if (std::any_of(refused.begin(), refused.end(), [&](auto key) { return isEntryOf(entry, key, lineEdit); }))
            entry->setEnabled(false);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
    return true;
}

} // namespace Wardwright
