// The Security Template Designer on a security component made in code: the questions,
// the node actions and their enabling, the Security ID box, renaming in place, drag and
// drop, and what OK and Cancel leave in the component.
//
// With WARDWRIGHT_SCREENSHOT set to a folder, the test also saves a picture of the designer
// on the demo's 31-node template there.
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <Wardwright/action.h>
#include <Wardwright/edit.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecEdit.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/label.h>
#include <Wardwright/platformclasses_p.h>
#include <Wardwright/securityclasses.h>
#include <Wardwright/securitytemplatemodel_p.h>
#include <Wardwright/securitytemplateview.h>
#include <Wardwright/speedbutton.h>
#include <Wardwright/toolbar.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Wardwright;
using Step = std::function<void(TgkSecurityTemplateEditor &)>;

namespace {

// Prompt texts compared with what the responder recorded, so each must match the designer's
// wording character for character.
const QString RebuildQuestion = QStringLiteral("By rebuilding Security Template from clients you will lose all your changes.");
const QString ClearQuestion = QStringLiteral("Do you really want to clear the Security Template?");
const QString TakenId = QStringLiteral("Security ID already exist");

// The first node of that text, in pre-order.
TTreeNode *nodeNamed(const TgkSecurityTemplate &t, const std::string &text)
{
    // Walks Item(0) to Item(Count() - 1); an empty template, or no node with that text, answers
    // nullptr.
    for (int i = 0; i < t.Count(); ++i) {
        if (t.Item(i)->Text() == text)
            return t.Item(i);
    }
    return nullptr;
}

// The texts of the nodes and their IDs, for comparing templates.
QByteArray shapeWithIds(const TgkSecurityTemplate &t)
{
    // One line per node: as many tabs as its level, its text, a space and its ID, e.g. "&Open" at
    // level 2 with ID 2 gives "\t\t&Open 2\n"; an empty template gives an empty array.
    QByteArray out;
    for (int i = 0; i < t.Count(); ++i) {
        const TTreeNode *node = t.Item(i);
        out += QByteArray(node->Level(), '\t') + QByteArrayView(node->Text()).toByteArray() + ' '
               + QByteArray::number(node->Record().SecurityId) + '\n';
    }
    return out;
}

} // namespace

class TestSecurityTemplateEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void toolButtonsShowGlyphAndCaption();
    void questionsFromThreeNodesOn_data();
    void questionsFromThreeNodesOn();
    void failedRebuildLeavesTheCopy();
    void nodeActionsFollowTheSelection_data();
    void nodeActionsFollowTheSelection();
    void newNodesGoBelowTheSelection();
    void securityIdBox_data();
    void securityIdBox();
    void renamingInPlace_data();
    void renamingInPlace();
    void renamingThroughTheView();
    void dragAndDrop_data();
    void dragAndDrop();
    void okWritesBackAndCancelNothing_data();
    void okWritesBackAndCancelNothing();
    void savedFormLoadsTheTemplateAgain();
    void screenshot();

private:
    // Opens the designer on the component and runs step while it is shown; the step ends
    // it. Answers what EditSecurityTemplate answers.
    bool edit(const Step &step);

    std::optional<Fixtures::StoreEnvironment> m_store;
    std::optional<ScriptedResponder> m_responder;
    std::unique_ptr<Form> m_form;
    // Both are parented to m_form and stay valid only until cleanup resets it.
    TgkSecurity *m_security = nullptr;
    TgkActionList *m_list = nullptr;
};

void TestSecurityTemplateEditor::initTestCase()
{
    registerPlatformClasses();
    registerSecurityClasses();
}

// The component holds the template of templatefixtures.h (User, File: &New 1, &Open 2;
// Edit: Copy 3; Exit 4); its one client holds Print (File) and Help, so a rebuild gives
// User, File, Print, Help.
void TestSecurityTemplateEditor::init()
{
    m_store.emplace();
    m_responder.emplace();
    m_form = std::make_unique<Form>();
    m_form->setName(u"Form1"_qs);
    m_security = new TgkSecurity(m_form.get());
    m_security->setName(u"gkSecurity1"_qs);
    // Icons are shown by default; okWritesBackAndCancelNothing sets the options again for its
    // rows.
    m_security->SetOptions(gkSecurity::soShowIcons);
    Fixtures::buildSecurityTemplate(m_security->SecurityTemplate());
    m_list = new TgkActionList(m_form.get());
    m_list->setName(u"gkActionList1"_qs);
    m_list->SeTqnSecurityObject(m_security);
    // Print goes to the File category, Help to no category; the object names become "actPrint" and
    // "actHelp".
    const std::pair<const char *, const char *> actions[] = {{"Print", "File"}, {"Help", ""}};
    for (const auto &[caption, category] : actions) {
        auto *action = new TgkAction(m_form.get());
        action->setName(u"act"_qs + QLatin1String(caption));
        action->setCaption(QLatin1String(caption));
        action->setCategory(QLatin1String(category));
        action->setActionList(m_list);
    }
}

void TestSecurityTemplateEditor::cleanup()
{
    // Form first, then responder and store, and then a check that the designer left no window
    // open.
    m_form.reset();
    m_responder.reset();
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

bool TestSecurityTemplateEditor::edit(const Step &step)
{
    // drive runs the step once the designer form is shown, cast to the editor type;
    // EditSecurityTemplate blocks until the step closes it, and answers true for btnOK and false
    // for btnCancel in the tests below.
    m_responder->drive([&](Form &form) { step(static_cast<TgkSecurityTemplateEditor &>(form)); });
    return EditSecurityTemplate(*m_security);
}

void TestSecurityTemplateEditor::questionsFromThreeNodesOn_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("after");

    // With fewer than 3 nodes both buttons act at once; from 3 nodes on they ask first, and Cancel
    // leaves the 3-node prefix in place.
    const QByteArray rebuilt = "User\n\tFile\n\t\tPrint\n\tHelp\n";
    QTest::newRow("rebuild 1 node") << u"SpeedButton1"_qs << 1 << false << 0 << rebuilt;
    QTest::newRow("rebuild 2 nodes") << u"SpeedButton1"_qs << 2 << false << 0 << rebuilt;
    QTest::newRow("rebuild 3 nodes, OK") << u"SpeedButton1"_qs << 3 << true << int(ModalResult::Ok) << rebuilt;
    QTest::newRow("rebuild 3 nodes, Cancel")
        << u"SpeedButton1"_qs << 3 << true << int(ModalResult::Cancel) << QByteArray("User\n\tFile\n\t\t&New\n");
    QTest::newRow("clear 2 nodes") << u"SpeedButton2"_qs << 2 << false << 0 << QByteArray();
    QTest::newRow("clear 3 nodes, OK") << u"SpeedButton2"_qs << 3 << true << int(ModalResult::Ok) << QByteArray();
    QTest::newRow("clear 3 nodes, Cancel")
        << u"SpeedButton2"_qs << 3 << true << int(ModalResult::Cancel) << QByteArray("User\n\tFile\n\t\t&New\n");
}

void TestSecurityTemplateEditor::questionsFromThreeNodesOn()
{
    QFETCH(QString, button);
    QFETCH(int, nodes);
    QFETCH(bool, asked);
    QFETCH(int, answer);
    QFETCH(QByteArray, after);

    // The first nodes of the fixture, in pre-order.
    TgkSecurityTemplate &t = m_security->SecurityTemplate();
    // Deletes the last node in pre-order until only the wanted number is left, e.g. nodes = 3
    // leaves User, File and &New.
    while (t.Count() > nodes)
        t.DeleteNode(t.Item(t.Count() - 1));
    // The step always ends with Cancel, so edit answers false.
    QVERIFY(!edit([&](TgkSecurityTemplateEditor &form) {
        if (asked)
            m_responder->answer(ModalResult(answer));
        ScriptedResponder::click(form, button);
        QCOMPARE(Fixtures::shape(form.WorkingCopy()), after);
        ScriptedResponder::click(form, u"btnCancel"_qs);
    }));
    // No prompt when nothing is asked, otherwise only the rebuild or the clear question.
    const QStringList expected = !asked ? QStringList()
                                        : QStringList{button == u"SpeedButton1"_qs ? RebuildQuestion : ClearQuestion};
    QCOMPARE(m_responder->promptTexts(), expected);
    if (asked) {
        const DialogService::Kind kind =
            button == u"SpeedButton1"_qs ? DialogService::Kind::Warning : DialogService::Kind::Confirmation;
        // Entry 0 is the designer itself and entry 1 the question: a warning for rebuild and a
        // confirmation for clear, both offering OK and Cancel.
        QCOMPARE(m_responder->shown().at(1).kind, kind);
        QCOMPARE(m_responder->shown().at(1).buttons, DialogService::Button::Ok | DialogService::Button::Cancel);
    }
}

// Keeping the actions' IDs, two actions of one ID stop the build before it changes
// anything; the designer shows why and stays open.
void TestSecurityTemplateEditor::failedRebuildLeavesTheCopy()
{
    // Added to the options already set; both actions then get ID 7, which makes the clash.
    m_security->SetOptions(m_security->Options() | gkSecurity::soForceIDFromClients);
    for (Action *action : m_list->actions())
        static_cast<TgkAction *>(action)->SetSecurityId(7);
    const QByteArray before = Fixtures::shape(m_security->SecurityTemplate());
    edit([&](TgkSecurityTemplateEditor &form) {
        // Answers are used in queue order: the first for the rebuild question, the second for the
        // error box.
        m_responder->answer(ModalResult::Ok); // rebuild
        m_responder->answer(ModalResult::Ok); // the error
        ScriptedResponder::click(form, u"SpeedButton1"_qs);
        QCOMPARE(Fixtures::shape(form.WorkingCopy()), before);
        QVERIFY(form.isShownModally());
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
    QCOMPARE(m_responder->promptTexts(),
             (QStringList{RebuildQuestion, u"Duplicate Security ID Found. Cannot Continue. Please correct."_qs}));
    // Entries 0, 1 and 2 are the designer, the question and the error.
    QCOMPARE(m_responder->shown().at(2).kind, DialogService::Kind::Error);
}

void TestSecurityTemplateEditor::nodeActionsFollowTheSelection_data()
{
    QTest::addColumn<QByteArray>("selected"); // empty: none; "-": after Clear
    QTest::addColumn<bool>("newCategory");
    QTest::addColumn<bool>("newLeaf");
    QTest::addColumn<bool>("remove");

    // The root allows new nodes but no delete; a category allows all three; a leaf allows only
    // delete; with nothing selected, or after Clear, all three are off.
    QTest::newRow("nothing selected") << QByteArray() << false << false << false;
    QTest::newRow("root") << QByteArray("User") << true << true << false;
    QTest::newRow("category") << QByteArray("Edit") << true << true << true;
    QTest::newRow("leaf") << QByteArray("Copy") << false << false << true;
    QTest::newRow("after Clear") << QByteArray("-") << false << false << false;
}

void TestSecurityTemplateEditor::nodeActionsFollowTheSelection()
{
    QFETCH(QByteArray, selected);
    QFETCH(bool, newCategory);
    QFETCH(bool, newLeaf);
    QFETCH(bool, remove);

    edit([&](TgkSecurityTemplateEditor &form) {
        TgkSecurityTemplate &t = form.WorkingCopy();
        // Selects the root, clears with OK, and checks the tree is empty before the enabling is
        // read.
        if (selected == "-") {
            t.SetSelected(nodeNamed(t, "User"));
            m_responder->answer(ModalResult::Ok);
            ScriptedResponder::click(form, u"SpeedButton2"_qs);
            QCOMPARE(t.Count(), 0);
        } else if (!selected.isEmpty()) {
            t.SetSelected(nodeNamed(t, selected.toStdString()));
        }
        QCOMPARE(form.actNewHierarchicalNode->isEnabled(), newCategory);
        QCOMPARE(form.actNewCheckableNode->isEnabled(), newLeaf);
        QCOMPARE(form.actDeleteNode->isEnabled(), remove);
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

// The largest ID is 31, below it IDs are free: the new leaf takes 32.
void TestSecurityTemplateEditor::newNodesGoBelowTheSelection()
{
    // Only Exit's ID is changed in the component, before the designer copies the template.
    nodeNamed(m_security->SecurityTemplate(), "Exit")->SetSecurityId(31);
    edit([&](TgkSecurityTemplateEditor &form) {
        TgkSecurityTemplate &t = form.WorkingCopy();
        TTreeNode *file = nodeNamed(t, "File");
        t.SetSelected(file);
        // Both new nodes go under File after its two children, at indexes 2 and 3, and the
        // selection stays on File.
        form.actNewCheckableNode->execute();
        form.actNewHierarchicalNode->execute();
        QCOMPARE(t.Selected(), file);
        QCOMPARE(file->Count(), 4);
        const TTreeNode *leaf = file->Item(2);
        QCOMPARE(leaf->Text(), std::string_view("New Checkable Node"));
        QCOMPARE(leaf->Record().SecurityId, 32);
        QCOMPARE(leaf->Record().Caption.View(), std::string_view("New Checkable Node"));
        // A new leaf shows image 4 for normal and selected and is a user leaf; a new category gets
        // ID 0, image 2 and is intermediate.
        QCOMPARE(leaf->ImageIndex(), 4);
        QCOMPARE(leaf->SelectedIndex(), 4);
        QCOMPARE(t.GetNodeTypeSecurityTemplate(leaf), ntUserLeave);
        const TTreeNode *category = file->Item(3);
        QCOMPARE(category->Text(), std::string_view("New Hierarchical Node"));
        QCOMPARE(category->Record().SecurityId, 0);
        QCOMPARE(category->ImageIndex(), 2);
        QCOMPARE(t.GetNodeTypeSecurityTemplate(category), ntIntermediate);
        QVERIFY(file->Expanded());

        // Deleting File's first child, &New, leaves File with three children.
        t.SetSelected(file->Item(0));
        form.actDeleteNode->execute();
        QCOMPARE(file->Count(), 3);
        QVERIFY(!nodeNamed(t, "&New"));
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

void TestSecurityTemplateEditor::securityIdBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("boxAfter");

    // "&Open" carries 2.
    QTest::newRow("its own ID") << u"2"_qs << true << 2 << u"2"_qs;
    QTest::newRow("0, the root's") << u"0"_qs << true << 2 << u"0"_qs;
    QTest::newRow("another leaf's") << u"3"_qs << true << 2 << u"3"_qs;
    QTest::newRow("a free ID") << u"9"_qs << false << 9 << u"9"_qs;
    QTest::newRow("a free negative ID") << u"-5"_qs << false << -5 << u"-5"_qs;
    QTest::newRow("text") << u"abc"_qs << false << 2 << u"2"_qs;
    QTest::newRow("empty") << QString() << false << 2 << u"2"_qs;
}

void TestSecurityTemplateEditor::securityIdBox()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(int, id);
    QFETCH(QString, boxAfter);

    edit([&](TgkSecurityTemplateEditor &form) {
        TgkSecurityTemplate &t = form.WorkingCopy();
        // The box is hidden with no selection and on a category, and shows only on a leaf, inside
        // its panel.
        QVERIFY(!form.edtSecurityId->isVisibleTo(&form));
        t.SetSelected(nodeNamed(t, "File"));
        QVERIFY(!form.edtSecurityId->isVisibleTo(&form));
        TTreeNode *open = nodeNamed(t, "&Open");
        t.SetSelected(open);
        QVERIFY(form.pnlId->isVisibleTo(&form));
        QVERIFY(form.edtSecurityId->isVisibleTo(&form));
        QCOMPARE(form.edtSecurityId->text(), u"2"_qs);

        // The error answer is queued only for the rows that expect a refusal.
        if (refused)
            m_responder->answer(ModalResult::Ok);
        form.edtSecurityId->setText(typed);
        // Return commits the typed ID.
        QTest::keyClick(form.edtSecurityId, Qt::Key_Return);
        QCOMPARE(open->Record().SecurityId, id);
        QCOMPARE(form.edtSecurityId->text(), boxAfter);
        // A negative ID makes the leaf a category.
        QCOMPARE(form.actNewCheckableNode->isEnabled(), id < 0);
        QVERIFY(form.isShownModally()); // Enter is the box's, not the OK button's
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
    QCOMPARE(m_responder->promptTexts(), refused ? QStringList{TakenId} : QStringList());
}

void TestSecurityTemplateEditor::renamingInPlace_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("caption");

    // 45 characters: the node text keeps them all while the caption keeps the first 40 bytes.
    const QString longText = QString(45, u'x');
    QTest::newRow("leaf") << QByteArray("Copy") << u"Duplicate"_qs << QByteArray("Duplicate") << QByteArray("Duplicate");
    QTest::newRow("category") << QByteArray("Edit") << u"Editing"_qs << QByteArray("Editing") << QByteArray("Editing");
    QTest::newRow("longer than 40") << QByteArray("Copy") << longText << longText.toUtf8() << QByteArray(40, 'x');
    // The 40th byte is the first of a two-byte character: the caption ends before it.
    QTest::newRow("cut on a character")
        << QByteArray("Copy") << QString(39, u'a') + u"\u00e9b"_qs << (QByteArray(39, 'a') + "\xc3\xa9" "b")
        << QByteArray(39, 'a');
    // Leading blanks are dropped and the tab turns into a space, so "  Co\tpy" becomes "Co py".
    QTest::newRow("leading blanks and a tab")
        << QByteArray("Copy") << u"  Co\tpy"_qs << QByteArray("Co py") << QByteArray("Co py");
    // A blank name leaves a leaf as it was, while a category takes the empty text.
    QTest::newRow("empty leaf keeps its text") << QByteArray("Copy") << u" "_qs << QByteArray("Copy") << QByteArray("Copy");
    QTest::newRow("empty category") << QByteArray("Edit") << QString() << QByteArray() << QByteArray();
}

void TestSecurityTemplateEditor::renamingInPlace()
{
    QFETCH(QByteArray, node);
    QFETCH(QString, typed);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, caption);

    edit([&](TgkSecurityTemplateEditor &form) {
        TgkSecurityTemplate &t = form.WorkingCopy();
        SecurityTemplateModel *model = form.ftvSecurityTemplate->templateModel();
        bool allowed = true;
        // The editing handler is called directly: it refuses the root and allows the chosen node.
        form.ftvSecurityTemplateEditing(form.ftvSecurityTemplate, t.rootAt(0), &allowed);
        QVERIFY(!allowed);
        TTreeNode *renamed = nodeNamed(t, node.toStdString());
        form.ftvSecurityTemplateEditing(form.ftvSecurityTemplate, renamed, &allowed);
        QVERIFY(allowed);
        QVERIFY(model->flags(model->indexOf(renamed)) & Qt::ItemIsEditable);
        // The rename goes through the model's setData, the same path as editing in the view.
        QVERIFY(model->setData(model->indexOf(renamed), typed));
        QCOMPARE(QByteArrayView(renamed->Text()).toByteArray(), text);
        QCOMPARE(QByteArray::fromStdString(std::string(renamed->Record().Caption.View())), caption);
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

// F2 opens the editor on a node below the root and Return takes the text; the root
// opens none.
void TestSecurityTemplateEditor::renamingThroughTheView()
{
    edit([&](TgkSecurityTemplateEditor &form) {
        TgkSecurityTemplate &t = form.WorkingCopy();
        SecurityTemplateView *view = form.ftvSecurityTemplate;
        // Focus goes to the view so that the F2 key clicks reach it.
        view->setFocus();
        t.SetSelected(t.rootAt(0));
        QTest::keyClick(view, Qt::Key_F2);
        // F2 on the root opens no line editor.
        QVERIFY(!view->findChild<QLineEdit *>());

        TTreeNode *copy = nodeNamed(t, "Copy");
        t.SetSelected(copy);
        QTest::keyClick(view, Qt::Key_F2);
        auto *editor = view->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        // Typed with leading blanks, stored without them.
        QTest::keyClicks(editor, u"  Duplicate"_qs);
        QTest::keyClick(editor, Qt::Key_Return);
        // Without this the commit has not run yet when the texts are checked.
        QCoreApplication::processEvents(); // the delegate commits through a queued call
        QCOMPARE(copy->Text(), std::string_view("Duplicate"));
        QCOMPARE(copy->Record().Caption.View(), std::string_view("Duplicate"));
        QVERIFY(form.isShownModally());
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

void TestSecurityTemplateEditor::dragAndDrop_data()
{
    QTest::addColumn<QByteArray>("dragged");
    QTest::addColumn<QByteArray>("target"); // empty: empty space
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("after");

    // The shape before any move, including Recent, which is added to the component before the
    // designer opens.
    const QByteArray unchanged = "User\n\tFile\n\t\t&New\n\t\t&Open\n\t\tRecent\n\tEdit\n\t\tCopy\n\tExit\n";
    QTest::newRow("leaf onto the root") << QByteArray("Copy") << QByteArray("User") << true << false << unchanged;
    QTest::newRow("leaf onto a leaf") << QByteArray("Copy") << QByteArray("&New") << true << false << unchanged;
    QTest::newRow("leaf onto empty space") << QByteArray("Copy") << QByteArray() << true << false << unchanged;
    QTest::newRow("leaf onto a category")
        << QByteArray("Copy") << QByteArray("File") << true << true
        << QByteArray("User\n\tFile\n\t\t&New\n\t\t&Open\n\t\tRecent\n\t\tCopy\n\tEdit\n\tExit\n");
    QTest::newRow("category onto a category")
        << QByteArray("Edit") << QByteArray("Recent") << true << true
        << QByteArray("User\n\tFile\n\t\t&New\n\t\t&Open\n\t\tRecent\n\t\t\tEdit\n\t\t\t\tCopy\n\tExit\n");
    // Dropping File on its own child Recent is accepted at drag-over yet leaves the tree
    // unchanged.
    QTest::newRow("category onto its own child") << QByteArray("File") << QByteArray("Recent") << true << true
                                                 << unchanged;
    // Dragging the root is refused at the start, so there is no drag-over or drop.
    QTest::newRow("the root") << QByteArray("User") << QByteArray("File") << false << false << unchanged;
}

void TestSecurityTemplateEditor::dragAndDrop()
{
    QFETCH(QByteArray, dragged);
    QFETCH(QByteArray, target);
    QFETCH(bool, started);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, after);

    TgkSecurityTemplate &original = m_security->SecurityTemplate();
    // Added to the component's template, so the designer's working copy already contains Recent.
    Fixtures::addCategory(original, nodeNamed(original, "File"), "Recent");
    edit([&](TgkSecurityTemplateEditor &form) {
        TgkSecurityTemplate &t = form.WorkingCopy();
        SecurityTemplateView *view = form.ftvSecurityTemplate;
        TTreeNode *moved = nodeNamed(t, dragged.toStdString());
        TTreeNode *onto = target.isEmpty() ? nullptr : nodeNamed(t, target.toStdString());
        t.SetSelected(moved);

        bool allow = false;
        // The start handler sets allow, and DraggedNode is set only when the drag really starts.
        form.tvStartDrag(view, &allow);
        QCOMPARE(allow, started);
        QCOMPARE(form.DraggedNode(), started ? moved : nullptr);
        bool accept = false;
        // A null target stands for a drop onto empty space.
        form.tvDragOver(view, onto, &accept);
        QCOMPARE(accept, accepted);
        // The drop runs only after drag-over accepted it.
        if (accept)
            form.tvDragDrop(view, onto);
        // The end handler runs in every case and clears DraggedNode.
        form.tvEndDrag(view);
        QCOMPARE(form.DraggedNode(), nullptr);
        QCOMPARE(Fixtures::shape(t), after);
        // Records travel with their nodes.
        QCOMPARE(nodeNamed(t, "Copy")->Record().SecurityId, 3);
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

void TestSecurityTemplateEditor::okWritesBackAndCancelNothing_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("showIcons");

    // Cancel is run with icons only; OK is run with and without them.
    QTest::newRow("OK, icons") << true << true;
    QTest::newRow("OK, no icons") << true << false;
    QTest::newRow("Cancel") << false << true;
}

void TestSecurityTemplateEditor::okWritesBackAndCancelNothing()
{
    QFETCH(bool, ok);
    QFETCH(bool, showIcons);

    // Options are set to exactly soShowIcons or to none.
    m_security->SetOptions(showIcons ? TgkSecurityOptionSet(gkSecurity::soShowIcons) : TgkSecurityOptionSet());
    // Tag 3, so OK gives 4.
    m_security->setTag(3);
    // The users stored for the old template, and icons that a rebuild would replace.
    Fixtures::addUser(*m_security, "Ann", "ann", pgUsers);
    QVERIFY(m_security->WriteUserTemplateIntoRegistry(std::string()));
    const QImage icon(16, 16, QImage::Format_RGB32);
    // The component holds one icon before the designer opens.
    m_security->Images().add(icon, QImage());
    const QByteArray before = shapeWithIds(m_security->SecurityTemplate());

    QByteArray edited;
    int imagesShown = 0;
    QCOMPARE(edit([&](TgkSecurityTemplateEditor &form) {
                 // The working copy uses the form's image list only with soShowIcons, and the form
                 // starts with the component's one icon only then.
                 QCOMPARE(form.WorkingCopy().Images(), showIcons ? form.ilActions : nullptr);
                 QCOMPARE(form.ilActions->count(), showIcons ? 1 : 0);
                 // The root and its first child, File, are expanded when the designer opens.
                 QVERIFY(form.WorkingCopy().rootAt(0)->Expanded());
                 QVERIFY(form.WorkingCopy().Item(1)->Expanded());
                 // The rebuild question is answered OK before SpeedButton1 is clicked.
                 m_responder->answer(ModalResult::Ok);
                 ScriptedResponder::click(form, u"SpeedButton1"_qs);
                 edited = shapeWithIds(form.WorkingCopy());
                 imagesShown = form.ilActions->count();
                 ScriptedResponder::click(form, ok ? u"btnOK"_qs : u"btnCancel"_qs);
             }),
             ok);

    // OK raises the tag to 4 and writes the rebuilt template back; Cancel leaves tag 3 and the old
    // template.
    QCOMPARE(m_security->tag(), ok ? 4 : 3);
    QCOMPARE(shapeWithIds(m_security->SecurityTemplate()), ok ? edited : before);
    // After the rebuild, categories carry ID 0 and Print and Help get 1 and 2.
    QCOMPARE(edited, QByteArray("User 0\n\tFile 0\n\t\tPrint 1\n\tHelp 2\n"));
    // The rebuild makes the five tree icons; without soShowIcons the tree shows none and
    // the component keeps none.
    QCOMPARE(imagesShown, 5);
    // Cancel keeps the one old icon; OK keeps the five built icons with soShowIcons and none
    // without it.
    QCOMPARE(m_security->Images().count(), !ok ? 1 : showIcons ? 5 : 0);
    UserStore store;
    // OK leaves no stored users key for the template; Cancel leaves the one written above.
    QCOMPARE(store.openKey(m_security->UserTemplateRegistryKeyName()),
             ok ? UserStore::Presence::Absent : UserStore::Presence::Found);
}

// The form file written after OK reads back with the template and icons of the designer.
void TestSecurityTemplateEditor::savedFormLoadsTheTemplateAgain()
{
    QVERIFY(edit([&](TgkSecurityTemplateEditor &form) {
        TgkSecurityTemplate &t = form.WorkingCopy();
        t.SetSelected(nodeNamed(t, "Edit"));
        form.actNewCheckableNode->execute();
        ScriptedResponder::click(form, u"btnOK"_qs);
    }));
    // The form is written out, destroyed, and read back in designing mode.
    const QByteArray document = FormFile::write(*m_form);
    m_form.reset();
    const std::unique_ptr<Form> again = FormFile::read(document, FormFile::Mode::Designing);
    auto *security = again->findComponent<TgkSecurity>(u"gkSecurity1");
    // The new leaf under Edit takes ID 5, one above the largest, 4; the single OK leaves the tag
    // at 1 after the round trip.
    QCOMPARE(shapeWithIds(security->SecurityTemplate()),
             QByteArray("User 0\n\tFile 0\n\t\t&New 1\n\t\t&Open 2\n\tEdit 0\n\t\tCopy 3\n\t\tNew Checkable Node 5\n"
                        "\tExit 4\n"));
    QCOMPARE(security->tag(), 1);
}

// The two tool buttons read as buttons: each shows its glyph beside its caption, whole.
void TestSecurityTemplateEditor::toolButtonsShowGlyphAndCaption()
{
    edit([&](TgkSecurityTemplateEditor &form) {
        for (SpeedButton *button : {form.SpeedButton1, form.SpeedButton2}) {
            QVERIFY2(!button->glyph().isNull(), qPrintable(button->name()));
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            // A size hint no wider than the button means the caption is not clipped.
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->name()));
        }
        QCOMPARE(form.SpeedButton1->text(), u"Build Sec. Template"_qs);
        QCOMPARE(form.SpeedButton2->text(), u"Clear"_qs);
        // The ID box beside them still shows whole.
        form.WorkingCopy().SetSelected(nodeNamed(form.WorkingCopy(), "&Open"));
        QVERIFY(form.edtSecurityId->isVisibleTo(&form));
        // The ID box must sit wholly inside the toolbar.
        QVERIFY(form.ToolBar1->rect().contains(form.edtSecurityId->geometry()));
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

void TestSecurityTemplateEditor::screenshot()
{
    // Skipped unless the variable names a folder.
    const QString folder = qEnvironmentVariable("WARDWRIGHT_SCREENSHOT");
    if (folder.isEmpty())
        QSKIP("Set WARDWRIGHT_SCREENSHOT to a folder to save the picture");
    // The demo's template: 31 nodes, the icons of a build.
    TgkSecurityTemplate &t = m_security->SecurityTemplate();
    // The scratch build only fills the component's image list with the build icons; the scratch
    // template itself is thrown away.
    TgkSecurityTemplate scratch;
    m_security->DoBuildSecurityTemplateFromClients(scratch, m_security->Images());
    t.ClearTemplate();
    TTreeNode *root = Fixtures::addNode(t, nullptr, "User", 0, 0);
    std::int32_t id = 0;
    // Adds a category under parent, numbers its leaves with ++id (1 to 17 in all here), and
    // answers the category so calls can nest.
    const auto category = [&](TTreeNode *parent, const char *text, std::initializer_list<const char *> leaves) {
        TTreeNode *node = Fixtures::addCategory(t, parent, text);
        for (const char *leaf : leaves)
            Fixtures::addLeaf(t, node, leaf, ++id);
        return node;
    };
    category(root, "File", {"&New", "&Open", "&Close", "&Save", "Save &As...", "E&xit"});
    category(root, "Edit", {"Cu&t", "&Copy", "&Paste"});
    category(root, "Window", {"&Cascade", "Tile &Horizontally", "Tile &Vertically", "&Minimize All", "&Arrange All"});
    category(root, "Help", {"&About..."});
    // Security, Services and Checks nest three deep, with the two leaves in the innermost.
    category(category(category(root, "Security", {}), "Services", {}), "Checks", {"Check Rights", "Change User"});
    Fixtures::addLeaf(t, Fixtures::addCategory(t, root, "Manually Check"), "Manually Checkable Node (Id=30)", 30);
    Fixtures::addLeaf(t, Fixtures::addCategory(t, root, "Every TControl Demo"),
                      "..Every TControl can be protected at design time (not just buttons and menus)", 31);
    Fixtures::addLeaf(t, Fixtures::addCategory(t, root, "Child Window"), "Child Close", 19);
    // 1 root + 7 + 4 + 6 + 2 (File, Edit, Window, Help) + 5 (the nested three and their leaves) +
    // 3 × 2 (the last three categories with their leaves) = 31.
    QCOMPARE(t.Count(), 31);

    edit([&](TgkSecurityTemplateEditor &form) {
        form.WorkingCopy().SetSelected(nodeNamed(form.WorkingCopy(), "Check Rights"));
        // Grabs the whole designer form and saves it as a PNG in that folder.
        QVERIFY(form.grab().save(QDir(folder).filePath(u"securitytemplatedesigner.png"_qs)));
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

QTEST_MAIN(TestSecurityTemplateEditor)
#include "tst_securitytemplateeditor.moc"
