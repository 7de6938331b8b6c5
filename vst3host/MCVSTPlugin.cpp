// Making a hosted plug-in, its parameters, bypass, latency, restarts and processing.

#include "vst3host/MCVSTPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "hosting/MCCallBackCommon.h"
#include "platform/morvalib/MUCharacters.h"
#include "platform/morvalib/cALGORITHM.h"
#include "platform/morvalib/mvThread.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/common/memorystream.h"
#include "vst3host/MCVSTAudioProcessor.h"
#include "vst3host/MCVSTComponentHandler.h"
#include "vst3host/MCVSTEditor.h"
#include "vst3host/MCVSTModule.h"
#include "vst3host/sdk/IGainReductionInfo.h"

namespace mvVSTKit {
using namespace Steinberg;
using namespace Steinberg::Vst;
using mvMorvaV14_0_83_84::MCFixedStringBase;

namespace {

// A plug-in's UTF-16 text as 8-bit characters, at most `max` of them.
void Narrow(const TChar* text, size_t units, size_t max, MCFixedStringBase& out)
{
    char buffer[256];
    size_t n = 0;
    for (size_t i = 0; i < units && text[i] != 0 && n < max && n < sizeof buffer - 1; ++i) {
        const char16_t c = static_cast<char16_t>(text[i]);
        // Each UTF-16 unit from 0x80 up becomes one '?', so a character stored as a surrogate pair
        // gives two of them.
        buffer[n++] = c < 0x80 ? static_cast<char>(c) : '?';
    }
    buffer[n] = '\0';
    out.Assign(buffer);
}

void Widen(const char* text, String128 out)
{
    // A null text gives an empty string. Copying stops at 127 units because String128 holds 128
    // and the last is kept for the terminator.
    size_t n = 0;
    for (; text != nullptr && text[n] != '\0' && n < 127; ++n)
        out[n] = static_cast<TChar>(static_cast<unsigned char>(text[n]));
    out[n] = 0;
}

}  // namespace

MCVSTPlugin::MCVSTPlugin(const VST3::Hosting::ClassInfo& classInfo, MCVSTModuleHandle module)
    : m_module(std::move(module)), m_class_info(classInfo)
{
    m_param_ids.reserve(8);
    m_param_ids.max_load_factor(1.0f);
}

// The result and `failure` go together: a failed step returns null with `failure` filled in, and
// the destructor copes with the members not made yet.
std::unique_ptr<MCVSTPlugin> MCVSTPlugin::Create(const VST3::Hosting::ClassInfo& classInfo, MCVSTModuleHandle module,
                                                 FUnknown* hostContext, MCVSTFailure& failure)
{
    std::unique_ptr<MCVSTPlugin> plugin(new MCVSTPlugin(classInfo, std::move(module)));
    failure = plugin->Initialize(hostContext);
    if (failure.Failed())
        return nullptr;  // what was made is terminated by the destructor
    // The controller takes over the component's state before it has a handler, so nothing it
    // reports while doing so comes back through m_handler as an edit.
    plugin->HandComponentStateToController();
    plugin->m_processor = std::make_unique<MCVSTAudioProcessor>(*plugin);
    plugin->m_handler = owned(new MCVSTComponentHandler(plugin->m_processor.get(), plugin.get()));
    if (plugin->m_controller)
        plugin->m_controller->setComponentHandler(plugin->m_handler.get());
    return plugin;
}

// Users go before what they use: the editor is closed while its controller still lives, the
// controller loses the handler, and processing stops before the component is terminated. The null
// checks serve an object whose Initialize failed.
MCVSTPlugin::~MCVSTPlugin()
{
    DeleteEditor();
    if (m_controller)
        m_controller->setComponentHandler(nullptr);
    if (m_processor)
        m_processor->Stop();
    Terminate();
    m_processor.reset();
    // The controller may still hold the handler; it answers nothing from now on.
    if (m_handler)
        m_handler->Detach();
    m_handler = nullptr;
}

namespace {

MCVSTFailure StepFailed(const char* step, tresult rc)
{
    MCVSTFailure failure;
    failure.step = step;
    failure.hasCode = true;
    failure.code = rc;
    return failure;
}

}  // namespace

// The controller is found in one of two ways: the component object itself answers for
// IEditController, or a separate class is created from the id the component names. A component
// that names no class is accepted, so m_controller can be null after success and other methods
// test for it.
MCVSTFailure MCVSTPlugin::Initialize(FUnknown* hostContext)
{
    IPluginFactory* factory = m_module ? m_module->GetFactory() : nullptr;
    if (factory == nullptr) {
        MCVSTFailure failure;
        failure.step = "GetPluginFactory";
        failure.detail = "the module has no factory";
        return failure;
    }
    VST3::Hosting::PluginFactory pluginFactory{IPtr<IPluginFactory>(factory)};
    tresult rc = kResultOk;
    m_component = pluginFactory.createInstance<IComponent>(m_class_info.ID(), &rc);
    if (!m_component)
        return StepFailed("createInstance of the component", rc);
    rc = m_component->initialize(hostContext);
    if (rc != kResultOk)
        return StepFailed("the component's initialize", rc);

    MCVSTFailure failure;
    FUnknownPtr<IEditController> single(m_component);
    if (single) {
        m_controller = single;
    } else {
        TUID controllerId{};
        if (m_component->getControllerClassId(controllerId) == kResultOk) {
            m_controller = pluginFactory.createInstance<IEditController>(VST3::UID::fromTUID(controllerId), &rc);
            // A controller class the factory cannot create is a failure, and
            // there is nothing to initialise.
            if (!m_controller)
                failure = StepFailed("createInstance of the controller", rc);
            else if ((rc = m_controller->initialize(hostContext)) != kResultOk)
                failure = StepFailed("the controller's initialize", rc);
        }
    }

    if (m_component && m_controller) {
        // IConnectionPoint is optional on both sides. The second direction is tried only when the
        // component has accepted the first.
        FUnknownPtr<IConnectionPoint> componentPoint(m_component);
        FUnknownPtr<IConnectionPoint> controllerPoint(m_controller);
        if (componentPoint && controllerPoint) {
            if (componentPoint->connect(controllerPoint) == kResultOk)
                controllerPoint->connect(componentPoint);
        }
    }
    return failure;
}

void MCVSTPlugin::HandComponentStateToController()
{
    // The controller starts from what the processor plays, as VST3 hosts
    // do: its own defaults may differ, and it would show values nobody hears.
    if (!m_component || !m_controller)
        return;
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    if (m_component->getState(stream) != kResultOk)
        return;
    // getState leaves the position behind the bytes it wrote; without this seek the controller
    // would start reading at the end.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    m_controller->setComponentState(stream);
}

// Undoes Initialize in reverse: the connection while both ends still work, then the controller,
// then the component. Both pointers are null afterwards, so a second call does nothing.
void MCVSTPlugin::Terminate()
{
    if (m_component && m_controller) {
        FUnknownPtr<IConnectionPoint> componentPoint(m_component);
        FUnknownPtr<IConnectionPoint> controllerPoint(m_controller);
        if (componentPoint && controllerPoint) {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
    }
    if (m_component) {
        if (m_controller) {
            // One object can be both component and controller, and it must be terminated once, not
            // twice. Only a controller that is a different object gets its own terminate.
            FUnknownPtr<IEditController> single(m_component);
            if (!single || single.get() != m_controller.get())
                m_controller->terminate();
        }
        m_controller = nullptr;
        m_component->terminate();
        m_component = nullptr;
    }
    m_controller = nullptr;
}

int32_t MCVSTPlugin::CreateEditor()
{
    if (m_editor)
        return kKitOk;
    if (!m_controller)
        return kKitFailed;
    m_editor = owned(new MCVSTEditor(m_controller.get()));
    if (!m_editor->HasView()) {
        m_editor = nullptr;
        return kKitFailed;
    }
    return kKitOk;
}

void MCVSTPlugin::DeleteEditor()
{
    if (m_editor)
        m_editor->Close();
    m_editor = nullptr;
}

// ---- parameters ----

bool MCVSTPlugin::ReadParamInfo(int32_t index, ParameterInfo& info, double& steps)
{
    // The gate for the calls that take an index: true means the controller exists, the index is in
    // range and `steps` is at least 1, so callers use m_controller and divide by `steps` without
    // further tests.
    if (!m_controller || index < 0 || index >= m_controller->getParameterCount())
        return false;
    info = ParameterInfo{};
    if (m_controller->getParameterInfo(index, info) != kResultOk)
        return false;
    // A negative count of steps describes no parameter.
    if (info.stepCount < 0)
        return false;
    // A switch with stepCount 1 has positions 0 and 1, so N is 1; a list of five entries has N =
    // 4. A stepCount of 0 means continuous.
    steps = info.stepCount == 0 ? 1000.0 : static_cast<double>(info.stepCount);
    return true;
}

void MCVSTPlugin::EditNormalized(ParamID id, double value)
{
    // A value in steps beyond 0..N would reach the processor's queue as a
    // normalized value beyond 0..1, which no plug-in expects.
    if (std::isnan(value))
        return;
    // NaN has to be gone by now: clamp only compares, comparisons with NaN are false, and it would
    // pass through unchanged. Position 5 of a parameter with N = 4 arrives as 1.25 and leaves as
    // 1.0.
    value = std::clamp(value, 0.0, 1.0);
    m_controller->setParamNormalized(id, value);
    if (m_handler)
        m_handler->performEdit(id, value);
}

int32_t MCVSTPlugin::GetParamCount() { return m_controller ? m_controller->getParameterCount() : 0; }

void MCVSTPlugin::FillParamInfo(MCControlDescription& record)
{
    const int32_t i = record.m_index;
    ParameterInfo info{};
    double steps = 0.0;
    if (!ReadParamInfo(i, info, steps))
        return;
    // Only this line fills the map, so ParamIndexOfId answers -1 for a parameter that has not been
    // described yet.
    m_param_ids[info.id] = i;
    const double n = m_controller->getParamNormalized(info.id);
    record.m_automatable = (info.flags & ParameterInfo::kCanAutomate) != 0;
    record.m_index64 = i;
    record.m_num_states = info.stepCount > 0 ? info.stepCount + 1 : 0;
    // Positions are one more than steps: stepCount 4 gives 5 states and 5 values, a continuous
    // parameter 0 states and 1001 values, numbered 0 to 1000.
    record.m_num_values = info.stepCount == 0 ? 1001 : info.stepCount + 1;
    record.m_plain_value = m_controller->normalizedParamToPlain(info.id, n);
    // Back to the number of steps, 4 or 1000 in those cases; a normalized 0.5 becomes position 2
    // or 500.
    const double m = record.m_num_values - 1;
    record.m_default_steps = m * info.defaultNormalizedValue;
    record.m_current_steps = m * n;
    record.m_automation_ref = m_handler ? m_handler->GetRefCon(i) : 0;
    String128 text{};
    if (m_controller->getParamStringByValue(info.id, m_controller->getParamNormalized(info.id), text) == kResultOk)
        Narrow(text, 128, 31, record.m_value_text);
    Narrow(info.title, 128, 127, record.m_name);
    mvMorvaV14_0_83_84::MCFixedString<31> units;
    Narrow(info.units, 128, 31, units);
    if (mvMorvaV14_0_83_84::MUIsAcceptableCharacters(units.c_str()) == 0)
        record.m_units = units.c_str();
    // The first parameter flagged as bypass is taken and later ones are ignored. It is set at once
    // to the bypass state already asked for, because a SetBypass made before this point could only
    // store its flag.
    if ((info.flags & ParameterInfo::kIsBypass) != 0 && m_bypass_param.load() < 0) {
        m_bypass_param.store(i);
        ParameterInfo again{};
        double againSteps = 0.0;
        if (ReadParamInfo(i, again, againSteps))
            EditNormalized(again.id, (GetBypass() ? 1.0 : 0.0) / againSteps);
    }
    if (info.shortTitle[0] != 0)
        Narrow(info.shortTitle, 128, 31, record.m_short_name);
    else
        Narrow(info.title, 128, 31, record.m_short_name);
}

void MCVSTPlugin::GetParamValueText(int32_t index, double v, MCFixedStringBase& text)
{
    ParameterInfo info{};
    double steps = 0.0;
    if (!ReadParamInfo(index, info, steps))
        return;
    String128 out{};
    // v counts steps while the controller wants 0..1: with N = 4, v = 3 is asked as 0.75. Nothing
    // is set, and `text` stays as it was on a refusal.
    if (m_controller->getParamStringByValue(info.id, v / steps, out) == kResultOk)
        Narrow(out, 128, 23, text);
}

void MCVSTPlugin::GetParamValueString(int32_t index, MCFixedStringBase& text)
{
    ParameterInfo info{};
    double steps = 0.0;
    if (!ReadParamInfo(index, info, steps))
        return;
    String128 out{};
    if (m_controller->getParamStringByValue(info.id, m_controller->getParamNormalized(info.id), out) == kResultOk)
        Narrow(out, 128, 23, text);
}

int32_t MCVSTPlugin::TextToParamValue(int32_t index, const char* text, double& v)
{
    ParameterInfo info{};
    double steps = 0.0;
    if (!ReadParamInfo(index, info, steps))
        return 0;
    String128 wide{};
    Widen(text, wide);
    ParamValue normalized = 0.0;
    if (m_controller->getParamValueByString(info.id, wide, normalized) != kResultOk)
        return 0;
    // A normalized 0.25 is position 250 of a continuous parameter and 1 with N = 4. A negative
    // product leaves the caller's v untouched, though the return is still 1.
    const double value = steps * normalized;
    if (value >= 0.0)
        v = value;
    return 1;
}

void MCVSTPlugin::SetParamValue(int32_t index, double v)
{
    ParameterInfo info{};
    double steps = 0.0;
    if (!ReadParamInfo(index, info, steps))
        return;
    EditNormalized(info.id, v / steps);
}

void MCVSTPlugin::SetParamValueFromText(int32_t index, const char* text)
{
    ParameterInfo info{};
    double steps = 0.0;
    if (!ReadParamInfo(index, info, steps))
        return;
    String128 wide{};
    Widen(text, wide);
    ParamValue normalized = 0.0;
    if (m_controller->getParamValueByString(info.id, wide, normalized) == kResultOk)
        EditNormalized(info.id, normalized);
}

void MCVSTPlugin::SetAutomationRefCon(int32_t index, int32_t refCon)
{
    if (m_handler)
        m_handler->SetRefCon(index, refCon);
}

void MCVSTPlugin::SetBypass(bool bypass)
{
    // Stored before the parameter is looked at: Process reads it for the copying bypass, and
    // FillParamInfo passes it to a bypass parameter found later.
    m_bypass.store(bypass);
    const int32_t param = m_bypass_param.load();
    if (param < 0)
        return;  // the kit bypasses by copying
    ParameterInfo info{};
    double steps = 0.0;
    if (ReadParamInfo(param, info, steps))
        EditNormalized(info.id, (bypass ? 1.0 : 0.0) / steps);
}

int32_t MCVSTPlugin::GetLatency()
{
    // Bypass by copying leaves out the plug-in's delay, so the answer is 0. A plug-in with its own
    // bypass parameter keeps running, and its real latency stands.
    if (GetBypass() && m_bypass_param.load() < 0) {
        if (m_last_latency != 0 && m_callback != nullptr) {
            m_last_latency = 0;
            m_callback->NotifyHost43(0);
        }
        return 0;
    }
    const int32_t latency = m_processor ? m_processor->GetLatencySamples() : 0;
    // m_last_latency starts at -1, so the first answer counts as a change even when it is 0. It is
    // updated only together with a notification; a change seen while m_callback is null is
    // therefore still reported by a later query once a callback is set.
    if (latency != m_last_latency && m_callback != nullptr) {
        m_last_latency = latency;
        m_callback->NotifyHost43(latency);
    }
    return latency;
}

void MCVSTPlugin::RequestRestart()
{
    if (mvMorvaV14_0_83_84::mvThread::IsCurThreadMainThread())
        RestartProcessing();
    else
        m_restart_pending.store(true);  // the next idle on the main thread restarts
}

// Keeps the process thread out of the plug-in while it lives: a block that
// runs is waited for, later ones are silent.
class MCVSTPlugin::ProcessingHold {
public:
    // The flag is raised before the wait, so a block that starts later sees it and turns back, and
    // the wait covers only a block already running. Holds must not nest: the end of an inner one
    // would let blocks in while the outer still counts on silence.
    explicit ProcessingHold(MCVSTPlugin& plugin) : m_plugin(plugin)
    {
        m_plugin.m_held.store(true);
        while (m_plugin.m_block_running.load())
            std::this_thread::yield();
    }
    ~ProcessingHold() { m_plugin.m_held.store(false); }
    ProcessingHold(const ProcessingHold&) = delete;
    ProcessingHold& operator=(const ProcessingHold&) = delete;

private:
    MCVSTPlugin& m_plugin;
};

void MCVSTPlugin::RestartProcessing()
{
    // Cleared before the work, so a request made by another thread during the restart is kept for
    // the next idle instead of being wiped.
    m_restart_pending.store(false);
    if (m_callback == nullptr || !m_processor)
        return;
    int32_t latency = 0;
    {
        // The inner scope ends the hold before the host is notified, so the callback does not
        // prolong the silence.
        ProcessingHold hold(*this);
        latency = m_processor->RestartAndGetLatency();
    }
    if (latency != m_last_latency) {
        m_last_latency = latency;
        m_callback->NotifyHost43(latency);
    }
}

double MCVSTPlugin::GetGainReductionDb()
{
    if (!m_controller)
        return 0.0;
    FUnknownPtr<IGainReductionInfo> info(m_controller);
    return info ? info->getGainReductionValueInDb() : 0.0;
}

int32_t MCVSTPlugin::ParamIndexOfId(ParamID id) const
{
    const auto it = m_param_ids.find(id);
    return it == m_param_ids.end() ? -1 : it->second;
}

double MCVSTPlugin::NormalizedToSteps(ParamID id, double normalized)
{
    ParameterInfo info{};
    double steps = 0.0;
    if (!ReadParamInfo(ParamIndexOfId(id), info, steps))
        return 0.0;
    const double x = steps * normalized;
    // A stepped parameter lands on a whole position: N = 4 and 0.6 give 2.4, so 2. A continuous
    // one keeps its fraction, 0.2505 giving 250.5.
    return info.stepCount != 0 ? std::round(x) : x;
}

// ---- processing ----

int32_t MCVSTPlugin::PrepareProcessing(double rate, int32_t block, int32_t inputs, int32_t outputs)
{
    if (!m_processor)
        return kKitFailed;
    return m_processor->Prepare(rate, block, inputs, outputs) ? kKitOk : kKitFailed;
}

int32_t MCVSTPlugin::StopProcessing()
{
    if (!m_processor)
        return kKitFailed;
    return m_processor->Stop() ? kKitOk : kKitFailed;
}

int32_t MCVSTPlugin::SetSampleRate(double rate)
{
    if (!m_processor || !m_processor->IsPrepared())
        return kKitNoObject;
    return m_processor->SetSampleRate(rate) ? kKitOk : kKitFailed;
}

int32_t MCVSTPlugin::ProcessMidiEvent(const mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent& midi)
{
    if (!m_processor || !m_processor->IsPrepared())
        return kKitFailed;
    // The high half of the status byte is the kind of message and the low half the channel,
    // counted from 0: 0x93 is a note-on for channel 3. The data bytes are cut to 7 bits, which
    // keeps the divisions below within 0..1.
    const uint8_t status = midi.m_bytes[0];
    const int16 channel = static_cast<int16>(status & 0x0F);
    const uint8_t d1 = midi.m_bytes[1] & 0x7F;
    const uint8_t d2 = midi.m_bytes[2] & 0x7F;
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = 0;  // the element gives no block start
    e.flags = Event::kIsLive;
    switch (status & 0xF0) {
    case 0x90:
        e.type = Event::kNoteOnEvent;
        // Mind the field order: here tuning comes before velocity and length, while the note-off
        // takes velocity, note id and then tuning. An id of -1 means that none is given.
        e.noteOn = NoteOnEvent{channel, static_cast<int16>(d1), 0.0f, d2 / 127.0f, 0, -1};
        return m_processor->AddEvent(e) ? kKitOk : kKitFailed;
    case 0x80:
        e.type = Event::kNoteOffEvent;
        e.noteOff = NoteOffEvent{channel, static_cast<int16>(d1), d2 / 127.0f, -1, 0.0f};
        return m_processor->AddEvent(e) ? kKitOk : kKitFailed;
    case 0xB0:
    case 0xD0:
    case 0xE0: {
        // These messages reach the plug-in only as parameter changes. Without a controller, a
        // mapping or an assignment they are dropped and still count as handled.
        if (!m_controller)
            return kKitOk;
        FUnknownPtr<IMidiMapping> mapping(m_controller);
        if (!mapping)
            return kKitOk;
        const int kind = status & 0xF0;
        const CtrlNumber controller = kind == 0xB0   ? static_cast<CtrlNumber>(d1)
                                      : kind == 0xD0 ? static_cast<CtrlNumber>(kAfterTouch)
                                                     : static_cast<CtrlNumber>(kPitchBend);
        ParamID id = 0;
        if (mapping->getMidiControllerAssignment(0, channel, controller, id) != kResultOk)
            return kKitOk;
        // Channel pressure carries its value in the first data byte.
        const double value = kind == 0xB0 ? d2 / 127.0 : kind == 0xD0 ? d1 / 127.0 : (d2 * 128 + d1) / 16383.0;
        // Pitch bend joins two 7-bit halves with the high one in d2: the centre, 64 and 0, is 8192
        // / 16383 or about 0.5, and 127 with 127 gives exactly 1.0.
        m_processor->GetCachedChanges().AddChange(id, 0, value);
        return kKitOk;
    }
    default: return kKitOk;
    }
}

int32_t MCVSTPlugin::GetAuxInputChannelCount() const
{
    return m_processor ? m_processor->GetAuxInputChannelCount() : 0;
}

void MCVSTPlugin::Idle()
{
    if (m_restart_pending.load())
        RestartProcessing();
    if (m_processor)
        m_processor->DeliverOutputChanges();
}

void MCVSTPlugin::Process(const MCVSTChannelBuffer* channels, int32_t numInputs, int32_t numSamples, int32_t numOutputs,
                          const void* stateBlock, const MCHostTransportInfo* transport)
{
    if (!m_processor || stateBlock == nullptr)
        return;
    m_processor->UpdateProcessContext(transport);
    const int32_t aux = m_processor->GetAuxInputChannelCount();
    const auto* indices = reinterpret_cast<const int32_t*>(static_cast<const char*>(stateBlock) + kStateChannelsAt);
    // The indices list the inputs, possibly the side chain, then the outputs. When the transport's
    // channel count equals the side-chain count the outputs follow the inputs directly, otherwise
    // `aux` entries lie between: with 2 inputs and an aux of 2 they start at 2 or at 4.
    int32_t outputsAt = numInputs > 0 ? numInputs : 0;
    if (transport == nullptr || transport->m_channel_count != aux)
        outputsAt += aux;
    const bool copy = GetBypass() && GetBypassParamIndex() < 0;
    // A restart on the main thread holds blocks off meanwhile (seq_cst on
    // both sides: either it sees this block running, or this block sees it).
    m_block_running.store(true);
    // The running flag is cleared on this path too, else the hold would wait for ever. The outputs
    // are zeroed so that they do not play what the buffers held before.
    if (m_held.load()) {
        m_block_running.store(false);
        for (int32_t j = 0; j < numOutputs && channels != nullptr; ++j) {
            const MCVSTChannelBuffer& out = channels[indices[outputsAt + j]];
            for (int32_t k = 0; out.m_samples != nullptr && k < numSamples; ++k)
                out.m_samples[static_cast<ptrdiff_t>(k) * out.m_step] = 0.0f;
        }
        return;
    }
    m_processor->Process(channels, numInputs, numSamples, numOutputs, indices, indices + outputsAt, copy);
    m_block_running.store(false);
}

}  // namespace mvVSTKit
