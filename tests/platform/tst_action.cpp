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

// Receives every handler of the chains and records the order in which they ran.
class Chain : public QObject
{
    Q_OBJECT

public:
    QStringList calls;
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
    Q_INVOKABLE void disable(QObject *sender) { static_cast<Action *>(sender)->setEnabled(false); }
    Q_INVOKABLE void destroy(QObject *sender) { delete sender; }
    Q_INVOKABLE void listChanged(QObject *) { calls << QStringLiteral("changed"); }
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
    m_owner.reset();
    m_chain.reset();
    m_app.reset();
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
    QVERIFY(action.disableIfNoHandler());
    QCOMPARE(action.actionList(), nullptr);
    QCOMPARE(action.owner(), m_owner.get());
}

void TestAction::chainRunsInOrderAndStopsAtTheFirstHandler_data()
{
    QTest::addColumn<bool>("withList");
    QTest::addColumn<bool>("listHandles");
    QTest::addColumn<bool>("withApp");
    QTest::addColumn<bool>("appHandles");
    QTest::addColumn<bool>("withOwn");
    QTest::addColumn<QStringList>("ran");
    QTest::addColumn<bool>("result");

    const QStringList all{"list", "app", "own"};
    QTest::newRow("nothing assigned") << false << false << false << false << false << QStringList{} << false;
    QTest::newRow("own only") << false << false << false << false << true << QStringList{"own"} << true;
    QTest::newRow("list handles") << true << true << true << false << true << QStringList{"list"} << true;
    QTest::newRow("list declines, app handles")
        << true << false << true << true << true << QStringList{"list", "app"} << true;
    QTest::newRow("all decline but own") << true << false << true << false << true << all << true;
    QTest::newRow("list and app decline, no own")
        << true << false << true << false << false << QStringList{"list", "app"} << false;
}

void TestAction::chainRunsInOrderAndStopsAtTheFirstHandler()
{
    QFETCH(bool, withList);
    QFETCH(bool, listHandles);
    QFETCH(bool, withApp);
    QFETCH(bool, appHandles);
    QFETCH(bool, withOwn);
    QFETCH(QStringList, ran);
    QFETCH(bool, result);

    ActionList list(m_owner.get());
    Action action(m_owner.get());
    action.setActionList(&list);
    action.setDisableIfNoHandler(false);
    Chain &chain = *m_chain;
    chain.listHandles = listHandles;
    chain.appHandles = appHandles;
    if (withList) {
        list.setOnUpdate(MethodRef(&chain, "listUpdate"));
        list.setOnExecute(MethodRef(&chain, "listExecute"));
    }
    if (withApp) {
        m_app->setOnActionUpdate(MethodRef(&chain, "appUpdate"));
        m_app->setOnActionExecute(MethodRef(&chain, "appExecute"));
    }
    if (withOwn) {
        action.setOnUpdate(MethodRef(&chain, "ownUpdate"));
        action.setOnExecute(MethodRef(&chain, "ownExecute"));
    }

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
    QCOMPARE(chain.calls, stage(QStringLiteral("update")) + stage(QStringLiteral("execute")));
}

void TestAction::updateDisablesAnActionWithoutExecuteHandler_data()
{
    QTest::addColumn<bool>("disableIfNoHandler");
    QTest::addColumn<bool>("withExecute");
    QTest::addColumn<bool>("withUpdate");
    QTest::addColumn<bool>("enabledAfter");

    QTest::newRow("no handler at all") << true << false << false << false;
    QTest::newRow("execute handler") << true << true << false << true;
    QTest::newRow("update handler takes the update") << true << false << true << true;
    QTest::newRow("flag off") << false << false << false << true;
}

void TestAction::updateDisablesAnActionWithoutExecuteHandler()
{
    QFETCH(bool, disableIfNoHandler);
    QFETCH(bool, withExecute);
    QFETCH(bool, withUpdate);
    QFETCH(bool, enabledAfter);

    Action action(m_owner.get());
    action.setDisableIfNoHandler(disableIfNoHandler);
    if (withExecute)
        action.setOnExecute(MethodRef(m_chain.get(), "ownExecute"));
    if (withUpdate)
        action.setOnUpdate(MethodRef(m_chain.get(), "ownUpdate"));
    action.update();
    QCOMPARE(action.isEnabled(), enabledAfter);
}

void TestAction::executeDoesNothingWhenTheUpdateDisables()
{
    ActionList list(m_owner.get());
    Action action(m_owner.get());
    action.setActionList(&list);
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
    auto *action = new Action(m_owner.get());
    action->setOnExecute(MethodRef(m_chain.get(), "destroy"));
    QPointer<Action> watch(action);
    QVERIFY(action->execute());
    QVERIFY(watch.isNull());

    action = new Action(m_owner.get());
    action->setOnUpdate(MethodRef(m_chain.get(), "destroy"));
    watch = action;
    QVERIFY(!action->execute());
    QVERIFY(watch.isNull());
}

void TestAction::settingTheSameValueNotifiesNothing()
{
    Action action(m_owner.get());
    QSignalSpy spy(&action, &Action::stateChanged);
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
    action.trigger();
    QCOMPARE(m_chain->calls, QStringList{QStringLiteral("own execute")});
}

void TestAction::handlersMayBeCallables()
{
    // A lambda and a member function take the place of a handler named, in the same chain.
    Action action(m_owner.get());
    QObject *sender = nullptr;
    action.setOnExecute(MethodRef(m_chain.get(), [&sender](QObject *s) { sender = s; }));
    QVERIFY(action.execute());
    QCOMPARE(sender, &action);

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
    second.setActionList(&list);
    first.setActionList(&list);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.action(0), &second);
    QCOMPARE(list.action(1), &first);
    second.setActionList(nullptr);
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.action(0), &first);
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
    QVERIFY(action.icon().isNull());

    QSignalSpy spy(&action, &Action::stateChanged);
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
    delete list;
    QVERIFY(inList.isNull());
    QVERIFY(!free.isNull());
    QCOMPARE(m_owner->componentCount(), 1);

    m_owner.reset();
    QVERIFY(free.isNull());
}

void TestAction::nestingInTheListOrTheOwner()
{
    auto *owner = static_cast<Owner *>(m_owner.get());
    ActionList list(m_owner.get());
    Action action(m_owner.get());
    action.setParentComponent(&list);
    QCOMPARE(action.actionList(), &list);
    QCOMPARE(action.parentComponent(), &list);
    action.setParentComponent(owner);
    QCOMPARE(action.actionList(), nullptr);
    QObject stranger;
    QVERIFY_THROWS_EXCEPTION(Exception, action.setParentComponent(&stranger));
}

QTEST_MAIN(TestAction)
#include "tst_action.moc"
