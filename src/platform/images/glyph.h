#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QIcon>
#include <QImage>

#include <functional>

namespace Wardwright {

class Filer;

// The picture of a bit button or speed button. The colour of its bottom-left pixel is
// transparent where it is shown. Form files store it as the binary property "glyph", one
// BMP file.
class WARDWRIGHT_PLATFORM_EXPORT Glyph
{
public:
    const QImage &image() const { return m_image; }
    // Answers whether the image changed.
    bool setImage(const QImage &image);
    bool isNull() const { return m_image.isNull(); }

    // The image with its transparent colour masked out; null for a null image.
    QIcon icon() const;

    // Declares "glyph" for form files; changed runs after a read replaced the image.
    void defineProperty(Filer &filer, std::function<void()> changed);

private:
    QImage m_image;
};

} // namespace Wardwright
