// Link laws on a control change: 64 laws of one control of ArtistTest.so, each
// driving a control of ChildFull in one of 8 slots, evaluated per change; the
// baseline is 64 control changes sent to the same children through their
// proxies. The ratio is the cost of one law against one proxy control change.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include "artist/ArtistChainerBaseAlg.h"
#include "bench/BenchRatio.h"
#include "bench/artist/ArtistRackChunk.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// One iteration covers all 64 laws or all 64 control changes, and PerLaw divides by this same
// number, so both benchmarks must do kLaws operations per iteration.
constexpr int kLaws = 64;
constexpr int kSlots = 8;
// The index into this table is also the control number: the laws write it as trg_lead_param and
// the baseline passes it to SetControllerValue.
const char* const kTargets[] = {"Gain", "Mix"};

class Rack {
public:
    // On an early return m_ok stays false and the benchmarks skip. The component info is filled in
    // before MP_CreateInstance, which receives the instance that holds it.
    Rack()
    {
        std::string error;
        if (!m_host.Load(ARTIST_TEST_MODULE, mv::MCFourCC("ATst"), error))
            return;
        mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        m_ok = E().MP_CreateInstance(I()) == 0;
        if (!m_ok)
            return;
        E().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), 48000);
        std::string xml = "<link_laws_table>";
        // Slots cycle fastest, then the control: law 13 goes to slot 13 % 8 = 5 and control (13 /
        // 8) % 2 = 1, "Mix". The 16 pairs of slot and control thus get four laws each.
        for (int i = 0; i < kLaws; ++i)
            xml += "<link_law src_param='0' trg_slot_id='" + std::to_string(i % kSlots) + "' trg_cntrl_name='" +
                   kTargets[(i / kSlots) % 2] + "' trg_lead_param='" + std::to_string((i / kSlots) % 2) +
                   "'><src_state_values>0,1000</src_state_values><trg_state_values>0,500</trg_state_values>"
                   "</link_law>";
        xml += "</link_laws_table>";
        // The artist chainer's children come from a rack state.
        const std::string chunk = morva_bench::ArtistRackChunk(kSlots, "ChildFull", "CFul", xml);
        m_ok = E().MP_SetChunk(I(), 0, mv::Utils::MCStConstMemObj(chunk.data(), chunk.size())) == 0;
        // A zero result from MP_SetChunk is not enough: a missing child would leave the baseline a
        // null pointer, and a missing law would make the time per law wrong.
        for (int i = 0; i < kSlots; ++i)
            m_ok = m_ok && Element(i) != nullptr;
        m_ok = m_ok && Alg().GetLinkLawTable().GetNumLaws() == kLaws;
    }
    // Tests the algorithm and not m_ok, because m_ok is also false when the instance was created
    // but its rack state was not accepted, and that instance must still be deleted.
    ~Rack()
    {
        if (I().m_algorithm != nullptr)
            E().MP_DeleteInstance(I());
    }
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;
    bool Ok() const { return m_ok; }
    const mv::MShellExports& E() const { return m_host.Exports(); }
    mv::PluginInstance& I() { return m_host.Instance(); }
    // The cast is unchecked, so call this only once MP_CreateInstance has succeeded.
    ArtistChainerBaseAlg& Alg() { return *static_cast<ArtistChainerBaseAlg*>(I().m_algorithm); }
    // Null when the slot does not exist or holds no child.
    CElementInstance* Element(int slot)
    {
        const uint32_t index = static_cast<uint32_t>(slot);
        cPluginSlot* s = Alg().GetSlot(index);
        return s != nullptr ? s->GetElement() : nullptr;
    }

private:
    mv::MShellHost m_host;
    bool m_ok = false;
};

// The inverted rate gives seconds per law: an iteration of 6.4 microseconds over 64 laws reads as
// 100 ns.
void PerLaw(benchmark::State& state)
{
    state.counters["time_per_law"] =
        benchmark::Counter(kLaws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LawsOfOneControl(benchmark::State& state)
{
    Rack rack;
    if (!rack.Ok())
        return state.SkipWithError("no rack");
    double level = 0;
    for (auto _ : state) {
        // Runs 37, 74 up to 925, then 0 and again, so each change brings a new value within the
        // laws' source range of 0 to 1000.
        level = level > 900 ? 0 : level + 37;
        // Control 0 is the src_param of every law in the rack. Its new state is set and sent
        // before the laws are applied, and both steps are timed.
        rack.Alg().SendAndFreeBuffers(rack.Alg().UpdateParamState(0, level, false), 0, true);
        rack.Alg().GetLinkLawTable().ApplyLawsOfControl(0);
    }
    PerLaw(state);
}

void BM_ProxyControlChanges(benchmark::State& state)
{
    Rack rack;
    if (!rack.Ok())
        return state.SkipWithError("no rack");
    // Looked up before the timed loop, so that finding the slots is not measured. The rack's
    // constructor has checked that none is null.
    CElementInstance* elements[kSlots];
    for (int i = 0; i < kSlots; ++i)
        elements[i] = rack.Element(i);
    double level = 0;
    for (auto _ : state) {
        level = level > 900 ? 0 : level + 37;
        // Visits the same slots and controls in the same order as the laws. Half the level matches
        // their map of 0..1000 to 0..500: 925 becomes 462.5.
        for (int i = 0; i < kLaws; ++i)
            benchmark::DoNotOptimize(elements[i % kSlots]->SetControllerValue((i / kSlots) % 2, level / 2));
    }
    PerLaw(state);
}

// main finds the two results by these function names, so a rename must be made there too.
BENCHMARK(BM_LawsOfOneControl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProxyControlChanges)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // A writable array, since mkdtemp replaces the XXXXXX in place.
    char pattern[] = "/tmp/bench_laws_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
    ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    // Comes after the environment is set and before the benchmarks build their racks, which load
    // the module.
    mv::mvThread::SetMainThread();
    const int rc = morva_bench::RunWithRatios(
        argc, argv, {{"one link law to one proxy control change", "BM_LawsOfOneControl", "BM_ProxyControlChanges"}});
    std::filesystem::remove_all(root);
    return rc;
}
