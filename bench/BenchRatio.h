#pragma once
// The main of a benchmark program that, after the normal console output,
// prints "<label> ratio: R" lines comparing the times of this run. A ratio
// that cannot be formed (one of its benchmarks failed or did not run) is
// named on standard error and the program exits with 1, unless a filter
// chose which benchmarks run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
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
// every run that did not fail, and each of its counters; of repeated runs,
// the fastest (what the code costs when the shared machine lets it run).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours on a terminal only, so that a log holds plain ratio lines.
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            // Repeated runs are named without their "repeats:" part.
            benchmark::BenchmarkName name = run.run_name;
            name.repetitions.clear();
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "min")
                continue;
            Keep(name.str(), run.GetAdjustedRealTime());
            // A benchmark that times two things itself names each by a
            // counter: "BM_X/8/512:chain".
            for (const auto& [counter, value] : run.counters)
                Keep(name.str() + ":" + counter, value.value);
        }
    }
    std::map<std::string, double> times;

private:
    void Keep(const std::string& name, double time)
    {
        const auto found = times.find(name);
        times[name] = found == times.end() ? time : std::min(found->second, time);
    }
};

// Adds the fastest repetition to the aggregates (with DisplayAggregatesOnly
// the reporter sees aggregates only).
inline benchmark::internal::Benchmark* AddMinimum(benchmark::internal::Benchmark* b)
{
    return b->ComputeStatistics("min", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
}

// Prints the ratios whose benchmarks both ran and whose denominator took
// time; 1 when one could not be formed (never under a filter).
inline int PrintRatios(const std::map<std::string, double>& times, std::initializer_list<Ratio> ratios, bool filtered)
{
    int rc = 0;
    for (const Ratio& ratio : ratios) {
        const auto numerator = times.find(ratio.numerator);
        const auto denominator = times.find(ratio.denominator);
        if (numerator != times.end() && denominator != times.end() && denominator->second > 0) {
            std::printf("%s ratio: %.3f\n", ratio.label, numerator->second / denominator->second);
        } else if (!filtered) {
            std::fprintf(stderr, "no ratio for \"%s\": %s or %s did not run\n", ratio.label, ratio.numerator,
                         ratio.denominator);
            rc = 1;
        }
    }
    std::fflush(stdout);
    return rc;
}

inline bool IsFiltered(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0)
            return true;
    return false;
}

// extra: prints further figures from the times after the ratios.
inline int RunWithRatios(int argc, char** argv, std::initializer_list<Ratio> ratios,
                         const std::function<void(const std::map<std::string, double>&)>& extra = {})
{
    const bool filtered = IsFiltered(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const int rc = PrintRatios(reporter.times, ratios, filtered);
    if (extra)
        extra(reporter.times);
    benchmark::Shutdown();
    return rc;
}

}  // namespace morva_bench
