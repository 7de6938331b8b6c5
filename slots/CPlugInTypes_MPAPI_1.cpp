// The older shell's element types (wrapped and matrix, plain and NS) and their instances.

#include "slots/CPlugInTypes_MPAPI_1.h"

#include <cstring>
#include <vector>

#include "hosting/MCCallBackCommon.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"
#include "loading/ProbeMPAPI_1Plugin.h"
#include "platform/morvalib/cALGORITHM.h"
#include "platform/morvalib/MCLogger.h"

// Lets components of an older shell act as element types without a module of their own, and makes
// their instances. A type stores the shell's export table when it is initialised and probes the
// component's details through it. When an instance is created, its Init gets the same table back
// from the type through OlderShellTableOf and attaches an older proxy to it, so the table must be
// set before either step. The wrapped and matrix families share this through two templates, and
// their NS classes add process code and process memory.
template <class Base>
int32_t COlderShellType<Base>::ComputeComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                                       int64_t refcon)
{
    // The shell is loaded already: no module of the type's own.
    return ProbeMPAPI_1Plugin(this->GetDetails(), info, m_table, CPlugInTypeInfo::kProbeSampleRate, hostCallback,
                              refcon, this->GetFirstFlagByte());
}

// Makes an instance, initialises it and gives the caller sole ownership through a raw pointer. A
// non-zero result from Init and an int thrown on the way both end in the one handler; an exception
// of another type passes through to the caller.
template <class Base>
template <class Instance>
CElementInstance* COlderShellType<Base>::CreateOlderInstance(intptr_t a1, intptr_t a2, bool minusOneWhenUnset)
{
    // Declared outside the try block, so a failed instance lives until the handler is done and is
    // destroyed when the function returns null.
    std::unique_ptr<Instance> instance;
    try {
        instance = std::make_unique<Instance>();
        const int32_t rc = instance->Init(this, a1, a2);
        // Stored before the throw, so the handler finds the code of a failed Init already in the
        // type. An int thrown inside Init skips this line: if it throws -5 while the type's code
        // is 0, the code becomes -1 with minusOneWhenUnset and stays 0 without it.
        this->SetErrorCode(rc);
        if (rc != 0)
            throw rc;
        return instance.release();
    } catch (int code) {
        MORVA_LOG(error, "older plug-in instance not made: code " << code);
        if (minusOneWhenUnset && this->GetErrorCode() == 0)
            this->SetErrorCode(-1);
        return nullptr;
    }
}

// The template's members are defined in this source file, so other sources can link to them only
// through these instantiations. CreateOlderInstance is a template itself and is not covered; the
// CreateInstance methods below instantiate it.
template class COlderShellType<CMatrixWrapedPlugInType>;
template class COlderShellType<CMatrixPlugInType>;

// The two bases are unrelated classes, so each is tried in turn. NS types derive from the plain
// ones and match the same casts, and a null type falls through to null.
mvMorvaV14_0_83_84::MCMPAPI_1FuncPtrs* OlderShellTableOf(CChainerElementType* type) noexcept
{
    if (auto* wrapped = dynamic_cast<COlderShellType<CMatrixWrapedPlugInType>*>(type))
        return wrapped->GetMPAPI_1FuncPtrs();
    if (auto* matrix = dynamic_cast<COlderShellType<CMatrixPlugInType>*>(type))
        return matrix->GetMPAPI_1FuncPtrs();
    return nullptr;
}

// ---- wrapped ----

CMatrixWrapedPlugInType_MPAPI_1::~CMatrixWrapedPlugInType_MPAPI_1() = default;

// InitWithTable stores the table before it runs the base Init, so a details request made during
// that Init already finds it.
int32_t CMatrixWrapedPlugInType_MPAPI_1::InitWithFuncPtrs(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                                          int64_t refcon, MCMPAPI_1FuncPtrs* table)
{
    return InitWithTable(info, hostCallback, refcon, table);
}

int32_t CMatrixWrapedPlugInType_MPAPI_1::ReadComponentDetailsFromCache(const MorvaComponentInfo&,
                                                                       const MCComponentDetailsCacheKey&)
{
    return mvMorvaV14_0_83_84::kNotOffered;
}

CElementInstance* CMatrixWrapedPlugInType_MPAPI_1::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateOlderInstance<CMatrixWrapedPlugInInstance_MPAPI_1>(a1, a2, true);
}

// The record is copied, so the caller's may go away. GetWrapperProcessFunc hands out a pointer
// into this copy, which is valid only while the type lives.
CNSMatrixWrapedPlugInType_MPAPI_1::CNSMatrixWrapedPlugInType_MPAPI_1(const MorvaComponentInfo& chainerInfo)
    : m_chainer_info(std::make_unique<MorvaComponentInfo>(chainerInfo))
{}

CNSMatrixWrapedPlugInType_MPAPI_1::~CNSMatrixWrapedPlugInType_MPAPI_1() = default;

CElementInstance* CNSMatrixWrapedPlugInType_MPAPI_1::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateOlderInstance<CNSMatrixWrapedPlugInInstance_MPAPI_1>(a1, a2, false);
}

// ---- matrix ----

CMatrixPlugInType_MPAPI_1::~CMatrixPlugInType_MPAPI_1() = default;

int32_t CMatrixPlugInType_MPAPI_1::SetMPAPI_1ShellContext(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                                          int64_t refcon, MCMPAPI_1FuncPtrs* table)
{
    return InitWithTable(info, hostCallback, refcon, table);
}

int32_t CMatrixPlugInType_MPAPI_1::ReadComponentDetailsFromCache(const MorvaComponentInfo& info,
                                                                 const MCComponentDetailsCacheKey& key)
{
    // The base reads the cache first; on a non-zero result the details are not touched here and
    // the code goes back to the caller.
    const int32_t r = COlderShellType<CMatrixPlugInType>::ReadComponentDetailsFromCache(info, key);
    if (r != 0)
        return r;
    MorvaComponentInfo& kept = GetDetails().GetComponentInfo();
    // The channel counts stay those the cache was checked with.
    const mvMorvaV14_0_83_84::CProcCodeDesc checked = kept.m_proc_code_desc;
    // Assigning the whole description also overwrites the three channel counts, so they are put
    // back from the copy taken just before. With 2 inputs in the cached details and 1 in the
    // record, the result has the record's description with 2 inputs.
    kept.m_proc_code_desc = info.m_proc_code_desc;
    kept.m_proc_code_desc.m_num_inputs = checked.m_num_inputs;
    kept.m_proc_code_desc.m_num_outputs = checked.m_num_outputs;
    kept.m_proc_code_desc.m_num_side_chain_inputs = checked.m_num_side_chain_inputs;
    std::memcpy(kept.m_first_version, info.m_first_version, sizeof kept.m_first_version);
    std::memcpy(kept.m_second_version, info.m_second_version, sizeof kept.m_second_version);
    kept.m_creation_value = info.m_creation_value;
    std::memcpy(kept.m_display_name, info.m_display_name, sizeof kept.m_display_name);
    return 0;
}

CElementInstance* CMatrixPlugInType_MPAPI_1::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateOlderInstance<CMatrixPlugInInstance_MPAPI_1>(a1, a2, true);
}

CNSMatrixPlugInType_MPAPI_1::~CNSMatrixPlugInType_MPAPI_1() = default;

CElementInstance* CNSMatrixPlugInType_MPAPI_1::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateOlderInstance<CNSMatrixPlugInInstance_MPAPI_1>(a1, a2, false);
}

// ---- instances ----

template <class Base>
int32_t COlderShellInstance<Base>::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    // Held locally until the table is accepted: on an error code the proxy is destroyed here and
    // the instance never sees it.
    auto proxy = std::make_unique<MCPluginInstanceProxy_MPAPI_1>();
    const int32_t rc = proxy->SetMPAPI_1FuncPtrs(OlderShellTableOf(type));
    if (rc != 0)
        return rc;
    // Ownership passes to the instance before the base Init runs, so that Init can already reach
    // the child through the proxy.
    this->AdoptProxy(proxy.release());
    return Base::Init(type, a1, a2);
}

template <class Base>
int32_t COlderShellInstance<Base>::ReadProcessMemoryRequest(
    mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryRequest& request)
{
    mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryInfo info;
    // The result is held and returned at the end. The request is filled in either case, so the
    // caller has to check the code before using the values.
    const int32_t rc = this->GetInstanceProxy()->GetPluginInfo_struct(mvMorvaV14_0_83_84::MCFourCC("PmRq"), &info, 0);
    // The older request's three values are its word counts; its buffers
    // come back placed through the host's answer.
    request = {};
    // The older record names no owner: the memory is the element's callback
    // object's, the reference its child calls the host with.
    request.Owner = reinterpret_cast<uint64_t>(this->GetMemoryObject());
    request.Words[0] = info.Value1;
    request.Words[1] = info.Value2;
    request.Words[2] = info.Value3;
    // Bounded by the size of the request's own name field, whatever length the child's name has.
    info.Name.CopyToBuffer(sizeof request.Name, request.Name);
    return rc;
}

template <class Base>
int32_t COlderShellInstance<Base>::SendExternalBuffers(
    const mvMorvaV14_0_83_84::ProcessMemory::SExternBuffDesc* buffers, uint32_t count)
{
    // The older call takes a pointer to a vector, not an array with a count. The vector is local
    // and is gone once this method returns; a count of 0 sends an empty one.
    std::vector<mvMorvaV14_0_83_84::ProcessMemory::SExternBuffDesc> list(buffers, buffers + count);
    return this->GetInstanceProxy()->SetPluginInfo_struct(mvMorvaV14_0_83_84::MCFourCC("exbf"), &list, 0);
}

template class COlderShellInstance<CMatrixWrapedPlugInInstance>;
template class COlderShellInstance<CMatrixPlugInInstance>;

CMatrixWrapedPlugInInstance_MPAPI_1::~CMatrixWrapedPlugInInstance_MPAPI_1() = default;
CNSMatrixWrapedPlugInInstance_MPAPI_1::~CNSMatrixWrapedPlugInInstance_MPAPI_1() = default;
CMatrixPlugInInstance_MPAPI_1::~CMatrixPlugInInstance_MPAPI_1() = default;
CNSMatrixPlugInInstance_MPAPI_1::~CNSMatrixPlugInInstance_MPAPI_1() = default;

void* CNSMatrixWrapedPlugInInstance_MPAPI_1::LoadProcessFunction() { return NSProcessCode::LoadProcessFunction(*this); }
void CNSMatrixWrapedPlugInInstance_MPAPI_1::AllocProcessMemory(int64_t, int64_t, int64_t)
{
    // The flag picks the direction: true allocates, false in the method below deallocates. The
    // three arguments are not used.
    NSProcessCode::RunMemoryFunction(*this, true);
}
void CNSMatrixWrapedPlugInInstance_MPAPI_1::DeallocProcessMemory(int64_t, int64_t, int64_t)
{
    NSProcessCode::RunMemoryFunction(*this, false);
}
const SElementIOSummary* CNSMatrixWrapedPlugInInstance_MPAPI_1::GetIOSummary(int32_t* out)
{
    // Has to run before the base call, so that the child's memory is set up by the time the
    // summary is asked for.
    AllocateProcessMemory();
    return CMatrixWrapedPlugInInstance_MPAPI_1::GetIOSummary(out);
}
void* CNSMatrixWrapedPlugInInstance_MPAPI_1::GetWrapperUtilityFunc()
{
    return NSProcessCode::LoadWrapperUtilityFunc(*this);
}

void* CNSMatrixPlugInInstance_MPAPI_1::LoadProcessFunction() { return NSProcessCode::LoadProcessFunction(*this); }

const SElementIOSummary* CNSMatrixPlugInInstance_MPAPI_1::GetIOSummary(int32_t* out)
{
    AllocateProcessMemory();
    return CMatrixPlugInInstance_MPAPI_1::GetIOSummary(out);
}

void CNSMatrixPlugInInstance_MPAPI_1::AllocProcessMemory(int64_t, int64_t, int64_t)
{
    RunProcessMemoryFunction("_Alloc", true);
}

void CNSMatrixPlugInInstance_MPAPI_1::DeallocProcessMemory(int64_t, int64_t, int64_t)
{
    RunProcessMemoryFunction("_Dealloc", false);
}

// Fetches the shell's process code, has the host look up the named function in it, then has the
// host run that function on the element's memory. Without a proxy or a memory object it does
// nothing.
void CNSMatrixPlugInInstance_MPAPI_1::RunProcessMemoryFunction(const char* suffix, bool alloc)
{
    namespace mv = mvMorvaV14_0_83_84;
    MCPluginInstanceProxy* proxy = GetInstanceProxy();
    MCCallBackCommon* host = GetMemoryObject();
    if (proxy == nullptr || host == nullptr)
        return;
    // The memory functions are named after the component's process-code description.
    const mv::CProcCodeDesc& desc = proxy->GetInstanceRecord()->m_component_info.m_proc_code_desc;
    mv::MCFixedString<63> name(desc.m_name, suffix);  // cut at 63 characters

    // Preset with the defaults, so a host that leaves the values alone yields 10 and 4. The
    // answered flag is not read.
    int32_t processor = kDefaultProcessorType, os = kDefaultOSType, answered = 0;
    host->QueryProcessorType(&processor, &answered);
    host->QueryOSType(&os, &answered);
    size_t size = 0;
    // Stays empty when the size query fails, the size is 0 or too large, or Resize fails. The host
    // is still asked with the empty block, and the returned function value decides what follows.
    mv::Utils::MCStMemObj code;
    const auto p = static_cast<mv::ProcessorType>(processor);
    const auto o = static_cast<mv::EOSType>(os);
    // A size past what any child hands over is not asked for.
    if (proxy->GetNSProcessSize(p, o, &size) == 0 && size != 0 &&
        size <= MCPluginInstanceProxy_MPAPI_1::kMaxBlockSize && code.Resize(size))
        proxy->RetrieveNSProcessCode(p, o, reinterpret_cast<char*>(code.Data()));
    // Starts at 0, so a host that writes nothing counts as not having found the function.
    int64_t function = 0;
    host->SendDataBlock(&code, name.c_str(), &function);
    if (function == 0)
        return;
    // The function value is only passed on: the host makes the call, with the element's memory
    // handle.
    if (alloc)
        host->CallProcessAllocFunc(static_cast<intptr_t>(GetMemoryHandle()), static_cast<intptr_t>(function));
    else
        host->CallProcessDeallocFunc(static_cast<intptr_t>(GetMemoryHandle()), static_cast<intptr_t>(function));
}
