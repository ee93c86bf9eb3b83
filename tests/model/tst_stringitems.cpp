/*
 * Table tests for GetStringItem and DeleteStringItem, which treat a string as items split by a
 * separator byte and count them from 1. GetStringItem returns one item with surrounding blanks and
 * control bytes trimmed, or an empty string. DeleteStringItem returns the string without that item
 * and one separator, and it trims nothing.
 */
#include <Wardwright/gkStringItems.h>

#include <QTest>

using namespace Wardwright;

class TestStringItems : public QObject
{
    Q_OBJECT

private slots:
    void getStringItem_data();
    void getStringItem();
    void deleteStringItem_data();
    void deleteStringItem();
};

void TestStringItems::getStringItem_data()
{
    QTest::addColumn<QByteArray>("s");
    QTest::addColumn<int>("index");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("item");

    // Indexes start at 1; any index below 1 or past the last item gives an empty string.
    QTest::newRow("first item") << QByteArray("File/Open") << 1 << '/' << QByteArray("File");
    QTest::newRow("last item") << QByteArray("File/Open") << 2 << '/' << QByteArray("Open");
    QTest::newRow("beyond the last") << QByteArray("File/Open") << 3 << '/' << QByteArray();
    QTest::newRow("far beyond the last") << QByteArray("File/Open") << 9 << '/' << QByteArray();
    QTest::newRow("index 0") << QByteArray("File/Open") << 0 << '/' << QByteArray();
    QTest::newRow("negative index") << QByteArray("File/Open") << -1 << '/' << QByteArray();
    // A string without a separator is a single item.
    QTest::newRow("no separator, index 1") << QByteArray("File") << 1 << '/' << QByteArray("File");
    QTest::newRow("empty string") << QByteArray() << 1 << '/' << QByteArray();
    // Empty text before, between or after separators still counts as an item, so "A//B" holds A,
    // an empty item and B.
    QTest::newRow("leading separator") << QByteArray("/File") << 1 << '/' << QByteArray();
    QTest::newRow("empty item between separators") << QByteArray("A//B") << 2 << '/' << QByteArray();
    QTest::newRow("after the empty item") << QByteArray("A//B") << 3 << '/' << QByteArray("B");
    QTest::newRow("trailing separator") << QByteArray("A/") << 2 << '/' << QByteArray();
    QTest::newRow("trimmed") << QByteArray("A/ b /C") << 2 << '/' << QByteArray("b");
    // Bytes such as 0x01, CR, LF and 0x1F are trimmed along with spaces.
    QTest::newRow("control characters trimmed")
        << QByteArray("\x01\r\n x\x1F ") << 1 << '/' << QByteArray("x");
    // Bytes of 0x80 and above are kept, so UTF-8 text is never trimmed.
    QTest::newRow("UTF-8 bytes are not blanks")
        << QByteArray("\xC3\xA9t\xC3\xA9") << 1 << '/' << QByteArray("\xC3\xA9t\xC3\xA9");
    QTest::newRow("TAB separator")
        << QByteArray("btnOne\tbtnTwo\tmnuThree") << 3 << '\t' << QByteArray("mnuThree");
    // Separators far behind the 255th character are found where they are.
    const QByteArray longA(300, 'a'), longB(600, 'b');
    // Items longer than 255 bytes come back whole.
    QTest::newRow("long first item") << longA + "/" + longB << 1 << '/' << longA;
    QTest::newRow("long second item") << longA + "/" + longB << 2 << '/' << longB;
    // Separators at the 256th and 257th byte are both found.
    QTest::newRow("separator at 256") << QByteArray(255, 'x') + "/y" << 2 << '/' << QByteArray("y");
    QTest::newRow("separator at 257") << QByteArray(256, 'x') + "/y" << 2 << '/' << QByteArray("y");
}

void TestStringItems::getStringItem()
{
    QFETCH(QByteArray, s);
    QFETCH(int, index);
    QFETCH(char, separator);
    QFETCH(QByteArray, item);
    QCOMPARE(QByteArray::fromStdString(GetStringItem(s.toStdString(), index, separator)), item);
}

void TestStringItems::deleteStringItem_data()
{
    QTest::addColumn<QByteArray>("s");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("result");

    // The item goes together with one neighbouring separator, so no empty item is left behind.
    QTest::newRow("first of three") << QByteArray("A\tB\tC") << 1 << QByteArray("B\tC");
    QTest::newRow("middle of three") << QByteArray("A\tB\tC") << 2 << QByteArray("A\tC");
    QTest::newRow("last of three") << QByteArray("A\tB\tC") << 3 << QByteArray("A\tB");
    QTest::newRow("the only item") << QByteArray("A") << 1 << QByteArray();
    // Blanks around the remaining items stay, unlike with GetStringItem.
    QTest::newRow("not trimmed") << QByteArray(" A \t B \t C ") << 2 << QByteArray(" A \t C ");
    QTest::newRow("longer items") << QByteArray("one\ttwo\tthree\tfour") << 3 << QByteArray("one\ttwo\tfour");
    // An index past the last item, or below 1, returns the string unchanged.
    QTest::newRow("no such item") << QByteArray("A\tB") << 4 << QByteArray("A\tB");
    QTest::newRow("index 0") << QByteArray("A\tB") << 0 << QByteArray("A\tB");
    QTest::newRow("empty string") << QByteArray() << 1 << QByteArray();
    const QByteArray longA(300, 'a');
    // Long items on both sides are kept whole.
    QTest::newRow("long items") << longA + "\tB\t" + longA << 2 << longA + "\t" + longA;
}

void TestStringItems::deleteStringItem()
{
    QFETCH(QByteArray, s);
    QFETCH(int, index);
    QFETCH(QByteArray, result);
    QCOMPARE(QByteArray::fromStdString(DeleteStringItem(s.toStdString(), index, '\t')), result);
}

QTEST_APPLESS_MAIN(TestStringItems)
#include "tst_stringitems.moc"
