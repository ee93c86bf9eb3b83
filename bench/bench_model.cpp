// Costs of the security model on user templates of about 10 thousand, 100 thousand
// and 1 million nodes: 10, 100 and 1,000 users, each with a copy of a security
// template of 1,000 checkable leaves. The argument of each benchmark is the
// approximate node count.

#include "benchtemplates.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

using namespace Wardwright;

namespace {

constexpr int NodesPerUser = 1000;

// The security template every user copies, built once.
const TgkSecurityTemplate &securityTemplate()
{
    static const auto t = [] {
        auto t = std::make_unique<TgkSecurityTemplate>();
        Bench::fillSecurityTemplate(*t);
        return t;
    }();
    return *t;
}

std::string userName(int i)
{
    return "User " + std::to_string(i);
}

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
    TgkSecurityTemplate t;
    for (auto _ : state)
        t.LoadFromStreamSecurity(stream);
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

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000);
}

} // namespace

BENCHMARK(CheckIdForUserNode)->Apply(sizes);
BENCHMARK(GetUserNodeByUserName)->Apply(sizes);
BENCHMARK(SaveToStreamSecurity)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromStreamSecurity)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyEntireUserTemplate)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(AddUserToUserTemplate)->Apply(sizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
