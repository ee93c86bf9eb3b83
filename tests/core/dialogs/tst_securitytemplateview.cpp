// The tree view of a template and its lazy model: rows and texts come from the nodes, and
// the nodes' expansion and selection stay in step with the view, across changes of
// structure too.
#include <Wardwright/imagelist.h>
#include <Wardwright/securitytemplatemodel_p.h>
#include <Wardwright/securitytemplateview.h>
#include "templatefixtures.h"

#include <QApplication>
#include <QImage>

using namespace Fixtures;

// Each test gets two freshly built templates and a shown view from init. Cleanup destroys them
// again, so no top-level widget is left for the next test.
class TestSecurityTemplateView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // m_security is filled first because every AddUserToUserTemplate call below is given it to
        // build the user from.
        buildSecurityTemplate(m_security);
        // Users are added in this order, so the top level reads row 0 Ann, row 1 Bob and row 2 Cy,
        // which the tests index by position.
        for (const char *name : {"Ann", "Bob", "Cy"})
            m_users.AddUserToUserTemplate(m_security, name, "", true, pgUsers);
        m_view = std::make_unique<SecurityTemplateView>();
        m_view->setSecurityTemplate(&m_users);
        m_view->show();
    }

    void cleanup()
    {
        // The view goes before the templates are cleared, so its model never holds nodes that
        // Clear has removed; the check after proves the view was the only top-level widget.
        m_view.reset();
        m_users.Clear();
        m_security.Clear();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void modelShowsTheNodes()
    {
        const SecurityTemplateModel &model = *m_view->templateModel();
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex bob = model.index(1, 0);
        QCOMPARE(bob.data().toString(), u"Bob"_qs);
        // Bob has two children: row 0 is the password node and row 1 is "Rights".
        QCOMPARE(model.rowCount(bob), 2);
        const QModelIndex rights = model.index(1, 0, bob);
        QCOMPARE(rights.data().toString(), u"Rights"_qs);
        QCOMPARE(model.parent(rights), bob);
        // nodeOf maps an index back to the very TTreeNode it shows, here the second child of Bob's
        // node.
        QCOMPARE(SecurityTemplateModel::nodeOf(rights), m_users.GetUserNodeByUserName("Bob")->Item(1));
        // Row 3 is one past the last user, so index answers with an invalid index.
        QVERIFY(!model.index(3, 0).isValid());
        QVERIFY(model.flags(model.index(0, 0, bob)) & Qt::ItemNeverHasChildren); // the password node
        // A change of a node's text shows at once.
        m_users.GetUserNodeByUserName("Bob")->SetText("Bert");
        QCOMPARE(model.index(1, 0).data().toString(), u"Bert"_qs);
    }

    // A node's text shows as a menu shows a caption; editing starts from the stored text.
    void textsShowWithoutAcceleratorMarks_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A single & before a letter is dropped and "&&" stands for one literal "&". For example,
        // "&&&Go" reads "&&" as "&" and then "&G" as a mark, giving "&Go"; a trailing & with
        // nothing after it is dropped.
        QTest::newRow("mark") << u"&New (Yes)"_qs << u"New (Yes)"_qs;
        QTest::newRow("mark inside") << u"E&xit"_qs << u"Exit"_qs;
        QTest::newRow("doubled") << u"Save && Close"_qs << u"Save & Close"_qs;
        QTest::newRow("doubled then mark") << u"&&&Go"_qs << u"&Go"_qs;
        QTest::newRow("at the end") << u"Stop&"_qs << u"Stop"_qs;
        QTest::newRow("none") << u"Zoë"_qs << u"Zoë"_qs;
    }

    void textsShowWithoutAcceleratorMarks()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        TTreeNode *bob = m_users.GetUserNodeByUserName("Bob");
        // The text goes through std::string, so the "Zoë" row also checks that non-ASCII text
        // survives the round trip.
        bob->SetText(stored.toStdString());
        const QModelIndex index = m_view->templateModel()->indexOf(bob);
        // DisplayRole gives the cleaned caption, EditRole gives the raw stored text, and the node
        // itself keeps the raw text unchanged.
        QCOMPARE(index.data(Qt::DisplayRole).toString(), shown);
        QCOMPARE(index.data(Qt::EditRole).toString(), stored);
        QCOMPARE(bob->Text(), stored.toStdString());
    }

    // With an image list, a node without an image keeps the image's room: texts of one
    // level start at the same place whether their nodes have an image or not.
    void nodesWithAndWithoutImageLineUp()
    {
        ImageList images;
        QImage red(16, 16, QImage::Format_RGB32);
        red.fill(Qt::red);
        images.add(red);
        // The image list is set on the template, not on the view; the only image is a red 16×16 at
        // index 0.
        m_users.SetImages(&images);
        TTreeNode *ann = m_users.GetUserNodeByUserName("Ann");
        TTreeNode *bob = m_users.GetUserNodeByUserName("Bob");
        ann->SetText("Same");
        bob->SetText("Same");
        ann->SetImageIndex(0);
        // Both nodes have the same text, so the image index, 0 for Ann and -1 for Bob, is the only
        // thing that differs between them.
        bob->SetImageIndex(-1);
        const SecurityTemplateModel &model = *m_view->templateModel();
        QCOMPARE(m_view->sizeHintForIndex(model.indexOf(bob)), m_view->sizeHintForIndex(model.indexOf(ann)));
        const auto blank = model.indexOf(bob).data(Qt::DecorationRole).value<QIcon>();
        // Bob's decoration is an icon that exists but is fully transparent: the centre pixel of
        // its 16×16 pixmap has alpha 0.
        QCOMPARE(blank.pixmap(16, 16).toImage().pixelColor(8, 8).alpha(), 0);
        // The image list is a local, so it is taken off the template before it goes out of scope.
        m_users.SetImages(nullptr);
    }

    void displayStateFollowsBothWays()
    {
        const SecurityTemplateModel &model = *m_view->templateModel();
        TTreeNode *bob = m_users.GetUserNodeByUserName("Bob");
        // Node to view: expanding the node expands its row.
        bob->Expand();
        QVERIFY(m_view->isExpanded(model.indexOf(bob)));
        // View to node: collapsing the row collapses the node, and the next step shows the same
        // holds for a nested child.
        m_view->collapse(model.indexOf(bob));
        QVERIFY(!bob->Expanded());
        m_view->expand(model.indexOf(bob->Item(1)));
        QVERIFY(bob->Item(1)->Expanded());

        // Selection follows both ways as well, template to current index and back.
        m_users.SetSelected(bob->Item(1));
        QCOMPARE(m_view->currentIndex(), model.indexOf(bob->Item(1)));
        m_view->setCurrentIndex(model.indexOf(bob->Item(0)));
        QCOMPARE(m_users.Selected(), bob->Item(0));
    }

    void displayStateSurvivesAChangeOfStructure()
    {
        const SecurityTemplateModel &model = *m_view->templateModel();
        TTreeNode *cy = m_users.GetUserNodeByUserName("Cy");
        cy->Expand();
        cy->Item(1)->Expand();
        m_users.SetSelected(cy->Item(1)->Item(0));
        // Deleting Ann moves Cy from row 2 to row 1, so the expansion and current index must
        // follow Cy's nodes rather than the old row numbers.
        m_users.DeleteNode(m_users.GetUserNodeByUserName("Ann"));
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(m_view->isExpanded(model.indexOf(cy)));
        QVERIFY(m_view->isExpanded(model.indexOf(cy->Item(1))));
        QCOMPARE(m_view->currentIndex(), model.indexOf(cy->Item(1)->Item(0)));
        // The selected node gone, nothing is selected.
        m_users.DeleteNode(cy);
        // Deleting Cy takes the selected grandchild with it, which clears the current index in the
        // view and the selection in the template.
        QVERIFY(!m_view->currentIndex().isValid());
        QVERIFY(!m_users.Selected());
    }

private:
    // The template the users are built from; m_users is the one the view shows.
    TgkSecurityTemplate m_security;
    TgkSecurityTemplate m_users;
    // Held in a unique_ptr so that cleanup can destroy the view at a chosen point, before the
    // templates are cleared.
    std::unique_ptr<SecurityTemplateView> m_view;
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot as a test.
QTEST_MAIN(TestSecurityTemplateView)
#include "tst_securitytemplateview.moc"
