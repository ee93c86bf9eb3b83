/*
 * Checks how TgkSecurityTemplate sorts nodes into TNodeType values and which predefined group it
 * reports, both for a small security template and for a user template built from it. initTestCase
 * fills two shared templates once, before every test. Those are a four-node security template and
 * a user template whose users copy its rights. Each data-driven test names a user and a node kind,
 * and nodeOf turns that pair into a node by fixed child positions. The test then compares the
 * type, together with the user name and password that the classifier writes back through its
 * output parameters.
 */
#include <Wardwright/gkSecurityTemplate.h>
#include "templatefixtures.h"

#include <QTest>

#include <memory>

using namespace Wardwright;
using namespace Fixtures;

Q_DECLARE_METATYPE(Wardwright::TNodeType)

namespace {

// The nodes of one user, as the rows name them.
enum Kind { User, Password, Rights, Category, Leaf, NegativeLeaf };

// Finds a node by its place under a user: the password node is the user's first child and Rights
// its second. Category, leaf and negative leaf follow from the order in which
// buildSmallSecurityTemplate adds them. Any kind past Leaf falls to the default branch and yields
// the negative leaf, so NegativeLeaf needs no case of its own.
TTreeNode *nodeOf(TTreeNode *user, int kind)
{
    switch (kind) {
    case User: return user;
    case Password: return user->Item(0);
    case Rights: return user->Item(1);
    case Category: return user->Item(1)->Item(0);
    case Leaf: return user->Item(1)->Item(0)->Item(0);
    default: return user->Item(1)->Item(1);
    }
}

// User / File / &New (1) and a leaf with a negative ID.
void buildSmallSecurityTemplate(TgkSecurityTemplate &t)
{
    // The pre-order positions are User 0, File 1, &New 2 and Negative 3, and
    // securityTemplateNodes_data names nodes by these numbers.
    TTreeNode *root = addNode(t, nullptr, "User", 0, 0);
    addLeaf(t, addCategory(t, root, "File"), "&New", 1);
    // Added under the root after File, so in a user it becomes the second child of Rights, which
    // nodeOf reads as NegativeLeaf.
    addLeaf(t, root, "Negative", -5);
}

} // namespace

class TestNodeClassification : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void userTemplateNodes_data();
    void userTemplateNodes();
    void selectedNodeAndOutputsLeftAlone();
    void securityTemplateNodes_data();
    void securityTemplateNodes();
    void versionZeroNodes_data();
    void versionZeroNodes();

private:
    // Shared by all tests and never rebuilt, so a test that changes state must restore it;
    // selectedNodeAndOutputsLeftAlone resets the selection to null for that reason.
    TgkSecurityTemplate security;
    // Holds users g0 to g5, each with the group of its number, then one user added from an empty
    // template, then three users with pgNone that versionZeroNodes reads.
    TgkSecurityTemplate users;
};

void TestNodeClassification::initTestCase()
{
    buildSmallSecurityTemplate(security);
    // Group numbers 0 to 5 are cast straight to TPredefinedGroup, and the user name carries the
    // number so that tests can find the user again with GetUserNodeByUserName.
    for (int group = 0; group <= 5; ++group)
        users.AddUserToUserTemplate(security, "g" + std::to_string(group), "secret", true,
                                    TPredefinedGroup(group));
    // Added from an empty template, this user gets a Rights node with no children.
    users.AddUserToUserTemplate(TgkSecurityTemplate(), "no rights", "", true, pgUsers);
    // Two of these spellings differ only in case, so versionZeroNodes can show that the name check
    // tells them apart.
    for (const char *name : {"Supervisor", "supervisor", "Alice"})
        users.AddUserToUserTemplate(security, name, "pw", true, pgNone);
}

void TestNodeClassification::userTemplateNodes_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("kind");
    QTest::addColumn<TNodeType>("expected");

    // Labels indexed by Kind, used only in row names such as "group 3, leaf".
    const char *kinds[] = {"user", "password", "Rights", "category", "leaf", "negative leaf"};
    // One line per group, one column per kind.
    const TNodeType expected[6][6] = {
        {ntNone, ntPassword, ntIntermediate, ntIntermediate, ntNone, ntIntermediate},
        {ntUserRegular, ntPassword, ntIntermediate, ntIntermediate, ntUserLeave, ntIntermediate},
        {ntUserRegular, ntPassword, ntIntermediate, ntIntermediate, ntPowerUserLeave, ntIntermediate},
        {ntSupervisor, ntPassword, ntIntermediate, ntIntermediate, ntSupervisorLeave, ntIntermediate},
        {ntSupervisorUser, ntPassword, ntIntermediate, ntIntermediate, ntNone, ntIntermediate},
        {ntNone, ntPassword, ntIntermediate, ntIntermediate, ntNone, ntIntermediate},
    };
    // Makes 36 rows, 6 groups times 6 kinds, each expecting expected[group][kind]; for example
    // group 2 with kind Leaf expects ntPowerUserLeave.
    for (int group = 0; group <= 5; ++group)
        for (int kind = User; kind <= NegativeLeaf; ++kind)
            QTest::addRow("group %d, %s", group, kinds[kind]) << group << kind << expected[group][kind];
}

void TestNodeClassification::userTemplateNodes()
{
    QFETCH(int, group);
    QFETCH(int, kind);
    QFETCH(TNodeType, expected);

    TTreeNode *user = users.GetUserNodeByUserName("g" + std::to_string(group));
    TTreeNode *node = nodeOf(user, kind);
    // Both outputs start as "unchanged" so the checks below can tell a written value from one left
    // alone.
    std::string userName = "unchanged", password = "unchanged";
    QCOMPARE(users.GetNodeType(node, userName, password), expected);
    // Every node of a user reports that user's group, not only the user node.
    QCOMPARE(int(users.GetNodeTypePredefinedGroup(node)), group);

    // Only the user node and the password node report name and password.
    const std::string stored = users.GetPasswordFromUserTreeNode(user);
    // kind <= Password relies on User and Password being the first two enumerators.
    QCOMPARE(userName, kind <= Password ? std::string(user->Text()) : std::string("unchanged"));
    // The user node writes an empty password, while the password node writes the value stored on
    // the user.
    QCOMPARE(password, kind == User ? std::string() : kind == Password ? stored : std::string("unchanged"));
}

void TestNodeClassification::selectedNodeAndOutputsLeftAlone()
{
    std::string userName = "unchanged", password = "unchanged";
    // Nothing is selected yet, since initTestCase never selects.
    QCOMPARE(users.GetSelectedNodeType(userName, password), ntNone);
    users.SetSelected(nodeOf(users.GetUserNodeByUserName("g1"), Leaf));
    QCOMPARE(users.GetSelectedNodeType(userName, password), ntUserLeave);
    QCOMPARE(userName, std::string("unchanged"));
    QCOMPARE(password, std::string("unchanged"));
    // Restores the shared template for the tests that follow.
    users.SetSelected(nullptr);

    // A Rights node without children sits where a password node does.
    TTreeNode *rights = users.GetUserNodeByUserName("no rights")->Item(1);
    // A Rights node without children classifies as ntPassword and writes the user's name and the
    // empty password it was added with.
    QCOMPARE(users.GetNodeType(rights, userName, password), ntPassword);
    QCOMPARE(userName, std::string("no rights"));
    QCOMPARE(password, std::string());

    // A null node gives ntNone and pgNone.
    QCOMPARE(users.GetNodeType(nullptr, userName, password), ntNone);
    QCOMPARE(users.GetNodeTypePredefinedGroup(nullptr), pgNone);
}

void TestNodeClassification::securityTemplateNodes_data()
{
    QTest::addColumn<int>("position"); // -1: no node
    QTest::addColumn<TNodeType>("expected");
    QTest::newRow("no node") << -1 << ntNone;
    QTest::newRow("root") << 0 << ntUserRegular;
    QTest::newRow("category") << 1 << ntIntermediate;
    QTest::newRow("checkable leaf") << 2 << ntUserLeave;
    QTest::newRow("negative ID") << 3 << ntIntermediate;
}

void TestNodeClassification::securityTemplateNodes()
{
    QFETCH(int, position);
    QFETCH(TNodeType, expected);
    // Position -1 stands for a null node, which classifies as ntNone; the other positions are the
    // pre-order numbers of buildSmallSecurityTemplate.
    QCOMPARE(security.GetNodeTypeSecurityTemplate(position < 0 ? nullptr : security.Item(position)),
             expected);
}

void TestNodeClassification::versionZeroNodes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("kind");
    QTest::addColumn<TNodeType>("expected");

    for (const char *name : {"Supervisor", "supervisor", "Alice"}) {
        // Only the exact spelling "Supervisor" gets the supervisor types; "supervisor" and "Alice"
        // get the regular ones.
        const bool supervisor = QByteArray(name) == "Supervisor";
        QTest::addRow("%s, user", name) << name << int(User) << (supervisor ? ntSupervisor : ntUserRegular);
        QTest::addRow("%s, password", name) << name << int(Password) << ntPassword;
        QTest::addRow("%s, category", name) << name << int(Category) << ntIntermediate;
        QTest::addRow("%s, leaf", name) << name << int(Leaf) << (supervisor ? ntSupervisorLeave : ntUserLeave);
        QTest::addRow("%s, negative leaf", name) << name << int(NegativeLeaf) << ntIntermediate;
    }
}

void TestNodeClassification::versionZeroNodes()
{
    QFETCH(QString, user);
    QFETCH(int, kind);
    QFETCH(TNodeType, expected);

    TTreeNode *userNode = users.GetUserNodeByUserName(user.toStdString());
    std::string userName = "unchanged", password = "unchanged";
    QCOMPARE(users.GetNodeTypeVersionCompatibility(nodeOf(userNode, kind), userName, password), expected);
    // Only the user and password nodes write the name; the password output is not compared in this
    // test.
    QCOMPARE(userName, kind <= Password ? user.toStdString() : std::string("unchanged"));
}

QTEST_APPLESS_MAIN(TestNodeClassification)
#include "tst_nodeclassification.moc"
