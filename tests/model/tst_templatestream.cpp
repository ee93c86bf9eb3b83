/*
 * Tests the binary template stream. This covers saving with SaveToStreamSecurity, loading directly
 * or through SecurityTemplateReader, the text-only tree format, version rules, and saving or
 * putting single users. A stream holds a 16-byte header, a 4-byte node count at offset 16, one
 * RecordSize-byte record per node from offset 20, then the tree text. That text has one line per
 * node, indented by tabs and ended by CR LF. Records carry their node's position in NodeIndex, so
 * loading matches records to nodes by that field rather than by order, and a failed load must
 * leave the template's bytes, generation and selection untouched.
 */
#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/securitytemplatereader_p.h>
#include "templatefixtures.h"

#include <QTest>

#include <cstring>
#include <memory>

using namespace Wardwright;
using namespace Fixtures;

namespace {

// Size of one record in the stream; writesHeaderRecordsAndTreeText copies exactly this many bytes
// into a TSecurityNodeData.
constexpr int RecordSize = 180;

// Overwrites four bytes at offset in host byte order; used to damage counts and NodeIndex fields.
void setInt32(QByteArray &stream, int offset, std::int32_t value)
{
    std::memcpy(stream.data() + offset, &value, 4);
}

std::int32_t int32At(const QByteArray &stream, int offset)
{
    std::int32_t value;
    std::memcpy(&value, stream.constData() + offset, 4);
    return value;
}

int recordOffset(int i)
{
    // The 20 bytes of header and count come first, so record 3 starts at 560.
    return 20 + RecordSize * i;
}

// Saved bytes of the seven-node fixture, the base of most damaged variants.
QByteArray fixtureStream()
{
    TgkSecurityTemplate t;
    buildSecurityTemplate(t);
    return snapshot(t);
}

// Loads stream into a fresh template; returns the error message, empty on success.
QString loadError(TgkSecurityTemplate &t, const QByteArray &stream)
{
    try {
        t.LoadFromStreamSecurity(std::string_view(stream.constData(), size_t(stream.size())));
    } catch (const Exception &e) {
        return QString::fromUtf8(e.what());
    }
    // Returns an empty string on success.
    return {};
}

// A user template to load over, so a failed load visibly keeps what was there.
void buildPrevious(TgkSecurityTemplate &t)
{
    TgkSecurityTemplate security;
    buildSecurityTemplate(security);
    // The one user receives the fixture's rights; damagedStreamsLeaveTheTemplateAsItWas later
    // checks ID 3 on this user after a failed load.
    t.AddUserToUserTemplate(security, "Previous", "pw", true, pgUsers);
}

} // namespace

class TestTemplateStream : public QObject
{
    Q_OBJECT

private slots:
    void emptyTemplateIsTwentyBytes();
    void writesHeaderRecordsAndTreeText();
    void roundTripPutsEveryRecordBackOnItsNode();
    void savingRefreshesStaleIndexes();
    void nodesWithoutRecordAreSavedWithAZeroRecord();
    void streamSavedInPiecesIsTheSameStream();
    void versionRules_data();
    void versionRules();
    void versionZeroGetsGroupsByName();
    void treeText_data();
    void treeText();
    void textsEnterNodesReadable_data();
    void textsEnterNodesReadable();
    void damagedStreamsLeaveTheTemplateAsItWas_data();
    void damagedStreamsLeaveTheTemplateAsItWas();
    void streamReadInPiecesGivesTheSameResult_data();
    void streamReadInPiecesGivesTheSameResult();
    void readerGivesNothingUntilFinished();
    void usersSavedApartMakeTheStream();
    void usersChangedSince_data();
    void usersChangedSince();
    void putUserReplacesOrInsertsInPlace_data();
    void putUserReplacesOrInsertsInPlace();
};

void TestTemplateStream::emptyTemplateIsTwentyBytes()
{
    TgkSecurityTemplate t;
    const QByteArray stream = snapshot(t);
    // The header holds version 2 followed by zeros, then comes a count of 0 and no text: 20 bytes
    // in all.
    QCOMPARE(stream, QByteArray("\x02\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));

    TgkSecurityTemplate loaded;
    buildSecurityTemplate(loaded);
    // Loading that stream over a filled template empties it.
    QCOMPARE(loadError(loaded, stream), QString());
    QCOMPARE(loaded.Count(), 0);
    // The stored header becomes the header of the loaded stream.
    QCOMPARE(loaded.StreamHeader(), C_VERSION);
}

void TestTemplateStream::writesHeaderRecordsAndTreeText()
{
    TgkSecurityTemplate t;
    TTreeNode *root = addNode(t, nullptr, "User", 0, 0);
    TTreeNode *file = addCategory(t, root, "File");
    addLeaf(t, file, "&New", 1)->SetImageIndex(-1);

    // SaveToStream writes only the tree text.
    QCOMPARE(bytes(t.SaveToStream()), QByteArray("User\r\n\tFile\r\n\t\t&New\r\n"));

    const QByteArray stream = snapshot(t);
    QCOMPARE(stream.left(16), QByteArray("\x02\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    QCOMPARE(int32At(stream, 16), 3);
    // 20 bytes of header and count, three records, and the 21 bytes of the three lines (6 + 7 +
    // 8).
    QCOMPARE(stream.size(), 20 + 3 * RecordSize + 21);
    for (int i = 0; i < 3; ++i) {
        TSecurityNodeData record;
        std::memcpy(&record, stream.constData() + recordOffset(i), RecordSize);
        // NodeIndex and ImageIndex are written from the node's position and image index; both are
        // zeroed in both copies so the remaining bytes can be compared whole.
        QCOMPARE(record.NodeIndex, i);
        QCOMPARE(record.ImageIndex, t.Item(i)->ImageIndex());
        record.NodeIndex = 0;
        record.ImageIndex = 0;
        TSecurityNodeData held = *t.Item(i)->Data();
        held.NodeIndex = 0;
        held.ImageIndex = 0;
        QVERIFY(record == held);
    }
    // The text follows directly after the last record.
    QCOMPARE(stream.mid(recordOffset(3)), QByteArray("User\r\n\tFile\r\n\t\t&New\r\n"));
}

void TestTemplateStream::roundTripPutsEveryRecordBackOnItsNode()
{
    TgkSecurityTemplate t;
    buildSecurityTemplate(t);
    t.Item(2)->SetSelectedIndex(9); // not stored: comes back as the image index
    TSecurityNodeData reserved = t.Item(3)->Record();
    std::memset(reserved.Reserved3, 0x5A, sizeof reserved.Reserved3); // kept byte for byte
    t.Item(3)->SetData(reserved);
    const QByteArray stream = snapshot(t);

    TgkSecurityTemplate loaded;
    QCOMPARE(loadError(loaded, stream), QString());
    QCOMPARE(shape(loaded), shape(t));
    for (int i = 0; i < t.Count(); ++i) {
        QVERIFY(loaded.Item(i)->Record() == t.Item(i)->Record());
        QCOMPARE(loaded.Item(i)->ImageIndex(), t.Item(i)->ImageIndex());
        // SelectedIndex is not stored, so after loading it equals the image index.
        QCOMPARE(loaded.Item(i)->SelectedIndex(), t.Item(i)->ImageIndex());
    }
    // Saving the loaded template gives back the same bytes.
    QCOMPARE(snapshot(loaded), stream);
}

void TestTemplateStream::savingRefreshesStaleIndexes()
{
    TgkSecurityTemplate t;
    buildSecurityTemplate(t);
    snapshot(t); // records now carry their positions
    // Nodes inserted in front make later records stale; an image changes too.
    addLeaf(t, t.Item(0), "Later", 5);
    addCategory(t, nullptr, "Second root");
    t.AddChild(t.Item(0)->Item(0), "first")->SetData(t.Item(2)->Record());
    t.Item(6)->SetImageIndex(11);
    // Copy moved from position 5 to 6, but its record keeps 5 until the next save.
    QCOMPARE(t.Item(6)->Record().NodeIndex, 5);

    const std::uint64_t generation = t.Generation();
    const QByteArray stream = snapshot(t);
    // Saving rewrote held records, so the generation rises.
    QVERIFY(t.Generation() > generation);
    for (int i = 0; i < t.Count(); ++i) {
        // NodeIndex sits at offset 48 within each record.
        QCOMPARE(int32At(stream, recordOffset(i) + 48), i);
        QCOMPARE(t.Item(i)->Record().NodeIndex, i);
        QCOMPARE(t.Item(i)->Record().ImageIndex, t.Item(i)->ImageIndex());
    }
    // The records may stand in any order: loading follows NodeIndex.
    QByteArray shuffled = stream;
    // Swapping the first and seventh records shows that loading places records by NodeIndex, not
    // by their order.
    shuffled.replace(recordOffset(0), RecordSize, stream.mid(recordOffset(6), RecordSize));
    shuffled.replace(recordOffset(6), RecordSize, stream.mid(recordOffset(0), RecordSize));
    TgkSecurityTemplate loaded;
    QCOMPARE(loadError(loaded, shuffled), QString());
    for (int i = 0; i < t.Count(); ++i)
        QVERIFY(loaded.Item(i)->Record() == t.Item(i)->Record());
    QCOMPARE(snapshot(t), stream); // nothing stale any more: saving again changes nothing
}

// The pieces a sink receives make the same stream, of the size announced, and bring stale
// records up to date as a save in one piece does.
void TestTemplateStream::streamSavedInPiecesIsTheSameStream()
{
    TgkSecurityTemplate security;
    buildSecurityTemplate(security);
    TgkSecurityTemplate users;
    // Several mebibytes, so that the stream comes in several pieces.
    for (int i = 0; i < 2000; ++i)
        users.AddUserToUserTemplate(security, "user " + std::to_string(i), "", i % 2 == 0, pgUsers);
    addLeaf(users, users.Item(1), "Later", 5); // records after it are stale now
    TgkSecurityTemplate copy;
    copy.Assign(users);

    // The announced size must equal the total of the pieces handed to the sink.
    const std::size_t size = users.StreamSecuritySize();
    std::string pieces;
    int count = 0;
    users.SaveToStreamSecurity([&](std::string_view piece) {
        pieces.append(piece);
        ++count;
    });
    // More than one piece confirms that the stream was split.
    QVERIFY(count > 1);
    QCOMPARE(pieces.size(), size);
    // The copy was made before the save, while its records were still stale, and its one-piece
    // save must give the same bytes.
    QCOMPARE(pieces, copy.SaveToStreamSecurity());
    for (int i = 0; i < users.Count(); ++i)
        QCOMPARE(users.Item(i)->Record().NodeIndex, i);
}

void TestTemplateStream::nodesWithoutRecordAreSavedWithAZeroRecord()
{
    TgkSecurityTemplate t;
    // Neither node has a record, and the child's image index is 4.
    t.AddChild(t.AddChild(nullptr, "bare root"), "bare child")->SetImageIndex(4);
    const std::uint64_t generation = t.Generation();
    const QByteArray stream = snapshot(t);
    QCOMPARE(t.Generation(), generation); // nothing held changed
    // The save writes a zero record for the node but does not attach one to it.
    QCOMPARE(t.Item(1)->Data(), nullptr);

    TgkSecurityTemplate loaded;
    QCOMPARE(loadError(loaded, stream), QString());
    TSecurityNodeData expected{};
    expected.NodeIndex = 1;
    expected.ImageIndex = 4;
    // The loaded node gets a record that is zero except for its position and its image index.
    QVERIFY(loaded.Item(1)->Data() && *loaded.Item(1)->Data() == expected);
    QCOMPARE(loaded.Item(1)->ImageIndex(), 4);
}

void TestTemplateStream::versionRules_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("version 2") << 0 << QByteArray("\x02", 1) << true;
    QTest::newRow("version 1") << 0 << QByteArray("\x01", 1) << true;
    QTest::newRow("version 0") << 0 << QByteArray("\x00", 1) << true;
    // Bytes 13 to 15 are not checked, while the version at 0 must be 0, 1 or 2 and bytes 4 to 12
    // must be zero.
    QTest::newRow("bytes 13 to 15 hold anything") << 13 << QByteArray("\xFF\x01\x80", 3) << true;
    QTest::newRow("version 3") << 0 << QByteArray("\x03", 1) << false;
    QTest::newRow("version -1") << 0 << QByteArray("\xFF\xFF\xFF\xFF", 4) << false;
    // Patching bytes 0 and 1 to 02 01 makes the version read 0x0102, which is 258.
    QTest::newRow("version 258") << 0 << QByteArray("\x02\x01", 2) << false;
    QTest::newRow("word at 4 not 0") << 4 << QByteArray("\x01", 1) << false;
    // Patching byte 11 makes the word at offset 8 nonzero.
    QTest::newRow("word at 8 not 0") << 11 << QByteArray("\x80", 1) << false;
    QTest::newRow("byte 12 not 0") << 12 << QByteArray("\x01", 1) << false;
}

void TestTemplateStream::versionRules()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, patch);
    QFETCH(bool, accepted);

    TgkSecurityTemplate source;
    buildPrevious(source);
    // The root gets pgPowerUsers so that conversion can be seen: a version 0 stream ends up with
    // pgUsers instead.
    source.Item(0)->SetData([&] {
        TSecurityNodeData r = source.Item(0)->Record();
        r.PredefinedGroup = pgPowerUsers;
        return r;
    }());
    QByteArray stream = snapshot(source);
    // Overwrites patch.size() bytes at offset in the saved stream.
    stream.replace(offset, patch.size(), patch);

    TgkSecurityTemplate t;
    buildSecurityTemplate(t);
    const QByteArray before = snapshot(t);
    const QString error = loadError(t, stream);
    // The header read from the stream is kept even when the load is refused.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(t.StreamHeader().data()), 16), stream.left(16));
    if (!accepted) {
        QCOMPARE(error, QString("Version mismatch. Cannot continue"));
        // A refused version leaves the tree as it was.
        QCOMPARE(snapshot(t), before);
        return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(shape(t), shape(source));
    // Only version 0 is converted; otherwise the group stays as stored.
    const bool converted = int32At(stream, 0) == 0;
    QCOMPARE(t.Item(0)->Record().PredefinedGroup, converted ? pgUsers : pgPowerUsers);
}

void TestTemplateStream::versionZeroGetsGroupsByName()
{
    TgkSecurityTemplate security;
    buildSecurityTemplate(security);
    TgkSecurityTemplate users;
    for (const char *name : {"Supervisor", "Alice", "supervisor"})
        users.AddUserToUserTemplate(security, name, "", true, TPredefinedGroup(7));
    // Old streams carried no group: give every record something to overwrite.
    for (int i = 0; i < users.Count(); ++i) {
        TSecurityNodeData r = users.Item(i)->Record();
        r.PredefinedGroup = 7;
        users.Item(i)->SetData(r);
    }
    QByteArray stream = snapshot(users);
    // Setting the version to 0 makes the load assign groups by name.
    setInt32(stream, 0, 0);

    TgkSecurityTemplate loaded;
    QCOMPARE(loadError(loaded, stream), QString());
    for (int i = 0; i < loaded.Count(); ++i) {
        const TTreeNode *node = loaded.Item(i);
        TPredefinedGroup expected = pgNone;
        // Conversion gives groups only to roots: exactly "Supervisor" gets pgSupervisor and any
        // other name gets pgUsers, while all other nodes get pgNone.
        if (node->Level() == 0)
            expected = node->Text() == "Supervisor" ? pgSupervisor : pgUsers;
        QCOMPARE(node->Record().PredefinedGroup, expected);
    }
    QCOMPARE(loaded.GetUserNodeByUserName("Supervisor")->Record().PredefinedGroup, pgSupervisor);
    // The name check is case-sensitive.
    QCOMPARE(loaded.GetUserNodeByUserName("supervisor")->Record().PredefinedGroup, pgUsers);
}

void TestTemplateStream::treeText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected"); // shape(), or the error message

    // With no text the template ends up with no nodes.
    QTest::newRow("empty text, no nodes") << QByteArray() << QByteArray();
    QTest::newRow("CR LF lines") << QByteArray("A\r\n\tB\r\n\tC\r\n") << QByteArray("A\n\tB\n\tC\n");
    // A CR not followed by LF ends a line, and so does a lone LF.
    QTest::newRow("lone CR and lone LF end lines too")
        << QByteArray("A\r\tB\n\tC") << QByteArray("A\n\tB\n\tC\n");
    // Only CR followed by LF counts as one line end, so LF followed by CR makes two.
    QTest::newRow("LF CR is two line ends: an empty line between")
        << QByteArray("A\n\rB") << QByteArray("A\n\nB\n");
    QTest::newRow("last line without line end counts")
        << QByteArray("A\r\n\tB") << QByteArray("A\n\tB\n");
    QTest::newRow("an empty line is a node with empty text")
        << QByteArray("A\r\n\r\nB\r\n") << QByteArray("A\n\nB\n");
    // Everything from the first NUL on is ignored.
    QTest::newRow("a NUL byte ends the whole text")
        << QByteArray("A\r\n\tB\r\n\0\tC\r\n", 12) << QByteArray("A\n\tB\n");
    // A leading space counts as one level, as a tab does, and blanks after the text stay part of
    // it.
    QTest::newRow("spaces count as levels, trailing blanks stay")
        << QByteArray("A\r\n B \r\n \tC\t\r\n") << QByteArray("A\n\tB \n\t\tC\t\n");
    // The indent of the first line is ignored.
    QTest::newRow("the first line is a root whatever its indent")
        << QByteArray("\t\t\tA\r\n\tB\r\n") << QByteArray("A\n\tB\n");
    QTest::newRow("back several levels at once")
        << QByteArray("A\n\tB\n\t\tC\n\t\t\tD\n\tE\nF\n\tG\n")
        << QByteArray("A\n\tB\n\t\tC\n\t\t\tD\n\tE\nF\n\tG\n");
    // A line may be at most one level deeper than the line before it; C at level 3 after B at
    // level 1 raises an error naming the level and the text.
    QTest::newRow("two levels deeper than the line before")
        << QByteArray("A\r\n\tB\r\n\t\t\tC x\r\n") << QByteArray("Invalid level (3) for item \"C x\"");
    QTest::newRow("level error after a NUL is never seen")
        << QByteArray("A\0\t\t\tC", 7) << QByteArray("A\n");
}

void TestTemplateStream::treeText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    TgkSecurityTemplate t;
    buildPrevious(t);
    const QByteArray before = snapshot(t);
    try {
        t.LoadFromStream(std::string_view(text.constData(), size_t(text.size())));
    } catch (const Exception &e) {
        QCOMPARE(QByteArray(e.what()), expected);
        // A failed load keeps the previous template.
        QCOMPARE(snapshot(t), before);
        return;
    }
    QCOMPARE(shape(t), expected);
    // A text-only load leaves every node without a record.
    for (int i = 0; i < t.Count(); ++i)
        QCOMPARE(t.Item(i)->Data(), nullptr);
}

void TestTemplateStream::textsEnterNodesReadable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("readable");
    // Each control byte becomes a space, so CR LF gives two spaces.
    QTest::newRow("CR LF") << QByteArray("two\r\nlines") << QByteArray("two  lines");
    QTest::newRow("NUL") << QByteArray("Save\0As", 7) << QByteArray("Save As");
    // Leading blanks and tabs are dropped after that replacement, so a text of control bytes only
    // becomes empty.
    QTest::newRow("leading blank") << QByteArray(" blank") << QByteArray("blank");
    QTest::newRow("leading TABs") << QByteArray("\t\tdeep") << QByteArray("deep");
    QTest::newRow("TAB and DEL inside") << QByteArray("a\tb\x7f") << QByteArray("a b ");
    QTest::newRow("controls only") << QByteArray("\r\n\0", 3) << QByteArray();
    QTest::newRow("readable as it is") << QByteArray("Zoë (Yes)") << QByteArray("Zoë (Yes)");
}

// Whatever way a text enters a node (a new node, a new text, a caption that the users'
// copies take as their text), the template reads back as it was written.
void TestTemplateStream::textsEnterNodesReadable()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, readable);
    const std::string raw = text.toStdString();
    TgkSecurityTemplate t;
    // The text enters four ways: through Add, through SetText on an existing node, through
    // addLeaf, and through SetCaption on a leaf's record.
    TTreeNode *root = t.Add(nullptr, raw);
    TTreeNode *renamed = t.AddChild(root, "Edit");
    renamed->SetText(raw);
    TTreeNode *leaf = addLeaf(t, root, raw, 1);
    TTreeNode *captioned = addLeaf(t, root, "Copy", 2);
    captioned->SetCaption(raw);
    for (const TTreeNode *node : {root, renamed, leaf})
        QCOMPARE(bytes(std::string(node->Text())), readable);
    for (const TTreeNode *node : {leaf, captioned})
        QCOMPARE(bytes(std::string(node->Record().Caption.View())), readable);

    TgkSecurityTemplate users;
    users.AddUserToUserTemplate(t, "Ann", "", true, pgUsers);
    for (TgkSecurityTemplate *written : {&t, &users}) {
        TgkSecurityTemplate loaded;
        QCOMPARE(loadError(loaded, snapshot(*written)), QString());
        // Loading and saving again gives the same bytes, so nothing readable was altered on the
        // way.
        QCOMPARE(snapshot(loaded), snapshot(*written));
    }
}

void TestTemplateStream::damagedStreamsLeaveTheTemplateAsItWas_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("message");

    const QString damaged = "Damaged template stream";
    const QByteArray good = fixtureStream(); // 7 nodes
    // The text starts after the seven records, at offset 1280.
    const int textStart = recordOffset(7);

    QTest::newRow("empty") << QByteArray() << damaged;
    QTest::newRow("header cut short") << good.left(10) << damaged;
    QTest::newRow("header without count") << good.left(16) << damaged;
    // Fewer than the four bytes of the count.
    QTest::newRow("count cut short") << good.left(18) << damaged;

    QByteArray s = good;
    setInt32(s, 16, -1);
    QTest::newRow("negative count") << s << damaged;
    s = good;
    setInt32(s, 16, std::numeric_limits<std::int32_t>::min());
    // INT32_MIN is refused like -1.
    QTest::newRow("most negative count") << s << damaged;
    s = good;
    // Sets the count to 8 plus the records that fit in the bytes after the count (7 here), so 15,
    // more than the stream holds.
    setInt32(s, 16, 8 + (good.size() - 20) / RecordSize);
    QTest::newRow("count larger than the bytes allow") << s << damaged;
    s = good;
    setInt32(s, 16, std::numeric_limits<std::int32_t>::max());
    QTest::newRow("largest count") << s << damaged;
    QTest::newRow("records cut short") << good.left(recordOffset(3) + 100) << damaged;
    // Seven records but no lines, so the records point at positions that do not exist.
    QTest::newRow("tree text missing") << good.left(textStart) << QString("Invalid index");

    s = good;
    // Record 4 claims position 7, one past the last node.
    setInt32(s, recordOffset(4) + 48, 7);
    QTest::newRow("record for the position after the last") << s << QString("Invalid index");
    s = good;
    setInt32(s, recordOffset(0) + 48, -1);
    QTest::newRow("record for a negative position") << s << QString("Invalid index");
    s = good;
    // Record 5 claims position 2, which record 2 already holds, and position 5 is left without a
    // record.
    setInt32(s, recordOffset(5) + 48, 2);
    QTest::newRow("one position given twice") << s << damaged;

    s = good;
    s.remove(recordOffset(6), RecordSize);
    // Record 6 is removed and the count lowered to 6, while the text still has seven lines.
    setInt32(s, 16, 6);
    QTest::newRow("a node left without record") << s << damaged;
    // An eighth line gets no record.
    QTest::newRow("an extra line in the text, without record") << good + "\tExtra\r\n" << damaged;
    // The text ends before Exit, so record 6 points past the six nodes.
    QTest::newRow("text cut: more records than nodes")
        << good.left(good.indexOf("\tExit")) << QString("Invalid index");
    QTest::newRow("level error in the text")
        << good + "\t\t\tToo deep\r\n" << QString("Invalid level (3) for item \"Too deep\"");
    // A count of 0 before a million line feeds is refused before any node is made; a reader
    // that built the text first would have ended on the level error of its last line.
    QTest::newRow("count 0 before a million line feeds")
        << good.left(16) + QByteArray(4, '\0') + QByteArray(1'000'000, '\n') + "\t\tdeep\r\n" << damaged;
}

void TestTemplateStream::damagedStreamsLeaveTheTemplateAsItWas()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, message);

    TgkSecurityTemplate t;
    buildPrevious(t);
    // A selection is set so the test can see it survive the failed load.
    t.SetSelected(t.Item(1));
    const QByteArray before = snapshot(t);
    const std::uint64_t generation = t.Generation();
    QCOMPARE(loadError(t, stream), message);
    QCOMPARE(snapshot(t), before);
    // A failed load does not count as a change.
    QCOMPARE(t.Generation(), generation);
    QCOMPARE(t.Selected(), t.Item(1));
    QVERIFY(t.CheckIdForUserNode(t.GetUserNodeByUserName("Previous"), 3));
}

void TestTemplateStream::streamReadInPiecesGivesTheSameResult_data()
{
    // Reuses every damaged row, then adds sound streams that must load.
    damagedStreamsLeaveTheTemplateAsItWas_data();
    QTest::newRow("sound") << fixtureStream() << QString();
    TgkSecurityTemplate users;
    buildPrevious(users);
    QTest::newRow("sound user template") << snapshot(users) << QString();
    // The same tree text with lone CR or lone LF line ends must also load.
    QTest::newRow("lone CR line ends") << fixtureStream().replace("\r\n", "\r") << QString();
    QTest::newRow("lone LF line ends") << fixtureStream().replace("\r\n", "\n") << QString();
}

// Every way of cutting the stream into pieces (one byte, a few bytes across the record and
// line boundaries, all at once) gives the result of the stream read whole: the same tree
// and records, or the same error with nothing taken over.
void TestTemplateStream::streamReadInPiecesGivesTheSameResult()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, message);

    TgkSecurityTemplate whole;
    QCOMPARE(loadError(whole, stream), message);
    // 179 and 181 put piece boundaries just before and after each 180-byte record boundary, and
    // size + 1 hands over the whole stream as one piece.
    for (const qsizetype pieceSize : {qsizetype(1), qsizetype(7), qsizetype(179), qsizetype(181), stream.size() + 1}) {
        TgkSecurityTemplate t;
        buildPrevious(t);
        const QByteArray before = snapshot(t);
        QString error;
        try {
            // The reader is told the full size in advance and checks the pieces against it.
            SecurityTemplateReader reader(std::uint64_t(stream.size()));
            for (qsizetype at = 0; at < stream.size(); at += pieceSize)
                reader.addData(std::string_view(stream.constData() + at, size_t(std::min(pieceSize, stream.size() - at))));
            reader.finish();
            t.LoadFromStreamSecurity(reader);
        } catch (const Exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error, message);
        // On success each split must build what the whole read built, and on failure the template
        // keeps what it had.
        QCOMPARE(snapshot(t), message.isEmpty() ? snapshot(whole) : before);
    }
}

void TestTemplateStream::readerGivesNothingUntilFinished()
{
    const QByteArray stream = fixtureStream();
    TgkSecurityTemplate t;
    buildPrevious(t);
    const QByteArray before = snapshot(t);

    SecurityTemplateReader reader(std::uint64_t(stream.size()));
    // Adds all but the last byte, and finish is not called yet.
    reader.addData(std::string_view(stream.constData(), size_t(stream.size() - 1)));
    // Loading from an unfinished reader throws.
    QVERIFY_THROWS_EXCEPTION(Exception, t.LoadFromStreamSecurity(reader));
    QCOMPARE(snapshot(t), before);
    // A stream shorter than announced is damaged; so is one longer.
    QVERIFY_THROWS_EXCEPTION(Exception, reader.finish());
    SecurityTemplateReader longer(std::uint64_t(stream.size() - 1));
    // A reader announced one byte short refuses data beyond that size.
    QVERIFY_THROWS_EXCEPTION(Exception, longer.addData(std::string_view(stream.constData(), size_t(stream.size()))));

    SecurityTemplateReader sound(std::uint64_t(stream.size()));
    sound.addData(std::string_view(stream.constData(), size_t(stream.size())));
    sound.finish();
    t.LoadFromStreamSecurity(sound);
    QCOMPARE(snapshot(t), stream);
    // The template was taken over: the reader has nothing left to give.
    QVERIFY_THROWS_EXCEPTION(Exception, t.LoadFromStreamSecurity(sound));
    QCOMPARE(snapshot(t), stream);
}

namespace {

// Three users, each with the rights of the test template; bert's Open revoked.
void buildThreeUsers(TgkSecurityTemplate &users)
{
    TgkSecurityTemplate security;
    buildSecurityTemplate(security);
    for (const char *name : {"anna", "bert", "carl"})
        users.AddUserToUserTemplate(security, name, "verifier", true, pgUsers);
    users.SetRightOfUserNode(users.GetUserNodeByUserName("bert"), 2, false);
}

} // namespace

// Each user's records (NodeIndex counted from his node) and lines, put one after another
// with the indexes moved back, are exactly the template stream.
void TestTemplateStream::usersSavedApartMakeTheStream()
{
    TgkSecurityTemplate users;
    buildThreeUsers(users);
    const std::string whole = users.SaveToStreamSecurity();
    std::string records;
    std::string tree;
    // Counts the records written for the users before this one; adding it turns each user-relative
    // NodeIndex into a template position.
    std::int32_t base = 0;
    for (int i = 0; i < users.rootCount(); ++i) {
        std::string userRecords;
        std::string userTree;
        users.SaveUserToStreamSecurity(users.rootAt(i), userRecords, userTree);
        QCOMPARE(userRecords.size() % sizeof(TSecurityNodeData), 0u);
        for (size_t at = 0; at < userRecords.size(); at += sizeof(TSecurityNodeData)) {
            TSecurityNodeData record;
            std::memcpy(&record, userRecords.data() + at, sizeof record);
            // Each user's records count NodeIndex from 0 at the user node.
            QCOMPARE(record.NodeIndex, std::int32_t(at / sizeof record));
            record.NodeIndex += base;
            records.append(reinterpret_cast<const char *>(&record), sizeof record);
        }
        base += std::int32_t(userRecords.size() / sizeof(TSecurityNodeData));
        tree += userTree;
    }
    // After the 20 bytes of header and count come the records of all users, then all their lines.
    QCOMPARE(bytes(whole.substr(20, records.size())), bytes(records));
    QCOMPARE(bytes(whole.substr(20 + records.size())), bytes(tree));
    // A node that is not a root is refused.
    QVERIFY_THROWS_EXCEPTION(Exception, users.SaveUserToStreamSecurity(users.rootAt(0)->Item(0), records, tree));
}

// Changes of content name the users they touched; a change of structure may have touched
// any user.
void TestTemplateStream::usersChangedSince_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("users"); // "*": not known
    QTest::newRow("right") << u"right"_qs << QStringList{u"carl"_qs};
    QTest::newRow("renamed") << u"rename"_qs << QStringList{u"dora"_qs};
    QTest::newRow("two users") << u"two"_qs << QStringList{u"anna"_qs, u"carl"_qs};
    QTest::newRow("expanded only") << u"expand"_qs << QStringList{};
    QTest::newRow("user added") << u"add"_qs << QStringList{u"*"_qs};
    QTest::newRow("node removed") << u"remove"_qs << QStringList{u"*"_qs};
}

void TestTemplateStream::usersChangedSince()
{
    QFETCH(QString, change);
    QFETCH(QStringList, users);
    TgkSecurityTemplate t;
    buildThreeUsers(t);
    TgkSecurityTemplate security;
    buildSecurityTemplate(security);
    const std::uint64_t since = t.Generation();
    // Right after the generation is taken, the list is present and empty.
    QVERIFY(t.UsersChangedSince(since) && t.UsersChangedSince(since)->empty());
    TTreeNode *carl = t.GetUserNodeByUserName("carl");
    if (change == u"right") {
        t.SetRightOfUserNode(carl, 3, false);
    } else if (change == u"rename") {
        carl->SetText("dora");
    } else if (change == u"two") {
        t.SetRightOfUserNode(carl, 3, false);
        // A change to anna's first child, not to the user node itself, still names anna.
        t.GetUserNodeByUserName("anna")->Item(0)->SetCaptionBytes("other");
        t.SetRightOfUserNode(carl, 4, false);
    } else if (change == u"expand") {
        // Expansion alone leaves the list empty.
        carl->Expand(true);
    } else if (change == u"add") {
        t.AddUserToUserTemplate(security, "dora", "verifier", true, pgUsers);
    } else {
        t.DeleteNode(carl->Item(0));
    }
    const auto changed = t.UsersChangedSince(since);
    if (users == QStringList{u"*"_qs}) {
        // An empty optional marks a structural change.
        QVERIFY(!changed);
        return;
    }
    QVERIFY(changed);
    QStringList names;
    for (const TTreeNode *user : *changed)
        names.append(QString::fromStdString(std::string(user->Text())));
    names.sort();
    QCOMPARE(names, users);
    // Nothing changed since the latest generation.
    QVERIFY(t.UsersChangedSince(t.Generation())->empty());
}

// A user put in from another template stands where the replaced one stood, or at the
// place given; the stream is the one of a template built that way from the start.
void TestTemplateStream::putUserReplacesOrInsertsInPlace_data()
{
    QTest::addColumn<QString>("replaced"); // empty: inserted
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("first replaced") << u"anna"_qs << 0 << QStringList{u"anna"_qs, u"bert"_qs, u"carl"_qs};
    // The index is ignored when a user is replaced, so bert stays in the middle.
    QTest::newRow("middle replaced") << u"bert"_qs << 0 << QStringList{u"anna"_qs, u"bert"_qs, u"carl"_qs};
    QTest::newRow("inserted first") << QString() << 0 << QStringList{u"dora"_qs, u"anna"_qs, u"bert"_qs, u"carl"_qs};
    QTest::newRow("inserted last") << QString() << 3 << QStringList{u"anna"_qs, u"bert"_qs, u"carl"_qs, u"dora"_qs};
}

void TestTemplateStream::putUserReplacesOrInsertsInPlace()
{
    QFETCH(QString, replaced);
    QFETCH(int, index);
    QFETCH(QStringList, order);
    TgkSecurityTemplate security;
    buildSecurityTemplate(security);
    // Replacing uses an existing user's name, while inserting puts in a new user, dora.
    const std::string name = replaced.isEmpty() ? std::string("dora") : replaced.toStdString();
    TgkSecurityTemplate source;
    // The new user's verifier, flag and group differ from those of the three existing users, so
    // the stream shows which user was put in.
    source.AddUserToUserTemplate(security, name, "new verifier", false, pgSupervisors);

    TgkSecurityTemplate users;
    buildThreeUsers(users);
    // A null node to replace means an insertion at index; given a node, the new user stands where
    // that node stood.
    TTreeNode *put = users.PutUser(source, users.GetUserNodeByUserName(name), index);
    QCOMPARE(users.GetUserNodeByUserName(name), put);

    TgkSecurityTemplate expected;
    for (const QString &user : order) {
        if (user.toStdString() == name)
            expected.AddUserToUserTemplate(security, name, "new verifier", false, pgSupervisors);
        else
            expected.AddUserToUserTemplate(security, user.toStdString(), "verifier", true, pgUsers);
    }
    // bert keeps his revoked right unless he is the one replaced.
    if (name != "bert")
        expected.SetRightOfUserNode(expected.GetUserNodeByUserName("bert"), 2, false);
    QCOMPARE(bytes(users.SaveToStreamSecurity()), bytes(expected.SaveToStreamSecurity()));
    // An insertion index beyond rootCount throws.
    QVERIFY_THROWS_EXCEPTION(Exception, users.PutUser(source, nullptr, users.rootCount() + 1));
}

QTEST_APPLESS_MAIN(TestTemplateStream)
#include "tst_templatestream.moc"
