// A VST3 gain on the SDK's component and controller classes: a separate
// controller class, a main stereo bus and a side-chain bus in, a stereo bus
// out, and the parameters of MorvaVST3Probe.h. Built into several bundles
// by compile definitions (MORVA_VST3_ENTRY_FAILS, MORVA_VST3_ARRANGEMENT_LIES,
// MORVA_VST3_HOSTILE: absurd counts, a process that throws, a controller kept
// with its handler until the module exits; MORVA_VST3_NO_CONTROLLER: names a
// controller class its factory cannot make; MORVA_VST3_SAME_WIDTH: refuses
// mono in with stereo out; MORVA_VST3_MAKER_VENDOR: the maker's own vendor
// name; MORVA_VST3_NO_CLASS_VENDOR: classes that name no vendor, only the
// factory does; MORVA_VST3_STALE_CONTROLLER: a controller that starts from
// another gain than its processor; MORVA_VST3_INIT_FAILS: a component whose
// initialize answers kResultFalse; MORVA_VST3_BROKEN_SIBLING: a second audio
// class that the factory cannot make; MORVA_VST3_SCAN_CRASH, MORVA_VST3_SCAN_HANG: a factory that
// aborts or never answers).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "MorvaVST3Probe.h"
#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/pluginview.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Multiplies the main input by a gain and records in g_probe how the host drove it. The factory
// makes a processor and a separate controller that never call each other: gain and bypass reach
// the controller as a state stream of a double and an int32, and the processor's echo of its gain
// leaves through the output parameter changes. The controller also makes the editor view. Static
// pointers to the current controller and open view, set in initialize and attached, let the
// exported test functions start edits, restarts and resizes; without them those functions answer
// kResultFalse. The probe is one object for the whole module, so its counts add up over instances.
MorvaVST3Probe g_probe{};

#ifdef MORVA_VST3_MAKER_VENDOR
// The maker's own name, whose plug-ins a scan leaves out.
constexpr char8 kVendor[] = "Morva";
#elif defined(MORVA_VST3_NO_CLASS_VENDOR)
constexpr char8 kVendor[] = "Morva Factory";
#else
constexpr char8 kVendor[] = "Morva Labs";
#endif
#ifdef MORVA_VST3_NO_CLASS_VENDOR
constexpr const char8* kClassVendor = "";
#else
constexpr const char8* kClassVendor = kVendor;
#endif

// The gain's normalized start: half the factor MORVA_VST3_TEST_GAIN names
// (0 to 2) when set, else 0.5 (a factor of 1).
double StartGain()
{
    const char* text = std::getenv("MORVA_VST3_TEST_GAIN");
    // "1.5" gives a factor of 1.5 and so a start of 0.75. "3" is out of range and falls back to
    // 0.5, while text that atof cannot read counts as 0 and starts silent.
    const double g = text != nullptr ? std::atof(text) : 1.0;
    return g >= 0.0 && g <= 2.0 ? g / 2.0 : 0.5;
}

// MORVA_VST3_JOURNAL names a file that module entry and exit append to.
void Journal(const char* line)
{
    const char* path = std::getenv("MORVA_VST3_JOURNAL");
    if (path == nullptr || *path == '\0')
        return;
    // Opened in append mode and closed again for each line, so entries from repeated loads follow
    // one another and a line is on file before the caller goes on. A path that cannot be opened
    // drops the line without an error.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

// getClassInfo2 announces these ids, createInstance matches on them, and the processor's
// constructor names the controller's. Hosts find a class again by its id, so a changed id reads as
// a different plug-in.
const TUID kProcessorUID = INLINE_UID(0x4D6F7276, 0x61476169, 0x6E50726F, 0x63000001);
const TUID kControllerUID = INLINE_UID(0x4D6F7276, 0x61476169, 0x6E436F6E, 0x74000002);
#ifdef MORVA_VST3_BROKEN_SIBLING
const TUID kBrokenUID = INLINE_UID(0x4D6F7276, 0x61476169, 0x6E42726B, 0x6E000003);
#endif

// The audio half. The gain is kept normalized from 0 to 1 and doubled only when samples are
// computed. Parameters arrive through process or setState, and buses exist only after initialize
// has succeeded.
class GainProcessor : public Component, public IAudioProcessor {
public:
    // Set in the constructor so that the host can ask for the controller's class before initialize
    // has run.
    GainProcessor() { setControllerClass(FUID::fromTUID(kControllerUID)); }

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        // The base goes first because it takes the host context; if it fails, no bus is added.
        const tresult rc = Component::initialize(context);
        if (rc != kResultOk)
            return rc;
#ifdef MORVA_VST3_INIT_FAILS
        // Leaves after the base has succeeded, so the host sees a failed initialize on a component
        // that has no buses.
        return kResultFalse;
#endif
        // The order of these calls fixes the bus indices: main is input 0 and the side chain input
        // 1, as process and setBusArrangements expect. owned() takes over the reference from new
        // without adding one, so the list frees the bus.
        audioInputs.push_back(
            owned(new AudioBus(STR16("Main In"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
        // Without kDefaultActive the side chain stays off until the host activates it.
        audioInputs.push_back(owned(new AudioBus(STR16("Side Chain"), kAux, 0, SpeakerArr::kStereo)));
        audioOutputs.push_back(
            owned(new AudioBus(STR16("Main Out"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override
    {
        ++g_probe.component_terminates;
        return Component::terminate();
    }

    // Checks every bus before changing one, so a refused request leaves all arrangements as they
    // were. Widths are judged per bus, so mono in with stereo out passes unless
    // MORVA_VST3_SAME_WIDTH is defined.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override
    {
        // The counts must match exactly: two inputs and one output after initialize. A host has to
        // pass an arrangement for the side chain even if it leaves that bus inactive.
        if (numIns != static_cast<int32>(audioInputs.size()) || numOuts != static_cast<int32>(audioOutputs.size()))
            return kResultFalse;
        for (int32 i = 0; i < numIns; ++i)
            if (inputs[i] != SpeakerArr::kStereo && inputs[i] != SpeakerArr::kMono)
                return kResultFalse;
#ifdef MORVA_VST3_SAME_WIDTH
        // Mono to mono or stereo to stereo only.
        if (numIns > 0 && numOuts > 0 && inputs[0] != outputs[0])
            return kResultFalse;
#endif
        for (int32 i = 0; i < numOuts; ++i)
            if (outputs[i] != SpeakerArr::kStereo && outputs[i] != SpeakerArr::kMono)
                return kResultFalse;
        for (int32 i = 0; i < numIns; ++i) {
#ifdef MORVA_VST3_ARRANGEMENT_LIES
            // Answers as if it took them, but its side chain stays stereo.
            if (i == 1)
                continue;
#endif
            // The cast holds because initialize puts nothing but AudioBus objects in these lists.
            static_cast<AudioBus*>(audioInputs.at(i).get())->setArrangement(inputs[i]);
        }
        for (int32 i = 0; i < numOuts; ++i)
            static_cast<AudioBus*>(audioOutputs.at(i).get())->setArrangement(outputs[i]);
        return kResultOk;
    }
    // Reports what each bus holds now, which is how a host can find out whether an accepted
    // setBusArrangements really took effect. An index outside the list leaves arr untouched.
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        BusList& list = dir == kInput ? audioInputs : audioOutputs;
        if (index < 0 || index >= static_cast<int32>(list.size()))
            return kInvalidArgument;
        arr = static_cast<AudioBus*>(list.at(index).get())->getArrangement();
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override
    {
        // process reads and writes channelBuffers32 without looking at the sample size, so this
        // refusal is what keeps 64-bit blocks away from it.
        return size == kSample32 ? kResultOk : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override
    {
        // Nothing from the setup is stored: the gain depends on neither sample rate nor block
        // size.
        return setup.sampleRate > 0 ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API setProcessing(TBool state) override
    {
        // The flag only feeds the blocks_while_stopped count; process renders the same whether it
        // is set or not.
        m_processing.store(state != 0);
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    // Parameters, events and the time position are handled before the check for samples, so a call
    // with no audio still delivers them. The audio part then uses the values just set.
    tresult PLUGIN_API process(ProcessData& data) override
    {
#ifdef MORVA_VST3_HOSTILE
        // A call without samples does not throw, so parameters can still be flushed to this build.
        if (data.numSamples > 0)
            throw std::runtime_error("hostile process");
#endif
        bool gainChanged = false;
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 q = 0; q < changes->getParameterCount(); ++q) {
                IParamValueQueue* queue = changes->getParameterData(q);
                // An empty queue must be skipped, as the last point's index below would be -1.
                if (queue == nullptr || queue->getPointCount() <= 0)
                    continue;
                int32 offset = 0;
                ParamValue value = 0.0;
                // Only the last point counts and it applies to the whole block, without a ramp.
                // With 0.2 at offset 0 and 0.8 at offset 100, every sample of the block is played
                // at 0.8.
                queue->getPoint(queue->getPointCount() - 1, offset, value);
                if (queue->getParameterId() == kMorvaGainParam) {
                    // Holds the number of points in the latest gain queue and is overwritten each
                    // time, not added up.
                    g_probe.gain_points = queue->getPointCount();
                    g_probe.gain_point_value = value;
                    m_gain = value;
                    gainChanged = true;
                } else if (queue->getParameterId() == kMorvaBypassParam) {
                    // A normalized switch has two positions, split at the middle: 0.5 and above
                    // turns bypass on.
                    m_bypass = value >= 0.5;
                }
            }
        }
        // Events are only recorded; they do not change the sound.
        if (IEventList* events = data.inputEvents) {
            for (int32 i = 0; i < events->getEventCount(); ++i) {
                Event e{};
                if (events->getEvent(i, e) == kResultOk) {
                    ++g_probe.events_seen;
                    if (e.type == Event::kNoteOnEvent)
                        g_probe.last_velocity = e.noteOn.velocity;
                }
            }
        }
        // Sends the new gain back as the read-only Echo parameter, in normalized form: 0.75, not
        // the factor 1.5. It happens only when this call carried a gain point, so a gain loaded
        // through setState is not echoed.
        if (gainChanged && data.outputParameterChanges != nullptr) {
            int32 index = 0;
            // index first receives the queue's position and is then reused for the point's
            // position; neither is needed afterwards.
            if (IParamValueQueue* echo = data.outputParameterChanges->addParameterData(kMorvaEchoParam, index))
                echo->addPoint(0, m_gain, index);
        }
        if (data.processContext != nullptr)
            g_probe.project_time_samples = data.processContext->projectTimeSamples;
        // Calls that only carry parameters or events end here and are not counted as blocks.
        if (data.numSamples <= 0 || data.numOutputs < 1)
            return kResultOk;
        if (!m_processing.load())
            ++g_probe.blocks_while_stopped;
        ++g_probe.blocks;
        if (data.numSamples > g_probe.max_block)
            g_probe.max_block = data.numSamples;
        // Looks for any nonzero sample on the side chain and counts the block at most once. The
        // side chain never reaches the output.
        if (data.numInputs > 1) {
            const AudioBusBuffers& aux = data.inputs[1];
            bool signal = false;
            for (int32 c = 0; c < aux.numChannels; ++c)
                for (int32 s = 0; s < data.numSamples; ++s)
                    signal = signal || aux.channelBuffers32[c][s] != 0.0f;
            if (signal)
                ++g_probe.aux_blocks_with_signal;
        }
        const AudioBusBuffers& out = data.outputs[0];
        // A gain of 0.5 gives a factor of 1 and 0.75 gives 1.5. Bypass forces 1 without touching
        // m_gain, so the gain is back when bypass ends.
        const float factor = m_bypass ? 1.0f : static_cast<float>(2.0 * m_gain);
        for (int32 c = 0; c < out.numChannels; ++c) {
            const float* in = nullptr;
            // An output channel with no matching input takes input channel 0, so mono in with
            // stereo out plays the same signal on both sides. With no input channel at all, in
            // stays null and the output is filled with zeros.
            if (data.numInputs > 0 && data.inputs[0].numChannels > 0)
                in = data.inputs[0].channelBuffers32[c < data.inputs[0].numChannels ? c : 0];
            for (int32 s = 0; s < data.numSamples; ++s)
                out.channelBuffers32[c][s] = in ? in[s] * factor : 0.0f;
        }
        return kResultOk;
    }

    // The state: the gain and the bypass flag.
    tresult PLUGIN_API getState(IBStream* state) override
    {
        // Gain as a double, then bypass as an int32, with a fixed byte order. setState and the
        // controller's setComponentState read this same layout, so all three must change together.
        IBStreamer out(state, kLittleEndian);
        return out.writeDouble(m_gain) && out.writeInt32(m_bypass ? 1 : 0) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        IBStreamer in(state, kLittleEndian);
        double gain = 0.0;
        int32 bypass = 0;
        // Reads into locals first, so a short stream or a bad gain leaves the current values
        // alone. Writing the range test as a negated "inside" also refuses NaN, which fails every
        // comparison.
        if (!in.readDouble(gain) || !in.readInt32(bypass) || !(gain >= 0.0 && gain <= 1.0))
            return kResultFalse;
        m_gain = gain;
        m_bypass = bypass != 0;
        return kResultOk;
    }

    // Adds IAudioProcessor to what queryInterface answers and sends reference counting to
    // Component, so that both base interfaces share one count.
    OBJ_METHODS(GainProcessor, Component)
    DEFINE_INTERFACES
    DEF_INTERFACE(IAudioProcessor)
    END_DEFINE_INTERFACES(Component)
    REFCOUNT_METHODS(Component)

private:
    // Normalized; the factor is twice this.
    double m_gain = StartGain();
    bool m_bypass = false;
    // Atomic because a host may switch processing from another thread than the one that calls
    // process.
    std::atomic<bool> m_processing{false};
};

// The editor: records what the host does with it.
class GainView : public CPluginView {
public:
    GainView() : CPluginView(nullptr)
    {
        // The size the view reports until the host gives it another through onSize.
        rect = ViewRect(0, 0, 400, 300);
        ++g_probe.views_created;
        // Stays at 1000 until onSize runs with a frame and stores the host's answer over it.
        g_probe.view_resize_in_on_size = 1000;
    }
    ~GainView() override
    {
        // Covers a view destroyed without removed being called. The comparison keeps an older view
        // from clearing the pointer to a newer one.
        if (s_open == this)
            s_open = nullptr;
    }
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached(void* parent, FIDString type) override
    {
        // A refused window type returns before the count, so view_attached holds accepted calls
        // only.
        if (isPlatformTypeSupported(type) != kResultTrue)
            return kResultFalse;
        ++g_probe.view_attached;
        g_probe.view_parent = parent;
        s_open = this;
        return CPluginView::attached(parent, type);
    }
    tresult PLUGIN_API removed() override
    {
        ++g_probe.view_removed;
        if (s_open == this)
            s_open = nullptr;
        return CPluginView::removed();
    }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override
    {
        // A null frame, which takes the frame away, is passed on but not counted.
        if (frame != nullptr)
            ++g_probe.view_frames_set;
        return CPluginView::setFrame(frame);
    }
    tresult PLUGIN_API onSize(ViewRect* size) override
    {
        ++g_probe.view_on_size;
        g_probe.view_width = size->getWidth();
        g_probe.view_height = size->getHeight();
        if (plugFrame != nullptr) {
            // A plug-in that resizes again while told its size.
            ViewRect again(0, 0, size->getWidth() + 1, size->getHeight());
            // Told 500 x 300, it asks for 501 x 300 before returning and keeps the host's answer.
            // A host that calls onSize from inside resizeView enters this method again with the
            // wider size.
            g_probe.view_resize_in_on_size = plugFrame->resizeView(this, &again);
        }
        // Runs last, so the size the host passed to this call is what the view ends up with.
        return CPluginView::onSize(size);
    }
    tresult PLUGIN_API canResize() override { return kResultTrue; }
    // Takes sizes from 100 x 50 to 2000 x 1000.
    tresult PLUGIN_API checkSizeConstraint(ViewRect* r) override
    {
        // Both ends are included. The rectangle is judged but never adjusted: 99 x 50 is refused,
        // not widened to 100.
        const bool inside =
            r->getWidth() >= 100 && r->getHeight() >= 50 && r->getWidth() <= 2000 && r->getHeight() <= 1000;
        return inside ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API onKeyDown(char16 key, int16 code, int16 modifiers) override
    {
        // Keeps the latest key only, and answers kResultOk for every key, which tells the host the
        // view has used it.
        g_probe.view_key_char = key;
        g_probe.view_key_code = code;
        g_probe.view_key_modifiers = modifiers;
        return kResultOk;
    }

    // Asks the host for a size as a plug-in does on its own, through the frame from setFrame. The
    // view's own size does not change here; that happens when the host calls onSize.
    static int32_t Resize(int32_t width, int32_t height)
    {
        if (s_open == nullptr || s_open->plugFrame == nullptr)
            return kResultFalse;
        ViewRect r(0, 0, width, height);
        return s_open->plugFrame->resizeView(s_open, &r);
    }

private:
    // The view attached last. It holds no reference, so removed and the destructor must clear it.
    static inline GainView* s_open = nullptr;
};

// The parameter half. It keeps its own copy of the values for the host to read and show, and fills
// it from the processor's state in setComponentState.
class GainController : public EditController, public IMidiMapping {
public:
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        const tresult rc = EditController::initialize(context);
        if (rc != kResultOk)
            return rc;
        // The thread that calls initialize stands for the main thread; setParamNormalized compares
        // against it.
        m_thread = std::this_thread::get_id();
#ifdef MORVA_VST3_STALE_CONTROLLER
        // A controller whose own start differs from what the processor plays.
        const double controllerGain = 0.05;
#else
        // Reads the same variable as the processor, so both start at the same gain even before any
        // state is passed.
        const double controllerGain = StartGain();
#endif
        parameters.addParameter(STR16("Gain"), STR16("x2"), 0, controllerGain, ParameterInfo::kCanAutomate,
                                kMorvaGainParam, kRootUnitId, STR16("Gn"));
        parameters.addParameter(STR16("Bypass"), nullptr, 1, 0.0,
                                ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, kMorvaBypassParam);
        // A step count of 3 gives four positions, at 0, 1/3, 2/3 and 1. The processor ignores this
        // parameter.
        parameters.addParameter(STR16("Mode"), nullptr, 3, 0.0, ParameterInfo::kCanAutomate, kMorvaModeParam);
        // A second parameter with the bypass flag, to see which one a host picks. Only the first
        // has an effect in process.
        parameters.addParameter(STR16("Bypass 2"), nullptr, 1, 0.0, ParameterInfo::kIsBypass, kMorvaBypass2Param);
        // Read-only for the user: its value comes from the processor's output changes, by way of
        // the host.
        parameters.addParameter(STR16("Echo"), nullptr, 0, 0.5, ParameterInfo::kIsReadOnly, kMorvaEchoParam);
        // A parameter no host can count steps of.
        ParameterInfo broken{};
        broken.id = kMorvaBrokenParam;
        // Six letters and the closing zero, 7 UTF-16 units in all.
        std::memcpy(broken.title, STR16("Broken"), sizeof(char16_t) * 7);
        broken.stepCount = -1;
        parameters.addParameter(broken);
        // Set last, so Edit and Restart cannot reach a controller whose parameters are incomplete.
        // With several instances, the one initialized last is used.
        s_current = this;
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override
    {
        ++g_probe.controller_terminates;
        // Clears the pointer only if it is this controller's, so ending an older instance leaves a
        // newer one reachable.
        if (s_current == this)
            s_current = nullptr;
        return EditController::terminate();
    }
    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override
    {
        // Only Echo is recorded. Calls from a thread other than initialize's are counted
        // separately as well, then every parameter takes the normal path.
        if (tag == kMorvaEchoParam) {
            ++g_probe.echo_sets;
            if (std::this_thread::get_id() != m_thread)
                ++g_probe.echo_sets_off_main;
            g_probe.echo_value = value;
        }
        return EditController::setParamNormalized(tag, value);
    }
    IPlugView* PLUGIN_API createView(FIDString name) override
    {
        // The host gets the view with its first reference and has to release it. Any name but the
        // editor's gives null.
        return std::strcmp(name, ViewType::kEditor) == 0 ? new GainView : nullptr;
    }
    // The processor's state, as its parameters.
    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        IBStreamer in(state, kLittleEndian);
        double gain = 0.0;
        int32 bypass = 0;
        // Both values are read before either is set, so a short stream changes nothing.
        if (!in.readDouble(gain) || !in.readInt32(bypass))
            return kResultFalse;
        EditController::setParamNormalized(kMorvaGainParam, gain);
        EditController::setParamNormalized(kMorvaBypassParam, bypass ? 1.0 : 0.0);
        return kResultOk;
    }
    // The controller's own state: the mode.
    tresult PLUGIN_API getState(IBStream* state) override
    {
        // The mode exists only in the controller, so it is saved here and not in the processor's
        // state.
        IBStreamer out(state, kLittleEndian);
        return out.writeDouble(getParamNormalized(kMorvaModeParam)) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        IBStreamer in(state, kLittleEndian);
        double mode = 0.0;
        if (!in.readDouble(mode))
            return kResultFalse;
        return EditController::setParamNormalized(kMorvaModeParam, mode);
    }
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber number, ParamID& id) override
    {
        // Maps two controllers on the first event bus to the gain. The channel is ignored, so all
        // channels behave alike, and id is left alone for anything else.
        if (busIndex == 0 && (number == 7 || number == kAfterTouch)) {
            id = kMorvaGainParam;
            return kResultOk;
        }
        return kResultFalse;
    }

#ifdef MORVA_VST3_HOSTILE
    // Claims 1,048,576 parameters although initialize adds six; getParameterInfo refuses every
    // index from 6 up.
    int32 PLUGIN_API getParameterCount() override { return 1 << 20; }
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index >= EditController::getParameterCount())
            return kResultFalse;
        return EditController::getParameterInfo(index, info);
    }
#endif

#ifdef MORVA_VST3_HOSTILE
    // Keeps the first handler it is given and itself alive past terminate.
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override
    {
        // The two counted pointers keep the handler and this controller alive until ModuleExit
        // clears s_kept, which then frees both. Later handlers go to the base but are not kept.
        if (handler != nullptr && !m_kept_handler) {
            m_kept_handler = handler;
            s_kept = this;
        }
        return EditController::setComponentHandler(handler);
    }
    IPtr<IComponentHandler> m_kept_handler;
    static inline IPtr<GainController> s_kept;
#endif

    static int32_t Restart(int32_t flags)
    {
        // componentHandler stays null until the host calls setComponentHandler, so an initialized
        // controller alone is not enough.
        if (s_current == nullptr || s_current->componentHandler == nullptr)
            return kResultFalse;
        return s_current->componentHandler->restartComponent(flags);
    }

    static int32_t Edit(uint32_t id, double value)
    {
        if (s_current == nullptr || s_current->componentHandler == nullptr)
            return kResultFalse;
        IComponentHandler* handler = s_current->componentHandler;
        // beginEdit and endEdit enclose the change as one user gesture, and endEdit follows even
        // if performEdit is refused. Only the host is told; the controller's own value is not set
        // here.
        handler->beginEdit(id);
        const tresult rc = handler->performEdit(id, value);
        handler->endEdit(id);
        return rc;
    }

    OBJ_METHODS(GainController, EditController)
    DEFINE_INTERFACES
    DEF_INTERFACE(IMidiMapping)
    END_DEFINE_INTERFACES(EditController)
    REFCOUNT_METHODS(EditController)

private:
    // Holds no reference; terminate clears it.
    static inline GainController* s_current = nullptr;
    std::thread::id m_thread;
};

// The module's factory: the processor and its controller class.
class Factory final : public IPluginFactory2 {
public:
    virtual ~Factory() = default;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) {
            // The caller receives a counted reference and must release it.
            addRef();
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++m_refs; }
    uint32 PLUGIN_API release() override
    {
        // The count is copied first because m_refs is gone once the object deletes itself.
        const uint32 left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo(kVendor, "", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
#ifdef MORVA_VST3_HOSTILE
    // Claims 2,147,483,647 classes, while getClassInfo2 knows two and answers kInvalidArgument for
    // the rest.
    int32 PLUGIN_API countClasses() override { return 0x7FFFFFFF; }
#elif defined(MORVA_VST3_BROKEN_SIBLING)
    int32 PLUGIN_API countClasses() override { return 3; }
#else
    int32 PLUGIN_API countClasses() override { return 2; }
#endif
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        // Built from getClassInfo2, so the short and the long description of a class cannot
        // differ.
        PClassInfo2 wide{};
        if (getClassInfo2(index, &wide) != kResultOk)
            return kInvalidArgument;
        *info = PClassInfo(wide.cid, wide.cardinality, wide.category, wide.name);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        // The number of branches here has to match countClasses in the ordinary builds.
        if (index == 0)
            *info = PClassInfo2(kProcessorUID, PClassInfo::kManyInstances, kVstAudioEffectClass, "Morva Gain", 0, "Fx",
                                kClassVendor, "1.0.0", "VST 3.7");
        else if (index == 1)
            *info = PClassInfo2(kControllerUID, PClassInfo::kManyInstances, kVstComponentControllerClass,
                                "Morva Gain Controller", 0, "", kClassVendor, "1.0.0", "VST 3.7");
#ifdef MORVA_VST3_BROKEN_SIBLING
        else if (index == 2)
            *info = PClassInfo2(kBrokenUID, PClassInfo::kManyInstances, kVstAudioEffectClass, "Morva Gain Broken", 0,
                                "Fx", kClassVendor, "1.0.0", "VST 3.7");
#endif
        else
            return kInvalidArgument;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        *obj = nullptr;
        FUnknown* made = nullptr;
#ifdef MORVA_VST3_BROKEN_SIBLING
        // This class is listed by getClassInfo2 but refused here.
        if (FUnknownPrivate::iidEqual(cid, kBrokenUID))
            return kNotImplemented;
#endif
        // The class inherits FUnknown along more than one path, so the cast picks one; a direct
        // conversion would be ambiguous.
        if (FUnknownPrivate::iidEqual(cid, kProcessorUID))
            made = static_cast<IAudioProcessor*>(new GainProcessor);
#ifndef MORVA_VST3_NO_CONTROLLER
        else if (FUnknownPrivate::iidEqual(cid, kControllerUID))
#else
        else if (false)
#endif
            made = static_cast<IEditController*>(new GainController);
        if (made == nullptr)
            return kNoInterface;
        // queryInterface adds the caller's reference and release drops the one from new. If the
        // interface is not supported, that release destroys the object and obj brings back nothing
        // usable.
        const tresult rc = made->queryInterface(iid, obj);
        made->release();
        return rc;
    }

private:
    // Starts at 1 for the caller of GetPluginFactory, who owns that reference.
    std::atomic<uint32> m_refs{1};
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
#ifdef MORVA_VST3_ENTRY_FAILS
    Journal("entry-failed");
    return false;
#else
    Journal("entry");
    return true;
#endif
}

__attribute__((visibility("default"))) bool ModuleExit()
{
#ifdef MORVA_VST3_HOSTILE
    // Done here so that the controller and handler go while the module's code is still loaded.
    GainController::s_kept = nullptr;  // releases the handler it kept
#endif
    Journal("exit");
    return true;
}

__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory()
{
#ifdef MORVA_VST3_SCAN_CRASH
    std::abort();  // a module that takes down whoever loads it
#endif
#ifdef MORVA_VST3_SCAN_HANG
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
    // Every call makes a new factory, which the caller must release.
    return new Factory;
}

// Points at the live record inside the module, so it must not be used after the module is
// unloaded.
__attribute__((visibility("default"))) MorvaVST3Probe* MorvaVST3Test_Probe() { return &g_probe; }

__attribute__((visibility("default"))) int32_t MorvaVST3Test_Restart(int32_t flags)
{
    return GainController::Restart(flags);
}

// Acts as a user moving a control in the editor, though no view needs to be open.
__attribute__((visibility("default"))) int32_t MorvaVST3Test_Edit(uint32_t id, double value)
{
    return GainController::Edit(id, value);
}

__attribute__((visibility("default"))) int32_t MorvaVST3Test_ViewResize(int32_t width, int32_t height)
{
    return GainView::Resize(width, height);
}
}
