// The rack state of ChainerTest.so through its exports: MP_GetChunk and
// MP_SetChunk of racks of 1, 8 and 64 children (bytes and time per slot),
// the state read again into an instance that holds its children and into a
// fresh one, and one "add-child-plugin" whose child's details are in the
// cache. The ratios compare them with baselines of the same run: the same
// call on an empty rack, and a command that finds nothing to do.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'

class Rack {
public:
    Rack()
    {
        std::string error;
        if (!m_host.Load(CHAINER_TEST_MODULE, mv::MCFourCC("CTst"), error))
            return;
        mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        m_ok = E().MP_CreateInstance(I()) == 0;
        if (m_ok)
            E().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), 48000);
    }
    ~Rack()
    {
        if (m_ok)
            E().MP_DeleteInstance(I());
    }
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;
    bool Ok() const { return m_ok; }
    const mv::MShellExports& E() const { return m_host.Exports(); }
    mv::PluginInstance& I() { return m_host.Instance(); }
    int32_t Text(const std::string& doc) { return E().MP_TextCommand(I(), doc.c_str()); }
    void Fill(int children)
    {
        for (int i = 0; i < children; ++i)
            Text("{command: add-child-plugin, slot: " + std::to_string(i) + ", subcomp: " + (i % 2 ? "CMin" : "CFul") +
                 "}");
    }
    std::string Chunk()
    {
        mv::Utils::MCStMemObj mem;
        E().MP_GetChunk(I(), kChunkType, mem, false);
        return std::string(reinterpret_cast<const char*>(mem.Data()), static_cast<size_t>(mem.Size()));
    }

private:
    mv::MShellHost m_host;
    bool m_ok = false;
};

void Report(benchmark::State& state, int children, size_t bytes)
{
    state.counters["bytes"] = static_cast<double>(bytes);
    if (children == 0)
        return;
    state.counters["bytes_per_slot"] = static_cast<double>(bytes) / children;
    state.counters["time_per_slot"] = benchmark::Counter(
        static_cast<double>(children), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GetChunk(benchmark::State& state)
{
    const int children = static_cast<int>(state.range(0));
    Rack rack;
    if (!rack.Ok())
        return state.SkipWithError("no instance");
    rack.Fill(children);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string chunk = rack.Chunk();
        bytes = chunk.size();
        benchmark::DoNotOptimize(chunk.data());
    }
    Report(state, children, bytes);
}

void BM_SetChunk(benchmark::State& state)
{
    const int children = static_cast<int>(state.range(0));
    Rack source;
    Rack rack;
    if (!source.Ok() || !rack.Ok())
        return state.SkipWithError("no instance");
    source.Fill(children);
    const std::string chunk = source.Chunk();
    auto set = [&] {
        return rack.E().MP_SetChunk(rack.I(), kChunkType, mv::Utils::MCStConstMemObj(chunk.data(), chunk.size()));
    };
    // Reading the same state again keeps the children and hands them their chunks.
    if (set() != 0)
        return state.SkipWithError("chunk refused");
    for (auto _ : state)
        benchmark::DoNotOptimize(set());
    Report(state, children, chunk.size());
}

// The state read into a fresh instance, as a host restoring a session does:
// every child is created and gets its chunk. Making and deleting the
// instance are not counted.
void BM_SetChunkFresh(benchmark::State& state)
{
    const int children = static_cast<int>(state.range(0));
    Rack source;
    if (!source.Ok())
        return state.SkipWithError("no instance");
    source.Fill(children);
    const std::string chunk = source.Chunk();
    const mv::Utils::MCStConstMemObj bytes(chunk.data(), chunk.size());
    for (auto _ : state) {
        state.PauseTiming();
        auto rack = std::make_unique<Rack>();
        if (!rack->Ok()) {
            state.ResumeTiming();
            return state.SkipWithError("no instance");
        }
        state.ResumeTiming();
        if (rack->E().MP_SetChunk(rack->I(), kChunkType, bytes) != 0)
            return state.SkipWithError("chunk refused");
        state.PauseTiming();
        rack.reset();
        state.ResumeTiming();
    }
    Report(state, children, chunk.size());
}

void BM_AddChildPlugin(benchmark::State& state)
{
    Rack rack;
    if (!rack.Ok())
        return state.SkipWithError("no instance");
    // The first child of the module fills the details cache.
    rack.Fill(1);
    rack.Text("{command: remove-child-plugin, slot: 0}");
    for (auto _ : state) {
        benchmark::DoNotOptimize(rack.Text("{command: add-child-plugin, slot: 1, subcomp: CFul}"));
        state.PauseTiming();
        rack.Text("{command: remove-child-plugin, slot: 1}");
        // Release the removed child, so that the next add creates one.
        rack.E().MP_DoIdleAlg(rack.I());
        state.ResumeTiming();
    }
}

// The baseline of the add: a command that parses, finds a free slot and stops.
void BM_CommandOnFreeSlot(benchmark::State& state)
{
    Rack rack;
    if (!rack.Ok())
        return state.SkipWithError("no instance");
    for (auto _ : state)
        benchmark::DoNotOptimize(rack.Text("{command: remove-child-plugin, slot: 1}"));
}

BENCHMARK(BM_GetChunk)->Arg(0)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetChunk)->Arg(0)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetChunkFresh)->Arg(0)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddChildPlugin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandOnFreeSlot)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/bench_rack_state_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
    ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    mv::mvThread::SetMainThread();
    const int rc = morva_bench::RunWithRatios(
        argc, argv,
        {{"get chunk, 1 child to empty rack", "BM_GetChunk/1", "BM_GetChunk/0"},
         {"get chunk, 8 children to empty rack", "BM_GetChunk/8", "BM_GetChunk/0"},
         {"get chunk, 64 children to empty rack", "BM_GetChunk/64", "BM_GetChunk/0"},
         {"set chunk, 1 child to empty rack", "BM_SetChunk/1", "BM_SetChunk/0"},
         {"set chunk, 8 children to empty rack", "BM_SetChunk/8", "BM_SetChunk/0"},
         {"set chunk, 64 children to empty rack", "BM_SetChunk/64", "BM_SetChunk/0"},
         {"set chunk into a fresh instance, 1 child to empty rack", "BM_SetChunkFresh/1", "BM_SetChunkFresh/0"},
         {"set chunk into a fresh instance, 8 children to empty rack", "BM_SetChunkFresh/8", "BM_SetChunkFresh/0"},
         {"set chunk into a fresh instance, 64 children to empty rack", "BM_SetChunkFresh/64", "BM_SetChunkFresh/0"},
         {"set chunk of 8 children, fresh instance to one holding them", "BM_SetChunkFresh/8", "BM_SetChunk/8"},
         {"set chunk of 64 children, fresh instance to one holding them", "BM_SetChunkFresh/64", "BM_SetChunk/64"},
         {"add-child-plugin to a command with nothing to do", "BM_AddChildPlugin", "BM_CommandOnFreeSlot"}});
    std::filesystem::remove_all(root);
    return rc;
}
