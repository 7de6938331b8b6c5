#pragma once
// The main of a benchmark program that, after the normal console output,
// prints "<label> ratio: R" lines comparing the times of this run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace morva_bench {

// The time per iteration of one benchmark over that of another.
struct Ratio {
    const char* label;
    const char* numerator;
    const char* denominator;
};

// Keeps the normal console output and remembers the time per iteration of
// every run that did not fail.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

// A ratio is printed when both benchmarks ran and the denominator took time.
inline int RunWithRatios(int argc, char** argv, std::initializer_list<Ratio> ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Ratio& ratio : ratios) {
        const auto numerator = reporter.times.find(ratio.numerator);
        const auto denominator = reporter.times.find(ratio.denominator);
        if (numerator != reporter.times.end() && denominator != reporter.times.end() && denominator->second > 0)
            std::printf("%s ratio: %.3f\n", ratio.label, numerator->second / denominator->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace morva_bench
