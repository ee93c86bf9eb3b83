// The editors that a design host reaches through the units' registrations: what the five
// Register procedures register, which rows get an ellipsis, what OK and Cancel in the
// designers leave in the host's modified state, and the verbs of the component editors.
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <Wardwright/action.h>
#include <Wardwright/gkActnEdit.h>
#include <Wardwright/gkActnListEdit.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecEdit.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/platformclasses_p.h>
#include <Wardwright/registration.h>
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <optional>

using namespace Wardwright;

namespace {

// Counts each Modified call that an editor makes on the host, so a test can tell OK (one call)
// from Cancel (no call); init sets the count back to zero before every test, while the object
// itself lives as long as the test object.
struct CountingDesigner : Designer
{
    int modified = 0;
    void Modified() override { ++modified; }
};

// Caption of the dialog that the security template editors open, compared against what the
// responder recorded in two of the tests below.
const QString SecurityDesigner = QStringLiteral("Security Template Designer");

} // namespace

// Every test gets a fresh store, responder, form and registry from init, and cleanup destroys them
// in the reverse order before checking that no top-level window is left open.
class TestDesignEditors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void registersTheTwoComponentsAndTheActionClass();
    void paletteBitmapsAreNamedAfterTheClasses();
    void ellipsisOnlyOnTheRegisteredRows_data();
    void ellipsisOnlyOnTheRegisteredRows();
    void okMarksModifiedCancelDoesNot_data();
    void okMarksModifiedCancelDoesNot();
    void onlyTheFirstSelectedComponentIsEdited();
    void securityComponentHasOneVerb();
    void unregisteredEditorsOfferTheirSecondVerb_data();
    void unregisteredEditorsOfferTheirSecondVerb();

private:
    // Looks the name up on the form that init builds; the tests dereference the answer at once, so
    // they only pass names that init gives to a component.
    Component *part(const QString &name) const { return m_form->findComponent(name); }

    // The store and responder are optional so that init can emplace new ones for each test and
    // cleanup can destroy them explicitly, before the check for leftover windows.
    std::optional<Fixtures::StoreEnvironment> m_store;
    std::optional<ScriptedResponder> m_responder;
    std::unique_ptr<Form> m_form;
    // Passed by reference to every editor the registry creates, so all Modified calls in a test
    // land in this one counter.
    CountingDesigner m_designer;
};

void TestDesignEditors::initTestCase()
{
    // Class registration happens once for the whole run; only the design registry is emptied and
    // filled again per test.
    registerPlatformClasses();
    registerSecurityClasses();
}

// A form with a security component, a secured list with one action, and a plain list
// with a plain action; registered as the plug-in's units do, in the package's order.
void TestDesignEditors::init()
{
    m_store.emplace();
    m_responder.emplace();
    m_designer.modified = 0;
    m_form = std::make_unique<Form>();
    m_form->setName(u"Form1"_qs);
    // The form is put in design state before any component is parented to it.
    m_form->setDesigning(true);
    auto *security = new TgkSecurity(m_form.get());
    security->setName(u"gkSecurity1"_qs);
    // Gives the security component a non-empty template, so its designer has nodes to show.
    Fixtures::buildSecurityTemplate(security->SecurityTemplate());
    auto *list = new TgkActionList(m_form.get());
    list->setName(u"gkActionList1"_qs);
    // Links the secured list to the security component; the plain list built below gets no such
    // link.
    list->SeTqnSecurityObject(security);
    auto *action = new TgkAction(m_form.get());
    action->setName(u"gkAction1"_qs);
    action->setActionList(list);
    auto *plainList = new ActionList(m_form.get());
    plainList->setName(u"ActionList1"_qs);
    auto *plain = new Action(m_form.get());
    plain->setName(u"Action1"_qs);
    plain->setActionList(plainList);

    // Clearing first means the registry holds exactly what the five Register calls add, whatever
    // an earlier test left behind.
    DesignRegistry::clear();
    gkActnLst::Register();
    gkSecurity::Register();
    gkActnEdit::Register();
    gkActnListEdit::Register();
    gkSecEdit::Register();
}

void TestDesignEditors::cleanup()
{
    // Emptied before the form goes, so no registration outlives the test; the teardown order is
    // the reverse of init.
    DesignRegistry::clear();
    m_form.reset();
    m_responder.reset();
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestDesignEditors::registersTheTwoComponentsAndTheActionClass()
{
    // A single palette page, holding the list class before the security class.
    QCOMPARE(DesignRegistry::palettePages(), QStringList{u"Security"_qs});
    QCOMPARE(DesignRegistry::paletteClasses(u"Security"_qs),
             (QList<const QMetaObject *>{&TgkActionList::staticMetaObject, &TgkSecurity::staticMetaObject}));
    // One action registration: an empty category, TgkAction as its only class, and TgkActionList
    // as the resource class.
    const auto actions = DesignRegistry::actionClasses();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions[0].category, QString());
    QCOMPARE(actions[0].classes, QList<const QMetaObject *>{&TgkAction::staticMetaObject});
    QCOMPARE(actions[0].resourceClass, &TgkActionList::staticMetaObject);
    // Only the security component has a component editor.
    QVERIFY(DesignRegistry::createComponentEditor(m_designer, *part(u"gkSecurity1"_qs)));
    QVERIFY(!DesignRegistry::createComponentEditor(m_designer, *part(u"gkActionList1"_qs)));
    QVERIFY(!DesignRegistry::createComponentEditor(m_designer, *part(u"gkAction1"_qs)));
}

// The host finds each class's bitmap under the class name in capitals.
void TestDesignEditors::paletteBitmapsAreNamedAfterTheClasses()
{
    // Builds each resource name from the class name in capitals, e.g. TgkSecurity gives
    // ":/wardwright/TGKSECURITY"; the name goes into the failure message so a missing bitmap names
    // its class.
    for (const QMetaObject *meta : DesignRegistry::paletteClasses(u"Security"_qs)) {
        const QString name = u":/wardwright/"_qs + ClassRegistry::className(meta).toUpper();
        const QImage bitmap(name);
        QVERIFY2(!bitmap.isNull(), qPrintable(name));
        QCOMPARE(bitmap.size(), QSize(32, 32));
        QVERIFY2(bitmap.colorCount() == 16, qPrintable(name));
    }
}

void TestDesignEditors::ellipsisOnlyOnTheRegisteredRows_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("ellipsis");
    // Three rows have a registered editor; the rest check that a different property of the same
    // component, or a plain Action or ActionList with the same property name, gets none.
    QTest::newRow("SecurityTemplate") << u"gkSecurity1"_qs << u"SecurityTemplate"_qs << true;
    QTest::newRow("ActionListDesigner") << u"gkActionList1"_qs << u"ActionListDesigner"_qs << true;
    QTest::newRow("ActionDesigner") << u"gkAction1"_qs << u"ActionDesigner"_qs << true;
    QTest::newRow("other string of a secured action") << u"gkAction1"_qs << u"caption"_qs << false;
    QTest::newRow("other string of the component") << u"gkSecurity1"_qs << u"UserTemplateFileName"_qs << false;
    QTest::newRow("plain action") << u"Action1"_qs << u"caption"_qs << false;
    QTest::newRow("plain action list") << u"ActionList1"_qs << u"ActionListDesigner"_qs << false;
}

void TestDesignEditors::ellipsisOnlyOnTheRegisteredRows()
{
    QFETCH(QString, component);
    QFETCH(QString, property);
    QFETCH(bool, ellipsis);
    // The registry answers an empty pointer where nothing is registered, so bool(editor) is
    // compared with the row's expectation.
    auto editor = DesignRegistry::createPropertyEditor(m_designer, {part(component)}, property);
    QCOMPARE(bool(editor), ellipsis);
    if (editor)
        QCOMPARE(editor->GetAttributes(), PropertyEditor::Attributes(PropertyEditor::Attribute::Dialog));
}

void TestDesignEditors::okMarksModifiedCancelDoesNot_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("result");
    // Three designers, each run with OK and with Cancel, make six rows named like
    // "SecurityTemplate OK"; the result is kept as int in the column and turned back with
    // ModalResult(result).
    const std::tuple<QString, QString, QString> rows[] = {
        {u"gkSecurity1"_qs, u"SecurityTemplate"_qs, SecurityDesigner},
        {u"gkActionList1"_qs, u"ActionListDesigner"_qs, u"gkActionList Designer"_qs},
        {u"gkAction1"_qs, u"ActionDesigner"_qs, u"gkAction Designer"_qs},
    };
    for (const auto &[component, property, caption] : rows) {
        for (ModalResult result : {ModalResult::Ok, ModalResult::Cancel}) {
            QTest::addRow("%s %s", qPrintable(property), result == ModalResult::Ok ? "OK" : "Cancel")
                << component << property << caption << int(result);
        }
    }
}

void TestDesignEditors::okMarksModifiedCancelDoesNot()
{
    QFETCH(QString, component);
    QFETCH(QString, property);
    QFETCH(QString, caption);
    QFETCH(int, result);
    auto editor = DesignRegistry::createPropertyEditor(m_designer, {part(component)}, property);
    QVERIFY(editor);
    // The answer is queued before Edit because Edit blocks until the responder closes the dialog.
    m_responder->answer(ModalResult(result));
    editor->Edit();
    // Exactly one dialog is shown; its text is the designer's caption, and only OK reaches
    // Modified.
    QCOMPARE(m_responder->shown().size(), 1);
    QCOMPARE(m_responder->shown()[0].text, caption);
    QCOMPARE(m_designer.modified, ModalResult(result) == ModalResult::Ok ? 1 : 0);
}

// Two security components cannot share a form, so the second lives on a form of its own.
void TestDesignEditors::onlyTheFirstSelectedComponentIsEdited()
{
    // The second form is local, so the second component is destroyed with it when the test ends.
    Form other;
    auto *second = new TgkSecurity(&other);
    // part answers a Component; object() gives the underlying object, cast here to the security
    // class.
    auto *first = static_cast<TgkSecurity *>(part(u"gkSecurity1"_qs)->object());
    const int firstTag = first->tag();
    const int secondTag = second->tag();

    // The editor is made for both components, yet Edit shows one dialog, and only the first
    // component's tag moves up by one.
    auto editor = DesignRegistry::createPropertyEditor(m_designer, {first, second}, u"SecurityTemplate"_qs);
    QVERIFY(editor);
    m_responder->answer(ModalResult::Ok);
    editor->Edit();
    QCOMPARE(m_responder->shown().size(), 1);
    QCOMPARE(first->tag(), firstTag + 1); // written back on OK
    QCOMPARE(second->tag(), secondTag);
    QCOMPARE(m_designer.modified, 1);
}

void TestDesignEditors::securityComponentHasOneVerb()
{
    auto editor = DesignRegistry::createComponentEditor(m_designer, *part(u"gkSecurity1"_qs));
    QVERIFY(dynamic_cast<TgkSecurityTemplateEdit *>(editor.get()));
    QCOMPARE(editor->GetVerbCount(), 1);
    QCOMPARE(editor->GetVerb(0), u"Security Template Editor"_qs);
    // Index 3 is past the one-verb count and still answers the same caption.
    QCOMPARE(editor->GetVerb(3), u"Security Template Editor"_qs);

    editor->ExecuteVerb(1); // does nothing
    QVERIFY(m_responder->shown().isEmpty());

    // Cancel through verb 0 leaves the counter at zero; OK through Edit then raises it to one, so
    // two dialogs have been shown by the end.
    m_responder->answer(ModalResult::Cancel);
    editor->ExecuteVerb(0);
    QCOMPARE(m_designer.modified, 0);
    m_responder->answer(ModalResult::Ok);
    editor->Edit(); // a double-click
    QCOMPARE(m_designer.modified, 1);
    QCOMPARE(m_responder->shown().size(), 2);
    QCOMPARE(m_responder->shown()[1].text, SecurityDesigner);
}

// Register sets up no component editor for these two classes (see the first test), so the editors
// are built directly below.
void TestDesignEditors::unregisteredEditorsOfferTheirSecondVerb_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("caption");
    QTest::newRow("TgkActionListEdit") << u"gkActionList1"_qs << u"Edit gkActionList Template"_qs << u"gkActionList Designer"_qs;
    QTest::newRow("TgkActionEdit") << u"gkAction1"_qs << u"Edit gkAction Linked Controls"_qs << u"gkAction Designer"_qs;
}

void TestDesignEditors::unregisteredEditorsOfferTheirSecondVerb()
{
    QFETCH(QString, component);
    QFETCH(QString, verb);
    QFETCH(QString, caption);
    Component &c = *part(component);
    std::unique_ptr<ComponentEditor> editor;
    // Picks the editor by the component's dynamic type: a TgkActionList gets TgkActionListEdit,
    // and any other component gets TgkActionEdit.
    if (auto *list = dynamic_cast<TgkActionList *>(&c))
        editor = std::make_unique<TgkActionListEdit>(m_designer, *list);
    else
        editor = std::make_unique<TgkActionEdit>(m_designer, c);

    // Verb 0 is an empty caption, and neither ExecuteVerb(0) nor Edit opens anything; only verb 1
    // opens the designer.
    QCOMPARE(editor->GetVerbCount(), 2);
    QCOMPARE(editor->GetVerb(0), QString());
    QCOMPARE(editor->GetVerb(1), verb);
    editor->ExecuteVerb(0);
    editor->Edit();
    QVERIFY(m_responder->shown().isEmpty());

    // With OK queued, verb 1 shows the designer once and reports one modification.
    m_responder->answer(ModalResult::Ok);
    editor->ExecuteVerb(1);
    QCOMPARE(m_responder->shown().size(), 1);
    QCOMPARE(m_responder->shown()[0].text, caption);
    QCOMPARE(m_designer.modified, 1);
}

QTEST_MAIN(TestDesignEditors)
#include "tst_designeditors.moc"
