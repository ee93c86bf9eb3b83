/*
 * Checks readBitmap and appendBitmap, which read and write BMP images inside a larger byte array
 * at a position the caller holds. Bitmaps written by appendBitmap are read back and compared both
 * with the source image and with Qt's own BMP reader. Files built by hand in other bit depths and
 * header layouts are judged by Qt's reader too. Damaged files, made by patching single header
 * fields of a good file, must throw Wardwright::Exception and leave the position where it was.
 */
#include <Wardwright/bitmapstream_p.h>
#include <Wardwright/exception.h>

#include <QTest>

using Wardwright::appendBitmap;
using Wardwright::readBitmap;

namespace {

// Writes little-endian, low byte first, as every multi-byte BMP field is stored.
void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

// Returns a copy with the 4 bytes at offset overwritten, so each damaged row changes one header
// field of an otherwise good file.
QByteArray withU32(QByteArray bytes, int offset, quint32 value)
{
    QByteArray field;
    put32(field, value);
    bytes.replace(offset, 4, field);
    return bytes;
}

QByteArray withU16(QByteArray bytes, int offset, quint16 value)
{
    QByteArray field;
    put16(field, value);
    bytes.replace(offset, 2, field);
    return bytes;
}

// A BMP file as other writers make them: bits per pixel 1, 4, 8 (with a full palette),
// 24, or 32 (BI_RGB with a 40-byte header, or BI_BITFIELDS with an alpha mask in a
// 108-byte header). Pixels follow a fixed pattern so that every row and column differs.
QByteArray foreignBmp(int bits, int width, int height, bool topDown = false)
{
    // Only the 32-bit top-down case gets the 108-byte header with masks, so one 32-bit row covers
    // each header layout.
    const bool bitfields = bits == 32 && topDown; // the top-down 32-bit row also tries bitfields
    const int infoSize = bitfields ? 108 : 40;
    const int colours = bits <= 8 ? 1 << bits : 0;
    // Rows are padded to a multiple of 4 bytes; for 1 bit at width 19 that is (19 + 31) / 32 * 4 =
    // 4 bytes, and for 24 bits at width 5 it is (120 + 31) / 32 * 4 = 16.
    const int stride = ((width * bits + 31) / 32) * 4;
    // The pixels start after the 14-byte file header, the info header and 4 bytes per palette
    // entry; for 4 bits that is 14 + 40 + 64 = 118.
    const int offset = 14 + infoSize + colours * 4;

    QByteArray out("BM");
    put32(out, quint32(offset + stride * height));
    put32(out, 0);
    put32(out, quint32(offset));
    put32(out, quint32(infoSize));
    put32(out, quint32(width));
    // A negative height marks rows stored top row first.
    put32(out, quint32(topDown ? -height : height));
    put16(out, 1);
    put16(out, quint16(bits));
    put32(out, bitfields ? 3 : 0);
    put32(out, quint32(stride * height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    if (bitfields) {
        for (quint32 mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
            put32(out, mask);
        // The 40 standard bytes plus 16 mask bytes make 56, so this pads the header up to 108.
        out.append(infoSize - 56, '\0'); // colour space fields
    }
    for (int i = 0; i < colours; ++i) {
        // Palette entries are stored blue, green, red, then a zero byte.
        out.append(char(i * 37)).append(char(255 - i * 11)).append(char(i * 5)).append('\0');
    }
    for (int row = 0; row < height; ++row) {
        QByteArray line(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const int v = (x * 7 + row * 13) & 0xFF;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                // Masking keeps the index inside the palette, for example 0 to 15 for 4 bits.
                const int index = v & (colours - 1);
                const int bit = x * bits;
                // Pixels fill each byte from the high bits down: for 4 bits, x = 0 shifts by 8 - 4
                // - 0 = 4 into the high nibble and x = 1 shifts by 0 into the low nibble.
                line[bit / 8] = char(line[bit / 8] | (index << (8 - bits - bit % 8)));
                break;
            }
            case 24:
                line[3 * x] = char(v), line[3 * x + 1] = char(255 - v), line[3 * x + 2] = char(x * 16);
                break;
            default:
                line[4 * x] = char(v), line[4 * x + 1] = char(255 - v), line[4 * x + 2] = char(x * 16);
                line[4 * x + 3] = char(bitfields ? 0xFF : 0x5A); // BI_RGB: a reserved byte
            }
        }
        out.append(line);
    }
    return out;
}

// The channels depend on x, y and their product, so a swapped, flipped or shifted row or column
// changes some pixel.
QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 13, y * 29, (x * y) & 0xFF));
    return image;
}

} // namespace

class TestBitmapStream : public QObject
{
    Q_OBJECT

private slots:
    void writtenBitmapReadsBackPixelForPixel_data();
    void writtenBitmapReadsBackPixelForPixel();
    void readsBitmapsOfOtherWriters_data();
    void readsBitmapsOfOtherWriters();
    void readsBitmapsBackToBack();
    void damagedInputThrowsAndConsumesNothing_data();
    void damagedInputThrowsAndConsumesNothing();
};

void TestBitmapStream::writtenBitmapReadsBackPixelForPixel_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("16x16 icon") << patternImage(16, 16);
    QTest::newRow("1x1") << patternImage(1, 1);
    QTest::newRow("odd width pads rows") << patternImage(3, 5);
    QTest::newRow("wide strip") << patternImage(17, 2);
    // The alpha channel is not kept, so this row expects the fully transparent pixel back as
    // opaque.
    QImage alpha = patternImage(4, 4).convertToFormat(QImage::Format_ARGB32);
    alpha.setPixel(1, 1, qRgba(10, 20, 30, 0));
    QTest::newRow("alpha dropped") << alpha;
}

void TestBitmapStream::writtenBitmapReadsBackPixelForPixel()
{
    QFETCH(QImage, image);
    // Three leading bytes check that writing appends and that reading starts at the given
    // position, not at zero.
    QByteArray data("\x01\x02\x03", 3); // something before the bitmap
    appendBitmap(data, image);

    qsizetype position = 3;
    const QImage read = readBitmap(data, position);
    // The reader must advance the position exactly past the bitmap it read.
    QCOMPARE(position, data.size());
    const QImage expected = image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(read, expected);
    // An independent reader agrees: the file is a standard 24-bit BMP.
    QCOMPARE(QImage::fromData(data.mid(3), "BMP").convertToFormat(QImage::Format_RGB32), expected);
    // Byte 28 of the bitmap holds the bits per pixel, so this pins the written depth to 24.
    QCOMPARE(quint8(data.at(3 + 28)), quint8(24));
}

void TestBitmapStream::readsBitmapsOfOtherWriters_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("1 bit") << foreignBmp(1, 19, 3);
    QTest::newRow("4 bits, 16 colours") << foreignBmp(4, 16, 16);
    QTest::newRow("4 bits, odd width") << foreignBmp(4, 5, 2);
    QTest::newRow("8 bits") << foreignBmp(8, 9, 4);
    QTest::newRow("24 bits top-down") << foreignBmp(24, 5, 3, true);
    QTest::newRow("32 bits, reserved byte ignored") << foreignBmp(32, 4, 3);
    QTest::newRow("32 bits, bitfields with alpha") << foreignBmp(32, 4, 3, true);
}

void TestBitmapStream::readsBitmapsOfOtherWriters()
{
    QFETCH(QByteArray, file);
    qsizetype position = 0;
    const QImage read = readBitmap(file, position);
    QCOMPARE(position, file.size());
    // Qt's own BMP reader serves as the independent judge of the pixels.
    const QImage expected = QImage::fromData(file, "BMP");
    QVERIFY(!expected.isNull());
    // Both sides go to one format first, because the two readers may hand back different pixel
    // formats.
    QCOMPARE(read.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

void TestBitmapStream::readsBitmapsBackToBack()
{
    const QImage first = patternImage(16, 16);
    const QImage second = patternImage(3, 7);
    QByteArray data;
    appendBitmap(data, first);
    const qsizetype firstEnd = data.size();
    appendBitmap(data, second);
    // A foreign 4-bit file follows the two written ones, so the reader must find each bitmap's end
    // from its own header.
    data.append(foreignBmp(4, 16, 16));

    qsizetype position = 0;
    QCOMPARE(readBitmap(data, position), first);
    QCOMPARE(position, firstEnd);
    QCOMPARE(readBitmap(data, position), second);
    QCOMPARE(readBitmap(data, position).size(), QSize(16, 16));
    QCOMPARE(position, data.size());
    // At the end of the data nothing is left to read, which must throw.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, readBitmap(data, position));
}

void TestBitmapStream::damagedInputThrowsAndConsumesNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QByteArray good;
    appendBitmap(good, patternImage(5, 4));
    const QByteArray palette = foreignBmp(4, 16, 16);

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("file header only") << good.left(14);
    QTest::newRow("one byte short") << good.chopped(1);
    // Changes the signature field so it no longer matches.
    QTest::newRow("no signature") << withU16(good, 0, 0x4D42 + 1);
    QTest::newRow("file size beyond the data") << withU32(good, 2, quint32(good.size() + 1));
    QTest::newRow("file size below the pixels") << withU32(good, 2, quint32(good.size() - 1));
    QTest::newRow("file size below the headers") << withU32(good, 2, 20);
    // A size this close to 2^32 catches arithmetic that wraps when the size is added to a
    // position.
    QTest::newRow("file size near 4 GiB") << withU32(good, 2, 0xFFFFFFF0u);
    QTest::newRow("pixel offset past the end") << withU32(good, 10, 0x7FFFFFF0u);
    QTest::newRow("pixel offset inside the headers") << withU32(good, 10, 20);
    QTest::newRow("unknown header size") << withU32(good, 14, 64);
    QTest::newRow("zero width") << withU32(good, 18, 0);
    QTest::newRow("negative width") << withU32(good, 18, quint32(-5));
    QTest::newRow("zero height") << withU32(good, 22, 0);
    // At 24 bits each row takes 180000 bytes, and 60000 rows come to 10.8e9 bytes, far beyond the
    // file and beyond 32 bits.
    QTest::newRow("huge image in a small file") << withU32(withU32(good, 18, 60000), 22, 60000);
    QTest::newRow("tall image in a small file") << withU32(good, 22, 0x7FFFFFFF);
    // Read as a signed 32-bit height this is the lowest value, whose negation does not fit.
    QTest::newRow("lowest height") << withU32(good, 22, 0x80000000u);
    QTest::newRow("two planes") << withU16(good, 26, 2);
    QTest::newRow("16 bits") << withU16(good, 28, 16);
    QTest::newRow("run-length compressed") << withU32(palette, 30, 2);
    QTest::newRow("bitfields on 24 bits") << withU32(good, 30, 3);
    // Offset 46 holds the number of colours used; 17 cannot be indexed by 4 bits.
    QTest::newRow("more colours than 4 bits hold") << withU32(palette, 46, 17);
    // The size field is made to agree with an 84-byte cut, but the 16-entry colour table runs to
    // byte 118.
    QTest::newRow("colour table past the end") << withU32(palette, 2, 84).left(84);
}

void TestBitmapStream::damagedInputThrowsAndConsumesNothing()
{
    QFETCH(QByteArray, file);
    const QByteArray data = QByteArray("pre") + file;
    qsizetype position = 3;
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, readBitmap(data, position));
    // A failed read must leave the position unchanged, so a caller can report the error or try
    // again from the same place.
    QCOMPARE(position, 3);
}

QTEST_GUILESS_MAIN(TestBitmapStream)
#include "tst_bitmapstream.moc"
