#pragma once
// The chainer's handle on one instance of a hosted child of the current
// interface. Every operation reaches the child either through its exported
// function (the loader's export table) or as a JSON-RPC request: an operation
// that exists both ways goes by JSON-RPC exactly when the child listed the
// method in its answer to "GetAllMorvaAPI3FunctionNames", which is asked
// right after the instance is created; the road of every routed operation is
// decided then (UsesAPI3), not looked up per call. A function that the child
// does not export is never called: the operation answers -25.
//
// Ownership: the proxy owns its embedded loader and instance record only. The
// child instance is the child module's; the owner calls DeleteInstance, then
// UnloadPlugin, then deletes the proxy.
//
// Threads: no lock. Calls on one proxy must not overlap; the owner keeps them
// apart. The exported-function road allocates nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/MCResultCodes.h"
#include "hosting/MCMorvaAPI3InstanceProxy.h"
#include "hosting/MCPluginLoader.h"
#include "platform/morvalib/MPExports.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "platform/morvalib/PluginInstance.h"

namespace mvMorvaV14_0_83_84 {
class MCNativeProcessFunc;
namespace PluginViewManager {
// The plug-in view handed to a child's MP_ActivateWindow: the native window
// it is to live in. Opaque to the child (it reaches it as an MSPluginView).
struct MCPluginViewWin {
    void* m_native_window = nullptr;
};
}  // namespace PluginViewManager
}  // namespace mvMorvaV14_0_83_84

// The argument of MCPluginInstanceProxy::ActivateWindow.
struct SPluginWindowRecord {
    void* m_native_window = nullptr;  // null when there is none
    intptr_t m_host_argument = 0;
};

// One control record as the child fills it under 'caui'; the layout is fixed
// byte for byte (little-endian).
struct SControlInfoRecord {
    static constexpr size_t kSize = 312;
    static constexpr size_t kPresentFlagOffset = 136;
    uint8_t m_bytes[kSize] = {};

    int32_t GetIndex() const noexcept;
    bool IsPresent() const noexcept { return m_bytes[kPresentFlagOffset] != 0; }
};
static_assert(sizeof(SControlInfoRecord) == 312);

class MCPluginInstanceProxy : public MCMorvaAPI3InstanceProxy {
public:
    using MorvaComponentInfo = mvMorvaV14_0_83_84::MorvaComponentInfo;
    using PluginInstance = mvMorvaV14_0_83_84::PluginInstance;
    using MCPluginLoader = mvMorvaV14_0_83_84::MCPluginLoader;
    using ExecCallBackType = mvMorvaV14_0_83_84::ExecCallBackType;
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
    using BUFFER_HEADER = mvMorvaV14_0_83_84::MPAPI_PROCESS_MEMORY::BUFFER_HEADER;
    using ProcessorType = mvMorvaV14_0_83_84::ProcessorType;
    using EOSType = mvMorvaV14_0_83_84::EOSType;
    using FunctionPtr = mvMorvaV14_0_83_84::MCMorvaAPIFuncPtrs::FunctionPtr;

    enum : uint32_t {
        kStateLoaded = 1,
        kStateInstanceCreated = 2,
        kStateGUICreated = 4,
        kStateProcessingReady = 8,
    };
    enum : int32_t {
        kNotOffered = mvMorvaV14_0_83_84::kNotOffered,
        kNoControlRecords = -1,
        // What a call answers when the child threw; the JSON-RPC channel
        // answers the same for a call that did not come back.
        kChildThrew = -1,
        kUnknownControlName = mvMorvaV14_0_83_84::kUnknownControlName,
        kResourceBeforeLoad = mvMorvaV14_0_83_84::kResourceBeforeLoad,
    };

    // Borrows a loaded loader: starts in the loaded state and never unloads it.
    explicit MCPluginInstanceProxy(MCPluginLoader* loader);
    explicit MCPluginInstanceProxy(const MorvaComponentInfo& info);
    MCPluginInstanceProxy();
    // Calls nothing in the child.
    ~MCPluginInstanceProxy() override;

    // --- routed both ways, or by JSON-RPC only through the base ---
    int32_t CallProcessSideAlloc() override;
    int32_t CopySetup() override;
    int32_t CreateAdditionalGUIs() override;
    int32_t CreateGUI() override;
    int32_t DisposeAdditionalGUIs() override;
    int32_t DisposeGUI() override;
    int32_t DoIdleAlg() override;
    int32_t GetActiveSetupType(MCFourCC* setup) override;
    int32_t GetChunk(uint32_t chunkType, MCStMemObj& chunk, bool specific) override;
    int32_t GetChunkSize(size_t* size, bool specific, uint32_t chunkType) override;
    int32_t GetControlNameOfLength(int32_t control, int32_t length, char** name) override;
    int32_t GetControlState(int32_t control, double* state) override;
    int32_t GetDrawInstructions(MCStMemObj& buffer, const char* guiName = nullptr) override;
    int32_t GetDrawInstructionsForControl(int32_t control, MCStMemObj& buffer, const char* guiName = nullptr) override;
    int32_t GetGraphDataAsGraphicStream(MCStMemObj& stream) override;
    int32_t GetGraphDataAsGraphicStreamForControl(int32_t control, MCStMemObj& stream) override;
    int32_t GetNumChunks(uint32_t* count) override;
    int32_t GetParamState(uint32_t param, double* state) override;
    int32_t GetParamValueString(int32_t param, MCFixedStringBase& text) override;
    float GetPluginValue_float(const char* key, float defaultValue) override;
    double GetPluginValue_double(const char* key, double defaultValue) override;
    int32_t ChangeSampleRate(uint32_t sampleRate) override;
    int32_t InitAlg() override;
    int32_t InitGUI(bool noImages) override;
    int32_t InitInstanceData() override;
    int32_t MetersReadFromDSP() override;
    int32_t MetersResetClip(uint32_t meter) override;
    int32_t ProcessFunctionLock(bool lock) override;
    int32_t ProcessMidi(void* midiEvent) override;
    int32_t ReadMetersReceive() override;
    int32_t SetActiveSetupType(uint32_t setup) override;
    int32_t SetAutomationRefCons(int32_t control, int64_t refCon1, int64_t refCon2) override;
    int32_t SetBypass(bool bypass) override;
    int32_t SetChunk(uint32_t chunkType, MCStMemObj& chunk) override;
    int32_t SetMute(bool mute) override;
    int32_t SetControlHighlightInfo(int32_t control, bool hasPort, bool showAutoColors) override;
    int32_t SetControllerValue(int32_t control, double value) override;
    int32_t SetPluginValue_bool(const char* key, bool value) override;
    int32_t SetPluginValue_double(const char* key, double value) override;
    int32_t SetProcessActive(bool active) override;
    int32_t TranslateController(int32_t control, double state, MCFixedStringBase& text) override;
    int32_t TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart,
                            int32_t loopEnd) override;
    int32_t UpdateAlg() override;

    // The transport: the child's MP_PluginAPI3, or a -25 "error" reply.
    int32_t CallPluginAPI3(mvMorvaV14_0_83_84::API3CallParams* params) override;
    PluginInstance* GetInstanceHandle() override { return &m_instance; }

    // --- the proxy's own ---
    virtual int32_t SetComponentInfo(const MorvaComponentInfo& info);
    // The owner may adjust it in place before CreateInstance.
    virtual MorvaComponentInfo* GetComponentInfo() { return &m_requested_info; }
    virtual MCFourCC* GetComponentType(MCFourCC* out);
    virtual MCFourCC* GetSubComponentCode(MCFourCC* out);
    virtual mvMorvaV14_0_83_84::MCFixedString<127> GetPluginName();
    virtual mvMorvaV14_0_83_84::MCFixedString<127> GetPluginID();
    virtual mvMorvaV14_0_83_84::MCFixedString<127> GetComponentInfoText();
    virtual bool IsPluginLoaded() const;
    virtual bool IsInstanceCreated() const;
    virtual bool IsGUICreated() const;
    virtual bool IsNSPlugin() const;
    virtual bool IsProcessingReady() const;
    virtual MCPluginLoader* GetPluginLoader() { return m_loader; }
    virtual int32_t GetHostValue100() const { return m_host_value_100; }
    virtual int32_t GetHostValue103() const { return m_host_value_103; }
    virtual int32_t GetHostValue105() const { return m_host_value_105; }
    virtual int32_t LoadPlugin();
    virtual int32_t UnloadPlugin();
    virtual int32_t LoadNativeProcessFunction(mvMorvaV14_0_83_84::MCNativeProcessFunc& function);
    // Key 'reqR'; always 0.
    virtual int32_t GetDSPResourcesReq(void* request);
    virtual int32_t GetPluginResource(MCFourCC type, uint16_t id, MCStMemObj& destination);
    virtual int32_t OffsetSubComponentCode(int32_t offset);
    virtual int32_t CreateInstance();
    virtual int32_t DeleteInstance();
    virtual void SetProcessingReady();
    virtual int32_t ClearTouchEventsMap();
    virtual int32_t ClearTouchEventsMapForGui(const char* guiName);
    virtual int32_t ActivatePrimaryWindow(intptr_t hostArgument);
    virtual int32_t ActivateWindow(const SPluginWindowRecord& window);
    virtual int32_t ActivateWindowForGui(const char* guiName, intptr_t hostArgument);
    virtual int32_t ActivateNativeWindow(void* nativeWindow);
    virtual int32_t DeactivateWindowForGui(const char* guiName);
    virtual int32_t DeactivateWindow();
    // Calls the child, then the host callback for selectors 100, 103 and 105.
    virtual int32_t InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t sampleRate);
    virtual int32_t UpdateAlgBuf(BUFFER_HEADER** buffers);
    virtual int32_t UpdatePar(uint32_t param, int32_t value, BUFFER_HEADER** buffers);
    virtual int32_t ResetAudioBuffers();
    virtual int32_t DoMouseDown(MCEventData* event);
    virtual int32_t DoMouseMove(MCEventData* event);
    virtual int32_t DoMouseUp(MCEventData* event);
    virtual int32_t DoMouseWheel(MCEventData* event);
    virtual int32_t DoKeyDown(MCEventData* event, bool& handled);
    virtual int32_t DoKeyUp(MCEventData* event, bool& handled);
    virtual int32_t DoTouch(MCStMemObj& touches, bool& handled);
    virtual int32_t DoMouseDownForGui(const char* guiName, MCEventData* event);
    virtual int32_t DoMouseMoveForGui(const char* guiName, MCEventData* event);
    virtual int32_t DoMouseUpForGui(const char* guiName, MCEventData* event);
    virtual int32_t DoMouseWheelForGui(const char* guiName, MCEventData* event);
    virtual int32_t DoKeyDownForGui(const char* guiName, MCEventData* event, bool& handled);
    virtual int32_t DoKeyUpForGui(const char* guiName, MCEventData* event, bool& handled);
    virtual int32_t DoTouchForGui(const char* guiName, MCStMemObj& touches, bool& handled);
    virtual int32_t DragDropStart(MCEventData* event);
    virtual int32_t DragDropMove(MCEventData* event);
    virtual int32_t DragDropStop(MCEventData* event);
    virtual int32_t SetChainerOutputsOffset(int32_t offset, uint32_t port);
    virtual int32_t SetChainerInputsOffset(int32_t offset, uint32_t port);
    virtual int32_t SetChainerSideChainOffset(int32_t offset, uint32_t port);
    virtual int32_t MetersGetInfo(uint32_t meter, mvMorvaV14_0_83_84::MorvaMeterInfo& info);
    virtual int32_t MetersGetValue(uint32_t meter, double* value, int32_t* clip);
    virtual int32_t ReadMetersSend(BUFFER_HEADER** buffers);
    virtual int32_t ReservedOperation() { return 0; }
    virtual int32_t GetPluginInfo_MCFixedString(uint32_t key, MCFixedStringBase& value, int64_t extra);
    virtual int32_t GetPluginInfo_uint32_t(uint32_t key, uint32_t& value, int64_t extra);
    virtual int32_t GetPluginInfo_struct(uint32_t key, void* value, int64_t extra);
    virtual int32_t GetPluginInfo_size_t(uint32_t key, size_t& value, int64_t extra);
    virtual int32_t GetPluginInfo_int32_t(uint32_t key, int32_t& value, int64_t extra);
    virtual int32_t GetPluginInfo_double(uint32_t key, double& value, int64_t extra);
    virtual int32_t GetPluginInfo_bool(uint32_t key, bool& value, int64_t extra);
    virtual int32_t SetPluginInfo_uint32_t(uint32_t key, uint32_t value, int64_t extra);
    virtual int32_t SetPluginInfo_struct(uint32_t key, void* value, int64_t extra);
    virtual int32_t SetPluginInfo_int32_t(uint32_t key, int32_t value, int64_t extra);
    virtual int32_t SetPluginInfo_c_str(uint32_t key, const char* value, int64_t extra);
    virtual int32_t SetPluginInfo_bool(uint32_t key, bool value, int64_t extra);
    virtual int32_t LocateDSP(mvMorvaV14_0_83_84::MPAPI_1::LocateInfo* info, int32_t* a, int32_t* b);
    virtual int32_t PreScan(mvMorvaV14_0_83_84::MorvaSoundBuf* buffers, int32_t a, int32_t b, char* c, char* d,
                            mvMorvaV14_0_83_84::ExternStruct* e, mvMorvaV14_0_83_84::sNativeShellInfo* info);
    virtual int32_t RetrieveNSProcessCode(ProcessorType processor, EOSType os, char* destination);
    virtual int32_t GetNSProcessSize(ProcessorType processor, EOSType os, size_t* size);
    virtual int32_t SetControllerValueByName(const MCFixedStringBase& name, double value);
    virtual int32_t SetControllerValueFromText(int32_t control, const char* text, uint32_t* changed);
    // Controls asked for at most, whatever count the child claims.
    static constexpr uint32_t kMaxControlInfoRecords = 16384;
    // Appends the records of the controls the child reports present.
    virtual int32_t GetControlInfoRecords(std::vector<SControlInfoRecord>& records);
    virtual PluginInstance* GetInstanceRecord() { return &m_instance; }
    virtual int32_t GetDrawInstructionsForGui(const char* guiName, MCStMemObj& buffer);
    virtual int32_t GetPageTableXML(MCStMemObj& destination);
    // Appends the reply to text (not emptied first).
    virtual int32_t TextCommandWithReplyText(const char* command, MCFixedStringBase& text);
    virtual int32_t TextCommandWithReply(const char* command, MCStMemObj& reply);
    virtual int32_t SetPluginValueStr(const char* key, const char* text);
    virtual int32_t SetPluginValueBinary(const char* key, const void* data, size_t size);
    virtual int32_t GetPluginValueBinary(const char* key, void* data, size_t size);
    virtual int32_t GetPluginValueStr(const char* key, MCFixedStringBase& text);
    // Typed values: the default unless the child answers 0.
    virtual bool GetPluginValue_bool(const char* key, bool defaultValue);
    virtual int32_t GetPluginValue_int32_t(const char* key, int32_t defaultValue);
    virtual uint32_t GetPluginValue_uint32_t(const char* key, uint32_t defaultValue);
    virtual int64_t GetPluginValue_int64_t(const char* key, int64_t defaultValue);
    virtual uint64_t GetPluginValue_uint64_t(const char* key, uint64_t defaultValue);
    virtual int32_t SetPluginValue_int32_t(const char* key, int32_t value);
    virtual int32_t SetPluginValue_uint32_t(const char* key, uint32_t value);
    virtual int32_t SetPluginValue_int64_t(const char* key, int64_t value);
    virtual int32_t SetPluginValue_uint64_t(const char* key, uint64_t value);
    virtual int32_t SetPluginValue_float(const char* key, float value);
    virtual int32_t GetEqCurveData(const float* frequencies, uint32_t count, float* out);

    uint32_t GetStateBits() const noexcept { return m_state; }

protected:
    const mvMorvaV14_0_83_84::MCMorvaAPIFuncPtrs& Funcs() const noexcept { return m_loader->GetFuncPtrs(); }
    // One call into the child's export table (fn is one of its entries).
    template <class F, class... A>
    int32_t CallChild(F* fn, A&&... args) noexcept
    {
        if (fn == nullptr)
            return kNotOffered;
        try {
            return fn(std::forward<A>(args)...);
        } catch (...) {
            LogChildException(reinterpret_cast<FunctionPtr>(fn));
            return kChildThrew;
        }
    }
    // The same for a call into the child that is not an export (the channel,
    // which may call a function the child handed over); what names the call.
    template <class Body>
    int32_t ContainChild(const char* what, Body&& body) noexcept
    {
        try {
            return body();
        } catch (...) {
            LogChildException(what);
            return kChildThrew;
        }
    }
    // Only inside a handler: logs the exception in flight.
    void LogChildException(FunctionPtr fn) const noexcept;
    void LogChildException(const char* what) const noexcept;
    void CopyRequestedInfoToRecord();
    void SendOpenPluginEvent();
    // Stores a child's result as the last result code.
    int32_t Store(int32_t rc) noexcept
    {
        SetErrorCode(rc);
        return rc;
    }
    bool TestState(uint32_t bit) const { return (m_state & bit) != 0 && IsValid(); }

    MorvaComponentInfo m_requested_info;
    MCPluginLoader* m_loader;
    PluginInstance* m_instance_record;
    int32_t m_host_value_100 = -1;
    int32_t m_host_value_103 = -1;
    int32_t m_host_value_105 = -1;
    uint32_t m_state = 0;
    PluginInstance m_instance;
    MCPluginLoader m_own_loader;
    // Views handed to the child; kept until its GUI is disposed or the proxy goes.
    std::vector<std::unique_ptr<mvMorvaV14_0_83_84::PluginViewManager::MCPluginViewWin>> m_views;
};

// A four-character code moved on by offset in the digits 0-9, A-Z, a-z.
uint32_t OffsetOSTypeAlphanumerically(uint32_t code, int32_t offset);
