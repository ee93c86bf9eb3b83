// Many workstations on one central store: each a process of its own with its own per-user
// store, logging its user on again and again and, in the mixed run, turning over one of
// its user's rights every fourth operation, for a given time against a local throw-away
// server that this program starts and stops (BenchServer). Reported: operations per
// second, the server's CPU per operation (from /proc of its processes, between the moment
// every workstation has read its users and the end), the 50th and 99th percentile of the
// time an operation takes, the edits refused as stale and made again, and the
// acknowledged edits missing from the rows afterwards ("lost", which must be 0).
//
// Flags (before Google Benchmark's own): --workstations N (50), --seconds S (60), --users U
// (200 users of 1,000 leaves each, about 200,000 nodes: every workstation holds its own
// copy, and fifty copies of a million nodes would take some 15 GB). Each run goes once,
// whatever repetitions are asked for: it is long and reports its own spread.
#include "benchserver.h"
#include "benchtemplates.h"
#include <Wardwright/dialogservice.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Wardwright;

namespace {

int g_workstations = 50;
int g_seconds = 60;
int g_users = 200;
QString g_connection;
const QString Key = QStringLiteral("\\Software\\Bench\\Workstations");

QString userName(int i)
{
    return QStringLiteral("User %1").arg(i);
}
QString password(int i)
{
    return QStringLiteral("password %1").arg(i);
}

std::unique_ptr<TgkSecurity> reading()
{
    auto security = std::make_unique<TgkSecurity>();
    Bench::fillSecurityTemplate(security->SecurityTemplate());
    security->SetUserTemplateRegistryKeyName(Key);
    security->SetCentralStoreConnection(g_connection);
    std::string credential;
    security->ReadUserTemplateFromRegistry(credential);
    return security;
}

// Nobody answers dialogs on a workstation of the benchmark.
class NoDialogs : public DialogService
{
public:
    ModalResult prompt(const QString &, Kind, Buttons) override { return ModalResult::Ok; }
    ModalResult showModal(Form &) override { return ModalResult::Cancel; }
    bool chooseOpenFile(OpenDialog &) override { return false; }
};

// The child: workstation `index` says "ready" once it has read the users and started,
// works from the line "go" on for g_seconds, then says what it did, each operation's
// time and the final value of each right it turned over, and ends at the line "quit".
int workstation(int index, int editEvery)
{
    NoDialogs dialogs;
    DialogService::install(&dialogs);
    auto security = reading();
    security->Start();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;

    const QString user = userName(index);
    std::vector<double> logons;
    std::vector<double> edits;
    std::map<std::int32_t, bool> acknowledged;
    int refused = 0;
    int failed = 0;
    QElapsedTimer run;
    run.start();
    for (int op = 0; run.elapsed() < qint64(g_seconds) * 1000; ++op) {
        // The changes of the other workstations arrive as they would between two clicks.
        QCoreApplication::processEvents();
        QElapsedTimer took;
        took.start();
        if (editEvery > 0 && op % editEvery == editEvery - 1) {
            const std::int32_t id = 1 + (op / editEvery) % 1000;
            const TgkSecurityTemplate &users = security->UserTemplate();
            const bool granted = !users.CheckIdForUserNode(users.GetUserNodeByUserName(user.toStdString()), id);
            for (;;) {
                try {
                    security->setRight(user, id, granted);
                    acknowledged[id] = granted;
                    break;
                } catch (const Exception &e) {
                    // Stale: the stored users came back; the edit is made again on them.
                    if (!std::strstr(e.what(), "changed by another instance")) {
                        ++failed;
                        break;
                    }
                    ++refused;
                }
            }
            edits.push_back(double(took.nsecsElapsed()) / 1e6);
        } else {
            if (!security->Logon(user, password(index), true))
                ++failed;
            logons.push_back(double(took.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("counts %zu %zu %d %d\n", logons.size(), edits.size(), refused, failed);
    for (double ms : logons)
        std::printf("logon %.3f\n", ms);
    for (double ms : edits)
        std::printf("edit %.3f\n", ms);
    for (const auto &[id, granted] : acknowledged)
        std::printf("ack %d %d\n", id, int(granted));
    std::printf("done\n");
    std::fflush(stdout);
    std::fgets(line, sizeof line, stdin);
    DialogService::install(nullptr);
    return 0;
}

// The users, once per run: g_users of them, the first g_workstations with passwords.
void storeUsers()
{
    static bool stored = false;
    if (stored)
        return;
    auto security = reading();
    TgkSecurityTemplate &users = security->UserTemplate();
    users.Clear();
    for (int i = 0; i < g_users; ++i)
        users.AddUserToUserTemplate(security->SecurityTemplate(), userName(i).toStdString(), std::string(), true,
                                    pgUsers);
    security->WriteUserTemplateIntoRegistry(std::string());
    for (int i = 0; i < g_workstations; ++i)
        security->setPassword(userName(i), password(i));
    stored = true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

Bench::BenchServer *g_server = nullptr;

// range(0): an edit every that many operations; 0 for logons only.
void Workstations(benchmark::State &state)
{
    storeUsers();
    const int editEvery = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<QTemporaryDir>> homes;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < g_workstations; ++i) {
            homes.push_back(std::make_unique<QTemporaryDir>());
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QStringLiteral("/proc/self/exe"),
                           {QStringLiteral("--workstation"), g_connection, QString::number(i),
                            QString::number(editEvery), QString::number(g_seconds), QString::number(g_users),
                            homes.back()->path()});
            processes.push_back(std::move(process));
        }
        const auto waitForLine = [](QProcess &process, const QByteArray &line) {
            while (!process.canReadLine())
                if (!process.waitForReadyRead(600000))
                    return false;
            return process.readLine().trimmed() == line;
        };
        for (auto &process : processes)
            if (!waitForLine(*process, "ready")) {
                state.SkipWithError("a workstation did not start");
                return;
            }
        const double cpuBefore = g_server->cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (auto &process : processes) {
            process->write("go\n");
            process->waitForBytesWritten();
        }

        std::vector<double> logons;
        std::vector<double> edits;
        std::vector<std::map<std::int32_t, bool>> acknowledged(processes.size());
        long refused = 0;
        long failed = 0;
        for (size_t i = 0; i < processes.size(); ++i) {
            QProcess &process = *processes[i];
            for (;;) {
                while (!process.canReadLine())
                    if (!process.waitForReadyRead(600000)) {
                        state.SkipWithError("a workstation fell silent");
                        return;
                    }
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words[0] == "done")
                    break;
                if (words[0] == "counts") {
                    refused += words[3].toLong();
                    failed += words[4].toLong();
                } else if (words[0] == "logon") {
                    logons.push_back(words[1].toDouble());
                } else if (words[0] == "edit") {
                    edits.push_back(words[1].toDouble());
                } else if (words[0] == "ack") {
                    acknowledged[i][words[1].toInt()] = words[2] == "1";
                }
            }
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = g_server->cpuSeconds() - cpuBefore;
        for (auto &process : processes) {
            process->write("quit\n");
            process->waitForBytesWritten();
        }
        for (auto &process : processes)
            process->waitForFinished(60000);

        // Every edit a workstation was told is stored is in the rows now.
        auto fresh = reading();
        long lost = 0;
        const TgkSecurityTemplate &users = fresh->UserTemplate();
        for (size_t i = 0; i < acknowledged.size(); ++i) {
            const TTreeNode *user = users.GetUserNodeByUserName(userName(int(i)).toStdString());
            for (const auto &[id, granted] : acknowledged[i])
                lost += users.CheckIdForUserNode(user, id) != granted;
        }
        const double operations = double(logons.size() + edits.size());
        state.SetIterationTime(seconds);
        state.counters["workstations"] = g_workstations;
        state.counters["nodes"] = users.Count();
        state.counters["logons_per_s"] = double(logons.size()) / seconds;
        state.counters["edits_per_s"] = double(edits.size()) / seconds;
        state.counters["server_cpu_ms_per_op"] = operations > 0 ? cpu * 1000 / operations : 0;
        state.counters["logon_p50_ms"] = percentile(logons, 0.50);
        state.counters["logon_p99_ms"] = percentile(logons, 0.99);
        state.counters["edit_p50_ms"] = percentile(edits, 0.50);
        state.counters["edit_p99_ms"] = percentile(edits, 0.99);
        state.counters["refused"] = double(refused);
        state.counters["failed"] = double(failed);
        state.counters["lost"] = double(lost);
    }
}

} // namespace

BENCHMARK(Workstations)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (argc == 8 && std::strcmp(argv[1], "--workstation") == 0) {
        g_connection = QString::fromLocal8Bit(argv[2]);
        g_seconds = std::atoi(argv[5]);
        g_users = std::atoi(argv[6]);
        UserStore::setDefaultLocation(QString::fromLocal8Bit(argv[7]) + QStringLiteral("/store.sqlite"));
        return workstation(std::atoi(argv[3]), std::atoi(argv[4]));
    }
    UserStore::setDefaultLocation(home.filePath(QStringLiteral("store.sqlite")));
    // Our flags first; Google Benchmark takes the rest.
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const auto flag = [&](const char *name, int &value) {
            if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc)
                return false;
            value = std::atoi(argv[++i]);
            return true;
        };
        if (!flag("--workstations", g_workstations) && !flag("--seconds", g_seconds) && !flag("--users", g_users))
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    Bench::BenchServer server;
    if (!server.running())
        return 1;
    g_server = &server;
    g_connection = server.connection();
    return Bench::runBenchmarks(&restCount, rest.data());
}
