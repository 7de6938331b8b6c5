#pragma once
// Conversions between the records of the older interface and the framework's
// forms. Free functions without state; any thread. The version-guarded ones
// take the struct version that the older proxy obtained from its host: a field
// of version N is carried only when both the record's version and the struct
// version are at least N (event records: and the record's version at most 10).
//
// Counts that come from a child are capped before they size anything.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/MCFixedString.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "platform/morvalib/MCEventData.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/MPAPI_1Records.h"
#include "platform/morvalib/MeterManager.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "platform/morvalib/ProcessMemory.h"

namespace mvMorvaV14_0_83_84 {
namespace mvMIDI {
class MorvaMidiEvent;
}

namespace ProcessMemory {
// The framework's process-memory request of an older child ('PmRq', and the
// request of host selector 38).
struct SProcessMemoryInfo {
    uint64_t Value1 = 0;
    uint64_t Value2 = 0;
    std::vector<SExternBuffDesc> ExternBuffers;
    MCFixedString<63> Name;
    uint64_t Value3 = 0;
};
// The host's answer to selector 38.
struct SProcessMemoryReply {
    uint64_t Words[10] = {};
    MCFixedString<63> Name;
    uint64_t Value = 0;
    std::vector<SExternBuffDesc> ExternBuffers;
};
}  // namespace ProcessMemory

// A native view: its window, then x, y, width and height.
struct SMPAPI_1NativeViewBounds {
    void* m_window = nullptr;
    int16_t m_x = 0;
    int16_t m_y = 0;
    int16_t m_width = 0;
    int16_t m_height = 0;
};

// The most external buffers read from a list a child hands over; no
// component asks for more.
inline constexpr uint64_t kMaxMPAPI_1ExternalBuffers = 4096;

// A framework coordinate as the older records hold it: rounded half away from
// zero, then the low 16 bits. NaN and infinities give 0.
int16_t MPAPI_1Coordinate(double value) noexcept;

// window: the view's native window handle (the first member of MSPluginView).
void FillMPAPI_1ViewRecord(void* window, MPAPI_1WindowRecord& record) noexcept;
void ViewBoundsToMPAPI_1(const SMPAPI_1NativeViewBounds& view, MPAPI_1WindowRecord& record) noexcept;

using MCEventData = PluginViewManager::MCEventData;
void EventDataToMPAPI_1(const MCEventData& event, MPAPI_1EventRecord& record, int32_t structVersion) noexcept;
void MPAPI_1EventToEventData(const MPAPI_1EventRecord& record, MCEventData& event) noexcept;
void MPAPI_1EventToEventDataVersioned(const MPAPI_1EventRecord& record, MCEventData& event,
                                      int32_t structVersion) noexcept;

// touches: 72-byte framework touch records (whole records only). False when
// the list could not be sized; it is then unchanged.
bool MemObjToMPAPI_1Records(const Utils::MCStMemObj& touches, Utils::MCStMemObj& list, int32_t structVersion) noexcept;
inline constexpr size_t kFrameworkTouchRecordSize = 72;

void AutomationInfoToMPAPI_1(const ControllerAutomationInfoVer11& info, MPAPI_1AutomationInfoRecord& record,
                             int32_t structVersion) noexcept;
void MPAPI_1ToAutomationInfo(const MPAPI_1AutomationInfoRecord& record, ControllerAutomationInfoVer11& info,
                             int32_t structVersion) noexcept;

void DSPReqResToMPAPI_1(const ProcessMemory::SDSPReqRes& request, MPAPI_1DSPReqResRecord& record) noexcept;
void MPAPI_1ToDSPReqRes(const MPAPI_1DSPReqResRecord& record, ProcessMemory::SDSPReqRes& request) noexcept;

// Throws the allocator's exception when the list cannot grow.
void MPAPI_1InfoToHost(const MPAPI_1PmRqRecord& record, ProcessMemory::SProcessMemoryInfo& info);
void HostReplyToMPAPI_1(const ProcessMemory::SProcessMemoryReply& reply, MPAPI_1HostReplyRecord& record) noexcept;

// The six values and the name, cut at 63 characters and terminated.
void CopyMPAPI_1Name(const MPAPI_1MeterInfoRecord& record, MorvaMeterInfo& info) noexcept;
void MidiEventToMPAPI_1(const mvMIDI::MorvaMidiEvent& event, MPAPI_1MidiRecord& record) noexcept;
void CopyExternalBufferDesc(const ProcessMemory::SExternBuffDesc& desc, MPAPI_1ExternalBuffer& buffer) noexcept;
void ExternalBufferDescFromMPAPI_1(const MPAPI_1ExternalBuffer& buffer, ProcessMemory::SExternBuffDesc& desc) noexcept;

// Component records. The framework's component information holds the older
// record's kind, module path, three codes (the third is the manufacturer
// code), plug-in name, three versions (the third packed as major, minor,
// build), creation value, process-code description, identity text,
// manufacturer name (the second text), flag word and display name. The
// description's two lists have no place in it: they go out empty and are not
// read back.
void ComponentInfoToMPAPI_1(const MorvaComponentInfo& info, MPAPI_1ComponentRecord& record) noexcept;
void MPAPI_1ToComponentInfo(const MPAPI_1ComponentRecord& record, MorvaComponentInfo& info) noexcept;
// The record's counts are 0 and its arrays null: nothing is allocated, and
// there is nothing to free.
void ProcCodeDescToMPAPI_1(const CProcCodeDesc& desc, MPAPI_1ProcCodeDescRecord& record) noexcept;
void MPAPI_1ToProcCodeDesc(const MPAPI_1ProcCodeDescRecord& record, CProcCodeDesc& desc) noexcept;

// A text read back from an older record: at most 63 characters, never past the
// field, terminated.
void CopyMPAPI_1Text(const char* field, size_t fieldSize, MCFixedStringBase& out) noexcept;

}  // namespace mvMorvaV14_0_83_84
