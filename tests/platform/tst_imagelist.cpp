/*
 * Exercises ImageList through its public calls: adding and inserting, size and mask settings,
 * assignment, ownership by a component, and reading the form-file image stream. Each slot builds
 * its own list, so no state passes between tests. A QSignalSpy on changed counts notifications,
 * and QVERIFY_THROWS_EXCEPTION checks that refused calls throw Wardwright::Exception and leave the
 * list as it was. The helpers filled, marked and alphaAt build test images and read back an icon's
 * transparency at one pixel.
 */
#include <Wardwright/exception.h>
#include <Wardwright/filer.h>
#include <Wardwright/imagelist.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Wardwright::ImageList;

namespace {

// Builds a square opaque image of one colour; the default size of 16 matches the width and height
// a new list reports, so such images go in without scaling.
QImage filled(QRgb colour, int size = 16)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An image of one colour with the top-left pixel in another.
QImage marked(QRgb colour, QRgb corner)
{
    QImage image = filled(colour);
    image.setPixel(0, 0, corner);
    return image;
}

// Draws the icon at 16 by 16 and reads the alpha of one pixel, converting to ARGB32 first so that
// the value read carries an alpha channel.
int alphaAt(const QIcon &icon, int x, int y)
{
    return qAlpha(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

// A QObject that is also a Wardwright::Component, built with this and nullptr, giving
// ownerDestroysTheList something to own an ImageList.
struct Owner : QObject, Wardwright::Component {
    Owner() : Component(this, nullptr) {}
};

} // namespace

class TestImageList : public QObject
{
    Q_OBJECT

private slots:
    void keepsImagesInOrderAndNotifies();
    void refusesBadIndexesAndNullImages();
    void scalesImagesOfAnotherSize();
    void masksBecomeTransparencyOfIcons_data();
    void masksBecomeTransparencyOfIcons();
    void sizeChangesOnlyWhileEmpty();
    void assignTakesOverImagesAndSettings();
    void ownerDestroysTheList();
    void streamKeepsImagesAndRefusesDamage();
};

// A new list is 16 by 16 and masked, and add, addMasked and insert each emit changed once. add
// returns the new index, and inserting at 0 moves the earlier images up, giving blue, red, green.
void TestImageList::keepsImagesInOrderAndNotifies()
{
    ImageList list;
    QCOMPARE(list.width(), 16);
    QCOMPARE(list.height(), 16);
    QVERIFY(list.isMasked());
    QSignalSpy changed(&list, &ImageList::changed);

    QCOMPARE(list.add(filled(qRgb(255, 0, 0))), 0);
    QCOMPARE(list.addMasked(filled(qRgb(0, 255, 0)), Qt::white), 1);
    list.insert(0, filled(qRgb(0, 0, 255)), filled(qRgb(0, 0, 255)));
    QCOMPARE(list.count(), 3);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(list.bitmap(0), filled(qRgb(0, 0, 255)));
    QCOMPARE(list.bitmap(1), filled(qRgb(255, 0, 0)));
    QCOMPARE(list.bitmap(2), filled(qRgb(0, 255, 0)));

    // A bitmap is a copy: changing it leaves the list alone.
    QImage copy = list.bitmap(1);
    copy.fill(Qt::black);
    QCOMPARE(list.bitmap(1), filled(qRgb(255, 0, 0)));

    list.setMasked(true); // unchanged: no notification
    QCOMPARE(changed.count(), 3);
    // clear notifies only when it removes something, so the second clear of an empty list leaves
    // the count at 4.
    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(changed.count(), 4);
    list.clear();
    QCOMPARE(changed.count(), 4);
}

// Bad indexes and null images throw and leave both the list and its notifications untouched, while
// reading an index outside the list gives a null image or icon instead.
void TestImageList::refusesBadIndexesAndNullImages()
{
    ImageList list;
    list.add(filled(qRgb(1, 2, 3)));
    QSignalSpy changed(&list, &ImageList::changed);

    // Positions 2, past the end of a one-image list, and -1 are both refused.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, list.insert(2, filled(0)));
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, list.insert(-1, filled(0)));
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, list.add(QImage()));
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, list.addMasked(QImage(), Qt::white));
    QCOMPARE(list.count(), 1);
    QCOMPARE(changed.count(), 0);

    // -1 stands for "no image" among the list's users: nothing, and no error.
    QVERIFY(list.bitmap(-1).isNull());
    // Index 1 is one past the only image, and is also answered with a null result rather than an
    // exception.
    QVERIFY(list.bitmap(1).isNull());
    QVERIFY(list.icon(-1).isNull());
    QVERIFY(list.icon(1).isNull());
}

// A 32 by 32 image whose top-left quarter differs is scaled to 16 by 16, so the quarter becomes
// the top-left 8 by 8: pixel (0,0) takes its colour and (15,15) takes the background's.
void TestImageList::scalesImagesOfAnotherSize()
{
    ImageList list;
    QImage big = filled(qRgb(9, 9, 9), 32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            big.setPixel(x, y, qRgb(200, 100, 50));

    list.add(big);
    const QImage stored = list.bitmap(0);
    QCOMPARE(stored.size(), QSize(16, 16));
    QCOMPARE(stored.pixel(0, 0), qRgb(200, 100, 50));
    QCOMPARE(stored.pixel(15, 15), qRgb(9, 9, 9));
}

// Each row gives the masked setting, how the image is added, and the alpha expected at the
// top-left pixel, the one pixel marked in both the image and the mask.
void TestImageList::masksBecomeTransparencyOfIcons_data()
{
    QTest::addColumn<bool>("masked");
    QTest::addColumn<int>("how"); // 0 no mask, 1 a mask image, 2 a transparent colour
    QTest::addColumn<int>("cornerAlpha");

    QTest::newRow("no mask: opaque") << true << 0 << 255;
    QTest::newRow("white mask pixel: transparent") << true << 1 << 0;
    QTest::newRow("transparent colour: transparent") << true << 2 << 0;
    QTest::newRow("mask ignored when not masked") << false << 1 << 255;
    QTest::newRow("colour ignored when not masked") << false << 2 << 255;
}

// The image's corner pixel differs from the rest. Case 1 pairs it with a mask whose corner alone
// is white, and case 2 names the corner's colour as transparent. Either makes the icon's corner
// transparent only while the list is masked, and pixel (1,0) stays opaque in every row.
void TestImageList::masksBecomeTransparencyOfIcons()
{
    QFETCH(bool, masked);
    QFETCH(int, how);
    QFETCH(int, cornerAlpha);

    ImageList list;
    list.setMasked(masked);
    const QImage image = marked(qRgb(10, 20, 30), qRgb(250, 0, 250));
    if (how == 0)
        list.add(image);
    else if (how == 1)
        list.add(image, marked(qRgb(0, 0, 0), qRgb(255, 255, 255)));
    else
        list.addMasked(image, QColor(250, 0, 250));

    const QIcon icon = list.icon(0);
    QCOMPARE(alphaAt(icon, 0, 0), cornerAlpha);
    QCOMPARE(alphaAt(icon, 1, 0), 255);
    QCOMPARE(list.bitmap(0), image); // the stored image keeps its colours
}

// Width and height can change only while the list is empty, each such change emits changed, and
// images added later are scaled to the new size.
void TestImageList::sizeChangesOnlyWhileEmpty()
{
    ImageList list;
    QSignalSpy changed(&list, &ImageList::changed);
    list.setWidth(24);
    list.setHeight(20);
    QCOMPARE(changed.count(), 2);
    list.add(filled(0));
    QCOMPARE(list.bitmap(0).size(), QSize(24, 20));

    // Changing the width of a list that holds an image throws.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, list.setWidth(16));
    list.setWidth(24); // the same size is no change
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.width(), 24);

    list.clear();
    list.setWidth(16);
    QCOMPARE(list.width(), 16);
    // A zero height is refused even on an empty list, and the height stays 20.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, list.setHeight(0));
    QCOMPARE(list.height(), 20);
}

// assign copies size, masked setting, images and masks from another list with a single changed
// notification, replacing the image the target held.
void TestImageList::assignTakesOverImagesAndSettings()
{
    ImageList source;
    source.setWidth(8);
    source.setHeight(8);
    source.setMasked(false);
    source.add(filled(qRgb(1, 1, 1), 8));
    source.add(filled(qRgb(2, 2, 2), 8), filled(qRgb(255, 255, 255), 8));

    ImageList target;
    target.add(filled(qRgb(7, 7, 7)));
    QSignalSpy changed(&target, &ImageList::changed);
    target.assign(source);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(target.count(), 2);
    QCOMPARE(target.width(), 8);
    QCOMPARE(target.height(), 8);
    QVERIFY(!target.isMasked());
    QCOMPARE(target.bitmap(1), filled(qRgb(2, 2, 2), 8));
    // The mask came along: switching masks on makes the second image transparent.
    target.setMasked(true);
    // The second image's mask is white everywhere, so once masking is on, pixel (3,3) has alpha 0.
    QCOMPARE(qAlpha(target.icon(1).pixmap(8, 8).toImage().pixel(3, 3)), 0);

    // Clearing the source afterwards leaves the target's two images in place, and assigning a list
    // to itself keeps its images.
    source.clear();
    QCOMPARE(target.count(), 2);
    target.assign(target);
    QCOMPARE(target.count(), 2);
}

// A list created with an owner counts as one of its components and is deleted with it, which turns
// the QPointer null.
void TestImageList::ownerDestroysTheList()
{
    auto owner = std::make_unique<Owner>();
    QPointer<ImageList> list = new ImageList(owner.get());
    QCOMPARE(owner->componentCount(), 1);
    owner.reset();
    QVERIFY(list.isNull());
}

// The image stream of form files: white pixels come back transparent; a damaged stream
// adds nothing.
void TestImageList::streamKeepsImagesAndRefusesDamage()
{
    // The first image is white only at its top-left pixel, so after the round trip that pixel
    // reads transparent and its neighbour stays opaque.
    ImageList written;
    written.add(marked(qRgb(0, 0, 255), qRgb(255, 255, 255)));
    written.add(filled(qRgb(10, 200, 10)));
    Wardwright::Filer filer;
    written.defineProperties(filer);
    // defineProperties registers the list's properties with the filer; the one found as bitmap
    // writes the stream that appendFromStream reads.
    const QByteArray stream = filer.find(u"bitmap"_qs)->write();

    ImageList read;
    read.appendFromStream(stream);
    QCOMPARE(read.count(), 2);
    QCOMPARE(read.bitmap(1), written.bitmap(1));
    QCOMPARE(alphaAt(read.icon(0), 0, 0), 0);
    QCOMPARE(alphaAt(read.icon(0), 1, 0), 255);

    // The first three bytes alone, the stream without its last byte, and a fixed four-byte
    // sequence are each refused with an exception, and each leaves a fresh list empty.
    for (const QByteArray &damaged : {stream.left(3), stream.left(stream.size() - 1), QByteArray("\xff\xff\xff\x7f", 4)}) {
        ImageList target;
        QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, target.appendFromStream(damaged));
        QCOMPARE(target.count(), 0);
    }
}

QTEST_MAIN(TestImageList)
#include "tst_imagelist.moc"
