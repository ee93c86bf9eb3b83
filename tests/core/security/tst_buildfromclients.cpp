// Building the security template from the clients' secured actions, and unique IDs for
// new actions.
#include <Wardwright/exception.h>
#include <Wardwright/form.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/gkStringItems.h>
#include <Wardwright/imagelist.h>
#include "templatefixtures.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>

#include <limits>
#include <memory>
#include <unordered_map>

using namespace Wardwright;
using Fixtures::shape;
using Fixtures::snapshot;

namespace {

// One secured action as addList makes it. Rows that give only a category and a caption keep
// imageIndex -1 (no image) and securityId 0, which the build numbers itself.
struct ActionRow
{
    // Slash-separated path of category levels. In the shapes tests "Security/Services/Checks"
    // gives three levels under the root, and an empty category puts the action straight under the
    // root.
    QString category;
    QString caption;
    int imageIndex = -1;
    std::int32_t securityId = 0;
};
using ListRows = QList<ActionRow>;

// Solid images of distinct colours, so that a test can tell where each one ended up.
QByteArray recordCaption(const TTreeNode *node)
{
    // The record's Caption is copied through a string_view of known size, so no terminating NUL is
    // needed. It can differ from the node's Text: a 45-character caption is held whole in the text
    // but cut to 40 here.
    const std::string_view text = node->Record().Caption.View();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Image n is filled with the colour (10n, 200-10n, 100); for example n = 3 gives (30, 170, 100),
// so images made from different small n compare unequal.
QImage solid(int n)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(10 * n, 200 - 10 * n, 100));
    return image;
}

// The leaves below the root as lines "text id image", in pre-order.
QStringList leaves(const TgkSecurityTemplate &t)
{
    QStringList out;
    // Walks the template in position order, which is pre-order for this tree.
    for (int i = 0; i < t.Count(); ++i) {
        const TTreeNode *node = t.Item(i);
        // Level() > 0 leaves out the root, even when it has no children (as in
        // noClientGivesTheRootAlone). A line reads for example "New 1 11".
        if (!node->HasChildren() && node->Level() > 0)
            out << QStringLiteral("%1 %2 %3")
                       .arg(QString::fromUtf8(node->Text()))
                       .arg(node->Record().SecurityId)
                       .arg(node->ImageIndex());
    }
    return out;
}

// The tree the build must give, made with the category lookup as plainly stated: a search
// of the whole tree from the last position to the first. Each record's NodeIndex is the
// node's position when it was made.
void referenceBuild(const QList<ListRows> &visited, TgkSecurityTemplate &t,
                    std::unordered_map<const TTreeNode *, int> &madeAt)
{
    // Stores each node's AbsoluteIndex at the moment it is made. A later insertion in front of the
    // node shifts its position but not the stored value, and that stored value is what the build's
    // NodeIndex must match.
    const auto add = [&](TTreeNode *parent, const std::string &text) {
        TTreeNode *node = t.AddChild(parent, text);
        madeAt[node] = node->AbsoluteIndex();
        return node;
    };
    // The root is always made first, at position 0, and every path starts from it.
    TTreeNode *root = add(nullptr, "User");
    for (const ListRows &list : visited) {
        for (const ActionRow &action : list) {
            const std::string category = action.category.toStdString();
            TTreeNode *parent = root;
            // Levels count from 1. GetStringItem yields the level-th item of the path, and the
            // first empty item ends the walk, so "A//B" stops after A and an empty category leaves
            // the parent at the root.
            for (int level = 1;; ++level) {
                const std::string item = GetStringItem(category, level, '/');
                if (item.empty())
                    break;
                TTreeNode *found = nullptr;
                // Searches from the highest position down and matches only on level and text, not
                // on parent. "B/X" after "A/X" therefore finds A's X, and a leaf of the same text
                // at that level also counts as a category.
                for (int i = t.Count() - 1; i >= 0 && !found; --i)
                    if (t.Item(i)->Level() == level && t.Item(i)->Text() == item)
                        found = t.Item(i);
                // A missing level is made under the parent found so far, and becomes the parent of
                // the next level.
                parent = found ? found : add(parent, item);
            }
            // The caption always gets a new leaf, even when a node with the same text already
            // exists.
            add(parent, action.caption.toStdString());
        }
    }
}

} // namespace

class TestBuildFromClients : public QObject
{
    Q_OBJECT

    std::unique_ptr<Form> form;
    // Parented to form, so resetting form in cleanup deletes the component with the lists.
    TgkSecurity *security = nullptr;

    // A secured list registered with the component; images: how many the list's own image
    // list holds, -1 for none.
    TgkActionList *addList(const ListRows &entries, int images = -1)
    {
        // Every list, image list and action is parented to form and goes when form is reset.
        auto *list = new TgkActionList(form.get());
        // The default of -1 leaves the list without any image list. This differs from an image
        // list with zero images.
        if (images >= 0) {
            auto *imageList = new ImageList(form.get());
            for (int i = 0; i < images; ++i)
                imageList->add(solid(form->componentCount() + i));
            list->setImages(imageList);
        }
        for (const ActionRow &a : entries) {
            auto *action = new TgkAction(form.get());
            action->setCategory(a.category);
            action->setCaption(a.caption);
            action->setImageIndex(a.imageIndex);
            action->SetSecurityId(a.securityId);
            action->setActionList(list);
        }
        // Registration comes after all actions are attached. The order of registration matters:
        // the build visits the list registered last first.
        list->SeTqnSecurityObject(security);
        return list;
    }

    // IDs in list order, only of TgkAction entries. qobject_cast skips plain Actions, which carry
    // no SecurityId.
    static QList<std::int32_t> ids(const TgkActionList *list)
    {
        QList<std::int32_t> out;
        for (Action *action : list->actions())
            if (auto *secured = qobject_cast<TgkAction *>(action))
                out << secured->SecurityId();
        return out;
    }

    // Without keepIds, every action is renumbered from 1 in visit order. With it,
    // soForceIDFromClients keeps the IDs the actions already carry and numbers only the zeros.
    void build(bool keepIds = false)
    {
        if (keepIds)
            security->SetOptions(security->Options() | gkSecurity::soForceIDFromClients);
        // Builds into the component's own template and image list, with the same arguments that
        // duplicatesChangeNothing passes directly.
        QVERIFY(security->DoBuildSecurityTemplateFromClients(security->SecurityTemplate(), security->Images()));
    }

private slots:
    void init()
    {
        // A fresh form and component for each test, so no registration or image carries over.
        form = std::make_unique<Form>();
        security = new TgkSecurity(form.get());
    }

    void cleanup()
    {
        // Deleting form deletes every component parented to it. The check then confirms that no
        // top-level widget outlived the test.
        form.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void noClientGivesTheRootAlone()
    {
        // One image is present before the build, but none is left after it: the build empties the
        // list and, with no client, adds no icons.
        security->Images().add(solid(1));
        build();
        const TgkSecurityTemplate &t = security->SecurityTemplate();
        QCOMPARE(shape(t), QByteArray("User\n"));
        const TSecurityNodeData &root = t.Item(0)->Record();
        QCOMPARE(recordCaption(t.Item(0)), QByteArray());
        QCOMPARE(root.ImageIndex, 0);
        QCOMPARE(t.Item(0)->ImageIndex(), 0);
        QCOMPARE(t.Item(0)->SelectedIndex(), 0);
        QCOMPARE(security->Images().count(), 0);
    }

    void fileOpenCut()
    {
        // The list's own images are 0..7. After the five resource icons they land at 5..12, so
        // New's 6 becomes 11, Open's 7 becomes 12 and Cut's 0 becomes 5.
        TgkActionList *list = addList({{"File", "New", 6}, {"File", "Open", 7}, {"Edit", "Cut", 0}}, 8);
        const ImageList &own = *list->images();
        build();

        const TgkSecurityTemplate &t = security->SecurityTemplate();
        QCOMPARE(shape(t), QByteArray("User\n\tFile\n\t\tNew\n\t\tOpen\n\tEdit\n\t\tCut\n"));
        QCOMPARE(ids(list), QList<std::int32_t>({1, 2, 3}));
        QCOMPARE(leaves(t), QStringList({"New 1 11", "Open 2 12", "Cut 3 5"}));

        // Records: IDs on the leaves only, captions from the texts, positions when made,
        // category image 2; the selected image follows the image.
        struct Expected { int id; const char *caption; int nodeIndex; int image; };
        // The root takes image 0 and the categories image 2, the positions of TUSER and TCATEGORY
        // in the icons below. Only leaves carry IDs, numbered 1..3 in visit order.
        const Expected expected[] = {{0, "", 0, 0}, {0, "File", 1, 2}, {1, "New", 2, 11},
                                     {2, "Open", 3, 12}, {0, "Edit", 4, 2}, {3, "Cut", 5, 5}};
        for (int i = 0; i < t.Count(); ++i) {
            const TSecurityNodeData &r = t.Item(i)->Record();
            QCOMPARE(r.SecurityId, expected[i].id);
            QCOMPARE(recordCaption(t.Item(i)), QByteArray(expected[i].caption));
            QCOMPARE(r.NodeIndex, expected[i].nodeIndex);
            QCOMPARE(r.ImageIndex, expected[i].image);
            QCOMPARE(int(r.Granted), 0);
            QCOMPARE(t.Item(i)->SelectedIndex(), expected[i].image);
        }

        // The five icons from the resources, then the list's own images.
        ImageList &images = security->Images();
        // 5 icons plus the list's 8 images gives 13.
        QCOMPARE(images.count(), 5 + own.count());
        QVERIFY(!images.isMasked());
        const char *icons[] = {"TUSER", "THAND", "TCATEGORY", "TPASSWORD", "TCHECKABLE"};
        for (int i = 0; i < 5; ++i) {
            // Each icon is read from the Qt resources as BMP and compared after conversion to
            // RGB32, the format the component's list is checked in.
            const QImage icon(QStringLiteral(":/wardwright/") + QLatin1String(icons[i]), "BMP");
            QCOMPARE(icon.size(), QSize(16, 16));
            QCOMPARE(images.bitmap(i), icon.convertToFormat(QImage::Format_RGB32));
        }
        for (int i = 0; i < own.count(); ++i)
            QCOMPARE(images.bitmap(5 + i), own.bitmap(i));
    }

    // Made order: User 0, File 1, Open 2, Edit 3, Cut 4, then New at 3 in front of Edit. Tree
    // order is User, File, Open, New, Edit, Cut, which gives NodeIndex 0,1,2,3,3,4.
    void nodeIndexIsThePositionWhenMade()
    {
        // New, made last at position 3, lands in front of Edit and Cut; their NodeIndex
        // keeps the positions they were made at.
        addList({{"File", "Open"}, {"Edit", "Cut"}, {"File", "New"}});
        build();
        const TgkSecurityTemplate &t = security->SecurityTemplate();
        QCOMPARE(shape(t), QByteArray("User\n\tFile\n\t\tOpen\n\t\tNew\n\tEdit\n\t\tCut\n"));
        QList<int> nodeIndexes;
        for (int i = 0; i < t.Count(); ++i)
            nodeIndexes << t.Item(i)->Record().NodeIndex;
        QCOMPARE(nodeIndexes, QList<int>({0, 1, 2, 3, 3, 4}));
    }

    void keptIds_data()
    {
        QTest::addColumn<QList<std::int32_t>>("carried");
        QTest::addColumn<QList<std::int32_t>>("given");

        // Each row is consistent with a zero taking the lowest positive ID that no action carries:
        // {5,0,7} gives 1, {1,0,2} gives 3, {-4,0,1} gives 2.
        QTest::newRow("5 0 7") << QList<std::int32_t>{5, 0, 7} << QList<std::int32_t>{5, 1, 7};
        QTest::newRow("1 0 2") << QList<std::int32_t>{1, 0, 2} << QList<std::int32_t>{1, 3, 2};
        QTest::newRow("zeros never clash") << QList<std::int32_t>{0, 0, 0} << QList<std::int32_t>{1, 2, 3};
        QTest::newRow("negative kept") << QList<std::int32_t>{-4, 0, 1} << QList<std::int32_t>{-4, 2, 1};
    }

    void keptIds()
    {
        QFETCH(QList<std::int32_t>, carried);
        QFETCH(QList<std::int32_t>, given);
        ListRows entries;
        for (std::int32_t id : carried)
            entries << ActionRow{QString(), QStringLiteral("A%1").arg(entries.size()), -1, id};
        TgkActionList *list = addList(entries);
        build(true);
        QCOMPARE(ids(list), given);
        QList<std::int32_t> onLeaves;
        // Starts at 1 to pass the root. With no categories, every other node is a leaf in action
        // order.
        for (int i = 1; i < security->SecurityTemplate().Count(); ++i)
            onLeaves << security->SecurityTemplate().Item(i)->Record().SecurityId;
        QCOMPARE(onLeaves, given);
    }

    void withoutTheOptionEveryActionIsRenumbered()
    {
        // Without the option, the duplicate 5s raise nothing. The second list, visited first,
        // takes 1, and the first list takes 2 and 3.
        TgkActionList *first = addList({{"", "a", -1, 5}, {"", "b", -1, 5}});
        TgkActionList *second = addList({{"", "c", -1, 1}});
        build();
        // The list registered last is visited first.
        QCOMPARE(ids(second), QList<std::int32_t>({1}));
        QCOMPARE(ids(first), QList<std::int32_t>({2, 3}));
    }

    void duplicatesChangeNothing_data()
    {
        QTest::addColumn<bool>("sameList");
        QTest::newRow("in one list") << true;
        QTest::newRow("in two lists") << false;
    }

    void duplicatesChangeNothing()
    {
        QFETCH(bool, sameList);
        // Either both of the first list's actions carry 4, or one carries 4 in each list; the
        // other actions carry 0, which never clashes.
        TgkActionList *first = addList({{"File", "New", 0, 4}, {"File", "Open", 0, sameList ? 4 : 0}});
        TgkActionList *second = addList({{"Edit", "Cut", 0, sameList ? 0 : 4}}, 1);

        TgkSecurityTemplate &t = security->SecurityTemplate();
        // The template is prefilled and snapshotted, to show that a refused build leaves it
        // exactly as it was.
        Fixtures::buildSecurityTemplate(t);
        const QByteArray before = snapshot(t);
        // One image is added so the check can see the image list was not emptied either.
        security->Images().add(solid(3));
        security->SetOptions(security->Options() | gkSecurity::soForceIDFromClients);

        try {
            // The result is ignored; only the exception is expected.
            security->DoBuildSecurityTemplateFromClients(t, security->Images());
            QFAIL("the duplicate went unnoticed");
        } catch (const Exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), u"Duplicate Security ID Found. Cannot Continue. Please correct."_qs);
        }
        QCOMPARE(snapshot(t), before);
        QCOMPARE(security->Images().count(), 1);
        QCOMPARE(security->Images().bitmap(0), solid(3));
        // The actions keep the IDs they had, and none is renumbered.
        QCOMPARE(ids(first), QList<std::int32_t>({4, sameList ? 4 : 0}));
        QCOMPARE(ids(second), QList<std::int32_t>({sameList ? 0 : 4}));
    }

    void shapes_data()
    {
        QTest::addColumn<ListRows>("actions");
        QTest::addColumn<QByteArray>("tree");

        QTest::newRow("nested path") << ListRows{{"Security/Services/Checks", "Run"}}
                                     << QByteArray("User\n\tSecurity\n\t\tServices\n\t\t\tChecks\n\t\t\t\tRun\n");
        // Items are trimmed, so " File / Recent " and "File/Recent" meet and both leaves hang
        // under one Recent.
        QTest::newRow("items trimmed") << ListRows{{" File / Recent ", "One"}, {"File/Recent", "Two"}}
                                       << QByteArray("User\n\tFile\n\t\tRecent\n\t\t\tOne\n\t\t\tTwo\n");
        QTest::newRow("empty item ends the path") << ListRows{{"A//B", "Go"}} << QByteArray("User\n\tA\n\t\tGo\n");
        // "/A" starts with an empty item, so its path ends at once and Quit hangs under the root.
        QTest::newRow("no category hangs under the root")
            << ListRows{{"", "Exit"}, {"/A", "Quit"}} << QByteArray("User\n\tExit\n\tQuit\n");
        // The level-2 lookup for X finds A's X, so Two goes there and B stays without children.
        QTest::newRow("A/X then B/X") << ListRows{{"A/X", "One"}, {"B/X", "Two"}}
                                      << QByteArray("User\n\tA\n\t\tX\n\t\t\tOne\n\t\t\tTwo\n\tB\n");
        // The leaf File at level 1 is found as the category for Open, so Open hangs under it.
        QTest::newRow("a leaf becomes a category") << ListRows{{"", "File"}, {"File", "Open"}}
                                                   << QByteArray("User\n\tFile\n\t\tOpen\n");
        // Texts are compared case-sensitively, so File and file are two categories.
        QTest::newRow("letter case counts") << ListRows{{"File", "Open"}, {"file", "Close"}}
                                            << QByteArray("User\n\tFile\n\t\tOpen\n\tfile\n\t\tClose\n");
        // X under B is made after X under A but stands behind it: the highest position,
        // not the latest made, answers the lookup.
        QTest::newRow("highest position wins")
            << ListRows{{"A", "a1"}, {"B", "X"}, {"A", "X"}, {"A/X", "Z"}}
            << QByteArray("User\n\tA\n\t\ta1\n\t\tX\n\tB\n\t\tX\n\t\t\tZ\n");
    }

    void shapes()
    {
        QFETCH(ListRows, actions);
        QFETCH(QByteArray, tree);
        addList(actions);
        build();
        QCOMPARE(shape(security->SecurityTemplate()), tree);
    }

    // Texts the tree text cannot carry are cleaned, so that the template, and a user's copy
    // of it, read back the same after a restart.
    void textsAreCleanedToReadBackTheSame_data()
    {
        QTest::addColumn<ListRows>("actions");
        QTest::addColumn<QByteArray>("tree");

        // Each control character becomes one blank: CR LF gives two blanks, and NUL and DEL each
        // give one.
        QTest::newRow("LF in a caption") << ListRows{{"", "Save\nAll"}} << QByteArray("User\n\tSave All\n");
        QTest::newRow("CR LF in a caption") << ListRows{{"", "Save\r\nAll"}} << QByteArray("User\n\tSave  All\n");
        QTest::newRow("NUL in a caption")
            << ListRows{{"", QString::fromUtf8("Save\0All", 8)}} << QByteArray("User\n\tSave All\n");
        QTest::newRow("DEL in a caption") << ListRows{{"", "Save\x7f"}} << QByteArray("User\n\tSave \n");
        // Blanks, tabs and LFs at the start are removed rather than turned into blanks, while a
        // blank at the end stays.
        QTest::newRow("leading blank") << ListRows{{"", " Save"}} << QByteArray("User\n\tSave\n");
        QTest::newRow("leading tab and blank") << ListRows{{"", "\t Save"}} << QByteArray("User\n\tSave\n");
        QTest::newRow("leading LF") << ListRows{{"", "\nSave"}} << QByteArray("User\n\tSave\n");
        QTest::newRow("trailing blank stays") << ListRows{{"", "Save "}} << QByteArray("User\n\tSave \n");
        // A leaf without text would give users' copies the text " (Yes)", read back as a level.
        QTest::newRow("empty caption, no name") << ListRows{{"", ""}} << QByteArray("User\n\tAction 1\n");
        // A caption of blanks counts as empty and gets the same "Action 1" as an empty one.
        QTest::newRow("blank caption, no name") << ListRows{{"", "  "}} << QByteArray("User\n\tAction 1\n");
        // Categories are cleaned the same way as captions, so "File\nOld" becomes the level text
        // "File Old".
        QTest::newRow("LF in a category")
            << ListRows{{"File\nOld/Recent", "Open"}} << QByteArray("User\n\tFile Old\n\t\tRecent\n\t\t\tOpen\n");
    }

    void textsAreCleanedToReadBackTheSame()
    {
        QFETCH(ListRows, actions);
        QFETCH(QByteArray, tree);
        addList(actions);
        build();
        TgkSecurityTemplate &t = security->SecurityTemplate();
        QCOMPARE(shape(t), tree);

        TgkSecurityTemplate users;
        // A user's copy for Ann with an empty password and the supervisor group. Both it and the
        // template must read back unchanged after SaveToStreamSecurity and LoadFromStreamSecurity.
        users.AddUserToUserTemplate(t, "Ann", "", true, pgSupervisor);
        for (TgkSecurityTemplate *written : {&t, &users}) {
            TgkSecurityTemplate read;
            read.LoadFromStreamSecurity(written->SaveToStreamSecurity());
            QCOMPARE(snapshot(read), snapshot(*written));
        }
        // Each row has one action, numbered 1, and the user's node holds that ID.
        QVERIFY(users.CheckIdForUserNode(users.Item(0), 1));
    }

    void emptyCaptionTakesTheActionName()
    {
        TgkActionList *list = addList({{"File", ""}});
        // With an empty caption, the action's name becomes the leaf text.
        list->action(0)->setName(u"actSave"_qs);
        build();
        QCOMPARE(shape(security->SecurityTemplate()), QByteArray("User\n\tFile\n\t\tactSave\n"));
    }

    void longCaptionKeepsItsTextWhole()
    {
        const QString caption = QString(45, QChar(u'c'));
        addList({{"", caption}});
        build();
        const TTreeNode *leaf = security->SecurityTemplate().Item(1);
        QCOMPARE(QString::fromUtf8(leaf->Text()), caption);
        // The tree text keeps all 45 characters, while the record's caption holds 40.
        QCOMPARE(recordCaption(leaf), QByteArray(40, 'c'));
    }

    void plainActionsAreSkipped()
    {
        TgkActionList *list = addList({{"", "Secured"}});
        // A plain Action on a secured list is left out of the tree.
        auto *plain = new Action(form.get());
        plain->setCaption(u"Plain"_qs);
        plain->setActionList(list);
        build();
        QCOMPARE(shape(security->SecurityTemplate()), QByteArray("User\n\tSecured\n"));
    }

    void imageOffsets()
    {
        // Registered first, visited last; then one without image list; registered last,
        // visited first.
        TgkActionList *last = addList({{"", "c0", 0}, {"", "c2", 2}}, 3);
        // This list has no image list, so b0's index 0 becomes -1.
        addList({{"", "b0", 0}});
        // Visited first, so its images sit at 5..7 and a1's 1 becomes 6. An index of -1 stays -1,
        // and IDs run 1..5 in visit order.
        TgkActionList *first = addList({{"", "a1", 1}, {"", "none", -1}}, 3);
        build();

        QCOMPARE(leaves(security->SecurityTemplate()),
                 QStringList({"a1 1 6", "none 2 -1", "b0 3 -1", "c0 4 8", "c2 5 10"}));
        ImageList &images = security->Images();
        // 5 icons plus two lists of 3 images each gives 11.
        QCOMPARE(images.count(), 11);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(images.bitmap(5 + i), first->images()->bitmap(i));
            QCOMPARE(images.bitmap(8 + i), last->images()->bitmap(i));
        }
    }

    void firstListWithoutImagesStillGetsTheIcons()
    {
        addList({{"", "a", 0}});
        build();
        // A visited list without images still brings the five icons, and its leaf's index 0
        // becomes -1.
        QCOMPARE(security->Images().count(), 5);
        QCOMPARE(leaves(security->SecurityTemplate()), QStringList({"a 1 -1"}));
    }

    // Random lists and paths over a small alphabet, so that texts meet at every level
    // and leaves turn into categories, against the plainly stated lookup.
    void sameTreeAsThePlainLookup()
    {
        // The empty item ends a path early, and " A" adds a leading blank. Captions are drawn only
        // from the first three items, so they meet category texts.
        const QStringList items = {"A", "B", "X", "", " A"};
        // 200 fixed seeds give repeatable runs. Replacing form each time deletes the previous
        // component and lists.
        for (quint32 seed = 1; seed <= 200; ++seed) {
            QRandomGenerator random(seed);
            form = std::make_unique<Form>();
            security = new TgkSecurity(form.get());
            QList<ListRows> registered;
            // 1 to 3 lists of 0 to 29 actions each, with paths of 0 to 3 items.
            const int lists = random.bounded(1, 4);
            for (int l = 0; l < lists; ++l) {
                ListRows entries;
                const int actions = random.bounded(0, 30);
                for (int a = 0; a < actions; ++a) {
                    QStringList path;
                    for (int depth = random.bounded(0, 4); depth > 0; --depth)
                        path << items[random.bounded(int(items.size()))];
                    entries << ActionRow{path.join(u'/'), items[random.bounded(3)]};
                }
                addList(entries);
                registered << entries;
            }
            build();

            TgkSecurityTemplate expected;
            std::unordered_map<const TTreeNode *, int> madeAt;
            // The lists are reversed because the build visits the last registered list first.
            referenceBuild(QList<ListRows>(registered.rbegin(), registered.rend()), expected, madeAt);
            const TgkSecurityTemplate &built = security->SecurityTemplate();
            QVERIFY2(shape(built) == shape(expected), qPrintable(QStringLiteral("seed %1").arg(seed)));
            // Nodes are paired by position, and each built NodeIndex must equal the position its
            // reference twin had when it was made.
            for (int i = 0; i < built.Count(); ++i)
                QVERIFY2(built.Item(i)->Record().NodeIndex == madeAt[expected.Item(i)],
                         qPrintable(QStringLiteral("seed %1, node %2").arg(seed).arg(i)));
        }
    }

    void uniqueId_data()
    {
        QTest::addColumn<QList<std::int32_t>>("carried");
        // A nonzero templateId puts a root with one leaf carrying that ID into the template.
        QTest::addColumn<std::int32_t>("templateId"); // 0: an empty template
        QTest::addColumn<std::int32_t>("expected");

        const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
        QTest::newRow("above actions and template") << QList<std::int32_t>{3, 9} << 12 << 13;
        QTest::newRow("nothing at all") << QList<std::int32_t>{} << 0 << 1;
        QTest::newRow("actions above the template") << QList<std::int32_t>{20, 9} << 12 << 21;
        QTest::newRow("negative IDs only") << QList<std::int32_t>{-5} << 0 << 1;
        // The rows fit one more than the highest ID among actions and template, with 1 when none
        // is positive. The row holding the largest int32 gives 4, one above the highest of the
        // others.
        QTest::newRow("an action holds the highest ID") << QList<std::int32_t>{highest, 1, 3} << 2 << 4;
    }

    void uniqueId()
    {
        QFETCH(QList<std::int32_t>, carried);
        QFETCH(std::int32_t, templateId);
        QFETCH(std::int32_t, expected);
        ListRows entries;
        for (std::int32_t id : carried)
            entries << ActionRow{QString(), QString(), -1, id};
        addList(entries);
        if (templateId) {
            TgkSecurityTemplate &t = security->SecurityTemplate();
            Fixtures::addLeaf(t, Fixtures::addNode(t, nullptr, "User", 0, 0), "Item", templateId);
        }
        // Called without a build; the template holds only what the fixture added.
        QCOMPARE(security->GenerateUniqueSecurityId(), expected);
    }
};

QTEST_MAIN(TestBuildFromClients)
#include "tst_buildfromclients.moc"
