// What the product's chain costs over its children: Corvane3.so as 'QKB8'
// (8 channels in and out) on its factory rack, a block run through the
// shell's process code as `mp-shell process` runs it, against the process
// functions of the rack's hosted children called one after another, each on
// as many aligned channels of its own as it has inputs and outputs. The
// rack's summers and its routing are the chain's own work. Both are timed
// alternately and the fastest batch of each counts (the machine is shared).

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "artist/ArtistChainerBaseAlg.h"
#include "bench/BenchRatio.h"
#include "bench/ChainBench.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

namespace {

class MSProduct {
public:
    MSProduct()
    {
        std::string error;
        if (!m_host.Load(PRODUCT_MODULE, mv::MCFourCC("QKB8"), error))
            return;
        if (E().MP_CreateInstance(I()) != 0)
            return;
        m_host.SetCreated(true);
        m_host.AdoptInstanceChannels();
        E().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), 48000);
        const pc::MCProcessSide::MSStats stats = m_host.ProcessSide()->GetStats();
        m_ok = stats.entries > 0 && stats.refusedRecords == 0 && Channels() == 8;
    }
    bool Ok() const { return m_ok; }
    uint32_t Channels() { return I().m_component_info.m_proc_code_desc.m_num_outputs; }
    pc::MCProcessSide& Side() { return *m_host.ProcessSide(); }
    ArtistChainerBaseAlg& Alg() { return *static_cast<ArtistChainerBaseAlg*>(I().m_algorithm); }
    mv::PluginInstance& I() { return m_host.Instance(); }

private:
    const mv::MShellExports& E() const { return m_host.Exports(); }

    mv::MShellHost m_host;
    bool m_ok = false;
};

// The rack's hosted children: each one's process function and channels.
struct MSChild {
    pc::ProcessFunction function = nullptr;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
};

std::vector<MSChild> HostedChildren(ArtistChainerBaseAlg& alg)
{
    std::vector<MSChild> children;
    for (uint32_t s = 0; s < alg.GetNumSlots(); ++s) {
        cPluginSlot* slot = alg.GetSlot(s);
        CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
        if (element == nullptr || element->IsUtilityElement())
            continue;
        char path[2048] = {};
        element->GetComponentInfo().GetFilePath(path, sizeof path);
        MSChild child;
        child.function = chain_bench::ChildFunction(path, "ChildProcess_GainMix");
        child.inputs = element->GetNumInputs();
        child.outputs = element->GetNumOutputs();
        if (child.function == nullptr)
            return {};
        children.push_back(child);
    }
    return children;
}

void BM_ProductOverChildren(benchmark::State& state)
{
    const auto frames = static_cast<uint32_t>(state.range(0));
    MSProduct product;
    if (!product.Ok())
        return state.SkipWithError("the product's rack did not run");
    const std::vector<MSChild> children = HostedChildren(product.Alg());
    if (children.empty())
        return state.SkipWithError("no hosted children");
    const uint32_t channels = product.Channels();
    chain_bench::MSChannels in(channels, frames, 0.25f), out(channels, frames, 0.0f);
    // The children one after another on one set of channels, each on as many
    // as it has, at unity (a level below, processed again and again in
    // place, would sink into denormals).
    std::vector<chain_bench::MSChildCall> calls;
    uint32_t widest = 0;
    for (const MSChild& child : children) {
        calls.push_back({child.function, chain_bench::GainMixWords(1.0f, 1.0f, 0), child.inputs, child.outputs});
        widest = std::max({widest, child.inputs, child.outputs});
    }
    chain_bench::MSChannels buffers(widest, frames, 0.25f);
    chain_bench::MSDirectChildren direct(std::move(calls), buffers);
    chain_bench::TimeAlternately(
        state, 16, [&] { product.Side().ProcessBlock(in.ConstData(), channels, out.Data(), channels, frames); },
        [&] { direct.Run(frames); },
        "chain", "children");
    state.counters["slots"] = product.Alg().GetNumSlots();
    state.counters["hosted"] = static_cast<double>(children.size());
}

BENCHMARK(BM_ProductOverChildren)->Arg(64)->Arg(512);

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/bench_product_chain_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    std::filesystem::create_directories(root + "/home/Data");
    ::setenv("MORVA_HOME", (root + "/home").c_str(), 1);
    ::setenv("MORVA_CACHE", (root + "/cache").c_str(), 1);
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    mv::mvThread::SetMainThread();
    const int rc = morva_bench::RunWithRatios(
        argc, argv,
        {{"product QKB8 chain/children direct, 64 frames", "BM_ProductOverChildren/64:chain",
          "BM_ProductOverChildren/64:children"},
         {"product QKB8 chain/children direct, 512 frames", "BM_ProductOverChildren/512:chain",
          "BM_ProductOverChildren/512:children"}});
    std::filesystem::remove_all(root);
    return rc;
}
