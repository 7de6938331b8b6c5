// A control change through the older proxy (an older shell's component,
// through its export table) against the same change through the family's
// proxy; prints the older road as a ratio to the family road from this run.

#include <dlfcn.h>

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "hosting/MCPluginInstanceProxy.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"

using namespace mvMorvaV14_0_83_84;

namespace {

std::string ChildPath(const char* variant) { return std::string(CHILDREN_DIR) + "/" + variant + ".so"; }

// Both children journal every call: the journal is emptied now and then on
// both roads alike.
struct Journal {
    explicit Journal(const std::string& path) : handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        clear = handle ? reinterpret_cast<void (*)()>(::dlsym(handle, "ChildTest_Clear")) : nullptr;
    }
    ~Journal()
    {
        if (handle)
            ::dlclose(handle);
    }
    void Tidy(size_t i)
    {
        if ((i & 1023) == 0 && clear)
            clear();
    }
    void* handle;
    void (*clear)() = nullptr;
};

void BM_FamilyControlChange(benchmark::State& state)
{
    MorvaComponentInfo info;
    info.SetFilePath(ChildPath("ChildFull").c_str());
    MCPluginInstanceProxy proxy(info);
    if (proxy.LoadPlugin() != 0 || proxy.CreateInstance() != 0) {
        state.SkipWithError("family child not loaded");
        return;
    }
    Journal journal(ChildPath("ChildFull"));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(proxy.SetControllerValue(1, 0.5));
        journal.Tidy(++i);
    }
    proxy.DeleteInstance();
    proxy.UnloadPlugin();
}
BENCHMARK(BM_FamilyControlChange);

void BM_OlderControlChange(benchmark::State& state)
{
    const std::string path = ChildPath("OlderShell");
    MCMPAPI_1FuncPtrs table(path.c_str());
    MCPluginInstanceProxy_MPAPI_1 proxy;
    MorvaComponentInfo info;
    info.SetFilePath(path.c_str());
    info.m_component_code = MCFourCC("OldA");
    proxy.SetComponentInfo(info);
    if (proxy.SetMPAPI_1FuncPtrs(&table) != 0 || proxy.CreateInstance() != 0) {
        state.SkipWithError("older shell not loaded");
        return;
    }
    Journal journal(path);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(proxy.SetControllerValue(1, 0.5));
        journal.Tidy(++i);
    }
    proxy.DeleteInstance();
}
BENCHMARK(BM_OlderControlChange);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"BM_OlderControlChange/BM_FamilyControlChange", "BM_OlderControlChange", "BM_FamilyControlChange"}});
}
