// Each delay and level kind of the matrix utility elements alone in a chain
// of the process side, per block of 64 and 512 frames on 2 and 8 channels,
// against a memcpy of the same input buffers into the output buffers. Prints
// "<kind> <frames>x<channels> ratio: R" per row: the cost of one slot of
// that kind in memcpys of its buffers.

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "slots/CMatrixDelayElements.h"
#include "slots/CMatrixLevelElements.h"
#include "tests/slots/UtilityRig.h"

using namespace utility_rig;

namespace {

// One row of the table. BM_Kind calls make, then route, then set, and does so without checking for
// an empty function, so a kind with nothing to set still needs a lambda that does nothing.
struct Kind {
    // Also the name the benchmark is registered under and the key by which main finds its time
    // again, so it has to be unique in the table.
    const char* code;
    std::function<std::unique_ptr<CChainerElementType>(uint32_t channels)> make;
    // Inputs and outputs for n channels: host inputs are 0 .. n-1, outputs n .. 2n-1.
    std::function<void(uint32_t n, std::vector<int32_t>& in, std::vector<int32_t>& out)> route;
    // Settings that make the process function do its real work.
    std::function<void(CMatrixUtilityFuncInstance&)> set;
};

// For n = 2 the inputs are {0, 1} and the outputs {2, 3}: as many out as in, with no channel
// shared.
void Straight(uint32_t n, std::vector<int32_t>& in, std::vector<int32_t>& out)
{
    in = Channels(0, static_cast<int32_t>(n));
    out = Channels(static_cast<int32_t>(n), static_cast<int32_t>(n));
}

const std::vector<Kind>& Kinds()
{
    // Built on the first call and kept, so main registers the benchmarks and later looks up their
    // times from the same rows.
    static const std::vector<Kind> kinds = {
        {"utSD",
         [](uint32_t n) {
             auto t = std::make_unique<CMatrixSmoothDelayType>();
             t->InitComponentInfo(0);
             t->RequestResources(n, 8192);
             return std::unique_ptr<CChainerElementType>(std::move(t));
         },
         Straight, [](CMatrixUtilityFuncInstance& e) { e.SetParameterByName("Delay", 480); }},
        {"utVU",
         [](uint32_t n) {
             auto t = std::make_unique<CMatrixVUType>();
             t->InitComponentInfo(0);
             t->RequestResources(n);
             return std::unique_ptr<CChainerElementType>(std::move(t));
         },
         [](uint32_t n, std::vector<int32_t>& in, std::vector<int32_t>& out) {
             in = Channels(0, static_cast<int32_t>(n));
             // The meter has no outputs. Clearing the list makes this hold whatever the caller
             // passed in.
             out.clear();
         },
         [](CMatrixUtilityFuncInstance&) {}},
        {"utSG",
         [](uint32_t n) {
             auto t = std::make_unique<CMatrixSmoothGainType>();
             t->InitComponentInfo(1);
             t->RequestResources(n);
             t->SetStartFlag(1);
             return std::unique_ptr<CChainerElementType>(std::move(t));
         },
         Straight,
         [](CMatrixUtilityFuncInstance& e) {
             // The gains are named per channel, from "Gain 0" to "Gain n-1", so every input needs
             // a call of its own.
             for (uint32_t i = 0; i < e.GetNumInputs(); ++i)
                 e.SetParameterByName(("Gain " + std::to_string(i)).c_str(), -6.0206);
         }},
        {"utMp",
         [](uint32_t n) {
             auto t = std::make_unique<CMatrixMuxWithSmoothedGainType>();
             t->InitComponentInfo(0);
             t->RequestResources(n, 512);
             return std::unique_ptr<CChainerElementType>(std::move(t));
         },
         [](uint32_t n, std::vector<int32_t>& in, std::vector<int32_t>& out) {
             in = Channels(0, static_cast<int32_t>(n));
             // The copy is needed because a vector must not be given its own elements as the range
             // to insert. For n = 2 the result is {0, 1, 0, 1}: both input sets read the same host
             // channels.
             const std::vector<int32_t> again = in;
             in.insert(in.end(), again.begin(), again.end());
             out = Channels(static_cast<int32_t>(n), static_cast<int32_t>(n));
         },
         [](CMatrixUtilityFuncInstance& e) { e.SetParameterByName("Mix", 0.25); }},
        {"utFD",
         [](uint32_t n) {
             auto t = std::make_unique<CMatrixFadeInOutType>();
             t->InitComponentInfo(0);
             t->RequestResources(n, 960000);
             return std::unique_ptr<CChainerElementType>(std::move(t));
         },
         Straight, [](CMatrixUtilityFuncInstance& e) { e.SetParameterByName("FadeInLen(ms)", 10000.0); }},
    };
    return kinds;
}

// The pointer lists refer to the sample vectors of this same object. A copy would still point at
// the original's samples, so use it in place and do not resize in or out.
struct Buffers {
    Buffers(uint32_t channels, uint32_t frames)
        : in(channels, std::vector<float>(frames, 0.25f)), out(channels, std::vector<float>(frames, 0.0f))
    {
        for (uint32_t c = 0; c < channels; ++c) {
            inPointers.push_back(in[c].data());
            outPointers.push_back(out[c].data());
        }
    }
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
};

void BM_Kind(benchmark::State& state, const Kind& kind)
{
    const auto frames = static_cast<uint32_t>(state.range(0));
    const auto channels = static_cast<uint32_t>(state.range(1));
    // Declared before the rack and so destroyed after it; the element in the rack was added from
    // this type.
    auto type = kind.make(channels);
    Rack rack(channels, channels);
    std::vector<int32_t> in, out;
    kind.route(channels, in, out);
    CMatrixUtilityFuncInstance* element = rack.Add(*type, in, out);
    if (element == nullptr) {
        state.SkipWithError("no element");
        return;
    }
    // The settings come last, after Install and UpdateAlg, so they are made on an element whose
    // rack is already installed.
    rack.Install();
    element->UpdateAlg();
    kind.set(*element);
    // Any count but one means that the block would not time this element alone; with an empty
    // chain the ratio would look far too good.
    if (rack.host.side.GetStats().entries != 1) {
        state.SkipWithError("the element's record is not running");
        return;
    }
    Buffers b(channels, frames);
    for (auto _ : state) {
        rack.host.side.ProcessBlock(b.inPointers.data(), channels, b.outPointers.data(), channels, frames);
        benchmark::DoNotOptimize(b.out[0].data());
        benchmark::ClobberMemory();
    }
}

void BM_Memcpy(benchmark::State& state)
{
    const auto frames = static_cast<uint32_t>(state.range(0));
    const auto channels = static_cast<uint32_t>(state.range(1));
    Buffers b(channels, frames);
    for (auto _ : state) {
        // One copy per channel from input to output: 2 channels of 64 frames are 512 bytes. The
        // meter and the multiplexer are measured against this same copy, although one writes no
        // channels and the other reads two sets.
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(b.outPointers[c], b.inPointers[c], frames * sizeof(float));
        benchmark::DoNotOptimize(b.out[0].data());
        benchmark::ClobberMemory();
    }
}

// Both lists are used twice, to register the runs and to rebuild their names afterwards, so a size
// added here also gets its ratio.
const int64_t kFrames[] = {64, 512};
const int64_t kChannels[] = {2, 8};

// Rebuilds the suffix the library adds for Args({f, c}), such as 64/2; the order has to stay the
// same as there.
std::string Shape(int64_t frames, int64_t channels) { return std::to_string(frames) + "/" + std::to_string(channels); }

}  // namespace

int main(int argc, char** argv)
{
    // Asked before Initialize, which removes the flags it recognises from argv, a filter among
    // them.
    const bool filtered = morva_bench::IsFiltered(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::vector<benchmark::internal::Benchmark*> rows = {benchmark::RegisterBenchmark("memcpy", BM_Memcpy)};
    for (const Kind& k : Kinds())
        rows.push_back(benchmark::RegisterBenchmark(k.code, BM_Kind, k));
    // The memcpy row gets the same sizes as the kinds, so every kind has a baseline of its own
    // shape: six rows of four sizes are 24 runs.
    for (benchmark::internal::Benchmark* row : rows)
        for (int64_t f : kFrames)
            for (int64_t c : kChannels)
                row->Args({f, c});
    morva_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int rc = 0;
    for (int64_t f : kFrames)
        for (int64_t c : kChannels) {
            const std::string shape = Shape(f, c);
            // The baseline is looked up once per shape, under a name such as memcpy/64/2, and
            // shared by all kinds of that shape.
            const auto base = reporter.times.find("memcpy/" + shape);
            for (const Kind& k : Kinds()) {
                const auto row = reporter.times.find(std::string(k.code) + "/" + shape);
                // Needs both times and a baseline above zero to divide by. A kind at 3.0 over a
                // memcpy at 1.5 prints 2.000.
                if (base != reporter.times.end() && row != reporter.times.end() && base->second > 0) {
                    std::printf("%s %lldx%lld ratio: %.3f\n", k.code, static_cast<long long>(f),
                                static_cast<long long>(c), row->second / base->second);
                } else if (!filtered) {
                    // A filtered run leaves rows out on purpose, so a gap counts as a failure only
                    // without a filter. The loop goes on after it, so every missing ratio is
                    // listed before the exit code of 1.
                    std::fprintf(stderr, "no ratio for %s %s\n", k.code, shape.c_str());
                    rc = 1;
                }
            }
        }
    benchmark::Shutdown();
    return rc;
}
