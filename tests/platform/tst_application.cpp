/*
 * Qt Test cases for Application: only one instance at a time, terminate before and during run, the
 * idle update that runs when the event dispatcher is about to block, a failure in that update
 * reported once through DialogService, forms destroyed with the application, and messages
 * translated where Application::messageOf shows them. Each test makes its own Application on the
 * stack or in a unique_ptr, so cleanup only checks that no top-level widget is left.
 */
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
#include <QTranslator>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Wardwright;

class Handlers : public QObject
{
    Q_OBJECT

public:
    int updated = 0;
    Q_INVOKABLE void update(QObject *) { ++updated; }
    Q_INVOKABLE void fail(QObject *)
    {
        // Counting before the throw shows the handler ran exactly once.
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
        // Emitting aboutToBlock from inside the prompt would start another idle pass;
        // idleFailureIsReportedOnce expects one prompt and one update, so no pass starts while a
        // failure is being reported.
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
    void messagesAreTranslatedWhereShown_data();
    void messagesAreTranslatedWhereShown();
};

void TestApplication::onlyOneApplicationAtATime()
{
    QCOMPARE(Application::instance(), nullptr);
    {
        Application app;
        QCOMPARE(Application::instance(), &app);
        // A second Application throws while the first is alive; once it is destroyed the instance
        // is null again and a new one can be made.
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
    // The call is removed while still pending so it cannot run later, after the loopRan it
    // captures is gone.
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
    // Emitting aboutToBlock by hand stands in for the loop being about to wait and runs one idle
    // update.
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
    // The form's owner is the application, so resetting the application deletes it and the
    // QPointer reads null.
    QPointer<Form> form = new Form(app.get());
    form->show();
    app.reset();
    QVERIFY(form.isNull());
}

QTEST_MAIN(TestApplication)
namespace {

using MakeFailure = std::function<Exception()>;

// A translation of two patterns, as a translator loaded by an application gives them.
class PatternTranslator : public QTranslator
{
public:
    // Only the Exception context is translated; an empty result for any other text makes Qt keep
    // the source, and isEmpty returning false makes sure the translator is consulted.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (QByteArray(context) != "Wardwright::Exception")
            return QString();
        const QByteArray text(source);
        if (text == "The users cannot be stored in %1: %2")
            return QStringLiteral("%2 — Benutzer nicht gespeichert in %1");
        if (text == "the user store %1 (key %2)")
            return QStringLiteral("dem Speicher %1 (Schlüssel %2)");
        if (text == "Fixed")
            return QStringLiteral("Fest");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

} // namespace

// Registering the std::function type lets it be a QTest data column.
Q_DECLARE_METATYPE(MakeFailure)

// A message is English in what(); where it is shown its pattern is translated first and
// its arguments filled in after, inner failures translated the same way.
void TestApplication::messagesAreTranslatedWhereShown_data()
{
    QTest::addColumn<MakeFailure>("failure");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("shown");

    // Pattern first, arguments after: the inner pattern becomes "dem Speicher /a%2.db (Schlüssel
    // K)", and the "%2" inside that argument is never substituted again, while the translated
    // outer pattern puts %2 ("disk full") first.
    QTest::newRow("nested, an argument holding %2") << MakeFailure([] {
        const Exception store("the user store %1 (key %2)", {"/a%2.db", "K"});
        return Exception("The users cannot be stored in %1: %2", {store, "disk full"});
    })
        << u"The users cannot be stored in the user store /a%2.db (key K): disk full"_qs
        << u"disk full — Benutzer nicht gespeichert in dem Speicher /a%2.db (Schlüssel K)"_qs;
    QTest::newRow("fixed text") << MakeFailure([] { return Exception("Fixed"); }) << u"Fixed"_qs << u"Fest"_qs;
    QTest::newRow("unknown pattern, missing and stray numbers")
        << MakeFailure([] { return Exception("%1 of 100% and %3", {"half"}); }) << u"half of 100% and %3"_qs << u"half of 100% and %3"_qs;
    QTest::newRow("inner failure of another kind")
        << MakeFailure([] { return Exception("The users cannot be stored in %1: %2", {"x", std::runtime_error("bad")}); })
        << u"The users cannot be stored in x: bad"_qs << u"bad — Benutzer nicht gespeichert in x"_qs;
}

void TestApplication::messagesAreTranslatedWhereShown()
{
    QFETCH(MakeFailure, failure);
    QFETCH(QString, english);
    QFETCH(QString, shown);

    // what() is always English; each check builds a fresh failure.
    QCOMPARE(QString::fromUtf8(failure().what()), english);
    QCOMPARE(Application::messageOf(failure()), english);
    PatternTranslator translator;
    // The translator is installed only around this one call, so every other message in the test
    // stays English.
    QCoreApplication::installTranslator(&translator);
    const QString translated = Application::messageOf(failure());
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(translated, shown);
}

#include "tst_application.moc"
