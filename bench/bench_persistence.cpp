// Writing and reading the stored user template of about a million nodes (1,000 users, each
// with a copy of a security template of 1,000 checkable leaves), in the per-user store and
// in file mode. A write includes saving the template stream, one committed transaction and
// in file mode the synced file; a read includes loading the template from its stream.
// A logon of a stored user that changes nothing but the last users and the credential
// stores just those (the users have the empty password, so no hash is computed: the time
// is the logon's storage work). Times are wall-clock.
#include "benchtemplates.h"
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Wardwright;

namespace {

constexpr int Users = 1000;

// A component in a temporary store whose user template holds about a million nodes.
struct Fixture
{
    explicit Fixture(bool inFile)
    {
        UserStore::setDefaultLocation(dir.filePath(QStringLiteral("store.sqlite")));
        Bench::fillSecurityTemplate(security.SecurityTemplate());
        TgkSecurityOptionSet options = gkSecurity::soStorePassword;
        if (inFile)
            options |= gkSecurity::soSaveUsersInFile;
        security.SetOptions(options);
        security.SetUserTemplateFileName(dir.filePath(QStringLiteral("users.bin")));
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
BENCHMARK(LogonOfAStoredUser)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
