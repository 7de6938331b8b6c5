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
    // Filled with the count of valid entries at the front of Records; the entries behind them stay
    // zeroed.
    uint32_t Count = 0;
    // Carries the size of one entry, so the list describes its own layout to whoever receives it.
    uint32_t RecordSize = sizeof(mv::ProcessMemory::SExternBuffDesc);
    mv::ProcessMemory::SExternBuffDesc Records[mv::ProcessMemory::SDSPReqRes::kMaxExternBuffers] = {};
};

// Gate for a child's 'reqR' answer, applied before it may replace m_dsp_req_res. Side chain inputs
// are counted inside NumInputs, so 2 inputs with 3 side chain inputs is refused. The buffer count
// must fit the fixed array, because later loops and copies rely on it.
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

// Hands the static Create to the factory hook, so whoever makes hosted children through that hook
// needs no knowledge of this class.
void RegisterHostedChildElement() noexcept { SetHostedChildInstanceFactory(&CPlugInInstanceInfo::Create); }

CPlugInInstanceInfo::CPlugInInstanceInfo() = default;

// Turns each entry of the forwards list into a member function that returns the proxy's result
// unchanged. A method that needs its own logic is written out below and must not be in the list as
// well, or it would be defined twice.
#define CPLUGININSTANCEINFO_DEFINE_(ret, operation, params, proxyCall) \
    ret CPlugInInstanceInfo::operation params { return GetInstanceProxy()->proxyCall; }
CPLUGININSTANCEINFO_FORWARDS(CPLUGININSTANCEINFO_DEFINE_)
#undef CPLUGININSTANCEINFO_DEFINE_

CPlugInInstanceInfo::~CPlugInInstanceInfo()
{
    // The proxy is null when Init has not run. Otherwise the order matters: the child instance
    // goes first, then its process memory, and then the plug-in is unloaded, so nothing of the
    // child is still alive when its code goes away. The proxy carries out these steps and is
    // therefore deleted last.
    if (m_proxy != nullptr) {
        m_proxy->DeleteInstance();
        ReleaseMemoryHandle();
        m_proxy->UnloadPlugin();
        ClearExternalBuffers();
        delete m_proxy;
        m_proxy = nullptr;
    }
}

// Brings the child up in order: proxy, base element, component info, plug-in, instance. The
// component info must be set before LoadPlugin, which takes no argument and has just the proxy's
// state to go by. A load failure returns its code without creating an instance; the proxy stays
// owned by m_proxy and the destructor cleans it up.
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

// Loads on first need: once the function is valid, further calls do nothing, and after a failed
// load the next call tries again.
void CPlugInInstanceInfo::MakeNativeFunctionUsable()
{
    if (!IsNativeFunctionUsable())
        m_proxy->LoadNativeProcessFunction(m_native_function);
}

// The validity is tested again after the load, so a load that failed gives null instead of an
// entry point from an unusable function.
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

// The first step at most loads the native function and the second is empty, so the result comes
// from the proxy's own process-side allocation.
int32_t CPlugInInstanceInfo::ResetProcessMemory(int64_t a, int64_t b, int64_t c)
{
    DeallocProcessMemory(a, b, c);
    AllocProcessMemory(a, b, c);
    return m_proxy != nullptr ? m_proxy->CallProcessSideAlloc() : 0;
}

// ---- identity and channels ----

uint32_t CPlugInInstanceInfo::GetMaxSampleRate()
{
    // The 0 is the default for a child that does not answer, so callers see 0 when no maximum is
    // known.
    return static_cast<uint32_t>(GetInstanceProxy()->GetPluginValue_int32_t("samplerate:max", 0));
}

uint32_t CPlugInInstanceInfo::GetComponentSubType()
{
    // Preset to unknown, which is what the caller gets if the proxy leaves the code unwritten.
    MCFourCC code{MCFourCC::kUnknown};
    m_proxy->GetSubComponentCode(&code);
    return code;
}

// Tells the child how many side chain inputs to use: the smaller of what it has and what the slot
// offers. A child with 2 inputs in a slot that offers 1 gets 1; with 0 offered the side chain is
// switched off and 0 is sent. Without slot access the child's own count stands.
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

int32_t CPlugInInstanceInfo::GetControlInfoRecords(MCStMemObj& records)
{
    std::vector<SControlInfoRecord> list;
    const int32_t rc = GetInstanceProxy()->GetControlInfoRecords(list);
    // The records travel as raw bytes, so a reader gets their number by dividing the size by
    // sizeof(SControlInfoRecord). They are appended behind whatever the object already holds.
    records.Append(list.data(), list.size() * sizeof(SControlInfoRecord));
    return rc;
}

// ---- GUI and controls ----

int32_t CPlugInInstanceInfo::DisposeGUIForGui(const char*) { return DisposeGUI(); }

int32_t CPlugInInstanceInfo::DisposeGUI()
{
    // Asking first makes repeated calls harmless: a second call finds no GUI and does nothing.
    if (GetInstanceProxy()->IsGUICreated())
        GetInstanceProxy()->DisposeGUI();
    return 0;
}

int32_t CPlugInInstanceInfo::InsideWhichControl(const Point& point)
{
    // -1 stands for no control and is returned when the proxy leaves the value unwritten.
    int32_t control = -1;
    GetInstanceProxy()->InsideWhichControl("Primary", point.x, point.y, &control);
    return control;
}

int32_t CPlugInInstanceInfo::GetControlCount(int32_t, int32_t*)
{
    return -1;  // all 32 bits set; the out value is not written
}

// Asks the child for its meter count and then for each meter's record, and appends those of kind 2
// or 3 to the caller's list without clearing it. If the count itself cannot be read, the list is
// left alone and that code is returned.
int32_t CPlugInInstanceInfo::CollectMeterInfos(std::vector<SElementMeterInfo>& list)
{
    uint32_t count = 0;
    int32_t rc = GetInstanceProxy()->GetPluginInfo_uint32_t(MCFourCC("Metr"), count, 0);
    if (rc != 0)
        return rc;
    count = std::min<uint32_t>(count, 1024);  // a child may claim any number
    for (uint32_t i = 0; i < count; ++i) {
        mv::MorvaMeterInfo info;
        // Kind 5 is outside the accepted kinds, so a record that the child leaves unwritten is
        // dropped by the test below.
        info.m_kind = 5;
        rc = MetersGetInfo(i, info);
        if (info.m_kind != 2 && info.m_kind != 3)
            continue;
        SElementMeterInfo entry;
        // This is the child's own index, not the position in the list. Kinds 2, 5, 3 give two
        // entries with the references 0 and 2, and MetersGetValue needs exactly these numbers.
        entry.MeterRef = i;
        entry.MeterType = static_cast<int32_t>(info.m_kind);
        entry.MeterOrientation = static_cast<int32_t>(info.m_channel);
        // Bit 0 is the clip flag and bit 1 the control surface flag: flags of 2 give HasClip 0 and
        // DisplayInControlSurface 1.
        entry.HasClip = static_cast<int32_t>(info.m_flags & 1u);
        entry.DisplayInControlSurface = static_cast<int32_t>((info.m_flags >> 1) & 1u);
        list.push_back(entry);
    }
    return rc;
}

// Collects the meters afresh on each call and takes the minimum of those shown on a control
// surface. The start value of 1.0 is also the ceiling: values of 0.8, 0.3 and 1.2 give 0.3, and no
// displayed meter at all gives 1.0.
double CPlugInInstanceInfo::GetLowestMeterValue()
{
    double lowest = 1.0;
    std::vector<SElementMeterInfo> meters;
    CollectMeterInfos(meters);
    for (const SElementMeterInfo& m : meters) {
        if (m.DisplayInControlSurface == 0)
            continue;
        // Reset for each meter, so a value left unwritten counts as 0.0 and not as the previous
        // meter's reading.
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

// Same lookup as InsideWhichControl, but for a GUI the caller names; -1 again means that no
// control was reported.
int32_t CPlugInInstanceInfo::InsideWhichControlForGui(const char* guiName, const Point& point)
{
    int32_t control = -1;
    GetInstanceProxy()->InsideWhichControl(guiName, point.x, point.y, &control);
    return control;
}

// The plain control count is the automation count, including its fallback to 'cont'.
int32_t CPlugInInstanceInfo::GetNumControls(uint32_t* out) { return GetAutomationControlCount(out); }

namespace {

// A count under code, or, when the child does not answer that code, its count
// of all controls ('cont'); out may be null.
int32_t ReadControlCount(MCPluginInstanceProxy& proxy, uint32_t code, uint32_t* out)
{
    // Takes the count when out is null, so both queries below can write through one reference.
    uint32_t scratch = 0;
    uint32_t& value = out != nullptr ? *out : scratch;
    const int32_t rc = proxy.GetPluginInfo_uint32_t(code, value, 0);
    // The second query writes to the same value, so a successful fallback replaces anything the
    // first one left there. The caller then sees the fallback's code, not the first failure.
    return rc == 0 ? rc : proxy.GetPluginInfo_uint32_t(MCFourCC("cont"), value, 0);
}

}  // namespace

int32_t CPlugInInstanceInfo::GetAutomationControlCount(uint32_t* out)
{
    return ReadControlCount(*GetInstanceProxy(), MCFourCC("aCon"), out);
}

int32_t CPlugInInstanceInfo::GetGUIControlCount(uint32_t* out)
{
    return ReadControlCount(*GetInstanceProxy(), MCFourCC("gCon"), out);
}

int32_t CPlugInInstanceInfo::GetChildInfoCaui(void* record, size_t recordSize)
{
    // The child writes into scratch memory, never past the caller's record.
    if (record == nullptr || recordSize == 0 || recordSize > kMaxChildRecordSize)
        return kBadChildRecord;
    // The scratch has the largest permitted size whatever the caller's record measures, so a child
    // that fills a longer record stays inside it. The caller's bytes are copied in first because
    // the child may read fields from the record.
    std::vector<uint8_t> scratch(kMaxChildRecordSize, 0);
    std::memcpy(scratch.data(), record, recordSize);
    const int32_t rc = GetInstanceProxy()->GetPluginInfo_struct(MCFourCC("caui"), scratch.data(), 0);
    // Copies back just the caller's size, and just on success, so a failed query leaves the
    // caller's record as it was.
    if (rc == 0)
        std::memcpy(record, scratch.data(), recordSize);
    return rc;
}

int32_t CPlugInInstanceInfo::GetNextToggleState(int32_t* state, int32_t paramIndex)
{
    if (state == nullptr)
        return kBadChildRecord;
    // Starts as the current state, so a child that writes no answer leaves the caller's state
    // unchanged.
    int32_t next = *state;
    const int32_t rc = GetInstanceProxy()->GetNextToggleState(static_cast<uint64_t>(paramIndex), *state, &next);
    *state = next;
    return rc;
}

int32_t CPlugInInstanceInfo::GetNextToggleStateByControlID(int32_t* state, int32_t controlID)
{
    if (state == nullptr)
        return kBadChildRecord;
    // Same rule as GetNextToggleState, with the control ID as the key in place of the parameter
    // index.
    int32_t next = *state;
    const int32_t rc = GetInstanceProxy()->GetNextToggleStateByControlID(controlID, *state, &next);
    *state = next;
    return rc;
}

int32_t CPlugInInstanceInfo::TranslateController(uint32_t index, double value, char* text, int32_t size)
{
    // Holds at most 255 characters; longer text cannot reach the caller, however large its buffer
    // is.
    mv::MCFixedString<255> reply;
    const int32_t rc = GetInstanceProxy()->TranslateController(static_cast<int32_t>(index), value, reply);
    // The copy does not depend on the result code, so the caller's buffer is filled from the reply
    // even after a failure. A null buffer or a size of 0 or less skips it.
    if (text != nullptr && size > 0)
        reply.CopyToBuffer(static_cast<size_t>(size), text);
    return rc;
}

int32_t CPlugInInstanceInfo::SetControllerValueFromText(uint32_t index, const char* text, bool* changed)
{
    // The proxy reports the change as a 32-bit number, which is turned into a bool below; it stays
    // 0, meaning unchanged, if the child does not write it.
    uint32_t flag = 0;
    const int32_t rc = GetInstanceProxy()->SetControllerValueFromText(static_cast<int32_t>(index), text, &flag);
    if (changed != nullptr)
        *changed = flag != 0;
    return rc;
}

// The buffer pointer of the interface is left unwritten here, so a caller must set it beforehand
// if it reads it afterwards.
int32_t CPlugInInstanceInfo::SetControllerValueBuf(uint32_t index, double value, BUFFER_HEADER**)
{
    return static_cast<int32_t>(GetInstanceProxy()->SetControllerValueBuf(index, value));
}

bool CPlugInInstanceInfo::IsToolbarControlUnderPoint(const Point& point)
{
    bool under = false;
    GetInstanceProxy()->IsToolbarControlUnderPoint("Primary", point.x, point.y, &under);
    return under;
}

// ---- events ----

// ---- information, setups, algorithm ----

int32_t CPlugInInstanceInfo::GetChildInfoSelc(uint64_t* out)
{
    uint32_t value = 0;
    const int32_t rc = GetInstanceProxy()->GetPluginInfo_uint32_t(MCFourCC("selc"), value, 0);
    // On failure the caller's value stays untouched, unlike GetChildInfoCtrl, which writes 0.
    if (rc == 0 && out != nullptr)
        *out = value;
    return rc;
}

int32_t CPlugInInstanceInfo::GetChildInfoCtrl(int32_t* out)
{
    int32_t value = 0;
    const int32_t rc = GetInstanceProxy()->GetPluginInfo_int32_t(MCFourCC("Ctrl"), value, 0);
    // Written in both cases, so after a failure the caller reads 0 and not an old value.
    if (out != nullptr)
        *out = rc == 0 ? value : 0;
    return rc;
}

// Fetches the resource as bytes, parses them as XML and lets the target read the root element. The
// target is reached after both steps succeed, so a failed fetch or parse leaves it unchanged; the
// result is the code of the step that failed.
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

int32_t CPlugInInstanceInfo::TextCommandWithReply(const char* command, MCStMemObj* reply)
{
    // Takes the reply when the caller wants none, since the proxy needs an object to write to.
    MCStMemObj scratch;
    return GetInstanceProxy()->TextCommandWithReply(command, reply != nullptr ? *reply : scratch);
}

int32_t CPlugInInstanceInfo::QueryThroughDelay(const int32_t* defaultValue)
{
    return GetInstanceProxy()->GetPluginValue_int32_t("through_delay", defaultValue != nullptr ? *defaultValue : 0);
}

int32_t CPlugInInstanceInfo::SetBypass(uint8_t bypass, uint8_t force)
{
    // Keeps the caller's own choice without the force. With bypass 0 and force 1 the child is
    // bypassed but m_bypass stays 0, so GetPresetChunk does not store a forced bypass.
    m_bypass = bypass;
    return GetInstanceProxy()->SetBypass(bypass != 0 || force != 0);
}

int32_t CPlugInInstanceInfo::InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t rate, void*)
{
    // Without a callback object the child talks to the host's function directly.
    if (m_callback == nullptr)
        return GetInstanceProxy()->InitAlgToHardware(callback, refcon, rate);
    // The host's function is stored before the child starts up, because the child may already call
    // back during its initialisation.
    m_callback->SetHostCallback(callback, refcon);
    // The child gets the dispatcher as its function and the address of m_callback as its refcon.
    // That object must therefore outlive any call the child can still make.
    return GetInstanceProxy()->InitAlgToHardware(&MCCallBackCommon::DispatchSelector,
                                                 static_cast<int64_t>(reinterpret_cast<intptr_t>(m_callback)), rate);
}

int32_t CPlugInInstanceInfo::SetProcessingReady(bool)
{
    GetInstanceProxy()->SetProcessingReady();
    return 0;
}

// ---- meters ----

int32_t CPlugInInstanceInfo::GetNumMeters(uint32_t* out)
{
    uint32_t scratch = 0;
    return GetPluginInfoUInt32ByCode(MCFourCC("Metr"), out != nullptr ? *out : scratch, 0);
}

void* CPlugInInstanceInfo::ReadMetersSend()
{
    // Stays null if the proxy hands over no descriptor, so callers must expect null.
    BUFFER_HEADER* descriptor = nullptr;
    GetInstanceProxy()->ReadMetersSend(&descriptor);
    return descriptor;
}

void CPlugInInstanceInfo::ReadMetersReceive() { GetInstanceProxy()->ReadMetersReceive(); }

// ---- information by code ----

int32_t CPlugInInstanceInfo::SetPluginValueGeneric(const char* k, const MCStMemObj& v)
{
    // The proxy is given a copy, which lets the caller's object stay const.
    MCStMemObj copy(v);
    return GetInstanceProxy()->SetPluginValue_genericMemObj(k, copy);
}

// ---- process memory ----

int32_t CPlugInInstanceInfo::AllocateProcessMemory()
{
    mv::ProcessMemory::SProcessMemoryRequest request;
    const int32_t rc = ReadProcessMemoryRequest(request);
    if (request.StructSize != sizeof(request))
        return kBadChildRecord;  // not the record this element asked for
    // The request is enlarged before it is stored and sent, so m_pm_request holds what was really
    // asked for and not the child's bare figures.
    GrowProcessMemoryRequest(request);
    m_pm_request = request;
    const mv::MCFixedString<127> name = GetInstanceProxy()->GetPluginName();
    // The child's name may have 127 characters; it is cut to 63 before it goes into the records.
    const mv::MCFixedString<63> cut(name);
    cut.CopyToBuffer(sizeof(m_pm_request.Name), m_pm_request.Name);
    mv::ProcessMemory::SProcessMemoryResult result;
    // The result starts with the same name, which remains if the host's callback writes none.
    cut.CopyToBuffer(sizeof(result.Name), result.Name);
    if (m_callback != nullptr)
        m_callback->NotifyHost38(reinterpret_cast<intptr_t>(&m_pm_request), reinterpret_cast<intptr_t>(&result));
    // Tested before anything is taken over, because the loop below indexes ExternBuffers up to
    // this count. On this return the previous result, memory handle and buffer list are still in
    // place.
    if (result.NumExternBuffers > mv::ProcessMemory::SDSPReqRes::kMaxExternBuffers)
        return kBadChildRecord;
    // Whoever filled the record may have used the full name field, so the end is forced before the
    // name is read as a string.
    result.Name[sizeof(result.Name) - 1] = '\0';
    m_pm_result = result;
    m_memory_handle = result.MemoryHandle;
    // The new block has its own start, so offsets into an earlier block must not carry over.
    m_states_request.Offset = 0;
    m_coefs_request.Offset = 0;
    // Empties the list before the granted buffers are appended; without this a second allocation
    // would add to the buffers of the first.
    ClearExternalBuffers();
    for (uint32_t i = 0; i < result.NumExternBuffers; ++i)
        m_dsp_req_res.AppendExternBuffer(result.ExternBuffers[i]);
    // Runs last, since it passes on the list that was just rebuilt.
    UpdateExternalBuffers();
    return rc;
}

// The base class does its update first, and then the child is told. With an empty list no message
// goes out and the base class's code is returned; otherwise the result is the child's answer.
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

// Wraps the descriptors in a counted list for the 'exbf' message. The count must not exceed
// kMaxExternBuffers, the fixed length of Records. The list lives on the stack, so it is valid just
// for the duration of the call.
int32_t CPlugInInstanceInfo::SendExternalBuffers(const mv::ProcessMemory::SExternBuffDesc* buffers, uint32_t count)
{
    SExternBufferList list;
    list.Count = count;
    std::copy(buffers, buffers + count, list.Records);
    return GetInstanceProxy()->SetPluginInfo_struct(MCFourCC("exbf"), &list, 0);
}

int32_t CPlugInInstanceInfo::RefreshExternalBuffers() { return UpdateExternalBuffers(); }

// Reads the child's resource request and its four flags. The request brings its own external
// buffer list, which takes the place of the one AllocateProcessMemory built from the granted
// buffers, so a call after an allocation loses those.
int32_t CPlugInInstanceInfo::ReadChildFlags()
{
    ClearExternalBuffers();
    // The child writes to a local record, so a failed or refused answer does not overwrite
    // m_dsp_req_res.
    mv::ProcessMemory::SDSPReqRes request;
    int32_t rc = GetInstanceProxy()->GetPluginInfo_struct(MCFourCC("reqR"), &request, 0);
    if (rc == 0 && !IsSoundRequest(request))
        rc = kBadChildRecord;
    if (rc == 0)
        m_dsp_req_res = request;
    // The flags are read even when the request failed, and each falls back to false if the child
    // does not answer.
    m_child_flags[0] = GetInstanceProxy()->GetPluginValue_bool("IsTempoListener", false);
    m_child_flags[1] = GetInstanceProxy()->GetPluginValue_bool("IsMidiListener", false);
    // Goes to index 3, and the next line fills index 2: the order of reading is not the order in
    // the array.
    m_child_flags[3] = GetInstanceProxy()->GetPluginValue_bool("IsMidiRealtime", false);
    m_child_flags[2] = GetInstanceProxy()->GetPluginValue_bool("ConstraintAlwaysProcess", false);
    return rc;
}

// ---- windows ----

int32_t CPlugInInstanceInfo::DeactivateWindow()
{
    const int32_t rc = m_proxy->DeactivateWindow();
    // Cleared whatever the child answered, so a failed deactivation also counts as closed.
    m_window_open = 0;
    return rc;
}

int32_t CPlugInInstanceInfo::DeactivateWindowForGui(const char* guiName)
{
    const int32_t rc = m_proxy->DeactivateWindowForGui(guiName);
    // A null name stands for the primary GUI. Closing a GUI of any other name leaves m_window_open
    // as it is.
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
    // This route hands the view over inside a window record, while the other ways of opening pass
    // the bare pointer.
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

// The event record holds one point (16-bit view coordinates): it moves by
// (horizontal, vertical) to the child and back by the negation.
void CPlugInInstanceInfo::TranslateEventToChild(MCEventData* event, const int16_t offset[2])
{
    if (event == nullptr || offset == nullptr)
        return;
    // The offset is stored vertical first, so x takes offset[1] and y takes offset[0]. An offset
    // of {10, 20} moves the point (5, 7) to (25, 17).
    event->m_x = static_cast<int16_t>(event->m_x + offset[1]);
    event->m_y = static_cast<int16_t>(event->m_y + offset[0]);
}

void CPlugInInstanceInfo::TranslateEventFromChild(MCEventData* event, const int16_t offset[2])
{
    if (event == nullptr || offset == nullptr)
        return;
    // Undoes TranslateEventToChild if it gets the same offset: (25, 17) with {10, 20} becomes (5,
    // 7) again.
    event->m_x = static_cast<int16_t>(event->m_x - offset[1]);
    event->m_y = static_cast<int16_t>(event->m_y - offset[0]);
}

bool CPlugInInstanceInfo::IsLiveResizeRectValid(const char* guiName, void* rect)
{
    // Without an answer from the child the rectangle counts as not valid.
    bool valid = false;
    GetInstanceProxy()->IsLiveResizeRectValid(guiName, rect, &valid);
    return valid;
}

// ---- chunks ----

int32_t CPlugInInstanceInfo::GetPresetChunk(ChunkDataStruct& record)
{
    MCPluginInstanceProxy* proxy = GetInstanceProxy();
    // The chunk goes straight into the record. If this fails, the remaining fields are not filled
    // and the record must not be used as a preset.
    int32_t rc = proxy->GetChunk(m_chunk_type, record.fChunk, true);
    if (rc != 0)
        return rc;
    // 'setA' is the fallback that gets stored if the proxy names no active setup. A failure here
    // does not stop the filling; its code is returned at the end.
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
        // Without a slot the side chain is stored as off and the roles keep whatever the record
        // held before.
        record.fSideChain = 0;
    }
    return rc;
}

// Compares the child's present chunk with the stored one. A chunk that cannot be read counts as
// changed, which makes SetPresetChunk send the stored one.
bool CPlugInInstanceInfo::IsPresetChunkChanged(const ChunkDataStruct& record)
{
    MCStMemObj current;
    if (GetInstanceProxy()->GetChunk(m_chunk_type, current, true) != 0)
        return true;
    const MCStMemObj& stored = record.fChunk;
    // 10 is the line feed. A stored chunk without one at its end is compared with the child's
    // chunk less its last byte: stored "abc" against current "abc" plus line feed is cut from 4
    // bytes to 3 and counts as equal.
    if ((stored.IsEmpty() || stored.Data()[stored.Size() - 1] != 10) && current.Size() > 0)
        current.Resize(current.Size() - 1);
    // The sizes are compared first, so memcmp stays inside both buffers, and two empty chunks are
    // equal without a call to it.
    const bool equal = current.Size() == stored.Size() &&
                       (current.Size() == 0 || std::memcmp(current.Data(), stored.Data(), current.Size()) == 0);
    return !equal;
}

int32_t CPlugInInstanceInfo::SetPresetChunk(const ChunkDataStruct& record, uint8_t forceBypass)
{
    // An unchanged chunk is not sent again, which spares the child a reload; bypass and side chain
    // below are applied in either case.
    if (IsPresetChunkChanged(record)) {
        MCStMemObj bytes(record.fChunk);
        GetInstanceProxy()->SetChunk(MCFourCC("XPst"), bytes);
    }
    m_bypass = record.fBypass;
    // As in SetBypass, the force reaches the child but not m_bypass. The code of this call is the
    // method's result.
    const int32_t rc = GetInstanceProxy()->SetBypass(record.fBypass != 0 || forceBypass != 0);
    // Goes through the usual limit, so a stored side chain is switched on just as far as the
    // current slot offers inputs.
    SetSideChainEnabled(record.fSideChain);
    return rc;
}

// Looks through the child's factory presets for the one named "XW Default" and loads the first
// match. Nothing is loaded if the child says its initial preset is already in place, if it reports
// no presets, or if no name matches.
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
        // A preset whose name cannot be read is passed over, and the search goes on with the next
        // index.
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
    // The table may have served another child before, so it is pointed at this one's proxy before
    // any page is read.
    table.SetPluginProxy(m_proxy);
    if (page == nullptr)
        return kBadChildRecord;
    return table.GetPage(index, *static_cast<MCPage*>(page));
}

// page: an MCPage of the type whose stored pages are counted.
int32_t CPlugInInstanceInfo::GetPageTableForUpdate(MCPageTableForPluginProxy& table, void* page)
{
    table.SetPluginProxy(m_proxy);
    // The result is a count, so a missing page gives 0 here and not the error code that
    // GetPageTable returns.
    if (page == nullptr)
        return 0;
    return static_cast<int32_t>(table.GetPageCount(*static_cast<const MCPage*>(page)));
}

int32_t CPlugInInstanceInfo::RegisterWithReporter(void*) { return 0; }

int32_t CPlugInInstanceInfo::UnregisterFromReporter(void*) { return 0; }
