// One "Ping" round trip through MP_PluginAPI3 and one thin forward
// (MP_GetParamState) of the real Corvane3.so, each against a direct call of
// the algorithm's method; prints the ratios of this run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/morvalib/cALGORITHM.h"
#include "platform/shell/MShellHost.h"

using namespace mvMorvaV14_0_83_84;

namespace {

struct Product {
    Product()
    {
        std::string error;
        loaded = host.Load(MORVA_PRODUCT_MODULE, MCFourCC("QHLS"), error) &&
                 host.Exports().MP_CreateInstance(host.Instance()) == 0;
        if (!loaded)
            std::fprintf(stderr, "cannot load the product: %s\n", error.c_str());
    }
    ~Product()
    {
        if (loaded)
            host.Exports().MP_DeleteInstance(host.Instance());
    }
    MShellHost host;
    bool loaded = false;
};

Product& TheProduct()
{
    static Product product;
    return product;
}

void BM_DirectGetParamState(benchmark::State& state)
{
    Product& p = TheProduct();
    if (!p.loaded)
        return state.SkipWithError("no product");
    cALGORITHM* alg = p.host.Instance().m_algorithm;
    for (auto _ : state)
        benchmark::DoNotOptimize(alg->GetParamState(0));
}
BENCHMARK(BM_DirectGetParamState);

void BM_ExportGetParamState(benchmark::State& state)
{
    Product& p = TheProduct();
    if (!p.loaded)
        return state.SkipWithError("no product");
    auto getParamState = p.host.Exports().MP_GetParamState;
    PluginInstance& inst = p.host.Instance();
    double value = 0;
    for (auto _ : state) {
        getParamState(inst, 0, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ExportGetParamState);

void BM_PingRoundTrip(benchmark::State& state)
{
    Product& p = TheProduct();
    if (!p.loaded)
        return state.SkipWithError("no product");
    auto api3 = p.host.Exports().MP_PluginAPI3;
    std::vector<char> reply(4096);
    for (auto _ : state) {
        API3CallParams call;
        call.m_instance = &p.host.Instance();
        call.m_request_c_str = R"({"method":"Ping","id":7})";
        call.m_reply_c_str = reply.data();
        call.m_reply_capacity = static_cast<uint32_t>(reply.size());
        benchmark::DoNotOptimize(api3(&call));
    }
}
BENCHMARK(BM_PingRoundTrip);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(argc, argv,
                                      {{"MP_GetParamState/direct", "BM_ExportGetParamState", "BM_DirectGetParamState"},
                                       {"MP_PluginAPI3 Ping/direct", "BM_PingRoundTrip", "BM_DirectGetParamState"}});
}
