// Appending numbers and texts to an MCFixedString<255> against snprintf into
// a char array doing the same; prints the ratio of the two from this run.

#include "framework/MCFixedString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr int kValues = 64;

struct Inputs
{
    int ints[kValues];
    double doubles[kValues];
    Inputs()
    {
        for (int i = 0; i < kValues; ++i) {
            ints[i] = i * 7919 - 200000;
            doubles[i] = i * 0.37 - 5.5;
        }
    }
};
const Inputs gInputs;

void BM_FixedStringAppend(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        MCFixedString<255> s;
        s << "gain " << gInputs.ints[i] << " at " << gInputs.doubles[i] << " dB, slot " << (i & 15u);
        benchmark::DoNotOptimize(s.c_str());
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_FixedStringAppend);

void BM_SnprintfAppend(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        char s[256];
        std::snprintf(s, sizeof s, "%s%d%s%.10f%s%u", "gain ", gInputs.ints[i], " at ", gInputs.doubles[i],
                      " dB, slot ", i & 15u);
        benchmark::DoNotOptimize(s);
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_SnprintfAppend);

// Keeps the normal console output and remembers the time per iteration.
class RatioReporter : public benchmark::ConsoleReporter
{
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
    const auto fixed = reporter.times.find("BM_FixedStringAppend");
    const auto printf = reporter.times.find("BM_SnprintfAppend");
    if (fixed != reporter.times.end() && printf != reporter.times.end() && printf->second > 0)
        std::printf("fixed_string/snprintf ratio: %.3f\n", fixed->second / printf->second);
    benchmark::Shutdown();
    return 0;
}
