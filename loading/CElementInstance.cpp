// The element instance's defaults: identity from its type, channels,
// the answers with out-values, windows, and the memory-managed instance.

#include "loading/CElementInstance.h"

#include <cstdlib>
#include <type_traits>

#include "hosting/MCCallBackCommon.h"
#include "loading/CChainerElementType.h"
#include "platform/morvalib/MCEventData.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// The type_identity wrapper keeps the value out of template deduction, so T comes from the pointer
// alone. SetIfGiven(out, 0) with a uint32_t* would otherwise deduce both uint32_t and int and not
// compile.
template <class T>
void SetIfGiven(T* out, std::type_identity_t<T> value)
{
    // A null pointer means the caller doesn't want this value; the methods using this helper still
    // return their normal result.
    if (out != nullptr)
        *out = value;
}

}  // namespace

// m_chunk_type has no initializer in the class, so this constructor has to give it a value; the
// four-character code is stored as a plain uint32_t.
CElementInstance::CElementInstance() : m_chunk_type(mv::MCFourCC("XPst")) {}

// Deletes the callback object but not the type or the slot, which the instance merely points to. A
// derived destructor runs before this one and can still use the callback.
CElementInstance::~CElementInstance()
{
    delete m_callback;
    m_callback = nullptr;
}

int32_t CElementInstance::Init(CChainerElementType* type, intptr_t, intptr_t)
{
    // The identity forwarders below dereference m_type without a check, so Init must run before
    // them. The two extra arguments are ignored at this level.
    m_type = type;
    return 0;
}

void CElementInstance::SetSlot(cPluginSlot* slot)
{
    m_slot = slot;
    // m_slot_access points to the same slot, so detaching must drop it too; the channel queries
    // then answer -1 and the side chain counts as unconnected. A non-null slot leaves the access
    // pointer as it was until SetSlotAccess is called.
    if (slot == nullptr)
        m_slot_access = nullptr;
}

// ---- identity, from the type ----

mv::MCFixedString<63> CElementInstance::GetName() const { return m_type->GetName(); }
// Like its neighbours, this asks the type at call time and caches nothing, so a change in the
// type's answer shows at once.
uint32_t CElementInstance::GetMaxSampleRate() { return m_type->GetMaxSampleRate(); }
CElementInstance::MCFourCC CElementInstance::GetAlgType() const { return m_type->GetAlgType(); }
const CElementInstance::MorvaComponentInfo& CElementInstance::GetComponentInfo() const
{
    return m_type->GetComponentInfo();
}
uint32_t CElementInstance::GetComponentType() const { return m_type->GetComponentType(); }
uint32_t CElementInstance::GetComponentSubType() { return m_type->GetComponentSubType(); }
CElementInstance::MCPluginUniqueID CElementInstance::GetPluginUniqueID() const { return m_type->GetPluginUniqueID(); }
uint16_t CElementInstance::GetRelation() const { return m_type->GetRelation(); }
mv::MCFixedString<63> CElementInstance::GetComponentIdText() const { return m_type->GetComponentIdText(); }
uint32_t CElementInstance::GetComponentInfoHeader() const { return m_type->GetComponentInfoHeader(); }
uint32_t CElementInstance::GetNumInputs() const { return m_type->GetNumInputs(); }
uint32_t CElementInstance::GetNumOutputs() const { return m_type->GetNumOutputs(); }
uint32_t CElementInstance::GetNumSideChainInputs() const { return m_type->GetNumSideChainInputs(); }
uint32_t CElementInstance::GetNumMainInputs() const { return m_type->GetNumMainInputs(); }

// ---- channels ----

bool CElementInstance::IsSideChainConnected() const
{
    // The null test must come first because the other two tests go through the pointer. An enabled
    // side chain with zero channels still counts as unconnected.
    return m_slot_access != nullptr && m_slot_access->IsSideChainEnabled() != 0 &&
           m_slot_access->GetSideChainChannelCount() != 0;
}

int32_t CElementInstance::GetInputChannel(uint32_t index) const
{
    // Without a slot view the answer is -1, the same value the slot gives for no channel, so
    // callers need one test for both cases.
    return m_slot_access != nullptr ? m_slot_access->GetInputChannel(index) : -1;
}

int32_t CElementInstance::GetOutputChannel(uint32_t index) const
{
    return m_slot_access != nullptr ? m_slot_access->GetOutputChannel(index) : -1;
}

// ---- defaults with out-values ----

int32_t CElementInstance::GetViewRect(mv::MURect<short>* rect)
{
    SetIfGiven(rect, mv::MURect<short>());
    return 0;
}

int32_t CElementInstance::GetActiveSetupType(MCFourCC* setup)
{
    SetIfGiven(setup, MCFourCC("setA"));
    return 0;
}

int32_t CElementInstance::GetControlCount(int32_t, int32_t* out)
{
    // The out-value is written although the result is -1, so a changed out-value is no sign of
    // success here.
    SetIfGiven(out, 5);
    return -1;
}

int32_t CElementInstance::GetNumControls(uint32_t* out)
{
    SetIfGiven(out, 0);
    return 0;
}

int32_t CElementInstance::GetParamCount(uint32_t* out)
{
    SetIfGiven(out, 0);
    return 0;
}

int32_t CElementInstance::GetAutomationControlCount(uint32_t* out)
{
    SetIfGiven(out, 0);
    return 0;
}

int32_t CElementInstance::TranslateController(uint32_t, double, char* text, int32_t size)
{
    // Even an empty text needs one byte for its terminator, so a size of 0 or less must leave the
    // buffer alone.
    if (text != nullptr && size > 0)
        text[0] = '\0';
    return 0;
}

int32_t CElementInstance::SetControllerValueFromText(uint32_t, const char*, bool* changed)
{
    SetIfGiven(changed, false);
    return 0;
}

int32_t CElementInstance::DoKeyDown(MCEventData*, bool& handled)
{
    handled = false;
    return 0;
}

int32_t CElementInstance::DoKeyUp(MCEventData*, bool& handled)
{
    handled = false;
    return 0;
}

int32_t CElementInstance::GetChildInfoSelc(uint64_t* out)
{
    SetIfGiven(out, 0);
    return 0;
}

int32_t CElementInstance::GetChildInfoCtrl(int32_t* out)
{
    SetIfGiven(out, 0);
    return 0;
}

int32_t CElementInstance::SetBypass(uint8_t bypass, uint8_t)
{
    // The flag is stored before UpdateAlg so that an override reading GetBypass sees the new
    // state. It stays stored even if UpdateAlg returns an error.
    m_bypass = bypass;
    return UpdateAlg();
}

double CElementInstance::ExchangeCpuLoad(double load)
{
    const double previous = m_cpu_load;
    m_cpu_load = load;
    return previous;
}

const SElementIOSummary* CElementInstance::GetIOSummary(int32_t* out)
{
    SetIfGiven(out, 0);
    return nullptr;
}

// ---- windows ----

int32_t CElementInstance::DeactivateWindow()
{
    // One flag serves the whole instance, so the ForGui variants ignore the name and change the
    // same state as the unnamed calls.
    m_window_open = 0;
    return 0;
}

int32_t CElementInstance::DeactivateWindowForGui(const char*)
{
    m_window_open = 0;
    return 0;
}

int32_t CElementInstance::OpenWindow(MSPluginView*, int32_t)
{
    m_window_open = 1;
    return 0;
}

int32_t CElementInstance::ActivateWindow(MSPluginView*)
{
    m_window_open = 1;
    return 0;
}

int32_t CElementInstance::ActivateWindowInView(MSPluginView*)
{
    m_window_open = 1;
    return 0;
}

int32_t CElementInstance::ActivateWindowForGui(const char*, MSPluginView*)
{
    m_window_open = 1;
    return 0;
}

void CElementInstance::SetMemoryObject(MCCallBackCommon* callback)
{
    // Without this test, passing the current object again would delete it and then keep a dangling
    // pointer.
    if (callback == m_callback)
        return;
    delete m_callback;
    m_callback = callback;
}

// Tells whether the kept load plus the margin exceeds value, after optionally storing value. With
// a kept load of 0.30 and a margin of 0.05, a value of 0.32 gives true and 0.40 gives false. When
// storing, the two loads are equal, so the answer depends on the margin alone.
bool CElementInstance::UpdateCpuLoad(bool store, double value, double margin)
{
    if (store) {
        m_cpu_load = value;
        return value + margin > value;
    }
    return m_cpu_load + margin > value;
}

// ---- memory-managed instance ----

CMemoryManagedElementInstance::CMemoryManagedElementInstance() = default;

int32_t CMemoryManagedElementInstance::Init(CChainerElementType* type, intptr_t, intptr_t)
{
    // The base Init is not called, so the type has to be stored here as well.
    m_type = type;
    m_process_function = 0;
    ClearExternalBuffers();
    // The list holds pointers so that the loop changes the members themselves. Size becomes
    // 0xFFFFFFFF and Offset -1, replacing the zero defaults, since offset 0 could name a real
    // first word; MemCode is left as it is.
    for (SMemoryRequestRec* rec : {&m_states_request, &m_coefs_request, &m_third_request}) {
        rec->Size = static_cast<uint32_t>(-1);
        rec->Field = 0;
        rec->Offset = -1;
    }
    return 0;
}

CMemoryManagedElementInstance::~CMemoryManagedElementInstance()
{
    // This must happen here: the release goes through m_callback, which the base destructor
    // deletes afterwards.
    CMemoryManagedElementInstance::ReleaseMemoryHandle();
    std::free(m_framework_buffer);
    m_framework_buffer = nullptr;
    m_dsp_req_res = SDSPReqRes();
    // The base destroys the callback object last.
}

int32_t CMemoryManagedElementInstance::ReleaseMemoryHandle()
{
    // Both are needed: with no callback the handle is kept, so a later call can still release it.
    // Clearing it after the release makes a second call, such as the one from the destructor, do
    // nothing.
    if (m_callback != nullptr && m_memory_handle != 0) {
        m_callback->ReleaseMemoryHandle(static_cast<intptr_t>(m_memory_handle));
        m_memory_handle = 0;
    }
    return 0;
}

// Refills one member record on each call and returns its address, so the next call overwrites what
// an earlier caller still points to.
const SElementIOSummary* CMemoryManagedElementInstance::GetIOSummary(int32_t* out)
{
    SetIfGiven(out, 0);
    m_io_summary.ProcessFunction = reinterpret_cast<uint64_t>(LoadProcessFunction());
    const bool connected = IsSideChainConnected();
    // When connected, NumInputs includes the side-chain inputs. An element with 3 inputs, 1 of
    // them side chain, reports 3 and 1 when connected, and 2 and 0 otherwise.
    m_io_summary.NumInputs = connected ? GetNumInputs() : GetNumMainInputs();
    m_io_summary.NumSideChainInputs = connected ? GetNumSideChainInputs() : 0;
    m_io_summary.NumOutputs = GetNumOutputs();
    // The channel is looked up just when there is an input. A missing channel (-1) is reported as
    // 0, so 0 can mean channel 0 or none.
    const int32_t in0 = m_io_summary.NumInputs > 0 ? GetInputChannel(0) : -1;
    m_io_summary.FirstInputChannel = in0 != -1 ? static_cast<uint32_t>(in0) : 0;
    const int32_t out0 = m_io_summary.NumOutputs > 0 ? GetOutputChannel(0) : -1;
    m_io_summary.FirstOutputChannel = out0 != -1 ? static_cast<uint32_t>(out0) : 0;
    return &m_io_summary;
}

CElementInstance::SMemoryRequest* CMemoryManagedElementInstance::GetStatesRequest() { return &m_states_request; }
CElementInstance::SMemoryRequest* CMemoryManagedElementInstance::GetCoefsRequest() { return &m_coefs_request; }
int32_t CMemoryManagedElementInstance::GetStatesOffset() const { return m_states_request.Offset; }
int32_t CMemoryManagedElementInstance::GetCoefsOffset() const { return m_coefs_request.Offset; }

// Resets the count alone; the descriptors keep their old contents, so readers must stay below the
// count.
void CMemoryManagedElementInstance::ClearExternalBuffers() { m_dsp_req_res.externalBuffersNum = 0; }

uint32_t CMemoryManagedElementInstance::GetNumExternalBuffers() const { return m_dsp_req_res.NumExternBuffers(); }

CElementInstance::SExternBuffDesc* CMemoryManagedElementInstance::GetExternalBuffers()
{
    return GetNumExternalBuffers() > 0 ? &m_dsp_req_res.externalBuffers[0] : nullptr;
}

int32_t CMemoryManagedElementInstance::UpdateExternalBuffers()
{
    const uint32_t count = GetNumExternalBuffers();
    for (uint32_t i = 0; i < count; ++i) {
        // Offset is read and not changed, so running this again gives the same localOfs.
        SExternBuffDesc& desc = m_dsp_req_res.externalBuffers[i];
        desc.localOfs = static_cast<int64_t>(desc.Offset);  // sign-extended
    }
    return 0;
}

// Needs a callback object to be set, as it is used without a null check. The rate stays 0 if the
// callback writes nothing, and the result is that of ChangeSampleRate.
int32_t CMemoryManagedElementInstance::ResolveProcessFunction()
{
    int32_t rate = 0;
    m_callback->GetSampleRate(&rate);
    return ChangeSampleRate(rate);
}
