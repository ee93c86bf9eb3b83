#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QList>
#include <QMdiArea>
#include <QMetaObject>
#include <QPointer>

class QAction;
class QMdiSubWindow;

namespace Wardwright {

class Form;
class MenuItem;

// The client area of an MDI form: it fills the space that the form's aligned controls
// leave, below the form's other controls, and holds the form's MDI children, each in a
// sub-window. The form makes it when its style becomes MDIForm and owns it as a widget;
// it is no component of the form's and form files do not hold it.
//
// The window menu, a menu item with sub-items, lists the open children behind its own
// items whenever it opens: a separator, then "&1 Caption", "&2 Caption" ... in the order
// the children were opened, the active one checked; choosing an entry activates that child.
class WARDWRIGHT_PLATFORM_EXPORT MdiClient : public QMdiArea, public Control
{
    Q_OBJECT

public:
    explicit MdiClient(Form *form);
    ~MdiClient() override;

    // Puts child into a new sub-window whose outer size holds child's present size, and
    // answers the sub-window, which closes with the child and is destroyed when closed.
    QMdiSubWindow *addChild(Form *child);

    // Not owned; null for none.
    MenuItem *windowMenu() const;
    void setWindowMenu(MenuItem *item);

private:
    void listWindows();
    void clearWindowEntries();

    QPointer<MenuItem> m_windowMenu;
    QMetaObject::Connection m_aboutToShow;
    QList<QAction *> m_windowEntries; // in the window menu's sub-menu, owned by this
};

} // namespace Wardwright
