// The product on its factory rack: a change of the level control that
// drives 10 link laws, per law, against a bare control change sent to the
// same children through their proxies; and a monitor switch (a factory
// preset loaded over the rack), per slot, against the same baseline.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include "artist/ArtistChainerBaseAlg.h"
#include "bench/BenchRatio.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// Sets both the number of link laws put in the table and the number of direct changes in the proxy
// benchmark, so the two stay comparable when it is changed.
constexpr int kLaws = 10;
// The XML built in the constructor spells this number out again as src_param='129'; change both
// together, or the level would no longer be the source of the laws.
constexpr uint32_t kLevel = 129;
constexpr uint32_t kMonitor = 56;

// Construction can stop at several points without throwing, so a caller checks Ok() first; Alg()
// and Element() go through the algorithm pointer with no check of their own.
class Product {
public:
    Product()
    {
        std::string error;
        if (!m_host.Load(PRODUCT_MODULE, mv::MCFourCC("QHLS"), error))
            return;
        m_ok = E().MP_CreateInstance(I()) == 0;
        if (!m_ok)
            return;
        E().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), 48000);
        // The level's own law and nine more onto the rack's three children.
        std::string xml = "<link_laws_table>";
        // Law i goes to slot i % 3 under that slot's control name, so of ten laws slot 0 gets four
        // (0, 3, 6, 9) and slots 1 and 2 get three each.
        const char* targets[] = {"Gain", "Output", "Output"};
        for (int i = 0; i < kLaws; ++i)
            xml += "<link_law src_param='129' trg_slot_id='" + std::to_string(i % 3) + "' trg_cntrl_name='" +
                   targets[i % 3] +
                   "' trg_lead_param='0'><src_state_values>0,1000</src_state_values>"
                   "<trg_state_values>0,1000</trg_state_values></link_law>";
        xml += "</link_laws_table>";
        pugi::xml_document doc;
        doc.load_string(xml.c_str());
        // The string has no XML declaration, so the document's first child is the link_laws_table
        // element itself.
        Alg().GetLinkLawTable().ReadFromXML(doc.first_child());
        // The laws' targets: the rack's first three slots hold its children
        // (its summers follow them).
        m_ok = Alg().GetNumSlots() >= 3 && Alg().GetLinkLawTable().GetNumLaws() >= kLaws;
        // With m_ok in the condition, too few slots or laws skip the loop altogether, and the
        // first slot that is empty or holds a utility element ends it.
        for (uint32_t slot = 0; m_ok && slot < 3; ++slot)
            m_ok = Element(slot) != nullptr && !Element(slot)->IsUtilityElement();
    }
    ~Product()
    {
        // A load or creation that left no algorithm has nothing to delete. The body runs before
        // m_host is destroyed, so the exports can still be reached here.
        if (I().m_algorithm != nullptr)
            E().MP_DeleteInstance(I());
    }
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;
    bool Ok() const { return m_ok; }
    const mv::MShellExports& E() const { return m_host.Exports(); }
    mv::PluginInstance& I() { return m_host.Instance(); }
    ArtistChainerBaseAlg& Alg() { return *static_cast<ArtistChainerBaseAlg*>(I().m_algorithm); }
    // Gives null both for a slot that does not exist and for one that holds no element.
    CElementInstance* Element(uint32_t slot)
    {
        cPluginSlot* s = Alg().GetSlot(slot);
        return s != nullptr ? s->GetElement() : nullptr;
    }

private:
    mv::MShellHost m_host;
    bool m_ok = false;
};

void Per(benchmark::State& state, const char* name, int count)
{
    // The library multiplies the count by the iterations, divides by the time and inverts the
    // result, which leaves seconds per item: 10 items over 1000 iterations in 2 ms come out as 200
    // ns.
    state.counters[name] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LevelChangeDrivingLaws(benchmark::State& state)
{
    Product product;
    if (!product.Ok())
        return state.SkipWithError("no product");
    double level = 0;
    for (auto _ : state) {
        // Runs 37, 74 and so on up to 925, then 0 and round again. Each value differs from the one
        // before and stays within the 0 to 1000 the laws map.
        level = level > 900 ? 0 : level + 37;
        benchmark::DoNotOptimize(product.E().MP_SetControllerValue(product.I(), kLevel, level));
    }
    Per(state, "time_per_law", kLaws);
}

void BM_ProxyControlChanges(benchmark::State& state)
{
    Product product;
    if (!product.Ok())
        return state.SkipWithError("no product");
    // Looked up ahead of the loop so that finding the slots is not part of the time.
    CElementInstance* elements[3] = {product.Element(0), product.Element(1), product.Element(2)};
    double level = 0;
    for (auto _ : state) {
        level = level > 900 ? 0 : level + 37;
        // Spreads the changes over the children by the same i % 3 as the laws, and on control 0,
        // the laws' trg_lead_param.
        for (int i = 0; i < kLaws; ++i)
            benchmark::DoNotOptimize(elements[i % 3]->SetControllerValue(0, level));
    }
    Per(state, "time_per_change", kLaws);
}

void BM_MonitorSwitch(benchmark::State& state)
{
    Product product;
    if (!product.Ok())
        return state.SkipWithError("no product");
    double monitor = 0;
    for (auto _ : state) {
        // Starts with 1 and then alternates, so one iteration is one switch and not a switch there
        // and back.
        monitor = monitor == 0 ? 1 : 0;
        benchmark::DoNotOptimize(product.E().MP_SetControllerValue(product.I(), kMonitor, monitor));
    }
    Per(state, "time_per_slot", static_cast<int>(product.Alg().GetNumSlots()));
}

BENCHMARK(BM_LevelChangeDrivingLaws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProxyControlChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonitorSwitch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/bench_product_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    // The directory and the variables below have to be in place before RunWithRatios, since the
    // module is loaded inside the benchmarks.
    std::filesystem::create_directories(root + "/home/Data");
    ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
    ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    mv::mvThread::SetMainThread();
    // Both benchmarks of a ratio do kLaws child control changes per iteration.
    const int rc = morva_bench::RunWithRatios(argc, argv,
                                              {{"product level change over 10 laws to 10 proxy control changes",
                                                "BM_LevelChangeDrivingLaws", "BM_ProxyControlChanges"},
                                               {"monitor switch of the factory rack to 10 proxy control changes",
                                                "BM_MonitorSwitch", "BM_ProxyControlChanges"}});
    std::filesystem::remove_all(root);
    return rc;
}
