/*
 * Checks the byte scrambler TCripter against the key the library was built with. Cript and Decript
 * must undo each other for any bytes and keep the length. Each byte must be scrambled by its
 * position alone, and every sixteenth byte must pass through as it is. The expected forms are
 * built from the key itself, so no scrambled text is written out.
 */
#include <Wardwright/gkCript.h>

#include <QTest>

#include <string>

using Wardwright::TCripter;

namespace {

// The key the library was built with, handed to this test by the build.
const std::string Key = WARDWRIGHT_CRIPTER_KEY;

std::string bytes(const QByteArray &b)
{
    // QByteArray::toStdString copies all size() bytes, so embedded zero bytes reach the scrambler
    // intact.
    return b.toStdString();
}

} // namespace

class TestCripter : public QObject
{
    Q_OBJECT

private slots:
    void roundTripsEveryByteAtEveryKeyPosition();
    void knownForms_data();
    void knownForms();
    void everySixteenthBytePassesUnchanged();
    void scramblesBytewise();
};

void TestCripter::roundTripsEveryByteAtEveryKeyPosition()
{
    // 16 shifted runs of all 256 values put every byte value at every key position.
    std::string all;
    // Value v at shift s sits at index 256*s + v, whose key position is v mod 16. For example,
    // value 0 reaches key position 1 at shift 15, since 1 + 255 wraps to 0.
    for (int shift = 0; shift < 16; ++shift)
        for (int v = 0; v < 256; ++v)
            all.push_back(static_cast<char>((v + shift * 17) & 0xFF));
    QCOMPARE(TCripter::Decript(TCripter::Cript(all)), all);
    // Decript applied first must be undone by Cript too, so the two are exact inverses in both
    // directions.
    QCOMPARE(TCripter::Cript(TCripter::Decript(all)), all);
    QCOMPARE(TCripter::Cript(all).size(), all.size());
}

void TestCripter::knownForms_data()
{
    QTest::addColumn<QByteArray>("clear");
    QTest::addColumn<QByteArray>("scrambled");

    const QByteArray k = QByteArray::fromStdString(Key);
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // Zero bytes scramble to the key bytes themselves.
    QTest::newRow("15 zeros use the first fifteen key characters")
        << QByteArray(15, '\0') << k.left(15);
    QTest::newRow("17 zeros: position 16 gets 0, position 17 the first character again")
        << QByteArray(17, '\0') << k.left(15) + QByteArray(1, '\0') + k.left(1);
    // 0xFF plus any key byte wraps around modulo 256.
    QByteArray wrapped;
    for (int i = 0; i < 15; ++i)
        wrapped.push_back(static_cast<char>(k[i] - 1));
    QTest::newRow("wraps modulo 256") << QByteArray(15, '\xFF') << wrapped;
}

void TestCripter::knownForms()
{
    QFETCH(QByteArray, clear);
    QFETCH(QByteArray, scrambled);
    QCOMPARE(QByteArray::fromStdString(TCripter::Cript(bytes(clear))), scrambled);
    QCOMPARE(QByteArray::fromStdString(TCripter::Decript(bytes(scrambled))), clear);
}

void TestCripter::everySixteenthBytePassesUnchanged()
{
    const std::string text(64, 'x');
    const std::string scrambled = TCripter::Cript(text);
    const std::string cleared = TCripter::Decript(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Indexes 15, 31, 47 and 63 pass through. Every other index must change, so none of the
        // first fifteen key bytes may be zero mod 256.
        const bool sixteenth = (i + 1) % 16 == 0;
        QCOMPARE(scrambled[i] == text[i], sixteenth);
        QCOMPARE(cleared[i] == text[i], sixteenth);
    }
}

void TestCripter::scramblesBytewise()
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const std::string whole = TCripter::Cript(text);
    // Each prefix, n = 0 included, must scramble to the same prefix of the whole, so a byte's form
    // depends only on its index and value.
    for (std::size_t n = 0; n <= text.size(); ++n)
        QCOMPARE(TCripter::Cript(text.substr(0, n)), whole.substr(0, n));
}

QTEST_APPLESS_MAIN(TestCripter)
#include "tst_gkcript.moc"
