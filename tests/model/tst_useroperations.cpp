/*
 * Tests how a user template of TgkSecurityTemplate is built, searched and changed. Each user added
 * from a security template gets a Password child and a Rights child, and the Rights child holds a
 * marked copy of the security nodes. The tests cover lookups by name and by node, reading and
 * setting a right by Security ID, passwords, user-name validation, ID generation, deep copies and
 * merging in items from a newer template. The slot functions share two templates that init
 * rebuilds before every test row. cachesNeverGoStale compares every answer with a freshly assigned
 * copy after each kind of change.
 */
#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityTemplate.h>
#include "templatefixtures.h"

#include <QTest>

#include <limits>
#include <memory>

using namespace Wardwright;
using namespace Fixtures;
using namespace std::string_literals;

namespace {

// A user template whose rights are set up by hand, one leaf per row of the
// rights table: text, Security ID.
struct HandMadeLeaf
{
    // Full node text, mark included: leaves added this way get no mark added for them, so a test
    // can spell out odd texts.
    const char *text;
    std::int32_t id;
};

// Builds the user from an empty security template, so its Rights node (Item(1)) starts without
// children, as userWithoutRights shows. One leaf is then appended per entry, in list order, which
// decides which leaf is found first for an ID.
TTreeNode *addHandMadeUser(TgkSecurityTemplate &t, const std::string &name,
                           std::initializer_list<HandMadeLeaf> leaves)
{
    // The granted flag has no effect here because nothing is copied from the empty template.
    TTreeNode *user = t.AddUserToUserTemplate(TgkSecurityTemplate(), name, "", true, pgUsers);
    TTreeNode *rights = user->Item(1);
    for (const HandMadeLeaf &leaf : leaves)
        addLeaf(t, rights, leaf.text, leaf.id);
    return user;
}

} // namespace

class TestUserOperations : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs init before each test function and again for every data row, so no row sees changes
    // made by another.
    void init();
    // Frees both templates so that the next init starts from new objects.
    void cleanup();

    void addUserBuildsPasswordRightsAndMarkedCopy_data();
    void addUserBuildsPasswordRightsAndMarkedCopy();
    void captionsAndPasswordsKeepFortyBytes();
    void userWithoutRights();
    void checkIdForUserNode_data();
    void checkIdForUserNode();
    void setRightMarksEveryLeafOfTheId_data();
    void setRightMarksEveryLeafOfTheId();
    void findsUsersByExactNameAtLevelZero();
    void userNamesAreWellFormedUtf8_data();
    void userNamesAreWellFormedUtf8();
    void passwords();
    void cachesNeverGoStale();
    void securityIds_data();
    void securityIds();
    void copiesAreIndependent();
    void copyingIntoTheSourceItselfEnds();
    void missingItemsAreAddedInTheirCategories_data();
    void missingItemsAreAddedInTheirCategories();

private:
    // Source of rights, filled by buildSecurityTemplate with root, File, &New, &Open, Edit, Copy
    // and Exit.
    std::unique_ptr<TgkSecurityTemplate> security;
    // Template under test, empty at the start of every row.
    std::unique_ptr<TgkSecurityTemplate> users;
};

void TestUserOperations::init()
{
    security = std::make_unique<TgkSecurityTemplate>();
    buildSecurityTemplate(*security);
    users = std::make_unique<TgkSecurityTemplate>();
}

void TestUserOperations::cleanup()
{
    users.reset();
    security.reset();
}

void TestUserOperations::addUserBuildsPasswordRightsAndMarkedCopy_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("allowed") << true;
    QTest::newRow("denied") << false;
}

void TestUserOperations::addUserBuildsPasswordRightsAndMarkedCopy()
{
    QFETCH(bool, allowed);
    // A first user puts Alice behind a complete user subtree, so her absolute index and the
    // lookups cannot rely on her being at the top.
    users->AddUserToUserTemplate(*security, "First", "", true, pgUsers);
    // Only the source node's text changes. The expected shape still shows "&New", so the copied
    // text comes from the record's caption and not from the source text.
    security->Item(2)->SetText("&New, longer text than the caption");

    TTreeNode *user = users->AddUserToUserTemplate(*security, "Alice", "\x81\x82", allowed, pgPowerUsers);
    const QByteArray mark = allowed ? " (Yes)" : " (No)";
    // First takes 9 nodes: the user, Password, Rights and six copied nodes, so Alice starts at
    // absolute index 9.
    QCOMPARE(user->AbsoluteIndex(), 9);
    QCOMPARE(user->Record().PredefinedGroup, pgPowerUsers);
    // Categories (File, Edit) carry no mark, while leaves at any depth, Exit included, get "
    // (Yes)" or " (No)". The password text is masked with eight asterisks although the password
    // has two bytes.
    QCOMPARE(shape(*users).mid(shape(*users).indexOf("Alice")),
             "Alice\n\tPassword(********)\n\tRights\n\t\tFile\n\t\t\t&New" + mark + "\n\t\t\t&Open" + mark
                 + "\n\t\tEdit\n\t\t\tCopy" + mark + "\n\t\tExit" + mark + "\n");

    const TTreeNode *password = user->Item(0);
    const TTreeNode *rights = user->Item(1);
    // The password is kept byte for byte in the caption of the Password node, whose ID is 0.
    QCOMPARE(password->Record().Caption.View(), std::string_view("\x81\x82"));
    QCOMPARE(password->Record().SecurityId, 0);
    // The Rights node holds a default record: the security root itself is not copied, and Rights
    // takes its place.
    QVERIFY(rights->Record() == TSecurityNodeData{});
    // Image indexes tell the node kinds apart: 0 for the user, 3 for the password and 1 for
    // rights.
    QCOMPARE(std::make_pair(user->ImageIndex(), user->SelectedIndex()), std::make_pair(0, 0));
    QCOMPARE(std::make_pair(password->ImageIndex(), password->SelectedIndex()), std::make_pair(3, 3));
    QCOMPARE(std::make_pair(rights->ImageIndex(), rights->SelectedIndex()), std::make_pair(1, 1));

    // Every node of the copy, categories included, is a copy of its source record
    // with Granted set from the flag; image indexes come along.
    for (int i = 1; i < security->Count(); ++i) {
        const TTreeNode *source = security->Item(i);
        const TTreeNode *copy = users->Item(rights->AbsoluteIndex() + i);
        TSecurityNodeData expected = source->Record();
        // Granted follows the flag on category nodes too, not only on leaves.
        expected.Granted = allowed ? 1 : 0;
        QVERIFY(copy->Record() == expected);
        QCOMPARE(copy->ImageIndex(), source->ImageIndex());
        QCOMPARE(copy->SelectedIndex(), source->SelectedIndex());
    }
}

void TestUserOperations::captionsAndPasswordsKeepFortyBytes()
{
    const std::string forty(40, 'c');
    TTreeNode *root = security->Item(0);
    // A 48-byte caption on a leaf with ID 8, appended after Exit, becomes Rights' Item(3) in the
    // user.
    addLeaf(*security, root, forty + "and more", 8);
    // A category whose caption is one byte too long. Its leaf makes it Rights' Item(4).
    TTreeNode *category = addCategory(*security, root, forty + "X");
    addLeaf(*security, category, "inside", 9);

    TTreeNode *yes = users->AddUserToUserTemplate(*security, "Yes", std::string(41, 'p'), true, pgUsers);
    TTreeNode *no = users->AddUserToUserTemplate(*security, "No", "", false, pgUsers);
    // The 41-byte password is cut to its first 40 bytes.
    QCOMPARE(users->GetPasswordFromUserTreeNode(yes), std::string(40, 'p'));
    // The caption is cut to 40 bytes before the mark is appended, so the text is 40 + 6 bytes
    // long.
    QCOMPARE(std::string(yes->Item(1)->Item(3)->Text()), forty + " (Yes)");
    QCOMPARE(std::string(no->Item(1)->Item(3)->Text()), forty + " (No)");
    QCOMPARE(std::string(yes->Item(1)->Item(4)->Text()), forty); // a category gets no mark
}

void TestUserOperations::userWithoutRights()
{
    TgkSecurityTemplate empty;
    TTreeNode *user = users->AddUserToUserTemplate(empty, "Bob", "", true, pgUsers);
    // Only the user, Password and Rights nodes exist: 3 nodes.
    QCOMPARE(users->Count(), 3);
    QVERIFY(!user->Item(1)->HasChildren());
    // With no leaf under Rights, no ID is granted, 0 included.
    for (std::int32_t id : {0, 1, 4})
        QVERIFY(!users->CheckIdForUserNode(user, id));
}

// These rows show the rule: the first childless node below the user, in tree order, that carries
// the ID decides. It is granted only if its text ends in " (Yes)", with the blank.
void TestUserOperations::checkIdForUserNode_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("granted");

    QTest::newRow("ID 0 finds the password node first") << 0 << false;
    QTest::newRow("granted leaf") << 1 << true;
    QTest::newRow("revoked leaf with empty caption") << 2 << false;
    QTest::newRow("five characters without the leading blank") << 3 << false;
    QTest::newRow("caption holds the mark, revoked") << 4 << false;
    QTest::newRow("caption holds the mark, granted") << 5 << true;
    QTest::newRow("negative ID answered like any other") << -6 << true;
    QTest::newRow("the first of two leaves wins") << 7 << false;
    QTest::newRow("a node with children never matches") << 8 << true;
    QTest::newRow("an ID no leaf carries") << 99 << false;
    QTest::newRow("a leaf in another user's subtree") << 10 << false;
}

void TestUserOperations::checkIdForUserNode()
{
    QFETCH(int, id);
    QFETCH(bool, granted);

    TTreeNode *user = addHandMadeUser(*users, "Alice", {
        {"Open (Yes)", 1},
        {" (No)", 2},
        {"(Yes)", 3},
        {"Say (Yes) (No)", 4},
        {"Say (Yes) (Yes)", 5},
        {"Negative (Yes)", -6},
        {"First (No)", 7},
        {"Second (Yes)", 7},
    });
    // A category that carries ID 8 itself: only its leaf below counts.
    TTreeNode *category = addLeaf(*users, user->Item(1), "Category (No)", 8);
    // A child under the ID-8 leaf turns it into an inner node, so only this child decides ID 8.
    addLeaf(*users, category, "Leaf (Yes)", 8);
    // Bob follows Alice, so the search for ID 10 must stop at the end of Alice's subtree.
    addHandMadeUser(*users, "Bob", {{"Other (Yes)", 10}});

    QCOMPARE(users->CheckIdForUserNode(user, id), granted);
    QCOMPARE(users->CheckIdForUserNode(user, id), granted); // and again, from the cache
    // A null user node answers false for every ID.
    QVERIFY(!users->CheckIdForUserNode(nullptr, id));
}

void TestUserOperations::setRightMarksEveryLeafOfTheId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("granted");
    // In tree order: Open, First, Second, Leaf and Third. The category and the Password node are
    // left out by the filter below.
    QTest::addColumn<QStringList>("texts"); // of Alice's leaves after the change

    // ID 7 sits on First, Second and Third. Granting turns both "(No)" marks into "(Yes)", while
    // Second already had one.
    QTest::newRow("grant an ID on three leaves, the first revoked")
        << 7 << true
        << QStringList{u"Open (Yes)"_qs, u"First (Yes)"_qs, u"Second (Yes)"_qs, u"Leaf (Yes)"_qs, u"Third (Yes)"_qs};
    QTest::newRow("revoke an ID on three leaves, the first revoked")
        << 7 << false
        << QStringList{u"Open (Yes)"_qs, u"First (No)"_qs, u"Second (No)"_qs, u"Leaf (Yes)"_qs, u"Third (No)"_qs};
    QTest::newRow("revoke an ID on one leaf")
        << 1 << false
        << QStringList{u"Open (No)"_qs, u"First (No)"_qs, u"Second (Yes)"_qs, u"Leaf (Yes)"_qs, u"Third (No)"_qs};
}

// Every leaf of the ID below the user takes the mark and the Granted byte; a category
// carrying the ID and the leaves of another user keep theirs.
void TestUserOperations::setRightMarksEveryLeafOfTheId()
{
    QFETCH(int, id);
    QFETCH(bool, granted);
    QFETCH(QStringList, texts);

    TTreeNode *alice = addHandMadeUser(*users, "Alice", {{"Open (Yes)", 1}, {"First (No)", 7}, {"Second (Yes)", 7}});
    // The category carries ID 7 itself, so the test can check that it keeps its text.
    TTreeNode *category = addLeaf(*users, alice->Item(1), "Category (Yes)", 7);
    addLeaf(*users, category, "Leaf (Yes)", 8);
    addLeaf(*users, category, "Third (No)", 7);
    TTreeNode *bob = addHandMadeUser(*users, "Bob", {{"Other (No)", 7}});
    // False because "First (No)" is the first leaf with ID 7. Asking now fills the cache that the
    // change below must not leave stale.
    QVERIFY(!users->CheckIdForUserNode(alice, 7)); // cached before the change

    QVERIFY(users->SetRightOfUserNode(alice, id, granted));
    QStringList shown;
    for (int i = 0; i < users->Count(); ++i) {
        const TTreeNode *node = users->Item(i);
        // Keeps only Alice's childless nodes at level 2 or deeper, which drops the Password node
        // (level 1) and the inner Category node.
        if (users->GetUserNodeForNode(node) != alice || node->HasChildren() || node->Level() < 2)
            continue;
        shown.append(QString::fromUtf8(node->Text()));
        // Besides the mark, the Granted byte of each leaf with that ID follows the request.
        if (node->Record().SecurityId == id)
            QCOMPARE(bool(node->Record().Granted), granted);
    }
    QCOMPARE(shown, texts);
    QCOMPARE(users->CheckIdForUserNode(alice, id), granted);
    QCOMPARE(category->Text(), std::string_view("Category (Yes)"));
    QCOMPARE(bob->Item(1)->Item(0)->Text(), std::string_view("Other (No)"));
    // ID 99 is on no leaf, so nothing is set and the call reports false.
    QVERIFY(!users->SetRightOfUserNode(alice, 99, true));
}

void TestUserOperations::findsUsersByExactNameAtLevelZero()
{
    QCOMPARE(users->GetUserNodeByUserName("Alice"), nullptr); // empty template
    // "Rights" is also the text of every user's second child, which tests that only level-0 nodes
    // count as user names.
    users->AddUserToUserTemplate(*security, "Rights", "", true, pgUsers);
    TTreeNode *alice = users->AddUserToUserTemplate(*security, "Alice", "", true, pgUsers);
    // A second "Alice", added later, is not returned while the first one exists.
    users->AddUserToUserTemplate(*security, "Alice", "", true, pgSupervisors);

    QCOMPARE(users->GetUserNodeByUserName("Alice"), alice);
    // Names are compared exactly: case and trailing blanks count.
    QCOMPARE(users->GetUserNodeByUserName("alice"), nullptr);
    QCOMPARE(users->GetUserNodeByUserName("Alice "), nullptr);
    QCOMPARE(users->GetUserNodeByUserName("File"), nullptr); // a text below level 0
    // The top-level user "Rights" is found, not the Rights node under a user.
    QCOMPARE(users->GetUserNodeByUserName("Rights"), users->Item(0));

    // Rights → File → &New of Alice, at level 3.
    TTreeNode *leaf = alice->Item(1)->Item(0)->Item(0);
    QCOMPARE(users->GetUserNodeForNode(leaf), alice);
    QCOMPARE(users->GetUserNodeForNode(alice), alice);
    QCOMPARE(users->GetUserNodeForNode(nullptr), nullptr);
    // No node is selected yet, so there is no user to find.
    QCOMPARE(users->GetUserNodeForSelected(), nullptr);
    users->SetSelected(leaf);
    QCOMPARE(users->GetUserNodeForSelected(), alice);

    const int count = users->Count();
    // Removes Alice with her 8 descendants, 9 nodes in all. The selected leaf goes with it, and
    // the later "Alice" becomes the one found.
    users->DeleteNode(alice);
    QCOMPARE(users->Count(), count - 9);
    QCOMPARE(users->GetUserNodeForSelected(), nullptr);
    QCOMPARE(users->GetUserNodeByUserName("Alice")->Record().PredefinedGroup, pgSupervisors);
}

void TestUserOperations::userNamesAreWellFormedUtf8_data()
{
    // The name rule over characters (one table over model, users API and editor) is in
    // the dialog tests; here the bytes that no QString gives.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("two, three and four bytes") << QByteArray("Zo\xC3\xAB \xE6\x9D\x8E \xF0\x9F\x98\x80") << true;
    QTest::newRow("highest code point") << QByteArray("a\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("above U+10FFFF") << QByteArray("a\xF4\x90\x80\x80") << false;
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << false;
    QTest::newRow("overlong NUL") << QByteArray("a\xC0\x80") << false;
    QTest::newRow("overlong three bytes") << QByteArray("a\xE0\x80\xAF") << false;
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80") << false;
    QTest::newRow("cut at the end") << QByteArray("Zo\xC3") << false;
    QTest::newRow("stray continuation") << QByteArray("a\x80" "b") << false;
    QTest::newRow("Latin-1 byte") << QByteArray("Zo\xEB") << false;
    QTest::newRow("C1 control as two bytes") << QByteArray("a\xC2\x85") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestUserOperations::userNamesAreWellFormedUtf8()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    // The static check and AddUserToUserTemplate must agree on every row.
    QCOMPARE(TgkSecurityTemplate::IsValidUserName(name.toStdString()), valid);
    const int count = users->Count();
    // A rejected name throws Exception with the message InvalidUserName and adds no node. An
    // accepted name must not throw.
    try {
        users->AddUserToUserTemplate(*security, name.toStdString(), "", true, pgUsers);
        QVERIFY(valid);
    } catch (const Exception &e) {
        QVERIFY(!valid);
        QCOMPARE(QByteArray(e.what()), QByteArray(TgkSecurityTemplate::InvalidUserName));
        QCOMPARE(users->Count(), count);
    }
}

void TestUserOperations::passwords()
{
    // The s suffix builds a std::string of 3 bytes. A plain C string would end at the embedded
    // NUL.
    TTreeNode *alice = users->AddUserToUserTemplate(*security, "Alice", "\xFF\x00s"s, true, pgUsers);
    users->AddUserToUserTemplate(*security, "Empty", "", true, pgUsers);
    QCOMPARE(users->GetUserPassword("Alice"), "\xFF\x00s"s);
    QCOMPARE(users->GetPasswordFromUserTreeNode(alice), "\xFF\x00s"s);
    QCOMPARE(users->GetUserPassword("Empty"), std::string());
    // An unknown user, a null node and an empty template all give an empty password, not an error.
    QCOMPARE(users->GetUserPassword("Nobody"), std::string());
    QCOMPARE(users->GetPasswordFromUserTreeNode(nullptr), std::string());
    QCOMPARE(TgkSecurityTemplate().GetUserPassword("Alice"), std::string());

    // A user node without children has no password node to read.
    TTreeNode *bare = users->AddChild(nullptr, "Bare");
    QVERIFY_THROWS_EXCEPTION(Exception, users->GetPasswordFromUserTreeNode(bare));
}

void TestUserOperations::cachesNeverGoStale()
{
    for (const char *name : {"Alice", "Bob", "Carol"})
        users->AddUserToUserTemplate(*security, name, "", true, pgUsers);

    // Every answer of this template must equal that of a fresh copy, whose caches are
    // empty, for every user name and ID, and for the checks below every node (which
    // fills the caches of inner nodes too, so that the next change has them to keep).
    auto sameAsFresh = [&](const char *step) {
        // Assign gives a template with the same content whose caches start empty, so its answers
        // are the reference.
        TgkSecurityTemplate fresh;
        fresh.Assign(*users);
        for (const char *name : {"Alice", "Bob", "Bob the first", "Carol", "Dave", "Erin"}) {
            const TTreeNode *cached = users->GetUserNodeByUserName(name);
            const TTreeNode *found = fresh.GetUserNodeByUserName(name);
            // Nodes of two templates are compared by absolute index, with -1 standing for no
            // match.
            QVERIFY2((cached ? cached->AbsoluteIndex() : -1) == (found ? found->AbsoluteIndex() : -1), step);
        }
        // Asks for every node, not just user nodes, and for IDs 0 to 6, which covers every ID used
        // in this test.
        for (int i = 0; i < users->Count(); ++i)
            for (std::int32_t id = 0; id <= 6; ++id)
                QVERIFY2(users->CheckIdForUserNode(users->Item(i), id) == fresh.CheckIdForUserNode(fresh.Item(i), id),
                         step);
    };
    TTreeNode *alice = users->GetUserNodeByUserName("Alice");
    // Rights → File → &New of Alice, ID 1.
    TTreeNode *aliceNew = alice->Item(1)->Item(0)->Item(0);
    sameAsFresh("warm");

    aliceNew->SetText("&New (No)");
    sameAsFresh("leaf text");
    // Only the text changed, and the answer follows it.
    QVERIFY(!users->CheckIdForUserNode(alice, 1));
    aliceNew->SetSecurityId(6);
    sameAsFresh("leaf ID");
    // &New now carries ID 6 with a "(No)" mark, while &Open (ID 2) is still granted.
    QVERIFY(!users->CheckIdForUserNode(alice, 6) && users->CheckIdForUserNode(alice, 2));
    // A granted leaf for ID 6 that comes after the revoked one, so ID 6 stays revoked.
    addLeaf(*users, alice->Item(1), "Late (Yes)", 6);
    sameAsFresh("leaf added");
    // Moves the new leaf in front of File, so it becomes the first leaf with ID 6 and ID 6 is
    // granted.
    alice->Item(1)->Item(3)->MoveTo(alice->Item(1)->Item(0), naInsert);
    sameAsFresh("leaf moved in front");
    QVERIFY(users->CheckIdForUserNode(alice, 6));
    // After the move, Rights holds Late, File, Edit and Exit, so this is Edit's Copy leaf.
    TTreeNode *aliceCopy = alice->Item(1)->Item(2)->Item(0);
    TSecurityNodeData record = aliceCopy->Record();
    record.SecurityId = 5;
    // SetData replaces the whole record at once instead of a single field.
    aliceCopy->SetData(record);
    sameAsFresh("record replaced");
    // The leaf gains a child and becomes an inner node, so it no longer decides its own ID.
    addLeaf(*users, aliceCopy, "Below a leaf (Yes)", 4);
    sameAsFresh("child under a leaf");
    alice->Item(1)->Item(0)->Delete();
    sameAsFresh("leaf deleted");
    // A node added without a record gets one when a field is set on it.
    users->AddChild(alice->Item(1), "Without record")->SetGranted(true);
    sameAsFresh("record made by a field");
    users->AddUserToUserTemplate(*security, "Bob", "", false, pgUsers);
    sameAsFresh("second user of a name added");
    // The lookup returns the first of the two Bobs, and that one is renamed.
    users->GetUserNodeByUserName("Bob")->SetText("Bob the first");
    sameAsFresh("first of two names renamed");
    users->GetUserNodeByUserName("Bob the first")->SetText("Bob");
    sameAsFresh("renamed back in front");
    // Two users are now called Alice: the first one and the renamed Carol.
    users->GetUserNodeByUserName("Carol")->SetText("Alice");
    sameAsFresh("user renamed");
    users->GetUserNodeByUserName("Bob")->MoveTo(alice, naInsert);
    // Moves the owner of the last node, the last user, to the very front.
    users->GetUserNodeForNode(users->Item(users->Count() - 1))->MoveTo(users->Item(0), naInsert);
    sameAsFresh("users reordered");
    users->DeleteNode(users->GetUserNodeByUserName("Alice"));
    sameAsFresh("user deleted");
    users->AddUserToUserTemplate(*security, "Erin", "", true, pgUsers);
    sameAsFresh("user added where one was deleted");
    TgkSecurityTemplate other;
    other.AddUserToUserTemplate(*security, "Dave", "", false, pgUsers);
    // Saving and loading replaces all content, so every cached answer from before must be dropped.
    users->LoadFromStreamSecurity(other.SaveToStreamSecurity());
    sameAsFresh("content replaced");
    QVERIFY(users->GetUserNodeByUserName("Dave"));
    QCOMPARE(users->GetUserNodeByUserName("Bob"), nullptr);
}

void TestUserOperations::securityIds_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("generated");
    // Gives rows an ID at the top of the std::int32_t range.
    const int max = std::numeric_limits<std::int32_t>::max();
    QTest::newRow("empty template") << QList<int>{} << 1;
    // One past the largest ID in use. The IDs 1, 2, 4, 5 and 6 are left unused.
    QTest::newRow("3 and 7") << QList<int>{3, 7} << 8;
    QTest::newRow("freed IDs are not reused") << QList<int>{1, 5} << 6;
    // Zero and negative IDs do not raise the next ID above 1.
    QTest::newRow("only negative IDs") << QList<int>{-4, 0} << 1;
    // No ID above max exists, so the smallest positive ID not in use is taken: 3.
    QTest::newRow("the largest possible ID taken: smallest free one")
        << QList<int>{1, 2, 4, max} << 3;
}

void TestUserOperations::securityIds()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, generated);
    TgkSecurityTemplate t;
    QVERIFY(t.IsValidSecurityId(0));
    // The root carries ID 0 only in rows that have IDs, so an empty row leaves the template with
    // no nodes at all.
    TTreeNode *root = ids.isEmpty() ? nullptr : addNode(t, nullptr, "User", 0, 0);
    for (int id : ids)
        addLeaf(t, root, "leaf", id);
    QCOMPARE(t.GenerateSecurityId(), generated);
    QVERIFY(t.IsValidSecurityId(generated));
    for (int id : ids)
        QVERIFY(!t.IsValidSecurityId(id));
    // An ID counts as valid only while no node uses it, so 0 is free only in the empty template.
    QCOMPARE(t.IsValidSecurityId(0), ids.isEmpty());
}

void TestUserOperations::copiesAreIndependent()
{
    users->AddUserToUserTemplate(*security, "Alice", "pw", true, pgUsers);
    TgkSecurityTemplate copy;
    copy.AddUserToUserTemplate(*security, "Old", "", true, pgUsers);
    // The copy's earlier user "Old" is replaced, not kept, since the snapshots match.
    CopyEntireUserTemplate(*users, copy);
    const QByteArray original = snapshot(*users);
    QCOMPARE(snapshot(copy), original);

    // Changes to the copy must not reach the source, which shows that the nodes are not shared.
    copy.Item(3)->SetCaption("changed");
    copy.Item(4)->SetSecurityId(77);
    copy.Item(0)->SetText("Renamed");
    QCOMPARE(snapshot(*users), original);

    // Clearing either template must leave the other intact, in both directions.
    copy.ClearTemplate();
    QCOMPARE(snapshot(*users), original);
    CopyEntireUserTemplate(*users, copy);
    users->ClearTemplate();
    QCOMPARE(snapshot(copy), original);
}

void TestUserOperations::copyingIntoTheSourceItselfEnds()
{
    // The security template handed to AddUserToUserTemplate is the user template
    // itself: the new user's rights copy what its first root held beforehand.
    TTreeNode *first = users->AddUserToUserTemplate(*users, "First", "", true, pgUsers);
    // Rights gets two unmarked children with empty text, and the add ends.
    QCOMPARE(shape(*users), QByteArray("First\n\tPassword(********)\n\tRights\n\t\t\n\t\t\n"));
    users->BuildASecurityUser(first->Item(1), first, false);
    // Five nodes before (First, Password, Rights and two blanks), plus a single copy of First's
    // four descendants.
    QCOMPARE(users->Count(), 5 + 4); // First's four descendants, copied once
}

void TestUserOperations::missingItemsAreAddedInTheirCategories_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("granted") << true;
    QTest::newRow("revoked") << false;
}

// The users were made for buildSecurityTemplate; the new version lost &Open (2), gained
// Print (5) in File, Options (6) in a new category Tools, and Save (7) on two leaves.
void TestUserOperations::missingItemsAreAddedInTheirCategories()
{
    QFETCH(bool, allowed);
    TTreeNode *ann = users->AddUserToUserTemplate(*security, "Ann", "", true, pgUsers);
    users->AddUserToUserTemplate(*security, "Bob", "", false, pgUsers);
    TgkSecurityTemplate next;
    // The newer security template: &Open (ID 2) is gone, and Print, two Save leaves and the Tools
    // category are new.
    TTreeNode *root = addNode(next, nullptr, "User", 0, 0);
    TTreeNode *file = addCategory(next, root, "File");
    addLeaf(next, file, "&New", 1);
    addLeaf(next, file, "Print", 5);
    addLeaf(next, file, "Save", 7);
    TTreeNode *edit = addCategory(next, root, "Edit");
    addLeaf(next, edit, "Copy", 3);
    addLeaf(next, edit, "Save", 7);
    addLeaf(next, root, "Exit", 4);
    addLeaf(next, addCategory(next, root, "Tools"), "Options", 6);
    // Bob's part of the shape, kept to show that only Ann changes.
    const QByteArray before = shape(*users);

    // Returns each added ID once, in tree order of first appearance: Save (7) sits in both File
    // and Edit but is listed once.
    QCOMPARE(users->AddMissingItems(next, ann, allowed), (std::vector<std::int32_t>{5, 7, 6}));
    const QByteArray mark = allowed ? " (Yes)" : " (No)";
    // New leaves are appended after the existing children of their category and take the given
    // mark. A missing category (Tools) is added at the end of Rights, and existing leaves keep
    // their marks.
    const QByteArray annAfter = "Ann\n\tPassword(********)\n\tRights\n\t\tFile\n\t\t\t&New (Yes)\n\t\t\t&Open (Yes)\n"
                                "\t\t\tPrint" + mark + "\n\t\t\tSave" + mark + "\n\t\tEdit\n\t\t\tCopy (Yes)\n\t\t\tSave" + mark
                                + "\n\t\tExit (Yes)\n\t\tTools\n\t\t\tOptions" + mark + "\n";
    QCOMPARE(shape(*users), annAfter + before.mid(before.indexOf("Bob")));
    for (std::int32_t id : {5, 6, 7})
        QCOMPARE(users->CheckIdForUserNode(ann, id), allowed);
    QVERIFY(users->CheckIdForUserNode(ann, 2)); // kept: a later version may bring it back

    // Nothing more to add: nothing changes.
    const QByteArray once = snapshot(*users);
    // A second run finds nothing missing, returns an empty list and leaves every byte of the
    // template unchanged.
    QVERIFY(users->AddMissingItems(next, ann, allowed).empty());
    QCOMPARE(snapshot(*users), once);
}

// Runs the tests without creating a QApplication. The moc include that follows is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestUserOperations)
#include "tst_useroperations.moc"
