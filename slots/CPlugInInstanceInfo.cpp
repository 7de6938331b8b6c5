// The hosted child's element: its proxy and native process function, and its answers on channels,
// GUI and controls, events, information, meters, process memory, windows, chunks and page tables.

#include "slots/CPlugInInstanceInfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <pugixml.hpp>

#include "framework/CXMLable.h"
#include "hosting/MCCallBackCommon.h"
#include "hosting/MCPageTable.h"
#include "hosting/MCPluginInstanceProxy.h"
#include "platform/morvalib/MCEventData.h"
#include "platform/morvalib/MeterManager.h"
#include "platform/morvalib/PugiXML.h"
#include "slots/ChunkDataStruct.h"
#include "slots/cPluginSlot.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::MCFourCC;

namespace {

// A record a child handed over that does not hold what its size and counts
// promise.
constexpr int32_t kBadChildRecord = -1;

// The list handed to a child under 'exbf'.
struct SExternBufferList {
    uint32_t Count = 0;
    uint32_t RecordSize = sizeof(mv::ProcessMemory::SExternBuffDesc);
    mv::ProcessMemory::SExternBuffDesc Records[mv::ProcessMemory::SDSPReqRes::kMaxExternBuffers] = {};
};

bool IsSoundRequest(const mv::ProcessMemory::SDSPReqRes& r)
{
    return r.externalBuffersNum <= mv::ProcessMemory::SDSPReqRes::kMaxExternBuffers && r.internalX >= 0 &&
           r.internalY >= 0 && r.internalP >= 0 && r.NumInputs >= 0 && r.NumOutputs >= 0 && r.NumSideChainInputs >= 0 &&
           r.NumSideChainInputs <= r.NumInputs && r.HasMemoryWordsInRange();
}

}  // namespace

CElementInstance* CPlugInInstanceInfo::Create(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    return CreateElementInstance<CPlugInInstanceInfo>(type, a1, a2);
}

void RegisterHostedChildElement() noexcept { SetHostedChildInstanceFactory(&CPlugInInstanceInfo::Create); }

CPlugInInstanceInfo::CPlugInInstanceInfo() = default;

CPlugInInstanceInfo::~CPlugInInstanceInfo()
{
    if (m_proxy != nullptr) {
        m_proxy->DeleteInstance();
        ReleaseMemoryHandle();
        m_proxy->UnloadPlugin();
        ClearExternalBuffers();
        delete m_proxy;
        m_proxy = nullptr;
    }
}

int32_t CPlugInInstanceInfo::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    if (m_proxy == nullptr)
        m_proxy = new MCPluginInstanceProxy();
    CMemoryManagedElementInstance::Init(type, a1, a2);
    m_proxy->SetComponentInfo(type->GetComponentInfo());
    const int32_t rc = m_proxy->LoadPlugin();
    if (rc != 0)
        return rc;
    return m_proxy->CreateInstance();
}

// ---- native process function ----

bool CPlugInInstanceInfo::IsNativeFunctionUsable() const { return m_native_function.IsValid(); }

void CPlugInInstanceInfo::MakeNativeFunctionUsable()
{
    if (!IsNativeFunctionUsable())
        m_proxy->LoadNativeProcessFunction(m_native_function);
}

void* CPlugInInstanceInfo::LoadProcessFunction()
{
    MakeNativeFunctionUsable();
    return IsNativeFunctionUsable() ? m_native_function.GetProcessFunc() : nullptr;
}

// The stand-in of the native process function carries no allocation or
// deallocation entry point of the child yet, so there is nothing to call
// beyond making the function usable.
void CPlugInInstanceInfo::AllocProcessMemory(int64_t, int64_t, int64_t) {}

void CPlugInInstanceInfo::DeallocProcessMemory(int64_t, int64_t, int64_t) { MakeNativeFunctionUsable(); }

int32_t CPlugInInstanceInfo::ResetProcessMemory(int64_t a, int64_t b, int64_t c)
{
    DeallocProcessMemory(a, b, c);
    AllocProcessMemory(a, b, c);
    return m_proxy != nullptr ? m_proxy->CallProcessSideAlloc() : 0;
}

// ---- identity and channels ----

uint32_t CPlugInInstanceInfo::GetMaxSampleRate()
{
    return static_cast<uint32_t>(GetInstanceProxy()->GetPluginValue_int32_t("samplerate:max", 0));
}

uint32_t CPlugInInstanceInfo::GetComponentSubType()
{
    MCFourCC code{MCFourCC::kUnknown};
    m_proxy->GetSubComponentCode(&code);
    return code;
}

void CPlugInInstanceInfo::SetSideChainEnabled(uint8_t enable)
{
    uint32_t n = GetNumSideChainInputs();
    if (m_slot_access != nullptr) {
        const uint32_t offered = m_slot_access->GetSideChainChannelCount();
        if (offered == 0)
            enable = 0;
        n = std::min(offered, n);
    }
    GetInstanceProxy()->SetSideChainNum(enable ? n : 0);
}

int32_t CPlugInInstanceInfo::SetChainerOutputsOffset(int32_t c, uint32_t i)
{
    return GetInstanceProxy()->SetChainerOutputsOffset(c, i);
}
int32_t CPlugInInstanceInfo::SetChainerInputsOffset(int32_t c, uint32_t i)
{
    return GetInstanceProxy()->SetChainerInputsOffset(c, i);
}
int32_t CPlugInInstanceInfo::SetChainerSideChainOffset(int32_t c, uint32_t i)
{
    return GetInstanceProxy()->SetChainerSideChainOffset(c, i);
}
int32_t CPlugInInstanceInfo::GetInputsStem() { return GetInstanceProxy()->GetPluginValue_int32_t("inputs:stem", 0); }
int32_t CPlugInInstanceInfo::GetOutputsStem() { return GetInstanceProxy()->GetPluginValue_int32_t("outputs:stem", 0); }
int32_t CPlugInInstanceInfo::GetSideChainInputsStem()
{
    return GetInstanceProxy()->GetPluginValue_int32_t("sidechain_inputs:stem", 0);
}

int32_t CPlugInInstanceInfo::GetControlInfoRecords(MCStMemObj& records)
{
    std::vector<SControlInfoRecord> list;
    const int32_t rc = GetInstanceProxy()->GetControlInfoRecords(list);
    records.Append(list.data(), list.size() * sizeof(SControlInfoRecord));
    return rc;
}

// ---- GUI and controls ----

int32_t CPlugInInstanceInfo::GetAutomationControlIndexByName(const char* name)
{
    return GetInstanceProxy()->GetAutomationControlIndexByName(name);
}
int32_t CPlugInInstanceInfo::GetViewRect(mv::MURect<short>* rect) { return GetInstanceProxy()->GetViewRect(rect); }
int32_t CPlugInInstanceInfo::DisposeGUIForGui(const char*) { return DisposeGUI(); }

int32_t CPlugInInstanceInfo::DisposeGUI()
{
    if (GetInstanceProxy()->IsGUICreated())
        GetInstanceProxy()->DisposeGUI();
    return 0;
}

int32_t CPlugInInstanceInfo::InsideWhichControl(const Point& point)
{
    int32_t control = -1;
    GetInstanceProxy()->InsideWhichControl("Primary", point.x, point.y, &control);
    return control;
}

int32_t CPlugInInstanceInfo::SetChildInfoDskn(const MCFixedStringBase& label)
{
    return m_proxy->SetPluginInfo_c_str(MCFourCC("dskn"), label.c_str(), 0);
}

int32_t CPlugInInstanceInfo::GetActiveSetupType(MCFourCC* setup)
{
    return GetInstanceProxy()->GetActiveSetupType(setup);
}
int32_t CPlugInInstanceInfo::SetActiveSetupType(MCFourCC setup)
{
    return GetInstanceProxy()->SetActiveSetupType(setup);
}

int32_t CPlugInInstanceInfo::GetControlCount(int32_t, int32_t*)
{
    return -1;  // all 32 bits set; the out value is not written
}

int32_t CPlugInInstanceInfo::CollectMeterInfos(std::vector<SElementMeterInfo>& list)
{
    uint32_t count = 0;
    int32_t rc = GetInstanceProxy()->GetPluginInfo_uint32_t(MCFourCC("Metr"), count, 0);
    if (rc != 0)
        return rc;
    count = std::min<uint32_t>(count, 1024);  // a child may claim any number
    for (uint32_t i = 0; i < count; ++i) {
        mv::MorvaMeterInfo info;
        info.m_kind = 5;
        rc = MetersGetInfo(i, info);
        if (info.m_kind != 2 && info.m_kind != 3)
            continue;
        SElementMeterInfo entry;
        entry.MeterRef = i;
        entry.MeterType = static_cast<int32_t>(info.m_kind);
        entry.MeterOrientation = static_cast<int32_t>(info.m_channel);
        entry.HasClip = static_cast<int32_t>(info.m_flags & 1u);
        entry.DisplayInControlSurface = static_cast<int32_t>((info.m_flags >> 1) & 1u);
        list.push_back(entry);
    }
    return rc;
}

double CPlugInInstanceInfo::GetLowestMeterValue()
{
    double lowest = 1.0;
    std::vector<SElementMeterInfo> meters;
    CollectMeterInfos(meters);
    for (const SElementMeterInfo& m : meters) {
        if (m.DisplayInControlSurface == 0)
            continue;
        double value = 0.0;
        int32_t flag = 0;
        MetersGetValue(m.MeterRef, &value, &flag);
        if (value <= lowest)
            lowest = value;
    }
    return lowest;
}

int32_t CPlugInInstanceInfo::InsideWhichControlPrimary(const Point& point)
{
    return InsideWhichControlForGui("Primary", point);
}

int32_t CPlugInInstanceInfo::InsideWhichControlForGui(const char* guiName, const Point& point)
{
    int32_t control = -1;
    GetInstanceProxy()->InsideWhichControl(guiName, point.x, point.y, &control);
    return control;
}

int32_t CPlugInInstanceInfo::GetNumControls(uint32_t* out) { return GetAutomationControlCount(out); }

int32_t CPlugInInstanceInfo::GetAutomationControlCount(uint32_t* out)
{
    uint32_t scratch = 0;
    uint32_t& value = out != nullptr ? *out : scratch;
    int32_t rc = GetInstanceProxy()->GetPluginInfo_uint32_t(MCFourCC("aCon"), value, 0);
    if (rc != 0)
        rc = GetInstanceProxy()->GetPluginInfo_uint32_t(MCFourCC("cont"), value, 0);
    return rc;
}

int32_t CPlugInInstanceInfo::GetGUIControlCount(uint32_t* out)
{
    uint32_t scratch = 0;
    uint32_t& value = out != nullptr ? *out : scratch;
    int32_t rc = GetInstanceProxy()->GetPluginInfo_uint32_t(MCFourCC("gCon"), value, 0);
    if (rc != 0)
        rc = GetInstanceProxy()->GetPluginInfo_uint32_t(MCFourCC("cont"), value, 0);
    return rc;
}

int32_t CPlugInInstanceInfo::GetChildInfoCaui(void* record, size_t recordSize)
{
    // The child writes into scratch memory, never past the caller's record.
    if (record == nullptr || recordSize == 0 || recordSize > kMaxChildRecordSize)
        return kBadChildRecord;
    std::vector<uint8_t> scratch(kMaxChildRecordSize, 0);
    std::memcpy(scratch.data(), record, recordSize);
    const int32_t rc = GetInstanceProxy()->GetPluginInfo_struct(MCFourCC("caui"), scratch.data(), 0);
    if (rc == 0)
        std::memcpy(record, scratch.data(), recordSize);
    return rc;
}

int32_t CPlugInInstanceInfo::GetNextToggleState(int32_t* state, int32_t paramIndex)
{
    if (state == nullptr)
        return kBadChildRecord;
    int32_t next = *state;
    const int32_t rc = GetInstanceProxy()->GetNextToggleState(static_cast<uint64_t>(paramIndex), *state, &next);
    *state = next;
    return rc;
}

int32_t CPlugInInstanceInfo::GetNextToggleStateByControlID(int32_t* state, int32_t controlID)
{
    if (state == nullptr)
        return kBadChildRecord;
    int32_t next = *state;
    const int32_t rc = GetInstanceProxy()->GetNextToggleStateByControlID(controlID, *state, &next);
    *state = next;
    return rc;
}

int32_t CPlugInInstanceInfo::SetAutomationRefCons(int32_t c, int64_t a, int64_t b)
{
    return GetInstanceProxy()->SetAutomationRefCons(c, a, b);
}
int32_t CPlugInInstanceInfo::SetControlHighlightInfo(uint32_t c, bool port, bool colors)
{
    return GetInstanceProxy()->SetControlHighlightInfo(static_cast<int32_t>(c), port, colors);
}

int32_t CPlugInInstanceInfo::TranslateController(uint32_t index, double value, char* text, int32_t size)
{
    mv::MCFixedString<255> reply;
    const int32_t rc = GetInstanceProxy()->TranslateController(static_cast<int32_t>(index), value, reply);
    if (text != nullptr && size > 0)
        reply.CopyToBuffer(static_cast<size_t>(size), text);
    return rc;
}

int32_t CPlugInInstanceInfo::SetControllerValueByName(const MCFixedStringBase& name, double value)
{
    return GetInstanceProxy()->SetControllerValueByName(name, value);
}
int32_t CPlugInInstanceInfo::SetControllerValue(uint32_t index, double value)
{
    return GetInstanceProxy()->SetControllerValue(static_cast<int32_t>(index), value);
}

int32_t CPlugInInstanceInfo::SetControllerValueFromText(uint32_t index, const char* text, bool* changed)
{
    uint32_t flag = 0;
    const int32_t rc = GetInstanceProxy()->SetControllerValueFromText(static_cast<int32_t>(index), text, &flag);
    if (changed != nullptr)
        *changed = flag != 0;
    return rc;
}

int32_t CPlugInInstanceInfo::SetControllerValueBuf(uint32_t index, double value, BUFFER_HEADER**)
{
    return static_cast<int32_t>(GetInstanceProxy()->SetControllerValueBuf(index, value));
}

int32_t CPlugInInstanceInfo::TranslateTextToControlState(int32_t control, const char* text, double* state)
{
    return GetInstanceProxy()->TranslateTextToControlState(control, text, state);
}
int32_t CPlugInInstanceInfo::ControlRealWorldToState(uint32_t control, double realWorld, double* state)
{
    return GetInstanceProxy()->ControlRealWorldToState(static_cast<int32_t>(control), realWorld, state);
}
double CPlugInInstanceInfo::GetPluginValueDouble(const char* key, double d)
{
    return GetInstanceProxy()->GetPluginValue_double(key, d);
}
int32_t CPlugInInstanceInfo::GetPluginValueInt(const char* key, int32_t d)
{
    return GetInstanceProxy()->GetPluginValue_int32_t(key, d);
}
bool CPlugInInstanceInfo::GetPluginValueBool(const char* key, bool d)
{
    return GetInstanceProxy()->GetPluginValue_bool(key, d);
}
int32_t CPlugInInstanceInfo::SetNoiseRatio(double ratio) { return GetInstanceProxy()->SetNoiseRatio(ratio); }

bool CPlugInInstanceInfo::IsToolbarControlUnderPoint(const Point& point)
{
    bool under = false;
    GetInstanceProxy()->IsToolbarControlUnderPoint("Primary", point.x, point.y, &under);
    return under;
}

// ---- events ----

int32_t CPlugInInstanceInfo::DoKeyDown(MCEventData* e, bool& h) { return GetInstanceProxy()->DoKeyDown(e, h); }
int32_t CPlugInInstanceInfo::DoKeyUp(MCEventData* e, bool& h) { return GetInstanceProxy()->DoKeyUp(e, h); }
int32_t CPlugInInstanceInfo::DoMouseDown(MCEventData* e) { return GetInstanceProxy()->DoMouseDown(e); }
int32_t CPlugInInstanceInfo::DoMouseMove(MCEventData* e) { return GetInstanceProxy()->DoMouseMove(e); }
int32_t CPlugInInstanceInfo::DoMouseUp(MCEventData* e) { return GetInstanceProxy()->DoMouseUp(e); }
int32_t CPlugInInstanceInfo::DoMouseWheel(MCEventData* e) { return GetInstanceProxy()->DoMouseWheel(e); }
int32_t CPlugInInstanceInfo::DoTouch(MCStMemObj& t, bool& h) { return GetInstanceProxy()->DoTouch(t, h); }
int32_t CPlugInInstanceInfo::FileDrop(MCEventData* e) { return GetInstanceProxy()->FileDrop(e); }
int32_t CPlugInInstanceInfo::DoKeyDownForGui(const char* g, MCEventData* e, bool& h)
{
    return GetInstanceProxy()->DoKeyDownForGui(g, e, h);
}
int32_t CPlugInInstanceInfo::DoKeyUpForGui(const char* g, MCEventData* e, bool& h)
{
    return GetInstanceProxy()->DoKeyUpForGui(g, e, h);
}
int32_t CPlugInInstanceInfo::DoMouseDownForGui(const char* g, MCEventData* e)
{
    return GetInstanceProxy()->DoMouseDownForGui(g, e);
}
int32_t CPlugInInstanceInfo::DoMouseMoveForGui(const char* g, MCEventData* e)
{
    return GetInstanceProxy()->DoMouseMoveForGui(g, e);
}
int32_t CPlugInInstanceInfo::DoMouseUpForGui(const char* g, MCEventData* e)
{
    return GetInstanceProxy()->DoMouseUpForGui(g, e);
}
int32_t CPlugInInstanceInfo::DoMouseWheelForGui(const char* g, MCEventData* e)
{
    return GetInstanceProxy()->DoMouseWheelForGui(g, e);
}
int32_t CPlugInInstanceInfo::DoTouchForGui(const char* g, MCStMemObj& t, bool& h)
{
    return GetInstanceProxy()->DoTouchForGui(g, t, h);
}
int32_t CPlugInInstanceInfo::DragDropStart(MCEventData* e) { return GetInstanceProxy()->DragDropStart(e); }
int32_t CPlugInInstanceInfo::DragDropMove(MCEventData* e) { return GetInstanceProxy()->DragDropMove(e); }
int32_t CPlugInInstanceInfo::DragDropStop(MCEventData* e) { return GetInstanceProxy()->DragDropStop(e); }

// ---- information, setups, algorithm ----

int32_t CPlugInInstanceInfo::GetChildInfoSelc(uint64_t* out)
{
    uint32_t value = 0;
    const int32_t rc = GetInstanceProxy()->GetPluginInfo_uint32_t(MCFourCC("selc"), value, 0);
    if (rc == 0 && out != nullptr)
        *out = value;
    return rc;
}

int32_t CPlugInInstanceInfo::GetChildInfoCtrl(int32_t* out)
{
    int32_t value = 0;
    const int32_t rc = GetInstanceProxy()->GetPluginInfo_int32_t(MCFourCC("Ctrl"), value, 0);
    if (out != nullptr)
        *out = rc == 0 ? value : 0;
    return rc;
}

int32_t CPlugInInstanceInfo::GetControlMappingResource(mv::CXMLable& target)
{
    MCStMemObj bytes;
    int32_t rc = GetInstanceProxy()->GetControlMappingResource(0, bytes);
    if (rc != 0)
        return rc;
    pugi::xml_document doc;
    rc = mv::PugiXML::read_xml_from_mem_obj(doc, bytes);
    if (rc != 0)
        return rc;
    target.ReadFromXML(doc.document_element());
    return 0;
}

int32_t CPlugInInstanceInfo::GetParamValueString(int32_t p, MCFixedStringBase& t)
{
    return GetInstanceProxy()->GetParamValueString(p, t);
}

int32_t CPlugInInstanceInfo::TextCommandWithReply(const char* command, MCStMemObj* reply)
{
    MCStMemObj scratch;
    return GetInstanceProxy()->TextCommandWithReply(command, reply != nullptr ? *reply : scratch);
}

bool CPlugInInstanceInfo::HasLinkGroups() { return GetInstanceProxy()->GetPluginValue_bool("has_link_groups", false); }
int32_t CPlugInInstanceInfo::CopySetup() { return GetInstanceProxy()->CopySetup(); }
int32_t CPlugInInstanceInfo::ChangeSampleRate(int32_t rate)
{
    return GetInstanceProxy()->ChangeSampleRate(static_cast<uint32_t>(rate));
}
int32_t CPlugInInstanceInfo::GetThroughDelay()
{
    return GetInstanceProxy()->GetPluginValue_int32_t("through_delay", 0);
}

int32_t CPlugInInstanceInfo::QueryThroughDelay(const int32_t* defaultValue)
{
    return GetInstanceProxy()->GetPluginValue_int32_t("through_delay", defaultValue != nullptr ? *defaultValue : 0);
}

int32_t CPlugInInstanceInfo::InitAlg() { return GetInstanceProxy()->InitAlg(); }
int32_t CPlugInInstanceInfo::UpdateAlg() { return GetInstanceProxy()->UpdateAlg(); }
int32_t CPlugInInstanceInfo::UpdateAlgBuf(BUFFER_HEADER** b) { return GetInstanceProxy()->UpdateAlgBuf(b); }
int32_t CPlugInInstanceInfo::SetProcessActive(bool a) { return GetInstanceProxy()->SetProcessActive(a); }
bool CPlugInInstanceInfo::IsGlobalBypass() { return GetInstanceProxy()->GetPluginValue_bool("globalbypass", false); }

int32_t CPlugInInstanceInfo::SetBypass(uint8_t bypass, uint8_t force)
{
    m_bypass = bypass;
    return GetInstanceProxy()->SetBypass(bypass != 0 || force != 0);
}

bool CPlugInInstanceInfo::IsInstanceCreated() { return GetInstanceProxy()->IsInstanceCreated(); }

int32_t CPlugInInstanceInfo::InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t rate, void*)
{
    if (m_callback == nullptr)
        return GetInstanceProxy()->InitAlgToHardware(callback, refcon, rate);
    m_callback->SetHostCallback(callback, refcon);
    return GetInstanceProxy()->InitAlgToHardware(&MCCallBackCommon::DispatchSelector,
                                                 static_cast<int64_t>(reinterpret_cast<intptr_t>(m_callback)), rate);
}

int32_t CPlugInInstanceInfo::InitInstanceData() { return m_proxy->InitInstanceData(); }

int32_t CPlugInInstanceInfo::SetChildInfoMusp(const void* record)
{
    return GetInstanceProxy()->SetPluginInfo_struct(MCFourCC("musp"), const_cast<void*>(record), 0);
}
int32_t CPlugInInstanceInfo::CreateGUI() { return GetInstanceProxy()->CreateGUI(); }
int32_t CPlugInInstanceInfo::InitGUI(const char*) { return GetInstanceProxy()->InitGUI(false); }

int32_t CPlugInInstanceInfo::SetProcessingReady(bool)
{
    GetInstanceProxy()->SetProcessingReady();
    return 0;
}

// ---- meters ----

int32_t CPlugInInstanceInfo::MetersGetInfo(uint32_t m, MorvaMeterInfo& i)
{
    return GetInstanceProxy()->MetersGetInfo(m, i);
}
int32_t CPlugInInstanceInfo::MetersGetValue(uint32_t m, double* v, int32_t* c)
{
    return GetInstanceProxy()->MetersGetValue(m, v, c);
}
int32_t CPlugInInstanceInfo::MetersResetClip(uint32_t m) { return GetInstanceProxy()->MetersResetClip(m); }
int32_t CPlugInInstanceInfo::MetersReadFromDSP() { return GetInstanceProxy()->MetersReadFromDSP(); }
int32_t CPlugInInstanceInfo::GetNumMeters(uint32_t* out)
{
    uint32_t scratch = 0;
    return GetPluginInfoUInt32ByCode(MCFourCC("Metr"), out != nullptr ? *out : scratch, 0);
}

void* CPlugInInstanceInfo::ReadMetersSend()
{
    BUFFER_HEADER* descriptor = nullptr;
    GetInstanceProxy()->ReadMetersSend(&descriptor);
    return descriptor;
}

void CPlugInInstanceInfo::ReadMetersReceive() { GetInstanceProxy()->ReadMetersReceive(); }
int32_t CPlugInInstanceInfo::CreateAdditionalGUIs() { return GetInstanceProxy()->CreateAdditionalGUIs(); }
int32_t CPlugInInstanceInfo::DisposeAdditionalGUIs() { return GetInstanceProxy()->DisposeAdditionalGUIs(); }
int32_t CPlugInInstanceInfo::SetChildInfoAdGp(int64_t index, void* record)
{
    return GetInstanceProxy()->SetPluginInfo_struct(MCFourCC("adGp"), record, index);
}

// ---- information by code ----

int32_t CPlugInInstanceInfo::GetPluginInfoFixedString(uint32_t c, MCFixedStringBase& o, int64_t i)
{
    return GetInstanceProxy()->GetPluginInfo_MCFixedString(c, o, i);
}
int32_t CPlugInInstanceInfo::GetPluginInfoUInt32ByCode(uint32_t c, uint32_t& o, int64_t i)
{
    return GetInstanceProxy()->GetPluginInfo_uint32_t(c, o, i);
}
int32_t CPlugInInstanceInfo::GetPluginInfoStructByCode(uint32_t c, void* o, int64_t i)
{
    return GetInstanceProxy()->GetPluginInfo_struct(c, o, i);
}
int32_t CPlugInInstanceInfo::GetPluginInfoSizeT(uint32_t c, size_t& o, int64_t i)
{
    return GetInstanceProxy()->GetPluginInfo_size_t(c, o, i);
}
int32_t CPlugInInstanceInfo::GetPluginInfoInt32ByCode(uint32_t c, int32_t& o, int64_t i)
{
    return GetInstanceProxy()->GetPluginInfo_int32_t(c, o, i);
}
int32_t CPlugInInstanceInfo::GetPluginInfoDouble(uint32_t c, double& o, int64_t i)
{
    return GetInstanceProxy()->GetPluginInfo_double(c, o, i);
}
int32_t CPlugInInstanceInfo::GetPluginInfoBool(uint32_t c, bool& o, int64_t i)
{
    return GetInstanceProxy()->GetPluginInfo_bool(c, o, i);
}
int32_t CPlugInInstanceInfo::SetPluginInfoStructGeneric(uint32_t c, void* v, int64_t i)
{
    return GetInstanceProxy()->SetPluginInfo_struct(c, v, i);
}
int32_t CPlugInInstanceInfo::SetPluginInfoBool(uint32_t c, bool v, int64_t i)
{
    return GetInstanceProxy()->SetPluginInfo_bool(c, v, i);
}
int32_t CPlugInInstanceInfo::SetPluginInfoCStr(uint32_t c, const char* v, int64_t i)
{
    return GetInstanceProxy()->SetPluginInfo_c_str(c, v, i);
}
int32_t CPlugInInstanceInfo::SetPluginValueStr(const char* k, const char* v)
{
    return GetInstanceProxy()->SetPluginValueStr(k, v);
}
int32_t CPlugInInstanceInfo::GetPluginValueStr(const char* k, MCFixedStringBase& v)
{
    return GetInstanceProxy()->GetPluginValueStr(k, v);
}
int32_t CPlugInInstanceInfo::SetPluginValueBinary(const char* k, const void* d, size_t s)
{
    return GetInstanceProxy()->SetPluginValueBinary(k, d, s);
}
int32_t CPlugInInstanceInfo::GetPluginValueBinary(const char* k, void* d, size_t s)
{
    return GetInstanceProxy()->GetPluginValueBinary(k, d, s);
}
int32_t CPlugInInstanceInfo::SetPluginValueBool(const char* k, bool v)
{
    return GetInstanceProxy()->SetPluginValue_bool(k, v);
}
int32_t CPlugInInstanceInfo::SetPluginValueInt32(const char* k, int32_t v)
{
    return GetInstanceProxy()->SetPluginValue_int32_t(k, v);
}
int32_t CPlugInInstanceInfo::SetPluginValueUInt32(const char* k, uint32_t v)
{
    return GetInstanceProxy()->SetPluginValue_uint32_t(k, v);
}
int32_t CPlugInInstanceInfo::SetPluginValueInt64(const char* k, int64_t v)
{
    return GetInstanceProxy()->SetPluginValue_int64_t(k, v);
}
int32_t CPlugInInstanceInfo::SetPluginValueUInt64(const char* k, uint64_t v)
{
    return GetInstanceProxy()->SetPluginValue_uint64_t(k, v);
}
int32_t CPlugInInstanceInfo::SetPluginValueFloat(const char* k, float v)
{
    return GetInstanceProxy()->SetPluginValue_float(k, v);
}
int32_t CPlugInInstanceInfo::SetPluginValueDoubleByKey(const char* k, double v)
{
    return GetInstanceProxy()->SetPluginValue_double(k, v);
}
int32_t CPlugInInstanceInfo::SetPluginValueGeneric(const char* k, const MCStMemObj& v)
{
    MCStMemObj copy(v);
    return GetInstanceProxy()->SetPluginValue_genericMemObj(k, copy);
}
int32_t CPlugInInstanceInfo::SetPluginValueGenericAlt(const char* k, const void* d, size_t s)
{
    return GetInstanceProxy()->SetPluginValue_generic(k, d, static_cast<uint32_t>(s));
}
int32_t CPlugInInstanceInfo::SetTrackName(const char* n) { return GetInstanceProxy()->SetTrackName(n); }
int32_t CPlugInInstanceInfo::SetChildInfoStxt(bool show)
{
    return GetInstanceProxy()->SetPluginInfo_bool(MCFourCC("stxt"), show, 0);
}
int32_t CPlugInInstanceInfo::DoIdleAlg() { return GetInstanceProxy()->DoIdleAlg(); }
int32_t CPlugInInstanceInfo::ProcessMidi(mv::mvMIDI::MorvaMidiEvent& e) { return GetInstanceProxy()->ProcessMidi(&e); }

// ---- process memory ----

int32_t CPlugInInstanceInfo::AllocateProcessMemory()
{
    mv::ProcessMemory::SProcessMemoryRequest request;
    const int32_t rc = ReadProcessMemoryRequest(request);
    if (request.StructSize != sizeof(request))
        return kBadChildRecord;  // not the record this element asked for
    GrowProcessMemoryRequest(request);
    m_pm_request = request;
    const mv::MCFixedString<127> name = GetInstanceProxy()->GetPluginName();
    const mv::MCFixedString<63> cut(name);
    cut.CopyToBuffer(sizeof(m_pm_request.Name), m_pm_request.Name);
    mv::ProcessMemory::SProcessMemoryResult result;
    cut.CopyToBuffer(sizeof(result.Name), result.Name);
    if (m_callback != nullptr)
        m_callback->NotifyHost38(reinterpret_cast<intptr_t>(&m_pm_request), reinterpret_cast<intptr_t>(&result));
    if (result.NumExternBuffers > mv::ProcessMemory::SDSPReqRes::kMaxExternBuffers)
        return kBadChildRecord;
    result.Name[sizeof(result.Name) - 1] = '\0';
    m_pm_result = result;
    m_memory_handle = result.MemoryHandle;
    m_states_request.Offset = 0;
    m_coefs_request.Offset = 0;
    ClearExternalBuffers();
    for (uint32_t i = 0; i < result.NumExternBuffers; ++i)
        m_dsp_req_res.AppendExternBuffer(result.ExternBuffers[i]);
    UpdateExternalBuffers();
    return rc;
}

int32_t CPlugInInstanceInfo::UpdateExternalBuffers()
{
    const int32_t rc = CMemoryManagedElementInstance::UpdateExternalBuffers();
    const uint32_t count = GetNumExternalBuffers();
    if (count == 0)
        return rc;
    return SendExternalBuffers(m_dsp_req_res.externalBuffers, count);
}

int32_t CPlugInInstanceInfo::ReadProcessMemoryRequest(mv::ProcessMemory::SProcessMemoryRequest& request)
{
    return GetInstanceProxy()->GetPluginInfo_struct(MCFourCC("PmRq"), &request, 0);
}

int32_t CPlugInInstanceInfo::SendExternalBuffers(const mv::ProcessMemory::SExternBuffDesc* buffers, uint32_t count)
{
    SExternBufferList list;
    list.Count = count;
    std::copy(buffers, buffers + count, list.Records);
    return GetInstanceProxy()->SetPluginInfo_struct(MCFourCC("exbf"), &list, 0);
}

int32_t CPlugInInstanceInfo::RefreshExternalBuffers() { return UpdateExternalBuffers(); }

int32_t CPlugInInstanceInfo::SendStatesOffset()
{
    return GetInstanceProxy()->SetPluginValue_int32_t("states:offset", m_states_request.Offset);
}

int32_t CPlugInInstanceInfo::SendCoefsOffset()
{
    return GetInstanceProxy()->SetPluginValue_int32_t("coefs:offset", m_coefs_request.Offset);
}

int32_t CPlugInInstanceInfo::ReadChildFlags()
{
    ClearExternalBuffers();
    mv::ProcessMemory::SDSPReqRes request;
    int32_t rc = GetInstanceProxy()->GetPluginInfo_struct(MCFourCC("reqR"), &request, 0);
    if (rc == 0 && !IsSoundRequest(request))
        rc = kBadChildRecord;
    if (rc == 0)
        m_dsp_req_res = request;
    m_child_flags[0] = GetInstanceProxy()->GetPluginValue_bool("IsTempoListener", false);
    m_child_flags[1] = GetInstanceProxy()->GetPluginValue_bool("IsMidiListener", false);
    m_child_flags[3] = GetInstanceProxy()->GetPluginValue_bool("IsMidiRealtime", false);
    m_child_flags[2] = GetInstanceProxy()->GetPluginValue_bool("ConstraintAlwaysProcess", false);
    return rc;
}

// ---- windows ----

int32_t CPlugInInstanceInfo::DeactivateWindow()
{
    const int32_t rc = m_proxy->DeactivateWindow();
    m_window_open = 0;
    return rc;
}

int32_t CPlugInInstanceInfo::DeactivateWindowForGui(const char* guiName)
{
    const int32_t rc = m_proxy->DeactivateWindowForGui(guiName);
    const mv::MCFixedString<1023> name(guiName != nullptr ? guiName : "Primary");
    if (name == "Primary")
        m_window_open = 0;
    return rc;
}

int32_t CPlugInInstanceInfo::OpenWindow(MSPluginView* view, int32_t)
{
    const int32_t rc = m_proxy->ActivatePrimaryWindow(reinterpret_cast<intptr_t>(view));
    m_window_open = 1;
    return rc;
}

int32_t CPlugInInstanceInfo::ActivateWindow(MSPluginView* view)
{
    SPluginWindowRecord record;
    record.m_native_window = view;
    const int32_t rc = m_proxy->ActivateWindow(record);
    m_window_open = 1;
    return rc;
}

int32_t CPlugInInstanceInfo::ActivateWindowInView(MSPluginView* view)
{
    const int32_t rc = m_proxy->ActivateNativeWindow(view);
    m_window_open = 1;
    return rc;
}

int32_t CPlugInInstanceInfo::ActivateWindowForGui(const char* guiName, MSPluginView* view)
{
    const int32_t rc = m_proxy->ActivateWindowForGui(guiName, reinterpret_cast<intptr_t>(view));
    m_window_open = 1;
    return rc;
}

int32_t CPlugInInstanceInfo::SetChildInfoGhom()
{
    return GetInstanceProxy()->SetPluginInfo_bool(MCFourCC("ghom"), true, 0);
}
int32_t CPlugInInstanceInfo::UpdateDPIScalingFactor(double f)
{
    return GetInstanceProxy()->UpdateDPIScalingFactor(nullptr, static_cast<float>(f));
}

// The event record holds one point (16-bit view coordinates): it moves by
// (horizontal, vertical) to the child and back by the negation.
void CPlugInInstanceInfo::TranslateEventToChild(MCEventData* event, const int16_t offset[2])
{
    if (event == nullptr || offset == nullptr)
        return;
    event->m_x = static_cast<int16_t>(event->m_x + offset[1]);
    event->m_y = static_cast<int16_t>(event->m_y + offset[0]);
}

void CPlugInInstanceInfo::TranslateEventFromChild(MCEventData* event, const int16_t offset[2])
{
    if (event == nullptr || offset == nullptr)
        return;
    event->m_x = static_cast<int16_t>(event->m_x - offset[1]);
    event->m_y = static_cast<int16_t>(event->m_y - offset[0]);
}

int32_t CPlugInInstanceInfo::GetDrawInstructions(MCStMemObj& s)
{
    return GetInstanceProxy()->GetDrawInstructions(s, nullptr);
}
int32_t CPlugInInstanceInfo::GetDrawInstructionsForControl(MCStMemObj& s, size_t c)
{
    return GetInstanceProxy()->GetDrawInstructionsForControl(static_cast<int32_t>(c), s, nullptr);
}
int32_t CPlugInInstanceInfo::GetDrawInstructionsForGui(const char* g, MCStMemObj& s)
{
    return GetInstanceProxy()->GetDrawInstructionsForGui(g, s);
}

bool CPlugInInstanceInfo::IsLiveResizeRectValid(const char* guiName, void* rect)
{
    bool valid = false;
    GetInstanceProxy()->IsLiveResizeRectValid(guiName, rect, &valid);
    return valid;
}

int32_t CPlugInInstanceInfo::DoLiveResize(const char* g, void* r) { return GetInstanceProxy()->DoLiveResize(g, r); }
int32_t CPlugInInstanceInfo::SelectControl(int32_t c) { return m_proxy->SelectControl(static_cast<uint32_t>(c)); }
int32_t CPlugInInstanceInfo::GetChildInfoRgpr(int64_t index, uint32_t& out)
{
    return m_proxy->GetPluginInfo_uint32_t(MCFourCC("rgpr"), out, index);
}
int32_t CPlugInInstanceInfo::GetGraphDataAsGraphicStream(MCStMemObj& s)
{
    return GetInstanceProxy()->GetGraphDataAsGraphicStream(s);
}
int32_t CPlugInInstanceInfo::GetGraphDataAsGraphicStreamForControl(size_t c, MCStMemObj& s)
{
    return GetInstanceProxy()->GetGraphDataAsGraphicStreamForControl(static_cast<int32_t>(c), s);
}
int32_t CPlugInInstanceInfo::SetChildInfoNlpc(bool enabled)
{
    return m_proxy->SetPluginInfo_bool(MCFourCC("nlpc"), enabled, 0);
}
double CPlugInInstanceInfo::GetAutomationControlResetState(int32_t c)
{
    return GetInstanceProxy()->GetAutomationControlResetState(c);
}
int32_t CPlugInInstanceInfo::SetChildInfoPrss(uint64_t value)
{
    return m_proxy->SetPluginInfo_struct(MCFourCC("prss"), &value, 0);
}

// ---- chunks ----

int32_t CPlugInInstanceInfo::GetPresetChunk(ChunkDataStruct& record)
{
    MCPluginInstanceProxy* proxy = GetInstanceProxy();
    int32_t rc = proxy->GetChunk(m_chunk_type, record.fChunk, true);
    if (rc != 0)
        return rc;
    MCFourCC setup("setA");
    rc = proxy->GetActiveSetupType(&setup);
    record.fCurrentSetup = setup;
    record.fIdentity = mv::MCPluginUniqueID(*proxy->GetComponentInfo());
    record.fPluginName = proxy->GetPluginName();
    record.fBypass = m_bypass;
    if (m_slot != nullptr) {
        record.fSideChain = m_slot->IsSideChainEnabled();
        record.fRoles = m_slot->GetRoles();
    } else {
        record.fSideChain = 0;
    }
    return rc;
}

bool CPlugInInstanceInfo::IsPresetChunkChanged(const ChunkDataStruct& record)
{
    MCStMemObj current;
    if (GetInstanceProxy()->GetChunk(m_chunk_type, current, true) != 0)
        return true;
    const MCStMemObj& stored = record.fChunk;
    if ((stored.IsEmpty() || stored.Data()[stored.Size() - 1] != 10) && current.Size() > 0)
        current.Resize(current.Size() - 1);
    const bool equal = current.Size() == stored.Size() &&
                       (current.Size() == 0 || std::memcmp(current.Data(), stored.Data(), current.Size()) == 0);
    return !equal;
}

int32_t CPlugInInstanceInfo::SetPresetChunk(const ChunkDataStruct& record, uint8_t forceBypass)
{
    if (IsPresetChunkChanged(record)) {
        MCStMemObj bytes(record.fChunk);
        GetInstanceProxy()->SetChunk(MCFourCC("XPst"), bytes);
    }
    m_bypass = record.fBypass;
    const int32_t rc = GetInstanceProxy()->SetBypass(record.fBypass != 0 || forceBypass != 0);
    SetSideChainEnabled(record.fSideChain);
    return rc;
}

void CPlugInInstanceInfo::LoadInitialPreset()
{
    MCPluginInstanceProxy* proxy = GetInstanceProxy();
    if (proxy->GetPluginValue_bool("InitPresetLoaded", false))
        return;
    size_t count = 0;
    if (proxy->GetPluginInfo_size_t(MCFourCC("FcPC"), count, 0) != 0 || count == 0)
        return;
    for (size_t i = 0; i < count; ++i) {
        mv::MCFixedString<127> name;
        if (proxy->GetPluginInfo_MCFixedString(MCFourCC("FcPN"), name, static_cast<int64_t>(i)) != 0)
            continue;
        if (name == "XW Default") {
            proxy->LoadFactoryPresetByIndex(i);
            return;
        }
    }
}

// ---- page tables, control mapping, reporter ----

// page: the caller's MCPage, filled with the stored page of that number.
int32_t CPlugInInstanceInfo::GetPageTable(MCPageTableForPluginProxy& table, int32_t index, void* page)
{
    table.SetPluginProxy(m_proxy);
    if (page == nullptr)
        return kBadChildRecord;
    return table.GetPage(index, *static_cast<MCPage*>(page));
}

// page: an MCPage of the type whose stored pages are counted.
int32_t CPlugInInstanceInfo::GetPageTableForUpdate(MCPageTableForPluginProxy& table, void* page)
{
    table.SetPluginProxy(m_proxy);
    if (page == nullptr)
        return 0;
    return static_cast<int32_t>(table.GetPageCount(*static_cast<const MCPage*>(page)));
}

int32_t CPlugInInstanceInfo::GetControlMappingResourceByIndex(int32_t index, MCStMemObj& memory)
{
    return GetInstanceProxy()->GetControlMappingResource(index, memory);
}

int32_t CPlugInInstanceInfo::RegisterWithReporter(void*) { return 0; }

int32_t CPlugInInstanceInfo::UnregisterFromReporter(void*) { return 0; }
