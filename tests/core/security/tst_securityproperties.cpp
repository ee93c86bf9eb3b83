// The security component's binary form properties: qnTree (the security template as a
// template stream) and qnImage (its image list as a count and BMP files).
#include "rightsfixture.h"

#include <Wardwright/exception.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>

using namespace Wardwright;
using namespace Fixtures;

namespace {

// The base64 of the component's binary properties in a written form file.
QJsonObject binaryOf(const QByteArray &document)
{
    // Returns the binary object of the first component whose class is TgkSecurity, so tests can
    // inspect the raw property bytes that FormFile::write produced.
    const QJsonArray components = QJsonDocument::fromJson(document)[u"components"_qs].toArray();
    for (const QJsonValue &component : components) {
        if (component[u"class"_qs] == u"TgkSecurity"_qs)
            return component[u"binary"_qs].toObject();
    }
    // With no such component the result is an empty object, and bytesOf then finds nothing under
    // any name.
    return {};
}

QByteArray bytesOf(const QJsonObject &binary, const QString &name)
{
    // Each binary property is held in the document as Latin-1 base64 text and is decoded back to
    // its raw bytes here.
    return QByteArray::fromBase64(binary[name].toString().toLatin1());
}

QImage square(QRgb colour, QRgb corner)
{
    // The fill colour and the single pixel at x 0, y 15 together make each test image distinct, so
    // a comparison also catches a lost or moved pixel.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixel(0, 15, corner);
    return image;
}

} // namespace

class TestSecurityProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, ahead of any form being built or read.
    void initTestCase() { registerSecurityClasses(); }
    // Each test gets a fresh StoreEnvironment, whose path() gives the folder that the user
    // template file names point into.
    void init() { m_store.emplace(); }
    void cleanup();

    void formFileKeepsTreeAndImagesByteForByte();
    void emptyImageListIsAZeroCount();
    void lockoutAndPasswordRulesTravelInTheFormFile();
    void damagedPropertiesFailTheRead_data();
    void damagedPropertiesFailTheRead();

private:
    std::optional<StoreEnvironment> m_store;
};

void TestSecurityProperties::cleanup()
{
    // The store is dropped first, and then the test fails if any top-level window is still open.
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestSecurityProperties::formFileKeepsTreeAndImagesByteForByte()
{
    Form form;
    auto *security = new TgkSecurity(&form);
    security->setName(u"gkSecurity1"_qs);
    // The start-up of the form read back logs nobody on and keeps to the test's folder.
    security->SetOptions(security->Options() & ~TgkSecurityOptionSet(gkSecurity::soAutoLogon));
    security->SetUserTemplateFileName(m_store->path(u"UserTemplate"_qs));
    TgkSecurityTemplate &tree = security->SecurityTemplate();
    buildSecurityTemplate(tree);
    // A node inserted after the others leaves stale NodeIndex values to be refreshed.
    addLeaf(tree, tree.Item(1), "&Save", 5);
    // Three images, each with its own fill and corner colour, so a mix-up of order or content
    // shows in the comparisons below.
    security->Images().add(square(qRgb(200, 30, 30), qRgb(255, 255, 255)), QImage());
    security->Images().add(square(qRgb(30, 200, 30), qRgb(0, 0, 0)), QImage());
    security->Images().add(square(qRgb(30, 30, 200), qRgb(1, 2, 3)), QImage());

    const QByteArray first = FormFile::write(form);
    const QJsonObject written = binaryOf(first);
    // The written qnTree bytes must equal the template's own security stream, so the property is
    // that stream as it stands.
    QCOMPARE(bytesOf(written, u"qnTree"_qs), QByteArray::fromStdString(tree.SaveToStreamSecurity()));

    const std::unique_ptr<Form> loaded = FormFile::read(first);
    auto *again = loaded->findComponent<TgkSecurity>(u"gkSecurity1");
    // The loaded template must match the original in shape, with all three images present and the
    // last bitmap identical.
    QCOMPARE(shape(again->SecurityTemplate()), shape(tree));
    QCOMPARE(again->Images().count(), 3);
    QCOMPARE(again->Images().bitmap(2), security->Images().bitmap(2));

    // Writing the loaded form again must reproduce both properties byte for byte, so a read
    // followed by a write changes nothing.
    const QJsonObject rewritten = binaryOf(FormFile::write(*loaded));
    QCOMPARE(bytesOf(rewritten, u"qnTree"_qs), bytesOf(written, u"qnTree"_qs));
    QCOMPARE(bytesOf(rewritten, u"qnImage"_qs), bytesOf(written, u"qnImage"_qs));
}

void TestSecurityProperties::lockoutAndPasswordRulesTravelInTheFormFile()
{
    Form form;
    auto *security = new TgkSecurity(&form);
    security->setName(u"gkSecurity1"_qs);
    security->SetOptions(security->Options() & ~TgkSecurityOptionSet(gkSecurity::soAutoLogon));
    security->SetUserTemplateFileName(m_store->path(u"UserTemplate"_qs));
    buildSecurityTemplate(security->SecurityTemplate());
    security->SetMaxFailedLogons(3);
    security->SetLockoutMinutes(5);
    security->SetMinPasswordLength(8);
    security->SetPasswordRules(gkSecurity::prNeedsDigit | gkSecurity::prNotUserName);
    security->SetPasswordHistory(4);

    const QByteArray written = FormFile::write(form);
    // The form holds one component, so index 0 is the security component whose plain properties
    // are checked here.
    const QJsonObject properties = QJsonDocument::fromJson(written)[u"components"_qs][0][u"properties"_qs].toObject();
    // The password rule flags are written as an array of their names, in this order.
    QCOMPARE(properties[u"PasswordRules"_qs].toArray(), (QJsonArray{u"prNeedsDigit"_qs, u"prNotUserName"_qs}));
    const std::unique_ptr<Form> loaded = FormFile::read(written);
    auto *again = loaded->findComponent<TgkSecurity>(u"gkSecurity1");
    QCOMPARE(again->MaxFailedLogons(), 3);
    QCOMPARE(again->LockoutMinutes(), 5);
    QCOMPARE(again->MinPasswordLength(), 8);
    QCOMPARE(again->PasswordRules(), gkSecurity::prNeedsDigit | gkSecurity::prNotUserName);
    QCOMPARE(again->PasswordHistory(), 4);
}

void TestSecurityProperties::emptyImageListIsAZeroCount()
{
    TgkSecurity security;
    // An empty image list is stored as four zero bytes, which is only the count.
    QCOMPARE(security.StoreImageProperty(), QByteArray(4, '\0'));
    // Reading four zero bytes back gives a count of 0 and no bitmaps.
    security.LoadImageProperty(QByteArray(4, '\0'));
    QCOMPARE(security.Images().count(), 0);
}

void TestSecurityProperties::damagedPropertiesFailTheRead_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QByteArray>("images");
    QTest::addColumn<QString>("error");

    // A sound template and one image give valid base bytes, and each row below damages only one of
    // the two properties.
    TgkSecurity sound;
    buildSecurityTemplate(sound.SecurityTemplate());
    sound.Images().add(square(qRgb(9, 9, 9), qRgb(9, 9, 9)));
    const QByteArray tree = sound.StoreTreeProperty();
    const QByteArray images = sound.StoreImageProperty();

    QByteArray version3 = tree;
    // Changing the tree's first byte to 3 must make the read fail with the version mismatch
    // message.
    version3[0] = 3;
    QByteArray countBeyondTheData = images;
    // Setting the count's first byte to 2 claims more images than the one bitmap that follows.
    countBeyondTheData[0] = 2;

    QTest::newRow("tree of version 3") << version3 << images << u"Version mismatch. Cannot continue"_qs;
    // Three bytes are one short of the four-byte count.
    QTest::newRow("no image count") << tree << QByteArray(3, '\0') << u"Damaged image stream"_qs;
    // An empty expected message matches any text, so these rows only require that an Exception is
    // thrown.
    QTest::newRow("more images than bitmaps") << tree << countBeyondTheData << QString();
    QTest::newRow("bitmap cut short") << tree << images.left(images.size() - 1) << QString();
}

void TestSecurityProperties::damagedPropertiesFailTheRead()
{
    QFETCH(QByteArray, tree);
    QFETCH(QByteArray, images);
    QFETCH(QString, error);

    // Builds a minimal form document by hand that holds only the security component with the two
    // given properties, base64 encoded as FormFile writes them.
    const QByteArray document = QJsonDocument(QJsonObject{
        {u"class"_qs, u"Form"_qs},
        {u"name"_qs, u"Main"_qs},
        {u"components"_qs,
         QJsonArray{QJsonObject{{u"class"_qs, u"TgkSecurity"_qs},
                                {u"name"_qs, u"gkSecurity1"_qs},
                                {u"binary"_qs,
                                 QJsonObject{{u"qnTree"_qs, QString::fromLatin1(tree.toBase64())},
                                             {u"qnImage"_qs, QString::fromLatin1(images.toBase64())}}}}}}})
                                    .toJson();
    // The read must throw an Exception; if it returns, QFAIL fails the row, and on a mismatch the
    // actual message is shown.
    try {
        FormFile::read(document);
        QFAIL("The read did not fail");
    } catch (const Exception &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
    }
}

QTEST_MAIN(TestSecurityProperties)
#include "tst_securityproperties.moc"
