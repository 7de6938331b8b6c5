// One block through a hosted VST3 plug-in by the kit's process path (queues,
// events, context, buffer copies) against the plug-in's own `process` called
// directly on buffers of its own, at 64 and 512 frames, neither side with a
// parameter change; prints the kit's time as a ratio to the direct call's.
// Then the kit with one change waiting per block, as under automation, over
// the kit without: what a change costs on the process path.

#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "vst3host/MCVSTAudioProcessor.h"
#include "vst3host/MCVSTPlugin.h"
#include "vst3host/mvVSTKit.h"

namespace {

struct Hosted {
    Hosted()
    {
        const std::string path = std::string(MORVA_VST3_DIR) + "/MorvaGain.vst3/Contents/x86_64-linux/MorvaGain.so";
        mvMorvaV14_0_83_84::MorvaComponentInfo record;
        record.m_kind = 2;
        record.SetFilePath(path.c_str());
        record.SetPluginName("Morva Gain");
        record.m_id.Decode("4D6F7276614761696E50726F63000001");
        plugin.reset(mvVSTKit::CreatePlugin(record));
        ok = plugin && mvVSTKit::PrepareProcessing(plugin.get(), 48000.0, 512, 2, 2) == 0;
        for (int i = 0; i < 4; ++i) {
            samples[i].assign(512, 0.25f);
            channels[i] = mvVSTKit::MCVSTChannelBuffer{samples[i].data(), 1};
        }
        state.assign(mvVSTKit::kStateChannelsAt + 16, 0);
        mvVSTKit::MCVSTPlugin* p = plugin.get();
        std::memcpy(state.data(), &p, sizeof p);
        const int32_t indices[4] = {0, 1, 2, 3};
        std::memcpy(state.data() + mvVSTKit::kStateChannelsAt, indices, sizeof indices);
        transport.m_sample_rate = 48000;
        transport.m_channel_count = 2;
        transport.m_flags = mvVSTKit::kTransportPlaying;
    }

    mvVSTKit::MCVSTPluginPtr plugin;
    bool ok = false;
    std::vector<float> samples[4];
    mvVSTKit::MCVSTChannelBuffer channels[4];
    std::vector<uint8_t> state;
    mvVSTKit::MCHostTransportInfo transport;
};

void KitProcess(benchmark::State& st, bool withChange)
{
    Hosted hosted;
    if (!hosted.ok) {
        st.SkipWithError("the gain bundle did not load");
        return;
    }
    const auto frames = static_cast<int32_t>(st.range(0));
    mvVSTKit::MCVSTCachedParamsList& changes = hosted.plugin->GetAudioProcessor()->GetCachedChanges();
    int i = 0;
    for (auto _ : st) {
        // The change is queued by the main thread in a host; here it is
        // queued in the loop, and counted with the block.
        if (withChange)
            changes.AddChange(100, 0, 0.4 + 0.001 * (i++ & 63));
        mvVSTKit::Process(hosted.plugin.get(), hosted.channels, 2, frames, 2, hosted.state.data(), &hosted.transport);
        benchmark::DoNotOptimize(hosted.samples[2].data());
    }
}

void BM_KitProcess(benchmark::State& st) { KitProcess(st, false); }
void BM_KitProcessWithChange(benchmark::State& st) { KitProcess(st, true); }

void BM_DirectProcess(benchmark::State& st)
{
    Hosted hosted;
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor(
        hosted.plugin ? hosted.plugin->GetComponent() : Steinberg::IPtr<Steinberg::Vst::IComponent>());
    if (!hosted.ok || !processor) {
        st.SkipWithError("the gain bundle did not load");
        return;
    }
    const auto frames = static_cast<int32_t>(st.range(0));
    std::vector<float> buffers[6];
    Steinberg::Vst::Sample32* pointers[6];
    for (int c = 0; c < 6; ++c) {
        buffers[c].assign(512, 0.25f);
        pointers[c] = buffers[c].data();
    }
    Steinberg::Vst::AudioBusBuffers ins[2];
    Steinberg::Vst::AudioBusBuffers out;
    ins[0].numChannels = ins[1].numChannels = out.numChannels = 2;
    ins[0].channelBuffers32 = pointers;
    ins[1].channelBuffers32 = pointers + 2;
    out.channelBuffers32 = pointers + 4;
    Steinberg::Vst::ProcessData data;
    data.numSamples = frames;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = ins;
    data.outputs = &out;
    for (auto _ : st) {
        processor->process(data);
        benchmark::DoNotOptimize(buffers[4].data());
    }
}

BENCHMARK(BM_KitProcess)->Arg(64)->Arg(512);
BENCHMARK(BM_KitProcessWithChange)->Arg(64)->Arg(512);
BENCHMARK(BM_DirectProcess)->Arg(64)->Arg(512);

}  // namespace

int main(int argc, char** argv)
{
    return morva_bench::RunWithRatios(
        argc, argv,
        {{"kit / direct process, 64 frames", "BM_KitProcess/64", "BM_DirectProcess/64"},
         {"kit / direct process, 512 frames", "BM_KitProcess/512", "BM_DirectProcess/512"},
         {"kit with a change / kit without, 64 frames", "BM_KitProcessWithChange/64", "BM_KitProcess/64"},
         {"kit with a change / kit without, 512 frames", "BM_KitProcessWithChange/512", "BM_KitProcess/512"}});
}
