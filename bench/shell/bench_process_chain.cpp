// The process code's own cost per block over records built by hand (not a
// chainer's rack: bench_chain_children measures that): 1, 8 and 64 gain
// records of 2 channels at 64 and 512 frames, each taking the chainer's
// outputs in place, against copies of the same bytes in the same working set
// (each record's 2 channels read and 2 written, on 2 + 2 aligned buffers of
// the baseline's own). Then one slot of each delay, meter, smoothed-gain,
// multiplexer and fade kind with 2 and 8 channels, its block written by the
// element itself, against a copy of that slot's channels.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/ChainBench.h"
#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/ProcessCode.h"
#include "slots/CMatrixDelayElements.h"
#include "slots/CMatrixLevelElements.h"
#include "tests/RecordBytes.h"
#include "tests/slots/UtilityRig.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

namespace {

using record_bytes::Get;
using record_bytes::Put;

// Returns what the side wrote to rc, or 0 if it wrote nothing; the return value of AnswerSelector
// itself is dropped.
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
    // Words 3 and 6 are only placeholders: the float 1.0 is copied over them at byte offsets 12
    // and 24 below, so the leading 2 is followed by (2, 2, 1.0) and (3, 3, 1.0).
    const int32_t words[7] = {2, 2, 2, 0, 3, 3, 0};
    // 17 four-byte words are the 68 bytes by which the record pointer r advances per slot; 64
    // slots need 1088 words, or 4352 bytes. A change to the record size has to be made in both
    // places.
    auto* records = mv::MPAPI_PROCESS_MEMORY::NewBuffer(100, 0, 0, 0, static_cast<uint32_t>(slots) * 17, nullptr);
    for (int s = 0; s < slots; ++s) {
        // Differs for every slot, so that each gain element has a reservation of its own instead
        // of sharing one.
        const uint64_t owner = 1000 + s;
        uint8_t request[144] = {}, result[160 + 16 * 48] = {};
        Put<uint64_t>(request + 8, owner);
        Put<uint64_t>(request + 16, 7);
        Call(*side, pc::kSelectorReserveMemory, reinterpret_cast<intptr_t>(request), 0,
             reinterpret_cast<intptr_t>(result));
        // Repeats the owner and the 7 from the request above, so the descriptor asked for belongs
        // to the memory just reserved for this slot.
        uint8_t record[56] = {};
        Put<int32_t>(record + 16, 1);
        Put<uint64_t>(record + 32, owner);
        Put<uint32_t>(record + 52, 7);
        void* descriptor = nullptr;
        Call(*side, pc::kSelectorDescriptor, static_cast<intptr_t>(owner), reinterpret_cast<intptr_t>(record),
             reinterpret_cast<intptr_t>(&descriptor));
        // The first eight bytes of the descriptor hold the address of the buffer to fill; the
        // parameter words go there and not into the descriptor.
        uint8_t* address = Get<uint8_t*>(static_cast<uint8_t*>(descriptor));
        std::memcpy(address, words, sizeof words);
        std::memcpy(address + 12, &one, 4);
        std::memcpy(address + 24, &one, 4);
        // The transfer is started and ended only after the seven words and both gains are in the
        // buffer, since the buffer's content is what it hands over.
        Call(*side, pc::kSelectorTransfer, reinterpret_cast<intptr_t>(descriptor), 0, 0);
        Call(*side, pc::kSelectorEndTransfer, reinterpret_cast<intptr_t>(descriptor), 0, 0);
        // 68 is not a multiple of 8, so the 64-bit fields of two neighbouring records cannot both
        // be aligned to 8 bytes. Keep writing them with Put; a store through a typed pointer would
        // be misaligned in one of the two.
        uint8_t* r = records->GetData() + 68 * s;
        Put<uint64_t>(r, reinterpret_cast<uint64_t>(pc::FindNativeProcessFunction("MatrixGain")));
        // Copies the reservation's eight-byte words 4 to 7 to bytes 8 to 39 of the record: word 6,
        // for example, is read at byte 48 of the result and written at r + 24. Word 8 is left out,
        // and word 9 follows at r + 40.
        for (int w : {4, 5, 6, 7})
            Put<uint64_t>(r + 8 + 8 * (w - 4), Get<uint64_t>(result + 8 * w));
        Put<uint64_t>(r + 40, Get<uint64_t>(result + 8 * 9));
        Put<uint32_t>(r + 48, 2);
        Put<uint32_t>(r + 60, 2);
    }
    // Installs all the records in one call. They are freed right after it while the side goes on
    // to process blocks, so nothing may rely on this buffer once the call is back.
    Call(*side, pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(records), 0, 0);
    mv::MPAPI_PROCESS_MEMORY::FreeBuffers(records);
    return side;
}

void BM_Chain(benchmark::State& state)
{
    const int slots = static_cast<int>(state.range(0));
    const auto frames = static_cast<uint32_t>(state.range(1));
    auto side = GainChain(slots);
    // A chain that took fewer records would do less work and still be divided by the full slot
    // count, so it is reported as an error and not timed.
    if (side->GetStats().entries != static_cast<uint32_t>(slots)) {
        state.SkipWithError("the chain did not take every slot");
        return;
    }
    chain_bench::MSChannels in(2, frames, 0.25f), out(2, frames, 0.0f);
    for (auto _ : state) {
        side->ProcessBlock(in.ConstData(), 2, out.Data(), 2, frames);
        // Together with the clobber below, this makes the compiler treat the output as read after
        // each block, so the work cannot be dropped or moved out of the loop.
        benchmark::DoNotOptimize(out.Data()[0]);
        benchmark::ClobberMemory();
    }
    // An inverted rate, shown as time per record: a block of 64 records that takes 6.4 us gives
    // 100 ns.
    state.counters["per slot"] = benchmark::Counter(
        static_cast<double>(slots), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The baseline: `copies` copies of `channels` aligned channels onto as many
// others, so many bytes read and written over the working set the process
// code's block has. (Two neighbouring heap blocks would put source and
// destination a few bytes apart within a page, where this processor's fast
// string copy is many times slower than a copy.)
void BM_Copy(benchmark::State& state)
{
    const auto channels = static_cast<uint32_t>(state.range(0));
    const auto frames = static_cast<uint32_t>(state.range(1));
    const auto copies = static_cast<int>(state.range(2));
    chain_bench::MSChannels from(channels, frames, 0.5f), to(channels, frames, 0.0f);
    for (auto _ : state) {
        // Every copy goes over the same buffers, so more copies add traffic but no memory. At 2
        // channels, 512 frames and 8 copies, 32768 bytes are copied within a working set of 8192
        // bytes.
        for (int k = 0; k < copies; ++k)
            for (uint32_t c = 0; c < channels; ++c)
                std::memcpy(to.Data()[c], from.ConstData()[c], frames * sizeof(float));
        benchmark::DoNotOptimize(to.Data()[0]);
        benchmark::ClobberMemory();
    }
}

// The values are the first argument of BM_Kind and so part of the benchmark names: the rows in
// main write kMeter as BM_Kind/3. Reordering the list would put the wrong labels on those ratios.
// kKinds has to stay last, as it is the loop bound in KindShapes.
enum Kind : int { kSmoothDelay, kMixerWithDelay, kSmoothedMixer, kMeter, kSmoothGain, kMux, kFade, kKinds };

// One element of the kind over n channels: inputs 0 .. n - 1 (the
// multiplexer's second set the chainer outputs), outputs n .. 2n - 1.
struct MSKindChain {
    // Members are destroyed in reverse order, so the rack with its element goes before the type
    // the element was added from. Keep the type declared first.
    std::unique_ptr<CChainerElementType> type;
    std::unique_ptr<utility_rig::Rack> rack;
};

// Builds the type, adds one element of it to a fresh rack, sets its parameters and installs the
// rack. In every case InitComponentInfo comes before RequestResources. A failure is not reported
// from here; BM_Kind sees it in the entry count.
MSKindChain KindChain(int kind, int32_t n)
{
    MSKindChain c;
    std::vector<int32_t> in, out, both;
    // For n = 2 this gives in = {0, 1} and out = {2, 3}, and below that both = {0, 1, 2, 3}.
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
    // Takes kFade, and would take any number without a case of its own, so a new kind needs its
    // case above or it is timed as a fade.
    default: {
        auto t = std::make_unique<CMatrixFadeInOutType>();
        t->InitComponentInfo(0);
        t->RequestResources(u, 96000);
        c.type = std::move(t);
        break;
    }
    }
    c.rack = std::make_unique<utility_rig::Rack>(u, u);
    // The multiplexer is given 2n inputs, and the meter an empty output list because it only reads
    // its channels.
    CMatrixUtilityFuncInstance* element =
        c.rack->Add(*c.type, kind == kMux ? both : in, kind == kMeter ? std::vector<int32_t>{} : out);
    // The same four names are tried on every kind and the results are not looked at, so a misspelt
    // name would go unnoticed here. With no element the rack is still installed, and it then lacks
    // the one entry BM_Kind asks for.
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
    // The arguments are kind, frames, channels, while BM_Copy takes channels, frames, copies. That
    // is why BM_Kind/3/512/8 is paired with BM_Copy/8/512/1.
    const int kind = static_cast<int>(state.range(0));
    const auto frames = static_cast<uint32_t>(state.range(1));
    const auto n = static_cast<int32_t>(state.range(2));
    MSKindChain chain = KindChain(kind, n);
    // Refers into the rack that chain owns, so chain has to live until the last block is
    // processed.
    pc::MCProcessSide& side = chain.rack->host.side;
    // Exactly one entry is expected. With none, the loop would time an empty chain and make the
    // kind look almost free.
    if (side.GetStats().entries != 1) {
        state.SkipWithError("the chain did not take the slot");
        return;
    }
    std::vector<std::vector<float>> in(n, std::vector<float>(frames, 0.25f)), out(n, std::vector<float>(frames));
    // ProcessBlock takes arrays of channel pointers. They point into the vectors above, which must
    // not be resized from here on.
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
    // Seven kinds, two block sizes and two widths make 28 runs. A new kind is picked up here
    // through kKinds, but its rows in main have to be added by hand.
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
}

// channels, frames, copies: the chain's records (2 channels, one copy a
// record) and one slot of each kind (2 or 8 channels, once).
void CopyShapes(benchmark::internal::Benchmark* b)
{
    // Covers the baselines of BM_Chain with one copy per record; the runs with a single copy also
    // serve the kinds with 2 channels.
    for (int copies : {1, 8, 64})
        for (int frames : {64, 512})
            b->Args({2, frames, copies});
    // One copy is enough here, as the wide runs are only compared with a single slot of 8
    // channels.
    for (int frames : {64, 512})
        b->Args({8, frames, 1});
}

BENCHMARK(BM_Chain)->Apply(Shapes);
BENCHMARK(BM_Copy)->Apply(CopyShapes);
BENCHMARK(BM_Kind)->Apply(KindShapes);

}  // namespace

int main(int argc, char** argv)
{
    // Each row is a label, the benchmark measured and the one it is divided by. The names have to
    // match the registered ones exactly, arguments included and in order. The row of 64 slots over
    // 8 slots would come to 8 if the cost grew strictly with the number of records.
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"gain records/copy 1 slot 64 frames", "BM_Chain/1/64", "BM_Copy/2/64/1"},
         {"gain records/copy 1 slot 512 frames", "BM_Chain/1/512", "BM_Copy/2/512/1"},
         {"gain records/copy 8 slots 64 frames", "BM_Chain/8/64", "BM_Copy/2/64/8"},
         {"gain records/copy 8 slots 512 frames", "BM_Chain/8/512", "BM_Copy/2/512/8"},
         {"gain records/copy 64 slots 64 frames", "BM_Chain/64/64", "BM_Copy/2/64/64"},
         {"gain records/copy 64 slots 512 frames", "BM_Chain/64/512", "BM_Copy/2/512/64"},
         {"gain records 64 slots/8 slots 512 frames", "BM_Chain/64/512", "BM_Chain/8/512"},
         {"smooth delay 2 ch 64 frames/copy", "BM_Kind/0/64/2", "BM_Copy/2/64/1"},
         {"smooth delay 8 ch 64 frames/copy", "BM_Kind/0/64/8", "BM_Copy/8/64/1"},
         {"smooth delay 2 ch 512 frames/copy", "BM_Kind/0/512/2", "BM_Copy/2/512/1"},
         {"smooth delay 8 ch 512 frames/copy", "BM_Kind/0/512/8", "BM_Copy/8/512/1"},
         {"mixer with delay 2 ch 64 frames/copy", "BM_Kind/1/64/2", "BM_Copy/2/64/1"},
         {"mixer with delay 8 ch 64 frames/copy", "BM_Kind/1/64/8", "BM_Copy/8/64/1"},
         {"mixer with delay 2 ch 512 frames/copy", "BM_Kind/1/512/2", "BM_Copy/2/512/1"},
         {"mixer with delay 8 ch 512 frames/copy", "BM_Kind/1/512/8", "BM_Copy/8/512/1"},
         {"smoothed-gain mixer 2 ch 64 frames/copy", "BM_Kind/2/64/2", "BM_Copy/2/64/1"},
         {"smoothed-gain mixer 8 ch 64 frames/copy", "BM_Kind/2/64/8", "BM_Copy/8/64/1"},
         {"smoothed-gain mixer 2 ch 512 frames/copy", "BM_Kind/2/512/2", "BM_Copy/2/512/1"},
         {"smoothed-gain mixer 8 ch 512 frames/copy", "BM_Kind/2/512/8", "BM_Copy/8/512/1"},
         {"meter 2 ch 64 frames/copy", "BM_Kind/3/64/2", "BM_Copy/2/64/1"},
         {"meter 8 ch 64 frames/copy", "BM_Kind/3/64/8", "BM_Copy/8/64/1"},
         {"meter 2 ch 512 frames/copy", "BM_Kind/3/512/2", "BM_Copy/2/512/1"},
         {"meter 8 ch 512 frames/copy", "BM_Kind/3/512/8", "BM_Copy/8/512/1"},
         {"smoothed gain 2 ch 64 frames/copy", "BM_Kind/4/64/2", "BM_Copy/2/64/1"},
         {"smoothed gain 8 ch 64 frames/copy", "BM_Kind/4/64/8", "BM_Copy/8/64/1"},
         {"smoothed gain 2 ch 512 frames/copy", "BM_Kind/4/512/2", "BM_Copy/2/512/1"},
         {"smoothed gain 8 ch 512 frames/copy", "BM_Kind/4/512/8", "BM_Copy/8/512/1"},
         {"multiplexer 2 ch 64 frames/copy", "BM_Kind/5/64/2", "BM_Copy/2/64/1"},
         {"multiplexer 8 ch 64 frames/copy", "BM_Kind/5/64/8", "BM_Copy/8/64/1"},
         {"multiplexer 2 ch 512 frames/copy", "BM_Kind/5/512/2", "BM_Copy/2/512/1"},
         {"multiplexer 8 ch 512 frames/copy", "BM_Kind/5/512/8", "BM_Copy/8/512/1"},
         {"fade 2 ch 64 frames/copy", "BM_Kind/6/64/2", "BM_Copy/2/64/1"},
         {"fade 8 ch 64 frames/copy", "BM_Kind/6/64/8", "BM_Copy/8/64/1"},
         {"fade 2 ch 512 frames/copy", "BM_Kind/6/512/2", "BM_Copy/2/512/1"},
         {"fade 8 ch 512 frames/copy", "BM_Kind/6/512/8", "BM_Copy/8/512/1"}});
}
