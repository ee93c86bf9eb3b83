/*
 * A tool button that takes its icon from the image list of the ToolBar it sits on. The icon is
 * looked up again when the index changes, when the button changes parent and when the bar calls
 * refreshIcon. A click is passed to ActionLink together with onClick, unless the button is a
 * separator. A separator paints the style's tool bar separator instead of a button.
 */
#include <Wardwright/toolbutton.h>

#include <Wardwright/actionlink.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/toolbar.h>

#include <QEvent>
#include <QStyleOption>
#include <QStylePainter>

namespace Wardwright {

namespace {
// The width setStyle gives a button when it becomes a separator.
constexpr int separatorWidth = 8;
}

ToolButton::ToolButton(Component *owner)
    : QToolButton(nullptr)
    , Control(this, owner)
{
    setAutoRaise(true);
    // Clicking a tool button never takes keyboard focus from the form's controls.
    setFocusPolicy(Qt::NoFocus);
    resize(23, 22);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Separators still receive clicks, but a click on one does nothing.
        if (m_style != Style::Separator)
            ActionLink::click(this, m_onClick);
    });
}

ToolButton::~ToolButton() = default;

void ToolButton::setStyle(Style style)
{
    if (style == m_style)
        return;
    m_style = style;
    // Only the Check style is checkable, so leaving Check also drops the checked state.
    setCheckable(style == Style::Check);
    if (style == Style::Separator)
        resize(separatorWidth, height());
    update();
}

void ToolButton::setImageIndex(int index)
{
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    refreshIcon();
}

void ToolButton::refreshIcon()
{
    const auto *bar = qobject_cast<ToolBar *>(parentWidget());
    // A button with no ToolBar parent, or on a bar with no image list, shows no icon.
    const ImageList *images = bar ? bar->images() : nullptr;
    setIcon(images ? images->icon(m_imageIndex) : QIcon());
}

Action *ToolButton::action() const
{
    return ActionLink::actionOf(this);
}

void ToolButton::setAction(Action *action)
{
    ActionLink::setAction(this, action);
}

void ToolButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // A button moved onto or off a bar changes which image list applies, so its icon is looked up
    // again.
    if (event->type() == QEvent::ParentChange)
        refreshIcon();
}

void ToolButton::paintEvent(QPaintEvent *event)
{
    if (m_style != Style::Separator) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // The separator is drawn as a line for a horizontal bar.
    option.state |= QStyle::State_Horizontal;
    painter.drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, option);
}

} // namespace Wardwright
