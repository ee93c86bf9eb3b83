// Costs of the security model on user templates of about 10 thousand, 100 thousand
// and 1 million nodes: 10, 100 and 1,000 users, each with a copy of a security
// template of 1,000 checkable leaves. The argument of each benchmark is the
// approximate node count. The cold load reads the template of a million nodes from a
// file in a fresh process for every repetition.

#include "benchtemplates.h"
#include "freshprocess.h"
#include <Wardwright/securitytemplatereader_p.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Wardwright;
using Bench::securityTemplate;
using Bench::userName;

namespace {

constexpr int NodesPerUser = 1000;

int userCount(const benchmark::State &state)
{
    return static_cast<int>(state.range(0) / NodesPerUser);
}

// The user template for a node count, built once per size.
TgkSecurityTemplate &userTemplate(const benchmark::State &state)
{
    static std::map<int, std::unique_ptr<TgkSecurityTemplate>> built;
    auto &t = built[userCount(state)];
    if (!t) {
        t = std::make_unique<TgkSecurityTemplate>();
        for (int i = 0; i < userCount(state); ++i)
            t->AddUserToUserTemplate(securityTemplate(), userName(i), "pw", i % 2 == 0, pgUsers);
    }
    return *t;
}

void setNodes(benchmark::State &state, const TgkSecurityTemplate &t)
{
    state.counters["nodes"] = t.Count();
}

void CheckIdForUserNode(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state);
    const TTreeNode *user = t.GetUserNodeByUserName(userName(userCount(state) - 1));
    const std::int32_t id = NodesPerUser - 5;
    t.CheckIdForUserNode(user, id); // warm
    for (auto _ : state)
        benchmark::DoNotOptimize(t.CheckIdForUserNode(user, id));
    setNodes(state, t);
}

void GetUserNodeByUserName(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state);
    const std::string name = userName(userCount(state) - 1);
    t.GetUserNodeByUserName(name); // warm
    for (auto _ : state)
        benchmark::DoNotOptimize(t.GetUserNodeByUserName(name));
    setNodes(state, t);
}

void SaveToStreamSecurity(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state);
    // A caller's stream, reused from one save to the next; the first save, which
    // pays for fresh memory, runs before the timing.
    std::string stream;
    t.SaveToStreamSecurity(stream);
    for (auto _ : state) {
        t.SaveToStreamSecurity(stream);
        benchmark::DoNotOptimize(stream.data());
    }
    setNodes(state, t);
}

void LoadFromStreamSecurity(benchmark::State &state)
{
    const std::string stream = userTemplate(state).SaveToStreamSecurity();
    // Warm: the first load, which pays for fresh memory, runs before the timing (the cold
    // load in a fresh process is ColdLoadFromFile).
    TgkSecurityTemplate t;
    t.LoadFromStreamSecurity(stream);
    for (auto _ : state)
        t.LoadFromStreamSecurity(stream);
    setNodes(state, t);
}

// Reading every node's text, record and template from outside the model, as a view or a
// search of an application does: the cost of the node accessors.
void TreeWalk(benchmark::State &state)
{
    const TgkSecurityTemplate &t = userTemplate(state);
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < t.Count(); ++i) {
            const TTreeNode *node = t.Item(i);
            const TSecurityNodeData *data = node->Data();
            sum += node->Text().size() + (data ? data->SecurityId : 0) + (node->Owner() == &t);
        }
        benchmark::DoNotOptimize(sum);
    }
    setNodes(state, t);
}

void CopyEntireUserTemplate(benchmark::State &state)
{
    const TgkSecurityTemplate &source = userTemplate(state);
    TgkSecurityTemplate dest;
    for (auto _ : state)
        CopyEntireUserTemplate(source, dest);
    setNodes(state, dest);
}

void AddUserToUserTemplate(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state);
    for (auto _ : state) {
        TTreeNode *user = t.AddUserToUserTemplate(securityTemplate(), "New user", "pw", true, pgUsers);
        state.PauseTiming();
        t.DeleteNode(user);
        state.ResumeTiming();
    }
    setNodes(state, t);
}

// What a rights check of a user by name costs right after a change of another user:
// state.range(1) 0 adds a user, 1 removes one, 2 renames one. Only the check is timed;
// the iterations are fixed, as the untimed change costs far more than the check.
void FirstCheckAfterChange(benchmark::State &state)
{
    TgkSecurityTemplate &t = userTemplate(state);
    const std::string checked = userName(userCount(state) - 1);
    const std::int32_t id = NodesPerUser - 5;
    TTreeNode *renamed = t.GetUserNodeByUserName(userName(0));
    for (auto _ : state) {
        TTreeNode *added = nullptr;
        switch (state.range(1)) {
        case 0:
            added = t.AddUserToUserTemplate(securityTemplate(), "New user", "pw", true, pgUsers);
            break;
        case 1:
            t.DeleteNode(t.AddUserToUserTemplate(securityTemplate(), "New user", "pw", true, pgUsers));
            break;
        default:
            renamed->SetText(renamed->Text() == userName(0) ? "Renamed user" : userName(0));
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(t.CheckIdForUserNode(t.GetUserNodeByUserName(checked), id));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (added)
            t.DeleteNode(added);
    }
    renamed->SetText(userName(0));
    setNodes(state, t);
}

// The file streamFile() wrote, removed when the benchmarks end.
std::filesystem::path writtenStreamFile;

// The stream of the million-node template, saved to a file once.
const std::string &streamFile()
{
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / ("bench_model_" + std::to_string(getpid()) + ".bin");
        TgkSecurityTemplate users;
        for (int i = 0; i < 1000000 / NodesPerUser; ++i)
            users.AddUserToUserTemplate(securityTemplate(), userName(i), "pw", i % 2 == 0, pgUsers);
        const std::string stream = users.SaveToStreamSecurity();
        FILE *out = std::fopen(file.c_str(), "wb");
        std::fwrite(stream.data(), 1, stream.size(), out);
        std::fclose(out);
        writtenStreamFile = file;
        return file.string();
    }();
    return path;
}

// The child side of ColdLoadFromFile: reads the file a piece at a time into a stream
// reader, as the stored users are read, loads the template, and prints the time of both,
// the memory the loaded tree holds, the node count and the peak memory.
int loadFresh(const char *path)
{
    const double before = Bench::residentBytes();
    const auto start = std::chrono::steady_clock::now();
    TgkSecurityTemplate t;
    {
        FILE *in = std::fopen(path, "rb");
        if (!in)
            return 1;
        std::fseek(in, 0, SEEK_END);
        SecurityTemplateReader reader(static_cast<std::uint64_t>(std::ftell(in)));
        std::fseek(in, 0, SEEK_SET);
        std::vector<char> piece(1 << 20);
        while (const std::size_t got = std::fread(piece.data(), 1, piece.size(), in))
            reader.addData(std::string_view(piece.data(), got));
        std::fclose(in);
        reader.finish();
        t.LoadFromStreamSecurity(reader);
    }
    const double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%f %f %d %f\n", loadMs, Bench::residentBytes() - before, t.Count(), Bench::peakResidentBytes());
    return 0;
}

// Loading the million-node template from its file in a fresh process. Time: the whole
// process; load_ms: reading and loading inside it; peak and tree memory per node.
void ColdLoadFromFile(benchmark::State &state)
{
    const std::string &path = streamFile();
    for (auto _ : state) {
        const auto run = Bench::runFresh({"--load-fresh", path});
        double loadMs = 0, treeBytes = 0, nodes = 0, peakBytes = 0;
        if (!run || !(std::istringstream(run->output) >> loadMs >> treeBytes >> nodes >> peakBytes)) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(run->wallMs / 1000.0);
        state.counters["load_ms"] = loadMs;
        state.counters["peak_MiB"] = peakBytes / (1024.0 * 1024.0);
        state.counters["tree_MiB"] = treeBytes / (1024.0 * 1024.0);
        state.counters["tree_B_per_node"] = treeBytes / nodes;
        state.counters["peak_per_tree"] = peakBytes / treeBytes;
        state.counters["nodes"] = nodes;
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000);
}

} // namespace

BENCHMARK(CheckIdForUserNode)->Apply(sizes);
BENCHMARK(GetUserNodeByUserName)->Apply(sizes);
BENCHMARK(SaveToStreamSecurity)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromStreamSecurity)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeWalk)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyEntireUserTemplate)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(AddUserToUserTemplate)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstCheckAfterChange)
    ->ArgNames({"nodes", "change"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2}})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);
BENCHMARK(ColdLoadFromFile)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load-fresh") == 0)
        return loadFresh(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!writtenStreamFile.empty())
        std::filesystem::remove(writtenStreamFile);
    return 0;
}
