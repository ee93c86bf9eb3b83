/*
 * Implements the image list. Each entry holds an RGB32 image scaled to the list's size and an
 * optional one-bit mask, and every change emits changed(). add and insert fit the image and turn a
 * mask image's white pixels into set mask bits, and addMasked builds the mask from a colour. All
 * three go through insertEntry, which checks the index. icon() paints masked pixels fully
 * transparent, and the binary property "bitmap" reads and writes image streams of BMP files
 * through appendFromStream and saveToStream.
 */
#include <Wardwright/imagelist.h>

#include <Wardwright/bitmapstream_p.h>
#include <Wardwright/exception.h>
#include <Wardwright/filer.h>

#include <QPixmap>
#include <QtEndian>

#include <string>

namespace Wardwright {

ImageList::ImageList(Component *owner)
    : Component(this, owner)
{
}

ImageList::~ImageList() = default;

void ImageList::setWidth(int width)
{
    // Both setters share setSize, which writes the field it is given.
    setSize(m_width, width);
}

void ImageList::setHeight(int height)
{
    setSize(m_height, height);
}

void ImageList::setSize(int &field, int value)
{
    // Setting the current value is accepted even on a filled list, and it emits nothing.
    if (value == field)
        return;
    if (value < 1)
        throw Exception("Invalid image list size " + std::to_string(value));
    // The class library drops every image when the size changes; refusing keeps them.
    if (!m_entries.isEmpty())
        throw Exception("The image size of an image list can only change while it is empty");
    field = value;
    Q_EMIT changed();
}

void ImageList::setMasked(bool masked)
{
    if (masked == m_masked)
        return;
    m_masked = masked;
    Q_EMIT changed();
}

QImage ImageList::fitted(const QImage &image) const
{
    if (image.isNull())
        throw Exception("Cannot add an empty image to an image list");
    // Fast scaling keeps every pixel's colour, so a transparent colour still matches.
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.width() != m_width || rgb.height() != m_height)
        rgb = rgb.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return rgb;
}

int ImageList::add(const QImage &image, const QImage &mask)
{
    // insert checks the index, and after it the new entry is the last one, at count() - 1.
    insert(count(), image, mask);
    return count() - 1;
}

int ImageList::addMasked(const QImage &image, const QColor &transparent)
{
    QImage rgb = fitted(image);
    // Pixels of exactly the transparent colour get set mask bits.
    QImage mask = rgb.createMaskFromColor(transparent.rgb(), Qt::MaskInColor);
    insertEntry(count(), {std::move(rgb), std::move(mask)});
    return count() - 1;
}

void ImageList::insert(int index, const QImage &image, const QImage &mask)
{
    Entry entry{fitted(image), QImage()};
    // The mask image is scaled like the image, and its white pixels become set bits, which mean
    // transparent.
    if (!mask.isNull())
        entry.mask = fitted(mask).createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor);
    insertEntry(index, std::move(entry));
}

void ImageList::insertEntry(int index, Entry entry)
{
    if (index < 0 || index > count())
        throw Exception("Image index " + std::to_string(index) + " out of range");
    m_entries.insert(index, std::move(entry));
    Q_EMIT changed();
}

QImage ImageList::bitmap(int index) const
{
    if (index < 0 || index >= count())
        return QImage();
    return m_entries.at(index).image; // shared until either side changes it
}

QIcon ImageList::icon(int index) const
{
    if (index < 0 || index >= count())
        return QIcon();
    const Entry &entry = m_entries.at(index);
    // Without masking, or without a mask, the image is shown unchanged.
    if (!m_masked || entry.mask.isNull())
        return QIcon(QPixmap::fromImage(entry.image));
    QImage image = entry.image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A set bit makes the pixel fully transparent.
            if (entry.mask.pixelIndex(x, y))
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

void ImageList::clear()
{
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT changed();
}

void ImageList::assign(const ImageList &other)
{
    if (&other == this)
        return;
    m_entries = other.m_entries;
    m_width = other.m_width;
    m_height = other.m_height;
    m_masked = other.m_masked;
    Q_EMIT changed();
}

void ImageList::appendFromStream(const QByteArray &stream)
{
    const char *const damaged = QT_TRANSLATE_NOOP("Wardwright::Exception", "Damaged image stream");
    if (stream.size() < 4)
        throw Exception(damaged);
    // The count is the first 4 bytes, little-endian.
    const qint32 count = qFromLittleEndian<qint32>(stream.constData());
    // Every bitmap takes more than 4 bytes, which bounds a sound count before any work.
    if (count < 0 || count > (stream.size() - 4) / 4)
        throw Exception(damaged);
    // Read every bitmap first, so a damaged stream adds nothing to the list.
    QList<QImage> images;
    qsizetype position = 4;
    for (qint32 i = 0; i < count; ++i)
        images.append(readBitmap(stream, position));
    for (const QImage &image : std::as_const(images))
        add(image, image);
}

QByteArray ImageList::saveToStream() const
{
    // Four zero bytes reserve room for the count, which is then written into them.
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(count(), out.data());
    for (const Entry &entry : m_entries)
        appendBitmap(out, entry.image);
    return out;
}

void ImageList::defineProperties(Filer &filer)
{
    // The base class declares its properties first.
    Component::defineProperties(filer);
    filer.defineBinaryProperty(
        QStringLiteral("bitmap"), [this](const QByteArray &data) { appendFromStream(data); },
        [this] { return saveToStream(); });
}

} // namespace Wardwright
