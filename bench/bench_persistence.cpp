// Writing and reading the stored user template of about a million nodes (1,000 users, each
// with a copy of a security template of 1,000 checkable leaves), in the per-user store and
// in file mode. A write includes saving the template stream, one committed transaction and
// in file mode the synced file; a read includes loading the template from its stream.
// A logon of a stored user that changes nothing but the last users and the credential
// stores just those (the users have the empty password, so no hash is computed: the time
// is the logon's storage work). Times are wall-clock. The cold read runs in a fresh
// process for every repetition.
#include "benchtemplates.h"
#include "freshprocess.h"
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

using namespace Wardwright;

namespace {

constexpr int Users = 1000;

// Points security at the store and template file in folder.
void configure(TgkSecurity &security, const QString &folder, bool inFile)
{
    UserStore::setDefaultLocation(folder + QStringLiteral("/store.sqlite"));
    TgkSecurityOptionSet options = gkSecurity::soStorePassword;
    if (inFile)
        options |= gkSecurity::soSaveUsersInFile;
    security.SetOptions(options);
    security.SetUserTemplateFileName(folder + QStringLiteral("/users.bin"));
}

// A component in a temporary store whose user template holds about a million nodes.
struct Fixture
{
    explicit Fixture(bool inFile)
    {
        configure(security, dir.path(), inFile);
        Bench::fillSecurityTemplate(security.SecurityTemplate());
        for (int i = 0; i < Users; ++i)
            security.UserTemplate().AddUserToUserTemplate(security.SecurityTemplate(), "User " + std::to_string(i),
                                                          std::string(), i % 2 == 0, pgUsers);
        security.AddInLastUser(QStringLiteral("User 0"));
    }
    ~Fixture() { UserStore::setDefaultLocation(QString()); }

    QTemporaryDir dir;
    TgkSecurity security;
};

void WriteUserTemplate(benchmark::State &state)
{
    Fixture fixture(state.range(0) != 0);
    for (auto _ : state) {
        if (!fixture.security.WriteUserTemplateIntoRegistry(std::string(40, 'v')))
            state.SkipWithError("write failed");
    }
    state.counters["nodes"] = fixture.security.UserTemplate().Count();
}

void ReadUserTemplate(benchmark::State &state)
{
    Fixture fixture(state.range(0) != 0);
    fixture.security.WriteUserTemplateIntoRegistry(std::string(40, 'v'));
    std::string credential;
    for (auto _ : state) {
        if (!fixture.security.ReadUserTemplateFromRegistry(credential))
            state.SkipWithError("read failed");
    }
    state.counters["nodes"] = fixture.security.UserTemplate().Count();
}

// The child side of ColdReadUserTemplate: reads the users stored in folder and prints
// the time of the read, the node count and the peak memory.
int readFresh(const char *folder, bool inFile)
{
    const auto start = std::chrono::steady_clock::now();
    TgkSecurity security;
    configure(security, QString::fromLocal8Bit(folder), inFile);
    std::string credential;
    security.ReadUserTemplateFromRegistry(credential);
    const double readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%f %d %f\n", readMs, security.UserTemplate().Count(), Bench::peakResidentBytes());
    return security.UserTemplate().Count() > 0 ? 0 : 1;
}

// Reading the stored users in a fresh process. Time: the whole process; read_ms: the
// read inside it; peak_MiB: the process's peak memory.
void ColdReadUserTemplate(benchmark::State &state)
{
    Fixture fixture(state.range(0) != 0);
    fixture.security.WriteUserTemplateIntoRegistry(std::string(40, 'v'));
    for (auto _ : state) {
        const auto run = Bench::runFresh({"--read-fresh", fixture.dir.path().toStdString(), std::to_string(state.range(0))});
        double readMs = 0, nodes = 0, peakBytes = 0;
        if (!run || !(std::istringstream(run->output) >> readMs >> nodes >> peakBytes)) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(run->wallMs / 1000.0);
        state.counters["read_ms"] = readMs;
        state.counters["peak_MiB"] = peakBytes / (1024.0 * 1024.0);
        state.counters["nodes"] = nodes;
    }
}

void LogonOfAStoredUser(benchmark::State &state)
{
    Fixture fixture(state.range(0) != 0);
    if (!fixture.security.WriteUserTemplateIntoRegistry(std::string())) {
        state.SkipWithError("write failed");
        return;
    }
    fixture.security.Start();
    int i = 0;
    for (auto _ : state) {
        if (!fixture.security.Logon(QString::fromStdString("User " + std::to_string(i++ % Users)), QString(), true))
            state.SkipWithError("logon failed");
    }
    state.counters["nodes"] = fixture.security.UserTemplate().Count();
}

void modes(benchmark::internal::Benchmark *b)
{
    b->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}

} // namespace

BENCHMARK(WriteUserTemplate)->Apply(modes);
BENCHMARK(ReadUserTemplate)->Apply(modes);
BENCHMARK(ColdReadUserTemplate)
    ->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
BENCHMARK(LogonOfAStoredUser)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--read-fresh") == 0)
        return readFresh(argv[2], std::strcmp(argv[3], "0") != 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
