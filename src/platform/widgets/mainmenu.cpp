#include <Wardwright/mainmenu.h>

#include <Wardwright/menuitem.h>

namespace Wardwright {

MainMenu::MainMenu(Component *owner)
    : QMenuBar(nullptr)
    , Control(this, owner)
    , m_items(new MenuItem(this))
{
    m_items->m_menu = this;
    setAlign(Placement::Align::Top);
    fitHeight();
}

MainMenu::~MainMenu()
{
    // The items leave the bar while it is still a menu bar.
    delete m_items;
}

ImageList *MainMenu::images() const
{
    return m_images.get();
}

void MainMenu::setImages(ImageList *images)
{
    m_images.set(images);
}

void MainMenu::refreshIcons()
{
    m_items->refreshIcon();
}

void MainMenu::setParentComponent(QObject *parent)
{
    Control::setParentComponent(parent);
    // Top-aligned controls take their places in the order of their parent's children.
    lower();
    if (QWidget *container = parentWidget())
        arrangeControls(container);
}

void MainMenu::actionEvent(QActionEvent *event)
{
    QMenuBar::actionEvent(event);
    fitHeight();
}

void MainMenu::fitHeight()
{
    const int height = sizeHint().height();
    if (height != this->height())
        setHeight(height);
}

} // namespace Wardwright
