// The host callback as a plug-in calls it (through MShellHost::HostCallback:
// host lookup, recording, answer) against a direct call of the answer alone;
// prints the ratio of the two from this run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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
        benchmark::DoNotOptimize(MShellHost::HostCallback(50, refcon, 0, 0, reinterpret_cast<intptr_t>(&rate)));
        benchmark::DoNotOptimize(rate);
    }
}
BENCHMARK(BM_ThroughHostCallback);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto through = reporter.times.find("BM_ThroughHostCallback");
    const auto direct = reporter.times.find("BM_AnswerDirect");
    if (through != reporter.times.end() && direct != reporter.times.end() && direct->second > 0)
        std::printf("host_callback/direct ratio: %.3f\n", through->second / direct->second);
    benchmark::Shutdown();
    return 0;
}
