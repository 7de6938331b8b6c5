// The host callback as a plug-in calls it (through MShellHost::HostCallback:
// host lookup, recording, answer) against a direct call of the answer alone;
// prints the ratio of the two from this run.

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "platform/shell/MShellHost.h"

using namespace mvMorvaV14_0_83_84;

namespace {

MShellHost& Host()
{
    static MShellHost host;
    return host;
}

void BM_AnswerDirect(benchmark::State& state)
{
    const MShellHost& host = Host();
    int32_t rate = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(host.AnswerHostCall(50, 0, 0, reinterpret_cast<intptr_t>(&rate)));
        benchmark::DoNotOptimize(rate);
    }
}
BENCHMARK(BM_AnswerDirect);

void BM_ThroughHostCallback(benchmark::State& state)
{
    const int64_t refcon = Host().Refcon();
    int32_t rate = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MShellHost::HostCallback(HostSelector::kGetSampleRate, refcon, 0, 0, reinterpret_cast<intptr_t>(&rate)));
        benchmark::DoNotOptimize(rate);
    }
}
BENCHMARK(BM_ThroughHostCallback);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(argc, argv,
                                      {{"host_callback/direct", "BM_ThroughHostCallback", "BM_AnswerDirect"}});
}
