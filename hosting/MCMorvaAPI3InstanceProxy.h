#pragma once
// The JSON-RPC channel to one child: one request per operation through the
// child's MP_PluginAPI3, the reply read back from the call record. The
// transport and the child's instance record come from the subclass.
//
// No operation throws: errors of the JSON library (a reply that is empty, not
// JSON, or of the wrong type; a request text that is not UTF-8) and of the
// standard library are caught, printed to standard output, and the reply
// counts as rejected; the result is then the child's code, or -1 when the
// child answered 0 or was not called.
//
// Threads: no lock; each call keeps its context on the caller's stack. The
// method list, the roads and the two direct-function caches are written without
// synchronisation, so the owner keeps calls on one proxy apart.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MUValidatable.h"
#include "platform/morvalib/API3CallParams.h"
#include "platform/morvalib/MCBIClient.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/PluginInstance.h"

// The methods a proxy sends either way: by JSON-RPC when the child listed the
// method, otherwise by the child's exported function. X(method); the method's
// name is also the proxy's operation.
#define MC_API3_ROUTED_METHODS(X)            \
    X(CallProcessSideAlloc)                  \
    X(ChangeSampleRate)                      \
    X(ControlRealWorldToState)               \
    X(CopySetup)                             \
    X(CreateAdditionalGUIs)                  \
    X(CreateGUI)                             \
    X(DisposeAdditionalGUIs)                 \
    X(DisposeGUI)                            \
    X(DoIdleAlg)                             \
    X(GetActiveSetupType)                    \
    X(GetAlgXML)                             \
    X(GetChunk)                              \
    X(GetChunkSize)                          \
    X(GetControlMappingResource)             \
    X(GetControlNameOfLength)                \
    X(GetControlState)                       \
    X(GetDrawInstructions)                   \
    X(GetDrawInstructionsForControl)         \
    X(GetGraphDataAsGraphicStream)           \
    X(GetGraphDataAsGraphicStreamForControl) \
    X(GetGuiLimitRectByIndex)                \
    X(GetNumChunks)                          \
    X(GetParamState)                         \
    X(GetParamValueString)                   \
    X(GetPlugInCategories)                   \
    X(GetPluginValue_double)                 \
    X(GetPluginValue_float)                  \
    X(GetProcessCodeManagerXML)              \
    X(GetViewRect)                           \
    X(InitAlg)                               \
    X(InitGUI)                               \
    X(InitInstanceData)                      \
    X(InsideWhichControl)                    \
    X(IsControlSelected)                     \
    X(IsToolbarControlUnderPoint)            \
    X(LoadFactoryPresetByIndex)              \
    X(LoadFactoryPresetByName)               \
    X(MetersReadFromDSP)                     \
    X(MetersResetClip)                       \
    X(ProcessFunctionLock)                   \
    X(ProcessMidi)                           \
    X(ReadMetersReceive)                     \
    X(SelectControl)                         \
    X(SetActiveSetupType)                    \
    X(SetAutomationRefCons)                  \
    X(SetBypass)                             \
    X(SetChunk)                              \
    X(SetControlHighlightInfo)               \
    X(SetControllerValue)                    \
    X(SetMute)                               \
    X(SetPluginValue_bool)                   \
    X(SetPluginValue_double)                 \
    X(SetProcessActive)                      \
    X(SetSideChainNum)                       \
    X(SetTrackName)                          \
    X(TranslateController)                   \
    X(TransportChange)                       \
    X(UpdateAlg)

// One road per routed method, in list order.
enum class API3Road : uint8_t {
#define MC_API3_ROAD_(method) method,
    MC_API3_ROUTED_METHODS(MC_API3_ROAD_)
#undef MC_API3_ROAD_
        kCount
};

// The host side of one call; lives on the caller's stack for one operation.
class MCMorvaAPI3_HostSide_RequestAndResponse {
public:
    using MCStMemObj = mvMorvaV14_0_83_84::Utils::MCStMemObj;

    explicit MCMorvaAPI3_HostSide_RequestAndResponse(const char* method);
    // The caller's data rides in the call record's memory object; the caller's
    // object is empty during the call and gets the side object back at the end.
    MCMorvaAPI3_HostSide_RequestAndResponse(const char* method, MCStMemObj& callerMemObj);
    ~MCMorvaAPI3_HostSide_RequestAndResponse();
    MCMorvaAPI3_HostSide_RequestAndResponse(const MCMorvaAPI3_HostSide_RequestAndResponse&) = delete;
    MCMorvaAPI3_HostSide_RequestAndResponse& operator=(const MCMorvaAPI3_HostSide_RequestAndResponse&) = delete;

    void BuildRequest();
    void SetParamInt(const char* key, int32_t value);
    void SetParamInt64(const char* key, int64_t value);
    void SetParamUInt(const char* key, uint64_t value);
    void SetParamBool(const char* key, bool value);
    void SetParamDouble(const char* key, double value);
    // A null text is refused: the call then fails with -1 and the child is
    // not called.
    void SetParamString(const char* key, const char* text);
    // Only when the text is given.
    void SetOptionalParamString(const char* key, const char* text);
    void SetParamCodeText(const char* key, uint32_t code);
    void SetDataSlot(void* data, uint32_t size) noexcept;

    // Throws the JSON library's parse error on an unreadable reply.
    void ParseReply();
    bool IsReplyOK() const noexcept;
    const nlohmann::json& GetResult() const noexcept;
    // Throws the JSON library's type error for a malformed "error".
    const nlohmann::json& GetError();
    // A reply that could not be read counts as none.
    void RejectReply() noexcept { m_reply = nullptr; }

    mvMorvaV14_0_83_84::API3CallParams m_call_params;  // first: its address is the context's
    mvMorvaV14_0_83_84::MCFixedString<63> m_method;
    mvMorvaV14_0_83_84::MCFixedString<1023> m_request_text;
    nlohmann::json m_request;
    mvMorvaV14_0_83_84::MCFixedString<1023> m_reply_text;
    nlohmann::json m_reply;
    mvMorvaV14_0_83_84::MCFixedString<255> m_error_text;
    MCStMemObj* m_caller_mem_obj;
    bool m_bad_argument = false;
    bool m_child_called = false;
};

// The member of a key in a result value: null when missing or when the value
// is null; the library's type error for a value that holds no members.
const nlohmann::json& API3Member(const nlohmann::json& value, const char* key);

class MCMorvaAPI3InstanceProxy : public mvMorvaV14_0_83_84::MUValidatable {
public:
    using MCStMemObj = mvMorvaV14_0_83_84::Utils::MCStMemObj;
    using MCFixedStringBase = mvMorvaV14_0_83_84::MCFixedStringBase;
    using MCFourCC = mvMorvaV14_0_83_84::MCFourCC;
    using Context = MCMorvaAPI3_HostSide_RequestAndResponse;
    using DirectFunction = int32_t (*)(mvMorvaV14_0_83_84::PluginInstance*);

    MCMorvaAPI3InstanceProxy() = default;
    MCMorvaAPI3InstanceProxy(const MCMorvaAPI3InstanceProxy&) = delete;
    MCMorvaAPI3InstanceProxy& operator=(const MCMorvaAPI3InstanceProxy&) = delete;
    ~MCMorvaAPI3InstanceProxy() override = default;

    bool IsValidSelf() const override { return true; }

    // --- the methods, in slot order ---
    virtual int32_t CallProcessSideAlloc();
    virtual int32_t CopySetup();
    virtual int32_t CreateAdditionalGUIs();
    virtual int32_t CreateGUI();
    virtual int32_t DisposeAdditionalGUIs();
    virtual int32_t DisposeGUI();
    virtual int32_t DoIdleAlg();
    virtual int32_t FileDragOver(void* dragRecord, bool* accepted, const char* guiName = nullptr);
    virtual int32_t FileDrop(void* dragRecord, const char* guiName = nullptr);
    virtual int32_t GetActiveSetupType(MCFourCC* setup);
    virtual int32_t GetAutomationControlByNameHack(const char* controlName, uint64_t* value);
    virtual int32_t GetAutomationControlIndexByName(const char* controlName);
    virtual double GetAutomationControlResetState(int32_t control);
    virtual int32_t GetAutomationRefCons(int32_t control, int64_t* refCon1, int64_t* refCon2);
    virtual int32_t GetChunk(uint32_t chunkType, MCStMemObj& chunk, bool specific);
    virtual int32_t GetChunkSize(size_t* size, bool specific, uint32_t chunkType);
    virtual int32_t GetControlNameOfLength(int32_t control, int32_t length, char** name);
    virtual uint64_t GetGuiControlPtrByNameHack(const char* controlName, const char* guiName = nullptr);
    virtual int32_t ControlRealWorldToState(int32_t control, double realWorld, double* state);
    virtual int32_t GetControlState(int32_t control, double* state);
    virtual int32_t GetCurrentPresetInfoHack(void* presetInfo);
    virtual int32_t GetDrawInstructions(MCStMemObj& buffer, const char* guiName = nullptr);
    virtual int32_t GetDrawInstructionsForControl(int32_t control, MCStMemObj& buffer, const char* guiName = nullptr);
    virtual int32_t GetGraphDataAsGraphicStream(MCStMemObj& stream);
    virtual int32_t GetGraphDataAsGraphicStreamForControl(int32_t control, MCStMemObj& stream);
    // rect: top, left, bottom, right.
    virtual int32_t GetGuiLimitRectByIndex(const char* guiName, int32_t index, double* rect);
    virtual int32_t GetMIDIControlID(int32_t control, int32_t* midiControlID);
    virtual int32_t GetMIDIEventControls(void* midiEvent, MCStMemObj& data, double* newValue);
    virtual int32_t GetNumChunks(uint32_t* count);
    virtual int32_t GetParamState(uint32_t param, double* state);
    virtual int32_t GetParamValueString(int32_t param, MCFixedStringBase& text);
    virtual int32_t GetPluginValue_c_str(const char* key, MCFixedStringBase& value, const char* defaultValue);
    virtual float GetPluginValue_float(const char* key, float defaultValue);
    virtual double GetPluginValue_double(const char* key, double defaultValue);
    virtual int32_t GetPresetCompatibleSubComps(std::vector<uint32_t>& codes);
    virtual int32_t GetPressedToolbarButtonHack(uint64_t* value, const char* guiName = nullptr);
    virtual int32_t GetViewRect(void* rect, const char* guiName = nullptr);
    virtual int32_t SetViewRect(void* rect, const char* guiName = nullptr);
    virtual int32_t ChangeSampleRate(uint32_t sampleRate);
    virtual int32_t InitAlg();
    virtual int32_t InitGUI(bool noImages);
    virtual int32_t InitInstanceData();
    virtual int32_t InsideWhichControl(const char* guiName, int16_t x, int16_t y, int32_t* control);
    virtual int32_t IsControlSelected(const char* guiName, const char* controlName, bool* selected);
    virtual int32_t IsSupportContentScale(const char* guiName, bool* supported);
    virtual int32_t UpdateDPIScalingFactor(const char* guiName, float factor);
    virtual int32_t IsLiveResizeRectValid(const char* guiName, void* rect, bool* valid);
    virtual int32_t DoLiveResize(const char* guiName, void* rect);
    virtual int32_t IsToolbarControlUnderPoint(const char* guiName, int16_t x, int16_t y, bool* under);
    virtual int32_t LoadControlsFromPresetHack(void* presetControls, int32_t setup);
    virtual int32_t MetersReadFromDSP();
    virtual int32_t MetersResetClip(uint32_t meter);
    virtual int32_t NotifyAutomation(int32_t param);
    virtual int32_t NotifyAutomationAllParams();
    virtual int32_t PreparePresetChunkHack(MCStMemObj& chunk, bool specific, bool midi);
    virtual int32_t ProcessFunctionLock(bool lock);
    virtual int32_t ProcessMidi(void* midiEvent);
    virtual int32_t ReadMetersReceive();
    virtual int32_t SetActiveSetupType(uint32_t setup);
    virtual int32_t SetAutomationRefCons(int32_t control, int64_t refCon1, int64_t refCon2);
    virtual int32_t SetBypass(bool bypass);
    virtual int32_t SetChunk(uint32_t chunkType, MCStMemObj& chunk);
    virtual int32_t SetMute(bool mute);
    virtual int32_t SetOfflineMode(bool mode);
    virtual int32_t SetCanControlDAWMixer();
    virtual int32_t SetControlHighlightInfo(int32_t control, bool hasPort, bool showAutoColors);
    virtual int32_t SetControllerValue(int32_t control, double value);
    virtual uint64_t SetControllerValueBuf(uint32_t control, double value);
    virtual int32_t SetCurrentPresetInfoHack(void* presetInfo);
    virtual int32_t SetMIDIControlID(int32_t control, int32_t midiControlID);
    virtual int32_t SetPluginValue_bool(const char* key, bool value);
    virtual int32_t SetPluginValue_double(const char* key, double value);
    virtual int32_t SetPluginValue_c_str(const char* key, const char* value);
    virtual int32_t SetRedisKeyValue(const char* key, const char* value);
    virtual int32_t SetPluginValue_generic(const char* key, const void* data, uint32_t size);
    virtual int32_t SetPluginValue_genericMemObj(const char* key, MCStMemObj& data);
    virtual int32_t SetProcessActive(bool active);
    virtual int32_t SetTrackName(const char* name);
    virtual int32_t SetTrackVolume(double volume);
    virtual int32_t TranslateController(int32_t control, double state, MCFixedStringBase& text);
    virtual int32_t TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart, int32_t loopEnd);
    virtual int32_t UpdateAlg();
    virtual int32_t UpdateHostTrackState(bool monitoring);
    virtual int32_t SetSideChainNum(uint32_t count);
    virtual int32_t SelectControl(uint32_t control);
    virtual int32_t LoadFactoryPresetByIndex(uint64_t index);
    virtual int32_t GetProcessCodeManagerXML(MCStMemObj& xml);
    virtual int32_t GetPlugInCategories(MCStMemObj& categories);
    virtual int32_t GetAlgXML(MCStMemObj& xml);
    virtual int32_t GetControlMappingResource(int32_t param, MCStMemObj& resource);
    virtual int32_t LoadFactoryPresetByName(const char* name);

    // The transport: hands the record to the child and returns when it is filled.
    virtual int32_t CallPluginAPI3(mvMorvaV14_0_83_84::API3CallParams* params) = 0;
    virtual mvMorvaV14_0_83_84::PluginInstance* GetInstanceHandle() = 0;

    // --- not virtual: the hosted child element calls them directly ---
    int32_t GetNextToggleState(uint64_t param, int32_t current, int32_t* next);
    int32_t GetNextToggleStateByControlID(int32_t control, int32_t current, int32_t* next);
    int32_t SetNoiseRatio(double ratio);
    int32_t TranslateTextToControlState(int32_t control, const char* text, double* state,
                                        const char* guiName = nullptr);

    // --- the channel ---
    int32_t CallAPI3(Context& context);
    int32_t CallMethod(const char* method);
    int32_t CallMethodWithMemObj(const char* method, MCStMemObj& data);
    int32_t CallMethodWithUInt(const char* method, const char* key, uint32_t value);
    int32_t CallMethodWithBool(const char* method, const char* key, bool value);
    // An accepted answer replaces the list whole, and the road of every routed
    // method with it; any other answer keeps both.
    int32_t LoadAPI3FunctionNames();
    // Binary search; allocates nothing.
    bool IsAPI3FunctionSupported(const char* method) const noexcept;
    // Whether the routed method goes by JSON-RPC: decided when the list was
    // taken, read without a lookup.
    bool UsesAPI3(API3Road road) const noexcept { return m_api3_roads.test(static_cast<size_t>(road)); }
    const std::vector<mvMorvaV14_0_83_84::MCFixedString<63>>& GetAPI3FunctionNames() const noexcept
    {
        return m_api3_function_names;
    }

    void SetDirectCallsEnabled(bool enabled) noexcept { m_direct_calls_enabled = enabled; }
    mvMorvaV14_0_83_84::Tessel::MCBIClient& GetBIClient() noexcept { return m_bi_client; }

protected:
    mvMorvaV14_0_83_84::Tessel::MCBIClient m_bi_client;
    std::vector<mvMorvaV14_0_83_84::MCFixedString<63>> m_api3_function_names;
    std::bitset<static_cast<size_t>(API3Road::kCount)> m_api3_roads;
    bool m_direct_calls_enabled = true;
    DirectFunction m_direct_idle_function = nullptr;
    DirectFunction m_direct_meters_function = nullptr;
};

// The channel's diagnostics, on standard output.
void PrintAPI3Exception(const std::exception& e) noexcept;
