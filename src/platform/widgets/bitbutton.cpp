/*
 * Keeps the button's icon in step with its glyph, whether code sets a new image or a form file
 * loads one.
 */
#include <Wardwright/bitbutton.h>

namespace Wardwright {

BitButton::BitButton(Component *owner)
    : Button(owner)
{
}

BitButton::~BitButton() = default;

void BitButton::setGlyph(const QImage &glyph)
{
    if (m_glyph.setImage(glyph))
        setIcon(m_glyph.icon());
}

void BitButton::defineProperties(Filer &filer)
{
    Button::defineProperties(filer);
    m_glyph.defineProperty(filer, [this] { setIcon(m_glyph.icon()); });
}

} // namespace Wardwright
