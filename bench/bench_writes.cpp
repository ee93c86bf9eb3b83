// Writes and fresh memory of a user template of 1,000 users × 1,000 leaves (about a
// million nodes; four million where growth is measured), each beside the physical
// reference measured in the same run: a synced write of the same bytes, and the streamed
// reader on the same file. At the end the program prints every target with its ratio.

#include "benchtemplates.h"
#include "freshprocess.h"
#include "targetsreporter.h"

#include <Wardwright/gkSecurity.h>
#include <Wardwright/securitytemplatereader_p.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Wardwright;
using Bench::securityTemplate;
using Bench::userName;

namespace {

constexpr int NodesPerUser = 1000;
constexpr std::int64_t Million = 1000000;

// The user template of a node count, built once per size.
TgkSecurityTemplate &userTemplate(std::int64_t nodes)
{
    static std::map<std::int64_t, std::unique_ptr<TgkSecurityTemplate>> built;
    auto &t = built[nodes];
    if (!t) {
        t = std::make_unique<TgkSecurityTemplate>();
        for (int i = 0; i < nodes / NodesPerUser; ++i)
            t->AddUserToUserTemplate(securityTemplate(), userName(i), "pw", i % 2 == 0, pgUsers);
    }
    return *t;
}

const QTemporaryDir &folder()
{
    static const QTemporaryDir dir;
    return dir;
}

QString inFolder(const char *name)
{
    return folder().filePath(QString::fromLatin1(name));
}

// The stream of the million-node template in a file, written once.
const std::string &streamFile()
{
    static const std::string path = [] {
        const std::string stream = userTemplate(Million).SaveToStreamSecurity();
        const std::string file = inFolder("stream.bin").toStdString();
        std::ofstream(file, std::ios::binary).write(stream.data(), std::streamsize(stream.size()));
        return file;
    }();
    return path;
}

void reportBytes(benchmark::State &state, std::size_t bytes)
{
    state.counters["MB"] = double(bytes) / 1e6;
}

// The reference of the writes: the stream's bytes written to a new file and synced.
void SyncedWrite(benchmark::State &state)
{
    const std::string stream = userTemplate(Million).SaveToStreamSecurity();
    const std::string file = inFolder("synced.bin").toStdString();
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char *data = stream.data();
        for (std::size_t left = stream.size(); left > 0;) {
            const ssize_t written = ::write(fd, data, left);
            if (written <= 0) {
                state.SkipWithError("the write failed");
                break;
            }
            data += written;
            left -= std::size_t(written);
        }
        ::fdatasync(fd);
        ::close(fd);
    }
    reportBytes(state, stream.size());
}

// The editor's OK in each mode: the component stores its million-node template again as a
// new generation in one write (file mode: the synced file, moved into place after the
// store's commit) over the one it stored before.
void FullWrite(benchmark::State &state)
{
    struct Component
    {
        explicit Component(bool inFile)
        {
            UserStore::setDefaultLocation(inFolder(inFile ? "file-mode.sqlite" : "store-mode.sqlite"));
            security.SetOptions(inFile ? TgkSecurityOptionSet(gkSecurity::soSaveUsersInFile) : TgkSecurityOptionSet());
            security.SetUserTemplateFileName(inFolder("users.bin"));
            Bench::fillSecurityTemplate(security.SecurityTemplate());
            security.UserTemplate().Assign(userTemplate(Million));
            security.WriteUserTemplateIntoRegistry(std::string());
        }
        TgkSecurity security;
    };
    static std::map<bool, std::unique_ptr<Component>> components;
    const bool inFile = state.range(0) != 0;
    auto &component = components[inFile];
    if (!component)
        component = std::make_unique<Component>(inFile);
    UserStore::setDefaultLocation(inFolder(inFile ? "file-mode.sqlite" : "store-mode.sqlite"));
    for (auto _ : state) {
        if (!component->security.WriteUserTemplateIntoRegistry(std::string()))
            state.SkipWithError("the write failed");
    }
    reportBytes(state, component->security.UserTemplate().StreamSecuritySize());
}

// The child side of the loads: the file read in pieces into the streamed reader, or read
// whole first and then given to LoadFromStreamSecurity, as a caller holding a buffer does.
// Prints the time of the load and the peak memory it added to what the process held
// before it (the caller's buffer is the caller's, not the load's).
int loadFresh(const char *how, const char *path)
{
    FILE *in = std::fopen(path, "rb");
    if (!in)
        return 1;
    std::fseek(in, 0, SEEK_END);
    const auto size = static_cast<std::size_t>(std::ftell(in));
    std::fseek(in, 0, SEEK_SET);
    const bool streamed = std::strcmp(how, "streamed") == 0;
    std::string whole;
    if (!streamed) {
        whole.resize(size);
        if (std::fread(whole.data(), 1, size, in) != size)
            return 1;
    }
    const double before = Bench::residentBytes();
    const auto start = std::chrono::steady_clock::now();
    TgkSecurityTemplate t;
    if (streamed) {
        SecurityTemplateReader reader(size);
        std::vector<char> piece(1 << 20);
        while (const std::size_t got = std::fread(piece.data(), 1, piece.size(), in))
            reader.addData(std::string_view(piece.data(), got));
        reader.finish();
        t.LoadFromStreamSecurity(reader);
    } else {
        t.LoadFromStreamSecurity(whole);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fclose(in);
    std::printf("%f %f\n", ms, Bench::peakResidentBytes() - before);
    return 0;
}

// A fresh process loads the file: arg 0 through the streamed reader (the reference), 1
// by reading it whole and calling LoadFromStreamSecurity, as a caller with a buffer does.
void FreshLoad(benchmark::State &state)
{
    const std::string &path = streamFile();
    for (auto _ : state) {
        const auto run = Bench::runFresh({"--load-fresh", state.range(0) ? "whole" : "streamed", path});
        double ms = 0, peak = 0;
        if (!run || !(std::istringstream(run->output) >> ms >> peak)) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
    }
}

// A reload over a template of the same size, as a running instance takes in users stored
// elsewhere: one template reloaded again and again across the repetitions, whose spread
// is the target at 4M.
void Reload(benchmark::State &state)
{
    struct Reloaded
    {
        std::string stream;
        TgkSecurityTemplate users;
    };
    static std::map<std::int64_t, std::unique_ptr<Reloaded>> kept;
    auto &reloaded = kept[state.range(0)];
    if (!reloaded) {
        reloaded = std::make_unique<Reloaded>();
        reloaded->stream = userTemplate(state.range(0)).SaveToStreamSecurity();
        // The first reload takes fresh memory, since the template it replaces lives until
        // the new one is sound; from the next one on it reuses what the replaced one held.
        reloaded->users.LoadFromStreamSecurity(reloaded->stream);
        reloaded->users.LoadFromStreamSecurity(reloaded->stream);
    }
    for (auto _ : state)
        reloaded->users.LoadFromStreamSecurity(reloaded->stream);
}

void SaveToMemory(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state.range(0));
    std::string stream;
    for (auto _ : state)
        t.SaveToStreamSecurity(stream);
}

// Renaming a user and the first check of a right after it.
void Rename(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state.range(0));
    TTreeNode *user = t.GetUserNodeByUserName(userName(1));
    bool renamed = false;
    for (auto _ : state) {
        user->SetText(renamed ? userName(1) : "Renamed user");
        renamed = !renamed;
        benchmark::DoNotOptimize(t.CheckIdForUserNode(user, 500));
    }
    if (renamed)
        user->SetText(userName(1));
}

void CheckRight(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state.range(0));
    const TTreeNode *user = t.GetUserNodeByUserName(userName(t.rootCount() / 2));
    std::int32_t id = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.CheckIdForUserNode(user, id = id % 1000 + 1));
}

void AddUser(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state.range(0));
    for (auto _ : state) {
        TTreeNode *user = t.AddUserToUserTemplate(securityTemplate(), "New user", "pw", true, pgUsers);
        state.PauseTiming();
        t.DeleteNode(user);
        state.ResumeTiming();
    }
}

void bothSizes(benchmark::internal::Benchmark *b)
{
    b->ArgName("nodes")->Arg(Million)->Arg(4 * Million);
}

// Every target of the table, as a ratio to its reference measured in this run.
void printTargets(const Bench::TargetsReporter &r)
{
    Bench::TargetsReporter::printHeading();
    const double synced = r.ms("SyncedWrite");
    Bench::TargetsReporter::row("full write, store mode (ms)", r.ms("FullWrite/file:0"), synced, 2.0);
    Bench::TargetsReporter::row("full write, file mode (ms)", r.ms("FullWrite/file:1"), synced, 2.0);
    Bench::TargetsReporter::row("LoadFromStreamSecurity of a buffer, fresh process (ms)", r.ms("FreshLoad/whole:1"),
                                r.ms("FreshLoad/whole:0"), 1.5);
    Bench::TargetsReporter::row("  its peak memory (MiB)", r.counter("FreshLoad/whole:1", "peak_MiB"),
                                r.counter("FreshLoad/whole:0", "peak_MiB"), 1.5);
    Bench::TargetsReporter::row("reload at 4M, slowest over fastest of the repetitions",
                                r.spread("Reload/nodes:4000000"), 1.0, 1.5);
    for (const char *op : {"Reload", "SaveToMemory", "Rename", "CheckRight", "AddUser"}) {
        const std::string name = op;
        Bench::TargetsReporter::row(name + " at 4M over 1M (us)", r.ns(name + "/nodes:4000000") / 1e3,
                                    r.ns(name + "/nodes:1000000") / 1e3, 4.5);
    }
    Bench::TargetsReporter::row("rights check at 1M (ns)", r.ns("CheckRight/nodes:1000000"), 25.0, 1.0);
}

} // namespace

BENCHMARK(SyncedWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(FullWrite)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(FreshLoad)->ArgName("whole")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
// The slowest repetition over the fastest.
double spread(const std::vector<double> &times)
{
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    return *low > 0 ? *high / *low : 0;
}

BENCHMARK(Reload)
    ->Apply(bothSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("spread", spread);
BENCHMARK(SaveToMemory)->Apply(bothSizes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(Rename)->Apply(bothSizes)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5);
BENCHMARK(CheckRight)->Apply(bothSizes)->Repetitions(5);
BENCHMARK(AddUser)->Apply(bothSizes)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(5);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--load-fresh") == 0)
        return loadFresh(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    Bench::TargetsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTargets(reporter);
    benchmark::Shutdown();
    return 0;
}
