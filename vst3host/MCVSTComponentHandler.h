#pragma once
// What a hosted plug-in's controller calls back: edits of its parameters and
// restarts. Reference counted: the controller may keep it beyond the hosted
// object, so the object detaches it instead of deleting it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace mvVSTKit {

class MCVSTAudioProcessor;
class MCVSTPlugin;

class MCVSTComponentHandler final : public Steinberg::Vst::IComponentHandler {
public:
    MCVSTComponentHandler(MCVSTAudioProcessor* processor, MCVSTPlugin* plugin);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++m_refs; }
    Steinberg::uint32 PLUGIN_API release() override;
    // main thread or the plug-in's GUI thread
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    virtual ~MCVSTComponentHandler() = default;

    // The chainer's automation reference of a parameter index; 0 when none.
    int32_t GetRefCon(int32_t index) const;
    void SetRefCon(int32_t index, int32_t refCon);
    // main thread: the hosted object is going; later calls reach nothing.
    void Detach() noexcept;

private:
    std::atomic<Steinberg::uint32> m_refs{1};
    MCVSTAudioProcessor* m_processor;
    MCVSTPlugin* m_plugin;
    std::unordered_map<int32_t, int32_t> m_refcons;
};

}  // namespace mvVSTKit
