/*
 * Qt Test cases for ActionLink, which ties an Action to any QWidget: the widget mirrors the
 * action's caption, hint, enabled, checked, visible and image, clicks run the action, and
 * Application::idleUpdate runs onUpdate handlers for actions that have a shown linked control.
 * init gives every test a new Application, an Owner component that owns the ActionList, a
 * one-image (blue) ImageList and the actions, an unparented window for the controls, and counting
 * handlers. cleanup destroys the window before the owner, so linked widgets are gone before their
 * actions, and then checks that no top-level widget is left.
 */
#include <Wardwright/label.h> // first: its flag operators must precede those of dialogservice.h

#include <Wardwright/action.h>
#include <Wardwright/actionlink.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>
#include <Wardwright/imagelist.h>

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace Wardwright;

// Handler methods count their calls; destroyWidget deletes a control in the middle of an update
// pass, fail throws an Exception whose text a test expects to see prompted, and appendHint edits
// the hint in place through its pointer.
class Handlers : public QObject
{
    Q_OBJECT

public:
    int executed = 0;
    int updated = 0;
    int clicked = 0;
    QPointer<QWidget> doomed;

    Q_INVOKABLE void execute(QObject *) { ++executed; }
    Q_INVOKABLE void update(QObject *) { ++updated; }
    Q_INVOKABLE void click(QObject *) { ++clicked; }
    Q_INVOKABLE void fail(QObject *) { throw Exception("Cannot open the file"); }
    Q_INVOKABLE void destroyWidget(QObject *)
    {
        ++updated;
        // doomed is a QPointer, so once the widget is gone it reads null and later deletes do
        // nothing; this is what lets the second pass in handlerMayDestroyControlsDuringThePass run
        // the handler again.
        delete doomed;
    }
    Q_INVOKABLE void appendHint(QString *hint, bool *) { *hint += QStringLiteral(" (Ctrl+O)"); }
};

// Records every prompt instead of showing it.
class RecordingDialogs : public DialogService
{
public:
    QStringList prompts;
    ModalResult prompt(const QString &text, Kind, Buttons) override
    {
        prompts << text;
        return ModalResult::Ok;
    }
    ModalResult showModal(Form &) override { return ModalResult::Cancel; }
    bool chooseOpenFile(OpenDialog &) override { return false; }
};

class Owner : public QObject, public Component
{
public:
    // Passes itself as the component's object with no owner, so it can be the root owner for the
    // list, images, actions and labels.
    Owner()
        : Component(this, nullptr)
    {
    }
};

class TestActionLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void linkMirrorsEveryProperty();
    void linkFollowsLaterChanges();
    void linkDoesNotOpenAParentlessWidget();
    void controlsWithAHintTakeTheWholeHint();
    void clickExecutes_data();
    void clickExecutes();
    void onHintAdjustsTheToolTip();
    void clickFailureGoesToTheApplication();
    void idleUpdateTakesShownControlsOnly();
    void idleUpdateRunsEachActionOnce();
    void unchangedPassNotifiesNothing();
    void handlerMayDestroyControlsDuringThePass();
    void destroyingTheActionUnlinks();
    void relinkingReplacesTheLink();

private:
    Action *newAction(const QString &caption);

    std::unique_ptr<Application> m_app;
    std::unique_ptr<Owner> m_owner;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Handlers> m_handlers;
    ActionList *m_list = nullptr;
    ImageList *m_images = nullptr;
};

void TestActionLink::init()
{
    m_app = std::make_unique<Application>();
    m_owner = std::make_unique<Owner>();
    m_handlers = std::make_unique<Handlers>();
    m_window = std::make_unique<QWidget>();
    m_images = new ImageList(m_owner.get());
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    m_images->add(image);
    m_list = new ActionList(m_owner.get());
    m_list->setImages(m_images);
}

void TestActionLink::cleanup()
{
    m_window.reset();
    m_owner.reset();
    m_handlers.reset();
    m_app.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

Action *TestActionLink::newAction(const QString &caption)
{
    auto *action = new Action(m_owner.get());
    action->setActionList(m_list);
    action->setCaption(caption);
    action->setOnExecute(MethodRef(m_handlers.get(), "execute"));
    return action;
}

void TestActionLink::linkMirrorsEveryProperty()
{
    // The caption keeps its "&" mnemonic, the hint splits at "|" into tool tip and status tip, and
    // image index 0 picks the list's blue image.
    Action *action = newAction(QStringLiteral("&Bold"));
    action->setHint(QStringLiteral("Bold|Makes the selection bold"));
    action->setEnabled(false);
    action->setChecked(true);
    action->setImageIndex(0);
    auto *box = new QCheckBox(m_window.get());

    ActionLink::setAction(box, action);
    QCOMPARE(ActionLink::actionOf(box), action);
    QCOMPARE(box->text(), QStringLiteral("&Bold"));
    QCOMPARE(box->toolTip(), QStringLiteral("Bold"));
    QCOMPARE(box->statusTip(), QStringLiteral("Makes the selection bold"));
    QVERIFY(!box->isEnabled());
    QVERIFY(box->isChecked());
    QVERIFY(!box->icon().isNull());

    // Visibility can only be checked once the window is shown, since isVisible needs every
    // ancestor shown.
    action->setVisible(false);
    m_window->show();
    QVERIFY(!box->isVisible());
}

void TestActionLink::linkFollowsLaterChanges()
{
    Action *action = newAction(QStringLiteral("One"));
    action->setImageIndex(0);
    auto *button = new QPushButton(QStringLiteral("own text"), m_window.get());
    // Linking replaces the button's own text with the action's caption.
    ActionLink::setAction(button, action);
    m_window->show();

    action->setCaption(QStringLiteral("Two"));
    action->setHint(QStringLiteral("Short|Long"));
    action->setEnabled(false);
    action->setVisible(false);
    action->setChecked(true);
    QCOMPARE(button->text(), QStringLiteral("Two"));
    QCOMPARE(button->toolTip(), QStringLiteral("Short"));
    QCOMPARE(button->statusTip(), QStringLiteral("Long"));
    QVERIFY(!button->isEnabled());
    // isHidden checks the widget's own flag; isVisible would also be false here.
    QVERIFY(button->isHidden());
    QVERIFY(button->isCheckable() && button->isChecked());

    action->setVisible(true);
    action->setEnabled(true);
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());

    // The link clears an icon it has set, once the action has no image.
    QVERIFY(!button->icon().isNull());
    action->setImageIndex(-1);
    // An index of -1 means no image, and the link then clears the icon it had set.
    QVERIFY(button->icon().isNull());
}

void TestActionLink::linkDoesNotOpenAParentlessWidget()
{
    Action *action = newAction(QStringLiteral("Loose"));
    QPushButton loose;
    ActionLink::setAction(&loose, action);
    // Toggling visible back to true must not show the unparented button, which would open it as
    // its own top-level window.
    action->setVisible(false);
    action->setVisible(true);
    QVERIFY(!loose.isVisible());
}

void TestActionLink::controlsWithAHintTakeTheWholeHint()
{
    Action *action = newAction(QStringLiteral("Open"));
    action->setHint(QStringLiteral("Open|Open a file"));
    // The Label is owned by m_owner but parented to the window, so it is destroyed with the
    // window.
    auto *label = new Label(m_owner.get());
    label->setParent(m_window.get());
    ActionLink::setAction(label, action);
    // The Label's hint property receives the whole hint string, while its tool tip still shows
    // only the short part before "|".
    QCOMPARE(label->hint(), QStringLiteral("Open|Open a file"));
    QCOMPARE(label->text(), QStringLiteral("Open"));
    QCOMPARE(label->toolTip(), QStringLiteral("Open"));
}

void TestActionLink::clickExecutes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("button through clicked()") << "button";
    QTest::newRow("plain widget by the mouse") << "widget";
    QTest::newRow("label instead of its own onClick") << "label";
}

void TestActionLink::clickExecutes()
{
    QFETCH(QString, kind);
    Action *action = newAction(QStringLiteral("Go"));
    QWidget *widget = nullptr;
    if (kind == QLatin1String("button")) {
        widget = new QPushButton(m_window.get());
    } else if (kind == QLatin1String("widget")) {
        widget = new QWidget(m_window.get());
    } else {
        auto *label = new Label(m_owner.get());
        label->setParent(m_window.get());
        label->setOnClick(MethodRef(m_handlers.get(), "click"));
        widget = label;
    }
    // QTest::mouseClick clicks at the widget's centre, so the widget is given a size for the click
    // to land inside.
    widget->resize(40, 20);
    ActionLink::setAction(widget, action);
    m_window->show();

    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(m_handlers->executed, 1);
    // A linked Label runs the action in place of its own onClick.
    QCOMPARE(m_handlers->clicked, 0);

    // A disabled action does not run, and once unlinked the control is on its own again.
    action->setEnabled(false);
    // The widget is enabled again by hand so the click reaches it, which shows it is the link that
    // refuses to run a disabled action.
    widget->setEnabled(true);
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(m_handlers->executed, 1);
    ActionLink::setAction(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    // After unlinking, clicks no longer run the action.
    QCOMPARE(m_handlers->executed, 1);
}

void TestActionLink::onHintAdjustsTheToolTip()
{
    Action *action = newAction(QStringLiteral("Open"));
    action->setHint(QStringLiteral("Open|Open a file"));
    // The onHint handler receives the short hint "Open" and extends it before the tool tip is
    // shown.
    action->setOnHint(MethodRef(m_handlers.get(), "appendHint"));
    auto *button = new QPushButton(m_window.get());
    ActionLink::setAction(button, action);
    m_window->show();

    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), button->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(button, &help);
    QCOMPARE(QToolTip::text(), QStringLiteral("Open (Ctrl+O)"));
    QToolTip::hideText();
}

void TestActionLink::clickFailureGoesToTheApplication()
{
    RecordingDialogs dialogs;
    // The failure thrown by execute is caught and passed to the installed DialogService as a
    // prompt.
    DialogService::install(&dialogs);
    Action *action = newAction(QStringLiteral("Open"));
    action->setOnExecute(MethodRef(m_handlers.get(), "fail"));
    auto *button = new QPushButton(m_window.get());
    ActionLink::setAction(button, action);
    m_window->show();
    QTest::mouseClick(button, Qt::LeftButton);
    // Uninstalled before the compare: a failing QCOMPARE returns at once, and dialogs, a local,
    // would be destroyed while still installed.
    DialogService::install(nullptr);
    QCOMPARE(dialogs.prompts, QStringList{QStringLiteral("Cannot open the file")});
}

void TestActionLink::idleUpdateTakesShownControlsOnly()
{
    Action *shown = newAction(QStringLiteral("Shown"));
    Action *hidden = newAction(QStringLiteral("Hidden"));
    Action *unlinked = newAction(QStringLiteral("Unlinked"));
    for (Action *a : {shown, hidden, unlinked})
        a->setOnUpdate(MethodRef(m_handlers.get(), "update"));
    ActionLink::setAction(new QPushButton(m_window.get()), shown);
    auto *hiddenButton = new QPushButton(m_window.get());
    ActionLink::setAction(hiddenButton, hidden);
    hiddenButton->hide(); // after linking, which mirrors the action's visible
    QWidget otherWindow; // never shown
    ActionLink::setAction(new QPushButton(&otherWindow), hidden);

    // Nothing is shown yet, so no handler runs.
    m_app->idleUpdate();
    QCOMPARE(m_handlers->updated, 0);
    m_window->show();
    m_app->idleUpdate();
    // After showing: only the Shown action updates; Hidden's buttons are hidden or in an unshown
    // window, and Unlinked has no control.
    QCOMPARE(m_handlers->updated, 1);
    hiddenButton->show();
    m_app->idleUpdate();
    // Showing hiddenButton adds Hidden, so the pass runs two handlers: 1 + 2 = 3.
    QCOMPARE(m_handlers->updated, 3);
}

void TestActionLink::idleUpdateRunsEachActionOnce()
{
    Action *action = newAction(QStringLiteral("Twice linked"));
    action->setOnUpdate(MethodRef(m_handlers.get(), "update"));
    ActionLink::setAction(new QPushButton(m_window.get()), action);
    ActionLink::setAction(new QCheckBox(m_window.get()), action);
    m_window->show();
    m_app->idleUpdate();
    // Two shown controls share one action, yet each pass runs its handler once: 1, then 2.
    QCOMPARE(m_handlers->updated, 1);
    m_app->idleUpdate();
    QCOMPARE(m_handlers->updated, 2);
}

void TestActionLink::unchangedPassNotifiesNothing()
{
    // Without any handler the plain action disables itself once, then stays.
    auto *action = new Action(m_owner.get());
    action->setActionList(m_list);
    auto *button = new QPushButton(m_window.get());
    ActionLink::setAction(button, action);
    m_window->show();
    // The spy starts after linking, so it counts only the changes made by idle passes.
    QSignalSpy spy(action, &Action::stateChanged);
    m_app->idleUpdate();
    QCOMPARE(spy.count(), 1);
    QVERIFY(!button->isEnabled());
    m_app->idleUpdate();
    m_app->idleUpdate();
    QCOMPARE(spy.count(), 1);
}

void TestActionLink::handlerMayDestroyControlsDuringThePass()
{
    Action *first = newAction(QStringLiteral("First"));
    first->setOnUpdate(MethodRef(m_handlers.get(), "destroyWidget"));
    Action *second = newAction(QStringLiteral("Second"));
    second->setOnUpdate(MethodRef(m_handlers.get(), "update"));
    ActionLink::setAction(new QPushButton(m_window.get()), first);
    auto *doomed = new QPushButton(m_window.get());
    m_handlers->doomed = doomed;
    ActionLink::setAction(doomed, second);
    ActionLink::setAction(new QPushButton(m_window.get()), second);
    m_window->show();

    m_app->idleUpdate(); // first destroys the doomed button, second still updates
    // Pass one: first's handler counts 1 and deletes doomed; second still updates through its
    // other button, for 2. Pass two: 2 more, for 4.
    QCOMPARE(m_handlers->updated, 2);
    m_app->idleUpdate();
    QCOMPARE(m_handlers->updated, 4);
}

void TestActionLink::destroyingTheActionUnlinks()
{
    Action *action = newAction(QStringLiteral("Gone"));
    auto *button = new QPushButton(m_window.get());
    ActionLink::setAction(button, action);
    // of returns the link object; a QPointer reveals when it is deleted.
    QPointer<ActionLink> link = ActionLink::of(button);
    QVERIFY(link);
    delete action;
    QVERIFY(link.isNull());
    QCOMPARE(ActionLink::actionOf(button), nullptr);
    // The button keeps the last caption it mirrored.
    QCOMPARE(button->text(), QStringLiteral("Gone"));
    m_window->show();
    // An idle pass after the action is gone must get through without touching the deleted action.
    m_app->idleUpdate();
}

void TestActionLink::relinkingReplacesTheLink()
{
    Action *one = newAction(QStringLiteral("One"));
    Action *two = newAction(QStringLiteral("Two"));
    auto *button = new QPushButton(m_window.get());
    ActionLink::setAction(button, one);
    ActionLink::setAction(button, two);
    // Relinking leaves exactly one link, and changes to the first action no longer reach the
    // button.
    QCOMPARE(button->findChildren<ActionLink *>().size(), 1);
    QCOMPARE(ActionLink::actionOf(button), two);
    one->setCaption(QStringLiteral("changed"));
    QCOMPARE(button->text(), QStringLiteral("Two"));
}

QTEST_MAIN(TestActionLink)
#include "tst_actionlink.moc"
