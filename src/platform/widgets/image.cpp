/*
 * Image shows its picture as a QLabel pixmap. Each setter stores its value and calls refresh,
 * which reapplies the alignment, the scaling and the pixmap together. Form files carry the picture
 * through a binary property: the reader decodes exactly one bitmap, and the writer encodes the
 * picture, or nothing when there is none.
 */
#include <Wardwright/image.h>

#include <Wardwright/bitmapstream_p.h>
#include <Wardwright/exception.h>
#include <Wardwright/filer.h>

#include <QPixmap>

namespace Wardwright {

Image::Image(Component *owner)
    : QLabel(nullptr)
    , Control(this, owner)
{
    // Applies the top-left alignment of the defaults from the start.
    refresh();
}

Image::~Image() = default;

void Image::setPicture(const QImage &picture)
{
    if (picture == m_picture)
        return;
    m_picture = picture;
    refresh();
}

void Image::setCenter(bool on)
{
    if (on == m_center)
        return;
    m_center = on;
    refresh();
}

void Image::setStretch(bool on)
{
    if (on == m_stretch)
        return;
    m_stretch = on;
    refresh();
}

void Image::refresh()
{
    setAlignment(m_center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(m_stretch);
    // A null image clears the pixmap instead of converting it.
    setPixmap(m_picture.isNull() ? QPixmap() : QPixmap::fromImage(m_picture));
}

void Image::defineProperties(Filer &filer)
{
    Control::defineProperties(filer);
    filer.defineBinaryProperty(
        QStringLiteral("picture"),
        [this](const QByteArray &data) {
            QImage picture;
            // Empty data means no picture. readBitmap advances position, so bytes left over, such
            // as 40 after a 60-byte bitmap in 100 bytes, mean a second bitmap.
            if (!data.isEmpty()) {
                qsizetype position = 0;
                picture = readBitmap(data, position);
                if (position != data.size())
                    throw Exception("The picture holds more than one bitmap");
            }
            setPicture(picture);
        },
        [this] {
            QByteArray data;
            // Writing nothing for no picture lets a null picture read back as null.
            if (!m_picture.isNull())
                appendBitmap(data, m_picture);
            return data;
        });
}

} // namespace Wardwright
