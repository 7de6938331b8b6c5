// One "Ping" round trip through MP_PluginAPI3 and one thin forward
// (MP_GetParamState) of the real Corvane3.so, each against a direct call of
// the algorithm's method; prints the ratios of this run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

class RatioReporter : public benchmark::ConsoleReporter {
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
    const double direct = reporter.times["BM_DirectGetParamState"];
    if (direct > 0) {
        std::printf("MP_GetParamState/direct ratio: %.3f\n", reporter.times["BM_ExportGetParamState"] / direct);
        std::printf("MP_PluginAPI3 Ping/direct ratio: %.3f\n", reporter.times["BM_PingRoundTrip"] / direct);
    }
    benchmark::Shutdown();
    return 0;
}
