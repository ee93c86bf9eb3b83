/*
 * Starts this same executable again with a leading flag and the given arguments, and links both
 * sides line by line: the parent reads trimmed lines from the child's standard output, and the
 * child writes flushed lines and blocks on standard input until it closes. Every wait is limited
 * to the same thirty-second timeout.
 */
#include "childprocess.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int TimeoutMs = 30000;
const QString ChildFlag = QStringLiteral("--child");

} // namespace

ChildProcess::ChildProcess(const QStringList &arguments)
{
    // Only standard error is forwarded, which keeps standard output free for readLine.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationFilePath(), QStringList{ChildFlag} + arguments);
}

ChildProcess::~ChildProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(TimeoutMs);
    }
}

QByteArray ChildProcess::readLine()
{
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(TimeoutMs))
            return QByteArray();
    }
    return m_process.readLine().trimmed();
}

bool ChildProcess::kill()
{
    m_process.kill();
    return m_process.waitForFinished(TimeoutMs) && m_process.exitStatus() == QProcess::CrashExit;
}

bool ChildProcess::isChild()
{
    return QCoreApplication::arguments().value(1) == ChildFlag;
}

QStringList ChildProcess::childArguments()
{
    return QCoreApplication::arguments().mid(2);
}

void ChildProcess::say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ChildProcess::waitForParent()
{
    while (std::fgetc(stdin) != EOF) {
    }
}
