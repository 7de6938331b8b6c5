// One "Ping" round trip through MP_PluginAPI3 of the real Corvane3.so against
// the JSON work any Ping needs (parse the request, build and write the
// reply), and one thin forward (MP_GetParamState) against a direct call of
// the algorithm's method; prints the ratios of this run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

constexpr const char* kPingRequest = R"({"method":"Ping","id":7})";

// The floor of a Ping: the request parsed, the reply built with "id",
// "method" and "result", written compactly into the caller's buffer.
void BM_JsonPingBaseline(benchmark::State& state)
{
    std::vector<char> reply(4096);
    for (auto _ : state) {
        const nlohmann::json request = nlohmann::json::parse(kPingRequest);
        nlohmann::json answer = nlohmann::json::object();
        answer["method"] = request.at("method");
        answer["id"] = request.at("id");
        answer["result"]["ping"] = "pong";
        const std::string text = answer.dump();
        std::memcpy(reply.data(), text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(reply.data());
    }
}
BENCHMARK(BM_JsonPingBaseline);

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
        call.m_request_c_str = kPingRequest;
        call.m_reply_c_str = reply.data();
        call.m_reply_capacity = static_cast<uint32_t>(reply.size());
        benchmark::DoNotOptimize(api3(&call));
    }
}
BENCHMARK(BM_PingRoundTrip);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"MP_GetParamState/direct", "BM_ExportGetParamState", "BM_DirectGetParamState"},
         {"MP_PluginAPI3 Ping/JSON parse and write", "BM_PingRoundTrip", "BM_JsonPingBaseline"}});
}
