/*
 * Hosts a form's MDI children in sub-windows and keeps a window menu in step with them.
 * setWindowMenu hooks listWindows to the sub-menu's aboutToShow, so each opening of the menu
 * deletes the entries made the last time and appends fresh ones built from subWindowList(). A
 * change of menu and the destructor delete the entries too.
 */
#include <Wardwright/mdiclient.h>

#include <Wardwright/form.h>
#include <Wardwright/menuitem.h>

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>

namespace Wardwright {

MdiClient::MdiClient(Form *form)
    : QMdiArea(form)
    , Control(this, nullptr)
{
    setAlign(Placement::Align::Client);
    // Below the form's own controls, which show on top of the client area as they did
    // on the form.
    lower();
}

MdiClient::~MdiClient()
{
    clearWindowEntries();
}

QMdiSubWindow *MdiClient::addChild(Form *child)
{
    const QSize size = child->size();
    QMdiSubWindow *window = addSubWindow(child);
    // The size is read before the child enters the sub-window, and the frame's margins are added
    // to it. For example, 400x300 with margins 4, 24, 4, 4 gives 408x328.
    window->resize(size.grownBy(window->contentsMargins()));
    return window;
}

MenuItem *MdiClient::windowMenu() const
{
    return m_windowMenu;
}

void MdiClient::setWindowMenu(MenuItem *item)
{
    if (item == m_windowMenu)
        return;
    // Unhooks the old sub-menu and takes the entries out of it before switching to the new item.
    disconnect(m_aboutToShow);
    clearWindowEntries();
    m_windowMenu = item;
    // An item without sub-items has no sub-menu yet, so nothing is hooked and the windows are not
    // listed.
    if (QMenu *menu = item ? item->entry()->menu() : nullptr)
        m_aboutToShow = connect(menu, &QMenu::aboutToShow, this, &MdiClient::listWindows);
}

void MdiClient::clearWindowEntries()
{
    qDeleteAll(m_windowEntries);
    m_windowEntries.clear();
}

void MdiClient::listWindows()
{
    // Deletes the entries of the last opening so that they do not pile up; deleting a QAction also
    // takes it out of the menu.
    clearWindowEntries();
    QMenu *menu = m_windowMenu ? m_windowMenu->entry()->menu() : nullptr;
    const QList<QMdiSubWindow *> windows = subWindowList();
    if (!menu || windows.isEmpty())
        return;
    QAction *separator = new QAction(this);
    separator->setSeparator(true);
    m_windowEntries.append(separator);
    int number = 0;
    for (QMdiSubWindow *window : windows) {
        // Doubles any '&' in a title so that it shows as itself: "Save & Quit" as the third window
        // gives "&3 Save && Quit".
        auto *entry = new QAction(QStringLiteral("&%1 %2").arg(++number).arg(window->widget()->windowTitle().replace(u'&', u"&&"_qs)), this);
        entry->setCheckable(true);
        entry->setChecked(window == activeSubWindow());
        // The entry can outlive its sub-window, so the QPointer turns a closed window into a
        // no-op.
        connect(entry, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(window)] {
            if (target)
                setActiveSubWindow(target);
        });
        m_windowEntries.append(entry);
    }
    // The entries go after the menu's own items.
    menu->addActions(m_windowEntries);
}

} // namespace Wardwright
