// Component details of 50 children, obtained cold (every child probed) and
// warm (every child read from the disk cache), in the same run. The counters
// give the time per child of each pass and their ratio; a warm pass must load
// no child module (warm_modules_loaded stays 0).

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
Installed Install() {
    Installed in;
    char pattern[] = "/tmp/morva-bench-details-XXXXXX";
    if (!::mkdtemp(pattern)) return in;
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
        if (own.ReadFromResource(MCFixedString<31>("InfoXML"), 1000) == 0) own.FillComponentInfo(info);
        in.modules.push_back(module);
        in.infos.push_back(info);
    }
    return in;
}

int CountLoaded(const Installed& in) {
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
double Pass(const Installed& in, int& failures, int& loaded) {
    std::vector<std::unique_ptr<CPlugInTypeInfo>> types;
    auto start = std::chrono::steady_clock::now();
    for (const MorvaComponentInfo& info : in.infos) {
        auto type = std::make_unique<CPlugInTypeInfo>();
        if (type->Init(info, nullptr, 0) != 0 || !type->IsDetailsOK()) ++failures;
        types.push_back(std::move(type));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loaded += CountLoaded(in);
    return seconds;
}

void BM_ComponentDetails50(benchmark::State& state) {
    Installed in = Install();
    double cold = 0, warm = 0;
    int failures = 0, coldLoaded = 0, warmLoaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(in.cache);
        state.ResumeTiming();
        cold += Pass(in, failures, coldLoaded);
        warm += Pass(in, failures, warmLoaded);
    }
    const double runs = double(state.iterations()) * kChildren;
    state.counters["cold_us_per_child"] = cold / runs * 1e6;
    state.counters["warm_us_per_child"] = warm / runs * 1e6;
    state.counters["warm_over_cold"] = cold > 0 ? warm / cold : 0;
    state.counters["warm_modules_loaded"] = warmLoaded;
    state.counters["cold_modules_loaded_per_pass"] = coldLoaded / double(state.iterations());
    state.counters["failures"] = failures;
    std::error_code ec;
    fs::remove_all(in.root, ec);
}

BENCHMARK(BM_ComponentDetails50)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
