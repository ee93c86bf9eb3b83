/*
 * Shows a tree of menu items through QActions, each item owning one entry. insert and remove keep
 * m_items and the container's action list in the same order. The container is the menu bar for a
 * root item and a sub-menu for any other; the sub-menu is made when the first sub-item arrives and
 * dropped when the last one leaves. Icons come from the main menu's image list, so every move
 * refreshes them down the tree. MenuItemLink mirrors a linked Action through the item's setters,
 * and a sub-menu updates its items' links as it opens.
 */
#include <Wardwright/menuitem.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlink.h>
#include <Wardwright/exception.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/mainmenu.h>

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace Wardwright {

namespace {

// The link of a menu item: mirrors through the item's own setters, shortcut included.
// The idle pass updates the action of a top-level item, and of any item whose shortcut
// is live, while the menu bar shows; the other items update when their menu opens.
class MenuItemLink final : public ActionLink
{
public:
    MenuItemLink(MenuItem *item, Action *action)
        : ActionLink(item, action)
        , m_item(item)
    {
        refresh();
    }

protected:
    bool isShown() const override
    {
        const MainMenu *menu = m_item->mainMenu();
        // Without a main menu, or with its bar hidden, the item counts as not shown.
        return menu && menu->isVisible() && (m_item->isTopLevel() || !m_item->shortCut().isEmpty());
    }

    void apply(unsigned changes) override
    {
        // Each set bit copies one property through the item's setter, which returns at once when
        // the value is unchanged.
        const Action *a = action();
        if (changes & Caption)
            m_item->setCaption(a->caption());
        if (changes & Hint)
            m_item->setHint(a->hint());
        if (changes & ShortCut)
            m_item->setShortCut(a->shortCut());
        if (changes & Enabled)
            m_item->setEnabled(a->shown()->isEnabled());
        if (changes & Visible)
            m_item->setVisible(a->shown()->isVisible());
        if (changes & Checked)
            m_item->setChecked(a->shown()->isChecked());
        if (changes & Image)
            m_item->setImageIndex(a->imageIndex());
    }

private:
    MenuItem *m_item;
};

} // namespace

MenuItem::MenuItem(Component *owner)
    : Component(this, owner)
    , m_entry(new QAction(this))
{
    connect(m_entry, &QAction::triggered, this, [this] {
        // The click handler may delete the item, so the entry is touched only if the item still
        // exists.
        QPointer<MenuItem> guard(this);
        click();
        // A checkable entry toggles itself before it triggers; the item's state wins.
        if (guard)
            m_entry->setChecked(m_checked);
    });
}

MenuItem::~MenuItem()
{
    // Each sub-item's destructor calls remove on this item, which erases it from m_items, so the
    // loop ends when the list is empty.
    while (!m_items.empty())
        delete m_items.back();
    if (m_parent)
        m_parent->remove(this);
    // m_subMenu dies with the members, before the QObject base deletes the entry, so the entry
    // lets go of the sub-menu first.
    if (m_subMenu)
        m_entry->setMenu(static_cast<QMenu *>(nullptr));
}

void MenuItem::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    // Some styles draw the text of a separator; a separator shows none.
    const bool separator = caption == QLatin1String("-");
    m_entry->setText(separator ? QString() : caption);
    m_entry->setSeparator(separator);
}

void MenuItem::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    m_entry->setToolTip(Action::shortHint(hint));
    m_entry->setStatusTip(Action::longHint(hint));
}

void MenuItem::setShortCut(const QKeySequence &shortCut)
{
    if (shortCut == m_shortCut)
        return;
    m_shortCut = shortCut;
    m_entry->setShortcut(shortCut);
}

void MenuItem::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_entry->setEnabled(enabled);
}

void MenuItem::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_entry->setVisible(visible);
}

void MenuItem::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    // Only a checked entry needs to be checkable to show its mark.
    m_entry->setCheckable(checked);
    m_entry->setChecked(checked);
}

void MenuItem::setImageIndex(int index)
{
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    refreshIcon();
}

void MenuItem::refreshIcon()
{
    const MainMenu *menu = mainMenu();
    const ImageList *images = menu ? menu->images() : nullptr;
    // An index of -1, no image list or no main menu gives an empty icon. Sub-items share the
    // root's list, so they refresh too.
    m_entry->setIcon(images ? images->icon(m_imageIndex) : QIcon());
    for (MenuItem *item : m_items)
        item->refreshIcon();
}

Action *MenuItem::action() const
{
    return ActionLink::actionOf(this);
}

void MenuItem::setAction(Action *action)
{
    if (action == this->action())
        return;
    // No pointer to the link is kept here; action() and updateSubItemActions find it through
    // ActionLink::of.
    delete ActionLink::of(this);
    if (action)
        new MenuItemLink(this, action);
}

void MenuItem::insert(int index, MenuItem *item)
{
    // Bounds are checked against count() before the item leaves its old parent.
    if (index < 0 || index > count() || item == this)
        throw Exception("Menu index out of bounds");
    if (item->m_parent)
        item->m_parent->remove(item);
    // The index counts the items as they are once the item has left its old place.
    index = std::min(index, count());
    m_items.insert(m_items.begin() + index, item);
    item->m_parent = this;
    // The entry goes before its next sibling's entry, or at the end when there is none: X at 1 in
    // [A, X, B] goes before B's entry.
    QAction *before = index + 1 < count() ? m_items[static_cast<size_t>(index) + 1]->m_entry : nullptr;
    // This may create the sub-menu.
    container()->insertAction(before, item->m_entry);
    // The new root decides the image list.
    item->refreshIcon();
}

void MenuItem::remove(MenuItem *item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    item->m_parent = nullptr;
    container()->removeAction(item->m_entry);
    // Once the last sub-item leaves, the entry loses its sub-menu and shows as a plain item;
    // container() makes a new sub-menu on the next insert.
    if (m_items.empty() && m_subMenu) {
        m_entry->setMenu(static_cast<QMenu *>(nullptr));
        m_subMenu.reset();
    }
    // A free item is its own root with no menu, so its icon clears.
    item->refreshIcon();
}

QWidget *MenuItem::container()
{
    if (m_menu)
        return m_menu;
    if (!m_subMenu) {
        m_subMenu = std::make_unique<QMenu>();
        // Updates the sub-items' links just before they show.
        connect(m_subMenu.get(), &QMenu::aboutToShow, this, &MenuItem::updateSubItemActions);
        m_entry->setMenu(m_subMenu.get());
    }
    return m_subMenu.get();
}

void MenuItem::updateSubItemActions()
{
    // By index: an update handler may change the items.
    for (int i = 0; i < count(); ++i) {
        if (ActionLink *link = ActionLink::of(item(i)))
            link->updateAction();
    }
}

MainMenu *MenuItem::mainMenu() const
{
    const MenuItem *root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root->m_menu;
}

bool MenuItem::isTopLevel() const
{
    // An item is top-level when its parent is a root item, the only kind that has m_menu set.
    return m_parent && m_parent->m_menu;
}

void MenuItem::click()
{
    ActionLink::click(this, m_onClick);
}

QObject *MenuItem::parentComponent() const
{
    if (isTopLevel())
        return m_parent->m_menu;
    return m_parent;
}

void MenuItem::setParentComponent(QObject *parent)
{
    // add moves the item from any former parent. A null parent with no parent item does nothing.
    if (auto *item = qobject_cast<MenuItem *>(parent))
        item->add(this);
    else if (auto *menu = qobject_cast<MainMenu *>(parent))
        menu->items()->add(this);
    else if (!parent && m_parent)
        m_parent->remove(this);
    else if (parent)
        throw Exception(std::string("A menu item cannot be placed on ") + parent->metaObject()->className());
}

} // namespace Wardwright
