#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>

// This test executable started once more as a helper process, for tests in which a
// second process takes something and then dies. The child is started as
// "<test> --child <arguments>"; testMain() below hands such a start to the child code.
class ChildProcess
{
public:
    explicit ChildProcess(const QStringList &arguments);
    ~ChildProcess();

    // Waits for the next line the child writes to its standard output (without its line
    // end). Empty when the child ends or stays silent for half a minute.
    QByteArray readLine();
    // Ends the child with SIGKILL and waits for it: true when it died by the signal.
    bool kill();

    // Whether this process is such a child, and the arguments it was given.
    static bool isChild();
    static QStringList childArguments();
    // For the child: writes a line to standard output and flushes it.
    static void say(const QByteArray &line);
    // For the child: blocks until the parent closes our standard input or kills us.
    static void waitForParent();

private:
    QProcess m_process;
};

// main() of a test whose executable is also its own child process: runs runChild with
// the child's arguments when started as a child, else the test object's tests.
template<typename Application, typename Test>
int testMain(int argc, char *argv[], int (*runChild)(const QStringList &))
{
    Application app(argc, argv);
    if (ChildProcess::isChild())
        return runChild(ChildProcess::childArguments());
    Test test;
    return QTest::qExec(&test, argc, argv);
}
