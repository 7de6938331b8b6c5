// What the chainer's chain costs over its children. ChainerTest.so through
// the shell's host holds 1, 8 or 32 ChildFull children, each reading and
// writing the chainer's outputs in place, so that every child processes; a
// block runs through the shell's process code as `mp-shell process` runs it.
// The baseline is the same children's process function, once per child with
// the chain's coefficient words, on two aligned stereo buffers of its own.
// Both are timed alternately in batches and the fastest batch of each counts
// (the machine is shared).

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/ChainBench.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

namespace {

constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A stereo rack of `children` ChildFull children, each on the chainer's
// outputs (2, 3) in place, its "Gain" at 0 dB (a level below would take the
// baseline's buffers, processed again and again in place, into denormals).
class MSChildRack {
public:
    explicit MSChildRack(int children)
    {
        std::string error;
        if (!m_host.Load(CHAINER_TEST_MODULE, mv::MCFourCC("CTst"), error))
            return;
        mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        if (E().MP_CreateInstance(I()) != 0)
            return;
        m_host.SetCreated(true);
        E().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), 48000);
        for (int i = 0; i < children; ++i)
            E().MP_TextCommand(
                I(), ("{command: add-child-plugin, slot: " + std::to_string(i) + ", subcomp: CFul}").c_str());
        mv::Utils::MCStMemObj mem;
        E().MP_GetChunk(I(), kChunkType, mem, false);
        std::string chunk(reinterpret_cast<const char*>(mem.Data()), static_cast<size_t>(mem.Size()));
        Replace(chunk, "<inputs_routing>-1,-1</inputs_routing><outputs_routing>-1,-1</outputs_routing>",
                "<inputs_routing>2,3</inputs_routing><outputs_routing>2,3</outputs_routing>");
        // Gain states run -24 .. 12 dB over 0 .. 1000.
        const size_t gain = chunk.find("Gain=");
        if (gain != std::string::npos)
            Replace(chunk, chunk.substr(gain, chunk.find('\n', gain) - gain), "Gain=666.6666666666667");
        if (E().MP_SetChunk(I(), kChunkType, mv::Utils::MCStConstMemObj(chunk.data(), chunk.size())) != 0)
            return;
        const pc::MCProcessSide::MSStats stats = m_host.ProcessSide()->GetStats();
        m_ok = stats.entries == static_cast<uint32_t>(children) && stats.refusedRecords == 0;
    }
    bool Ok() const { return m_ok; }
    pc::MCProcessSide& Side() { return *m_host.ProcessSide(); }

private:
    const mv::MShellExports& E() const { return m_host.Exports(); }
    mv::PluginInstance& I() { return m_host.Instance(); }

    mv::MShellHost m_host;
    bool m_ok = false;
};

// The level the rack's children apply: 0 dB.
float ChildGain() { return 1.0f; }

// One benchmark times both sides, alternately (see TimeAlternately).
void BM_ChainOverChildren(benchmark::State& state)
{
    const int children = static_cast<int>(state.range(0));
    const auto frames = static_cast<uint32_t>(state.range(1));
    MSChildRack rack(children);
    if (!rack.Ok())
        return state.SkipWithError("the rack did not take every child");
    const pc::ProcessFunction function =
        chain_bench::ChildFunction(std::string(PLUGINS_DIR) + "/ChildFull.so", "ChildProcess_GainMix");
    if (function == nullptr)
        return state.SkipWithError("no child process function");
    chain_bench::MSChannels in(2, frames, 0.25f), out(2, frames, 0.0f);
    std::vector<chain_bench::MSChildCall> calls(children, {function, chain_bench::GainMixWords(ChildGain(), 1, 0)});
    chain_bench::MSChannels channels(2, frames, 0.25f);
    chain_bench::MSDirectChildren direct(std::move(calls), channels);
    chain_bench::TimeAlternately(
        state, 16, [&] { rack.Side().ProcessBlock(in.ConstData(), 2, out.Data(), 2, frames); },
        [&] { direct.Run(frames); }, "chain", "children");
    // The rack must have done its children's work.
    const float expected = 0.25f * std::pow(ChildGain(), static_cast<float>(children));
    if (std::fabs(out.Data()[1][frames - 1] - expected) > 1e-4f * expected ||
        std::fabs(channels.Data()[1][frames - 1] - expected) > 1e-4f * expected)
        state.SkipWithError("the chain's output is not its children's");
}

void Shapes(benchmark::internal::Benchmark* b)
{
    for (int children : {1, 8, 32})
        for (int frames : {64, 512})
            b->Args({children, frames});
}

BENCHMARK(BM_ChainOverChildren)->Apply(Shapes);

// How the chain grows with its rack: 32 children against 8, both racks
// timed alternately.
void BM_Chain32Over8(benchmark::State& state)
{
    const auto frames = static_cast<uint32_t>(state.range(0));
    MSChildRack small(8), large(32);
    if (!small.Ok() || !large.Ok())
        return state.SkipWithError("a rack did not take every child");
    chain_bench::MSChannels in(2, frames, 0.25f), out(2, frames, 0.0f);
    chain_bench::TimeAlternately(
        state, 16, [&] { large.Side().ProcessBlock(in.ConstData(), 2, out.Data(), 2, frames); },
        [&] { small.Side().ProcessBlock(in.ConstData(), 2, out.Data(), 2, frames); }, "32 slots", "8 slots");
}

BENCHMARK(BM_Chain32Over8)->Arg(64)->Arg(512);

// The chain's time over its children's, per slot, in nanoseconds.
void PrintOverheadPerSlot(const std::map<std::string, double>& times)
{
    for (int children : {8, 32})
        for (int frames : {64, 512}) {
            const std::string shape = "BM_ChainOverChildren/" + std::to_string(children) + "/" + std::to_string(frames);
            const auto chain = times.find(shape + ":chain");
            const auto direct = times.find(shape + ":children");
            if (chain != times.end() && direct != times.end())
                std::printf("chain overhead per slot over children direct, %d slots %d frames ns: %.1f\n", children,
                            frames, (chain->second - direct->second) / children);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/bench_chain_children_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
    ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    mv::mvThread::SetMainThread();
    const int rc = morva_bench::RunWithRatios(
        argc, argv,
        {{"chain/children direct, 1 slot 64 frames", "BM_ChainOverChildren/1/64:chain", "BM_ChainOverChildren/1/64:children"},
         {"chain/children direct, 1 slot 512 frames", "BM_ChainOverChildren/1/512:chain", "BM_ChainOverChildren/1/512:children"},
         {"chain/children direct, 8 slots 64 frames", "BM_ChainOverChildren/8/64:chain", "BM_ChainOverChildren/8/64:children"},
         {"chain/children direct, 8 slots 512 frames", "BM_ChainOverChildren/8/512:chain", "BM_ChainOverChildren/8/512:children"},
         {"chain/children direct, 32 slots 64 frames", "BM_ChainOverChildren/32/64:chain", "BM_ChainOverChildren/32/64:children"},
         {"chain/children direct, 32 slots 512 frames", "BM_ChainOverChildren/32/512:chain", "BM_ChainOverChildren/32/512:children"},
         {"chain 32 slots/8 slots, 512 frames", "BM_Chain32Over8/512:32 slots", "BM_Chain32Over8/512:8 slots"},
         {"chain 32 slots/8 slots, 64 frames", "BM_Chain32Over8/64:32 slots", "BM_Chain32Over8/64:8 slots"}},
        &PrintOverheadPerSlot);
    std::filesystem::remove_all(root);
    return rc;
}
