/*
 * Tests InstanceGuard's named holds: tryAcquire returns a guard when the name is free and null
 * when it is held, and resetting the guard frees the name. Child processes started through
 * ChildProcess run runChild, which lets the tests check that a killed holder frees its name and
 * that a child does not keep a name its parent held.
 */
#include "childprocess.h"
#include <Wardwright/exception.h>
#include <Wardwright/instanceguard_p.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

using Wardwright::InstanceGuard;

namespace {

// Names unique to this run, so that parallel runs of the test never meet.
QString uniqueName(const char *what)
{
    // The process id keeps the names of different runs apart, and the suffix keeps apart the names
    // within one run.
    return QStringLiteral("test.%1.%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(what));
}

// Child roles: "hold <name>" takes the name; "idle" holds nothing. Both report "ready"
// and wait to be killed.
int runChild(const QStringList &arguments)
{
    std::unique_ptr<InstanceGuard> guard;
    if (arguments.value(0) == QLatin1String("hold")) {
        // If the name is already taken, the child exits with 1 without reporting ready.
        guard = InstanceGuard::tryAcquire(arguments.value(1));
        if (!guard)
            return 1;
    }
    ChildProcess::say("ready");
    ChildProcess::waitForParent();
    return 0;
}

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void nameIsHeldUntilReleased();
    void nameOfAKilledHolderIsFree();
    void childProcessesDoNotInheritTheName();
    void windowsOfOneProcessHaveTheirOwnNames();
    void overlongNameThrows();
};

void TestInstanceGuard::nameIsHeldUntilReleased()
{
    auto first = InstanceGuard::tryAcquire(uniqueName("a"));
    QVERIFY(first);
    QCOMPARE(first->name(), uniqueName("a"));
    // A second acquire of a held name fails even from the process holding it.
    QVERIFY(!InstanceGuard::tryAcquire(uniqueName("a")));

    const auto other = InstanceGuard::tryAcquire(uniqueName("b"));
    QVERIFY(other);

    first.reset();
    QVERIFY(InstanceGuard::tryAcquire(uniqueName("a")));
}

void TestInstanceGuard::nameOfAKilledHolderIsFree()
{
    const QString name = uniqueName("killed");
    ChildProcess child({QStringLiteral("hold"), name});
    QCOMPARE(child.readLine(), QByteArray("ready"));
    // While the child holds the name, this process cannot take it.
    QVERIFY(!InstanceGuard::tryAcquire(name));

    QVERIFY(child.kill());
    QVERIFY(InstanceGuard::tryAcquire(name));
}

void TestInstanceGuard::childProcessesDoNotInheritTheName()
{
    const QString name = uniqueName("inherited");
    auto guard = InstanceGuard::tryAcquire(name);
    QVERIFY(guard);
    ChildProcess child({QStringLiteral("idle")});
    QCOMPARE(child.readLine(), QByteArray("ready"));

    guard.reset();
    QVERIFY(InstanceGuard::tryAcquire(name)); // the living child keeps nothing
}

void TestInstanceGuard::windowsOfOneProcessHaveTheirOwnNames()
{
    QWidget first;
    QWidget second;
    const QString name = InstanceGuard::windowName(&first);
    // A window name joins the process id and the window id with a dot, so it stays the same for
    // one widget and differs between widgets.
    QCOMPARE(name, QStringLiteral("%1.%2").arg(QCoreApplication::applicationPid()).arg(quintptr(first.winId())));
    QCOMPARE(InstanceGuard::windowName(&first), name);
    QVERIFY(InstanceGuard::windowName(&second) != name);

    const auto a = InstanceGuard::tryAcquire(name);
    const auto b = InstanceGuard::tryAcquire(InstanceGuard::windowName(&second));
    QVERIFY(a && b);
    QVERIFY(!InstanceGuard::tryAcquire(name));
}

void TestInstanceGuard::overlongNameThrows()
{
    // A 200-character name throws rather than returning null.
    QVERIFY_THROWS_EXCEPTION(Wardwright::Exception, InstanceGuard::tryAcquire(QString(200, u'x')));
}

int main(int argc, char *argv[])
{
    return testMain<QApplication, TestInstanceGuard>(argc, argv, runChild);
}

#include "tst_instanceguard.moc"
