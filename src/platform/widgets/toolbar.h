#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>
#include <Wardwright/imagelistref.h>

#include <QWidget>

namespace Wardwright {

class ImageList;

// A bar of tool buttons and other controls, placed left to right in the order they were
// put on it, each buttonHeight high; tool buttons are buttonWidth wide (separators keep
// their own width), other controls keep theirs. A wrapable bar starts a new row when a
// control does not fit. With showHints off its controls show no tool tips. Tool buttons
// show the images of the bar's image list. Defaults: aligned to the top, buttons 23 by 22,
// no images, hints off, wrapable.
class WARDWRIGHT_PLATFORM_EXPORT ToolBar : public QWidget, public Control
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/imagelist.h>)
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(int buttonHeight READ buttonHeight WRITE setButtonHeight)
    Q_PROPERTY(int buttonWidth READ buttonWidth WRITE setButtonWidth)
    Q_PROPERTY(Wardwright::ImageList *images READ images WRITE setImages)
    Q_PROPERTY(bool showHints READ showHints WRITE setShowHints)
    Q_PROPERTY(bool wrapable READ isWrapable WRITE setWrapable)

public:
    explicit ToolBar(Component *owner = nullptr);
    ~ToolBar() override;

    int buttonHeight() const { return m_buttonHeight; }
    void setButtonHeight(int height);
    int buttonWidth() const { return m_buttonWidth; }
    void setButtonWidth(int width);

    // Not owned; cleared when destroyed.
    ImageList *images() const;
    void setImages(ImageList *images);

    bool showHints() const { return m_showHints; }
    void setShowHints(bool on) { m_showHints = on; }
    bool isWrapable() const { return m_wrapable; }
    void setWrapable(bool on);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();
    void refreshIcons();

    ImageListRef m_images{this, [this] { refreshIcons(); }};
    int m_buttonHeight = 22;
    int m_buttonWidth = 23;
    bool m_showHints = false;
    bool m_wrapable = true;
    bool m_arranging = false;
};

} // namespace Wardwright
