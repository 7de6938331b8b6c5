#pragma once
// The host kit's entry functions: the only way the rest of the system reaches
// a hosted VST3 plug-in. Each catches whatever is thrown below it and answers
// its fallback value; so does a call without a hosted object.

#include <cstdint>
#include <memory>

#include "vst3host/MCVSTFailure.h"
#include "vst3host/MCVSTKitTypes.h"

class MCCallBackCommon;
namespace mvMorvaV14_0_83_84 {
struct MorvaComponentInfo;
class MCFixedStringBase;
namespace mvMIDI {
class MorvaMidiEvent;
}
}  // namespace mvMorvaV14_0_83_84

namespace mvVSTKit {

class MCVSTPlugin;

// main thread. The audio class of the record's module whose name and id are
// the record's; null when there is none or it cannot be built, and the step
// that failed is logged.
MCVSTPlugin* CreatePlugin(const mvMorvaV14_0_83_84::MorvaComponentInfo& record);
// The same, saying in `failure` which step failed (with the module's path,
// the class name and the SDK's result code) instead of logging it.
MCVSTPlugin* CreatePlugin(const mvMorvaV14_0_83_84::MorvaComponentInfo& record, MCVSTFailure& failure) noexcept;
int32_t DestroyPlugin(MCVSTPlugin* plugin);

// Owns a hosted plug-in for callers that hold one.
struct MCVSTPluginDestroyer {
    void operator()(MCVSTPlugin* plugin) const noexcept { DestroyPlugin(plugin); }
};
using MCVSTPluginPtr = std::unique_ptr<MCVSTPlugin, MCVSTPluginDestroyer>;

// Processing: main thread, except Process (process thread).
int32_t Process(MCVSTPlugin* plugin, const MCVSTChannelBuffer* channels, int32_t numInputs, int32_t numSamples,
                int32_t numOutputs, const void* stateBlock, const MCHostTransportInfo* transport);
// The element's process function: the hosted object is the state block's
// first field; `produced` takes the frame count. process thread.
void ElementProcess(const MCVSTChannelBuffer* channels, int32_t numInputs, int32_t numSamples, intptr_t,
                    int32_t numOutputs, int32_t* produced, intptr_t, const void* stateBlock, intptr_t,
                    const MCHostTransportInfo* transport);
int32_t PrepareProcessing(MCVSTPlugin* plugin, double rate, int32_t block, int32_t inputs, int32_t outputs);
int32_t StopProcessing(MCVSTPlugin* plugin);
int32_t SetSampleRate(MCVSTPlugin* plugin, double rate);
int32_t ProcessMidiEvent(MCVSTPlugin* plugin, const mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent& event);
int32_t GetAuxInputChannelCount(MCVSTPlugin* plugin);
// main thread, from the element's idle: the processor's own parameter
// changes reach the controller.
int32_t Idle(MCVSTPlugin* plugin);

// Parameters, in steps.
int32_t GetParamCount(MCVSTPlugin* plugin);
void FillParamInfo(MCVSTPlugin* plugin, MCControlDescription& record);
void GetParamValueText(MCVSTPlugin* plugin, int32_t index, double steps, mvMorvaV14_0_83_84::MCFixedStringBase& text);
void GetParamValueString(MCVSTPlugin* plugin, int32_t index, mvMorvaV14_0_83_84::MCFixedStringBase& text);
int32_t TextToParamValue(MCVSTPlugin* plugin, int32_t index, const char* text, double& steps);
void SetParamValue(MCVSTPlugin* plugin, int32_t index, double steps);
void SetParamValueFromText(MCVSTPlugin* plugin, int32_t index, const char* text);
int32_t SetAutomationRefCon(MCVSTPlugin* plugin, int32_t index, int32_t refCon);
int32_t SetBypass(MCVSTPlugin* plugin, bool bypass);
bool GetBypass(MCVSTPlugin* plugin);
int32_t GetLatency(MCVSTPlugin* plugin);
double GetGainReductionDb(MCVSTPlugin* plugin);
void SetHostCallback(MCVSTPlugin* plugin, MCCallBackCommon* callback);
void RedrawEditor(MCVSTPlugin* plugin);

// The editor, main thread. A parent is the chainer's native view handle.
int32_t CreateEditor(MCVSTPlugin* plugin);
// Creates the editor on first use; -4 when the plug-in has no editor view.
int32_t OpenEditor(MCVSTPlugin* plugin, intptr_t parent);
int32_t CloseEditor(MCVSTPlugin* plugin);
bool IsEditorOpen(MCVSTPlugin* plugin);
// -1 without an editor (the stored rectangle is copied out).
int32_t GetViewRect(MCVSTPlugin* plugin, MCViewRect16& rect);
int32_t ResizeView(MCVSTPlugin* plugin, MCViewRect16& rect);
bool CheckViewSizeConstraint(MCVSTPlugin* plugin, MCViewRect16& rect);
bool IsContentScaleSupported(MCVSTPlugin* plugin);
int32_t UpdateContentScale(MCVSTPlugin* plugin, float scale);
// The editor's window took a key down: 0 (kResultOk) when the view handled it.
int32_t HandleKeyDown(MCVSTPlugin* plugin, int32_t virtualKey, bool shift, bool control, bool alt);

}  // namespace mvVSTKit
