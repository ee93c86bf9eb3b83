/*
 * Tests Wardwright's Action and ActionList: the update and execute chain (list handlers, then the
 * application's, then the action's own, stopping at the first that answers handled),
 * self-disabling without handlers, hint splitting, auto-check and groups, change notification,
 * icons from the list's images, and ownership and nesting. Each test function gets a fresh
 * Application, Owner and Chain from init(), and cleanup() releases them owner first. Chain's
 * invokable methods are bound as handlers by name or as callables through MethodRef, and each
 * records a label in calls that the tests compare with the order they expect.
 */
#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/exception.h>
#include <Wardwright/imagelist.h>

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Wardwright;

// The handlers a test assigns, and which of the chain's handlers take the call.
enum Handler {
    ListAssigned = 0x01, // the action list's update and execute handlers
    ListHandles = 0x02,  // ... and they report the call handled
    AppAssigned = 0x04,  // the application's action handlers
    AppHandles = 0x08,   // ... and they report the call handled
    OwnAssigned = 0x10,  // the action's own update and execute handlers
    OwnExecute = 0x20,   // the action's own execute handler alone
    OwnUpdate = 0x40,    // the action's own update handler alone
};
// Tests combine these bits, e.g. ListAssigned | AppAssigned | AppHandles = 0x0D assigns the list's
// and the application's handlers and lets only the application's answer handled.
Q_DECLARE_FLAGS(Handlers, Handler)
Q_DECLARE_OPERATORS_FOR_FLAGS(Handlers)

// What update() and execute() answer.
enum class Outcome { Declined, Handled };
// The action's disableIfNoHandler setting, and whether the action is enabled after an update.
enum class DisableIfNoHandler { Off, On };
enum class State { Disabled, Enabled };

// Receives every handler of the chains and records the order in which they ran.
class Chain : public QObject
{
    Q_OBJECT

public:
    // Each handler appends its label here in call order; tests clear it between the update and
    // execute stages.
    QStringList calls;
    // What the list's and the application's handlers write into *handled; false lets the call go
    // on along the chain.
    bool listHandles = false;
    bool appHandles = false;

    Q_INVOKABLE void listUpdate(Wardwright::Action *, bool *handled)
    {
        calls << QStringLiteral("list update");
        *handled = listHandles;
    }
    Q_INVOKABLE void appUpdate(Wardwright::Action *, bool *handled)
    {
        calls << QStringLiteral("app update");
        *handled = appHandles;
    }
    // The action's own handlers have no handled flag: assigning one is enough to end the chain
    // with Handled, as the "own only" row shows.
    Q_INVOKABLE void ownUpdate(QObject *) { calls << QStringLiteral("own update"); }
    Q_INVOKABLE void listExecute(Wardwright::Action *, bool *handled)
    {
        calls << QStringLiteral("list execute");
        *handled = listHandles;
    }
    Q_INVOKABLE void appExecute(Wardwright::Action *, bool *handled)
    {
        calls << QStringLiteral("app execute");
        *handled = appHandles;
    }
    Q_INVOKABLE void ownExecute(QObject *) { calls << QStringLiteral("own execute"); }
    // Bound as an update handler; the sender must be an Action, which it disables.
    Q_INVOKABLE void disable(QObject *sender) { static_cast<Action *>(sender)->setEnabled(false); }
    // Deletes the sender from inside its own handler, so a test can see how execute behaves when
    // the action is gone mid-call.
    Q_INVOKABLE void destroy(QObject *sender) { delete sender; }
    Q_INVOKABLE void listChanged(QObject *) { calls << QStringLiteral("changed"); }
    // "Open" becomes "Open!" and may be shown; "-" becomes "-!" and is suppressed because it
    // starts with a dash.
    Q_INVOKABLE void hint(QString *text, bool *canShow)
    {
        *text += QStringLiteral("!");
        *canShow = !text->startsWith(u'-');
    }
};

class TestAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, so nothing written during the tests lands
    // in the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void defaults();
    void chainRunsInOrderAndStopsAtTheFirstHandler_data();
    void chainRunsInOrderAndStopsAtTheFirstHandler();
    void updateDisablesAnActionWithoutExecuteHandler_data();
    void updateDisablesAnActionWithoutExecuteHandler();
    void executeDoesNothingWhenTheUpdateDisables();
    void executeStopsWhenAHandlerDestroysTheAction();
    void settingTheSameValueNotifiesNothing();
    void hintSplitsAtTheBar_data();
    void hintSplitsAtTheBar();
    void onHintAdjustsOrSuppressesTheTip();
    void autoCheckTogglesAndGroupsStayExclusive();
    void qactionTriggerExecutes();
    void handlersMayBeCallables();
    void listKeepsOrderAndReportsChanges();
    void iconComesFromTheListImages();
    void destroyingTheOwnerOrTheListDestroysActions();
    void nestingInTheListOrTheOwner();

private:
    // Recreated for every test function, so handlers assigned to the application in one test never
    // reach the next.
    std::unique_ptr<Application> m_app;
    std::unique_ptr<Component> m_owner;
    std::unique_ptr<Chain> m_chain;
};

// A form stand-in: any component can own actions.
class Owner : public QObject, public Component
{
public:
    Owner()
        : Component(this, nullptr)
    {
    }
};

void TestAction::init()
{
    m_app = std::make_unique<Application>();
    m_owner = std::make_unique<Owner>();
    m_chain = std::make_unique<Chain>();
}

void TestAction::cleanup()
{
    // The owner goes first, so the actions and lists it still holds are destroyed while the chain
    // and application they may refer to are alive.
    m_owner.reset();
    m_chain.reset();
    m_app.reset();
    // Fails the test if anything it created left a top-level widget behind.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestAction::defaults()
{
    Action action(m_owner.get());
    QVERIFY(action.isEnabled());
    QVERIFY(action.isVisible());
    QVERIFY(!action.isChecked());
    QCOMPARE(action.imageIndex(), -1);
    QVERIFY(action.shortCut().isEmpty());
    // On by default; the chain test turns it off so an update in which nothing handles does not
    // disable the action.
    QVERIFY(action.disableIfNoHandler());
    QCOMPARE(action.actionList(), nullptr);
    QCOMPARE(action.owner(), m_owner.get());
}

void TestAction::chainRunsInOrderAndStopsAtTheFirstHandler_data()
{
    QTest::addColumn<Handlers>("handlers");
    QTest::addColumn<QStringList>("ran");
    QTest::addColumn<Outcome>("outcome");

    const QStringList all{"list", "app", "own"};
    QTest::newRow("nothing assigned") << Handlers() << QStringList{} << Outcome::Declined;
    QTest::newRow("own only") << Handlers(OwnAssigned) << QStringList{"own"} << Outcome::Handled;
    // The list answers handled, so neither the application's nor the action's own handlers run,
    // although both are assigned.
    QTest::newRow("list handles") << (ListAssigned | ListHandles | AppAssigned | OwnAssigned) << QStringList{"list"}
                                  << Outcome::Handled;
    QTest::newRow("list declines, app handles")
        << (ListAssigned | AppAssigned | AppHandles | OwnAssigned) << QStringList{"list", "app"} << Outcome::Handled;
    QTest::newRow("all decline but own") << (ListAssigned | AppAssigned | OwnAssigned) << all << Outcome::Handled;
    // With no own handler and every assigned handler declining, the whole chain answers Declined.
    QTest::newRow("list and app decline, no own")
        << (ListAssigned | AppAssigned) << QStringList{"list", "app"} << Outcome::Declined;
}

void TestAction::chainRunsInOrderAndStopsAtTheFirstHandler()
{
    QFETCH(Handlers, handlers);
    QFETCH(QStringList, ran);
    QFETCH(Outcome, outcome);
    const bool result = outcome == Outcome::Handled;

    ActionList list(m_owner.get());
    Action action(m_owner.get());
    action.setActionList(&list);
    // Kept off so that rows without an execute handler do not disable the action in update, which
    // would stop execute before its chain.
    action.setDisableIfNoHandler(false);
    Chain &chain = *m_chain;
    chain.listHandles = handlers.testFlag(ListHandles);
    chain.appHandles = handlers.testFlag(AppHandles);
    if (handlers.testFlag(ListAssigned)) {
        list.setOnUpdate(MethodRef(&chain, "listUpdate"));
        list.setOnExecute(MethodRef(&chain, "listExecute"));
    }
    if (handlers.testFlag(AppAssigned)) {
        m_app->setOnActionUpdate(MethodRef(&chain, "appUpdate"));
        m_app->setOnActionExecute(MethodRef(&chain, "appExecute"));
    }
    if (handlers.testFlag(OwnAssigned)) {
        action.setOnUpdate(MethodRef(&chain, "ownUpdate"));
        action.setOnExecute(MethodRef(&chain, "ownExecute"));
    }

    // Turns the expected sources into labels: for ran {"list", "app"} and "update" it gives {"list
    // update", "app update"}.
    auto stage = [&](const QString &what) {
        QStringList expected;
        for (const QString &step : ran)
            expected << step + u' ' + what;
        return expected;
    };

    QCOMPARE(action.update(), result);
    QCOMPARE(chain.calls, stage(QStringLiteral("update")));

    // Execute runs the whole update chain first, then its own.
    chain.calls.clear();
    QCOMPARE(action.execute(), result);
    // For the "list declines, app handles" row this expects list update, app update, list execute,
    // app execute.
    QCOMPARE(chain.calls, stage(QStringLiteral("update")) + stage(QStringLiteral("execute")));
}

void TestAction::updateDisablesAnActionWithoutExecuteHandler_data()
{
    QTest::addColumn<DisableIfNoHandler>("disableIfNoHandler");
    QTest::addColumn<Handlers>("handlers");
    QTest::addColumn<State>("after");

    QTest::newRow("no handler at all") << DisableIfNoHandler::On << Handlers() << State::Disabled;
    QTest::newRow("execute handler") << DisableIfNoHandler::On << Handlers(OwnExecute) << State::Enabled;
    // An own update handler takes the update, so the action stays enabled without any execute
    // handler.
    QTest::newRow("update handler takes the update") << DisableIfNoHandler::On << Handlers(OwnUpdate) << State::Enabled;
    QTest::newRow("flag off") << DisableIfNoHandler::Off << Handlers() << State::Enabled;
}

void TestAction::updateDisablesAnActionWithoutExecuteHandler()
{
    QFETCH(DisableIfNoHandler, disableIfNoHandler);
    QFETCH(Handlers, handlers);
    QFETCH(State, after);

    Action action(m_owner.get());
    action.setDisableIfNoHandler(disableIfNoHandler == DisableIfNoHandler::On);
    if (handlers.testFlag(OwnExecute))
        action.setOnExecute(MethodRef(m_chain.get(), "ownExecute"));
    if (handlers.testFlag(OwnUpdate))
        action.setOnUpdate(MethodRef(m_chain.get(), "ownUpdate"));
    // The result of update() is ignored; only the enabled state it leaves matters here.
    action.update();
    QCOMPARE(action.isEnabled(), after == State::Enabled);
}

void TestAction::executeDoesNothingWhenTheUpdateDisables()
{
    ActionList list(m_owner.get());
    Action action(m_owner.get());
    action.setActionList(&list);
    // This update handler disables the action, so execute runs no execute handler at all, and
    // auto-check leaves the action unchecked.
    action.setOnUpdate(MethodRef(m_chain.get(), "disable"));
    action.setOnExecute(MethodRef(m_chain.get(), "ownExecute"));
    list.setOnExecute(MethodRef(m_chain.get(), "listExecute"));
    m_app->setOnActionExecute(MethodRef(m_chain.get(), "appExecute"));
    action.setAutoCheck(true);

    QVERIFY(!action.execute());
    QVERIFY(m_chain->calls.isEmpty());
    QVERIFY(!action.isChecked());
}

void TestAction::executeStopsWhenAHandlerDestroysTheAction()
{
    // Allocated on the heap because the handler deletes it; the QPointer turns null once it is
    // destroyed.
    auto *action = new Action(m_owner.get());
    action->setOnExecute(MethodRef(m_chain.get(), "destroy"));
    QPointer<Action> watch(action);
    // Execute still answers handled after its own execute handler deleted the action.
    QVERIFY(action->execute());
    QVERIFY(watch.isNull());

    action = new Action(m_owner.get());
    // Here the action is deleted during the update stage, and execute answers false.
    action->setOnUpdate(MethodRef(m_chain.get(), "destroy"));
    watch = action;
    QVERIFY(!action->execute());
    QVERIFY(watch.isNull());
}

void TestAction::settingTheSameValueNotifiesNothing()
{
    Action action(m_owner.get());
    QSignalSpy spy(&action, &Action::stateChanged);
    // Each of the seven setters moves its property away from the default value.
    auto setAll = [&] {
        action.setCaption(QStringLiteral("&Open"));
        action.setHint(QStringLiteral("Open|Open a file"));
        action.setEnabled(false);
        action.setVisible(false);
        action.setChecked(true);
        action.setImageIndex(3);
        action.setShortCut(QKeySequence(QStringLiteral("Ctrl+O")));
    };
    setAll();
    // Seven changed properties give seven stateChanged signals; setting the same values again adds
    // none.
    QCOMPARE(spy.count(), 7);
    setAll();
    QCOMPARE(spy.count(), 7);
}

void TestAction::hintSplitsAtTheBar_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shortPart");
    QTest::addColumn<QString>("longPart");

    QTest::newRow("both parts") << "Open|Open a file" << "Open" << "Open a file";
    QTest::newRow("no bar") << "Cascade" << "Cascade" << "Cascade";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("long part only") << "|Status only" << "" << "Status only";
    QTest::newRow("second bar stays in the long part") << "a|b|c" << "a" << "b|c";
}

void TestAction::hintSplitsAtTheBar()
{
    QFETCH(QString, hint);
    QFETCH(QString, shortPart);
    QFETCH(QString, longPart);
    // The static splitters agree with what setHint puts into the QAction tool tip (short part) and
    // status tip (long part).
    QCOMPARE(Action::shortHint(hint), shortPart);
    QCOMPARE(Action::longHint(hint), longPart);

    Action action(m_owner.get());
    action.setHint(hint);
    QCOMPARE(action.toolTip(), shortPart);
    QCOMPARE(action.statusTip(), longPart);
}

void TestAction::onHintAdjustsOrSuppressesTheTip()
{
    Action action(m_owner.get());
    QString tip = QStringLiteral("Open");
    // Without an onHint handler doHint leaves the tip as it is and allows it to show.
    QVERIFY(action.doHint(tip));
    QCOMPARE(tip, QStringLiteral("Open"));

    action.setOnHint(MethodRef(m_chain.get(), "hint"));
    QVERIFY(action.doHint(tip));
    QCOMPARE(tip, QStringLiteral("Open!"));
    tip = QStringLiteral("-");
    QVERIFY(!action.doHint(tip));
}

void TestAction::autoCheckTogglesAndGroupsStayExclusive()
{
    ActionList list(m_owner.get());
    Action toggle(m_owner.get());
    toggle.setActionList(&list);
    // Outside any group, auto-check flips the checked state on each execute.
    toggle.setAutoCheck(true);
    toggle.setOnExecute(MethodRef(m_chain.get(), "ownExecute"));
    QVERIFY(toggle.execute());
    QVERIFY(toggle.isChecked());
    QVERIFY(toggle.execute());
    QVERIFY(!toggle.isChecked());

    Action left(m_owner.get());
    Action right(m_owner.get());
    for (Action *a : {&left, &right}) {
        a->setActionList(&list);
        // Both share group 1, so checking one by execute unchecks the other, while toggle, not in
        // that group, keeps its state.
        a->setGroupIndex(1);
        a->setAutoCheck(true);
        a->setOnExecute(MethodRef(m_chain.get(), "ownExecute"));
    }
    toggle.setChecked(true); // another group: untouched
    left.execute();
    QVERIFY(left.isChecked());
    right.execute();
    QVERIFY(right.isChecked());
    QVERIFY(!left.isChecked());
    // A checked action of a group stays checked when executed again.
    right.execute();
    QVERIFY(right.isChecked());
    QVERIFY(toggle.isChecked());
}

void TestAction::qactionTriggerExecutes()
{
    Action action(m_owner.get());
    action.setOnExecute(MethodRef(m_chain.get(), "ownExecute"));
    // QAction's trigger() ends in execute, so the own execute handler runs once.
    action.trigger();
    QCOMPARE(m_chain->calls, QStringList{QStringLiteral("own execute")});
}

void TestAction::handlersMayBeCallables()
{
    // A lambda and a member function take the place of a handler named, in the same chain.
    Action action(m_owner.get());
    QObject *sender = nullptr;
    // The lambda receives the action itself as the sender.
    action.setOnExecute(MethodRef(m_chain.get(), [&sender](QObject *s) { sender = s; }));
    QVERIFY(action.execute());
    QCOMPARE(sender, &action);

    // Member function pointers take the place of names; the calls show the update stage running
    // before execute.
    action.setOnUpdate(MethodRef(m_chain.get(), &Chain::ownUpdate));
    action.setOnExecute(MethodRef(m_chain.get(), &Chain::ownExecute));
    QVERIFY(action.execute());
    QCOMPARE(m_chain->calls, (QStringList{QStringLiteral("own update"), QStringLiteral("own execute")}));

    // Called only with exactly its parameter types, and only while its context lives.
    const MethodRef otherParameters(m_chain.get(), [](int) { QFAIL("called with the wrong arguments"); });
    QVERIFY(!otherParameters.invoke(static_cast<QObject *>(&action)));
    auto context = std::make_unique<QObject>();
    const MethodRef gone(context.get(), [](QObject *) {});
    QVERIFY(gone.isAssigned());
    // Destroying the context object leaves the reference unassigned, and invoke then answers false
    // without calling.
    context.reset();
    QVERIFY(!gone.isAssigned());
    QVERIFY(!gone.invoke(static_cast<QObject *>(&action)));
}

void TestAction::listKeepsOrderAndReportsChanges()
{
    ActionList list(m_owner.get());
    list.setOnChange(MethodRef(m_chain.get(), "listChanged"));
    Action first(m_owner.get());
    Action second(m_owner.get());
    // The list keeps the order in which actions joined it, not the order in which they were built.
    second.setActionList(&list);
    first.setActionList(&list);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.action(0), &second);
    QCOMPARE(list.action(1), &first);
    second.setActionList(nullptr);
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.action(0), &first);
    // onChange fired once for each of the two additions and once for the removal: 2 + 1 = 3.
    QCOMPARE(m_chain->calls.count(), 3);
}

void TestAction::iconComesFromTheListImages()
{
    ImageList images(m_owner.get());
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    images.add(red);
    ActionList list(m_owner.get());
    Action action(m_owner.get());
    action.setActionList(&list);
    action.setImageIndex(0);
    // The list has no images yet, so image index 0 gives no icon.
    QVERIFY(action.icon().isNull());

    QSignalSpy spy(&action, &Action::stateChanged);
    // Assigning the image list notifies the action once, and adding another image to it notifies
    // again.
    list.setImages(&images);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!action.icon().isNull());
    images.add(red);
    QCOMPARE(spy.count(), 2);
}

void TestAction::destroyingTheOwnerOrTheListDestroysActions()
{
    auto *list = new ActionList(m_owner.get());
    QPointer<Action> inList = new Action(m_owner.get());
    inList->setActionList(list);
    QPointer<Action> free = new Action(m_owner.get());
    // Deleting the list also deletes the action in it, while the action in no list survives.
    delete list;
    QVERIFY(inList.isNull());
    QVERIFY(!free.isNull());
    // Of the owner's components only the free action remains, since the list and its action are
    // gone.
    QCOMPARE(m_owner->componentCount(), 1);

    // Releasing the owner destroys the remaining action; cleanup then resets an empty pointer.
    m_owner.reset();
    QVERIFY(free.isNull());
}

void TestAction::nestingInTheListOrTheOwner()
{
    auto *owner = static_cast<Owner *>(m_owner.get());
    ActionList list(m_owner.get());
    Action action(m_owner.get());
    // Making the list the parent component puts the action in that list; making the owner its
    // parent takes it out again.
    action.setParentComponent(&list);
    QCOMPARE(action.actionList(), &list);
    QCOMPARE(action.parentComponent(), &list);
    action.setParentComponent(owner);
    QCOMPARE(action.actionList(), nullptr);
    QObject stranger;
    // A plain QObject is not a component, so it cannot become the parent and setParentComponent
    // throws.
    QVERIFY_THROWS_EXCEPTION(Exception, action.setParentComponent(&stranger));
}

// QTEST_MAIN builds the QApplication that the widget check in cleanup relies on before running the
// test slots.
QTEST_MAIN(TestAction)
#include "tst_action.moc"
