#pragma once

// A throw-away PostgreSQL server for one benchmark run, started in a temporary folder by
// the script the central store's tests use (tests/support/testserver.sh) and stopped when
// this object goes.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <unistd.h>

namespace Wardwright::Bench {

class BenchServer
{
public:
    BenchServer()
        : m_folder(m_home.filePath(QStringLiteral("server")).toStdString())
    {
        if (std::system(("bash " + script() + " start " + m_folder).c_str()) != 0)
            return;
        QFile env(QString::fromStdString(m_folder + "/server.env"));
        if (!env.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : env.readAll().split('\n')) {
            if (line.startsWith("socket="))
                m_socket = QString::fromUtf8(line.mid(7));
            if (line.startsWith("port="))
                m_port = QString::fromUtf8(line.mid(5));
        }
    }
    ~BenchServer() { std::system(("bash " + script() + " stop " + m_folder).c_str()); }
    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;

    bool running() const { return !m_port.isEmpty(); }
    // Over the Unix socket, as the superuser, to the database "postgres".
    QString connection() const
    {
        return QStringLiteral("host=%1 port=%2 user=wardwright dbname=postgres").arg(m_socket, m_port);
    }

    // The CPU seconds the server has used so far: the postmaster's own, those of its
    // processes running now, and those of the ones that ended (which the postmaster
    // reaped into its children's times).
    double cpuSeconds() const
    {
        QFile pidFile(m_socket + QStringLiteral("/data/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray postmaster = pidFile.readLine().trimmed();
        double ticks = 0;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // The fields after the command's closing parenthesis, from the state on.
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 15)
                continue;
            const bool isPostmaster = pid.toUtf8() == postmaster;
            if (!isPostmaster && fields[1] != postmaster)
                continue;
            ticks += fields[11].toDouble() + fields[12].toDouble(); // utime, stime
            if (isPostmaster)
                ticks += fields[13].toDouble() + fields[14].toDouble(); // cutime, cstime
        }
        return ticks / double(sysconf(_SC_CLK_TCK));
    }

private:
    static std::string script() { return WARDWRIGHT_TEST_SERVER_SCRIPT; }

    QTemporaryDir m_home;
    std::string m_folder;
    QString m_socket;
    QString m_port;
};

// Runs the benchmarks the command line selects; 1 when one of them throws.
inline int runBenchmarks(int *argc, char **argv)
{
    benchmark::Initialize(argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace Wardwright::Bench
