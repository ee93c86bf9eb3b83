/*
 * Tests TgkActionComponent, a view over a QObject that reports whether the object is an action
 * component and gets or sets its action, text, hint and click handler. Before each test, init
 * builds a shown form holding a main menu whose File item contains "item", plus a button, edit,
 * memo, label, image list and a plain widget. cleanup destroys the form and checks that no
 * top-level widget is left. Data-driven tests pick an object by name through component(), so each
 * case runs against the same fixture.
 */
#include <Wardwright/gkMisc.h>

#include <Wardwright/actionlink.h>
#include <Wardwright/button.h>
#include <Wardwright/edit.h>
#include <Wardwright/form.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/label.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/memo.h>
#include <Wardwright/menuitem.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Wardwright;

namespace {

// Receiver for click handlers: click appends the sender's object name, so a test can check both
// which components fired and in what order. Q_INVOKABLE places it in the meta-object, where the
// name-based MethodRef(&handlers, "click") can find it.
class Handlers : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void click(QObject *sender) { clicked << sender->objectName(); }
    QStringList clicked;
};

} // namespace

class TestActionComponent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode redirects standard locations to test directories, away from the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void isActionComponent_data();
    void isActionComponent();
    void textAndHint_data();
    void textAndHint();
    void actionBindsMenuItemsAndControls_data();
    void actionBindsMenuItemsAndControls();
    void clickHandlerIsStoredAndRuns();
    void otherComponentsGetNeutralAnswers();

private:
    // The form's component of that name: "item" (in the File menu), "root" (the menu's
    // root item), "button", "edit", "memo", "label", "images" or "widget" (a plain widget).
    QObject *component(const QString &name) const;

    // The form is the owner passed to every component, so resetting it destroys them all; m_menu
    // and m_widget are non-owning pointers into it.
    std::unique_ptr<Form> m_form;
    MainMenu *m_menu = nullptr;
    QWidget *m_widget = nullptr;
};

void TestActionComponent::init()
{
    m_form = std::make_unique<Form>();
    m_menu = new MainMenu(m_form.get());
    m_menu->setParentComponent(m_form.get());
    auto *file = new MenuItem(m_form.get());
    file->setCaption(u"&File"_qs);
    m_menu->items()->add(file);
    // Only widget-type components get the form as parent component; menu items and the image list
    // stay non-visual.
    auto add = [this](Component *c, const QString &name) {
        c->setName(name);
        if (c->object()->isWidgetType())
            c->setParentComponent(m_form.get());
    };
    auto *item = new MenuItem(m_form.get());
    add(item, u"item"_qs);
    // Adding the item under File places it inside a menu, unlike freeItem in isActionComponent,
    // which has no menu.
    file->add(item);
    add(new Button(m_form.get()), u"button"_qs);
    add(new Edit(m_form.get()), u"edit"_qs);
    add(new Memo(m_form.get()), u"memo"_qs);
    add(new Label(m_form.get()), u"label"_qs);
    add(new ImageList(m_form.get()), u"images"_qs);
    m_widget = new QWidget(m_form.get());
    m_widget->setObjectName(u"widget"_qs);
    // The form must be shown and exposed before the test runs, or the mouse clicks in
    // clickHandlerIsStoredAndRuns would not reach the label and button.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestActionComponent::cleanup()
{
    m_form.reset();
    // Fails if destroying the form left any window open.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QObject *TestActionComponent::component(const QString &name) const
{
    if (name == u"root")
        return m_menu->items();
    if (name == u"widget")
        return m_widget;
    // findComponent's result is dereferenced without a check, so the name must be one that init
    // registered.
    return m_form->findComponent(name)->object();
}

void TestActionComponent::isActionComponent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("item in a menu") << u"item"_qs << true;
    // A menu's root item and the image list are not action components, while a plain widget is.
    QTest::newRow("root item of a menu") << u"root"_qs << false;
    QTest::newRow("button") << u"button"_qs << true;
    QTest::newRow("label") << u"label"_qs << true;
    QTest::newRow("plain widget") << u"widget"_qs << true;
    QTest::newRow("image list") << u"images"_qs << false;
}

void TestActionComponent::isActionComponent()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(TgkActionComponent::IsActionComponent(component(name)), expected);
    // Every row also checks that null and an item outside any menu are both rejected.
    QVERIFY(!TgkActionComponent::IsActionComponent(nullptr));
    MenuItem freeItem;
    QVERIFY(!TgkActionComponent::IsActionComponent(&freeItem));
}

void TestActionComponent::textAndHint_data()
{
    QTest::addColumn<QString>("name");
    // Where the text shows: the property of that name.
    QTest::addColumn<QByteArray>("textProperty");
    QTest::addColumn<QByteArray>("hintProperty");
    QTest::newRow("menu item") << u"item"_qs << QByteArray("caption") << QByteArray("hint");
    QTest::newRow("button") << u"button"_qs << QByteArray("caption") << QByteArray("hint");
    QTest::newRow("edit") << u"edit"_qs << QByteArray("text") << QByteArray("hint");
    QTest::newRow("memo") << u"memo"_qs << QByteArray("plainText") << QByteArray("hint");
    QTest::newRow("label") << u"label"_qs << QByteArray("caption") << QByteArray("hint");
    // A plain widget has no text property, and its hint lands in toolTip.
    QTest::newRow("plain widget") << u"widget"_qs << QByteArray() << QByteArray("toolTip");
}

void TestActionComponent::textAndHint()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, textProperty);
    QFETCH(QByteArray, hintProperty);
    QObject *object = component(name);
    const TgkActionComponent view(object);

    view.SetText(u"Hello"_qs);
    // An empty textProperty marks a component without text: SetText has no effect and GetText
    // returns an empty string.
    if (textProperty.isEmpty()) {
        QCOMPARE(view.GetText(), QString());
    } else {
        QCOMPARE(object->property(textProperty).toString(), u"Hello"_qs);
        // Writing the property directly checks that GetText reads the current value rather than
        // the string set just before.
        object->setProperty(textProperty, u"Typed"_qs);
        QCOMPARE(view.GetText(), u"Typed"_qs);
    }

    // A hint containing "|" is kept whole, both by GetHint and in the property.
    view.SetHint(u"Short|Long"_qs);
    QCOMPARE(view.GetHint(), u"Short|Long"_qs);
    QCOMPARE(object->property(hintProperty).toString(), u"Short|Long"_qs);
}

void TestActionComponent::actionBindsMenuItemsAndControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("menu item") << u"item"_qs;
    QTest::newRow("button") << u"button"_qs;
    QTest::newRow("label") << u"label"_qs;
}

void TestActionComponent::actionBindsMenuItemsAndControls()
{
    QFETCH(QString, name);
    TgkAction action;
    action.setCaption(u"&Open"_qs);
    const TgkActionComponent view(component(name));
    QCOMPARE(view.GetAction(), nullptr);

    view.SetAction(&action);
    QCOMPARE(view.GetAction(), &action);
    // The binding is visible through ActionLink as well as through GetAction.
    QCOMPARE(ActionLink::actionOf(component(name)), &action);
    QCOMPARE(view.GetText(), u"&Open"_qs);
    // Disabling the bound action must carry through to the component's enabled property.
    action.setEnabled(false);
    QCOMPARE(component(name)->property("enabled").toBool(), false);

    view.SetAction(nullptr);
    QCOMPARE(view.GetAction(), nullptr);
}

void TestActionComponent::clickHandlerIsStoredAndRuns()
{
    Handlers handlers;
    const MethodRef click(&handlers, "click");
    // Only these three components accept a click handler; each starts with an empty one.
    for (const QString &name : {u"item"_qs, u"label"_qs, u"button"_qs}) {
        const TgkActionComponent view(component(name));
        QCOMPARE(view.GetOnClick(), MethodRef());
        view.SetOnClick(click);
        QCOMPARE(view.GetOnClick(), click);
    }
    qobject_cast<MenuItem *>(component(u"item"_qs))->click();
    QTest::mouseClick(qobject_cast<QWidget *>(component(u"label"_qs)), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QWidget *>(component(u"button"_qs)), Qt::LeftButton);
    // Order matches the order of the clicks: menu item, then label, then button.
    QCOMPARE(handlers.clicked, (QStringList{u"item"_qs, u"label"_qs, u"button"_qs}));

    // A widget without a click handler of its own keeps none.
    const TgkActionComponent memo(component(u"memo"_qs));
    memo.SetOnClick(click);
    QCOMPARE(memo.GetOnClick(), MethodRef());
}

void TestActionComponent::otherComponentsGetNeutralAnswers()
{
    Handlers handlers;
    TgkAction action;
    // An action has a caption and a hint of its own, yet is neither menu item nor control.
    TgkAction viewed;
    // Three objects that are not action components: the image list, an action, and null. Every
    // setter must be a no-op and every getter must return an empty value.
    for (QObject *object : {component(u"images"_qs), static_cast<QObject *>(&viewed), static_cast<QObject *>(nullptr)}) {
        const TgkActionComponent view(object);
        view.SetAction(&action);
        view.SetText(u"Text"_qs);
        view.SetHint(u"Hint"_qs);
        view.SetOnClick(MethodRef(&handlers, "click"));
        QCOMPARE(view.GetAction(), nullptr);
        QCOMPARE(view.GetText(), QString());
        QCOMPARE(view.GetHint(), QString());
        QCOMPARE(view.GetOnClick(), MethodRef());
    }
    // Checks for side effects: the image list got no action link, and the viewed action's caption
    // was left unset.
    QCOMPARE(ActionLink::actionOf(component(u"images"_qs)), nullptr);
    QCOMPARE(viewed.caption(), QString());
}

QTEST_MAIN(TestActionComponent)
#include "tst_actioncomponent.moc"
