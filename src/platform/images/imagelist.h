#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/component.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>

namespace Wardwright {

// An ordered list of images of one size (16 x 16 by default), each with an optional
// mask, as actions, menus and template views show them. A non-visual component: its
// owner (usually a form) destroys it.
//
// Images of another size are scaled to the list's size when they are added. A mask is
// an image of the same size in which white pixels mark the image's pixels as
// transparent; the masked flag (on by default) says whether icon() applies the masks.
// Every change emits changed(), so that views can repaint.
//
// Form files store the images as the binary property "bitmap", an image stream.
class WARDWRIGHT_PLATFORM_EXPORT ImageList : public QObject, public Component
{
    Q_OBJECT
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(bool masked READ isMasked WRITE setMasked NOTIFY changed)

public:
    explicit ImageList(Component *owner = nullptr);
    ~ImageList() override;

    // The size of every image. Settable only while the list is empty; a different size
    // on a list holding images, or a size below 1, throws Exception.
    int width() const { return m_width; }
    void setWidth(int width);
    int height() const { return m_height; }
    void setHeight(int height);

    bool isMasked() const { return m_masked; }
    void setMasked(bool masked);

    int count() const { return int(m_entries.size()); }

    // Appends image with mask (a null mask: every pixel opaque) and answers its index.
    // Throws Exception for a null image.
    int add(const QImage &image, const QImage &mask = QImage());
    // Appends image with the pixels of the colour transparent and answers its index.
    int addMasked(const QImage &image, const QColor &transparent);
    // Inserts before index (0 to count()); throws Exception for another index.
    void insert(int index, const QImage &image, const QImage &mask = QImage());

    // A copy of the image at index without its mask; a null image for an index out of
    // range.
    QImage bitmap(int index) const;
    // The image at index with its mask applied as transparency when the list is masked;
    // a null icon for an index out of range (-1 means "no image" to its users).
    QIcon icon(int index) const;

    void clear();
    // Takes over the images, masks, size and masked flag of other.
    void assign(const ImageList &other);

    // Image streams: a little-endian 32-bit count followed by one complete BMP file per
    // image. Reading appends the images, each its own mask (white pixels transparent);
    // on a damaged stream it throws Exception and adds nothing.
    void appendFromStream(const QByteArray &stream);
    QByteArray saveToStream() const;

    void defineProperties(Filer &filer) override;

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        QImage image; // RGB32, the list's size
        QImage mask;  // one bit a pixel, set where transparent; null: all opaque
    };

    void setSize(int &field, int value);
    QImage fitted(const QImage &image) const;
    void insertEntry(int index, Entry entry);

    QList<Entry> m_entries;
    int m_width = 16;
    int m_height = 16;
    bool m_masked = true;
};

} // namespace Wardwright
