/*
 * Makes a tool button into a flat control whose click goes through ActionLink. The glyph is kept
 * in a Glyph and written through the filer.
 */
#include <Wardwright/speedbutton.h>

#include <Wardwright/actionlink.h>

namespace Wardwright {

SpeedButton::SpeedButton(Component *owner)
    : QToolButton(nullptr)
    , Control(this, owner)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    resize(23, 22);
    // ActionLink::click takes the linked action or, with none, onClick.
    connect(this, &QAbstractButton::clicked, this, [this] { ActionLink::click(this, m_onClick); });
}

SpeedButton::~SpeedButton() = default;

void SpeedButton::setGlyph(const QImage &glyph)
{
    // The icon is reset only when setImage returns true.
    if (m_glyph.setImage(glyph))
        setIcon(m_glyph.icon());
}

Action *SpeedButton::action() const
{
    return ActionLink::actionOf(this);
}

void SpeedButton::setAction(Action *action)
{
    ActionLink::setAction(this, action);
}

void SpeedButton::defineProperties(Filer &filer)
{
    Control::defineProperties(filer);
    // The glyph is not a stored property; the filer writes it here, and the callback sets the icon
    // after it loads.
    m_glyph.defineProperty(filer, [this] { setIcon(m_glyph.icon()); });
}

} // namespace Wardwright
