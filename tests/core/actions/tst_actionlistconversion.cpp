// A secured action list created on a form in the designing state converts the standard
// action lists in use; MakeAngkCopy names and numbers the copies it makes.
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <Wardwright/actionlink.h>
#include <Wardwright/button.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/menuitem.h>
#include <Wardwright/platformclasses_p.h>
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

using namespace Wardwright;

// The form class of the fixture: the handlers that its actions and lists name.
class TConversionForm : public Form
{
    Q_OBJECT

public:
    explicit TConversionForm(Component *owner = nullptr)
        : Form(owner)
    {
    }

    // The bodies are empty: the tests compare only the method names that the converted actions and
    // list keep, such as "actionExecute". Q_INVOKABLE makes them callable by name.
    Q_INVOKABLE void actionExecute(QObject *) {}
    Q_INVOKABLE void actionUpdate(QObject *) {}
    Q_INVOKABLE void listExecute(Wardwright::Action *, bool *) {}
};

namespace {

// Compared exactly against the texts the responder records, so it must match the library's prompt
// character for character.
const QString ConvertQuestion = QStringLiteral(
    "A standard ActionList component found. Do you want to convert to Wardwright one (strongly recomended)?");
// Asked once for each standard list the scan visits, so the fixture with two lists gets it twice.
const QString DeleteQuestion = QStringLiteral("Do you want to delete the conveted standard ActionList component?");

} // namespace

// Each test gets a fresh store and form from init; cleanup destroys both and then checks that no
// dialog or window outlived the test.
class TestActionListConversion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void usedActionsAreCopiedAndTheControlsRepointed();
    void answeringNoEndsTheScan();
    void noScanAtRunTime();
    void copiesAreNamedAndNumbered_data();
    void copiesAreNamedAndNumbered();

private:
    // The conversion form, opened for designing.
    void readFixture();
    // Optional so that init can build a new store for each test and cleanup can destroy it after
    // the form.
    std::optional<Fixtures::StoreEnvironment> m_store;
    std::unique_ptr<TConversionForm> m_form;
};

void TestActionListConversion::initTestCase()
{
    // Registration must come before any form file is read, so that the class names in it resolve.
    registerPlatformClasses();
    registerSecurityClasses();
    ClassRegistry::registerClass<TConversionForm>();
}

void TestActionListConversion::init()
{
    m_store.emplace();
    m_form = std::make_unique<TConversionForm>();
}

void TestActionListConversion::cleanup()
{
    m_form.reset();
    m_store.reset();
    // A dialog left open or a form left shown by a test makes this fail.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestActionListConversion::readFixture()
{
    // Designing mode matters: only a designing form makes a new secured list scan for standard
    // lists, as noScanAtRunTime shows.
    FormFile::readFileInto(*m_form, QStringLiteral(CONVERSION_FORM_FILE), FormFile::Mode::Designing);
}

// ActionList2 (nothing in use) lies before ActionList1 (File1 and Edit1 in use, Help1 not),
// so ActionList1 is visited first; the security component lies behind both.
void TestActionListConversion::usedActionsAreCopiedAndTheControlsRepointed()
{
    readFixture();
    QPointer<ActionList> used = m_form->findComponent<ActionList>(u"ActionList1");
    QPointer<ActionList> unused = m_form->findComponent<ActionList>(u"ActionList2");
    QPointer<Action> help = m_form->findComponent<Action>(u"Help1");

    // Answers are used in prompt order: the convert question, then one delete question per list in
    // visiting order, ActionList1 before ActionList2.
    ScriptedResponder responder;
    responder.answer(ModalResult::Yes); // convert
    responder.answer(ModalResult::Yes); // delete ActionList1
    responder.answer(ModalResult::No);  // keep ActionList2
    // The scan runs inside the constructor, so every prompt has been answered by the time it
    // returns.
    auto *list = new TgkActionList(m_form.get());
    QCOMPARE(responder.promptTexts(), (QStringList{ConvertQuestion, DeleteQuestion, DeleteQuestion}));
    QCOMPARE(responder.shown().at(0).kind, DialogService::Kind::Confirmation);
    QCOMPARE(responder.shown().at(0).buttons, DialogService::Button::Yes | DialogService::Button::No);

    auto *security = m_form->findComponent<TgkSecurity>(u"gkSecurity1");
    // The security component lies behind both lists, so it is reached before the prompts and
    // picked up.
    QCOMPARE(list->SecurityObject(), security);
    // QPointer turns null once its object is deleted, which shows that answering Yes removed
    // ActionList1.
    QVERIFY(!used);
    QVERIFY(!help); // unused, it went with its list
    // ActionList2 was kept after No, with its one action still in it.
    QVERIFY(unused);
    QCOMPARE(unused->count(), 1);

    // The label gkFile1 takes the first name of File1's copy.
    QCOMPARE(list->count(), 2);
    // Only the actions in use are copied, in their list's order; Help1 had no user.
    auto *file = qobject_cast<TgkAction *>(list->action(0));
    auto *edit = qobject_cast<TgkAction *>(list->action(1));
    QVERIFY(file && edit);
    // The copy is "gk" plus the source name; a taken name gets a number appended to the whole, so
    // gkFile1 becomes gkFile11.
    QCOMPARE(file->name(), u"gkFile11"_qs);
    QCOMPARE(edit->name(), u"gkEdit1"_qs);
    QCOMPARE(file->owner(), m_form.get());
    // Each copy draws its own positive ID from the security component.
    QVERIFY(file->SecurityId() > 0);
    QVERIFY(edit->SecurityId() > 0);
    QVERIFY(file->SecurityId() != edit->SecurityId());
    // Option and ActionDesigner start at their defaults rather than being copied.
    QCOMPARE(file->Options(), gkActnLst::soParent);
    QVERIFY(file->ActionDesigner().isEmpty());

    // Caption, hint, category, tag, help context, shortcut, handlers and checked state all carry
    // over from the standard action.
    QCOMPARE(file->caption(), u"&File"_qs);
    QCOMPARE(file->hint(), u"File|Opens a file"_qs);
    QCOMPARE(file->category(), u"File"_qs);
    QCOMPARE(file->tag(), 7);
    QCOMPARE(file->helpContext(), 3);
    QCOMPARE(file->shortCut(), QKeySequence(u"Ctrl+F"_qs));
    QCOMPARE(file->onExecute().method(), QByteArray("actionExecute"));
    QCOMPARE(file->onUpdate().method(), QByteArray("actionUpdate"));
    QVERIFY(edit->isChecked());

    // Every user of File1 points at its one copy.
    QCOMPARE(m_form->findComponent<MenuItem>(u"mnuFile")->action(), file);
    QCOMPARE(m_form->findComponent<MenuItem>(u"mnuOpen")->action(), file);
    QCOMPARE(m_form->findComponent<Button>(u"Button2")->action(), file);
    QCOMPARE(m_form->findComponent<Button>(u"Button1")->action(), edit);

    // The list took over the converted list's image list and handlers.
    QCOMPARE(list->images(), m_form->findComponent<ImageList>(u"ImageList1"));
    QCOMPARE(list->onExecute().method(), QByteArray("listExecute"));
}

// The security component lies before the standard list: the scan ends at the answer No
// before it reaches it.
void TestActionListConversion::answeringNoEndsTheScan()
{
    // Designing must be set before the list is created, or no scan happens at all.
    m_form->setDesigning(true);
    // Created before the standard list, so a scan going from the last component back reaches the
    // list first.
    auto *security = new TgkSecurity(m_form.get());
    auto *standard = new ActionList(m_form.get());
    auto *action = new Action(m_form.get());
    action->setName(u"Open1"_qs);
    action->setActionList(standard);
    // The button makes Open1 an action in use, which is what makes the list worth converting.
    auto *button = new Button(m_form.get());
    button->setParentComponent(m_form.get());
    button->setAction(action);

    ScriptedResponder responder;
    // Only one answer is queued: No to converting, after which no delete question may follow.
    responder.answer(ModalResult::No);
    auto *list = new TgkActionList(m_form.get());
    QCOMPARE(responder.promptTexts(), QStringList{ConvertQuestion});
    // The scan ended before reaching the security component, so the list has none and the
    // component has no clients.
    QCOMPARE(list->SecurityObject(), nullptr);
    QVERIFY(security->Clients().empty());
    QCOMPARE(list->count(), 0);
    // Nothing was converted: the button keeps its original action and the standard list keeps it
    // too.
    QCOMPARE(button->action(), action);
    QCOMPARE(standard->count(), 1);
}

void TestActionListConversion::noScanAtRunTime()
{
    // The form was never set designing, so it counts as run time.
    auto *standard = new ActionList(m_form.get());
    auto *action = new Action(m_form.get());
    action->setActionList(standard);
    auto *button = new Button(m_form.get());
    button->setParentComponent(m_form.get());
    button->setAction(action);

    ScriptedResponder responder; // any question would fail the test
    auto *list = new TgkActionList(m_form.get());
    QVERIFY(responder.shown().isEmpty());
    QCOMPARE(list->count(), 0);
    // Without a scan, the button still uses the standard action.
    QCOMPARE(button->action(), action);
}

void TestActionListConversion::copiesAreNamedAndNumbered_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<bool>("withSecurity");
    QTest::addColumn<QStringList>("names");

    // Without a source, copies are named gkAutoGenerated, then numbered from 1 on each later copy.
    QTest::newRow("generated, with a security component")
        << false << true << QStringList{u"gkAutoGenerated"_qs, u"gkAutoGenerated1"_qs, u"gkAutoGenerated2"_qs};
    QTest::newRow("generated, without") << false << false << QStringList{u"gkAutoGenerated"_qs, u"gkAutoGenerated1"_qs};
    // A source Save1 gives gkSave1 first, then gkSave11 and gkSave12, the number appended to the
    // whole name.
    QTest::newRow("copies of Save1") << true << true << QStringList{u"gkSave1"_qs, u"gkSave11"_qs, u"gkSave12"_qs};
}

void TestActionListConversion::copiesAreNamedAndNumbered()
{
    QFETCH(bool, withSource);
    QFETCH(bool, withSecurity);
    QFETCH(QStringList, names);

    // Created on a form that is not designing, so no scan interferes.
    auto *list = new TgkActionList(m_form.get());
    if (withSecurity) {
        auto *security = new TgkSecurity(m_form.get());
        Fixtures::buildSecurityTemplate(security->SecurityTemplate()); // IDs 1 to 4
        list->SeTqnSecurityObject(security);
    }
    auto *source = new Action(m_form.get());
    source->setName(u"Save1"_qs);
    source->setCaption(u"&Save"_qs);

    // The template holds IDs 1 to 4, so the first copy with a security component expects 5, then 6
    // and 7.
    std::int32_t lastId = 4;
    for (const QString &name : names) {
        // A null source gives a blank copy with an empty caption and a generated name.
        TgkAction *copy = list->MakeAngkCopy(withSource ? source : nullptr);
        QCOMPARE(copy->name(), name);
        QCOMPARE(copy->actionList(), list);
        QCOMPARE(copy->caption(), withSource ? u"&Save"_qs : QString());
        // Without a security component no ID is drawn, so each copy keeps 0.
        QCOMPARE(copy->SecurityId(), withSecurity ? ++lastId : 0);
    }
}

QTEST_MAIN(TestActionListConversion)
#include "tst_actionlistconversion.moc"
