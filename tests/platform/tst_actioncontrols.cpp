/*
 * Qt Test cases for the Wardwright controls that can carry an Action: which classes publish an
 * "action" property, how a click chooses between the action and onClick, how modal results,
 * glyphs, tool bar layout, hints, bar images and checked state behave. Before each test, init
 * builds a fresh Application, a 300×200 Form, a two-image list (red at index 0, blue at index 1)
 * and an ActionList that uses it. Tests create controls through place<T> and actions through
 * newAction, and the Handlers object appends one line to its log per call, so a test can compare
 * the calls and their order. cleanup destroys the form, the handlers and then the application, and
 * checks that no top-level widget is left.
 */
#include <Wardwright/form.h>
#include <Wardwright/label.h>
#include <Wardwright/memo.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/bitbutton.h>
#include <Wardwright/exception.h>
#include <Wardwright/button.h>
#include <Wardwright/filer.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/menuitem.h>
#include <Wardwright/speedbutton.h>
#include <Wardwright/toolbar.h>
#include <Wardwright/toolbutton.h>

#include <QApplication>
#include <QHelpEvent>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace Wardwright;

// Handlers are called by name through MethodRef; click and refuse dereference form, so it must be
// set before either runs, as init does.
class Handlers : public QObject
{
    Q_OBJECT

public:
    QStringList log;
    Form *form = nullptr;
    Q_INVOKABLE void execute(QObject *sender) { log << QStringLiteral("execute ") + sender->objectName(); }
    Q_INVOKABLE void click(QObject *sender)
    {
        // Records the form's modal result as an integer at the moment the handler runs, so "sees
        // 1" shows the result was already Ok (1, as the modalResult property also reads) before
        // onClick ran.
        log << QStringLiteral("click %1 sees %2").arg(sender->objectName()).arg(int(form->modalResult()));
    }
    // Resetting the result to None is how a handler keeps the form from closing.
    Q_INVOKABLE void refuse(QObject *) { form->setModalResult(ModalResult::None); }
};

namespace {

QImage filled(QColor colour)
{
    // A 16×16 solid image lets centreOf tell the source of an icon by its colour alone.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QRgb centreOf(const QIcon &icon)
{
    // The centre pixel (8, 8) is sampled because a corner, such as (0, 15) in the glyph test, may
    // be transparent.
    return icon.pixmap(16, 16).toImage().pixel(8, 8);
}

} // namespace

class TestActionControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void controlsThatCarryAnActionPublishIt_data();
    void controlsThatCarryAnActionPublishIt();
    void clickExecutesTheActionOrRunsOnClick_data();
    void clickExecutesTheActionOrRunsOnClick();
    void buttonSetsTheModalResultBeforeOnClick();
    void glyphWinsOverTheActionImage_data();
    void glyphWinsOverTheActionImage();
    void glyphTravelsAsOneBitmap();
    void toolBarPlacesItsControls_data();
    void toolBarPlacesItsControls();
    void toolBarShowsHintsOnlyWhenAsked();
    void toolButtonShowsTheBarImages();
    void checkToolButtonFollowsACheckedAction();

private:
    Action *newAction(const QString &name);
    template<typename T>
    T *place(const QString &name, QWidget *parent);

    // m_app, m_handlers and m_form are owned here; m_list and m_images are created with the form
    // as owner and are only valid until cleanup resets m_form.
    std::unique_ptr<Application> m_app;
    std::unique_ptr<Handlers> m_handlers;
    std::unique_ptr<Form> m_form;
    ActionList *m_list = nullptr;
    ImageList *m_images = nullptr;
};

void TestActionControls::init()
{
    // A new Application is built for every test; a second live instance throws (see
    // onlyOneApplicationAtATime), so cleanup must reset the previous one first.
    m_app = std::make_unique<Application>();
    m_handlers = std::make_unique<Handlers>();
    m_form = std::make_unique<Form>();
    m_form->resize(300, 200);
    m_handlers->form = m_form.get();
    m_images = new ImageList(m_form.get());
    m_images->add(filled(Qt::red));
    m_images->add(filled(Qt::blue));
    m_list = new ActionList(m_form.get());
    m_list->setImages(m_images);
}

void TestActionControls::cleanup()
{
    // The form goes first, so controls and actions bound to the handlers are gone before the
    // handlers are; the application goes last.
    m_form.reset();
    m_handlers.reset();
    m_app.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

Action *TestActionControls::newAction(const QString &name)
{
    // The action is owned by the form, belongs to m_list (so it can use the list's images), and
    // its OnExecute logs "execute <name>".
    auto *action = new Action(m_form.get());
    action->setName(name);
    action->setActionList(m_list);
    action->setOnExecute(MethodRef(m_handlers.get(), "execute"));
    return action;
}

template<typename T>
T *TestActionControls::place(const QString &name, QWidget *parent)
{
    // The owner is always the form, while the visual parent may differ, for example a ToolBar that
    // lays the control out.
    auto *control = new T(m_form.get());
    control->setName(name);
    control->setParentComponent(parent);
    return control;
}

void TestActionControls::controlsThatCarryAnActionPublishIt_data()
{
    // publishes says whether the class declares an "action" Qt property; the meta-object answers
    // this without creating a control.
    QTest::addColumn<const QMetaObject *>("meta");
    QTest::addColumn<bool>("publishes");
    QTest::newRow("Button") << &Button::staticMetaObject << true;
    QTest::newRow("BitButton") << &BitButton::staticMetaObject << true;
    QTest::newRow("SpeedButton") << &SpeedButton::staticMetaObject << true;
    QTest::newRow("ToolButton") << &ToolButton::staticMetaObject << true;
    QTest::newRow("MenuItem") << &MenuItem::staticMetaObject << true;
    QTest::newRow("ToolBar") << &ToolBar::staticMetaObject << false;
    QTest::newRow("MainMenu") << &MainMenu::staticMetaObject << false;
    QTest::newRow("Label") << &Label::staticMetaObject << false;
    QTest::newRow("Memo") << &Memo::staticMetaObject << false;
}

void TestActionControls::controlsThatCarryAnActionPublishIt()
{
    QFETCH(const QMetaObject *, meta);
    QFETCH(bool, publishes);
    QCOMPARE(meta->indexOfProperty("action") >= 0, publishes);
}

void TestActionControls::clickExecutesTheActionOrRunsOnClick_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("Button") << "Button";
    QTest::newRow("BitButton") << "BitButton";
    QTest::newRow("SpeedButton") << "SpeedButton";
    QTest::newRow("ToolButton") << "ToolButton";
}

void TestActionControls::clickExecutesTheActionOrRunsOnClick()
{
    QFETCH(QString, kind);
    QAbstractButton *button = nullptr;
    // Only the ToolButton row places the button inside a fresh ToolBar; the other three sit
    // directly on the form.
    if (kind == QLatin1String("Button"))
        button = place<Button>(QStringLiteral("Button1"), m_form.get());
    else if (kind == QLatin1String("BitButton"))
        button = place<BitButton>(QStringLiteral("Button1"), m_form.get());
    else if (kind == QLatin1String("SpeedButton"))
        button = place<SpeedButton>(QStringLiteral("Button1"), m_form.get());
    else
        button = place<ToolButton>(QStringLiteral("Button1"), place<ToolBar>(QStringLiteral("Bar"), m_form.get()));
    // onClick is set through the property system so one code path serves all four classes.
    button->setProperty("onClick", QVariant::fromValue(MethodRef(m_handlers.get(), "click")));
    m_form->show();

    // Without an action the click runs onClick, which logs "sees 0" because no modal result was
    // set.
    button->click();
    button->setProperty("action", QVariant::fromValue(newAction(QStringLiteral("Open1"))));
    // The text stays empty because Open1 has a name but no caption.
    QCOMPARE(button->text(), QString());
    button->click();
    // Exactly two entries: once linked, the second click ran the action's execute and not onClick.
    QCOMPARE(m_handlers->log, (QStringList{"click Button1 sees 0", "execute Open1"}));
}

void TestActionControls::buttonSetsTheModalResultBeforeOnClick()
{
    auto *ok = place<Button>(QStringLiteral("OKButton"), m_form.get());
    ok->setModalResult(ModalResult::Ok);
    ok->setOnClick(MethodRef(m_handlers.get(), "click"));
    // "sees 1" in the log shows the button set the form's result to Ok before calling onClick.
    ok->click();
    QCOMPARE(m_handlers->log, QStringList{"click OKButton sees 1"});
    QCOMPARE(m_form->modalResult(), ModalResult::Ok);

    // A handler may refuse to close by resetting the result.
    m_form->setModalResult(ModalResult::None);
    ok->setOnClick(MethodRef(m_handlers.get(), "refuse"));
    // refuse clears the result after the button has set it, so the form ends at None.
    ok->click();
    QCOMPARE(m_form->modalResult(), ModalResult::None);

    // The result is set before a linked action runs as well.
    ok->setAction(newAction(QStringLiteral("Accept1")));
    // With an action linked, the click sets Ok first and then runs execute, which becomes the last
    // log line.
    ok->click();
    QCOMPARE(m_form->modalResult(), ModalResult::Ok);
    QCOMPARE(m_handlers->log.last(), QStringLiteral("execute Accept1"));
    QCOMPARE(ok->property("modalResult").toInt(), 1);
}

void TestActionControls::glyphWinsOverTheActionImage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("BitButton") << "BitButton";
    QTest::newRow("SpeedButton") << "SpeedButton";
}

void TestActionControls::glyphWinsOverTheActionImage()
{
    QFETCH(QString, kind);
    auto make = [&](const QString &name) -> QAbstractButton * {
        if (kind == QLatin1String("BitButton"))
            return place<BitButton>(name, m_form.get());
        return place<SpeedButton>(name, m_form.get());
    };
    Action *action = newAction(QStringLiteral("Check1"));
    // Index 1 is the blue image in m_images.
    action->setImageIndex(1);
    QAbstractButton *withGlyph = make(QStringLiteral("WithGlyph"));
    QImage glyph = filled(Qt::yellow);
    glyph.setPixel(0, 15, qRgb(255, 0, 255)); // the transparent colour
    // withGlyph gets its glyph before the action is linked; bare never gets one.
    withGlyph->setProperty("glyph", glyph);
    QAbstractButton *bare = make(QStringLiteral("Bare"));
    withGlyph->setProperty("action", QVariant::fromValue(action));
    bare->setProperty("action", QVariant::fromValue(action));

    // The glyph's yellow wins over the action's blue image, the magenta corner becomes fully
    // transparent, and the bare button shows the list's blue.
    QCOMPARE(centreOf(withGlyph->icon()), qRgb(255, 255, 0));
    QCOMPARE(qAlpha(withGlyph->icon().pixmap(16, 16).toImage().pixel(0, 15)), 0);
    QCOMPARE(centreOf(bare->icon()), qRgb(0, 0, 255));
}

void TestActionControls::glyphTravelsAsOneBitmap()
{
    auto *source = place<BitButton>(QStringLiteral("Source"), m_form.get());
    source->setGlyph(filled(Qt::darkCyan));
    Filer written;
    // defineProperties fills the Filer with per-property entries; the glyph entry writes bytes
    // that begin with the BMP signature "BM".
    source->defineProperties(written);
    const QByteArray bytes = written.find(QStringLiteral("glyph"))->write();
    QCOMPARE(bytes.left(2), QByteArray("BM"));

    auto *copy = place<BitButton>(QStringLiteral("Copy"), m_form.get());
    Filer read;
    copy->defineProperties(read);
    read.find(QStringLiteral("glyph"))->read(bytes);
    // Both sides are converted to RGB32 so only the pixels are compared, not the stored image
    // format.
    QCOMPARE(copy->glyph().convertToFormat(QImage::Format_RGB32), source->glyph().convertToFormat(QImage::Format_RGB32));
    // A non-null icon shows that reading the glyph also refreshes the button's icon.
    QVERIFY(!copy->icon().isNull());
    // Two bitmaps back to back are rejected with an Exception: the entry takes exactly one.
    QVERIFY_THROWS_EXCEPTION(Exception, read.find(QStringLiteral("glyph"))->read(bytes + bytes));
}

void TestActionControls::toolBarPlacesItsControls_data()
{
    QTest::addColumn<bool>("wrapable");
    QTest::addColumn<QList<QPoint>>("places");
    // Tool button 23 wide, separator 8, button 40: the button no longer fits in 60.
    QTest::newRow("wrapable") << true << QList<QPoint>{{0, 0}, {23, 0}, {0, 25}};
    QTest::newRow("one row") << false << QList<QPoint>{{0, 0}, {23, 0}, {31, 0}};
}

void TestActionControls::toolBarPlacesItsControls()
{
    QFETCH(bool, wrapable);
    QFETCH(QList<QPoint>, places);
    auto *bar = place<ToolBar>(QStringLiteral("ToolBar2"), m_form.get());
    // Align None keeps the bar at the 60×60 bounds set next instead of aligning it within the
    // form.
    bar->setAlign(Placement::Align::None);
    bar->setBounds(QRect(0, 0, 60, 60));
    bar->setWrapable(wrapable);
    // Every control in the bar gets this height of 25, the Button included, so its size is 40×25.
    bar->setButtonHeight(25);
    auto *tool = place<ToolButton>(QStringLiteral("ToolButton1"), bar);
    auto *separator = place<ToolButton>(QStringLiteral("ToolButton2"), bar);
    separator->setStyle(ToolButton::Style::Separator);
    auto *button = place<Button>(QStringLiteral("Button1"), bar);
    button->setWidth(40);
    auto *hidden = place<ToolButton>(QStringLiteral("ToolButton3"), bar);
    // The hidden ToolButton3 has no expected place and is not compared.
    hidden->setVisible(false);
    m_form->show();

    // Wrapable: tool 0..23, separator 23..31, and the 40-wide button would end at 71 > 60, so it
    // moves to the next row at y = 25. One row: the button stays at x = 31, past the bar's right
    // edge.
    QCOMPARE(tool->geometry(), QRect(places[0], QSize(23, 25)));
    QCOMPARE(separator->geometry(), QRect(places[1], QSize(8, 25)));
    QCOMPARE(button->geometry(), QRect(places[2], QSize(40, 25)));

    // Moving a control by hand does not take it out of the bar's order.
    tool->setLeft(50);
    // The bar lays its controls out again, so the hand-set left of 50 is replaced by the tool's
    // place in the order.
    QCOMPARE(tool->pos(), places[0]);
}

void TestActionControls::toolBarShowsHintsOnlyWhenAsked()
{
    auto *bar = place<ToolBar>(QStringLiteral("ToolBar2"), m_form.get());
    auto *button = place<ToolButton>(QStringLiteral("ToolButton1"), bar);
    button->setHint(QStringLiteral("Open|Open a file"));
    m_form->show();
    // askForTip hides any earlier tip, sends a ToolTip help event at (2, 2) inside the button, and
    // reports whether a tip is now showing.
    auto askForTip = [&] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        return QToolTip::isVisible();
    };
    // showHints starts false, so the bar suppresses the button's tip until it is switched on.
    QVERIFY(!bar->showHints());
    QVERIFY(!askForTip());
    bar->setShowHints(true);
    QVERIFY(askForTip());
    // Only the part of the hint before "|" is shown as the tip.
    QCOMPARE(QToolTip::text(), QStringLiteral("Open"));
    QToolTip::hideText();
}

void TestActionControls::toolButtonShowsTheBarImages()
{
    auto *bar = place<ToolBar>(QStringLiteral("ToolBar2"), m_form.get());
    auto *button = place<ToolButton>(QStringLiteral("ToolButton1"), bar);
    Action *action = newAction(QStringLiteral("FileOpen1"));
    action->setImageIndex(1);
    button->setAction(action);
    // The button takes its image index from the linked action.
    QCOMPARE(button->imageIndex(), 1);
    QVERIFY(button->icon().isNull()); // the bar has no images yet
    bar->setImages(m_images);
    // The icon comes from the bar's image list, so it appears only once the bar has one: index 1
    // gives blue, and changing the action to index 0 gives red.
    QCOMPARE(centreOf(button->icon()), qRgb(0, 0, 255));
    action->setImageIndex(0);
    QCOMPARE(centreOf(button->icon()), qRgb(255, 0, 0));
}

void TestActionControls::checkToolButtonFollowsACheckedAction()
{
    auto *bar = place<ToolBar>(QStringLiteral("ToolBar2"), m_form.get());
    auto *button = place<ToolButton>(QStringLiteral("ToolButton1"), bar);
    button->setStyle(ToolButton::Style::Check);
    Action *action = newAction(QStringLiteral("Bold1"));
    action->setAutoCheck(true);
    button->setAction(action);
    m_form->show();
    // With autoCheck the click toggles the action, and the Check-style button follows the action's
    // state.
    button->click();
    QVERIFY(action->isChecked());
    QVERIFY(button->isChecked());
    // Without autoCheck the action keeps its state, and so does the button.
    action->setAutoCheck(false);
    button->click();
    QVERIFY(action->isChecked());
    QVERIFY(button->isChecked());
}

QTEST_MAIN(TestActionControls)
#include "tst_actioncontrols.moc"
