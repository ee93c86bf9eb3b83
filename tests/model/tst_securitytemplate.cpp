/*
 * Exercises the tree of TgkSecurityTemplate: pre-order numbering through Item and AbsoluteIndex,
 * adding, deleting and moving nodes, deep copies through Assign, change notification, and
 * behaviour at large sizes. init builds a fresh seven-node fixture before each test function and
 * data row, and cleanup destroys it, so tests may change the tree freely. Trees are compared
 * through shape, which renders them as tab-indented lines. After structural changes the tests
 * recheck that Item(i) and AbsoluteIndex agree. Errors arrive as Exception with a message such as
 * "Invalid index".
 */
#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityTemplate.h>
#include "templatefixtures.h"

#include <QTest>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace Wardwright;
using namespace Fixtures;

Q_DECLARE_METATYPE(Wardwright::TNodeAttachMode)

class TestSecurityTemplate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void numbersNodesInPreOrder();
    void positionsOutsideTheTreeAreInvalid_data();
    void positionsOutsideTheTreeAreInvalid();
    void addAppendsAtTheEndOfALevel();
    void positionsFollowInsertionsInsideTheTree();
    void deleteRemovesTheSubtreeAndItsSelection();
    void moveTo_data();
    void moveTo();
    void assignCopiesDeeplyAndKeepsViewStateApart();
    void settersNotifyOnlyRealChanges();
    void nodesOfAnotherTemplateAreRefused();
    void deepTreesNeedNoRecursion();
    void storageGrowsAndHandsOutWhatWasGivenBack();

private:
    std::unique_ptr<TgkSecurityTemplate> t;
};

void TestSecurityTemplate::init()
{
    t = std::make_unique<TgkSecurityTemplate>();
    buildSecurityTemplate(*t);
}

void TestSecurityTemplate::cleanup()
{
    t.reset();
}

void TestSecurityTemplate::numbersNodesInPreOrder()
{
    // In pre-order the fixture reads User 0, File 1, &New 2, &Open 3, Edit 4, Copy 5 and Exit 6.
    QCOMPARE(shape(*t), QByteArray("User\n\tFile\n\t\t&New\n\t\t&Open\n\tEdit\n\t\tCopy\n\tExit\n"));
    QCOMPARE(t->Count(), 7);
    for (int i = 0; i < t->Count(); ++i)
        QCOMPARE(t->Item(i)->AbsoluteIndex(), i);

    TTreeNode *root = t->Item(0);
    TTreeNode *file = t->Item(1);
    QCOMPARE(root->Parent(), nullptr);
    QCOMPARE(file->Parent(), root);
    QCOMPARE(root->Count(), 3);
    QCOMPARE(root->Item(2)->Text(), std::string_view("Exit"));
    QCOMPARE(root->getFirstChild(), file);
    // GetNextChild steps to the next sibling, here from File to Edit at position 4.
    QCOMPARE(root->GetNextChild(file), t->Item(4));
    QCOMPARE(root->GetNextChild(root->Item(2)), nullptr);
    // A node that is not a direct child gives null rather than an error.
    QCOMPARE(root->GetNextChild(t->Item(2)), nullptr); // not a child of root
    QVERIFY(!t->Item(2)->HasChildren());
    QCOMPARE(t->Item(2)->getFirstChild(), nullptr);
    // Level counts from 0 at a root, so Copy, under Edit under User, is at level 2.
    QCOMPARE(t->Item(5)->Level(), 2);
}

void TestSecurityTemplate::positionsOutsideTheTreeAreInvalid_data()
{
    QTest::addColumn<int>("node"); // -1: the template itself
    QTest::addColumn<int>("index");
    QTest::newRow("template, -1") << -1 << -1;
    // Count itself is already out of range, since valid positions run from 0 to Count - 1.
    QTest::newRow("template, Count") << -1 << 7;
    QTest::newRow("node, -1") << 0 << -1;
    QTest::newRow("node, Count") << 0 << 3;
    // A leaf has no children, so even index 0 is invalid.
    QTest::newRow("leaf, 0") << 2 << 0;
}

void TestSecurityTemplate::positionsOutsideTheTreeAreInvalid()
{
    QFETCH(int, node);
    QFETCH(int, index);
    try {
        if (node < 0)
            t->Item(index);
        else
            t->Item(node)->Item(index);
        // Reached only when no exception was thrown.
        QFAIL("no error");
    } catch (const Exception &e) {
        QCOMPARE(e.what(), "Invalid index");
    }
    TgkSecurityTemplate empty;
    // An empty template refuses position 0 as well.
    QVERIFY_THROWS_EXCEPTION(Exception, empty.Item(0));
}

void TestSecurityTemplate::addAppendsAtTheEndOfALevel()
{
    // Add attaches after the last sibling of the node given, not directly after that node.
    TTreeNode *newLeaf = t->Add(t->Item(2), "&Save");   // sibling of &New: last of File
    TTreeNode *root2 = t->Add(nullptr, "Second");       // last root
    // With no parent, AddChild acts like Add(nullptr) and makes a new last root.
    TTreeNode *root3 = t->AddChild(nullptr, "Third");   // last root as well
    TTreeNode *sibling = t->Add(t->Item(0), "Fourth");  // sibling of a root: a root
    QCOMPARE(shape(*t), QByteArray("User\n\tFile\n\t\t&New\n\t\t&Open\n\t\t&Save\n\tEdit\n\t\tCopy\n"
                                   "\tExit\nSecond\nThird\nFourth\n"));
    // A new node starts with no record and with both image indexes at -1.
    QCOMPARE(newLeaf->Data(), nullptr);
    QCOMPARE(newLeaf->ImageIndex(), -1);
    QCOMPARE(newLeaf->SelectedIndex(), -1);
    QCOMPARE(root2->Level(), 0);
    // Positions run on across roots: User's subtree takes 0 to 7 once &Save is in, then Second
    // takes 8, Third 9 and Fourth 10.
    QCOMPARE(root3->AbsoluteIndex(), 9);
    QCOMPARE(sibling->AbsoluteIndex(), 10);
}

void TestSecurityTemplate::positionsFollowInsertionsInsideTheTree()
{
    // Query first so the index is built, then insert in the middle, then query again.
    QCOMPARE(t->Item(6)->Text(), std::string_view("Exit"));
    // Appended as File's last child after &Open at 3, the node takes position 4 and pushes Exit
    // from 6 to 7.
    TTreeNode *save = t->AddChild(t->Item(1), "&Save");
    QCOMPARE(save->AbsoluteIndex(), 4);
    QCOMPARE(t->Item(7)->Text(), std::string_view("Exit"));
    QCOMPARE(t->Item(7)->AbsoluteIndex(), 7);
    // Appending at the very end keeps numbering right as well.
    TTreeNode *last = t->AddChild(t->Item(7), "Really");
    QCOMPARE(last->AbsoluteIndex(), 8);
    QCOMPARE(t->Item(8), last);
}

void TestSecurityTemplate::deleteRemovesTheSubtreeAndItsSelection()
{
    t->SetSelected(t->Item(3)); // &Open, inside File
    // Deleting File removes &New and &Open with it, and because the selection lay inside that
    // subtree it is cleared.
    t->Item(1)->Delete();
    QCOMPARE(shape(*t), QByteArray("User\n\tEdit\n\t\tCopy\n\tExit\n"));
    QCOMPARE(t->Count(), 4);
    QCOMPARE(t->Selected(), nullptr);
    // Sibling indexes close up, so Exit, once User's third child, is now the second with Index 1.
    QCOMPARE(t->Item(0)->Item(1)->Index(), 1);
    QCOMPARE(t->Item(3)->AbsoluteIndex(), 3);

    t->SetSelected(t->Item(3));
    // The selected Exit lies outside Edit's subtree, so it stays selected and moves to position 1
    // once Edit and Copy are gone.
    t->DeleteNode(t->Item(1)); // Edit: the selection elsewhere stays
    QCOMPARE(t->Selected(), t->Item(1));
    // No exception is expected for a null node.
    t->DeleteNode(nullptr);
    t->ClearTemplate();
    QCOMPARE(t->Count(), 0);
    QCOMPARE(t->Selected(), nullptr);
}

void TestSecurityTemplate::moveTo_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("destination"); // -1: none
    QTest::addColumn<TNodeAttachMode>("mode");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QByteArray>("expected");

    // naAddChild appends the moving node as the destination's last child.
    QTest::newRow("leaf into another category")
        << 2 << 4 << naAddChild << true
        << QByteArray("User\n\tFile\n\t\t&Open\n\tEdit\n\t\tCopy\n\t\t&New\n\tExit\n");
    QTest::newRow("category with subtree into a category, levels follow")
        << 4 << 1 << naAddChild << true
        << QByteArray("User\n\tFile\n\t\t&New\n\t\t&Open\n\t\tEdit\n\t\t\tCopy\n\tExit\n");
    // naInsert puts the node just before the destination, whether the destination stands before or
    // after it.
    QTest::newRow("before a sibling")
        << 6 << 1 << naInsert << true
        << QByteArray("User\n\tExit\n\tFile\n\t\t&New\n\t\t&Open\n\tEdit\n\t\tCopy\n");
    QTest::newRow("before a later sibling")
        << 1 << 6 << naInsert << true
        << QByteArray("User\n\tEdit\n\t\tCopy\n\tFile\n\t\t&New\n\t\t&Open\n\tExit\n");
    // naAdd makes the node the last sibling of the destination, here &New after &Open.
    QTest::newRow("last sibling of a leaf's level")
        << 2 << 3 << naAdd << true
        << QByteArray("User\n\tFile\n\t\t&Open\n\t\t&New\n\tEdit\n\t\tCopy\n\tExit\n");
    // With no destination the node becomes the last root and takes its subtree along.
    QTest::newRow("to a root without destination")
        << 4 << -1 << naAddChild << true
        << QByteArray("User\n\tFile\n\t\t&New\n\t\t&Open\n\tExit\nEdit\n\tCopy\n");
    // A node cannot go into itself or into its own subtree in any mode; such a move returns false
    // and leaves everything as it was.
    QTest::newRow("into itself refused")
        << 1 << 1 << naAddChild << false << QByteArray();
    QTest::newRow("into its own child refused")
        << 1 << 2 << naAddChild << false << QByteArray();
    QTest::newRow("before its own child refused")
        << 0 << 2 << naInsert << false << QByteArray();
}

void TestSecurityTemplate::moveTo()
{
    QFETCH(int, node);
    QFETCH(int, destination);
    QFETCH(TNodeAttachMode, mode);
    QFETCH(bool, moved);
    QFETCH(QByteArray, expected);

    const QByteArray before = shape(*t);
    // Generation must change exactly when the move happens, so a refused move leaves it unchanged.
    const std::uint64_t generation = t->Generation();
    TTreeNode *moving = t->Item(node);
    // The moved node must keep its record byte for byte.
    const TSecurityNodeData record = moving->Record();
    QCOMPARE(moving->MoveTo(destination < 0 ? nullptr : t->Item(destination), mode), moved);
    QCOMPARE(shape(*t), moved ? expected : before);
    QCOMPARE(t->Generation() != generation, moved);
    QVERIFY(moving->Record() == record);
    // Whatever moved, positions must still run from 0 to Count - 1, and each level must be one
    // more than its parent's.
    for (int i = 0; i < t->Count(); ++i) {
        QCOMPARE(t->Item(i)->AbsoluteIndex(), i);
        if (TTreeNode *parent = t->Item(i)->Parent())
            QCOMPARE(t->Item(i)->Level(), parent->Level() + 1);
    }
}

void TestSecurityTemplate::assignCopiesDeeplyAndKeepsViewStateApart()
{
    // Sets three kinds of view state on the source: a selected image index, an expansion and a
    // selection. Assign carries over only the first.
    t->Item(2)->SetSelectedIndex(7);
    t->Item(1)->Expand();
    t->SetSelected(t->Item(1));

    TgkSecurityTemplate copy;
    // Existing content that Assign must replace, not add to.
    copy.AddChild(nullptr, "old content");
    copy.Assign(*t);
    QCOMPARE(shape(copy), shape(*t));
    for (int i = 0; i < t->Count(); ++i) {
        // Records are copied, not shared: the pointers differ while the contents match.
        QVERIFY(copy.Item(i)->Data() != t->Item(i)->Data());
        QVERIFY(copy.Item(i)->Record() == t->Item(i)->Record());
        QCOMPARE(copy.Item(i)->ImageIndex(), t->Item(i)->ImageIndex());
        QCOMPARE(copy.Item(i)->SelectedIndex(), t->Item(i)->SelectedIndex());
        // Each copied node reports the copy as its owner.
        QCOMPARE(copy.Item(i)->Owner(), &copy);
    }
    QCOMPARE(copy.Selected(), nullptr);
    QVERIFY(!copy.Item(1)->Expanded());

    // Assigning a template to itself leaves its tree as it was.
    copy.Assign(copy); // assigning to itself changes nothing
    QCOMPARE(shape(copy), shape(*t));
}

void TestSecurityTemplate::settersNotifyOnlyRealChanges()
{
    std::vector<std::pair<TTemplateChange, TTreeNode *>> seen;
    // Records every notification; each step clears the list and expects at most one entry.
    t->SetOnChange([&](TTemplateChange change, TTreeNode *node) { seen.emplace_back(change, node); });
    TTreeNode *leaf = t->Item(2);

    struct Step
    {
        const char *name;
        std::function<void()> action;
        std::optional<TTemplateChange> change; // none: nothing reported
        bool counts;                           // Generation rises
    };
    // Taken before the steps, so "whole record" writes back a record that differs by then, because
    // the ID was changed to 9 in between.
    const TSecurityNodeData record = leaf->Record();
    const std::vector<Step> steps = {
        {"same text", [&] { leaf->SetText("&New"); }, {}, false},
        {"new text", [&] { leaf->SetText("&New file"); }, TTemplateChange::Content, true},
        {"same ID", [&] { leaf->SetSecurityId(1); }, {}, false},
        {"new ID", [&] { leaf->SetSecurityId(9); }, TTemplateChange::Content, true},
        {"same record", [&] { leaf->SetData(leaf->Record()); }, {}, false},
        {"whole record", [&] { leaf->SetData(record); }, TTemplateChange::Content, true},
        {"caption", [&] { leaf->SetCaption("Other"); }, TTemplateChange::Content, true},
        {"same caption", [&] { leaf->SetCaption("Other"); }, {}, false},
        {"caption bytes", [&] { leaf->SetCaptionBytes("\x01\x02"); }, TTemplateChange::Content, true},
        {"granted", [&] { leaf->SetGranted(true); }, TTemplateChange::Content, true},
        {"same granted", [&] { leaf->SetGranted(true); }, {}, false},
        {"image", [&] { leaf->SetImageIndex(1); }, TTemplateChange::Content, true},
        {"same image", [&] { leaf->SetImageIndex(1); }, {}, false},
        {"selected image", [&] { leaf->SetSelectedIndex(1); }, TTemplateChange::Content, true},
        {"expand", [&] { leaf->Expand(); }, TTemplateChange::Expansion, false},
        {"expand again", [&] { leaf->Expand(); }, {}, false},
        {"collapse", [&] { leaf->Collapse(); }, TTemplateChange::Expansion, false},
        {"select", [&] { t->SetSelected(leaf); }, TTemplateChange::Selection, false},
        {"select again", [&] { t->SetSelected(leaf); }, {}, false},
        {"add", [&] { t->AddChild(leaf, "x"); }, TTemplateChange::Structure, true},
    };
    // Content changes report the node and raise Generation. Expansion and Selection report the
    // node without raising Generation. Structure reports a null node and raises Generation. A
    // setter given the value already held reports nothing.
    for (const Step &step : steps) {
        seen.clear();
        const std::uint64_t generation = t->Generation();
        step.action();
        QVERIFY2((t->Generation() > generation) == step.counts, step.name);
        if (!step.change) {
            QVERIFY2(seen.empty(), step.name);
            continue;
        }
        QVERIFY2(seen.size() == 1, step.name);
        QVERIFY2(seen[0].first == *step.change, step.name);
        QVERIFY2(seen[0].second == (*step.change == TTemplateChange::Structure ? nullptr : leaf), step.name);
    }

    // A record-less node gets a zero-filled record from a field setter.
    TTreeNode *bare = t->AddChild(nullptr, "bare");
    // A field setter on a node without a record creates one that is zero-filled except for that
    // field.
    bare->SetSecurityId(5);
    TSecurityNodeData expected{};
    expected.SecurityId = 5;
    QVERIFY(bare->Data() && *bare->Data() == expected);

    // Expanding recursively reports every node that opened.
    seen.clear();
    t->Item(0)->Expand(true);
    // One report comes for each node of User's subtree, User included: 8 of the 9 nodes, with
    // "bare" the one left out.
    QCOMPARE(int(seen.size()), t->Count() - 1); // all of User's subtree, not "bare"
}

void TestSecurityTemplate::nodesOfAnotherTemplateAreRefused()
{
    TgkSecurityTemplate other;
    TTreeNode *foreign = other.AddChild(nullptr, "foreign");
    // Each of these calls takes a node of another template and throws.
    QVERIFY_THROWS_EXCEPTION(Exception, t->AddChild(foreign, "x"));
    QVERIFY_THROWS_EXCEPTION(Exception, t->Add(foreign, "x"));
    QVERIFY_THROWS_EXCEPTION(Exception, t->SetSelected(foreign));
    QVERIFY_THROWS_EXCEPTION(Exception, t->DeleteNode(foreign));
    QVERIFY_THROWS_EXCEPTION(Exception, t->Item(1)->MoveTo(foreign, naAddChild));
    QVERIFY_THROWS_EXCEPTION(Exception, t->CheckIdForUserNode(foreign, 1));
    // Neither template changed, so the ownership check comes before any change.
    QCOMPARE(other.Count(), 1);
    QCOMPARE(t->Count(), 7);
}

void TestSecurityTemplate::deepTreesNeedNoRecursion()
{
    // A chain far deeper than any call stack could walk recursively. (Its tree text
    // would grow with the square of the depth, so streams stay out of this one.)
    constexpr int depth = 200000;
    TgkSecurityTemplate chain;
    TTreeNode *node = nullptr;
    for (int i = 0; i < depth; ++i)
        node = chain.AddChild(node, "n");
    node->SetSecurityId(1);
    node->SetText("leaf (Yes)");
    QCOMPARE(node->AbsoluteIndex(), depth - 1);
    // The ID set on the deepest node is found from the root.
    QVERIFY(chain.CheckIdForUserNode(chain.Item(0), 1));

    TgkSecurityTemplate copy;
    copy.Assign(chain);
    copy.BuildASecurityUser(nullptr, copy.Item(0), true);
    // BuildASecurityUser on the copy's root adds depth - 1 nodes, which makes 399999 in all for
    // depth 200000, the last of them at level depth - 2.
    QCOMPARE(copy.Count(), 2 * depth - 1);
    QCOMPARE(copy.Item(2 * depth - 2)->Level(), depth - 2);
    // Moving the second node to a root splits the chain; its subtree of depth - 1 nodes keeps its
    // shape, so the deepest node moves up one level to depth - 2.
    chain.Item(1)->MoveTo(nullptr, naAddChild);
    QCOMPARE(chain.Item(depth - 1)->Level(), depth - 2);
    // Deleting the first root removes the depth nodes of the copied chain and leaves the depth - 1
    // nodes that lie outside it.
    copy.Item(0)->Delete();
    QCOMPARE(copy.Count(), depth - 1);
}

void TestSecurityTemplate::storageGrowsAndHandsOutWhatWasGivenBack()
{
    // More children than one block of child links holds, a text longer than one block of
    // texts, then slots and texts given back by a removal in the middle and taken again.
    constexpr int children = 40000;
    TgkSecurityTemplate big;
    TTreeNode *parent = big.AddChild(nullptr, "parent");
    // Makes 40000 children under one parent, each with its own number as text, so the child at
    // index i reads as i.
    for (int i = 0; i < children; ++i)
        big.AddChild(parent, std::to_string(i));
    const std::string longText(200000, 'x');
    big.AddChild(parent, longText);
    QCOMPARE(parent->Item(children)->Text(), std::string_view(longText));
    QCOMPARE(parent->Item(children - 1)->Text(), std::string_view("39999"));

    // A view into a node's text, which must stay valid through the deletion, rename and additions
    // below.
    const std::string_view kept = parent->Item(10)->Text();
    parent->Item(3)->Delete();
    parent->Item(4)->SetText("renamed"); // was "5"
    // Lands at position 2, right after "0", which has no other children.
    TTreeNode *added = big.AddChild(parent->Item(0), "333");
    big.AddChild(nullptr, "last");
    QCOMPARE(kept, std::string_view("10")); // other nodes' texts stay where they were
    QCOMPARE(added->Parent(), parent->Item(0));
    // Parent, 40000 children and the long text make 40002 nodes; minus the deleted one and plus
    // "333" and "last", that gives 40003.
    QCOMPARE(big.Count(), children + 3);
    for (int i = 0; i < big.Count(); ++i)
        QCOMPARE(big.Item(i)->AbsoluteIndex(), i);
    QCOMPARE(big.Item(2)->Text(), std::string_view("333"));
    // Position 6 is reached through parent, "0", "333", "1", "2" and "4", which leaves the renamed
    // node that read "5".
    QCOMPARE(big.Item(6)->Text(), std::string_view("renamed"));
    QCOMPARE(big.Item(big.Count() - 1)->Text(), std::string_view("last"));

    // Loaded and copied, the tree reads the same.
    TgkSecurityTemplate loaded;
    // Saved and loaded through the full stream, records included.
    loaded.LoadFromStreamSecurity(big.SaveToStreamSecurity());
    TgkSecurityTemplate copy;
    copy.Assign(big);
    QCOMPARE(snapshot(loaded), snapshot(big));
    QCOMPARE(snapshot(copy), snapshot(big));
    // The long text sits at children + 1: parent 0, "0" 1, "333" 2, then 39998 numbered children
    // at positions 3 to 40000.
    QCOMPARE(loaded.Item(children + 1)->Text(), std::string_view(longText));
}

QTEST_APPLESS_MAIN(TestSecurityTemplate)
#include "tst_securitytemplate.moc"
