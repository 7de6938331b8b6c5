/*
 * Defines the interface through which a slot and the chainer drive one element, plus the records
 * exchanged for process memory, meters and channel layout. An instance is constructed, given its
 * type by Init, then attached with SetSlot and SetSlotAccess; identity questions go on to the type
 * and channel questions to the slot. Most other operations answer with a harmless constant, so a
 * concrete element overrides just what it supports. The memory-managed subclass adds a DSP
 * resource record, memory requests and a memory handle that it gives back through the owned
 * callback object.
 */
#pragma once
// Element instances: what a slot holds and the chainer drives. Every
// operation has a default answer here; the hosted child element and the
// matrix utility elements override what they serve. The slot's owner owns
// an instance; the instance never outlives its type. Main thread unless an
// operation says otherwise.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MCPoint2D.h"
#include "framework/MCResultCodes.h"
#include "framework/MURect.h"
#include "loading/ProcessorDescriptor.h"
#include "platform/morvalib/ExecCallBack.h"
#include "platform/morvalib/MCPluginUniqueID.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/MorvaComponentInfo.h"

class CChainerElementType;
class cPluginSlot;
class ChunkDataStruct;
class MCCallBackCommon;
class MCPageTableForPluginProxy;

namespace mvMorvaV14_0_83_84 {
class CXMLable;
struct MSPluginView;
struct MorvaMeterInfo;
namespace PluginViewManager {
struct MCEventData;
}
namespace mvMIDI {
class MorvaMidiEvent;
}
namespace MPAPI_PROCESS_MEMORY {
struct BUFFER_HEADER;
}
namespace ProcessMemory {

// A request for one block of process memory (states, coefficients, ...).
// 56 bytes; the host reads it by offset, never as a packed struct.
struct SMemoryRequest {
    // Starts as the unknown code; the element that owns the request has to name the memory it
    // wants.
    MCFourCC MemCode{MCFourCC::kUnknown};
    uint32_t Size = 0;  // in process words
    int32_t Field = 0;
    int32_t Offset = 0;  // first word
    // Fills the record up to its fixed size: four 4-byte fields make 16 bytes, and ten more words
    // add 40, giving 56.
    uint32_t Reserved[10] = {};
};
// Since the host reads by offset, a new field has to take its room from Reserved and not move the
// ones before it.
static_assert(sizeof(SMemoryRequest) == 56);

// What an element asks of the process memory ('PmRq' from a child).
struct SProcessMemoryRequest {
    // Holds the record's own size, 144, so a reader can check which layout it was given before
    // using the rest.
    uint32_t StructSize = sizeof(SProcessMemoryRequest);
    uint32_t Version = 1;
    uint64_t Owner = 0;
    uint64_t Words[8] = {};
    char Name[64] = {};
};
// The sum is 4 + 4 + 8 + 64 + 64 = 144, with no padding, because the two 32-bit fields together
// align the 64-bit ones.
static_assert(sizeof(SProcessMemoryRequest) == 144);

// What the host grants: ten result words, a name, the memory handle and the
// placed external buffers (inline, at most kMaxExternBuffers).
struct SProcessMemoryResult {
    uint64_t Words[10] = {};
    char Name[64] = {};
    uint64_t MemoryHandle = 0;
    // Entries of ExternBuffers at or past this count hold no granted buffer. It must not exceed
    // kMaxExternBuffers, the array's fixed length.
    uint32_t NumExternBuffers = 0;
    uint32_t Reserved = 0;
    SExternBuffDesc ExternBuffers[SDSPReqRes::kMaxExternBuffers] = {};
};

}  // namespace ProcessMemory
}  // namespace mvMorvaV14_0_83_84

// What an element asks of the slot that holds it (the slot lives above this
// folder and implements it).
class MIElementSlot {
public:
    // Chainer channel of input / output index, -1 for none or out of range.
    virtual int32_t GetInputChannel(uint32_t index) const = 0;
    // Callers must test for -1 before using the result as an index; GetIOSummary turns it into 0
    // for its record.
    virtual int32_t GetOutputChannel(uint32_t index) const = 0;
    // Being enabled is not enough to count as connected: IsSideChainConnected also wants a channel
    // count above zero.
    virtual uint8_t IsSideChainEnabled() const = 0;
    virtual uint32_t GetSideChainChannelCount() const = 0;

protected:
    // Protected and non-virtual, so nobody can delete a slot through this interface; a pointer to
    // it is a borrowed view.
    ~MIElementSlot() = default;
};

// One meter of an element as the chainer collects it.
struct SElementMeterInfo {
    // Starts with all bits set, so a record that was not filled in differs from one that refers to
    // meter 0.
    uint32_t MeterRef = 0xFFFFFFFFu;
    int32_t MeterType = 5;
    int32_t MeterOrientation = 0;
    int32_t HasClip = 0;
    int32_t DisplayInControlSurface = 0;
    uint32_t OrderInControlSurface = 0;
    uint8_t block[64] = {};
    uint32_t trailing = 0;
};

// Summary of an element's process record (filled by GetIOSummary).
struct SElementIOSummary {
    // The process function's address kept as an integer; cast it back to a pointer before use.
    uint64_t ProcessFunction = 0;
    // Includes the side-chain inputs when a side chain is connected, so don't add
    // NumSideChainInputs to it.
    uint32_t NumInputs = 0;
    uint32_t NumSideChainInputs = 0;
    // Is 0 both for channel 0 and for no channel at all; look at NumInputs, or ask
    // GetInputChannel, to tell them apart.
    uint32_t FirstInputChannel = 0;
    uint32_t NumOutputs = 0;
    uint32_t FirstOutputChannel = 0;
};

// An abstract base: a concrete element must supply GetInstanceKind, LoadProcessFunction,
// UpdateAlgBuf, GetDrawInstructions and GetDrawInstructionsForControl. For the int32_t operations
// a default of 0 mostly means that nothing was done, not that the feature exists.
class CElementInstance {
public:
    using MCFourCC = mvMorvaV14_0_83_84::MCFourCC;
    using MCFixedStringBase = mvMorvaV14_0_83_84::MCFixedStringBase;
    using MCStMemObj = mvMorvaV14_0_83_84::Utils::MCStMemObj;
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
    using MSPluginView = mvMorvaV14_0_83_84::MSPluginView;
    using MorvaMeterInfo = mvMorvaV14_0_83_84::MorvaMeterInfo;
    using MorvaComponentInfo = mvMorvaV14_0_83_84::MorvaComponentInfo;
    using MCPluginUniqueID = mvMorvaV14_0_83_84::MCPluginUniqueID;
    using BUFFER_HEADER = mvMorvaV14_0_83_84::MPAPI_PROCESS_MEMORY::BUFFER_HEADER;
    using SMemoryRequest = mvMorvaV14_0_83_84::ProcessMemory::SMemoryRequest;
    using SExternBuffDesc = mvMorvaV14_0_83_84::ProcessMemory::SExternBuffDesc;
    using Point = mvMorvaV14_0_83_84::MCPoint2D<int16_t>;
    using ExecCallBackType = mvMorvaV14_0_83_84::ExecCallBackType;

    // Results of their own for a missing page table and a missing mapping resource, so callers can
    // tell these from the 0 that many other defaults return.
    static constexpr int32_t kNoPageTable = mvMorvaV14_0_83_84::kNoPageTable;
    static constexpr int32_t kNotOffered = mvMorvaV14_0_83_84::kNotOffered;

    CElementInstance();
    // Copying is off because the instance owns m_callback through a raw pointer; two copies would
    // both delete it.
    CElementInstance(const CElementInstance&) = delete;
    CElementInstance& operator=(const CElementInstance&) = delete;

    // --- life, slot, process memory ---
    virtual int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2);
    // Virtual because owners hold elements as CElementInstance pointers and delete them through
    // that type.
    virtual ~CElementInstance();
    virtual void SetSlot(cPluginSlot* slot);
    virtual const cPluginSlot* GetSlot() const { return m_slot; }
    virtual cPluginSlot* GetSlotForUpdate() { return m_slot; }
    virtual int32_t GetInstanceKind() const = 0;
    // GetIOSummary of the memory-managed class calls this each time it is asked, so an override
    // should cope with repeated calls.
    virtual void* LoadProcessFunction() = 0;
    virtual void AllocProcessMemory(int64_t, int64_t, int64_t) {}
    virtual void DeallocProcessMemory(int64_t, int64_t, int64_t) {}
    virtual int32_t ResetProcessMemory(int64_t, int64_t, int64_t) { return 0; }

    // --- identity, from the type ---
    virtual mvMorvaV14_0_83_84::MCFixedString<63> GetName() const;
    // Not const, because the type's own GetMaxSampleRate is not const either.
    virtual uint32_t GetMaxSampleRate();
    virtual MCFourCC GetAlgType() const;
    virtual const MorvaComponentInfo& GetComponentInfo() const;
    virtual uint32_t GetComponentType() const;
    virtual uint32_t GetComponentSubType();
    virtual MCPluginUniqueID GetPluginUniqueID() const;
    virtual uint16_t GetRelation() const;
    virtual mvMorvaV14_0_83_84::MCFixedString<63> GetComponentIdText() const;
    virtual uint32_t GetComponentInfoHeader() const;
    virtual uint32_t GetNumInputs() const;
    virtual uint32_t GetNumOutputs() const;
    virtual uint32_t GetNumSideChainInputs() const;
    // The type works this out as inputs minus side-chain inputs by default: 3 inputs with 1 side
    // chain give 2.
    virtual uint32_t GetNumMainInputs() const;

    // --- channels ---
    virtual bool IsSideChainConnected() const;
    // The default drops the request. IsSideChainConnected reads the slot's state and not anything
    // set here.
    virtual void SetSideChainEnabled(uint8_t) {}
    virtual bool IsUtilityElement() const { return false; }
    virtual int32_t SetChainerOutputsOffset(int32_t, uint32_t) { return 0; }
    virtual int32_t SetChainerInputsOffset(int32_t, uint32_t) { return 0; }
    virtual int32_t SetChainerSideChainOffset(int32_t, uint32_t) { return 0; }
    virtual int32_t GetInputsStem() { return 0; }
    virtual int32_t GetOutputsStem() { return 0; }
    virtual int32_t GetSideChainInputsStem() { return 0; }
    // Packed control description records ('caui'), one per automatable control.
    virtual int32_t GetControlInfoRecords(MCStMemObj&) { return 0; }

    // --- GUI and controls ---
    virtual int32_t GetAutomationControlIndexByName(const char*) { return -1; }
    virtual int32_t GetViewRect(mvMorvaV14_0_83_84::MURect<short>* rect);
    virtual int32_t ReservedOp1() { return 0; }
    virtual int32_t DisposeGUIForGui(const char*) { return 0; }
    virtual int32_t DisposeGUI() { return 0; }
    virtual int32_t ReservedOp2() { return 0; }
    virtual int32_t InsideWhichControl(const Point&) { return -1; }
    virtual int32_t ReservedOp3() { return 0; }
    virtual int32_t SetChildInfoDskn(const MCFixedStringBase&) { return 0; }
    virtual int32_t GetActiveSetupType(MCFourCC* setup);
    virtual int32_t SetActiveSetupType(MCFourCC) { return 0; }
    // The default writes an out-value and still returns -1, so test the result before using the
    // count.
    virtual int32_t GetControlCount(int32_t, int32_t* out);
    virtual int32_t CollectMeterInfos(std::vector<SElementMeterInfo>&) { return 0; }
    virtual double GetLowestMeterValue() { return 1.0; }
    virtual int32_t InsideWhichControlPrimary(const Point&) { return -1; }
    virtual int32_t InsideWhichControlForGui(const char*, const Point&) { return -1; }
    // Writes 0 and reports success, as do the two counts below, so a loop over the controls simply
    // doesn't run.
    virtual int32_t GetNumControls(uint32_t* out);
    virtual int32_t GetParamCount(uint32_t* out);
    virtual int32_t GetAutomationControlCount(uint32_t* out);
    // record: recordSize bytes for the child's 'caui' answer.
    virtual int32_t GetChildInfoCaui(void*, size_t) { return -1; }
    virtual int32_t GetNextToggleState(int32_t*, int32_t) { return -1; }
    virtual int32_t GetNextToggleStateByControlID(int32_t*, int32_t) { return -1; }
    virtual int32_t SetAutomationRefCons(int32_t, int64_t, int64_t) { return 0; }
    virtual int32_t SetControlHighlightInfo(uint32_t, bool, bool) { return 0; }
    // By default the text becomes an empty string, provided there is room for at least the
    // terminator.
    virtual int32_t TranslateController(uint32_t index, double value, char* text, int32_t size);
    virtual int32_t SetControllerValueByName(const MCFixedStringBase&, double) { return 0; }
    virtual int32_t SetControllerValue(uint32_t, double) { return 0; }
    virtual int32_t SetControllerValueFromText(uint32_t index, const char* text, bool* changed);
    virtual int32_t SetParameterByName(const char*, double) { return 0; }
    virtual int32_t SetControllerValueBuf(uint32_t, double, BUFFER_HEADER**) { return 0; }
    virtual int32_t TranslateTextToControlState(int32_t, const char*, double*) { return 0; }
    virtual int32_t ControlRealWorldToState(uint32_t, double, double*) { return 0; }
    // The defaults of these three getters return 0.0, 0 and false whatever the second argument is,
    // so a caller can't count on getting that argument back.
    virtual double GetPluginValueDouble(const char*, double) { return 0.0; }
    virtual int32_t GetPluginValueInt(const char*, int32_t) { return 0; }
    virtual bool GetPluginValueBool(const char*, bool) { return false; }
    virtual int32_t SetNoiseRatio(double) { return 0; }

    // --- GUI events ---
    virtual bool IsToolbarControlUnderPoint(const Point&) { return false; }
    // Here handled is set to false by default, so the caller can pass on the key without preparing
    // the variable.
    virtual int32_t DoKeyDown(MCEventData*, bool& handled);
    virtual int32_t DoKeyUp(MCEventData*, bool& handled);
    virtual int32_t DoMouseDown(MCEventData*) { return 0; }
    virtual int32_t DoMouseMove(MCEventData*) { return 0; }
    virtual int32_t DoMouseUp(MCEventData*) { return 0; }
    virtual int32_t DoMouseWheel(MCEventData*) { return 0; }
    virtual int32_t DoTouch(MCStMemObj&, bool&) { return 0; }
    virtual int32_t FileDrop(MCEventData*) { return 0; }
    // Unlike DoKeyDown, the default leaves the bool untouched. The caller has to set it to false
    // first or it will read an old value; the same goes for DoKeyUpForGui, DoTouch and
    // DoTouchForGui.
    virtual int32_t DoKeyDownForGui(const char*, MCEventData*, bool&) { return 0; }
    virtual int32_t DoKeyUpForGui(const char*, MCEventData*, bool&) { return 0; }
    virtual int32_t DoMouseDownForGui(const char*, MCEventData*) { return 0; }
    virtual int32_t DoMouseMoveForGui(const char*, MCEventData*) { return 0; }
    virtual int32_t DoMouseUpForGui(const char*, MCEventData*) { return 0; }
    virtual int32_t DoMouseWheelForGui(const char*, MCEventData*) { return 0; }
    virtual int32_t DoTouchForGui(const char*, MCStMemObj&, bool&) { return 0; }
    virtual int32_t ReservedOp4() { return 0; }
    virtual int32_t DragDropStart(MCEventData*) { return 0; }
    virtual int32_t DragDropMove(MCEventData*) { return 0; }
    virtual int32_t DragDropStop(MCEventData*) { return 0; }

    // --- child information, setups, algorithm ---
    virtual int32_t GetChildInfoSelc(uint64_t* out);
    virtual int32_t GetChildInfoCtrl(int32_t* out);
    virtual int32_t GetControlMappingResource(mvMorvaV14_0_83_84::CXMLable&) { return 0; }
    virtual int32_t GetParamValueString(int32_t, MCFixedStringBase&) { return 0; }
    virtual int32_t TextCommandWithReply(const char*, MCStMemObj*) { return 0; }
    virtual bool HasLinkGroups() { return false; }
    virtual int32_t CopySetup() { return 0; }
    virtual int32_t ChangeSampleRate(int32_t) { return 0; }
    virtual int32_t GetThroughDelay() { return 0; }
    // SyncProcessMemory stores the through delay by this call, so an override sees that value as
    // well as those set from outside.
    virtual void SetFirstIndex(uint32_t v) { m_first_value = v; }
    virtual uint32_t GetSecondIndex() const { return m_second_value; }
    virtual void SetSecondIndex(uint32_t v) { m_second_value = v; }
    virtual int32_t InitAlg() { return 0; }
    virtual int32_t UpdateAlg() { return 0; }
    virtual int32_t UpdateAlgBuf(BUFFER_HEADER**) = 0;
    // The flag is ignored by default; switching either way just recalculates. An element that must
    // behave differently when inactive has to override this.
    virtual int32_t SetProcessActive(bool) { return UpdateAlg(); }
    // Goes through the virtual InitAlg, so an element that overrides InitAlg gets matching
    // behaviour here without more code.
    virtual int32_t ReinitAlg() { return InitAlg(); }
    virtual bool IsGlobalBypass() { return false; }
    virtual uint8_t GetBypass() const { return m_bypass; }
    // The base version stores bypass, ignores force and returns what UpdateAlg returns.
    virtual int32_t SetBypass(uint8_t bypass, uint8_t force);
    // True suits an element that is complete once constructed. One whose child can fail to be made
    // needs its own answer, because CreateElementInstance does not look at the result of Init.
    virtual bool IsInstanceCreated() { return true; }

    // --- process side ---
    virtual int32_t InitAlgToHardware(ExecCallBackType, int64_t, int32_t, void*) { return 0; }
    virtual int32_t InitInstanceData() { return 0; }
    virtual int32_t ReservedOp5() { return 0; }
    virtual int32_t ReservedOp6() { return 0; }
    virtual void SetInstanceIndex(uint32_t) {}
    // The channel notifications can be ignored by default because GetInputChannel and
    // GetOutputChannel ask the slot on each call; an override that keeps channel numbers has to
    // refresh them here.
    virtual void OnInputChannelChanged(uint32_t) {}
    virtual void OnInputChannelsChanged() {}
    virtual void ReservedOp7() {}
    virtual int32_t GetInputChannel(uint32_t index) const;
    virtual void OnOutputChannelChanged(uint32_t) {}
    virtual void OnOutputChannelsChanged() {}
    virtual int32_t GetOutputChannel(uint32_t index) const;
    virtual void ReservedOp8() {}

    // --- GUI, meters, information by code ---
    virtual int32_t SetChildInfoMusp(const void*) { return 0; }
    virtual int32_t CreateGUI() { return 0; }
    virtual int32_t InitGUI(const char*) { return 0; }
    virtual int32_t SetProcessingReady(bool) { return 0; }
    // The default meter queries return 0 without writing their out-values, so a result of 0
    // doesn't prove that anything was filled in.
    virtual int32_t MetersGetInfo(uint32_t, MorvaMeterInfo&) { return 0; }
    virtual int32_t MetersGetValue(uint32_t, double*, int32_t*) { return 0; }
    virtual int32_t MetersResetClip(uint32_t) { return 0; }
    virtual int32_t MetersReadFromDSP() { return 0; }
    // Leaves the count untouched by default, unlike GetNumControls, so the caller must start it at
    // 0.
    virtual int32_t GetNumMeters(uint32_t*) { return 0; }
    // A descriptor to chain into the caller's transfer, or null.
    virtual void* ReadMetersSend() { return nullptr; }
    virtual void ReadMetersReceive() {}
    virtual int32_t CreateAdditionalGUIs() { return 0; }
    virtual int32_t DisposeAdditionalGUIs() { return 0; }
    virtual int32_t SetChildInfoAdGp(int64_t, void*) { return 0; }
    // The defaults of the information getters also leave the out-value as it was and return 0;
    // give it a sensible start value before the call.
    virtual int32_t GetPluginInfoFixedString(uint32_t, MCFixedStringBase&, int64_t) { return 0; }
    virtual int32_t GetPluginInfoUInt32ByCode(uint32_t, uint32_t&, int64_t) { return 0; }
    virtual int32_t GetPluginInfoStructByCode(uint32_t, void*, int64_t) { return 0; }
    virtual int32_t GetPluginInfoSizeT(uint32_t, size_t&, int64_t) { return 0; }
    virtual int32_t GetPluginInfoInt32ByCode(uint32_t, int32_t&, int64_t) { return 0; }
    virtual int32_t GetPluginInfoDouble(uint32_t, double&, int64_t) { return 0; }
    virtual int32_t GetPluginInfoBool(uint32_t, bool&, int64_t) { return 0; }
    virtual int32_t SetPluginInfoStructGeneric(uint32_t, void*, int64_t) { return 0; }
    virtual int32_t SetPluginInfoBool(uint32_t, bool, int64_t) { return 0; }
    virtual int32_t SetPluginInfoCStr(uint32_t, const char*, int64_t) { return 0; }
    // The value setters below accept and discard by default, so a 0 result does not mean that a
    // later read returns the value.
    virtual int32_t SetPluginValueStr(const char*, const char*) { return 0; }
    virtual int32_t GetPluginValueStr(const char*, MCFixedStringBase&) { return 0; }
    virtual int32_t SetPluginValueBinary(const char*, const void*, size_t) { return 0; }
    virtual int32_t ReservedOp9() { return 0; }
    virtual int32_t GetPluginValueBinary(const char*, void*, size_t) { return 0; }
    virtual int32_t SetPluginValueBool(const char*, bool) { return 0; }
    virtual int32_t SetPluginValueInt32(const char*, int32_t) { return 0; }
    virtual int32_t SetPluginValueUInt32(const char*, uint32_t) { return 0; }
    virtual int32_t SetPluginValueInt64(const char*, int64_t) { return 0; }
    virtual int32_t SetPluginValueUInt64(const char*, uint64_t) { return 0; }
    virtual int32_t SetPluginValueFloat(const char*, float) { return 0; }
    virtual int32_t SetPluginValueDoubleByKey(const char*, double) { return 0; }
    virtual int32_t SetPluginValueGeneric(const char*, const MCStMemObj&) { return 0; }
    virtual int32_t SetPluginValueGenericAlt(const char*, const void*, size_t) { return 0; }
    virtual int32_t SetTrackName(const char*) { return 0; }
    virtual int32_t SetChildInfoStxt(bool) { return 0; }
    virtual int32_t ReservedOp10() { return 0; }

    // --- idle, MIDI, CPU load, memory ---
    virtual int32_t DoIdleAlg() { return 0; }
    // These four queries read m_child_flags, which starts as zeros; they stay false until a
    // derived class fills the array.
    virtual bool IsTempoListener() const { return m_child_flags[0] != 0; }
    virtual bool IsMidiListener() const { return m_child_flags[1] != 0; }
    virtual bool IsConstraintAlwaysProcess() const { return m_child_flags[2] != 0; }
    virtual bool IsMidiRealtime() const { return m_child_flags[3] != 0; }
    virtual int32_t ProcessMidi(mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent&) { return 0; }
    // Returns the last load stored by ExchangeCpuLoad or by UpdateCpuLoad with store set; nothing
    // is measured here.
    virtual double GetCpuLoad() const { return m_cpu_load; }
    virtual double ExchangeCpuLoad(double load);
    virtual int32_t AllocateProcessMemory() { return 0; }
    // The memory-managed class gives its handle back in its override; this base keeps no handle
    // and has nothing to do.
    virtual int32_t ReleaseMemoryHandle() { return 0; }
    // out is set to 0; null when the element keeps no summary.
    virtual const SElementIOSummary* GetIOSummary(int32_t* out);

    // --- windows ---
    virtual bool IsWindowOpen() const { return m_window_open != 0; }
    // The six window calls change just the open flag here. An element with a real window must
    // override them and keep IsWindowOpen in step.
    virtual int32_t DeactivateWindow();
    virtual int32_t DeactivateWindowForGui(const char*);
    virtual int32_t OpenWindow(MSPluginView*, int32_t);
    virtual int32_t ActivateWindow(MSPluginView*);
    virtual int32_t ActivateWindowInView(MSPluginView*);
    virtual int32_t ActivateWindowForGui(const char*, MSPluginView*);

    // --- views and drawing ---
    virtual int32_t SetChildInfoGhom() { return 0; }
    virtual bool HasNativeView() { return false; }
    // The base pairs true here with a null GetVSTObject, so true alone doesn't promise an object;
    // test the pointer.
    virtual bool IsVST() const { return true; }
    virtual void* GetVSTObject() { return nullptr; }
    virtual int32_t UpdateDPIScalingFactor(double) { return 0; }
    // offset: vertical, then horizontal.
    virtual void TranslateEventFromChild(MCEventData*, const int16_t[2]) {}
    virtual void TranslateEventToChild(MCEventData*, const int16_t[2]) {}
    virtual int32_t GetDrawInstructions(MCStMemObj&) = 0;
    virtual int32_t GetDrawInstructionsForControl(MCStMemObj&, size_t) = 0;
    virtual int32_t GetDrawInstructionsForGui(const char*, MCStMemObj&) { return 0; }
    virtual bool IsVSTEditorOpen() { return false; }
    virtual void* GetVSTController() { return nullptr; }
    virtual bool IsLiveResizeRectValid(const char*, void*) { return false; }
    virtual int32_t DoLiveResize(const char*, void*) { return 0; }
    virtual int32_t SelectControl(int32_t) { return 0; }
    virtual int32_t GetChildInfoRgpr(int64_t, uint32_t&) { return 0; }
    virtual uint8_t GetFlagC() const { return m_flag_c; }
    virtual void SetFlagC(uint8_t v) { m_flag_c = v; }
    virtual int32_t GetGraphDataAsGraphicStream(MCStMemObj&) { return 0; }
    virtual int32_t GetGraphDataAsGraphicStreamForControl(size_t, MCStMemObj&) { return 0; }
    virtual int32_t SetChildInfoNlpc(bool) { return 0; }
    virtual double GetAutomationControlResetState(int32_t) { return 0.0; }
    // The hook for filling m_child_flags from a child; the default leaves them all at zero.
    virtual int32_t ReadChildFlags() { return 0; }
    virtual int32_t SetChildInfoPrss(uint64_t) { return 0; }

    // --- chunks, memory records, external buffers ---
    virtual int32_t GetPresetChunk(ChunkDataStruct&) { return 0; }
    virtual int32_t SetPresetChunk(const ChunkDataStruct&, uint8_t) { return 0; }
    virtual int32_t ReservedOp11() { return 0; }
    virtual int32_t ReservedOp12() { return 0; }
    virtual int32_t SendStatesOffset() { return 0; }
    virtual int32_t GetStatesOffset() const { return 0; }
    // Null means the element asks for no such memory, so callers must test it. The memory-managed
    // class returns the address of its own record, which lets the caller change the request in
    // place.
    virtual SMemoryRequest* GetStatesRequest() { return nullptr; }
    virtual int32_t SendCoefsOffset() { return 0; }
    virtual int32_t GetCoefsOffset() const { return 0; }
    virtual SMemoryRequest* GetCoefsRequest() { return nullptr; }
    virtual void ClearExternalBuffers() {}
    virtual uint32_t GetNumExternalBuffers() const { return 0; }
    // Null when there are no buffers; otherwise the first of GetNumExternalBuffers descriptors.
    virtual SExternBuffDesc* GetExternalBuffers() { return nullptr; }
    virtual int32_t UpdateExternalBuffers() { return 0; }
    virtual int32_t RefreshExternalBuffers() { return 0; }
    virtual int32_t GetInternalX() const { return 0; }
    virtual int32_t GetInternalY() const { return 0; }
    virtual int32_t GetInternalP() const { return 0; }
    virtual int32_t ReservedOp13() { return 0; }

    // --- refresh, pages, presets, native view, callback object ---
    virtual void SetNeedsRefresh(uint8_t v) { m_needs_refresh = v; }
    virtual uint8_t GetNeedsRefresh() const { return m_needs_refresh; }
    virtual int32_t GetPageTable(MCPageTableForPluginProxy&, int32_t, void*) { return kNoPageTable; }
    virtual int32_t GetPageTableForUpdate(MCPageTableForPluginProxy&, void*) { return 0; }
    virtual void LoadInitialPreset() {}
    // Both steps are virtual calls. A delay of 64 is stored as 64, while a negative one would wrap
    // through the cast: -1 becomes 4294967295.
    virtual void SyncProcessMemory() { SetFirstIndex(static_cast<uint32_t>(GetThroughDelay())); }
    virtual bool GetNativeView() { return false; }
    virtual void ShowPresetMenu() {}
    virtual void CreateNativeView() {}
    virtual void ResizeNativeView() {}
    // Lends the pointer; the instance keeps ownership, and a later SetMemoryObject with a
    // different object makes it dangle.
    virtual MCCallBackCommon* GetMemoryObject() const { return m_callback; }
    // Takes ownership; a previous object is destroyed.
    virtual void SetMemoryObject(MCCallBackCommon* callback);
    // With store set, value replaces the kept load before the comparison; without it, the kept
    // load is left alone.
    virtual bool UpdateCpuLoad(bool store, double value, double margin);
    virtual void ReservedOp14() {}
    virtual void SetChunkType(uint32_t code) { m_chunk_type = code; }
    // Answers with a result other than 0, so a caller stepping through the indexes can see that
    // there is nothing to read.
    virtual int32_t GetControlMappingResourceByIndex(int32_t, MCStMemObj&) { return kNotOffered; }

    // The slot's view for this folder; the slot sets it right after SetSlot.
    void SetSlotAccess(MIElementSlot* access) noexcept { m_slot_access = access; }
    // The name the chainer's creation code uses for SetMemoryObject.
    void SetCallbackObject(MCCallBackCommon* callback) { SetMemoryObject(callback); }
    // Null until Init has run.
    CChainerElementType* GetType() const noexcept { return m_type; }
    uint32_t GetFirstIndex() const noexcept { return m_first_value; }
    uint32_t GetChunkType() const noexcept { return m_chunk_type; }

protected:
    // Set by Init. The type must outlive the instance because the identity calls dereference it
    // each time.
    CChainerElementType* m_type = nullptr;   // not owned
    cPluginSlot* m_slot = nullptr;           // not owned
    // Cleared together with m_slot when the slot is removed, but set by a separate call, so m_slot
    // may be set while this is still null.
    MIElementSlot* m_slot_access = nullptr;  // the same slot, as this folder sees it
    uint8_t m_bypass = 0;
    uint32_t m_first_value = 0;
    uint32_t m_second_value = 0;
    uint8_t m_child_flags[4] = {0, 0, 0, 0};  // tempo, MIDI, always-process, MIDI realtime
    double m_cpu_load = 0.0;
    // Replaced through SetMemoryObject, which deletes the old object; assigning it directly would
    // leak that object.
    MCCallBackCommon* m_callback = nullptr;  // owned
    uint8_t m_window_open = 0;
    uint8_t m_needs_refresh = 0;
    uint8_t m_flag_c = 0;
    // Has no initializer here, so a constructor of this class must set it.
    uint32_t m_chunk_type;
};

// Stays abstract: it answers GetInstanceKind but leaves the process function, UpdateAlgBuf and the
// two drawing calls to its subclasses. Its memory handle depends on the callback object in the
// base, which must therefore still exist when the handle is released.
class CMemoryManagedElementInstance : public CElementInstance {
public:
    using SDSPReqRes = mvMorvaV14_0_83_84::ProcessMemory::SDSPReqRes;
    using SMemoryRequestRec = mvMorvaV14_0_83_84::ProcessMemory::SMemoryRequest;

    CMemoryManagedElementInstance();
    // Replaces the base version without calling it; besides the type it resets the process
    // function, the external buffer count and the three memory requests. An override further down
    // should call this one.
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    ~CMemoryManagedElementInstance() override;
    int32_t GetInstanceKind() const override { return 68; }
    // Does nothing when there is no handle or no callback, so it may be called more than once.
    int32_t ReleaseMemoryHandle() override;
    // The returned pointer leads to m_io_summary, so it is valid for the life of the instance and
    // its contents change with the next call.
    const SElementIOSummary* GetIOSummary(int32_t* out) override;
    SMemoryRequest* GetStatesRequest() override;
    SMemoryRequest* GetCoefsRequest() override;
    // Is -1 after Init until an offset is written into the request, which callers change through
    // GetStatesRequest.
    int32_t GetStatesOffset() const override;
    int32_t GetCoefsOffset() const override;
    // Called by Init, so an override can run before the rest of a derived class's own setup.
    void ClearExternalBuffers() override;
    uint32_t GetNumExternalBuffers() const override;
    SExternBuffDesc* GetExternalBuffers() override;
    int32_t UpdateExternalBuffers() override;
    // This and the next two read straight from m_dsp_req_res, so a change made through
    // GetDSPReqResForUpdate shows at once.
    int32_t GetInternalX() const override { return m_dsp_req_res.internalX; }
    int32_t GetInternalY() const override { return m_dsp_req_res.internalY; }
    int32_t GetInternalP() const override { return m_dsp_req_res.internalP; }

    // Reads the sample rate from the callback and hands it to ChangeSampleRate, whose base version
    // does nothing; a subclass must do the real work there. Set the callback object first.
    virtual int32_t ResolveProcessFunction();
    virtual const SDSPReqRes& GetDSPReqRes() const { return m_dsp_req_res; }
    // Gives direct write access. Whoever changes the external buffers must keep their count in
    // step with the descriptors, because the loops here trust that count.
    virtual SDSPReqRes& GetDSPReqResForUpdate() { return m_dsp_req_res; }

    uint64_t GetMemoryHandle() const noexcept { return m_memory_handle; }

protected:
    // An address as an integer, with 0 for none; Init resets it, but GetIOSummary uses
    // LoadProcessFunction and not this field.
    uint64_t m_process_function = 0;
    SDSPReqRes m_dsp_req_res;
    SMemoryRequestRec m_states_request;
    SMemoryRequestRec m_coefs_request;
    SMemoryRequestRec m_third_request;
    // 0 means there is nothing to give back. It is cleared just after a release, so the same
    // handle isn't returned twice.
    uint64_t m_memory_handle = 0;
    // The destructor passes this to std::free, so a replacement must come from malloc and not from
    // new; null is fine.
    void* m_framework_buffer = nullptr;  // owned, malloc'ed
    uint64_t m_framework_buffer_words[2] = {0, 0};
    // Kept as a member because GetIOSummary returns its address, which has to stay valid after the
    // call.
    SElementIOSummary m_io_summary;
    mvMorvaV14_0_83_84::MCFixedString<63> m_text_a;
    mvMorvaV14_0_83_84::MCFixedString<63> m_text_b;
    uint64_t m_spare_words[4] = {0, 0, 0, 0};
};
