#include <Wardwright/classregistry.h>
#include <Wardwright/combobox.h>
#include <Wardwright/designedform.h>
#include <Wardwright/edit.h>
#include <Wardwright/exception.h>
#include <Wardwright/filer.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/label.h>
#include <Wardwright/memo.h>
#include <Wardwright/opendialog.h>
#include <Wardwright/panel.h>
#include <Wardwright/statusbar.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QPointer>
#include <QTest>

using namespace Wardwright;

namespace {

// Filled by the loaded() overrides of Holder and TestForm and cleared before each test, so it
// records the order in which loaded() ran.
QStringList loadLog;

// A non-visual component with two binary properties, a reference and the states it saw.
class Holder : public QObject, public Component
{
    Q_OBJECT
    Q_PROPERTY(Wardwright::Label *label READ label WRITE setLabel)
    Q_PROPERTY(int count READ count WRITE setCount)
    Q_PROPERTY(QKeySequence keys MEMBER keys)

public:
    explicit Holder(Component *owner = nullptr)
        : QObject(nullptr)
        , Component(this, owner)
    {
    }
    Label *label() const { return m_label; }
    void setLabel(Label *label) { m_label = label; }
    int count() const { return m_count; }
    void setCount(int count)
    {
        m_count = count;
        // Records whether the value arrived while the component was still loading, which shows
        // that properties are set before loaded().
        m_loadingWhenSet = isLoading();
    }

    // The binary property names defined here are the only keys the "binary" JSON object may use;
    // "third" is rejected with an error.
    void defineProperties(Filer &filer) override
    {
        Component::defineProperties(filer);
        filer.defineBinaryProperty(u"first"_qs, [this](const QByteArray &d) { first = d; }, [this] { return first; });
        filer.defineBinaryProperty(u"second"_qs, [this](const QByteArray &d) { second = d; }, [this] { return second; });
    }
    void loaded() override
    {
        Component::loaded();
        // The " designing" suffix shows whether loaded() ran after the component was marked as
        // being designed.
        loadLog.append(name() + (isDesigning() ? u" designing"_qs : QString()));
    }

    QKeySequence keys;
    QByteArray first;
    QByteArray second;
    bool m_loadingWhenSet = false;

private:
    Label *m_label = nullptr;
    int m_count = 0;
};

// The registered form class that "class": "TestForm" refers to. Its labelClick is the method that
// onClick handlers are looked up in.
class TestForm : public Form
{
    Q_OBJECT

public:
    explicit TestForm(Component *owner = nullptr)
        : Form(owner)
    {
    }
    // Must be Q_INVOKABLE so that the handler name in the file can be found when reading; an
    // unknown name fails the read.
    Q_INVOKABLE void labelClick(QObject *sender) { clicked = sender; }
    void loaded() override
    {
        Form::loaded();
        loadLog.append(u"form"_qs);
    }
    QObject *clicked = nullptr;
};

// Holder1 refers to lblName, and the form's activeControl refers to edtName, before either is
// declared. References must therefore be resolved after all components exist. The label's hint is
// split at "|" into a tool tip and a status tip.
const QByteArray document = R"({
  "class": "TestForm", "name": "Main",
  "properties": { "caption": "Main form", "clientWidth": 400, "clientHeight": 300,
                  "borderStyle": "Dialog", "activeControl": "edtName", "tag": 7 },
  "components": [
    { "class": "Holder", "name": "Holder1", "properties": { "label": "lblName", "count": 3, "keys": "Ctrl+N" },
      "binary": { "first": "AAEC/w==", "second": "" } },
    { "class": "Panel", "name": "pnlMain",
      "properties": { "left": 8, "top": 8, "width": 384, "height": 200, "bevelOuter": "Lowered",
                      "anchors": ["Left", "Top", "Right", "Bottom"] },
      "components": [
        { "class": "Label", "name": "lblName",
          "properties": { "left": 4, "top": 4, "width": 80, "height": 20, "caption": "&Name:",
                          "alignment": ["AlignRight", "AlignVCenter"], "focusControl": "edtName",
                          "hint": "Name|The name of the user" },
          "events": { "onClick": "labelClick" } },
        { "class": "Edit", "name": "edtName",
          "properties": { "left": 90, "top": 4, "width": 200, "height": 20, "passwordChar": "*", "text": "secret" } },
        { "class": "ComboBox", "name": "cbxUsers",
          "properties": { "left": 90, "top": 30, "width": 200, "height": 20,
                          "items": ["Ann", "Bob"], "text": "Carl" } }
      ] },
    { "class": "Memo", "name": "Memo1",
      "properties": { "left": 8, "top": 210, "width": 200, "height": 60, "lines": ["one ", "two"], "wordWrap": false,
                      "enabled": false } },
    { "class": "StatusBar", "name": "StatusBar",
      "properties": { "left": 0, "top": 280, "width": 400, "height": 20, "simplePanel": true, "autoHint": true } },
    { "class": "OpenDialog", "name": "OpenDialog", "properties": { "filter": "All files (*.*)|*.*" } }
  ]
})";

// Returns the exception message, or an empty string if the read succeeds.
QString failureOf(const QByteArray &json)
{
    try {
        FormFile::read(json);
    } catch (const Exception &e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

} // namespace

class TestFormFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Registration lets FormFile::read create these classes from the class names in the JSON.
        ClassRegistry::registerClass<TestForm>();
        ClassRegistry::registerClass<Holder>();
    }

    void init() { loadLog.clear(); }

    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void readCreatesComponentsWithPropertiesNestingAndReferences()
    {
        auto form = FormFile::read(document);
        auto *test = qobject_cast<TestForm *>(form.get());
        QVERIFY(test);
        QCOMPARE(form->name(), u"Main"_qs);
        QCOMPARE(form->caption(), u"Main form"_qs);
        QCOMPARE(form->clientWidth(), 400);
        QCOMPARE(form->borderStyle(), Form::BorderStyle::Dialog);
        QCOMPARE(form->tag(), 7);

        // Components are listed flat in document order, depth first, and every one is owned by the
        // form even when nested in the panel. Nesting shows only in parentWidget.
        const QStringList order = {u"Holder1"_qs, u"pnlMain"_qs, u"lblName"_qs, u"edtName"_qs,
                                   u"cbxUsers"_qs, u"Memo1"_qs, u"StatusBar"_qs, u"OpenDialog"_qs};
        QCOMPARE(form->componentCount(), order.size());
        for (int i = 0; i < order.size(); ++i) {
            QCOMPARE(form->component(i)->name(), order.at(i));
            QCOMPARE(form->component(i)->owner(), form.get());
            QVERIFY(!form->component(i)->isLoading());
        }

        auto *panel = form->findComponent<Panel>(u"pnlMain");
        auto *label = form->findComponent<Label>(u"lblName");
        auto *edit = form->findComponent<Edit>(u"edtName");
        auto *combo = form->findComponent<ComboBox>(u"cbxUsers");
        auto *memo = form->findComponent<Memo>(u"Memo1");
        auto *holder = form->findComponent<Holder>(u"Holder1");
        QCOMPARE(panel->parentWidget(), form.get());
        QCOMPARE(label->parentWidget(), panel);
        QCOMPARE(panel->bevelOuter(), Panel::Bevel::Lowered);
        QCOMPARE(panel->anchors(), Placement::Left | Placement::Top | Placement::Right | Placement::Bottom);
        QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(label->toolTip(), u"Name"_qs);
        QCOMPARE(label->statusTip(), u"The name of the user"_qs);
        QCOMPARE(label->focusControl(), edit);
        QCOMPARE(form->activeControl(), edit);
        QCOMPARE(holder->label(), label);
        QCOMPARE(holder->keys, QKeySequence(Qt::CTRL | Qt::Key_N));
        // A passwordChar becomes password echo mode. The combo box keeps "Carl" as its text
        // although it is not one of the items.
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->text(), u"secret"_qs);
        QCOMPARE(combo->items(), (QStringList{u"Ann"_qs, u"Bob"_qs}));
        QCOMPARE(combo->text(), u"Carl"_qs);
        QCOMPARE(memo->lines(), (QStringList{u"one "_qs, u"two"_qs}));
        QVERIFY(!memo->wordWrap());
        QVERIFY(!memo->enabledSetting());
        QVERIFY(form->findComponent<StatusBar>(u"StatusBar")->autoHint());
        QCOMPARE(form->findComponent<OpenDialog>(u"OpenDialog")->filter(), u"All files (*.*)|*.*"_qs);

        // Clicking the label calls the form's labelClick with the label as sender.
        label->click();
        QCOMPARE(test->clicked, label);
    }

    void binaryPropertiesAreReadByteForByte()
    {
        auto form = FormFile::read(document);
        auto *holder = form->findComponent<Holder>(u"Holder1");
        // The first blob must come back byte for byte as the four bytes compared, including a zero
        // byte, and the empty string must give an empty array.
        QCOMPARE(holder->first, QByteArray("\x00\x01\x02\xff", 4));
        QVERIFY(holder->second.isEmpty());
    }

    void loadedRunsInCreationOrderThenOnTheForm()
    {
        // loaded() runs in creation order, B before A rather than by name, and on the form last.
        // B's count is set while it is still loading.
        const QByteArray two = R"({ "class": "TestForm", "name": "F", "components": [
            { "class": "Holder", "name": "B", "properties": { "count": 1 } },
            { "class": "Holder", "name": "A" } ] })";
        auto form = FormFile::read(two);
        QCOMPARE(loadLog, (QStringList{u"B"_qs, u"A"_qs, u"form"_qs}));
        QVERIFY(form->findComponent<Holder>(u"B")->m_loadingWhenSet);
        QVERIFY(!form->isLoading());
    }

    void designingLoadMarksEveryComponentBeforeLoaded()
    {
        const QByteArray one = R"({ "class": "TestForm", "name": "F", "components": [
            { "class": "Holder", "name": "A" }, { "class": "Label", "name": "L" } ] })";
        // The Label has no loaded() log entry, but design mode must still mark it as designing.
        auto running = FormFile::read(one);
        QCOMPARE(loadLog, (QStringList{u"A"_qs, u"form"_qs}));
        QVERIFY(!running->isDesigning());

        loadLog.clear();
        auto designed = FormFile::read(one, FormFile::Mode::Designing);
        QCOMPARE(loadLog, (QStringList{u"A designing"_qs, u"form"_qs}));
        QVERIFY(designed->isDesigning());
        QVERIFY(designed->findComponent(u"L")->isDesigning());
    }

    // The design host lacks the application's form classes: it designs a stand-in that
    // keeps the class and the handler names, which need no method behind them there.
    void designingAFormOfAnUnknownClass()
    {
        // Running mode fails on the unknown class. Design mode creates a DesignedForm that keeps
        // the class name. Its handler is a MethodRef on the form holding the name LClick, which
        // cannot be invoked. Writing that form gives back the same class and event name.
        const QByteArray unknown = R"({ "class": "TAppForm", "name": "AppForm",
            "properties": { "caption": "App" },
            "components": [ { "class": "Label", "name": "L", "events": { "onClick": "LClick" } } ] })";
        QCOMPARE(failureOf(unknown), u"Form class TAppForm not found"_qs);

        auto designed = FormFile::read(unknown, FormFile::Mode::Designing);
        auto *form = qobject_cast<DesignedForm *>(designed.get());
        QVERIFY(form);
        QCOMPARE(form->formClassName(), u"TAppForm"_qs);
        const MethodRef handler = form->findComponent<Label>(u"L")->onClick();
        QCOMPARE(handler.receiver(), form);
        QCOMPARE(handler.method(), QByteArray("LClick"));
        QVERIFY(!handler.invoke(static_cast<QObject *>(form))); // no such method here

        const QJsonObject written = QJsonDocument::fromJson(FormFile::write(*form)).object();
        QCOMPARE(written.value(u"class").toString(), u"TAppForm"_qs);
        QCOMPARE(written.value(u"components")[0][u"events"][u"onClick"].toString(), u"LClick"_qs);

        // A handler name must still be a method name.
        QByteArray bad = unknown;
        // A name with a space is not a valid method name, so even design mode refuses it.
        bad.replace("LClick", "L Click");
        QVERIFY_THROWS_EXCEPTION(Exception, FormFile::read(bad, FormFile::Mode::Designing));
    }

    void readIntoExistingFormOfTheSameClass()
    {
        TestForm form;
        // readInto fills an existing form of the document's class. A plain Form is a different
        // class from TestForm and is refused.
        FormFile::readInto(form, document);
        QCOMPARE(form.name(), u"Main"_qs);
        QCOMPARE(form.componentCount(), 8);

        Form plain;
        QVERIFY_THROWS_EXCEPTION(Exception, FormFile::readInto(plain, document));
    }

    // A second instance of a form in the same owner is named as the class library names it.
    void furtherInstancesOfAFormGetFreeNames()
    {
        // Three forms read from the same document into one owner get Main, Main_1 and Main_2, so
        // that their names do not collide.
        Form owner;
        auto *first = new TestForm(&owner);
        FormFile::readInto(*first, document);
        auto *second = new TestForm(&owner);
        FormFile::readInto(*second, document);
        auto *third = new TestForm(&owner);
        FormFile::readInto(*third, document);
        QCOMPARE(first->name(), u"Main"_qs);
        QCOMPARE(second->name(), u"Main_1"_qs);
        QCOMPARE(third->name(), u"Main_2"_qs);
    }

    void errorsNameTheComponentAndProperty_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");

        // Each entry follows a Label L1 and a Panel P1. Entries can therefore refer to P1, or
        // clash with L1 by name.
        const auto withLabel = [](const char *entry) {
            return QByteArray(R"({ "class": "TestForm", "name": "F", "components": [
                { "class": "Label", "name": "L1", "properties": { "left": 1 } },
                { "class": "Panel", "name": "P1" }, )")
                + entry + "]}";
        };
        QTest::newRow("not json") << QByteArray("{ \"class\": ") << u"Form file is not valid JSON"_qs;
        QTest::newRow("unknown form class") << QByteArray(R"({ "class": "Nope" })") << u"Form class Nope not found"_qs;
        QTest::newRow("form class that is no form")
            << QByteArray(R"({ "class": "Holder" })") << u"Class Holder is no form"_qs;
        QTest::newRow("unknown class")
            << withLabel(R"({ "class": "Gadget", "name": "G1" })") << u"G1: class Gadget not found"_qs;
        QTest::newRow("unknown property")
            << withLabel(R"({ "class": "Label", "name": "L2", "properties": { "colour": 1 } })")
            << u"L2.colour: unknown property of Label"_qs;
        QTest::newRow("Qt property is not published")
            << withLabel(R"({ "class": "Label", "name": "L2", "properties": { "geometry": 1 } })")
            << u"L2.geometry: unknown property of Label"_qs;
        QTest::newRow("string for an integer")
            << withLabel(R"({ "class": "Label", "name": "L2", "properties": { "left": "5" } })")
            << u"L2.left: expects an integer"_qs;
        QTest::newRow("fraction for an integer")
            << withLabel(R"({ "class": "Label", "name": "L2", "properties": { "left": 1.5 } })")
            << u"L2.left: expects an integer"_qs;
        QTest::newRow("no key sequence")
            << withLabel(R"({ "class": "Holder", "name": "H", "properties": { "keys": "Ctrl+Nope" } })")
            << u"H.keys: expects a key sequence such as \"Ctrl+N\""_qs;
        QTest::newRow("unknown enumeration key")
            << withLabel(R"({ "class": "Panel", "name": "P2", "properties": { "bevelOuter": "Deep" } })")
            << u"P2.bevelOuter: Deep is no value of Bevel"_qs;
        QTest::newRow("unknown flag key")
            << withLabel(R"({ "class": "Panel", "name": "P2", "properties": { "anchors": ["Left", "Middle"] } })")
            << u"P2.anchors: Left|Middle is no value of Anchors"_qs;
        QTest::newRow("unknown reference")
            << withLabel(R"({ "class": "Label", "name": "L2", "properties": { "focusControl": "Nobody" } })")
            << u"L2.focusControl: component Nobody not found"_qs;
        QTest::newRow("reference of the wrong class")
            << withLabel(R"({ "class": "Holder", "name": "H", "properties": { "label": "P1" } })")
            << u"H.label: P1 is no Label"_qs;
        QTest::newRow("unknown handler")
            << withLabel(R"({ "class": "Label", "name": "L2", "events": { "onClick": "missing" } })")
            << u"L2.onClick: Method missing not found in TestForm"_qs;
        QTest::newRow("event that does not exist")
            << withLabel(R"({ "class": "Label", "name": "L2", "events": { "onPaint": "labelClick" } })")
            << u"L2.onPaint: unknown event of Label"_qs;
        QTest::newRow("unknown binary property")
            << withLabel(R"({ "class": "Holder", "name": "H", "binary": { "third": "AA==" } })")
            << u"H.third: unknown binary property"_qs;
        QTest::newRow("bad base64")
            << withLabel(R"({ "class": "Holder", "name": "H", "binary": { "first": "A*A=" } })")
            << u"H.first: expects base64 data"_qs;
        QTest::newRow("duplicate name")
            << withLabel(R"({ "class": "Label", "name": "l1" })") << u"A component named l1 already exists"_qs;
        QTest::newRow("non-visual component in a panel")
            << withLabel(R"({ "class": "Panel", "name": "P2", "components": [ { "class": "Holder", "name": "H" } ] })")
            << u"H: a Holder cannot be placed on P2"_qs;
        QTest::newRow("unknown entry")
            << withLabel(R"({ "class": "Label", "name": "L2", "propertis": {} })") << u"L2: unknown entry \"propertis\""_qs;
    }

    void errorsNameTheComponentAndProperty()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        const QString failure = failureOf(json);
        // Only the start of the message is compared, leaving room for further detail after it.
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
    }

    void failedReadLeavesNoComponentBehind()
    {
        TestForm form;
        // The read fails at L2's reference after P1 and L1 were already created. All of them must
        // be removed, with no child widgets left and loading cleared.
        const QByteArray json = R"({ "class": "TestForm", "name": "F", "components": [
            { "class": "Panel", "name": "P1", "components": [ { "class": "Label", "name": "L1" } ] },
            { "class": "Label", "name": "L2", "properties": { "focusControl": "Nobody" } } ] })";
        QVERIFY_THROWS_EXCEPTION(Exception, FormFile::readInto(form, json));
        QCOMPARE(form.componentCount(), 0);
        QVERIFY(form.findChildren<QWidget *>().isEmpty());
        QVERIFY(!form.isLoading());
    }

    void writeThenReadGivesTheSameForm()
    {
        auto form = FormFile::read(document);
        auto *holder = form->findComponent<Holder>(u"Holder1");
        QByteArray everyByte;
        // The second blob holds all 256 byte values, so the base64 round trip is checked for each
        // one.
        for (int i = 0; i < 256; ++i)
            everyByte.append(char(i));
        holder->second = everyByte;

        const QByteArray written = FormFile::write(*form);
        auto again = FormFile::read(written);
        // Writing the re-read form must give the same bytes, which means write produces the same
        // output for equal forms.
        QCOMPARE(FormFile::write(*again), written);
        QCOMPARE(again->findComponent<Holder>(u"Holder1")->first, holder->first);
        QCOMPARE(again->findComponent<Holder>(u"Holder1")->second, everyByte);
        QCOMPARE(again->findComponent<Holder>(u"Holder1")->keys, holder->keys);
        QCOMPARE(again->findComponent<Label>(u"lblName")->parentWidget(), again->findComponent<Panel>(u"pnlMain"));
        QCOMPARE(again->findComponent<Label>(u"lblName")->focusControl(), again->findComponent<Edit>(u"edtName"));
        QCOMPARE(again->findComponent<Memo>(u"Memo1")->lines(), form->findComponent<Memo>(u"Memo1")->lines());
    }

    void writeStoresDifferencesFromDefaultsAndAlwaysStoredOnes()
    {
        TestForm form;
        form.setName(u"F"_qs);
        auto *label = new Label(&form);
        label->setName(u"L1"_qs);
        label->setParentComponent(&form);
        // The label's text is written under the key "caption". "left" is written even at 0, while
        // default values, null references and Qt's own objectName are left out.
        label->setText(u"Hello"_qs);
        auto *dialog = new OpenDialog(&form);
        dialog->setName(u"D1"_qs);

        const QByteArray written = FormFile::write(form);
        QVERIFY(written.contains("\"caption\": \"Hello\""));
        QVERIFY(written.contains("\"left\": 0"));        // always stored
        QVERIFY(!written.contains("\"wordWrap\""));      // default
        QVERIFY(!written.contains("\"filter\""));        // default
        QVERIFY(!written.contains("\"focusControl\""));  // null
        QVERIFY(!written.contains("\"objectName\""));    // Qt's own
    }

    void writeRefusesWhatAFormFileCannotHold()
    {
        TestForm form;
        TestForm other;
        auto *label = new Label(&form);
        label->setParentComponent(&form);
        // A handler on an object other than the form cannot be written. Neither can a reference to
        // a component owned by a different form.
        label->setOnClick(MethodRef(&other, "labelClick"));
        QVERIFY_THROWS_EXCEPTION(Exception, FormFile::write(form));

        label->setOnClick(MethodRef());
        auto *foreign = new Label(&other);
        foreign->setName(u"Foreign"_qs);
        label->setFocusControl(foreign);
        QVERIFY_THROWS_EXCEPTION(Exception, FormFile::write(form));
    }
};

QTEST_MAIN(TestFormFile)
#include "tst_formfile.moc"
