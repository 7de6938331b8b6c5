// MP_SetChunk of a rack state of 16 slots with 16 link laws on the artist
// test module. Warm: the same rack read again, so every child is reused.
// Cold (the baseline): a rack of ChildFull and one of ChildMinimal in turn,
// so every read creates 16 new children. Both read 32 slots per iteration;
// the ratio is the cost of a reused slot against a created one.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "artist/ArtistChainerBaseAlg.h"
#include "bench/BenchRatio.h"
#include "bench/artist/ArtistRackChunk.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

constexpr int kSlots = 16;

std::string Laws()
{
    std::string xml = "<link_laws_table>";
    for (int i = 0; i < kSlots; ++i)
        xml += "<link_law src_param='0' trg_slot_id='" + std::to_string(i) +
               "' trg_cntrl_name='Gain' trg_lead_param='0'><src_state_values>0,1000</src_state_values>"
               "<trg_state_values>0,500</trg_state_values></link_law>";
    return xml + "</link_laws_table>";
}

class Chainer {
public:
    Chainer()
    {
        std::string error;
        if (!m_host.Load(ARTIST_TEST_MODULE, mv::MCFourCC("ATst"), error))
            return;
        mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        m_ok = m_host.Exports().MP_CreateInstance(I()) == 0;
        if (m_ok)
            m_host.Exports().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), 48000);
    }
    ~Chainer()
    {
        if (I().m_algorithm != nullptr)
            m_host.Exports().MP_DeleteInstance(I());
    }
    Chainer(const Chainer&) = delete;
    Chainer& operator=(const Chainer&) = delete;
    bool Ok() const { return m_ok; }
    mv::PluginInstance& I() { return m_host.Instance(); }
    // True when the rack read holds every slot with its child and law.
    bool Read(const std::string& chunk)
    {
        if (m_host.Exports().MP_SetChunk(I(), 0, mv::Utils::MCStConstMemObj(chunk.data(), chunk.size())) != 0)
            return false;
        auto& alg = *static_cast<ArtistChainerBaseAlg*>(I().m_algorithm);
        return alg.GetNumSlots() == kSlots && alg.GetLinkLawTable().GetNumLaws() == kSlots;
    }
    void ReleaseWaiting() { static_cast<ArtistChainerBaseAlg*>(I().m_algorithm)->ReleasePendingElements(); }

private:
    mv::MShellHost m_host;
    bool m_ok = false;
};

void PerSlot(benchmark::State& state)
{
    state.counters["time_per_slot"] =
        benchmark::Counter(2 * kSlots, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Run(benchmark::State& state, const std::string& first, const std::string& second)
{
    Chainer chainer;
    if (!chainer.Ok() || !chainer.Read(first))
        return state.SkipWithError("no rack");
    for (auto _ : state) {
        if (!chainer.Read(second) || !chainer.Read(first))
            return state.SkipWithError("a rack was not read");
        chainer.ReleaseWaiting();
    }
    PerSlot(state);
}

void BM_SetChunkWarm(benchmark::State& state)
{
    const std::string full = morva_bench::ArtistRackChunk(kSlots, "ChildFull", "CFul", Laws());
    Run(state, full, full);
}

void BM_SetChunkCold(benchmark::State& state)
{
    Run(state, morva_bench::ArtistRackChunk(kSlots, "ChildFull", "CFul", Laws()),
        morva_bench::ArtistRackChunk(kSlots, "ChildMinimal", "CMin", Laws()));
}

BENCHMARK(BM_SetChunkWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetChunkCold)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/bench_artist_rack_state_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
    ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    mv::mvThread::SetMainThread();
    const int rc = morva_bench::RunWithRatios(
        argc, argv, {{"reused slot to created slot in MP_SetChunk", "BM_SetChunkWarm", "BM_SetChunkCold"}});
    std::filesystem::remove_all(root);
    return rc;
}
