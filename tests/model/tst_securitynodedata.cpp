/*
 * Pins the byte layout of TSecurityNodeData and the rules of its caption, which is a length byte
 * followed by a 40-byte character array. One test writes known values and reads them back at fixed
 * offsets through a raw copy. The other tests set captions through SetCaptionText and
 * SetCaptionBytes and read them back through Caption.View and Caption.Length.
 */
#include <Wardwright/gkSecurityNodeData.h>

#include <QTest>

#include <cstring>
#include <string>

using namespace Wardwright;

class TestSecurityNodeData : public QObject
{
    Q_OBJECT

private slots:
    void freshRecordIsZeroAndFieldsSitAtTheirOffsets();
    void captionText_data();
    void captionText();
    void captionBytesAreCutAsBytes();
    void captionKeepsBytesBehindItsLength();
    void damagedLengthReadsAsForty();
};

void TestSecurityNodeData::freshRecordIsZeroAndFieldsSitAtTheirOffsets()
{
    // A record initialised with {} is expected to be zero in every byte.
    TSecurityNodeData record{};
    unsigned char raw[sizeof record];
    std::memcpy(raw, &record, sizeof raw);
    for (unsigned char b : raw)
        QCOMPARE(b, 0);

    record.SecurityId = 0x01020304;
    record.SetCaptionText("ab");
    record.Granted = 1;
    record.NodeIndex = 0x0A0B0C0D;
    record.ImageIndex = -2;
    record.PredefinedGroup = pgSupervisor;
    std::memcpy(raw, &record, sizeof raw);
    const QByteArray bytes(reinterpret_cast<const char *>(raw), sizeof raw);
    // Multi-byte fields are compared in little-endian order, so SecurityId 0x01020304 reads as 04
    // 03 02 01.
    QCOMPARE(bytes.mid(0, 4), QByteArray("\x04\x03\x02\x01", 4));
    // The caption is stored as its length byte, 2, followed by its text.
    QCOMPARE(bytes.mid(4, 3), QByteArray("\x02" "ab"));
    QCOMPARE(bytes[45], '\x01');
    QCOMPARE(bytes.mid(48, 4), QByteArray("\x0D\x0C\x0B\x0A", 4));
    QCOMPARE(bytes.mid(52, 4), QByteArray("\xFE\xFF\xFF\xFF", 4));
    // PredefinedGroup takes two bytes at offset 98, and pgSupervisor is stored there as 4.
    QCOMPARE(bytes.mid(98, 2), QByteArray("\x04\x00", 2));
}

void TestSecurityNodeData::captionText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("caption");

    const QByteArray a39(39, 'a'), a40(40, 'a');
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("40 bytes kept whole") << a40 << a40;
    // The cut counts bytes, so 41 bytes keep 40.
    QTest::newRow("41 bytes keep the first 40") << a40 + "b" << a40;
    // U+00E9 is two bytes: the 40th byte would be its first half.
    QTest::newRow("two-byte character across the cut") << a39 + "\xC3\xA9" << a39;
    // 21 two-byte characters make 42 bytes; the cut after 40 bytes falls between characters, so 20
    // characters stay.
    QTest::newRow("two-byte characters ending at the cut")
        << QByteArray("\xC3\xA9").repeated(21) << QByteArray("\xC3\xA9").repeated(20);
    // U+20AC is three bytes.
    QTest::newRow("three-byte character filling the cut exactly")
        << QByteArray(37, 'a') + "\xE2\x82\xAC" + "z" << QByteArray(37, 'a') + "\xE2\x82\xAC";
    // 38 plus 3 bytes is 41, so the character would straddle the cut; it is dropped whole, leaving
    // 38 bytes.
    QTest::newRow("three-byte character across the cut")
        << QByteArray(38, 'a') + "\xE2\x82\xAC" << QByteArray(38, 'a');
    // U+1F512 is four bytes.
    QTest::newRow("four-byte character across the cut")
        << QByteArray(37, 'a') + "\xF0\x9F\x94\x92" << QByteArray(37, 'a');
}

void TestSecurityNodeData::captionText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, caption);
    TSecurityNodeData record{};
    record.SetCaptionText(text.toStdString());
    QCOMPARE(QByteArray::fromStdString(std::string(record.Caption.View())), caption);
    // Length must match the bytes kept, for example 39 when a two-byte character was dropped.
    QCOMPARE(int(record.Caption.Length), caption.size());
}

void TestSecurityNodeData::captionBytesAreCutAsBytes()
{
    // A verifier is bytes: a cut inside what looks like a character is right here.
    const std::string bytes = std::string(39, 'a') + "\xC3\xA9";
    TSecurityNodeData record{};
    record.SetCaptionBytes(bytes);
    // SetCaptionBytes keeps exactly 40 bytes and splits the two-byte sequence that SetCaptionText
    // would drop.
    QCOMPARE(record.Caption.View(), std::string_view(bytes).substr(0, 40));
}

void TestSecurityNodeData::captionKeepsBytesBehindItsLength()
{
    TSecurityNodeData record{};
    record.SetCaptionText("abcdef");
    // A shorter caption rewrites only the length and its own bytes; the tail of the earlier text
    // stays in the array.
    record.SetCaptionText("xy");
    QCOMPARE(record.Caption.View(), std::string_view("xy"));
    QCOMPARE(std::string_view(record.Caption.Chars, 6), std::string_view("xycdef"));
}

void TestSecurityNodeData::damagedLengthReadsAsForty()
{
    TSecurityNodeData record{};
    std::memset(record.Caption.Chars, 'q', sizeof record.Caption.Chars);
    // A length above the array size reads as 40, so View never reaches past Chars.
    record.Caption.Length = 255;
    QCOMPARE(record.Caption.View(), std::string_view(std::string(40, 'q')));
}

QTEST_APPLESS_MAIN(TestSecurityNodeData)
#include "tst_securitynodedata.moc"
