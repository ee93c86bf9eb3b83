/*
 * A framed container that lays out its child controls whenever it is resized.
 */
#include <Wardwright/panel.h>

namespace Wardwright {

Panel::Panel(Component *owner)
    : QFrame(nullptr)
    , Control(this, owner)
{
    // The member starts at None, so this call goes past the early return and sets the frame.
    setBevelOuter(Bevel::Raised);
}

Panel::~Panel() = default;

void Panel::setBevelOuter(Bevel bevel)
{
    if (bevel == m_bevelOuter)
        return;
    m_bevelOuter = bevel;
    setFrameShape(bevel == Bevel::None ? QFrame::NoFrame : QFrame::Panel);
    setFrameShadow(bevel == Bevel::Lowered ? QFrame::Sunken : QFrame::Raised);
}

void Panel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Re-lays out the children by align and anchors after the frame takes its new size.
    arrangeControls(this);
}

} // namespace Wardwright
