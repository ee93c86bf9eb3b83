#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/button.h>
#include <Wardwright/glyph.h>

namespace Wardwright {

// A push button that shows a glyph beside its caption. A button with a glyph keeps it
// when linked to an action; one without shows the action's image. The glyph is stored in
// form files as the binary property "glyph".
class WARDWRIGHT_PLATFORM_EXPORT BitButton : public Button
{
    Q_OBJECT
    Q_PROPERTY(QImage glyph READ glyph WRITE setGlyph STORED false)

public:
    explicit BitButton(Component *owner = nullptr);
    ~BitButton() override;

    const QImage &glyph() const { return m_glyph.image(); }
    void setGlyph(const QImage &glyph);

    void defineProperties(Filer &filer) override;

private:
    Glyph m_glyph;
};

} // namespace Wardwright
