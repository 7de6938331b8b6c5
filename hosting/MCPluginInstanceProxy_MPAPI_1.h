#pragma once
// The chainer's handle on one child of the older interface: a component of an
// older shell module, reached through the shell's export table with the
// child's opaque instance handle first and, where the older interface has
// records of its own, converted records. It keeps the whole interface of the
// current proxy, so that elements, slots and laws drive an older child like
// any other. An operation the child also serves by JSON-RPC goes that way when
// the child listed the method; which way each goes is decided once, when the
// instance's method list is taken (CreateInstance), not looked up per call.
// MP_PluginAPI3 is the shell's. The operations that only pick a road and hand
// on, or only call their export, are made from the lists beside the export
// list (MPAPI_1_API3_COUNTERPARTS, MPAPI_1_EXPORT_FORWARDS); the others are
// written out.
//
// Ownership: the shell's table outlives every proxy made from it and is not
// owned. Memory blocks the child hands over go back to its
// MP_MPAPI_1_FreeMemObject, once each. The owner deletes the instance before
// the proxy; the destructor calls nothing of the child.
//
// Threads: no lock; calls on one proxy must not overlap.

#include <cstddef>
#include <cstdint>

#include "hosting/MCCallBack_MPAPI_1.h"
#include "hosting/MCMPAPI_1FuncPtrs.h"
#include "hosting/MCPluginInstanceProxy.h"
#include "hosting/MPAPI_1Conversions.h"

// The window an older child is to attach to.
struct SMPAPI_1WindowDescriptor {
    void* m_native_window = nullptr;  // when null, the window is read through m_window_ref
    void** m_window_ref = nullptr;
    int16_t m_width = 0;
    int16_t m_height = 0;
    int16_t m_x = 0;
    int16_t m_y = 0;
    uint8_t m_flags[3] = {};
};

class MCPluginInstanceProxy_MPAPI_1 : public MCPluginInstanceProxy {
public:
    using MCMPAPI_1FuncPtrs = mvMorvaV14_0_83_84::MCMPAPI_1FuncPtrs;
    using MPAPI_1MemBlock = mvMorvaV14_0_83_84::MPAPI_1MemBlock;

    enum : int32_t {
        kShellNotLoaded = -2002,
        kUnknownInfoCode = -1,
        kBadArgument = -1,
    };
    // Stem counts above this are read as kStemCountCap.
    static constexpr int32_t kMaxStemCount = 132;
    static constexpr int32_t kStemCountCap = 131;
    // The most bytes taken from one block the child hands over.
    static constexpr uint64_t kMaxBlockSize = uint64_t{1} << 30;

    MCPluginInstanceProxy_MPAPI_1();
    ~MCPluginInstanceProxy_MPAPI_1() override;

    // --- routed both ways: by JSON-RPC when the child listed the method ---
#define MC_MPAPI_1_DECLARE_COUNTERPART_(ret, method, params, args, exportName, exportArgs) ret method params override;
    MPAPI_1_API3_COUNTERPARTS(MC_MPAPI_1_DECLARE_COUNTERPART_)
#undef MC_MPAPI_1_DECLARE_COUNTERPART_
    int32_t CreateGUI() override;
    int32_t DisposeGUI() override;
    int32_t DoIdleAlg() override;
    int32_t GetActiveSetupType(MCFourCC* setup) override;
    int32_t GetChunk(uint32_t chunkType, MCStMemObj& chunk, bool specific) override;
    int32_t ControlRealWorldToState(int32_t control, double realWorld, double* state) override;
    int32_t GetDrawInstructions(MCStMemObj& buffer, const char* guiName = nullptr) override;
    int32_t GetDrawInstructionsForControl(int32_t control, MCStMemObj& buffer, const char* guiName = nullptr) override;
    int32_t GetGraphDataAsGraphicStream(MCStMemObj& stream) override;
    int32_t GetGraphDataAsGraphicStreamForControl(int32_t control, MCStMemObj& stream) override;
    int32_t GetGuiLimitRectByIndex(const char* guiName, int32_t index, double* rect) override;
    float GetPluginValue_float(const char* key, float defaultValue) override;
    double GetPluginValue_double(const char* key, double defaultValue) override;
    int32_t GetViewRect(void* rect, const char* guiName = nullptr) override;
    int32_t InitGUI(bool noImages) override;
    int32_t InsideWhichControl(const char* guiName, int16_t x, int16_t y, int32_t* control) override;
    int32_t IsControlSelected(const char* guiName, const char* controlName, bool* selected) override;
    int32_t IsToolbarControlUnderPoint(const char* guiName, int16_t x, int16_t y, bool* under) override;
    int32_t MetersReadFromDSP() override;
    int32_t ProcessMidi(void* midiEvent) override;
    int32_t ReadMetersReceive() override;
    int32_t SetChunk(uint32_t chunkType, MCStMemObj& chunk) override;
    int32_t SetPluginValue_bool(const char* key, bool value) override;
    int32_t SetPluginValue_double(const char* key, double value) override;
    int32_t TranslateController(int32_t control, double state, MCFixedStringBase& text) override;
    int32_t SetSideChainNum(uint32_t count) override;
    int32_t SelectControl(uint32_t control) override;
    int32_t GetProcessCodeManagerXML(MCStMemObj& xml) override;
    int32_t GetPlugInCategories(MCStMemObj& categories) override;
    int32_t GetAlgXML(MCStMemObj& xml) override;
    int32_t GetControlMappingResource(int32_t param, MCStMemObj& resource) override;
    int32_t LoadFactoryPresetByName(const char* name) override;

    // The shell's MP_PluginAPI3, or the -25 error reply.
    int32_t CallPluginAPI3(mvMorvaV14_0_83_84::API3CallParams* params) override;
    PluginInstance* GetInstanceHandle() override;

    // --- reached through the older functions only ---
#define MC_MPAPI_1_DECLARE_FORWARD_(ret, operation, params, exportName, exportArgs) ret operation params override;
    MPAPI_1_EXPORT_FORWARDS(MC_MPAPI_1_DECLARE_FORWARD_)
#undef MC_MPAPI_1_DECLARE_FORWARD_
    int32_t LoadPlugin() override;
    int32_t UnloadPlugin() override;
    int32_t GetPluginResource(MCFourCC type, uint16_t id, MCStMemObj& destination) override;
    int32_t CreateInstance() override;
    int32_t DeleteInstance() override;
    void SetProcessingReady() override;
    // hostArgument: the plug-in view, whose first member is its native window.
    int32_t ActivatePrimaryWindow(intptr_t hostArgument) override;
    int32_t ActivateWindow(const SPluginWindowRecord& window) override;
    int32_t ActivateNativeWindow(void* nativeWindow) override;
    int32_t DeactivateWindow() override;
    int32_t InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t sampleRate) override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** buffers) override;
    int32_t UpdatePar(uint32_t param, int32_t value, BUFFER_HEADER** buffers) override;
    int32_t ResetAudioBuffers() override;
    int32_t DoMouseDown(MCEventData* event) override;
    int32_t DoMouseMove(MCEventData* event) override;
    int32_t DoMouseUp(MCEventData* event) override;
    int32_t DoMouseWheel(MCEventData* event) override;
    int32_t DoKeyDown(MCEventData* event, bool& handled) override;
    int32_t DoKeyUp(MCEventData* event, bool& handled) override;
    int32_t DoTouch(MCStMemObj& touches, bool& handled) override;
    int32_t MetersGetInfo(uint32_t meter, mvMorvaV14_0_83_84::MorvaMeterInfo& info) override;
    int32_t ReadMetersSend(BUFFER_HEADER** buffers) override;
    int32_t GetPluginInfo_MCFixedString(uint32_t key, MCFixedStringBase& value, int64_t extra) override;
    // 'MInf' (MorvaMeterInfo), 'PmRq' (ProcessMemory::SProcessMemoryInfo),
    // 'caui' (ControllerAutomationInfoVer11), 'adrg' (handed on as it is),
    // 'reqR' (ProcessMemory::SDSPReqRes); -1 for any other code.
    int32_t GetPluginInfo_struct(uint32_t key, void* value, int64_t extra) override;
    int32_t GetPluginInfo_int32_t(uint32_t key, int32_t& value, int64_t extra) override;
    // 'exbf': value is a std::vector<ProcessMemory::SExternBuffDesc>.
    int32_t SetPluginInfo_struct(uint32_t key, void* value, int64_t extra) override;
    int32_t SetControllerValueFromText(int32_t control, const char* text, uint32_t* changed) override;
    int32_t GetPageTableXML(MCStMemObj& destination) override;
    int32_t TextCommandWithReplyText(const char* command, MCFixedStringBase& text) override;
    int32_t TextCommandWithReply(const char* command, MCStMemObj& reply) override;
    int32_t GetPluginValueBinary(const char* key, void* data, size_t size) override;
    int32_t GetPluginValueStr(const char* key, MCFixedStringBase& text) override;
    bool GetPluginValue_bool(const char* key, bool defaultValue) override;
    int32_t GetPluginValue_int32_t(const char* key, int32_t defaultValue) override;
    uint32_t GetPluginValue_uint32_t(const char* key, uint32_t defaultValue) override;
    int64_t GetPluginValue_int64_t(const char* key, int64_t defaultValue) override;
    uint64_t GetPluginValue_uint64_t(const char* key, uint64_t defaultValue) override;

    // --- this class's own ---
    // -2002 when the table's shell was not loaded; the table is kept either way.
    virtual int32_t SetMPAPI_1FuncPtrs(MCMPAPI_1FuncPtrs* table);
    virtual int32_t ForceDoIdle();
    virtual int32_t DoIdle();
    virtual int32_t ReleaseTextures();
    // The shell's category block of one component (no instance needed), as
    // the shell wrote it; the block goes back to the shell.
    int32_t GetShellPluginCategories(uint32_t subCode, MCStMemObj& categories);

    // A window at a position (high 16 bits the top, low 16 bits the left).
    int32_t ActivatePrimaryWindowAt(void* view, int32_t position);
    // Null is refused with -1.
    int32_t ActivateWindow(const SMPAPI_1WindowDescriptor* descriptor);
    int32_t ActivateNativeWindow(const mvMorvaV14_0_83_84::SMPAPI_1NativeViewBounds& bounds);

    uint64_t GetOlderInstanceHandle() const noexcept { return m_handle; }
    MCCallBack_MPAPI_1& GetCallBack() noexcept { return m_callback; }

private:
    template <class F, class... A>
    int32_t CallOlder(F* fn, const char* name, A... args) noexcept;
    // body(block) calls the child; the block goes back to the child in every case.
    template <class Body>
    int32_t WithBlock(const char* name, Body&& body, MCStMemObj* destination, bool append, bool whateverResult);
    // call(fn, block) calls the export fn; kNotOffered when the child lacks it.
    template <class F, class Call>
    int32_t OlderBlock(F* fn, const char* name, MCStMemObj& destination, bool append, Call&& call,
                       bool whateverResult = false);
    void FreeBlock(MPAPI_1MemBlock& block) noexcept;
    int32_t ReadResource(uint32_t code, int64_t extra, MCStMemObj& destination);
    int32_t SendTextCommand(const char* command, MCStMemObj& reply, bool append);
    // The child's value as text; false when it failed or answered an empty text.
    bool ReadValueText(const char* key, char (&buffer)[1024]);
    int32_t SendWindow(mvMorvaV14_0_83_84::MPAPI_1WindowRecord& record);
    // The event as an older record; send(fn, record) calls the child. When
    // comesBack, the record the child changed goes back into the event.
    template <class F, class Send>
    int32_t SendEvent(F* fn, MCEventData* event, bool comesBack, Send&& send);
    int32_t AttachExternalBuffers(std::vector<mvMorvaV14_0_83_84::MPAPI_1ExternalBuffer>& array);
    // The record's buffer list (count, buffers) points at an array of ours
    // while call() lets the child fill the record; finish() reads the record
    // while the array lives.
    template <class Call, class Finish>
    int32_t WithExternalBuffers(uint64_t& count, mvMorvaV14_0_83_84::MPAPI_1ExternalBuffer*& buffers, Call&& call,
                                Finish&& finish);

    MCCallBack_MPAPI_1 m_callback;
    MCMPAPI_1FuncPtrs* m_table = nullptr;
    uint64_t m_handle = 0;
    char m_guid_text[40] = {};
};
