// SetControllerValue by three roads on the family's real children: a direct
// call of the child's export, the proxy's export road and the proxy's
// JSON-RPC road; prints each as a ratio to the direct call from this run.

#include <dlfcn.h>

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "hosting/MCPluginInstanceProxy.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// A proxy with its child opened; the child journals every call, so the
// journal is emptied now and then on every road alike.
struct Opened {
    explicit Opened(const char* variant)
    {
        const std::string path = std::string(CHILDREN_DIR) + "/" + variant + ".so";
        MorvaComponentInfo info;
        info.SetFilePath(path.c_str());
        proxy.SetComponentInfo(info);
        ok = proxy.LoadPlugin() == 0 && proxy.CreateInstance() == 0;
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        clear = handle ? reinterpret_cast<void (*)()>(::dlsym(handle, "ChildTest_Clear")) : nullptr;
    }
    ~Opened()
    {
        proxy.DeleteInstance();
        if (handle)
            ::dlclose(handle);
        proxy.UnloadPlugin();
    }
    void Tidy(size_t i)
    {
        if ((i & 1023) == 0 && clear)
            clear();
    }
    MCPluginInstanceProxy proxy;
    bool ok = false;
    void* handle = nullptr;
    void (*clear)() = nullptr;
};

void BM_DirectExport(benchmark::State& state)
{
    Opened child("ChildFull");
    auto fn = child.proxy.GetPluginLoader()->GetFuncPtrs().MP_SetControllerValue;
    if (!child.ok || !fn) {
        state.SkipWithError("child not loaded");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(*child.proxy.GetInstanceRecord(), 1, 0.5));
        child.Tidy(++i);
    }
}
BENCHMARK(BM_DirectExport);

void BM_ProxyExportRoad(benchmark::State& state)
{
    Opened child("ChildFull");
    if (!child.ok) {
        state.SkipWithError("child not loaded");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(child.proxy.SetControllerValue(1, 0.5));
        child.Tidy(++i);
    }
}
BENCHMARK(BM_ProxyExportRoad);

void BM_ProxyJsonRpcRoad(benchmark::State& state)
{
    Opened child("ChildAPI3Routed");
    if (!child.ok || !child.proxy.IsAPI3FunctionSupported("SetControllerValue")) {
        state.SkipWithError("child not loaded or not routed");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(child.proxy.SetControllerValue(1, 0.5));
        child.Tidy(++i);
    }
}
BENCHMARK(BM_ProxyJsonRpcRoad);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"BM_ProxyExportRoad/BM_DirectExport", "BM_ProxyExportRoad", "BM_DirectExport"},
         {"BM_ProxyJsonRpcRoad/BM_DirectExport", "BM_ProxyJsonRpcRoad", "BM_DirectExport"}});
}
