// A cold scan of each test plug-in as a user's host runs it (mp-scan spawned
// for the bundle, which loads the module, prepares every layout and writes
// the caches) and the same scan in this process, against a warm read of the
// caches it wrote; prints each scan's time as a ratio to the cache read's,
// per plug-in.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "platform/morvalib/MCPluginScanner.h"
#include "platform/morvalib/MorvaFolders.h"
#include "vst3host/MCVSTScan.h"

namespace {

namespace fs = std::filesystem;

std::string Bundle(const char* name) { return std::string(MORVA_VST3_DIR) + "/" + name + ".vst3"; }

void BM_ColdScan(benchmark::State& st, const char* name)
{
    const std::string module = Bundle(name);
    for (auto _ : st)
        if (mvVSTKit::ScanModule(module.c_str()) != 0) {
            st.SkipWithError("the scan failed");
            return;
        }
}

// The user's road: the scanner program in a process of its own.
void BM_UserScan(benchmark::State& st, const char* name)
{
    const std::string module = Bundle(name);
    for (auto _ : st)
        if (mvVSTKit::RequestScan(module.c_str(), MORVA_SCANNER) != 0) {
            st.SkipWithError("the scan failed");
            return;
        }
}

void BM_WarmCacheRead(benchmark::State& st, const char* name)
{
    const std::string module = Bundle(name);
    if (mvVSTKit::ScanModule(module.c_str()) != 0) {
        st.SkipWithError("the scan failed");
        return;
    }
    for (auto _ : st) {
        mvMorvaV14_0_83_84::MCMorvaComponentInfoList list;
        if (mvVSTKit::ReadScanCaches(module.c_str(), list) != 0 || list.GetNumComponents() == 0) {
            st.SkipWithError("no caches");
            return;
        }
        benchmark::DoNotOptimize(list);
    }
}

BENCHMARK_CAPTURE(BM_UserScan, gain, "MorvaGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColdScan, gain, "MorvaGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WarmCacheRead, gain, "MorvaGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UserScan, dpf, "MorvaDPFGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColdScan, dpf, "MorvaDPFGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WarmCacheRead, dpf, "MorvaDPFGain")->Unit(benchmark::kMicrosecond);
#ifdef MORVA_JUCE_TESTS
BENCHMARK_CAPTURE(BM_UserScan, juce, "MorvaJuceGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColdScan, juce, "MorvaJuceGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WarmCacheRead, juce, "MorvaJuceGain")->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv)
{
    // Caches of this run only, kept while read.
    char pattern[] = "/tmp/bench-vst3scan-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    setenv("MORVA_HOME", (root / "home").c_str(), 1);
    setenv("MORVA_CACHE", (root / "cache").c_str(), 1);
    fs::create_directories(fs::path(mvMorvaV14_0_83_84::MorvaFolders::GetDiagnosticsFolder().c_str()) /
                           "SaveVST3ScanCaches");
    const int rc = morva_bench::RunWithRatios(argc, argv,
                                              {{"user's scan (mp-scan) / warm cache read, SDK gain",
                                                "BM_UserScan/gain", "BM_WarmCacheRead/gain"},
                                               {"in-process scan / warm cache read, SDK gain", "BM_ColdScan/gain",
                                                "BM_WarmCacheRead/gain"},
                                               {"user's scan (mp-scan) / warm cache read, DPF gain", "BM_UserScan/dpf",
                                                "BM_WarmCacheRead/dpf"},
                                               {"in-process scan / warm cache read, DPF gain", "BM_ColdScan/dpf",
                                                "BM_WarmCacheRead/dpf"},
#ifdef MORVA_JUCE_TESTS
                                               {"user's scan (mp-scan) / warm cache read, JUCE gain",
                                                "BM_UserScan/juce", "BM_WarmCacheRead/juce"},
                                               {"in-process scan / warm cache read, JUCE gain", "BM_ColdScan/juce",
                                                "BM_WarmCacheRead/juce"},
#endif
                                              });
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
