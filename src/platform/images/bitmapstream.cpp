/*
 * Writes and reads single BMP files at a position inside a byte array. appendBitmap converts the
 * image to RGB32 and emits a 14-byte file header, a 40-byte information header and padded 24-bit
 * rows from the bottom row up. readBitmap checks the headers, the optional colour masks or colour
 * table and the pixel area against the bytes that remain before it creates a QImage. It then
 * decodes each row into RGB32 or ARGB32 and moves the position on by the header's file size. The
 * helpers encode little-endian fields, compute row strides and scale bitfield channels, and read
 * failures go through damaged(), which throws Exception.
 */
#include <Wardwright/bitmapstream_p.h>

#include <Wardwright/exception.h>

#include <QList>

#include <bit>
#include <limits>
#include <string>

namespace Wardwright {

namespace {

constexpr qint64 FileHeaderSize = 14;
constexpr qint64 InfoHeaderSize = 40;
// 64 * 1024 * 1024 = 67,108,864 pixels, checked before any allocation.
constexpr qint64 MaxPixels = qint64(64) * 1024 * 1024;
constexpr quint32 BiRgb = 0;
constexpr quint32 BiBitfields = 3;

// Little-endian readers; callers must already have checked that the bytes lie inside the data.
quint16 u16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 u32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
// The unsigned bits are reinterpreted, so a stored 0xFFFFFFFF reads as -1, which for the height
// means top-down rows.
qint32 i32(const uchar *p) { return qint32(u32(p)); }

// Least significant byte first, the same order that u16 and u32 read.
void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
}

[[noreturn]] void damaged(const std::string &what)
{
    throw Exception("Damaged bitmap: " + what);
}

// Rows are padded to a multiple of 4 bytes, for example 5 pixels at 24 bits: (120 + 31) / 32 * 4 =
// 16 bytes, which is 15 pixel bytes and 1 pad byte.
qint64 rowStride(qint64 width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// One channel of a BI_BITFIELDS pixel, scaled to 8 bits.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;

    // The shift is the mask's trailing zero count, and max is the mask moved down by it; a mask of
    // 0x7C00 gives shift 10 and max 31.
    explicit Channel(quint32 m)
        : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? m >> shift : 0)
    {
    }
    // A zero mask answers absent, which is 0 for colours and 255 for alpha, so a file without an
    // alpha mask is opaque. The 64-bit product cannot overflow with a 32-bit max. With max 31, a
    // field of 16 gives 16 * 255 / 31 = 131.
    int value(quint32 pixel, int absent) const
    {
        return max ? int(quint64((pixel & mask) >> shift) * 255 / max) : absent;
    }
};

} // namespace

void appendBitmap(QByteArray &out, const QImage &image)
{
    if (image.isNull())
        throw Exception("Cannot write an empty image as a bitmap");
    // After the conversion every pixel is one QRgb with an unused alpha byte, so scan lines can be
    // read as QRgb arrays.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const qint64 width = rgb.width();
    const qint64 height = rgb.height();
    const qint64 stride = rowStride(width, 24);
    const qint64 fileSize = FileHeaderSize + InfoHeaderSize + stride * height;
    // The size is computed in 64 bits, so a huge image is refused instead of wrapping the 32-bit
    // size field.
    if (fileSize > std::numeric_limits<quint32>::max())
        throw Exception("Image too large for a bitmap file");

    out.reserve(out.size() + fileSize);
    out.append("BM", 2);
    put32(out, quint32(fileSize));
    put32(out, 0); // two reserved words
    // The pixels follow the two headers directly because no colour table is written.
    put32(out, quint32(FileHeaderSize + InfoHeaderSize));
    put32(out, quint32(InfoHeaderSize));
    put32(out, quint32(width));
    put32(out, quint32(height)); // positive: rows bottom-up
    put16(out, 1);               // planes
    put16(out, 24);
    put32(out, BiRgb);
    put32(out, quint32(stride * height));
    put32(out, 0); // horizontal resolution: unspecified
    put32(out, 0); // vertical resolution: unspecified
    put32(out, 0); // colours used
    put32(out, 0); // colours important

    // The pad bytes for each row; for a width of 5 this is 16 - 15 = 1.
    const qint64 padding = stride - width * 3;
    for (qint64 y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(int(y)));
        for (qint64 x = 0; x < width; ++x) {
            // A 24-bit BMP stores each pixel as blue, green, red.
            out.append(char(qBlue(line[x])));
            out.append(char(qGreen(line[x])));
            out.append(char(qRed(line[x])));
        }
        out.append(padding, '\0');
    }
}

QImage readBitmap(const QByteArray &data, qsizetype &position)
{
    // Failing here, as in every check below, leaves position untouched, because it is only
    // advanced at the very end.
    if (position < 0 || position > data.size())
        damaged("read position outside the data");
    const qint64 left = data.size() - position;
    const auto *file = reinterpret_cast<const uchar *>(data.constData()) + position;

    if (left < FileHeaderSize + InfoHeaderSize)
        damaged("fewer bytes left than a bitmap header");
    if (file[0] != 'B' || file[1] != 'M')
        damaged("no bitmap signature");
    const qint64 fileSize = u32(file + 2);
    const qint64 pixelOffset = u32(file + 10);
    // After this check fileSize never exceeds the bytes left, so every later check made against
    // fileSize keeps reads inside data.
    if (fileSize > left)
        damaged("file size " + std::to_string(fileSize) + " exceeds the " + std::to_string(left) + " bytes left");

    const uchar *info = file + FileHeaderSize;
    const qint64 infoSize = u32(info);
    // The larger headers extend the 40-byte layout, so the fields read below sit at the same
    // offsets.
    if (infoSize != 40 && infoSize != 108 && infoSize != 124)
        damaged("unsupported information header size " + std::to_string(infoSize));
    if (FileHeaderSize + infoSize > fileSize)
        damaged("information header runs past the end of the file");
    const qint32 width = i32(info + 4);
    const qint32 rawHeight = i32(info + 8);
    const quint16 planes = u16(info + 12);
    const int bitCount = u16(info + 14);
    const quint32 compression = u32(info + 16);
    const quint32 coloursUsed = u32(info + 32);

    // A negative height marks top-down rows. Zero sizes and the minimum qint32 height are refused.
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<qint32>::min())
        damaged("invalid dimensions");
    if (planes != 1)
        damaged("plane count is not 1");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        damaged("unsupported bit depth " + std::to_string(bitCount));
    if (compression != BiRgb && !(compression == BiBitfields && bitCount == 32))
        damaged("unsupported compression " + std::to_string(compression));
    const bool bottomUp = rawHeight > 0;
    const qint64 height = bottomUp ? rawHeight : -qint64(rawHeight);
    // Worked in 64 bits: 8192 x 8192 equals the limit and passes, while 8193 x 8192 is refused.
    if (qint64(width) * height > MaxPixels)
        damaged("image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");

    // Tables between the headers and the pixels: colour masks or a colour table.
    qint64 tableEnd = FileHeaderSize + infoSize;
    quint32 masks[4] = {0, 0, 0, 0};
    // A 40-byte header is followed by three 12-byte masks, which move tableEnd. The larger headers
    // carry red, green, blue and alpha masks inside themselves at offset 40, a range already
    // covered by the header check.
    if (compression == BiBitfields) {
        const uchar *maskData = info + InfoHeaderSize;
        if (infoSize == InfoHeaderSize) {
            tableEnd += 12;
            if (tableEnd > fileSize)
                damaged("colour masks run past the end of the file");
        }
        for (int i = 0; i < (infoSize == InfoHeaderSize ? 3 : 4); ++i)
            masks[i] = u32(maskData + 4 * i);
    }
    QList<QRgb> palette;
    if (bitCount <= 8) {
        const qint64 maxColours = qint64(1) << bitCount;
        // A count of zero means a full table; with 4 bits that is 16 entries of 4 bytes each,
        // stored as blue, green, red and an unused byte.
        const qint64 colours = coloursUsed ? coloursUsed : maxColours;
        if (colours > maxColours)
            damaged("colour table of " + std::to_string(colours) + " entries for " + std::to_string(bitCount) + " bits");
        if (tableEnd + colours * 4 > fileSize)
            damaged("colour table runs past the end of the file");
        const uchar *table = file + tableEnd;
        // Indexes beyond a short table show black rather than failing the whole file.
        palette.fill(qRgb(0, 0, 0), maxColours);
        for (qint64 i = 0; i < colours; ++i)
            palette[i] = qRgb(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
        tableEnd += colours * 4;
    }
    // Gaps between the tables and the pixels are skipped, but the pixels may not start inside
    // them.
    if (pixelOffset < tableEnd)
        damaged("pixel data overlaps the headers");
    const qint64 stride = rowStride(width, bitCount);
    if (pixelOffset + stride * height > fileSize)
        damaged("pixel data runs past the end of the file");

    // Only a bitfield file with a nonzero alpha mask yields ARGB32.
    const bool alpha = compression == BiBitfields && masks[3] != 0;
    QImage image(width, int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // QImage is null when the pixel buffer could not be allocated.
    if (image.isNull())
        throw Exception("Not enough memory for a bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");

    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alphaChannel(masks[3]);
    const uchar *pixels = file + pixelOffset;
    for (qint64 row = 0; row < height; ++row) {
        const uchar *src = pixels + row * stride;
        // File rows are read in order; for bottom-up files the first of them fills the image's
        // last line.
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(int(bottomUp ? height - 1 - row : row)));
        for (qint32 x = 0; x < width; ++x) {
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const qint64 bit = qint64(x) * bitCount;
                // The leftmost pixel sits in the high bits. With 4 bits, x = 2 takes byte 1 with
                // shift 4, and x = 3 takes byte 1 with shift 0; with 1 bit, x = 0 takes shift 7.
                const int shift = 8 - bitCount - int(bit % 8);
                dst[x] = palette[(src[bit / 8] >> shift) & ((1 << bitCount) - 1)];
                break;
            }
            case 24:
                dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            // For 32 bits, bitfield files go through the channel masks, while BI_RGB files read
            // blue, green and red and ignore the fourth byte.
            default: {
                const quint32 pixel = u32(src + 4 * x);
                dst[x] = compression == BiBitfields
                             ? qRgba(red.value(pixel, 0), green.value(pixel, 0), blue.value(pixel, 0), alphaChannel.value(pixel, 255))
                             : qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
            }
            }
        }
    }
    // The position advances by the declared file size, so any bytes after the pixel rows that lie
    // inside the file are skipped too.
    position += fileSize;
    return image;
}

} // namespace Wardwright
