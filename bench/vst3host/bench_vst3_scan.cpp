// A cold scan of each test plug-in (module loaded, every layout prepared,
// caches written) against a warm read of the caches it wrote; prints the
// cold scan's time as a ratio to the cache read's, per plug-in.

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

BENCHMARK_CAPTURE(BM_ColdScan, gain, "MorvaGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WarmCacheRead, gain, "MorvaGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColdScan, dpf, "MorvaDPFGain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WarmCacheRead, dpf, "MorvaDPFGain")->Unit(benchmark::kMicrosecond);
#ifdef MORVA_JUCE_TESTS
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
    const int rc = morva_bench::RunWithRatios(
        argc, argv,
        {{"cold scan / warm cache read, SDK gain", "BM_ColdScan/gain", "BM_WarmCacheRead/gain"},
         {"cold scan / warm cache read, DPF gain", "BM_ColdScan/dpf", "BM_WarmCacheRead/dpf"},
         {"cold scan / warm cache read, JUCE gain", "BM_ColdScan/juce", "BM_WarmCacheRead/juce"}});
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
