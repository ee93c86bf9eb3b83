#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/component.h>
#include <Wardwright/methodref.h>

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace Wardwright {

class Action;
class MainMenu;

// An item of a main menu: a named component of the form that carries a caption, a hint,
// a shortcut, an image of the menu's image list, sub-items and, optionally, an action
// whose state it mirrors. The caption "-" makes the item a separator.
//
// The items of a menu form a tree under the menu's root item (MainMenu::items()), which
// has no parent item; the root's sub-items are the top-level items shown in the menu bar.
// An item destroys its sub-items when destroyed. A click, or the item's shortcut, executes
// the linked action, or runs onClick (void handler(QObject *sender)) when no action is
// linked. The shortcut is live while the item shows in the menu bar of the active window.
//
// entry() is the QAction that shows the item in the menu bar or in its parent's sub-menu.
// Defaults: enabled, visible, unchecked, no image (-1), no shortcut.
class WARDWRIGHT_PLATFORM_EXPORT MenuItem : public QObject, public Component
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/action.h>)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QString hint READ hint WRITE setHint)
    Q_PROPERTY(QKeySequence shortCut READ shortCut WRITE setShortCut)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible)
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked)
    Q_PROPERTY(int imageIndex READ imageIndex WRITE setImageIndex)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(Wardwright::MethodRef onClick READ onClick WRITE setOnClick)
    Q_PROPERTY(Wardwright::Action *action READ action WRITE setAction)

public:
    explicit MenuItem(Component *owner = nullptr);
    ~MenuItem() override;

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // "Short|Long" as for actions; the long part is the status-bar text.
    const QString &hint() const { return m_hint; }
    void setHint(const QString &hint);
    const QKeySequence &shortCut() const { return m_shortCut; }
    void setShortCut(const QKeySequence &shortCut);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);

    const MethodRef &onClick() const { return m_onClick; }
    void setOnClick(const MethodRef &handler) { m_onClick = handler; }

    // Not owned; null when none is linked.
    Action *action() const;
    void setAction(Action *action);

    // The item this one is a sub-item of; null for a root item and a free item.
    MenuItem *parentItem() const { return m_parent; }
    int count() const { return static_cast<int>(m_items.size()); }
    MenuItem *item(int index) const { return m_items.at(static_cast<size_t>(index)); }
    // Makes item a sub-item of this one at index (0 to count()), taking it from its former
    // parent item. The item stays owned by its owner.
    void insert(int index, MenuItem *item);
    void add(MenuItem *item) { insert(count(), item); }
    void remove(MenuItem *item);

    // The main menu whose tree holds the item, or null.
    MainMenu *mainMenu() const;
    // A sub-item of a menu's root item, shown in the menu bar.
    bool isTopLevel() const;

    QAction *entry() const { return m_entry; }

    // What a click does: the linked action or onClick.
    void click();

    // Nested in its parent item within its form, a top-level item in its main menu.
    // Throws Exception for any other parent.
    QObject *parentComponent() const override;
    void setParentComponent(QObject *parent) override;

private:
    friend class MainMenu; // makes its root item show in the bar and refreshes icons

    // Where the entries of the sub-items show: the menu bar for a root item, else the
    // sub-menu, made on demand.
    QWidget *container();
    void updateSubItemActions();
    void refreshIcon();

    QString m_caption;
    QString m_hint;
    QKeySequence m_shortCut;
    MethodRef m_onClick;
    QAction *m_entry;                // child of this item
    std::unique_ptr<QMenu> m_subMenu;
    MainMenu *m_menu = nullptr;      // set on a root item only
    MenuItem *m_parent = nullptr;
    std::vector<MenuItem *> m_items;
    int m_imageIndex = -1;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_checked = false;
};

} // namespace Wardwright
