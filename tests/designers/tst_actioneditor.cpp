// The action designer on the form of designform.json (B1, M1, B2 bound to A2, B3 bound to
// S1 of a standard list, M2 bound to A4 and recorded in A3 as "m2"), and FindLinkedControl.
//
// With WARDWRIGHT_SCREENSHOT set to a folder, the test also saves a picture of the designer.
#include "controllistentries.h"
#include "designform.h"
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <Wardwright/button.h>
#include <Wardwright/checklistbox.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnEdit.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkMisc.h>
#include <Wardwright/memo.h>
#include <Wardwright/platformclasses_p.h>
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Wardwright;

class TestActionEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void findLinkedControl_data();
    void findLinkedControl();
    void listsFreeAndLinkedControls_data();
    void listsFreeAndLinkedControls();
    void memoIsRecordedOnceAndRemoved();
    void recordedControlBoundElsewhereIsTakenOver();
    void firstCheckedControlGivesTheMissingParts();
    void uncheckingUnbindsOnlyWhatIsBound();
    void savedFormBindsTheMemoAgain();
    void screenshot();

private:
    // Opens the designer on the action and runs step while it is shown; the step ticks the
    // controls named in toggle and ends with OK.
    bool confirm(const char *action, const QStringList &toggle);
    std::optional<Fixtures::StoreEnvironment> m_store;
    std::optional<ScriptedResponder> m_responder;
    std::unique_ptr<Form> m_form;
};

void TestActionEditor::initTestCase()
{
    registerPlatformClasses();
    registerSecurityClasses();
    ClassRegistry::registerClass<TDesignForm>();
}

void TestActionEditor::init()
{
    m_store.emplace();
    m_responder.emplace();
    m_form = std::make_unique<TDesignForm>();
    FormFile::readFileInto(*m_form, QStringLiteral(DESIGN_FORM_FILE), FormFile::Mode::Designing);
}

void TestActionEditor::cleanup()
{
    m_form.reset();
    m_responder.reset();
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

bool TestActionEditor::confirm(const char *action, const QStringList &toggle)
{
    m_responder->drive([&](Form &form) {
        auto &editor = static_cast<TgkActionEditor &>(form);
        for (const QString &name : toggle)
            editor.clbActions->clickCheckBox(entryOf(editor, name));
        ScriptedResponder::click(form, u"btnOK"_qs);
    });
    return EditLinkedControls(*m_form->findComponent<TgkAction>(QString::fromLatin1(action)));
}

void TestActionEditor::findLinkedControl_data()
{
    QTest::addColumn<QString>("designer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("position");

    QTest::newRow("empty") << QString() << u"Memo1"_qs << -1;
    QTest::newRow("alone") << u"Memo1"_qs << u"Memo1"_qs << 1;
    QTest::newRow("other letter case") << u"a\tMEMO1"_qs << u"memo1"_qs << 2;
    QTest::newRow("blanks around") << u"a\t Memo1 \tb"_qs << u"Memo1"_qs << 2;
    QTest::newRow("a prefix only") << u"Memo10"_qs << u"Memo1"_qs << -1;
    QTest::newRow("behind an empty item") << u"a\t\tMemo1"_qs << u"Memo1"_qs << -1;
}

void TestActionEditor::findLinkedControl()
{
    QFETCH(QString, designer);
    QFETCH(QString, name);
    QFETCH(int, position);

    TgkAction action;
    action.SetActionDesigner(designer);
    int found = 0;
    QCOMPARE(FindLinkedControl(action, name, found), position > 0);
    QCOMPARE(found, position);
}

void TestActionEditor::listsFreeAndLinkedControls_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QStringList>("entries");

    // B3 and M2 are bound to other actions and not recorded in A2: not offered.
    QTest::newRow("A2") << QByteArray("A2") << QStringList{u"B2 [x]"_qs, u"M1"_qs, u"B1"_qs};
    // M2 is bound to A4 but recorded in A3 ("m2").
    QTest::newRow("A3") << QByteArray("A3") << QStringList{u"M2 [x]"_qs, u"M1"_qs, u"B1"_qs};
}

void TestActionEditor::listsFreeAndLinkedControls()
{
    QFETCH(QByteArray, action);
    QFETCH(QStringList, entries);

    m_responder->drive([&](Form &form) {
        QCOMPARE(form.caption(), u"gkAction Designer"_qs);
        QCOMPARE(entriesOf(static_cast<TgkActionEditor &>(form)), entries);
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
    QVERIFY(!EditLinkedControls(*m_form->findComponent<TgkAction>(QString::fromLatin1(action))));
}

void TestActionEditor::memoIsRecordedOnceAndRemoved()
{
    auto *a2 = m_form->findComponent<TgkAction>(u"A2");
    Memo *memo = m_form->findComponent<Memo>(u"M1");
    QVERIFY(confirm("A2", {u"M1"_qs}));
    QCOMPARE(TgkActionComponent(memo).GetAction(), a2);
    QCOMPARE(a2->ActionDesigner(), u"M1"_qs);
    QVERIFY(confirm("A2", {}));
    QCOMPARE(a2->ActionDesigner(), u"M1"_qs);
    QVERIFY(confirm("A2", {u"M1"_qs}));
    QCOMPARE(TgkActionComponent(memo).GetAction(), nullptr);
    QCOMPARE(a2->ActionDesigner(), QString());
    // The caption of its own stays.
    QCOMPARE(a2->caption(), u"&Open"_qs);
}

void TestActionEditor::recordedControlBoundElsewhereIsTakenOver()
{
    auto *a3 = m_form->findComponent<TgkAction>(u"A3");
    QVERIFY(confirm("A3", {}));
    QCOMPARE(TgkActionComponent(m_form->findComponent<Memo>(u"M2")).GetAction(), a3);
    QCOMPARE(a3->ActionDesigner(), u"x\tm2"_qs);
    // Unchecked, the name is removed whatever its letter case.
    QVERIFY(confirm("A3", {u"M2"_qs}));
    QCOMPARE(TgkActionComponent(m_form->findComponent<Memo>(u"M2")).GetAction(), nullptr);
    QCOMPARE(a3->ActionDesigner(), u"x"_qs);
}

// An action whose caption is its name, as the platform names a new action, takes the
// caption of the first control checked in the form's order, and its click handler.
void TestActionEditor::firstCheckedControlGivesTheMissingParts()
{
    auto *a2 = m_form->findComponent<TgkAction>(u"A2");
    a2->setCaption(u"A2"_qs);
    QVERIFY(confirm("A2", {u"M1"_qs, u"B1"_qs}));
    QCOMPARE(a2->caption(), u"Button &1"_qs);
    QCOMPARE(a2->onExecute().method(), QByteArray("B1Click"));
    QCOMPARE(a2->hint(), u"B1 hint"_qs);
    QCOMPARE(m_form->findComponent<Button>(u"B1")->action(), a2);
    QCOMPARE(a2->ActionDesigner(), u"M1"_qs);
}

void TestActionEditor::uncheckingUnbindsOnlyWhatIsBound()
{
    QVERIFY(confirm("A2", {u"B2"_qs}));
    QCOMPARE(m_form->findComponent<Button>(u"B2")->action(), nullptr);
    QCOMPARE(m_form->findComponent<Button>(u"B1")->action(), nullptr);
    QCOMPARE(m_form->findComponent<Button>(u"B3")->action(), m_form->findComponent<Action>(u"S1"));
    QCOMPARE(m_form->findComponent<TgkAction>(u"A2")->ActionDesigner(), QString());
}

// The form file saved after OK binds the memo again when read.
void TestActionEditor::savedFormBindsTheMemoAgain()
{
    QVERIFY(confirm("A2", {u"M1"_qs}));
    const QByteArray document = FormFile::write(*m_form);
    m_form.reset();
    m_form = FormFile::read(document, FormFile::Mode::Designing);
    QCOMPARE(TgkActionComponent(m_form->findComponent<Memo>(u"M1")).GetAction(), m_form->findComponent<Action>(u"A2"));
    QCOMPARE(m_form->findComponent<Button>(u"B2")->action(), m_form->findComponent<Action>(u"A2"));
}

void TestActionEditor::screenshot()
{
    const QString folder = qEnvironmentVariable("WARDWRIGHT_SCREENSHOT");
    if (folder.isEmpty())
        QSKIP("Set WARDWRIGHT_SCREENSHOT to a folder to save the picture");
    m_responder->drive([&](Form &form) {
        auto &editor = static_cast<TgkActionEditor &>(form);
        editor.clbActions->clickCheckBox(entryOf(editor, u"M1"_qs));
        QVERIFY(form.grab().save(QDir(folder).filePath(u"actiondesigner.png"_qs)));
        ScriptedResponder::click(form, u"btnCancel"_qs);
    });
    EditLinkedControls(*m_form->findComponent<TgkAction>(u"A2"));
}

QTEST_MAIN(TestActionEditor)
#include "tst_actioneditor.moc"
