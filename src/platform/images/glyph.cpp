/*
 * Holds a button glyph's image, derives from it an icon whose bottom-left colour is masked out,
 * and stores it in form files as a single BMP through readBitmap and appendBitmap.
 */
#include <Wardwright/glyph.h>

#include <Wardwright/bitmapstream_p.h>
#include <Wardwright/exception.h>
#include <Wardwright/filer.h>

#include <QBitmap>
#include <QPixmap>

namespace Wardwright {

bool Glyph::setImage(const QImage &image)
{
    // Equal content answers false, so defineProperty does not call changed.
    if (image == m_image)
        return false;
    m_image = image;
    return true;
}

QIcon Glyph::icon() const
{
    if (m_image.isNull())
        return QIcon();
    const QImage image = m_image.convertToFormat(QImage::Format_RGB32);
    // The colour is read after the RGB32 conversion, so it matches the pixmap's pixels exactly.
    const QRgb transparent = image.pixel(0, image.height() - 1);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(pixmap.createMaskFromColor(QColor::fromRgb(transparent), Qt::MaskInColor));
    return QIcon(pixmap);
}

void Glyph::defineProperty(Filer &filer, std::function<void()> changed)
{
    filer.defineBinaryProperty(
        QStringLiteral("glyph"),
        [this, changed](const QByteArray &data) {
            QImage image;
            // Empty data stands for a null image, which is the form the writer below produces.
            if (!data.isEmpty()) {
                qsizetype position = 0;
                image = readBitmap(data, position);
                // Bytes left after the one bitmap make the whole property fail.
                if (position != data.size())
                    throw Exception("The glyph holds more than one bitmap");
            }
            if (setImage(image))
                changed();
        },
        [this] {
            QByteArray data;
            if (!m_image.isNull())
                appendBitmap(data, m_image);
            return data;
        });
}

} // namespace Wardwright
