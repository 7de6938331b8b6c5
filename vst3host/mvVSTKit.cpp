// The kit's entry functions, each guarding its call into the hosted plug-in.

#include "vst3host/mvVSTKit.h"

#include <cstring>
#include <string>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "vst3host/MCVSTEditor.h"
#include "vst3host/MCVSTHostClasses.h"
#include "vst3host/MCVSTModule.h"
#include "vst3host/MCVSTPlugin.h"

namespace mvVSTKit {
namespace {

// Runs `f` and answers its result, or `fallback` without an object or when
// anything is thrown.
template <class R, class F>
R Guarded(MCVSTPlugin* plugin, R fallback, F&& f) noexcept
{
    // Tested outside the try block, so `f` always receives a live reference and needs no null test
    // of its own.
    if (plugin == nullptr)
        return fallback;
    try {
        return f(*plugin);
    } catch (...) {
        return fallback;
    }
}

// The counterpart for calls without a result: a null plug-in or an exception is dropped silently.
// With a null plug-in, output arguments such as FillParamInfo's record keep what the caller put
// there.
template <class F>
void GuardedVoid(MCVSTPlugin* plugin, F&& f) noexcept
{
    if (plugin == nullptr)
        return;
    try {
        f(*plugin);
    } catch (...) {
    }
}

}  // namespace

// Works in three steps: load the module, find the class in its factory, build the plug-in from it.
// Each step that fails leaves its name and a detail in `failure`. The raw pointer returned belongs
// to the caller and has to end in DestroyPlugin, for which MCVSTPluginPtr can be used.
MCVSTPlugin* CreatePlugin(const mvMorvaV14_0_83_84::MorvaComponentInfo& record, MCVSTFailure& failure) noexcept
{
    // Clears what an earlier call left, so a reused object can't report an old step.
    failure = MCVSTFailure();
    try {
        char buffer[mvMorvaV14_0_83_84::MorvaComponentInfo::kPathUnits * 3];
        record.GetFilePath(buffer, sizeof buffer);
        // The path, and below it the class name, are recorded before anything is loaded, so that
        // later failures can say what they concern.
        failure.path = buffer;
        char name[256] = {};
        record.GetPluginName(name, sizeof name);
        failure.className = name;
        MCVSTModuleHandle module = MCVSTModuleRegistry::Instance().AcquireModule(failure.path.c_str());
        // A handle alone is no proof of success: one with an empty path counts as a failed load,
        // and then its own step and error text are reported. Without a handle there is nothing to
        // ask, hence the fixed texts.
        if (!module || module->GetPath().IsEmpty()) {
            failure.step = module ? module->GetLoadStep() : "dlopen";
            failure.detail = "the module did not load: " + (module ? module->GetLoadError() : std::string("no path"));
            return nullptr;
        }
        // Holds a copy, since the list it is picked from ends with the inner block.
        VST3::Hosting::ClassInfo chosen;
        bool found = false;
        {
            // Its reference to the factory goes before the module may.
            const auto classes =
                VST3::Hosting::PluginFactory{Steinberg::IPtr<Steinberg::IPluginFactory>(module->GetFactory())}
                    .classInfos();
            for (const auto& info : classes) {
                // A factory also lists classes of other categories, such as edit controllers,
                // which can carry the same name as the processor. The name is compared exactly and
                // before the id, which saves decoding ids of classes that are out anyway.
                if (info.category() != "Audio Module Class" || info.name() != name)
                    continue;
                mvMorvaV14_0_83_84::MC16BytesID id;
                // The SDK's id is brought into the record's type by way of its text form. An id
                // that does not decode counts as no match, and the first class that agrees in both
                // name and id ends the search.
                if (id.Decode(info.ID().toString().c_str()) && id == record.m_id) {
                    chosen = info;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            char id[64] = {};
            record.m_id.Encode(id, sizeof id);
            failure.step = "class lookup";
            failure.detail = std::string("the module has no audio class of that name with the id ") + id;
            return nullptr;
        }
        MCVSTFailure step;
        // The module handle moves into the plug-in, because the plug-in's code must stay loaded as
        // long as the object exists. The local handle must not be used after this.
        std::unique_ptr<MCVSTPlugin> plugin =
            MCVSTPlugin::Create(chosen, std::move(module), &MCVSTHostClasses::Shared(), step);
        if (!plugin) {
            // Create reports into a separate object, so the path and class name are carried over
            // before that object replaces `failure`.
            step.path = std::move(failure.path);
            step.className = std::move(failure.className);
            failure = std::move(step);
            return nullptr;
        }
        return plugin.release();
    } catch (const std::exception& e) {
        // Only the step and detail are overwritten; a path or class name already recorded stays
        // for the message.
        failure.step = "create";
        failure.detail = std::string("it threw: ") + e.what();
        return nullptr;
    } catch (...) {
        failure.step = "create";
        failure.detail = "it threw";
        return nullptr;
    }
}

// Calls the overload above and turns its failure into one log line, so callers who need the reason
// as data should use that one.
MCVSTPlugin* CreatePlugin(const mvMorvaV14_0_83_84::MorvaComponentInfo& record)
{
    MCVSTFailure failure;
    MCVSTPlugin* plugin = CreatePlugin(record, failure);
    if (plugin == nullptr)
        MORVA_LOG(warning, "VST3 plug-in \"" << failure.className.c_str() << "\" of " << failure.path.c_str()
                                             << " not created: " << failure.Text().c_str());
    return plugin;
}

// Ends the caller's ownership. Copies of the pointer dangle afterwards, including one held in a
// state block that ElementProcess reads, so processing has to stop using it first.
int32_t DestroyPlugin(MCVSTPlugin* plugin)
{
    if (plugin == nullptr)
        return kKitNoObject;
    try {
        delete plugin;  // the module goes with the plug-in's handle, when it was the last
        return kKitOk;
    } catch (...) {
        MORVA_LOG(error, "a VST3 plug-in threw while it was destroyed");
        return kKitNoObject;
    }
}

int32_t Process(MCVSTPlugin* plugin, const MCVSTChannelBuffer* channels, int32_t numInputs, int32_t numSamples,
                int32_t numOutputs, const void* stateBlock, const MCHostTransportInfo* transport)
{
    // kKitOk means that the call came back without throwing; it says nothing about the audio
    // produced.
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) {
        p.Process(channels, numInputs, numSamples, numOutputs, stateBlock, transport);
        return kKitOk;
    });
}

void ElementProcess(const MCVSTChannelBuffer* channels, int32_t numInputs, int32_t numSamples, intptr_t,
                    int32_t numOutputs, int32_t* produced, intptr_t, const void* stateBlock, intptr_t,
                    const MCHostTransportInfo* transport)
{
    // Set before anything can return early, so the frame count is reported even when there is no
    // state block or no plug-in in it.
    if (produced != nullptr)
        *produced = numSamples;
    if (stateBlock == nullptr)
        return;
    MCVSTPlugin* plugin = nullptr;
    // Copying the bytes avoids assuming that the block is aligned for a pointer. A null pointer
    // stored there is caught by Process.
    std::memcpy(&plugin, static_cast<const char*>(stateBlock) + kStatePluginAt, sizeof plugin);
    Process(plugin, channels, numInputs, numSamples, numOutputs, stateBlock, transport);
}

int32_t PrepareProcessing(MCVSTPlugin* plugin, double rate, int32_t block, int32_t inputs, int32_t outputs)
{
    // The plug-in object's own result code passes through unchanged; kKitNoObject is added for a
    // null plug-in or an exception.
    return Guarded(plugin, kKitNoObject,
                   [&](MCVSTPlugin& p) { return p.PrepareProcessing(rate, block, inputs, outputs); });
}

int32_t StopProcessing(MCVSTPlugin* plugin)
{
    return Guarded(plugin, kKitNoObject, [](MCVSTPlugin& p) { return p.StopProcessing(); });
}

int32_t SetSampleRate(MCVSTPlugin* plugin, double rate)
{
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) { return p.SetSampleRate(rate); });
}

int32_t ProcessMidiEvent(MCVSTPlugin* plugin, const mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent& event)
{
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) { return p.ProcessMidiEvent(event); });
}

int32_t GetAuxInputChannelCount(MCVSTPlugin* plugin)
{
    // The fallback is 0 here, so a caller that sizes buffers by the answer gets a usable count
    // instead of a negative error code.
    return Guarded(plugin, 0, [](MCVSTPlugin& p) { return p.GetAuxInputChannelCount(); });
}

int32_t Idle(MCVSTPlugin* plugin)
{
    return Guarded(plugin, kKitNoObject, [](MCVSTPlugin& p) {
        p.Idle();
        return kKitOk;
    });
}

int32_t GetParamCount(MCVSTPlugin* plugin)
{
    return Guarded(plugin, 0, [](MCVSTPlugin& p) { return p.GetParamCount(); });
}

void FillParamInfo(MCVSTPlugin* plugin, MCControlDescription& record)
{
    GuardedVoid(plugin, [&](MCVSTPlugin& p) { p.FillParamInfo(record); });
}

void GetParamValueText(MCVSTPlugin* plugin, int32_t index, double steps, mvMorvaV14_0_83_84::MCFixedStringBase& text)
{
    GuardedVoid(plugin, [&](MCVSTPlugin& p) { p.GetParamValueText(index, steps, text); });
}

void GetParamValueString(MCVSTPlugin* plugin, int32_t index, mvMorvaV14_0_83_84::MCFixedStringBase& text)
{
    GuardedVoid(plugin, [&](MCVSTPlugin& p) { p.GetParamValueString(index, text); });
}

int32_t TextToParamValue(MCVSTPlugin* plugin, int32_t index, const char* text, double& steps)
{
    // With a null plug-in the answer is 0 and `steps` keeps the caller's value.
    return Guarded(plugin, 0, [&](MCVSTPlugin& p) { return p.TextToParamValue(index, text, steps); });
}

void SetParamValue(MCVSTPlugin* plugin, int32_t index, double steps)
{
    GuardedVoid(plugin, [&](MCVSTPlugin& p) { p.SetParamValue(index, steps); });
}

void SetParamValueFromText(MCVSTPlugin* plugin, int32_t index, const char* text)
{
    GuardedVoid(plugin, [&](MCVSTPlugin& p) { p.SetParamValueFromText(index, text); });
}

int32_t SetAutomationRefCon(MCVSTPlugin* plugin, int32_t index, int32_t refCon)
{
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) {
        p.SetAutomationRefCon(index, refCon);
        return kKitOk;
    });
}

int32_t SetBypass(MCVSTPlugin* plugin, bool bypass)
{
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) {
        p.SetBypass(bypass);
        return kKitOk;
    });
}

bool GetBypass(MCVSTPlugin* plugin)
{
    return Guarded(plugin, false, [](MCVSTPlugin& p) { return p.GetBypass(); });
}

int32_t GetLatency(MCVSTPlugin* plugin)
{
    return Guarded(plugin, 0, [](MCVSTPlugin& p) { return p.GetLatency(); });
}

double GetGainReductionDb(MCVSTPlugin* plugin)
{
    return Guarded(plugin, 0.0, [](MCVSTPlugin& p) { return p.GetGainReductionDb(); });
}

void SetHostCallback(MCVSTPlugin* plugin, MCCallBackCommon* callback)
{
    GuardedVoid(plugin, [&](MCVSTPlugin& p) { p.SetHostCallback(callback); });
}

void RedrawEditor(MCVSTPlugin*) {}

int32_t CreateEditor(MCVSTPlugin* plugin)
{
    // Falls back to kKitFailed, where the other editor calls with a result code use kKitNoObject.
    return Guarded(plugin, kKitFailed, [](MCVSTPlugin& p) { return p.CreateEditor(); });
}

int32_t OpenEditor(MCVSTPlugin* plugin, intptr_t parent)
{
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) {
        // Any result but kKitOk is reported as kKitNoObject. After kKitOk the editor is used
        // without a null test, so CreateEditor must not answer kKitOk unless GetEditor has one to
        // give.
        if (p.CreateEditor() != kKitOk)
            return kKitNoObject;
        return p.GetEditor()->Open(parent);
    });
}

int32_t CloseEditor(MCVSTPlugin* plugin)
{
    return Guarded(plugin, kKitNoObject, [](MCVSTPlugin& p) {
        // Deletes the editor instead of just hiding its window. Callers must not keep a pointer to
        // it across this call.
        p.DeleteEditor();
        return kKitOk;
    });
}

bool IsEditorOpen(MCVSTPlugin* plugin)
{
    return Guarded(plugin, false, [](MCVSTPlugin& p) { return p.GetEditor() != nullptr && p.GetEditor()->IsOpen(); });
}

// Each successful read also refreshes the stored rectangle, so the last known size can still be
// given once the editor is gone. `rect` is therefore written even when the answer is kKitFailed;
// only a null plug-in is sure to leave it alone.
int32_t GetViewRect(MCVSTPlugin* plugin, MCViewRect16& rect)
{
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) {
        if (p.GetEditor() == nullptr) {
            rect = p.StoredViewRect();
            return kKitFailed;
        }
        rect = p.GetEditor()->GetUnscaledRect();
        p.StoredViewRect() = rect;
        return kKitOk;
    });
}

int32_t ResizeView(MCVSTPlugin* plugin, MCViewRect16& rect)
{
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) {
        if (p.GetEditor() == nullptr)
            return kKitFailed;
        // kKitOk means an editor was there and nothing was thrown; it does not confirm the size
        // the view ended up with.
        p.GetEditor()->ResizeToRect(rect);
        return kKitOk;
    });
}

bool CheckViewSizeConstraint(MCVSTPlugin* plugin, MCViewRect16& rect)
{
    return Guarded(plugin, false, [&](MCVSTPlugin& p) {
        return p.GetEditor() != nullptr && p.GetEditor()->CheckSizeConstraint(rect);
    });
}

bool IsContentScaleSupported(MCVSTPlugin* plugin)
{
    return Guarded(plugin, false, [](MCVSTPlugin& p) {
        // The live editor's answer is stored as it is read, and without an editor the last stored
        // one is returned.
        if (p.GetEditor() != nullptr)
            p.StoredContentScaleAccepted() = p.GetEditor()->IsContentScaleAccepted();
        return p.StoredContentScaleAccepted();
    });
}

int32_t UpdateContentScale(MCVSTPlugin* plugin, float scale)
{
    return Guarded(plugin, kKitNoObject, [&](MCVSTPlugin& p) {
        if (p.GetEditor() == nullptr)
            return kKitFailed;
        p.GetEditor()->UpdateContentScale(scale);
        return kKitOk;
    });
}

int32_t HandleKeyDown(MCVSTPlugin* plugin, int32_t virtualKey, bool shift, bool control, bool alt)
{
    // 1 stands for a key not handled, so with no plug-in, no editor or an exception the key
    // remains free for the host to use.
    return Guarded(plugin, 1, [&](MCVSTPlugin& p) {
        return p.GetEditor() != nullptr ? p.GetEditor()->HandleKeyDown(virtualKey, shift, control, alt) : 1;
    });
}

}  // namespace mvVSTKit
