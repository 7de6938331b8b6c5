/*
 * Presents one hosted child to the chainer as a slot element, with the plain calls generated from
 * a single X-macro list and the rest declared by hand. A call enters through a virtual operation
 * of the element, goes on to m_proxy, and the child's answer comes back as the return value or
 * through an out argument. The proxy therefore has to be in place, from AdoptProxy or the first
 * Init, before operations that reach the child. Process memory takes a longer path: the child's
 * request is read, a derived element may grow it, and request and result stay in the element for
 * later calls. RegisterHostedChildElement ties Create to the type information, so that the chainer
 * can make these elements without naming the class.
 */
#pragma once
// The element that stands in a slot for one hosted child of the family. It
// owns the child's proxy (created by the first Init, deleted by the
// destructor) and adapts the element model to the child: chunks, flags,
// resource and memory requests, GUI, controls, meters, information by code.
// Every result of the child is passed on unchanged. No lock: the chainer
// calls it on its main thread under its slot lock, except the meter and
// process-memory calls made while it prepares the process code.

#include <cstdint>
#include <memory>

#include "framework/MCFixedString.h"
#include "hosting/MCNativeProcessFunc.h"
#include "loading/CChainerElementType.h"
#include "loading/CElementInstance.h"

// A forward declaration is enough here because the header just stores and returns pointers to the
// proxy. Code that calls through the pointer or deletes it needs the full type, which is why the
// forwarded bodies are defined in the source file.
class MCPluginInstanceProxy;

// The element operations that only hand on to the child's proxy, its result
// returned as it is: X(ret, operation, params, proxyCall), proxyCall the call
// on the proxy. The class declares them and CPlugInInstanceInfo.cpp defines
// them from this list; the operations that do more are written out.
#define CPLUGININSTANCEINFO_FORWARDS(X)                                                                                \
    X(int32_t, SetChainerOutputsOffset, (int32_t channel, uint32_t index), SetChainerOutputsOffset(channel, index))    \
    X(int32_t, SetChainerInputsOffset, (int32_t channel, uint32_t index), SetChainerInputsOffset(channel, index))      \
    X(int32_t, SetChainerSideChainOffset, (int32_t channel, uint32_t index),                                           \
      SetChainerSideChainOffset(channel, index))                                                                       \
    X(int32_t, GetInputsStem, (), GetPluginValue_int32_t("inputs:stem", 0))                                            \
    X(int32_t, GetOutputsStem, (), GetPluginValue_int32_t("outputs:stem", 0))                                          \
    X(int32_t, GetSideChainInputsStem, (), GetPluginValue_int32_t("sidechain_inputs:stem", 0))                         \
    X(int32_t, GetAutomationControlIndexByName, (const char* name), GetAutomationControlIndexByName(name))             \
    X(int32_t, GetViewRect, (mvMorvaV14_0_83_84::MURect<short> * rect), GetViewRect(rect))                             \
    X(int32_t, SetChildInfoDskn, (const MCFixedStringBase& label),                                                     \
      SetPluginInfo_c_str(MCFourCC("dskn"), label.c_str(), 0))                                                         \
    X(int32_t, GetActiveSetupType, (MCFourCC * setup), GetActiveSetupType(setup))                                      \
    X(int32_t, SetActiveSetupType, (MCFourCC setup), SetActiveSetupType(setup))                                        \
    X(int32_t, SetAutomationRefCons, (int32_t control, int64_t a, int64_t b), SetAutomationRefCons(control, a, b))     \
    X(int32_t, SetControlHighlightInfo, (uint32_t control, bool hasPort, bool showAutoColors),                         \
      SetControlHighlightInfo(static_cast<int32_t>(control), hasPort, showAutoColors))                                 \
    X(int32_t, SetControllerValueByName, (const MCFixedStringBase& name, double value),                                \
      SetControllerValueByName(name, value))                                                                           \
    X(int32_t, SetControllerValue, (uint32_t index, double value),                                                     \
      SetControllerValue(static_cast<int32_t>(index), value))                                                          \
    X(int32_t, TranslateTextToControlState, (int32_t control, const char* text, double* state),                        \
      TranslateTextToControlState(control, text, state))                                                               \
    X(int32_t, ControlRealWorldToState, (uint32_t control, double realWorld, double* state),                           \
      ControlRealWorldToState(static_cast<int32_t>(control), realWorld, state))                                        \
    X(double, GetPluginValueDouble, (const char* key, double defaultValue), GetPluginValue_double(key, defaultValue))  \
    X(int32_t, GetPluginValueInt, (const char* key, int32_t defaultValue), GetPluginValue_int32_t(key, defaultValue))  \
    X(bool, GetPluginValueBool, (const char* key, bool defaultValue), GetPluginValue_bool(key, defaultValue))          \
    X(int32_t, SetNoiseRatio, (double ratio), SetNoiseRatio(ratio))                                                    \
    X(int32_t, DoKeyDown, (MCEventData * event, bool& handled), DoKeyDown(event, handled))                             \
    X(int32_t, DoKeyUp, (MCEventData * event, bool& handled), DoKeyUp(event, handled))                                 \
    X(int32_t, DoMouseDown, (MCEventData * event), DoMouseDown(event))                                                 \
    X(int32_t, DoMouseMove, (MCEventData * event), DoMouseMove(event))                                                 \
    X(int32_t, DoMouseUp, (MCEventData * event), DoMouseUp(event))                                                     \
    X(int32_t, DoMouseWheel, (MCEventData * event), DoMouseWheel(event))                                               \
    X(int32_t, DoTouch, (MCStMemObj & touches, bool& handled), DoTouch(touches, handled))                              \
    X(int32_t, FileDrop, (MCEventData * event), FileDrop(event))                                                       \
    X(int32_t, DoKeyDownForGui, (const char* gui, MCEventData* event, bool& handled),                                  \
      DoKeyDownForGui(gui, event, handled))                                                                            \
    X(int32_t, DoKeyUpForGui, (const char* gui, MCEventData* event, bool& handled),                                    \
      DoKeyUpForGui(gui, event, handled))                                                                              \
    X(int32_t, DoMouseDownForGui, (const char* gui, MCEventData* event), DoMouseDownForGui(gui, event))                \
    X(int32_t, DoMouseMoveForGui, (const char* gui, MCEventData* event), DoMouseMoveForGui(gui, event))                \
    X(int32_t, DoMouseUpForGui, (const char* gui, MCEventData* event), DoMouseUpForGui(gui, event))                    \
    X(int32_t, DoMouseWheelForGui, (const char* gui, MCEventData* event), DoMouseWheelForGui(gui, event))              \
    X(int32_t, DoTouchForGui, (const char* gui, MCStMemObj& touches, bool& handled),                                   \
      DoTouchForGui(gui, touches, handled))                                                                            \
    X(int32_t, DragDropStart, (MCEventData * event), DragDropStart(event))                                             \
    X(int32_t, DragDropMove, (MCEventData * event), DragDropMove(event))                                               \
    X(int32_t, DragDropStop, (MCEventData * event), DragDropStop(event))                                               \
    X(int32_t, GetParamValueString, (int32_t param, MCFixedStringBase & text), GetParamValueString(param, text))       \
    X(bool, HasLinkGroups, (), GetPluginValue_bool("has_link_groups", false))                                          \
    X(int32_t, CopySetup, (), CopySetup())                                                                             \
    X(int32_t, ChangeSampleRate, (int32_t rate), ChangeSampleRate(static_cast<uint32_t>(rate)))                        \
    X(int32_t, GetThroughDelay, (), GetPluginValue_int32_t("through_delay", 0))                                        \
    X(int32_t, InitAlg, (), InitAlg())                                                                                 \
    X(int32_t, UpdateAlg, (), UpdateAlg())                                                                             \
    X(int32_t, UpdateAlgBuf, (BUFFER_HEADER * *buffers), UpdateAlgBuf(buffers))                                        \
    X(int32_t, SetProcessActive, (bool active), SetProcessActive(active))                                              \
    X(bool, IsGlobalBypass, (), GetPluginValue_bool("globalbypass", false))                                            \
    X(bool, IsInstanceCreated, (), IsInstanceCreated())                                                                \
    X(int32_t, InitInstanceData, (), InitInstanceData())                                                               \
    X(int32_t, SetChildInfoMusp, (const void* record),                                                                 \
      SetPluginInfo_struct(MCFourCC("musp"), const_cast<void*>(record), 0))                                            \
    X(int32_t, CreateGUI, (), CreateGUI())                                                                             \
    X(int32_t, InitGUI, (const char*), InitGUI(false))                                                                 \
    X(int32_t, MetersGetInfo, (uint32_t meter, MorvaMeterInfo & info), MetersGetInfo(meter, info))                     \
    X(int32_t, MetersGetValue, (uint32_t meter, double* value, int32_t* clip), MetersGetValue(meter, value, clip))     \
    X(int32_t, MetersResetClip, (uint32_t meter), MetersResetClip(meter))                                              \
    X(int32_t, MetersReadFromDSP, (), MetersReadFromDSP())                                                             \
    X(int32_t, CreateAdditionalGUIs, (), CreateAdditionalGUIs())                                                       \
    X(int32_t, DisposeAdditionalGUIs, (), DisposeAdditionalGUIs())                                                     \
    X(int32_t, SetChildInfoAdGp, (int64_t index, void* record), SetPluginInfo_struct(MCFourCC("adGp"), record, index)) \
    X(int32_t, GetPluginInfoFixedString, (uint32_t code, MCFixedStringBase & out, int64_t index),                      \
      GetPluginInfo_MCFixedString(code, out, index))                                                                   \
    X(int32_t, GetPluginInfoUInt32ByCode, (uint32_t code, uint32_t & out, int64_t index),                              \
      GetPluginInfo_uint32_t(code, out, index))                                                                        \
    X(int32_t, GetPluginInfoStructByCode, (uint32_t code, void* out, int64_t index),                                   \
      GetPluginInfo_struct(code, out, index))                                                                          \
    X(int32_t, GetPluginInfoSizeT, (uint32_t code, size_t & out, int64_t index),                                       \
      GetPluginInfo_size_t(code, out, index))                                                                          \
    X(int32_t, GetPluginInfoInt32ByCode, (uint32_t code, int32_t & out, int64_t index),                                \
      GetPluginInfo_int32_t(code, out, index))                                                                         \
    X(int32_t, GetPluginInfoDouble, (uint32_t code, double& out, int64_t index),                                       \
      GetPluginInfo_double(code, out, index))                                                                          \
    X(int32_t, GetPluginInfoBool, (uint32_t code, bool& out, int64_t index), GetPluginInfo_bool(code, out, index))     \
    X(int32_t, SetPluginInfoStructGeneric, (uint32_t code, void* value, int64_t index),                                \
      SetPluginInfo_struct(code, value, index))                                                                        \
    X(int32_t, SetPluginInfoBool, (uint32_t code, bool value, int64_t index), SetPluginInfo_bool(code, value, index))  \
    X(int32_t, SetPluginInfoCStr, (uint32_t code, const char* value, int64_t index),                                   \
      SetPluginInfo_c_str(code, value, index))                                                                         \
    X(int32_t, SetPluginValueStr, (const char* key, const char* value), SetPluginValueStr(key, value))                 \
    X(int32_t, GetPluginValueStr, (const char* key, MCFixedStringBase& value), GetPluginValueStr(key, value))          \
    X(int32_t, SetPluginValueBinary, (const char* key, const void* data, size_t size),                                 \
      SetPluginValueBinary(key, data, size))                                                                           \
    X(int32_t, GetPluginValueBinary, (const char* key, void* data, size_t size),                                       \
      GetPluginValueBinary(key, data, size))                                                                           \
    X(int32_t, SetPluginValueBool, (const char* key, bool value), SetPluginValue_bool(key, value))                     \
    X(int32_t, SetPluginValueInt32, (const char* key, int32_t value), SetPluginValue_int32_t(key, value))              \
    X(int32_t, SetPluginValueUInt32, (const char* key, uint32_t value), SetPluginValue_uint32_t(key, value))           \
    X(int32_t, SetPluginValueInt64, (const char* key, int64_t value), SetPluginValue_int64_t(key, value))              \
    X(int32_t, SetPluginValueUInt64, (const char* key, uint64_t value), SetPluginValue_uint64_t(key, value))           \
    X(int32_t, SetPluginValueFloat, (const char* key, float value), SetPluginValue_float(key, value))                  \
    X(int32_t, SetPluginValueDoubleByKey, (const char* key, double value), SetPluginValue_double(key, value))          \
    X(int32_t, SetPluginValueGenericAlt, (const char* key, const void* data, size_t size),                             \
      SetPluginValue_generic(key, data, static_cast<uint32_t>(size)))                                                  \
    X(int32_t, SetTrackName, (const char* name), SetTrackName(name))                                                   \
    X(int32_t, SetChildInfoStxt, (bool show), SetPluginInfo_bool(MCFourCC("stxt"), show, 0))                           \
    X(int32_t, DoIdleAlg, (), DoIdleAlg())                                                                             \
    X(int32_t, ProcessMidi, (mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent & event), ProcessMidi(&event))                 \
    X(int32_t, SendStatesOffset, (), SetPluginValue_int32_t("states:offset", m_states_request.Offset))                 \
    X(int32_t, SendCoefsOffset, (), SetPluginValue_int32_t("coefs:offset", m_coefs_request.Offset))                    \
    X(int32_t, SetChildInfoGhom, (), SetPluginInfo_bool(MCFourCC("ghom"), true, 0))                                    \
    X(int32_t, UpdateDPIScalingFactor, (double factor), UpdateDPIScalingFactor(nullptr, static_cast<float>(factor)))   \
    X(int32_t, GetDrawInstructions, (MCStMemObj & stream), GetDrawInstructions(stream, nullptr))                       \
    X(int32_t, GetDrawInstructionsForControl, (MCStMemObj & stream, size_t control),                                   \
      GetDrawInstructionsForControl(static_cast<int32_t>(control), stream, nullptr))                                   \
    X(int32_t, GetDrawInstructionsForGui, (const char* guiName, MCStMemObj& stream),                                   \
      GetDrawInstructionsForGui(guiName, stream))                                                                      \
    X(int32_t, DoLiveResize, (const char* guiName, void* rect), DoLiveResize(guiName, rect))                           \
    X(int32_t, SelectControl, (int32_t control), SelectControl(static_cast<uint32_t>(control)))                        \
    X(int32_t, GetChildInfoRgpr, (int64_t index, uint32_t & out),                                                      \
      GetPluginInfo_uint32_t(MCFourCC("rgpr"), out, index))                                                            \
    X(int32_t, GetGraphDataAsGraphicStream, (MCStMemObj & stream), GetGraphDataAsGraphicStream(stream))                \
    X(int32_t, GetGraphDataAsGraphicStreamForControl, (size_t control, MCStMemObj & stream),                           \
      GetGraphDataAsGraphicStreamForControl(static_cast<int32_t>(control), stream))                                    \
    X(int32_t, SetChildInfoNlpc, (bool enabled), SetPluginInfo_bool(MCFourCC("nlpc"), enabled, 0))                     \
    X(double, GetAutomationControlResetState, (int32_t control), GetAutomationControlResetState(control))              \
    X(int32_t, SetChildInfoPrss, (uint64_t value), SetPluginInfo_struct(MCFourCC("prss"), &value, 0))                  \
    X(int32_t, GetControlMappingResourceByIndex, (int32_t index, MCStMemObj & memory),                                 \
      GetControlMappingResource(index, memory))

// Derived elements can change how the process-memory request is read, grown and reported, and how
// external buffers are sent, through the virtual functions further down. The proxy is an owning
// raw pointer, so elements are handled by pointer; two objects holding the same proxy would both
// delete it.
class CPlugInInstanceInfo : public CMemoryManagedElementInstance {
public:
    // The largest record a child may hand over under 'caui' through
    // GetChildInfoCaui; the child writes into scratch memory of this size.
    static constexpr size_t kMaxChildRecordSize = 4096;

    // Leaves the element without a child: m_proxy is null and the instance index is 0. A derived
    // class that brings its own proxy hands it over after this and before Init.
    CPlugInInstanceInfo();
    // Defined out of line because the proxy type is incomplete in this header, and deleting an
    // object through an incomplete type would not reliably run its destructor. The body runs
    // before the members are destroyed, so m_native_function and the memory records still exist
    // while the proxy is being deleted.
    ~CPlugInInstanceInfo() override;

// Turns a list entry into a declaration and drops its fourth argument, the proxy call. For
// example, the SetNoiseRatio entry becomes "int32_t SetNoiseRatio (double ratio) override;". The
// override makes the compiler reject an entry whose signature has drifted from the base class, so
// a changed base operation shows up here first. Parameter lists stay in their own parentheses in
// the list, because their commas would otherwise split them into several macro arguments.
#define CPLUGININSTANCEINFO_DECLARE_(ret, operation, params, proxyCall) ret operation params override;
    // Some entries do a little more than pass arguments through. InitGUI ignores its name and
    // sends false, UpdateDPIScalingFactor narrows to float, and SetPluginValueGenericAlt narrows
    // its size, which must fit in 32 bits. SetChildInfoPrss passes the address of its own
    // parameter, so that pointer is valid just for the duration of the call. SendStatesOffset and
    // SendCoefsOffset read the Offset of m_states_request and m_coefs_request at the moment of the
    // call, so the offsets must be settled beforehand.
    CPLUGININSTANCEINFO_FORWARDS(CPLUGININSTANCEINFO_DECLARE_)
#undef CPLUGININSTANCEINFO_DECLARE_
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    // Written out instead of listed because it involves m_native_function as well as the child.
    // The untyped pointer carries no signature, so the caller has to know which one the process
    // function has.
    void* LoadProcessFunction() override;
    // Returns nothing, and so does DeallocProcessMemory, so a caller cannot learn of a failure
    // from either call. ResetProcessMemory and AllocateProcessMemory do give a result code. Mind
    // the close names: AllocProcessMemory takes three values, while AllocateProcessMemory takes
    // none and works from what the element holds.
    void AllocProcessMemory(int64_t, int64_t, int64_t) override;
    void DeallocProcessMemory(int64_t, int64_t, int64_t) override;
    int32_t ResetProcessMemory(int64_t a, int64_t b, int64_t c) override;
    // Returns the rate itself, not a result code, so a caller must not test it like the int32_t
    // operations around it.
    uint32_t GetMaxSampleRate() override;
    uint32_t GetComponentSubType() override;
    void SetSideChainEnabled(uint8_t enable) override;
    // The records come back in a memory object that the caller owns, so their total length does
    // not have to be known before the call.
    int32_t GetControlInfoRecords(MCStMemObj& records) override;
    int32_t DisposeGUIForGui(const char*) override;
    int32_t DisposeGUI() override;
    // The hit tests return the control in the return value, which leaves no separate result code.
    // InsideWhichControlForGui does the same for a GUI chosen by name.
    int32_t InsideWhichControl(const Point& point) override;
    // Four counts exist side by side: this one, GetNumControls, GetAutomationControlCount and
    // GetGUIControlCount. They are separate operations and may differ for the same child, so a
    // loop must take its bound from the count that belongs to the indices it uses. This one writes
    // a signed number, the other three an unsigned one.
    int32_t GetControlCount(int32_t, int32_t* out) override;
    // Gathers into a list supplied by the caller what MetersGetInfo gives for one meter at a time.
    int32_t CollectMeterInfos(std::vector<SElementMeterInfo>& list) override;
    double GetLowestMeterValue() override;
    int32_t InsideWhichControlPrimary(const Point& point) override;
    int32_t InsideWhichControlForGui(const char* guiName, const Point& point) override;
    int32_t GetNumControls(uint32_t* out) override;
    int32_t GetAutomationControlCount(uint32_t* out) override;
    // The caller's record must have room for recordSize bytes, which is a different limit from the
    // scratch size the child writes into. If a child's record ever grows beyond 4096 bytes,
    // kMaxChildRecordSize has to be raised first, whatever size the caller passes.
    int32_t GetChildInfoCaui(void* record, size_t recordSize) override;
    // Takes a parameter index, whereas GetNextToggleStateByControlID takes a control ID. Both are
    // plain int32_t, so the compiler does not notice when one is passed for the other.
    int32_t GetNextToggleState(int32_t* state, int32_t paramIndex) override;
    int32_t GetNextToggleStateByControlID(int32_t* state, int32_t controlID) override;
    // The text goes into a buffer of the caller, with size as its capacity. Unlike the operations
    // that fill an MCFixedStringBase, the buffer does not carry its own length, so size must match
    // the real array.
    int32_t TranslateController(uint32_t index, double value, char* text, int32_t size) override;
    // The opposite direction of TranslateController: text comes in and a value is set. Whether the
    // value changed is reported through changed, apart from the result code, so that success and
    // change can be told from each other.
    int32_t SetControllerValueFromText(uint32_t index, const char* text, bool* changed) override;
    // The variant of SetControllerValue that also takes buffers, as UpdateAlgBuf does for
    // UpdateAlg.
    int32_t SetControllerValueBuf(uint32_t index, double value, BUFFER_HEADER** buffers) override;
    bool IsToolbarControlUnderPoint(const Point& point) override;
    int32_t GetChildInfoSelc(uint64_t* out) override;
    int32_t GetChildInfoCtrl(int32_t* out) override;
    // Delivers the mapping into an XML-capable object, which is why it is not in the forwarding
    // list. GetControlMappingResourceByIndex is the forwarded form and hands out the child's
    // memory for one index.
    int32_t GetControlMappingResource(mvMorvaV14_0_83_84::CXMLable& target) override;
    int32_t TextCommandWithReply(const char* command, MCStMemObj* reply) override;
    // The two flags have the same type, so swapped arguments compile without a warning; bypass
    // comes first and force second.
    int32_t SetBypass(uint8_t bypass, uint8_t force) override;
    int32_t InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t rate, void* chainer) override;
    // Stores the number and does nothing else: the child is not told, so code that needs the child
    // to know the index must send it separately.
    void SetInstanceIndex(uint32_t index) override { m_instance_index = index; }
    int32_t SetProcessingReady(bool) override;
    int32_t GetNumMeters(uint32_t* out) override;
    // Receive takes no argument and returns nothing, so whatever it needs from Send must be held
    // by the element or the child between the two calls. MetersReadFromDSP is the single-call
    // form.
    void* ReadMetersSend() override;
    void ReadMetersReceive() override;
    // Takes the data as one memory object. SetPluginValueGenericAlt is the counterpart for a bare
    // pointer and size.
    int32_t SetPluginValueGeneric(const char* key, const MCStMemObj& value) override;
    // The request side is built in steps: ReadProcessMemoryRequest obtains the child's needs, then
    // GrowProcessMemoryRequest adds the element's own before the host sees them. Growing after the
    // host has been asked would leave the added part without memory.
    int32_t AllocateProcessMemory() override;
    int32_t DeactivateWindow() override;
    int32_t DeactivateWindowForGui(const char* guiName) override;
    int32_t OpenWindow(MSPluginView* view, int32_t) override;
    int32_t ActivateWindow(MSPluginView* view) override;
    int32_t ActivateWindowInView(MSPluginView* view) override;
    int32_t ActivateWindowForGui(const char* guiName, MSPluginView* view) override;
    // The array parameter is really a pointer, so the 2 is not checked; the caller must supply two
    // int16_t values. The event is not const and nothing is returned, so the translation is made
    // in the event itself, and a caller that still needs the original must keep a copy.
    void TranslateEventFromChild(MCEventData* event, const int16_t offset[2]) override;
    void TranslateEventToChild(MCEventData* event, const int16_t offset[2]) override;
    // Takes the same arguments as DoLiveResize, so a caller can test a rectangle here before
    // passing it on there.
    bool IsLiveResizeRectValid(const char* guiName, void* rect) override;
    // Has no out argument, so the flags it reads end up in the object. Code that uses stored flags
    // sees the state of the last read, not the child's present state.
    int32_t ReadChildFlags() override;
    // Fills a ChunkDataStruct from the child; SetPresetChunk and IsPresetChunkChanged take the
    // same kind of record as const and leave it as it was.
    int32_t GetPresetChunk(ChunkDataStruct& record) override;
    int32_t SetPresetChunk(const ChunkDataStruct& record, uint8_t forceBypass) override;
    int32_t UpdateExternalBuffers() override;
    int32_t RefreshExternalBuffers() override;
    int32_t GetPageTable(MCPageTableForPluginProxy& table, int32_t a, void* b) override;
    int32_t GetPageTableForUpdate(MCPageTableForPluginProxy& table, void* a) override;
    void LoadInitialPreset() override;

    // Appended operations, in table order.
    virtual int32_t GetGUIControlCount(uint32_t* out);
    // Answers with a bool, so a failure while comparing cannot be told apart from a plain yes or
    // no.
    virtual bool IsPresetChunkChanged(const ChunkDataStruct& record);
    // GetThroughDelay asks the child with a fixed default of 0; here the caller supplies the
    // default, through a pointer.
    virtual int32_t QueryThroughDelay(const int32_t* defaultValue);
    // Lends the proxy without giving up ownership: the caller must not delete it or keep it beyond
    // the element's life, and gets null while no proxy is set. GetInstanceProxy and
    // GetProxyForUpdate return the same pointer but are virtual functions of their own. Merging
    // them would shift the table entries that follow and break callers relying on the table order.
    virtual MCPluginInstanceProxy* GetProxy() { return m_proxy; }
    // The reporter's registration calls are not in the framework stand-in;
    // both keep the key and answer 0.
    virtual int32_t RegisterWithReporter(void* reporter);
    virtual int32_t UnregisterFromReporter(void* reporter);
    virtual MCPluginInstanceProxy* GetInstanceProxy() { return m_proxy; }
    virtual MCPluginInstanceProxy* GetProxyForUpdate() { return m_proxy; }

    // Returns the base string type, so callers do not depend on the capacity of 255 chosen for the
    // member. The reference points into the element and ends with it.
    const mvMorvaV14_0_83_84::MCFixedStringBase& GetRegistrationKey() const { return m_registration_key; }
    uint32_t GetInstanceIndex() const noexcept { return m_instance_index; }
    const mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryRequest& GetProcessMemoryRequest() const
    {
        // A reference to the live record, not a snapshot: a later change to the request shows
        // through it. Before a request has been read it holds just the default-constructed record.
        return m_pm_request;
    }
    // The result the element's process record is filled from.
    virtual const mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryResult& GetProcessMemoryResult() const
    {
        // Virtual so that a derived element can supply a different record. Code that needs the
        // effective result should therefore call this function instead of reading m_pm_result. An
        // override must return an object that outlives the call, because the result is a
        // reference.
        return m_pm_result;
    }

    // How the element type of a hosted child makes one (registered with the
    // loading folder by RegisterHostedChildElement).
    static CElementInstance* Create(CChainerElementType* type, intptr_t a1, intptr_t a2);

protected:
    // Before Init: the instance owns proxy from now on (Init keeps it).
    void AdoptProxy(MCPluginInstanceProxy* proxy) noexcept { m_proxy = proxy; }
    // The child's process-memory request ('PmRq') and the placed external
    // buffers ('exbf'), in the records of the child's interface.
    virtual int32_t ReadProcessMemoryRequest(mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryRequest& request);
    // Here count is the number of entries at buffers, not a size in bytes. A derived element whose
    // child uses other records overrides this together with ReadProcessMemoryRequest, so that both
    // directions speak the same layout.
    virtual int32_t SendExternalBuffers(const mvMorvaV14_0_83_84::ProcessMemory::SExternBuffDesc* buffers,
                                        uint32_t count);
    // What the element adds to the child's request before it goes to the host.
    virtual void GrowProcessMemoryRequest(mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryRequest&) {}

private:
    // Being const, this is a check that leaves the element unchanged; the preparation itself
    // belongs to MakeNativeFunctionUsable. Both are private and not virtual, so derived elements
    // cannot alter the decision.
    bool IsNativeFunctionUsable() const;
    void MakeNativeFunctionUsable();

    // Replaced by each registration or unregistration, so it reflects the latest of those calls
    // and does not tell whether the element is currently registered.
    mvMorvaV14_0_83_84::MCFixedString<255> m_registration_key;
    // AdoptProxy simply overwrites this pointer and does not delete an earlier one. It should thus
    // be called at most once, while the pointer is still null; the proxy must come from new, since
    // the destructor deletes it.
    MCPluginInstanceProxy* m_proxy = nullptr;  // owned
    // Held by value, so it lives exactly as long as the element.
    mvMorvaV14_0_83_84::MCNativeProcessFunc m_native_function;
    // Starts at 0, which is also a possible index, so the value alone does not show whether
    // SetInstanceIndex has been called.
    uint32_t m_instance_index = 0;
    // What is asked for, as opposed to m_pm_result, which holds what was given. They are kept
    // apart so that the request can still be read after the memory has been placed.
    mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryRequest m_pm_request;
    mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryResult m_pm_result;
};

// Makes CPlugInTypeInfo::CreateInstance create hosted child elements; the
// chainer calls it whenever one is constructed (main thread). Idempotent.
void RegisterHostedChildElement() noexcept;
