#include <Wardwright/form.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlink.h>
#include <Wardwright/application.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Wardwright;

class Handlers : public QObject
{
    Q_OBJECT

public:
    int updated = 0;
    Q_INVOKABLE void update(QObject *) { ++updated; }
    Q_INVOKABLE void fail(QObject *)
    {
        ++updated;
        throw Exception("Version mismatch. Cannot continue");
    }
};

// Records prompts; while one is "shown" the event loop would wait, so it tells the
// dispatcher it is about to block, as a real message box's loop does.
class WaitingDialogs : public DialogService
{
public:
    QStringList prompts;
    ModalResult prompt(const QString &text, Kind, Buttons) override
    {
        prompts << text;
        emit QAbstractEventDispatcher::instance()->aboutToBlock();
        return ModalResult::Ok;
    }
    ModalResult showModal(Form &) override { return ModalResult::Cancel; }
    bool chooseOpenFile(OpenDialog &) override { return false; }
};

class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void onlyOneApplicationAtATime();
    void terminateBeforeRunKeepsTheLoopFromStarting();
    void terminateEndsTheRunningLoop();
    void idleUpdateRunsWhenTheLoopIsAboutToWait();
    void idleFailureIsReportedOnce();
    void destroyingTheApplicationDestroysItsForms();
};

void TestApplication::onlyOneApplicationAtATime()
{
    QCOMPARE(Application::instance(), nullptr);
    {
        Application app;
        QCOMPARE(Application::instance(), &app);
        QVERIFY_THROWS_EXCEPTION(Exception, Application());
    }
    QCOMPARE(Application::instance(), nullptr);
    Application again;
    QCOMPARE(Application::instance(), &again);
}

void TestApplication::terminateBeforeRunKeepsTheLoopFromStarting()
{
    Application app;
    bool loopRan = false;
    QMetaObject::invokeMethod(
        &app, [&] { loopRan = true; }, Qt::QueuedConnection);
    app.terminate();
    QVERIFY(app.isTerminated());
    QCOMPARE(app.run(), 0);
    QVERIFY(!loopRan);
    QCoreApplication::removePostedEvents(&app);
}

void TestApplication::terminateEndsTheRunningLoop()
{
    Application app;
    QMetaObject::invokeMethod(
        &app, [&] { app.terminate(); }, Qt::QueuedConnection);
    QCOMPARE(app.run(), 0);
    QVERIFY(app.isTerminated());
}

void TestApplication::idleUpdateRunsWhenTheLoopIsAboutToWait()
{
    Application app;
    Handlers handlers;
    QWidget window;
    auto *action = new Action(&app);
    action->setOnUpdate(MethodRef(&handlers, "update"));
    ActionLink::setAction(new QPushButton(&window), action);
    window.show();
    emit QAbstractEventDispatcher::instance()->aboutToBlock();
    QCOMPARE(handlers.updated, 1);
}

void TestApplication::idleFailureIsReportedOnce()
{
    Application app;
    Handlers handlers;
    WaitingDialogs dialogs;
    DialogService::install(&dialogs);
    QWidget window;
    auto *action = new Action(&app);
    action->setOnUpdate(MethodRef(&handlers, "fail"));
    ActionLink::setAction(new QPushButton(&window), action);
    window.show();

    emit QAbstractEventDispatcher::instance()->aboutToBlock();
    DialogService::install(nullptr);
    QCOMPARE(dialogs.prompts, QStringList{QStringLiteral("Version mismatch. Cannot continue")});
    QCOMPARE(handlers.updated, 1);
    // The direct call lets the failure through to its caller.
    QVERIFY_THROWS_EXCEPTION(Exception, app.idleUpdate());
}

void TestApplication::destroyingTheApplicationDestroysItsForms()
{
    auto app = std::make_unique<Application>();
    QPointer<Form> form = new Form(app.get());
    form->show();
    app.reset();
    QVERIFY(form.isNull());
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
