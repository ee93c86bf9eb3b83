// The action list designer on the form of designform.json (B1, M1, B2 bound to A2 of the
// edited list, B3 bound to S1 of a standard list, M2 recorded in A3 and A4, a main menu),
// and a plain form protected through it, saved and run.
//
// With WARDWRIGHT_SCREENSHOT set to a folder, the test also saves a picture of the designer.
#include "controllistentries.h"
#include "designform.h"
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <Wardwright/application.h>
#include <Wardwright/button.h>
#include <Wardwright/checklistbox.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnListEdit.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkMisc.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/memo.h>
#include <Wardwright/platformclasses_p.h>
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Wardwright;

namespace {

const QString NewAction = QString::fromLatin1(gkActnLst::RCST_TEXT_NEW_ACTION);

// Clicks the check box of entry index with the mouse, where the view draws it.
void clickCheckIndicator(CheckListBox &list, int index)
{
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = list.visualItemRect(list.item(index));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

} // namespace

class TestActionListEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsTheControlsInReverseOrder();
    void checkingMarksANewAction();
    void checkingByMouseAndKeyMarksANewAction();
    void okAppliesTheCheckStates();
    void cancelKeepsOnlyTheBindingsOfTheListing();
    void protectedFormRunsWithTheBindings();
    void screenshot();

private:
    void readForm(const char *file, FormFile::Mode mode);
    // Opens the designer on gkActionList1 and runs step while it is shown.
    bool edit(const std::function<void(TgkActionListEditor &)> &step);
    std::optional<Fixtures::StoreEnvironment> m_store;
    std::optional<ScriptedResponder> m_responder;
    std::unique_ptr<Form> m_form;
};

void TestActionListEditor::initTestCase()
{
    registerPlatformClasses();
    registerSecurityClasses();
    ClassRegistry::registerClass<TDesignForm>();
}

void TestActionListEditor::init()
{
    m_store.emplace();
    m_responder.emplace();
}

void TestActionListEditor::cleanup()
{
    m_form.reset();
    m_responder.reset();
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestActionListEditor::readForm(const char *file, FormFile::Mode mode)
{
    m_form = std::make_unique<TDesignForm>();
    FormFile::readFileInto(*m_form, QDir(QStringLiteral(FIXTURES)).filePath(QLatin1String(file)), mode);
}

bool TestActionListEditor::edit(const std::function<void(TgkActionListEditor &)> &step)
{
    m_responder->drive([&](Form &form) { step(static_cast<TgkActionListEditor &>(form)); });
    return EditActionList(*m_form->findComponent<TgkActionList>(u"gkActionList1"));
}

void TestActionListEditor::listsTheControlsInReverseOrder()
{
    readForm("designform.json", FormFile::Mode::Designing);
    // M2 as saved but not bound: listing binds it to the later of the two actions.
    TgkActionComponent(m_form->findComponent<Memo>(u"M2")).SetAction(nullptr);
    edit([&](TgkActionListEditor &form) {
        QCOMPARE(form.caption(), u"gkActionList Designer"_qs);
        QCOMPARE(entriesOf(form), (QStringList{
                                      u"M2/ A4/ Foreign Action [x]"_qs,
                                      u"B3/ S1/ Foreign Action (may be copied to an TgkAction)"_qs,
                                      u"B2/ A2 [x]"_qs,
                                      u"M1"_qs,
                                      u"B1"_qs,
                                  }));
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
    QCOMPARE(TgkActionComponent(m_form->findComponent<Memo>(u"M2")).GetAction(), m_form->findComponent<Action>(u"A4"));
}

void TestActionListEditor::checkingMarksANewAction()
{
    readForm("designform.json", FormFile::Mode::Designing);
    edit([&](TgkActionListEditor &form) {
        const int m1 = entryOf(form, u"M1"_qs);
        form.clbActions->clickCheckBox(m1);
        QCOMPARE(form.clbActions->entryText(m1), NewAction + u"M1"_qs);
        form.clbActions->clickCheckBox(m1);
        QCOMPARE(form.clbActions->entryText(m1), u"M1"_qs);
        // An entry whose control has an action keeps its text.
        const int b3 = entryOf(form, u"B3"_qs);
        form.clbActions->clickCheckBox(b3);
        QCOMPARE(form.clbActions->entryText(b3), u"B3/ S1/ Foreign Action (may be copied to an TgkAction)"_qs);
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

// A click on the box of an entry that is not selected, and the space bar on the selected
// one, toggle the box as the view does it and mark the entry.
void TestActionListEditor::checkingByMouseAndKeyMarksANewAction()
{
    readForm("designform.json", FormFile::Mode::Designing);
    edit([&](TgkActionListEditor &form) {
        CheckListBox &list = *form.clbActions;
        const int m1 = entryOf(form, u"M1"_qs);
        list.setItemIndex(entryOf(form, u"B1"_qs));
        clickCheckIndicator(list, m1);
        QVERIFY(list.isChecked(m1));
        QCOMPARE(list.entryText(m1), NewAction + u"M1"_qs);
        QTest::keyClick(&list, Qt::Key_Space);
        QVERIFY(!list.isChecked(m1));
        QCOMPARE(list.entryText(m1), u"M1"_qs);
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

// Every entry but M1 is turned the other way, and M1 checked too; each control shows one
// rule of the applying.
void TestActionListEditor::okAppliesTheCheckStates()
{
    readForm("designform.json", FormFile::Mode::Designing);
    auto *list = m_form->findComponent<TgkActionList>(u"gkActionList1");
    QVERIFY(edit([&](TgkActionListEditor &form) {
        for (const QString &name : {u"B1"_qs, u"M1"_qs, u"B2"_qs, u"B3"_qs, u"M2"_qs})
            form.clbActions->clickCheckBox(entryOf(form, name));
        ScriptedResponder::click(form, u"btnOK"_qs);
    }));

    // B1, first in the form's order, takes the first generated name; its class keeps the
    // binding, so nothing is recorded.
    auto *b1 = qobject_cast<TgkAction *>(m_form->findComponent<Button>(u"B1")->action());
    QVERIFY(b1);
    QCOMPARE(b1->name(), u"gkAutoGenerated"_qs);
    QCOMPARE(b1->actionList(), list);
    QCOMPARE(b1->caption(), u"Button &1"_qs);
    QCOMPARE(b1->hint(), u"B1 hint"_qs);
    QCOMPARE(b1->onExecute().method(), QByteArray("B1Click"));
    QVERIFY(b1->ActionDesigner().isEmpty());
    QCOMPARE(b1->SecurityId(), 4);

    auto *m1 = qobject_cast<TgkAction *>(TgkActionComponent(m_form->findComponent<Memo>(u"M1")).GetAction());
    QVERIFY(m1);
    QCOMPARE(m1->name(), u"gkAutoGenerated1"_qs);
    QCOMPARE(m1->caption(), u"Memo text"_qs);
    QCOMPARE(m1->hint(), u"M1 hint"_qs);
    QVERIFY(!m1->onExecute().isAssigned());
    QCOMPARE(m1->ActionDesigner(), u"M1"_qs);
    QCOMPARE(m1->SecurityId(), 5);

    // B2 loses its action, which stays in the list.
    QCOMPARE(m_form->findComponent<Button>(u"B2")->action(), nullptr);
    QCOMPARE(m_form->findComponent<Action>(u"A2")->actionList(), list);

    // B3 points at a secured copy of S1, which stays in its own list.
    auto *copy = qobject_cast<TgkAction *>(m_form->findComponent<Button>(u"B3")->action());
    QVERIFY(copy);
    QCOMPARE(copy->name(), u"gkS1"_qs);
    QCOMPARE(copy->actionList(), list);
    QCOMPARE(copy->caption(), u"&Save"_qs);
    QCOMPARE(copy->onExecute().method(), QByteArray("S1Execute"));
    QCOMPARE(m_form->findComponent<Action>(u"S1")->actionList(), m_form->findComponent<ActionList>(u"ActionList1"));

    // M2, bound to A4 by the form, is unbound and leaves A4's list; A3's stays.
    QCOMPARE(TgkActionComponent(m_form->findComponent<Memo>(u"M2")).GetAction(), nullptr);
    QCOMPARE(m_form->findComponent<TgkAction>(u"A4")->ActionDesigner(), QString());
    QCOMPARE(m_form->findComponent<TgkAction>(u"A3")->ActionDesigner(), u"x\tm2"_qs);
    QCOMPARE(list->count(), 6);
}

void TestActionListEditor::cancelKeepsOnlyTheBindingsOfTheListing()
{
    readForm("designform.json", FormFile::Mode::Designing);
    TgkActionComponent(m_form->findComponent<Memo>(u"M2")).SetAction(nullptr);
    QVERIFY(!edit([&](TgkActionListEditor &form) {
        for (const QString &name : {u"B1"_qs, u"B2"_qs, u"B3"_qs, u"M2"_qs})
            form.clbActions->clickCheckBox(entryOf(form, name));
        ScriptedResponder::click(form, u"btnCancel"_qs);
    }));
    QCOMPARE(m_form->findComponent<TgkActionList>(u"gkActionList1")->count(), 3);
    QCOMPARE(m_form->findComponent<Button>(u"B1")->action(), nullptr);
    QCOMPARE(m_form->findComponent<Button>(u"B2")->action(), m_form->findComponent<Action>(u"A2"));
    QCOMPARE(m_form->findComponent<Button>(u"B3")->action(), m_form->findComponent<Action>(u"S1"));
    QCOMPARE(TgkActionComponent(m_form->findComponent<Memo>(u"M2")).GetAction(), m_form->findComponent<Action>(u"A4"));
    QCOMPARE(m_form->findComponent<TgkAction>(u"A4")->ActionDesigner(), u"M2"_qs);
}

// A plain form's memo and button protected through the designer, the form file saved and
// run: the memo is bound again through ActionDesigner and follows the user's rights.
void TestActionListEditor::protectedFormRunsWithTheBindings()
{
    readForm("plainform.json", FormFile::Mode::Designing);
    QVERIFY(edit([&](TgkActionListEditor &form) {
        QCOMPARE(entriesOf(form), (QStringList{u"Button1"_qs, u"Memo1"_qs}));
        form.clbActions->clickCheckBox(0);
        form.clbActions->clickCheckBox(1);
        ScriptedResponder::click(form, u"btnOK"_qs);
    }));
    const QByteArray document = FormFile::write(*m_form);
    m_form.reset();

    Application app;
    m_form = FormFile::read(document);
    auto *security = m_form->findComponent<TgkSecurity>(u"gkSecurity1");
    // The memo comes first in the form's order and takes the first generated name.
    auto *memoAction = m_form->findComponent<TgkAction>(u"gkAutoGenerated");
    QVERIFY(memoAction);
    QCOMPARE(memoAction->ActionDesigner(), u"Memo1"_qs);
    QCOMPARE(TgkActionComponent(m_form->findComponent<Memo>(u"Memo1")).GetAction(), memoAction);
    QCOMPARE(m_form->findComponent<Button>(u"Button1")->action(), m_form->findComponent<Action>(u"gkAutoGenerated1"));
    // The start-up built the template from the list: both actions are items of it.
    QVERIFY(security->SecurityTemplate().Count() >= 3);

    security->addUser(u"Ann"_qs, pgUsers);
    security->addUser(u"Bob"_qs, pgUsers);
    security->setRight(u"Bob"_qs, memoAction->SecurityId(), true);
    m_form->show();
    QVERIFY(security->Logon(u"Ann"_qs, QString(), true));
    app.idleUpdate();
    QVERIFY(!m_form->findComponent<Memo>(u"Memo1")->isEnabled());
    QVERIFY(!m_form->findComponent<Button>(u"Button1")->isEnabled());
    QVERIFY(security->Logon(u"Bob"_qs, QString(), true));
    app.idleUpdate();
    QVERIFY(m_form->findComponent<Memo>(u"Memo1")->isEnabled());
    QVERIFY(!m_form->findComponent<Button>(u"Button1")->isEnabled());
    m_form.reset();
}

void TestActionListEditor::screenshot()
{
    const QString folder = qEnvironmentVariable("WARDWRIGHT_SCREENSHOT");
    if (folder.isEmpty())
        QSKIP("Set WARDWRIGHT_SCREENSHOT to a folder to save the picture");
    readForm("designform.json", FormFile::Mode::Designing);
    edit([&](TgkActionListEditor &form) {
        form.clbActions->clickCheckBox(entryOf(form, u"M1"_qs));
        QVERIFY(form.grab().save(QDir(folder).filePath(u"actionlistdesigner.png"_qs)));
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
}

QTEST_MAIN(TestActionListEditor)
#include "tst_actionlisteditor.moc"
