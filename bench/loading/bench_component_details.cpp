// Component details of 50 children, obtained cold (every child probed) and
// warm (every child read from the disk cache), in the same run; the ratio
// line says how many times faster the warm road is. A warm pass loads no
// child module (its modules_loaded stays 0).

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

#include "loading/CPlugInTypeInfo.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/RM.h"

namespace fs = std::filesystem;
using namespace mvMorvaV14_0_83_84;

namespace {

constexpr int kChildren = 50;

struct Installed {
    fs::path root, cache;
    std::vector<fs::path> modules;
    std::vector<MorvaComponentInfo> infos;
};

// 50 copies of one child module, each with an "InfoXML" of its own sub-type.
Installed Install()
{
    Installed in;
    char pattern[] = "/tmp/morva-bench-details-XXXXXX";
    if (!::mkdtemp(pattern))
        return in;
    in.root = pattern;
    in.cache = in.root / "cache";
    ::setenv("MORVA_CACHE", in.cache.c_str(), 1);
    ::setenv("MORVA_HOME", (in.root / "home").c_str(), 1);
    for (int i = 0; i < kChildren; ++i) {
        char sub[5];
        std::snprintf(sub, sizeof sub, "B%03d", i);
        std::string stem = std::string("Bench") + sub;
        fs::create_directories(in.root / "plugins" / (stem + ".res") / "InfoXML");
        fs::path module = in.root / "plugins" / (stem + ".so");
        fs::copy_file(fs::path(CHILDREN_DIR) / "ChildFull.so", module);
        std::ofstream(in.root / "plugins" / (stem + ".res") / "InfoXML" / "1000")
            << "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"" << sub
            << "\" Name=\"" << stem << "\"/><ChildSettings MaxSampleRate=\"96000\" Latency=\"64\"/></MorvaInfo>";
        MorvaComponentInfo info;
        info.SetFilePath(module.c_str());
        RM::MCStResContainer container(module.c_str());
        CMorvaInfo own(container.GetResContainerRef());
        if (own.ReadFromResource(MCFixedString<31>("InfoXML"), 1000) == 0)
            own.FillComponentInfo(info);
        in.modules.push_back(module);
        in.infos.push_back(info);
    }
    return in;
}

int CountLoaded(const Installed& in)
{
    int n = 0;
    for (const fs::path& m : in.modules) {
        void* h = ::dlopen(m.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) {
            ++n;
            ::dlclose(h);
        }
    }
    return n;
}

// Obtains the details of every child; returns the seconds taken and counts
// the modules loaded while the types live.
double Pass(const Installed& in, int& failures, int& loaded)
{
    std::vector<std::unique_ptr<CPlugInTypeInfo>> types;
    auto start = std::chrono::steady_clock::now();
    for (const MorvaComponentInfo& info : in.infos) {
        auto type = std::make_unique<CPlugInTypeInfo>();
        if (type->Init(info, nullptr, 0) != 0 || !type->IsDetailsOK())
            ++failures;
        types.push_back(std::move(type));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loaded += CountLoaded(in);
    return seconds;
}

// Installed once for both benchmarks, removed at exit.
Installed& Children()
{
    static struct Holder {
        Installed in = Install();
        ~Holder()
        {
            std::error_code ec;
            fs::remove_all(in.root, ec);
        }
    } holder;
    return holder.in;
}

// Every child probed: the cache is emptied before each pass.
void BM_ColdDetails50(benchmark::State& state)
{
    Installed& in = Children();
    int failures = 0, loaded = 0;
    double seconds = 0;
    for (auto _ : state) {
        fs::remove_all(in.cache);
        const double pass = Pass(in, failures, loaded);
        state.SetIterationTime(pass);
        seconds += pass;
    }
    state.counters["us_per_child"] = seconds / (double(state.iterations()) * kChildren) * 1e6;
    state.counters["modules_loaded_per_pass"] = loaded / double(state.iterations());
    state.counters["failures"] = failures;
}

// Every child read from the cache that one untimed cold pass left.
void BM_WarmDetails50(benchmark::State& state)
{
    Installed& in = Children();
    int failures = 0, loaded = 0, coldLoaded = 0;
    fs::remove_all(in.cache);
    Pass(in, failures, coldLoaded);
    double seconds = 0;
    for (auto _ : state) {
        const double pass = Pass(in, failures, loaded);
        state.SetIterationTime(pass);
        seconds += pass;
    }
    state.counters["us_per_child"] = seconds / (double(state.iterations()) * kChildren) * 1e6;
    state.counters["modules_loaded"] = loaded;  // stays 0: a warm pass loads no child
    state.counters["failures"] = failures;
}

BENCHMARK(BM_ColdDetails50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_WarmDetails50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"cold probe/warm cache read, per child", "BM_ColdDetails50/iterations:5/manual_time",
          "BM_WarmDetails50/iterations:50/manual_time"}});
}
