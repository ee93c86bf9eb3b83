#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>
#include <Wardwright/imagelistref.h>

#include <QMenuBar>

namespace Wardwright {

class ImageList;
class MenuItem;

// The menu bar of a form. Its items (MenuItem) hang under the root item items(), which
// the menu owns and which has no name and no parent item; the root's sub-items show in
// the bar. Items show the images of the menu's image list. The bar keeps to the top edge
// of its form, above every other control aligned to the top.
class WARDWRIGHT_PLATFORM_EXPORT MainMenu : public QMenuBar, public Control
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/imagelist.h>)
    Q_PROPERTY(Wardwright::ImageList *images READ images WRITE setImages)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    explicit MainMenu(Component *owner = nullptr);
    ~MainMenu() override;

    MenuItem *items() const { return m_items; }

    // Not owned; cleared when destroyed.
    ImageList *images() const;
    void setImages(ImageList *images);

    void setParentComponent(QObject *parent) override;

protected:
    void actionEvent(QActionEvent *event) override;

private:
    // Takes the height of one row of items and makes the controls below follow.
    void fitHeight();
    void refreshIcons();

    MenuItem *m_items;
    ImageListRef m_images{this, [this] { refreshIcons(); }};
};

} // namespace Wardwright
