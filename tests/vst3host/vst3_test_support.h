#pragma once
// Shared by the host kit's tests: component records of the test bundles,
// the bundles' probes, a callback object that records what the kit tells the
// chainer, and a prepared plug-in with real channel buffers.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "children/vst3/MorvaVST3Probe.h"
#include "hosting/MCCallBackCommon.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "vst3host/MCVSTKitTypes.h"
#include "vst3host/MCVSTModule.h"
#include "vst3host/MCVSTPlugin.h"
#include "vst3host/mvVSTKit.h"

namespace vst3_test {

using mvMorvaV14_0_83_84::MorvaComponentInfo;

inline std::string BundleBinary(const std::string& name)
{
    return std::string(MORVA_VST3_DIR) + "/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so";
}

// The component record a scan would make of the gain's audio class.
inline MorvaComponentInfo GainRecord(const std::string& bundle = "MorvaGain", const char* name = "Morva Gain",
                                     const char* id = "4D6F7276614761696E50726F63000001")
{
    MorvaComponentInfo record;
    record.m_kind = 2;
    record.SetFilePath(BundleBinary(bundle).c_str());
    record.SetPluginName(name);
    record.m_id.Decode(id);
    return record;
}

// The record of a bundle's first audio class, as its factory lists it.
inline MorvaComponentInfo FirstAudioClassRecord(const std::string& bundle)
{
    MorvaComponentInfo record;
    record.m_kind = 2;
    const std::string path = BundleBinary(bundle);
    record.SetFilePath(path.c_str());
    auto& registry = mvVSTKit::MCVSTModuleRegistry::Instance();
    if (mvVSTKit::MCVSTModuleHandle module = registry.AcquireModule(path.c_str()); module && module->GetFactory()) {
        VST3::Hosting::PluginFactory factory{Steinberg::IPtr<Steinberg::IPluginFactory>(module->GetFactory())};
        for (const auto& info : factory.classInfos()) {
            if (info.category() == "Audio Module Class") {
                record.SetPluginName(info.name().c_str());
                record.m_id.Decode(info.ID().toString().c_str());
                break;
            }
        }
    }
    return record;
}

inline bool IsLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// The probe of a bundle the kit holds loaded; null when it is not loaded.
inline MorvaVST3Probe* Probe(const std::string& bundle = "MorvaGain")
{
    void* handle = dlopen(BundleBinary(bundle).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    auto probe = reinterpret_cast<MorvaVST3TestProbeFunc>(dlsym(handle, "MorvaVST3Test_Probe"));
    dlclose(handle);
    return probe ? probe() : nullptr;
}

// The plug-in's own edit, as its editor would make it.
inline int32_t PluginEdit(uint32_t id, double value, const std::string& bundle = "MorvaGain")
{
    void* handle = dlopen(BundleBinary(bundle).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1000;
    auto edit = reinterpret_cast<MorvaVST3TestEditFunc>(dlsym(handle, "MorvaVST3Test_Edit"));
    dlclose(handle);
    return edit ? edit(id, value) : -1000;
}

inline int32_t PluginRestart(int32_t flags, const std::string& bundle = "MorvaGain")
{
    void* handle = dlopen(BundleBinary(bundle).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1000;
    auto restart = reinterpret_cast<MorvaVST3TestRestartFunc>(dlsym(handle, "MorvaVST3Test_Restart"));
    dlclose(handle);
    return restart ? restart(flags) : -1000;
}

// What the kit tells the chainer.
class RecordingCallback : public MCCallBackCommon {
public:
    struct Call {
        int32_t selector;
        int64_t a;
        double value;
    };
    int32_t NotifyHost16(int32_t v, double w) override { return Add(16, v, w); }
    int32_t NotifyHost17(int32_t v) override { return Add(17, v, 0); }
    int32_t NotifyHost18(int32_t v) override { return Add(18, v, 0); }
    int32_t NotifyHost43(int32_t v) override { return Add(43, v, 0); }
    int32_t GetHostValueByID(intptr_t id, intptr_t, void*) override { return Add(87, id, 0); }

    int Count(int32_t selector) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.selector == selector;
        return n;
    }
    std::vector<Call> calls;

private:
    int32_t Add(int32_t selector, int64_t a, double value)
    {
        calls.push_back({selector, a, value});
        return 0;
    }
};

// A folder of its own and a journal file the bundles append to.
class Journal {
public:
    Journal()
    {
        char pattern[] = "/tmp/vst3host-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_file = m_dir + "/journal.txt";
        setenv("MORVA_VST3_JOURNAL", m_file.c_str(), 1);
    }
    ~Journal()
    {
        unsetenv("MORVA_VST3_JOURNAL");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Text() const
    {
        std::ifstream in(m_file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string m_dir;
    std::string m_file;
};

// A gain plug-in prepared for stereo at 48 kHz, with four chainer channels
// (inputs 0 and 1, outputs 2 and 3) and a state block naming them.
struct PreparedGain {
    static constexpr int kFrames = 2048;

    explicit PreparedGain(const MorvaComponentInfo& record = GainRecord()) : plugin(mvVSTKit::CreatePlugin(record))
    {
        if (!plugin)
            return;
        mvVSTKit::SetHostCallback(plugin.get(), &callback);
        prepare_rc = mvVSTKit::PrepareProcessing(plugin.get(), 48000.0, 512, 2, 2);
        for (auto& c : samples)
            c.assign(kFrames, 0.0f);
        for (int i = 0; i < 4; ++i)
            channels[i] = mvVSTKit::MCVSTChannelBuffer{samples[i].data(), 1};
        transport.m_sample_rate = 48000;
        transport.m_channel_count = 2;  // the side-chain channels: outputs follow the inputs
        SetIndices({0, 1}, {2, 3});
    }

    void SetIndices(std::vector<int32_t> ins, std::vector<int32_t> outs)
    {
        state.assign(mvVSTKit::kStateChannelsAt, 0);
        mvVSTKit::MCVSTPlugin* p = plugin.get();
        std::memcpy(state.data(), &p, sizeof p);
        for (int32_t v : ins)
            AppendIndex(v);
        for (int32_t v : outs)
            AppendIndex(v);
    }
    void AppendIndex(int32_t v)
    {
        const size_t at = state.size();
        state.resize(at + 4);
        std::memcpy(state.data() + at, &v, 4);
    }

    void FillInputs(float left, float right)
    {
        samples[0].assign(kFrames, left);
        samples[1].assign(kFrames, right);
    }

    // Through the entry; `ElementProcess` goes the element's way, from the state block.
    int32_t Run(int32_t frames, int32_t numInputs = 2, int32_t numOutputs = 2)
    {
        return mvVSTKit::Process(plugin.get(), channels, numInputs, frames, numOutputs, state.data(), &transport);
    }
    int32_t RunAsElement(int32_t frames, int32_t numInputs = 2, int32_t numOutputs = 2)
    {
        int32_t produced = -1;
        mvVSTKit::ElementProcess(channels, numInputs, frames, 0, numOutputs, &produced, 0, state.data(), 0, &transport);
        return produced;
    }

    // Describes every parameter, as the element does when it lists them.
    void DescribeAll()
    {
        for (int32_t i = 0; i < mvVSTKit::GetParamCount(plugin.get()); ++i) {
            mvVSTKit::MCControlDescription d;
            d.m_index = i;
            mvVSTKit::FillParamInfo(plugin.get(), d);
        }
    }

    RecordingCallback callback;
    mvVSTKit::MCVSTPluginPtr plugin;
    int32_t prepare_rc = -100;
    std::vector<float> samples[4];
    mvVSTKit::MCVSTChannelBuffer channels[4];
    std::vector<uint8_t> state;
    mvVSTKit::MCHostTransportInfo transport;
};

}  // namespace vst3_test
