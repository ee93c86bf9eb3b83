// The users of about a million nodes (1,000 users, each with a copy of a security template
// of 1,000 checkable leaves) in the central store, against a local throw-away server that
// this program starts and stops (BenchServer): the first read by a fresh
// process, a grant stored, and a change seen and applied by another running instance.
// Times are wall-clock.
#include "benchserver.h"
#include "benchtemplates.h"
#include "freshprocess.h"
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

using namespace Wardwright;

namespace {

constexpr int Users = 1000;
QString g_connection;
const QString Key = QStringLiteral("\\Software\\Bench\\Central");

std::unique_ptr<TgkSecurity> component()
{
    auto security = std::make_unique<TgkSecurity>();
    Bench::fillSecurityTemplate(security->SecurityTemplate());
    security->SetUserTemplateRegistryKeyName(Key);
    security->SetCentralStoreConnection(g_connection);
    return security;
}

std::unique_ptr<TgkSecurity> reading()
{
    auto security = component();
    std::string credential;
    security->ReadUserTemplateFromRegistry(credential);
    return security;
}

// Stores the 1,000 users once per run.
void storeUsers()
{
    static bool stored = false;
    if (stored)
        return;
    auto security = reading();
    security->UserTemplate().Clear();
    for (int i = 0; i < Users; ++i)
        security->UserTemplate().AddUserToUserTemplate(security->SecurityTemplate(), "User " + std::to_string(i),
                                                       std::string(), i % 2 == 0, pgUsers);
    security->WriteUserTemplateIntoRegistry(std::string());
    stored = true;
}

// Turns the i-th right over (one right of one user), so that every call stores a change.
void turnRight(TgkSecurity &security, int i)
{
    const std::string user = "User " + std::to_string(i % Users);
    const std::int32_t id = 1 + i % 1000;
    const TgkSecurityTemplate &users = security.UserTemplate();
    const bool granted = users.CheckIdForUserNode(users.GetUserNodeByUserName(user), id);
    security.setRight(QString::fromStdString(user), id, !granted);
}

// The child side of FirstRead: prints the time of the read and the node count.
int readFresh()
{
    const auto start = std::chrono::steady_clock::now();
    auto security = reading();
    const double readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%f %d\n", readMs, security->UserTemplate().Count());
    return security->UserTemplate().Count() > 0 ? 0 : 1;
}

// Time: the whole fresh process; read_ms: connecting and reading inside it.
void FirstRead(benchmark::State &state)
{
    storeUsers();
    for (auto _ : state) {
        const auto run = Bench::runFresh({"--read-fresh", g_connection.toStdString()});
        double readMs = 0, nodes = 0;
        if (!run || !(std::istringstream(run->output) >> readMs >> nodes)) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(run->wallMs / 1000.0);
        state.counters["read_ms"] = readMs;
        state.counters["nodes"] = nodes;
    }
}

// One right of one user granted or revoked and stored.
void GrantStored(benchmark::State &state)
{
    storeUsers();
    auto security = reading();
    int i = 0;
    for (auto _ : state)
        turnRight(*security, i++);
    state.counters["nodes"] = security->UserTemplate().Count();
}

// From the commit of a grant on one instance until another running instance has applied
// the users it read: the notification, the changed row and the reload.
void ChangeSeenElsewhere(benchmark::State &state)
{
    storeUsers();
    auto writer = reading();
    auto other = reading();
    int i = 0;
    double worst = 0;
    for (auto _ : state) {
        const std::uint64_t before = other->UserTemplate().Generation();
        turnRight(*writer, i++);
        QElapsedTimer seen;
        seen.start();
        while (other->UserTemplate().Generation() == before && seen.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (other->UserTemplate().Generation() == before) {
            state.SkipWithError("the change was not seen");
            return;
        }
        state.SetIterationTime(double(seen.nsecsElapsed()) / 1e9);
        worst = std::max(worst, double(seen.nsecsElapsed()) / 1e6);
    }
    state.counters["worst_ms"] = worst;
}

} // namespace

BENCHMARK(FirstRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
BENCHMARK(GrantStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3);
BENCHMARK(ChangeSeenElsewhere)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(3);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    UserStore::setDefaultLocation(home.filePath(QStringLiteral("store.sqlite")));
    if (argc == 3 && std::strcmp(argv[1], "--read-fresh") == 0) {
        g_connection = QString::fromLocal8Bit(argv[2]);
        return readFresh();
    }
    Bench::BenchServer server;
    if (!server.running())
        return 1;
    g_connection = server.connection();
    return Bench::runBenchmarks(&argc, argv);
}
