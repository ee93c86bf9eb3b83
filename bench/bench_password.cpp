// Cost of one password check at the configured verifier cost (the build's default).
#include <Wardwright/gkPasswordVerifier.h>

#include <benchmark/benchmark.h>

using namespace Wardwright;

static void PasswordCheck(benchmark::State &state)
{
    const std::string verifier = TgkPasswordVerifier::Make("correct horse");
    for (auto _ : state)
        benchmark::DoNotOptimize(TgkPasswordVerifier::Check(verifier, "correct horse"));
}
BENCHMARK(PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
