/*
 * Lays out the bar's child widgets in rows and keeps that layout current. The bar's own event()
 * re-runs arrange when a child is added or removed, when the bar is resized and when it is shown.
 * The filter it installs on each new child re-runs arrange when that child moves, resizes, shows
 * or hides, and swallows its tool tips while showHints is off. arrange sets child geometries, and
 * those changes come back through the filter, so m_arranging guards against re-entry. A change of
 * image list reaches every direct tool button through refreshIcons, the callback handed to
 * m_images.
 */
#include <Wardwright/toolbar.h>

#include <Wardwright/toolbutton.h>

#include <QChildEvent>
#include <QScopedValueRollback>

namespace Wardwright {

ToolBar::ToolBar(Component *owner)
    : QWidget(nullptr)
    , Control(this, owner)
{
    // Only the height is set here; the current width is kept, and buttonHeight stays at 22.
    resize(width(), 29);
    // The bar starts docked along the top of its parent.
    setAlign(Placement::Align::Top);
}

ToolBar::~ToolBar() = default;

void ToolBar::setButtonHeight(int height)
{
    // An unchanged value skips the re-layout; the same guard is used by the width and wrap
    // setters.
    if (height == m_buttonHeight)
        return;
    m_buttonHeight = height;
    arrange();
}

void ToolBar::setButtonWidth(int width)
{
    if (width == m_buttonWidth)
        return;
    m_buttonWidth = width;
    arrange();
}

ImageList *ToolBar::images() const
{
    return m_images.get();
}

void ToolBar::setImages(ImageList *images)
{
    // m_images was built with a callback to refreshIcons, so the tool buttons are meant to pick up
    // images from the new list.
    m_images.set(images);
}

void ToolBar::setWrapable(bool on)
{
    if (on == m_wrapable)
        return;
    m_wrapable = on;
    arrange();
}

void ToolBar::refreshIcons()
{
    // Only direct children are refreshed, because arrange places only direct children and
    // ToolButton::refreshIcon looks only at its parent widget.
    for (ToolButton *button : findChildren<ToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        button->refreshIcon();
}

bool ToolBar::event(QEvent *event)
{
    // Qt's default handling runs first and its result is returned unchanged; the layout work below
    // only follows it.
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Watches the child's size and visibility; the filter sees the child once built.
        static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        // Places the new child at once, even before its own filter events arrive.
        arrange();
        break;
    case QEvent::ChildRemoved:
    // Removing a child closes its gap, resizing the bar changes where a wrapable bar breaks its
    // rows, and showing the bar places children added while it was hidden.
    case QEvent::Resize:
    case QEvent::Show:
        arrange();
        break;
    default:
        break;
    }
    return result;
}

bool ToolBar::eventFilter(QObject *watched, QEvent *event)
{
    // A child moved to another parent keeps this filter installed; its events are ignored here so
    // it no longer drives this bar's layout.
    if (watched->parent() != this)
        return false;
    switch (event->type()) {
    case QEvent::ToolTip:
        // Returning true consumes the ToolTip event, so no tip shows while hints are off; with
        // hints on the event goes on to the child.
        return !m_showHints;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // arrange's own setGeometry calls produce Move and Resize events here; while m_arranging
        // is set these calls return at once.
        arrange();
        break;
    default:
        break;
    }
    // Every other event, including tool tips when hints are on, passes on to the child.
    return false;
}

void ToolBar::arrange()
{
    if (m_arranging)
        return;
    // The rollback clears m_arranging on every exit path, so a later change can lay out again.
    const QScopedValueRollback busy(m_arranging, true);
    int x = 0;
    int y = 0;
    for (QObject *child : children()) {
        // Non-widget children and child windows take no place in the rows.
        auto *widget = qobject_cast<QWidget *>(child);
        // Hidden explicitly, not merely waiting for the bar to show.
        if (!widget || widget->isWindow()
            || (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            continue;
        const auto *button = qobject_cast<ToolButton *>(widget);
        // Example: buttonWidth 23 on a bar 100 wide; buttons land at x 0, 23, 46 and 69; a fifth
        // would end at 115 > 100, so it starts a new row at x 0, y 22.
        const int w = button && button->style() != ToolButton::Style::Separator ? m_buttonWidth : widget->width();
        // The x > 0 test puts a control wider than the bar alone on its row, instead of leaving an
        // empty row before it.
        if (m_wrapable && x > 0 && x + w > width()) {
            x = 0;
            y += m_buttonHeight;
        }
        // Every placed widget, tool button or not, takes m_buttonHeight as its height.
        widget->setGeometry(x, y, w, m_buttonHeight);
        x += w;
    }
}

} // namespace Wardwright
