#pragma once
// cALGORITHM: the framework's algorithm base. One object per plug-in
// instance, created by MP_CreateInstance and owned by the PluginInstance. It
// keeps the controls (one real-world value, one state and one change mark per
// setup A and B), the setups, the chunk framing, the meters, the process
// semaphore, the process buffers, the host callback, the GUIs by name, the
// plug-in values and information, and the text-command entry. Derived
// algorithms override the virtual hooks.
//
// Threads: everything runs on the main thread unless marked; the process
// semaphore is what the shell holds around changes to the process code.
//
// Result codes used here: 0 success; kParamOutOfRange (-19) a control or
// parameter index out of range; kNotOffered (-25) a function this algorithm
// does not offer; kBadArgument (-1) a null or unusable argument; the chunk
// and text-command codes below.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <pugixml.hpp>

#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/ExecCallBack.h"
#include "platform/morvalib/MCIOPortRecord.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/MeterManager.h"
#include "platform/morvalib/MorvaAPI3Internal.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/mvThread.h"

namespace YAML {
class Node;
}

namespace mvMorvaV14_0_83_84 {

namespace XML {
class CXMLElement;
}
namespace mvGS {
class MCGraphicStreamBinaryWriter;
}

class CStandardGUI_X;
class CDrawable;
namespace Preset {
class CPresetInfo;
class CPresetsManager;
}  // namespace Preset
class MCGraphDataBase;
class MCPluginRedisReporter;
struct MTResContainerType;
struct PluginInstance;

// --- records of the exported interface that reach the algorithm ---

// Processor family and host OS of native process code (host selectors 64, 65).
enum ProcessorType : int32_t { kProcessorAny = -1, kProcessor56k = 0, kProcessorPPC = 1, kProcessorX86 = 2 };
enum EOSType : int32_t { kOSAny = -1, kOSWindows = 0, kOSMac = 1, kOSLinux = 2 };

namespace mvMIDI {
// One MIDI event as the shell hands it over.
class MorvaMidiEvent {
public:
    uint32_t m_struct_size = sizeof(MorvaMidiEvent);
    int32_t m_sample_offset = 0;  // within the current block
    uint8_t m_bytes[4] = {};      // status, data 1, data 2, unused
    uint32_t m_length = 0;        // bytes used in m_bytes
};
}  // namespace mvMIDI

namespace MPAPI_1 {
// DSP placement request of the older interface; the shell fills it.
struct LocateInfo {
    uint32_t m_struct_size = sizeof(LocateInfo);
    int32_t m_processor_index = -1;
    int32_t m_num_processors = 0;
    int32_t m_reserved = 0;
};
}  // namespace MPAPI_1

// Sound buffer, extern record and native-shell record of MP_PreScan.
struct MorvaSoundBuf {
    float* m_samples = nullptr;
    uint32_t m_num_samples = 0;
    uint32_t m_num_channels = 0;
};
struct ExternStruct {
    uint64_t m_words[4] = {};
};
struct sNativeShellInfo {
    uint32_t m_struct_size = sizeof(sNativeShellInfo);
    uint32_t m_flags = 0;
};

// Setups A and B; the four-character codes the exports use for them.
enum : uint32_t { kSetupA = 0, kSetupB = 1, kNumSetups = 2 };
inline constexpr MCFourCC kSetupCodeA{"setA"};
inline constexpr MCFourCC kSetupCodeB{"setB"};

enum class EPluginSetup : int32_t { kDefault = 0 };

// --- controls ---

// Scale of one control: how its real-world value maps onto its state. A
// continuous control has states 0 .. 1000, a control of n states 0 .. n - 1.
class MCParam_Base {
public:
    enum class EScale : int32_t { kLinear = 0, kLog = 1, kToggle = 2 };
    static constexpr double kContinuousMaxState = 1000.0;

    // lo < hi; step 0 means continuous. Refused (false, unchanged) otherwise.
    bool SetScaleLin(double lo, double hi, double step = 0.0);
    // 0 < lo < hi.
    bool SetScaleLog(double lo, double hi);
    // n >= 1 states; real-world values 0 .. n - 1.
    bool SetScaleToggle(int32_t numStates);

    EScale GetScale() const noexcept { return m_scale; }
    // The number of states; 0 for a continuous control.
    int32_t GetScaleToggle() const noexcept { return m_scale == EScale::kToggle ? m_num_states : 0; }
    double GetMinRealWorld() const noexcept { return m_lo; }
    double GetMaxRealWorld() const noexcept { return m_hi; }
    double GetStep() const noexcept { return m_step; }
    double GetMaxState() const noexcept;

    // Both clamp into range; a non-finite input gives the lowest value.
    double RealWorldToState(double real) const noexcept;
    double StateToRealWorld(double state) const noexcept;

private:
    EScale m_scale = EScale::kLinear;
    double m_lo = 0.0;
    double m_hi = 1.0;
    double m_step = 0.0;
    int32_t m_num_states = 0;
};

// What a control carries beside its values; the framework's meter controls
// carry a meter (its peak) or a meter with a clip indicator.
class MCParamExtension {
public:
    virtual ~MCParamExtension();
};
class MCParamExtensionMeter : public MCParamExtension {
public:
    ~MCParamExtensionMeter() override;
    double GetPeak() const noexcept { return m_peak; }
    void SetPeak(double peak) noexcept { m_peak = peak; }
    void ResetPeak() noexcept { m_peak = 0.0; }

private:
    double m_peak = 0.0;
};
class MCParamExtensionMeterWithClip : public MCParamExtensionMeter {
public:
    ~MCParamExtensionMeterWithClip() override;
    bool IsClipped() const noexcept { return m_clip; }
    void SetClip(bool clip) noexcept { m_clip = clip; }
    void ResetClip() noexcept { m_clip = false; }

private:
    bool m_clip = false;
};

struct sCONTROL_PARAM : MCParam_Base {
    struct SetupValue {
        double m_real = 0.0;
        double m_state = 0.0;
        bool m_changed = false;  // tells the GUI to redraw the control
        bool m_disabled = false;
        MCFixedString<127> m_value_string;  // set by SetValueString; empty means "use the display function"
    };

    MCFixedString<127> m_name;
    MCFixedString<31> m_units;
    MCFixedString<63> m_display_function{"DisplayRealWorldValue"};
    double m_default_real = 0.0;
    std::vector<std::string> m_state_names;  // texts of the states of a toggle
    SetupValue m_setups[kNumSetups];
    int64_t m_ref_con1 = 0;
    int64_t m_ref_con2 = 0;
    int32_t m_midi_control_id = -1;
    std::shared_ptr<MCGraphDataBase> m_graph;
    std::shared_ptr<MCParamExtension> m_extension;
    int32_t m_meter_state[2] = {0, -1};  // the meter's two state words

    void SetValueString(uint32_t setup, const char* text);
    void SetGraphDataObject(std::shared_ptr<MCGraphDataBase> graph) { m_graph = std::move(graph); }
    bool ResizeGraph(unsigned int n);
    void UpdateDisabledMode(uint32_t setup, bool disabled);
    // Stores the value in a setup, the state its scale gives, and the change mark.
    void SetRealWorldValueAt(uint32_t setup, double real);
    void SetStateAt(uint32_t setup, double state);
};

// Writes the text of a control's value.
using DisplayFunction = std::function<void(const sCONTROL_PARAM& param, double real, MCFixedStringBase& out)>;

// Link groups of the controls; not used by this system beyond their flag.
class MCLinkGroups {
public:
    MCLinkGroups(std::vector<sCONTROL_PARAM>& params, EPluginSetup setup) noexcept : m_params(params), m_setup(setup) {}
    bool IsEnabled() const noexcept { return m_enabled; }
    void SetEnabled(bool enabled) noexcept { m_enabled = enabled; }
    EPluginSetup GetPluginSetup() const noexcept { return m_setup; }
    size_t GetNumParams() const noexcept { return m_params.size(); }

private:
    std::vector<sCONTROL_PARAM>& m_params;
    EPluginSetup m_setup;
    bool m_enabled = false;
};

// One preset load: a flag per control in control order (1: the control
// keeps the values it has) and the states the preset holds for the active
// setup (fewer than the controls when the preset holds fewer).
struct MCPresetLoad {
    std::vector<int32_t> m_flags;
    std::vector<double> m_values;
};

// --- the algorithm ---

class cALGORITHM {
public:
    using BUFFER_HEADER = MPAPI_PROCESS_MEMORY::BUFFER_HEADER;

    enum : int32_t {
        kBadArgument = -1,
        kParamOutOfRange = mvMorvaV14_0_83_84::kParamOutOfRange,
        kNotOffered = mvMorvaV14_0_83_84::kNotOffered,
    };

    // Chunk result codes.
    enum : int32_t {
        kChunkNotXML = mvMorvaV14_0_83_84::kChunkNotXML,  // the bytes are not one well-formed XML document
        kChunkBadFormat =
            mvMorvaV14_0_83_84::kChunkBadFormat,  // not a chunk of ours, another version, or a setup missing
        kChunkNoMemory = mvMorvaV14_0_83_84::kChunkNoMemory,
        kChunkWriteFailed = mvMorvaV14_0_83_84::kChunkWriteFailed,  // serialising failed
    };
    // Text-command result codes.
    enum : int32_t {
        kTextCommandNoText = mvMorvaV14_0_83_84::kTextCommandNoText,            // null text
        kTextCommandBadDocument = mvMorvaV14_0_83_84::kTextCommandBadDocument,  // an empty document
        kTextCommandRejected =
            mvMorvaV14_0_83_84::kTextCommandRejected,  // the handler met a key or value it could not read
        kTextCommandFailed = mvMorvaV14_0_83_84::kTextCommandFailed,  // any other failure inside the handler
    };

    enum class EChunkXMLBackEnd : int32_t { kDOM = 0, kPugiXML = 1 };

    // Root element and version of our chunk (see cALGORITHM_Chunk.cpp).
    static constexpr const char* kChunkRootName = "MorvaAlgChunk";
    static constexpr int32_t kChunkFormatVersion = 1;

    // info: the instance's component; resources: its attached algorithm
    // resource container (not owned; may be null).
    cALGORITHM(const MorvaComponentInfo& info, MTResContainerType* resources);
    virtual ~cALGORITHM();
    cALGORITHM(const cALGORITHM&) = delete;
    cALGORITHM& operator=(const cALGORITHM&) = delete;

    // After construction: BuildSlotLayout, then InitChildComponents; 0 when usable.
    int32_t FinishCreate();
    // Before the destructor: ReleaseChildInstances and the GUIs. Idempotent.
    void Dispose();

    // --- identity ---
    const MorvaComponentInfo& GetCD() const noexcept { return m_component_info; }
    MTResContainerType* GetResContainer() const noexcept { return m_resources; }
    MCFixedString<63> GetAlgName() const;
    MCFourCC GetAlgType() const noexcept { return MCFourCC(m_component_info.m_type_code); }
    MCFourCC GetAlgSubType() const noexcept { return MCFourCC(m_component_info.m_component_code); }
    uint32_t GetInstanceIndex() const noexcept { return m_instance_index; }
    MCPluginRedisReporter* GetReporter() const noexcept { return m_reporter; }
    void SetReporter(MCPluginRedisReporter* reporter) noexcept { m_reporter = reporter; }

    // --- channels ---
    uint32_t GetNumInputs() const noexcept { return m_num_inputs; }
    uint32_t GetNumOutputs() const noexcept { return m_num_outputs; }
    uint32_t GetNumSideChainInputs() const noexcept { return m_num_side_chain_inputs; }
    void SetNumInputs(uint32_t n) noexcept { m_num_inputs = n; }
    void SetNumOutputs(uint32_t n) noexcept { m_num_outputs = n; }
    void SetNumSideChainInputs(uint32_t n) noexcept { m_num_side_chain_inputs = n; }
    virtual uint32_t GetNumOfSideChainChannels() { return m_num_side_chain_channels; }
    void SetNumOfSideChainChannels(uint32_t n) noexcept { m_num_side_chain_channels = n; }

    // --- controls ---
    size_t GetNumParams() const noexcept { return m_params.size(); }
    // Appends a control; both setups start at its default. Returns its index.
    size_t AddParam(const sCONTROL_PARAM& param);
    sCONTROL_PARAM* GetParam(size_t index) noexcept;
    const sCONTROL_PARAM* GetParam(size_t index) const noexcept;
    std::vector<sCONTROL_PARAM>& GetParams() noexcept { return m_params; }
    // -1 when no control has that name.
    int32_t FindParamByName(const char* name) const noexcept;
    // Values of the active setup; 0.0 for an index out of range.
    double GetParamRealWorld(size_t index) const noexcept;
    double GetParamState(size_t index) const noexcept;
    double RealWorldToState(size_t index, double real) const noexcept;
    double StateToRealWorld(size_t index, double state) const noexcept;
    // Set a control in the active setup, mark it and run ControlChangedSelf;
    // the caller owns the returned chain. Null for an index out of range.
    BUFFER_HEADER* UpdateParamState(size_t index, double state, bool notifyHost);
    BUFFER_HEADER* UpdateParamRealWorld(size_t index, double real);
    // Resets a control to its default (the framework's reset of a control);
    // defaultValue carries the default real value. Derived algorithms reset
    // controls that belong together.
    virtual BUFFER_HEADER* SetParamResetState(size_t index, double& defaultValue);
    // The control's value text in the active setup (kept text, else its display function).
    int32_t GetParamValueString(size_t index, MCFixedStringBase& text) const;
    // The text of the value that a state would give.
    int32_t TranslateParam(size_t index, double state, MCFixedStringBase& text) const;
    MCGraphDataBase* GetParamGraphData(size_t index) const noexcept;
    bool IsParamChanged(size_t index, uint32_t setup) const noexcept;
    void ClearParamChanged(size_t index, uint32_t setup) noexcept;

    // Named display functions; built in: "DisplayRealWorldValue" (number and
    // units), "DisplayRealWorldString" (state name of a toggle, else the
    // number), "DisplayOnOff". A registered name replaces a built-in one.
    void RegisterDisplayFunction(const char* name, DisplayFunction function);
    const DisplayFunction* FindDisplayFunction(const char* name) const;

    // Host-facing control operations (states).
    virtual int32_t SetControllerValue(uint32_t control, double state);
    // Like SetControllerValue, but the caller gets the chain instead of it being sent.
    virtual BUFFER_HEADER* SetControllerValueBuf(uint32_t control, double state);
    virtual int32_t GetControlState(int32_t control, double& state);
    // At most length bytes into buffer, NUL-padded; not terminated when the name fills them all.
    virtual int32_t GetControlNameOfLength(int32_t control, int32_t length, char* buffer);
    virtual int32_t TranslateController(uint32_t control, double state, MCFixedStringBase& text);
    // A number in the control's real-world units, or the name of one of its
    // states; the state goes into state. The GUI name is not used here.
    virtual int32_t TranslateTextToControlState(int32_t control, const char* text, double& state, const char* guiName);
    virtual int32_t SetAutomationRefCons(int32_t control, int64_t refCon1, int64_t refCon2);
    virtual int32_t SetControlHighlightInfo(uint32_t control, const char* guiName, bool hasPort, bool showColours);
    virtual int32_t NotifyAutomation(size_t index);
    // The user holds (Touch) or lets go (Release) of a control: the host
    // keeps its automation from fighting the edit meanwhile.
    int32_t Touch(size_t index);
    int32_t Release(size_t index);
    bool IsParamTouched(size_t index) const noexcept;
    // Null for a control without one, or an index out of range.
    MCParamExtension* GetParamExtension(size_t index) const noexcept;

    // --- setups ---
    uint32_t GetActiveSetup() const noexcept { return m_active_setup; }
    uint32_t GetPassiveSetup() const noexcept { return m_active_setup == kSetupA ? kSetupB : kSetupA; }
    // 0, or kBadArgument (nothing changes) for a setup other than A and B.
    virtual int32_t ChangeActiveSetup(int32_t setup);
    // The active setup's values onto the other setup.
    virtual void CopySetup();
    // Every control of the active setup is shown again.
    void RefreshAllParams() noexcept { MarkAllParamsChanged(m_active_setup); }
    // The name the user sees for a setup; empty for a setup other than A and B.
    MCFixedString<127> GetSetupName(uint32_t setup) const;
    void SetSetupName(uint32_t setup, const char* name);
    // Tells the framework's listeners of a setup's name; this stand-in has
    // no listener of its own.
    virtual void Broadcaster(uint32_t /*setup*/, const MCFixedStringBase& /*name*/) {}

    // --- state of the instance ---
    uint32_t GetSampleRate() const noexcept { return m_sample_rate; }
    void SetSampleRate(uint32_t rate) noexcept { m_sample_rate = rate; }
    // 0 or kBadArgument for rate 0; then ChangeSampleRateSelf's result.
    virtual int32_t ChangeSampleRate(uint32_t rate);
    bool GetBypass() const noexcept { return m_bypass; }
    BUFFER_HEADER* SetBypass(bool bypass);
    bool GetMute() const noexcept { return m_mute; }
    int32_t SetMute(bool mute);
    bool GetProcessActive() const noexcept { return m_process_active; }
    void SetProcessActive(bool active) noexcept { m_process_active = active; }
    int32_t TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart, int32_t loopEnd);
    bool IsPlaying() const noexcept { return m_playing; }
    int32_t MidiProcessInput(mvMIDI::MorvaMidiEvent& event);
    double GetNoiseRatio() const noexcept { return m_noise_ratio; }
    int32_t SetNoiseRatio(double ratio);

    // --- host ---
    // The host's callback and reference, as MP_InitAlgToHardware gives them.
    void SetExecCallBack(ExecCallBackType callback, int64_t refcon) noexcept;
    ExecCallBackType GetExecCallBack() const noexcept { return m_exec_callback; }
    int64_t GetExecRefCon() const noexcept { return m_exec_refcon; }
    // The callback's result; 0 when there is none.
    int32_t CallHost(int32_t selector, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0);
    bool IsNative() const noexcept { return m_is_native; }
    bool IsNetShell() const noexcept { return m_is_net_shell; }
    void SetHostKind(bool native, bool netShell) noexcept;
    static bool IsCurThreadMainThread() noexcept { return mvThread::IsCurThreadMainThread(); }

    // --- process code ---
    int32_t InitProcessCode();
    int32_t InitData();
    int32_t InitInstanceData();
    // The caller owns the returned chains.
    BUFFER_HEADER* InitAlg(bool all);
    virtual BUFFER_HEADER* UpdateDSPCoefs(bool all);
    virtual BUFFER_HEADER* ResetAudioBuffers();
    virtual int32_t CallProcessSideAlloc() { return 0; }
    int32_t PreScanData(MorvaSoundBuf* buffers, int32_t a, int32_t b, char* c, char* d, ExternStruct* e,
                        sNativeShellInfo* info);
    virtual int32_t Locate(MPAPI_1::LocateInfo* info, int32_t* a, int32_t* b);
    // No native process code of its own: size 0 and kNotOffered.
    size_t GetNSProcessSize(ProcessorType processor, EOSType os) const noexcept;
    int32_t RetrieveNSProcessCode(ProcessorType processor, EOSType os, char* destination) const noexcept;
    virtual int32_t SetChainerInputsOffset(int32_t offset, uint32_t port);
    virtual int32_t SetChainerOutputsOffset(int32_t offset, uint32_t port);
    virtual int32_t SetChainerSideChainOffset(int32_t offset, uint32_t port);
    // The port records: the main inputs, then the side-chain inputs; the
    // outputs. Made with the counts the algorithm is created with; null when
    // there are none. InitProcessCode numbers them through InitIOStreams.
    MCIOPortRecord* GetPointerToInputs() noexcept;
    MCIOPortRecord* GetPointerToOutputs() noexcept;
    uint32_t GetNumInputPorts() const noexcept { return static_cast<uint32_t>(m_input_ports.size()); }
    uint32_t GetNumOutputPorts() const noexcept { return static_cast<uint32_t>(m_output_ports.size()); }
    virtual int32_t GetEqCurveData(const float* frequencies, uint32_t count, float* out);
    int32_t LoadSetupFromBuffer(int32_t* buffer, MCFourCC code, int32_t size);

    // Coefficients: one block of process words per setup.
    void SetNumCoefs(uint32_t count);
    uint32_t GetNumCoefs() const noexcept { return static_cast<uint32_t>(m_coefs[0].size()); }
    static constexpr uint32_t GetCoefSize() noexcept { return MPAPI_PROCESS_MEMORY::kWordSize; }
    // Null for a setup or index out of range.
    uint32_t* GetPointerToCoef(uint32_t setup, uint32_t index) noexcept;

    // External process buffers that the framework reserves for the algorithm
    // (numbers 0 .. kNumExternalBuffers - 1): size in words, offset, address.
    // A record buffer holds capacity = size in bytes / GetProcessRecordSize().
    static constexpr uint32_t kNumExternalBuffers = 10;
    struct MSExternalBuffer {
        int32_t m_capacity = 0;  // records
        uint32_t m_offset = 0;
        void* m_address = nullptr;
    };
    // A zero descriptor for a number out of range.
    MSExternalBuffer GetExternalBuffer(uint32_t number) const noexcept;
    void SetExternalBufferSize(uint32_t number, uint32_t words) noexcept;
    uint32_t GetExternalBufferSize(uint32_t number) const noexcept;
    // Bytes of one process record in a record buffer.
    static constexpr int32_t GetProcessRecordSize() noexcept { return 68; }
    // Owner of the algorithm's process memory.
    uint32_t GetBufferID() const noexcept { return m_instance_index; }
    // One empty record at `at`; its size in bytes.
    static int32_t WriteEmptyProcessRecord(void* at) noexcept;
    // The host information handed on to hosted children: 16 bytes and a value.
    struct MSHostInfo {
        uint8_t m_bytes[16] = {};
        double m_value = 0.0;
    };
    static_assert(sizeof(MSHostInfo) == 24);
    const MSHostInfo& GetHostInfo() const noexcept { return m_host_info; }
    void SetHostInfo(const MSHostInfo& info) noexcept { m_host_info = info; }

    // Process buffers; every one made, sent or freed is journaled.
    BUFFER_HEADER* NewBuffer(int32_t kind, uint32_t processId, int32_t memoryType, uint32_t offset, uint32_t count,
                             void* address);
    static BUFFER_HEADER* ChainBufs(BUFFER_HEADER* a, BUFFER_HEADER* b) noexcept;
    // Hands the chain to the process side (the journal records each buffer
    // with its words) and, with freeAfter, frees it. Null is accepted.
    void SendAndFreeBuffers(BUFFER_HEADER* chain, uint32_t flags, bool freeAfter);
    // The host's answer to the last chain sent: 0, or kProcessThreadHeld
    // while the process thread stays inside an older chain. Main thread.
    int32_t GetProcessBuffersAnswer() const noexcept { return m_process_buffers_answer; }
    const MPAPI_PROCESS_MEMORY::MCProcessBufferJournal& GetBufferJournal() const noexcept { return m_journal; }
    MPAPI_PROCESS_MEMORY::MCProcessBufferJournal& GetBufferJournal() noexcept { return m_journal; }

    // Held by the shell around changes to the process code (re-entrant; a
    // release by a thread that does not hold it changes nothing).
    mvThread::ThreadMutexInited* GetProcessSemaphoreIDPtr() noexcept { return &m_process_semaphore; }
    // Serialises preset loads coming from text commands.
    mvThread::ThreadMutexInited& GetPresetLoadMutex() noexcept { return m_preset_load_mutex; }

    // --- presets ---
    // Made on first use, owned by the algorithm; null only when memory runs out.
    Preset::CPresetsManager* GetPresetsManager() noexcept;
    // A preset's chunk read as a preset load: FillPresetLoadFlags chooses
    // the controls that keep their values, then PostLoadFromPreset follows
    // a chunk that was read. The chunk's result, else PostLoadFromPreset's.
    int32_t LoadFromPreset(const Preset::CPresetInfo& info, const Utils::MCStConstMemObj& chunk);
    virtual int32_t PostLoadFromPreset(const Preset::CPresetInfo& /*info*/, bool /*flag*/) { return 0; }

    // --- meters ---
    MCMeterManager& GetMeterManager() noexcept { return m_meters; }

    // --- chunks ---
    virtual int32_t GetChunk(uint32_t chunkType, Utils::MCStMemObj& out, bool specific);
    virtual int32_t GetChunkSize(uint32_t chunkType, bool specific, size_t& size);
    virtual uint32_t GetNumChunks() { return 1; }
    // Reads exactly in's bytes (trailing NUL bytes are ignored); on failure
    // nothing of the algorithm changes.
    virtual int32_t SetChunk(uint32_t chunkType, const Utils::MCStConstMemObj& in);
    EChunkXMLBackEnd GetChunkXMLBackEnd() const noexcept { return m_chunk_back_end; }
    void SetChunkXMLBackEnd(EChunkXMLBackEnd backEnd) noexcept { m_chunk_back_end = backEnd; }

    // State writers and readers of the algorithm. A writer gets the element
    // of one setup's state; a reader gets it with the chunk's root and the
    // setup it belongs to, once for setup A and once for setup B.
    virtual int32_t WriteAlgStateToXML(XML::CXMLElement* state);
    virtual int32_t WriteAlgStateToXMLNode(pugi::xml_node state);
    virtual int32_t ReadAlgStateFromXML(const XML::CXMLElement* state, const XML::CXMLElement* root, uint32_t setup);
    virtual int32_t ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup);

    // --- text commands ---
    // A YAML (or JSON) document, parsed and handed to HandleTextCommand, or to
    // HandleTextCommandWithReply when reply is given. Never throws.
    int32_t TextCommand(const char* text, Utils::MCStMemObj* reply);
    virtual int32_t HandleTextCommand(const YAML::Node& command);
    virtual int32_t HandleTextCommandWithReply(const YAML::Node& command, Utils::MCStMemObj& reply);

    // --- GUIs by name (owned) ---
    CStandardGUI_X* GetGUIPtr(const char* name) const;
    // Takes gui; a different GUI already under that name is destroyed, and
    // null removes the name. With a null name gui is destroyed.
    void SetGUIPointer(const char* name, CStandardGUI_X* gui);
    void SetGUIPointer(const char* name, std::unique_ptr<CStandardGUI_X> gui);
    void DisposeGuiAndRemoveFromMap(const char* name);
    std::vector<std::string> GetGUINames() const;
    // The look every menu of the algorithm is made with.
    void SetMenuCustomization(const PluginViewManager::MCMenuCreationOptions& style) { m_menu_style = style; }
    const PluginViewManager::MCMenuCreationOptions& GetMenuCustomization() const noexcept { return m_menu_style; }
    virtual CStandardGUI_X* CreateGUI(MTResContainerType* guiResources, const char* name);
    // CreateGUI, name, InitGui from (type, id), FinishCreate, register, OnGUICreated.
    int32_t CreateGuiAndAddToMap(MTResContainerType* guiResources, const char* name, const char* resType,
                                 uint16_t resId);
    virtual int32_t CreateAdditionalGUIs() { return 0; }
    // Disposes every GUI but "Primary"; 0.
    int32_t DisposeAdditionalGUIs();
    virtual int32_t OnGUICreated(CStandardGUI_X* /*gui*/) { return 0; }
    // A control of a class the framework does not know, made for the GUI
    // whose description names it; none for a class the algorithm does not make.
    virtual std::unique_ptr<CDrawable> CreateCustomControl(CStandardGUI_X* parent, const char* type);

    // --- graph data ---
    int32_t GetGraphDataAsGraphicStream(mvGS::MCGraphicStreamBinaryWriter& writer);
    int32_t GetGraphDataAsGraphicStreamForControl(size_t control, mvGS::MCGraphicStreamBinaryWriter& writer);
    virtual int32_t GetGraphDataAsGraphicStreamForControl(size_t control, mvGS::MCGraphicStreamBinaryWriter& writer,
                                                          size_t subIndex);
    virtual int32_t GetGraphDataAsGraphicStreamAll(size_t control, mvGS::MCGraphicStreamBinaryWriter& writer);

    // --- plug-in values by key ---
    bool GetPluginValue_bool(const char* key, bool defaultValue) const;
    int32_t GetPluginValue_int32_t(const char* key, int32_t defaultValue) const;
    double GetPluginValue_double(const char* key, double defaultValue) const;
    float GetPluginValue_float(const char* key, float defaultValue) const;
    // 0, or kBadArgument when the key has no text value (value unchanged).
    int32_t GetPluginValue_c_str(const char* key, MCFixedStringBase& value) const;
    int32_t SetPluginValue_bool(const char* key, bool value);
    int32_t SetPluginValue_int32_t(const char* key, int32_t value);
    int32_t SetPluginValue_uint32_t(const char* key, uint32_t value);
    int32_t SetPluginValue_int64_t(const char* key, int64_t value);
    int32_t SetPluginValue_uint64_t(const char* key, uint64_t value);
    int32_t SetPluginValue_float(const char* key, float value);
    int32_t SetPluginValue_double(const char* key, double value);
    int32_t SetPluginValue_c_str(const char* key, const char* value);
    int32_t SetPluginValue_generic(const char* key, const void* data, size_t size);
    int32_t SetPluginValue_genericMemObj(const char* key, const Utils::MCStMemObj& data);
    bool HasPluginValue(const char* key) const;
    // Copies the stored bytes (a binary or text value) when they fit in size;
    // kBadArgument for no such value or a buffer that is too small.
    int32_t GetPluginValueBinary(const char* key, void* data, size_t size) const;
    int32_t GetPluginValueStr(const char* key, MCFixedStringBase& text) const;
    int32_t SetPluginValueBinary(const char* key, const void* data, size_t size);
    int32_t SetPluginValueStr(const char* key, const char* text);

    // --- plug-in information by four-character code ---
    // Known: 'cont', 'aCon', 'gCon' (number of controls), 'Metr' (number of
    // meters), 'inpu' and 'outp' (numbers of inputs and outputs), 'IfrN' (index of the control named by the C string
    // whose address is the index argument). Otherwise what a SetPluginInfo_* stored under the code and index, or
    // kNotOffered.
    virtual int32_t GetPluginInfo_uint32_t(uint32_t id, uint32_t& value, int64_t index);
    virtual int32_t GetPluginInfo_int32_t(uint32_t id, int32_t& value, int64_t index);
    virtual int32_t GetPluginInfo_size_t(uint32_t id, size_t& value, int64_t index);
    virtual int32_t GetPluginInfo_double(uint32_t id, double& value, int64_t index);
    virtual int32_t GetPluginInfo_bool(uint32_t id, bool& value, int64_t index);
    virtual int32_t GetPluginInfo_struct(uint32_t id, void* value, int64_t index);
    virtual int32_t GetPluginInfo_MCFixedString(uint32_t id, MCFixedStringBase& value, int64_t index);
    virtual int32_t SetPluginInfo_bool(uint32_t id, bool value, int64_t index);
    virtual int32_t SetPluginInfo_c_str(uint32_t id, const char* value, int64_t index);
    virtual int32_t SetPluginInfo_int32_t(uint32_t id, int32_t value, int64_t index);
    virtual int32_t SetPluginInfo_uint32_t(uint32_t id, uint32_t value, int64_t index);
    virtual int32_t SetPluginInfo_struct(uint32_t id, void* value, int64_t index);

    // --- JSON-RPC ---
    virtual int32_t AddPluginSpecificAPI3Functions(MorvaAPI3MethodTable& /*table*/) { return 0; }
    virtual int32_t LoadFactoryPresetByIndex(uint64_t /*index*/) { return kNotOffered; }
    virtual int32_t LoadFactoryPresetByName(const char* /*name*/) { return kNotOffered; }
    // Values kept for the host's queries (JSON-RPC).
    struct MSHostState {
        bool m_offline = false;
        bool m_can_control_daw_mixer = false;
        bool m_monitoring = false;
        double m_track_volume = 0.0;
        MCFixedString<255> m_track_name;
    };
    MSHostState& GetHostState() noexcept { return m_host_state; }

    // --- defaults of the base ---
    virtual MCLinkGroups* CreateLinkGroups();
    virtual bool IsLinkGroupsEnabled();
    virtual void SetLinkGroupsEnabled(bool enabled);
    virtual void MarkPendingFlag() { m_pending_flag = true; }
    bool IsPendingFlagMarked() const noexcept { return m_pending_flag; }
    virtual MCFixedString<255> GetInternalPresetsName() { return MCFixedString<255>(); }
    virtual int32_t DoIdle(int16_t argument);

protected:
    // Hooks for derived algorithms.
    virtual BUFFER_HEADER* ControlChangedSelf(size_t index) = 0;
    virtual int32_t BuildSlotLayout() { return 0; }
    virtual int32_t InitChildComponents() { return 0; }
    virtual void ReleaseChildInstances() {}
    virtual void BypassChangedSelf() {}
    virtual int32_t ChangeSampleRateSelf() { return 0; }
    virtual int32_t NoiseRatioChanged() { return 0; }
    virtual int32_t ProcessMidiSelf(mvMIDI::MorvaMidiEvent& /*event*/) { return 0; }
    virtual BUFFER_HEADER* GetInitBufs() { return nullptr; }
    // Runs before a preset load sets the controls; all flags start at 0.
    virtual int32_t FillPresetLoadFlags(MCPresetLoad& /*load*/) { return 0; }
    // Places the ports on their channels; 0 when done.
    virtual int32_t InitIOStreams() { return 0; }
    // The three arguments are passed on unchanged from the framework's caller.
    virtual BUFFER_HEADER* GetUpdateAllBufs(int64_t /*a*/, int64_t /*b*/, int64_t /*c*/) { return nullptr; }
    virtual int32_t DoPeriodicTasks(int64_t /*a*/, int64_t /*b*/, int64_t /*c*/) { return 0; }

private:
    using PluginValue = std::variant<bool, int64_t, uint64_t, double, std::string, std::vector<uint8_t>>;

    bool IsValidParam(size_t index) const noexcept { return index < m_params.size(); }
    // Every GUI, each out of the registry before it is destroyed.
    void DestroyGUIs() noexcept;
    const PluginValue* FindPluginValue(const char* key) const;
    int32_t StorePluginValue(const char* key, PluginValue value);
    template <typename T>
    bool NumericPluginValue(const char* key, T& out) const;
    const PluginValue* FindPluginInfo(uint32_t id, int64_t index) const;
    int32_t StorePluginInfo(uint32_t id, int64_t index, PluginValue value);
    void MarkAllParamsChanged(uint32_t setup) noexcept;

    // Chunk framing (cALGORITHM_Chunk.cpp).
    int32_t WriteChunkText(uint32_t chunkType, bool specific, std::string& out);
    int32_t WriteChunkDOM(uint32_t chunkType, bool specific, std::string& out);
    int32_t WriteChunkPugi(uint32_t chunkType, bool specific, std::string& out);
    int32_t ReadChunkDOM(const char* data, size_t size);
    int32_t ReadChunkPugi(const char* data, size_t size);
    // Both setups; in a preset load the controls the flags keep are left out.
    void ApplyLoadedParamStates(const std::vector<double> (&states)[kNumSetups]);
    std::vector<double> CollectParamStates(uint32_t setup) const;

    MorvaComponentInfo m_component_info;
    MTResContainerType* m_resources = nullptr;
    MCPluginRedisReporter* m_reporter = nullptr;  // owned by the PluginInstance
    uint32_t m_instance_index = 0;

    uint32_t m_num_inputs = 0;
    uint32_t m_num_outputs = 0;
    uint32_t m_num_side_chain_inputs = 0;
    uint32_t m_num_side_chain_channels = 0;
    std::vector<MCIOPortRecord> m_input_ports;
    std::vector<MCIOPortRecord> m_output_ports;

    std::vector<sCONTROL_PARAM> m_params;
    std::vector<size_t> m_touched;
    std::map<std::string, DisplayFunction> m_display_functions;
    uint32_t m_active_setup = kSetupA;
    MCFixedString<127> m_setup_names[kNumSetups];
    uint32_t m_preset_loads = 0;  // LoadFromPreset calls under way
    EPluginSetup m_plugin_setup = EPluginSetup::kDefault;
    std::unique_ptr<MCLinkGroups> m_link_groups;
    PluginViewManager::MCMenuCreationOptions m_menu_style;
    bool m_pending_flag = false;

    uint32_t m_sample_rate = 48000;
    bool m_bypass = false;
    bool m_mute = false;
    bool m_process_active = false;
    bool m_playing = false;
    bool m_recording = false;
    bool m_cycle_active = false;
    int32_t m_loop_start = 0;
    int32_t m_loop_end = 0;
    double m_noise_ratio = 0.0;

    ExecCallBackType m_exec_callback = nullptr;
    int64_t m_exec_refcon = 0;
    bool m_is_native = true;
    bool m_is_net_shell = false;

    std::vector<uint32_t> m_coefs[kNumSetups];
    uint32_t m_external_buffer_words[kNumExternalBuffers] = {};
    MSHostInfo m_host_info;
    MPAPI_PROCESS_MEMORY::MCProcessBufferJournal m_journal;
    int32_t m_process_buffers_answer = 0;
    mvThread::ThreadMutexInited m_process_semaphore;
    mvThread::ThreadMutexInited m_preset_load_mutex;
    MCMeterManager m_meters;

    EChunkXMLBackEnd m_chunk_back_end = EChunkXMLBackEnd::kPugiXML;

    std::unique_ptr<Preset::CPresetsManager> m_presets_manager;
    std::map<std::string, std::unique_ptr<CStandardGUI_X>> m_guis;
    std::map<std::string, PluginValue> m_plugin_values;
    std::map<std::pair<uint32_t, int64_t>, PluginValue> m_plugin_info;
    MSHostState m_host_state;
    bool m_disposed = false;
};

// The framework's free plug-in information functions: each forwards to the
// instance's algorithm; kBadArgument when the record holds none.
int32_t GetPluginInfo_uint32_t(PluginInstance& instance, uint32_t id, uint32_t& value, int64_t index);
int32_t GetPluginInfo_int32_t(PluginInstance& instance, uint32_t id, int32_t& value, int64_t index);
int32_t GetPluginInfo_size_t(PluginInstance& instance, uint32_t id, size_t& value, int64_t index);
int32_t GetPluginInfo_double(PluginInstance& instance, uint32_t id, double& value, int64_t index);
int32_t GetPluginInfo_bool(PluginInstance& instance, uint32_t id, bool& value, int64_t index);
int32_t GetPluginInfo_struct(PluginInstance& instance, uint32_t id, void* value, int64_t index);
int32_t GetPluginInfo_MCFixedString(PluginInstance& instance, uint32_t id, MCFixedStringBase& value, int64_t index);
int32_t SetPluginInfo_bool(PluginInstance& instance, uint32_t id, bool value, int64_t index);
int32_t SetPluginInfo_c_str(PluginInstance& instance, uint32_t id, const char* value, int64_t index);
int32_t SetPluginInfo_int32_t(PluginInstance& instance, uint32_t id, int32_t value, int64_t index);
int32_t SetPluginInfo_uint32_t(PluginInstance& instance, uint32_t id, uint32_t value, int64_t index);
int32_t SetPluginInfo_struct(PluginInstance& instance, uint32_t id, void* value, int64_t index);

}  // namespace mvMorvaV14_0_83_84
