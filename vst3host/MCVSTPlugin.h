#pragma once
// One hosted VST3 plug-in: its component, edit controller, component handler
// and audio processor, built from one class of a module's factory.
//
// main thread, except Process (process thread).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "vst3host/MCVSTFailure.h"
#include "vst3host/MCVSTKitTypes.h"
#include "vst3host/MCVSTModule.h"
#include "vst3host/sdk/VST3Hosting.h"

class MCCallBackCommon;
namespace mvMorvaV14_0_83_84::mvMIDI {
class MorvaMidiEvent;
}

namespace mvVSTKit {

class MCVSTAudioProcessor;
class MCVSTComponentHandler;
class MCVSTEditor;

class MCVSTPlugin {
public:
    // The plug-in of that class of the module, initialised and connected;
    // null when a step fails, and `failure` says which (with the SDK's
    // result code; its path and class are the caller's to fill). The
    // plug-in holds the module while it lives.
    static std::unique_ptr<MCVSTPlugin> Create(const VST3::Hosting::ClassInfo& classInfo, MCVSTModuleHandle module,
                                               Steinberg::FUnknown* hostContext, MCVSTFailure& failure);
    MCVSTPlugin(const MCVSTPlugin&) = delete;
    MCVSTPlugin& operator=(const MCVSTPlugin&) = delete;
    ~MCVSTPlugin();

    // Nothing failed when component and controller were made and
    // initialised, else the step that failed.
    MCVSTFailure Initialize(Steinberg::FUnknown* hostContext);
    // Gives the controller the component's state (setComponentState).
    void HandComponentStateToController();
    void Terminate();

    // Parameters: values are counted in steps (stepCount, or 1000 for a
    // continuous parameter).
    int32_t GetParamCount();
    void FillParamInfo(MCControlDescription& record);
    void GetParamValueText(int32_t index, double steps, mvMorvaV14_0_83_84::MCFixedStringBase& text);
    void GetParamValueString(int32_t index, mvMorvaV14_0_83_84::MCFixedStringBase& text);
    int32_t TextToParamValue(int32_t index, const char* text, double& steps);
    void SetParamValue(int32_t index, double steps);
    void SetParamValueFromText(int32_t index, const char* text);
    void SetAutomationRefCon(int32_t index, int32_t refCon);
    void SetBypass(bool bypass);
    bool GetBypass() const noexcept { return m_bypass.load(std::memory_order_relaxed); }
    int32_t GetLatency();
    double GetGainReductionDb();
    int32_t ParamIndexOfId(Steinberg::Vst::ParamID id) const;
    double NormalizedToSteps(Steinberg::Vst::ParamID id, double normalized);
    // restartComponent: main thread at once, any other thread at the next
    // idle; never while a block runs in the plug-in.
    void RequestRestart();
    void RestartProcessing();
    bool IsRestartPending() const noexcept { return m_restart_pending.load(); }
    int32_t GetBypassParamIndex() const noexcept { return m_bypass_param.load(std::memory_order_relaxed); }

    // Processing
    int32_t PrepareProcessing(double rate, int32_t block, int32_t inputs, int32_t outputs);
    int32_t StopProcessing();
    int32_t SetSampleRate(double rate);
    int32_t ProcessMidiEvent(const mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent& event);
    int32_t GetAuxInputChannelCount() const;
    void Idle();
    // process thread
    void Process(const MCVSTChannelBuffer* channels, int32_t numInputs, int32_t numSamples, int32_t numOutputs,
                 const void* stateBlock, const MCHostTransportInfo* transport);

    void SetHostCallback(MCCallBackCommon* callback) noexcept { m_callback = callback; }
    MCCallBackCommon* GetHostCallback() const noexcept { return m_callback; }
    MCVSTModule* GetModule() const noexcept { return m_module.get(); }
    const VST3::Hosting::ClassInfo& GetClassInfo() const noexcept { return m_class_info; }
    Steinberg::IPtr<Steinberg::Vst::IComponent> GetComponent() const { return m_component; }
    Steinberg::IPtr<Steinberg::Vst::IEditController> GetController() const { return m_controller; }
    MCVSTAudioProcessor* GetAudioProcessor() const noexcept { return m_processor.get(); }

    // Editor
    MCVSTEditor* GetEditor() const noexcept { return m_editor.get(); }
    // -1 when the controller offers no editor view.
    int32_t CreateEditor();
    void DeleteEditor();
    MCViewRect16& StoredViewRect() noexcept { return m_view_rect; }
    bool& StoredContentScaleAccepted() noexcept { return m_content_scale_accepted; }

private:
    class ProcessingHold;

    MCVSTPlugin(const VST3::Hosting::ClassInfo& classInfo, MCVSTModuleHandle module);

    // getParameterInfo, refusing a negative stepCount; `steps` is N.
    bool ReadParamInfo(int32_t index, Steinberg::Vst::ParameterInfo& info, double& steps);
    void EditNormalized(Steinberg::Vst::ParamID id, double value);

    // First, so that it goes last: nothing of the module outlives it.
    MCVSTModuleHandle m_module;
    MCCallBackCommon* m_callback = nullptr;  // not owned
    Steinberg::IPtr<MCVSTComponentHandler> m_handler;
    std::unique_ptr<MCVSTAudioProcessor> m_processor;
    VST3::Hosting::ClassInfo m_class_info;
    Steinberg::IPtr<Steinberg::Vst::IComponent> m_component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> m_controller;
    int32_t m_last_latency = -1;
    std::atomic<bool> m_bypass{false};
    std::atomic<int32_t> m_bypass_param{-1};
    std::unordered_map<uint32_t, int32_t> m_param_ids;
    Steinberg::IPtr<MCVSTEditor> m_editor;
    MCViewRect16 m_view_rect;
    bool m_content_scale_accepted = false;
    std::atomic<bool> m_restart_pending{false};
    std::atomic<bool> m_held{false};           // main thread: no block may start
    std::atomic<bool> m_block_running{false};  // process thread: a block is inside the plug-in
};

}  // namespace mvVSTKit
