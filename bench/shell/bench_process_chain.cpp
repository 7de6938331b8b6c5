// The chain's own cost per block: 1, 8 and 64 gain slots of 2 channels at 64
// and 512 frames through the process code, against one memcpy of every
// slot's input and output buffers in the same run. The target is at most 2x
// that copy plus 100 ns per slot, flat per slot from 1 to 64 ("per slot"
// counters). Then one slot of each delay, meter, smoothed-gain, multiplexer
// and fade kind with 2 and 8 channels, its block written by the element
// itself, against a memcpy of that slot's input and output buffers.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/ProcessCode.h"
#include "slots/CMatrixDelayElements.h"
#include "slots/CMatrixLevelElements.h"
#include "tests/slots/UtilityRig.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

namespace {

template <typename T>
void Put(uint8_t* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}
template <typename T>
T Get(const uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

int32_t Call(pc::MCProcessSide& side, int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3)
{
    int32_t rc = 0;
    side.AnswerSelector(selector, a1, a2, a3, rc);
    return rc;
}

// A chain of `slots` gain elements, each taking the chainer's outputs (2, 3)
// in place at unity, as the elements hand it over.
std::unique_ptr<pc::MCProcessSide> GainChain(int slots)
{
    auto side = std::make_unique<pc::MCProcessSide>(2, 2);
    const float one = 1.0f;
    const int32_t words[7] = {2, 2, 2, 0, 3, 3, 0};
    auto* records = mv::MPAPI_PROCESS_MEMORY::NewBuffer(100, 0, 0, 0, static_cast<uint32_t>(slots) * 17, nullptr);
    for (int s = 0; s < slots; ++s) {
        const uint64_t owner = 1000 + s;
        uint8_t request[144] = {}, result[160 + 16 * 48] = {};
        Put<uint64_t>(request + 8, owner);
        Put<uint64_t>(request + 16, 7);
        Call(*side, pc::kSelectorReserveMemory, reinterpret_cast<intptr_t>(request), 0,
             reinterpret_cast<intptr_t>(result));
        uint8_t record[56] = {};
        Put<int32_t>(record + 16, 1);
        Put<uint64_t>(record + 32, owner);
        Put<uint32_t>(record + 52, 7);
        void* descriptor = nullptr;
        Call(*side, pc::kSelectorDescriptor, static_cast<intptr_t>(owner), reinterpret_cast<intptr_t>(record),
             reinterpret_cast<intptr_t>(&descriptor));
        uint8_t* address = Get<uint8_t*>(static_cast<uint8_t*>(descriptor));
        std::memcpy(address, words, sizeof words);
        std::memcpy(address + 12, &one, 4);
        std::memcpy(address + 24, &one, 4);
        Call(*side, pc::kSelectorTransfer, reinterpret_cast<intptr_t>(descriptor), 0, 0);
        Call(*side, pc::kSelectorEndTransfer, reinterpret_cast<intptr_t>(descriptor), 0, 0);
        uint8_t* r = records->GetData() + 68 * s;
        Put<uint64_t>(r, reinterpret_cast<uint64_t>(pc::FindNativeProcessFunction("MatrixGain")));
        for (int w : {4, 5, 6, 7})
            Put<uint64_t>(r + 8 + 8 * (w - 4), Get<uint64_t>(result + 8 * w));
        Put<uint64_t>(r + 40, Get<uint64_t>(result + 8 * 9));
        Put<uint32_t>(r + 48, 2);
        Put<uint32_t>(r + 60, 2);
    }
    Call(*side, pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(records), 0, 0);
    mv::MPAPI_PROCESS_MEMORY::FreeBuffers(records);
    return side;
}

void BM_Chain(benchmark::State& state)
{
    const int slots = static_cast<int>(state.range(0));
    const auto frames = static_cast<uint32_t>(state.range(1));
    auto side = GainChain(slots);
    if (side->GetStats().entries != static_cast<uint32_t>(slots)) {
        state.SkipWithError("the chain did not take every slot");
        return;
    }
    std::vector<float> in0(frames, 0.25f), in1(frames, -0.25f), out0(frames), out1(frames);
    const float* in[] = {in0.data(), in1.data()};
    float* out[] = {out0.data(), out1.data()};
    for (auto _ : state) {
        side->ProcessBlock(in, 2, out, 2, frames);
        benchmark::DoNotOptimize(out0.data());
        benchmark::ClobberMemory();
    }
    state.counters["per slot"] = benchmark::Counter(
        static_cast<double>(slots), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The baseline: every slot's 2 inputs and 2 outputs copied once.
void BM_Memcpy(benchmark::State& state)
{
    const auto slots = static_cast<size_t>(state.range(0));
    const auto frames = static_cast<size_t>(state.range(1));
    std::vector<float> from(slots * 4 * frames, 0.5f), to(slots * 4 * frames);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

enum Kind : int { kSmoothDelay, kMixerWithDelay, kSmoothedMixer, kMeter, kSmoothGain, kMux, kFade, kKinds };

// One element of the kind over n channels: inputs 0 .. n - 1 (the
// multiplexer's second set the chainer outputs), outputs n .. 2n - 1.
struct MSKindChain {
    std::unique_ptr<CChainerElementType> type;
    std::unique_ptr<utility_rig::Rack> rack;
};

MSKindChain KindChain(int kind, int32_t n)
{
    MSKindChain c;
    std::vector<int32_t> in, out, both;
    for (int32_t i = 0; i < n; ++i) {
        in.push_back(i);
        out.push_back(n + i);
    }
    both = in;
    both.insert(both.end(), out.begin(), out.end());
    const auto u = static_cast<uint32_t>(n);
    switch (kind) {
    case kSmoothDelay: {
        auto t = std::make_unique<CMatrixSmoothDelayType>();
        t->InitComponentInfo(0);
        t->RequestResources(u, 8192);
        c.type = std::move(t);
        break;
    }
    case kMixerWithDelay: {
        auto t = std::make_unique<CMatrixMixerWithDelayType>();
        t->InitComponentInfo(0);
        t->RequestResources(1, u, 1024, 512);
        c.type = std::move(t);
        break;
    }
    case kSmoothedMixer: {
        auto t = std::make_unique<CMatrixMixerDelaySmoothedGainsType>();
        t->InitComponentInfo(0);
        t->RequestResources(1, u, 1024, 512);
        c.type = std::move(t);
        break;
    }
    case kMeter: {
        auto t = std::make_unique<CMatrixVUType>();
        t->InitComponentInfo(0);
        t->RequestResources(u);
        c.type = std::move(t);
        break;
    }
    case kSmoothGain: {
        auto t = std::make_unique<CMatrixSmoothGainType>();
        t->InitComponentInfo(1);
        t->RequestResources(u);
        c.type = std::move(t);
        break;
    }
    case kMux: {
        auto t = std::make_unique<CMatrixMuxWithSmoothedGainType>();
        t->InitComponentInfo(0);
        t->RequestResources(u, 512);
        c.type = std::move(t);
        break;
    }
    default: {
        auto t = std::make_unique<CMatrixFadeInOutType>();
        t->InitComponentInfo(0);
        t->RequestResources(u, 96000);
        c.type = std::move(t);
        break;
    }
    }
    c.rack = std::make_unique<utility_rig::Rack>(u, u);
    CMatrixUtilityFuncInstance* element =
        c.rack->Add(*c.type, kind == kMux ? both : in, kind == kMeter ? std::vector<int32_t>{} : out);
    if (element != nullptr) {
        element->SetParameterByName("Delay", 100);
        element->SetParameterByName("Gain 0", -6);
        element->SetParameterByName("Mix", 0.5);
        element->SetParameterByName("FadeInLen(ms) 0", 100);
    }
    c.rack->Install();
    return c;
}

void BM_Kind(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const auto frames = static_cast<uint32_t>(state.range(1));
    const auto n = static_cast<int32_t>(state.range(2));
    MSKindChain chain = KindChain(kind, n);
    pc::MCProcessSide& side = chain.rack->host.side;
    if (side.GetStats().entries != 1) {
        state.SkipWithError("the chain did not take the slot");
        return;
    }
    std::vector<std::vector<float>> in(n, std::vector<float>(frames, 0.25f)), out(n, std::vector<float>(frames));
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    for (int32_t i = 0; i < n; ++i) {
        inputs.push_back(in[i].data());
        outputs.push_back(out[i].data());
    }
    for (auto _ : state) {
        side.ProcessBlock(inputs.data(), static_cast<uint32_t>(n), outputs.data(), static_cast<uint32_t>(n), frames);
        benchmark::DoNotOptimize(outputs[0]);
        benchmark::ClobberMemory();
    }
}

void KindShapes(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < kKinds; ++kind)
        for (int frames : {64, 512})
            for (int channels : {2, 8})
                b->Args({kind, frames, channels});
}

void Shapes(benchmark::internal::Benchmark* b)
{
    for (int slots : {1, 8, 64})
        for (int frames : {64, 512})
            b->Args({slots, frames});
    // 8 channels in and out: the copy of 4 two-channel slots.
    for (int frames : {64, 512})
        b->Args({4, frames});
}

BENCHMARK(BM_Chain)->Apply(Shapes);
BENCHMARK(BM_Memcpy)->Apply(Shapes);
BENCHMARK(BM_Kind)->Apply(KindShapes);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"chain/memcpy 1 slot 64 frames", "BM_Chain/1/64", "BM_Memcpy/1/64"},
         {"chain/memcpy 1 slot 512 frames", "BM_Chain/1/512", "BM_Memcpy/1/512"},
         {"chain/memcpy 8 slots 64 frames", "BM_Chain/8/64", "BM_Memcpy/8/64"},
         {"chain/memcpy 8 slots 512 frames", "BM_Chain/8/512", "BM_Memcpy/8/512"},
         {"chain/memcpy 64 slots 64 frames", "BM_Chain/64/64", "BM_Memcpy/64/64"},
         {"chain/memcpy 64 slots 512 frames", "BM_Chain/64/512", "BM_Memcpy/64/512"},
         {"chain 64 slots/8 slots 512 frames", "BM_Chain/64/512", "BM_Chain/8/512"},
         {"smooth delay 2 ch 64 frames/memcpy", "BM_Kind/0/64/2", "BM_Memcpy/1/64"},
         {"smooth delay 8 ch 64 frames/memcpy", "BM_Kind/0/64/8", "BM_Memcpy/4/64"},
         {"smooth delay 2 ch 512 frames/memcpy", "BM_Kind/0/512/2", "BM_Memcpy/1/512"},
         {"smooth delay 8 ch 512 frames/memcpy", "BM_Kind/0/512/8", "BM_Memcpy/4/512"},
         {"mixer with delay 2 ch 64 frames/memcpy", "BM_Kind/1/64/2", "BM_Memcpy/1/64"},
         {"mixer with delay 8 ch 64 frames/memcpy", "BM_Kind/1/64/8", "BM_Memcpy/4/64"},
         {"mixer with delay 2 ch 512 frames/memcpy", "BM_Kind/1/512/2", "BM_Memcpy/1/512"},
         {"mixer with delay 8 ch 512 frames/memcpy", "BM_Kind/1/512/8", "BM_Memcpy/4/512"},
         {"smoothed-gain mixer 2 ch 64 frames/memcpy", "BM_Kind/2/64/2", "BM_Memcpy/1/64"},
         {"smoothed-gain mixer 8 ch 64 frames/memcpy", "BM_Kind/2/64/8", "BM_Memcpy/4/64"},
         {"smoothed-gain mixer 2 ch 512 frames/memcpy", "BM_Kind/2/512/2", "BM_Memcpy/1/512"},
         {"smoothed-gain mixer 8 ch 512 frames/memcpy", "BM_Kind/2/512/8", "BM_Memcpy/4/512"},
         {"meter 2 ch 64 frames/memcpy", "BM_Kind/3/64/2", "BM_Memcpy/1/64"},
         {"meter 8 ch 64 frames/memcpy", "BM_Kind/3/64/8", "BM_Memcpy/4/64"},
         {"meter 2 ch 512 frames/memcpy", "BM_Kind/3/512/2", "BM_Memcpy/1/512"},
         {"meter 8 ch 512 frames/memcpy", "BM_Kind/3/512/8", "BM_Memcpy/4/512"},
         {"smoothed gain 2 ch 64 frames/memcpy", "BM_Kind/4/64/2", "BM_Memcpy/1/64"},
         {"smoothed gain 8 ch 64 frames/memcpy", "BM_Kind/4/64/8", "BM_Memcpy/4/64"},
         {"smoothed gain 2 ch 512 frames/memcpy", "BM_Kind/4/512/2", "BM_Memcpy/1/512"},
         {"smoothed gain 8 ch 512 frames/memcpy", "BM_Kind/4/512/8", "BM_Memcpy/4/512"},
         {"multiplexer 2 ch 64 frames/memcpy", "BM_Kind/5/64/2", "BM_Memcpy/1/64"},
         {"multiplexer 8 ch 64 frames/memcpy", "BM_Kind/5/64/8", "BM_Memcpy/4/64"},
         {"multiplexer 2 ch 512 frames/memcpy", "BM_Kind/5/512/2", "BM_Memcpy/1/512"},
         {"multiplexer 8 ch 512 frames/memcpy", "BM_Kind/5/512/8", "BM_Memcpy/4/512"},
         {"fade 2 ch 64 frames/memcpy", "BM_Kind/6/64/2", "BM_Memcpy/1/64"},
         {"fade 8 ch 64 frames/memcpy", "BM_Kind/6/64/8", "BM_Memcpy/4/64"},
         {"fade 2 ch 512 frames/memcpy", "BM_Kind/6/512/2", "BM_Memcpy/1/512"},
         {"fade 8 ch 512 frames/memcpy", "BM_Kind/6/512/8", "BM_Memcpy/4/512"}});
}
