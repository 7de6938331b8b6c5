#include "slots/CPlugInTypes_MPAPI_1.h"

#include <vector>

#include "hosting/MCCallBackCommon.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"
#include "loading/ProbeMPAPI_1Plugin.h"
#include "platform/morvalib/cALGORITHM.h"

COlderShellTypeBase::COlderShellTypeBase()
    : CPlugInTypeInfo(DetailsFactory([] { return std::make_unique<MCComponentDetailsChainer_MPAPI_1>(); }))
{}

COlderShellTypeBase::~COlderShellTypeBase() = default;

int32_t COlderShellTypeBase::InitWithTable(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                           int64_t refcon, MCMPAPI_1FuncPtrs* table)
{
    m_table = table;
    return CPlugInTypeInfo::Init(info, hostCallback, refcon);
}

int32_t COlderShellTypeBase::ComputeComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                                     int64_t refcon)
{
    // The shell is loaded already: no module of the type's own.
    return ProbeMPAPI_1Plugin(GetDetails(), info, m_table, kProbeSampleRate, hostCallback, refcon, GetFirstFlagByte());
}

template <class Instance>
CElementInstance* COlderShellTypeBase::CreateOlderInstance(intptr_t a1, intptr_t a2, bool minusOneWhenUnset)
{
    std::unique_ptr<Instance> instance;
    try {
        instance = std::make_unique<Instance>();
        const int32_t rc = instance->Init(this, a1, a2);
        SetErrorCode(rc);
        if (rc != 0)
            throw rc;
        return instance.release();
    } catch (int) {
        if (minusOneWhenUnset && GetErrorCode() == 0)
            SetErrorCode(-1);
        return nullptr;
    }
}

// ---- wrapped ----

CMatrixWrapedPlugInType_MPAPI_1::~CMatrixWrapedPlugInType_MPAPI_1() = default;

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

COlderShellInstanceBase::~COlderShellInstanceBase() = default;

int32_t COlderShellInstanceBase::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    auto* older = dynamic_cast<COlderShellTypeBase*>(type);
    auto proxy = std::make_unique<MCPluginInstanceProxy_MPAPI_1>();
    const int32_t rc = proxy->SetMPAPI_1FuncPtrs(older != nullptr ? older->GetMPAPI_1FuncPtrs() : nullptr);
    if (rc != 0)
        return rc;
    AdoptProxy(proxy.release());
    return CPlugInInstanceInfo::Init(type, a1, a2);
}

int32_t COlderShellInstanceBase::ReadProcessMemoryRequest(
    mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryRequest& request)
{
    mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryInfo info;
    const int32_t rc = GetInstanceProxy()->GetPluginInfo_struct(mvMorvaV14_0_83_84::MCFourCC("PmRq"), &info, 0);
    // The older request's three values are its word counts; its buffers
    // come back placed through the host's answer.
    request = {};
    request.Words[0] = info.Value1;
    request.Words[1] = info.Value2;
    request.Words[2] = info.Value3;
    info.Name.CopyToBuffer(sizeof request.Name, request.Name);
    return rc;
}

int32_t COlderShellInstanceBase::SendExternalBuffers(const mvMorvaV14_0_83_84::ProcessMemory::SExternBuffDesc* buffers,
                                                     uint32_t count)
{
    std::vector<mvMorvaV14_0_83_84::ProcessMemory::SExternBuffDesc> list(buffers, buffers + count);
    return GetInstanceProxy()->SetPluginInfo_struct(mvMorvaV14_0_83_84::MCFourCC("exbf"), &list, 0);
}

CMatrixWrapedPlugInInstance_MPAPI_1::~CMatrixWrapedPlugInInstance_MPAPI_1() = default;
CNSMatrixWrapedPlugInInstance_MPAPI_1::~CNSMatrixWrapedPlugInInstance_MPAPI_1() = default;
CMatrixPlugInInstance_MPAPI_1::~CMatrixPlugInInstance_MPAPI_1() = default;
CNSMatrixPlugInInstance_MPAPI_1::~CNSMatrixPlugInInstance_MPAPI_1() = default;

void CNSMatrixPlugInInstance_MPAPI_1::AllocProcessMemory(int64_t, int64_t, int64_t)
{
    RunProcessMemoryFunction("_Alloc", true);
}

void CNSMatrixPlugInInstance_MPAPI_1::DeallocProcessMemory(int64_t, int64_t, int64_t)
{
    RunProcessMemoryFunction("_Dealloc", false);
}

void CNSMatrixPlugInInstance_MPAPI_1::RunProcessMemoryFunction(const char* suffix, bool alloc)
{
    namespace mv = mvMorvaV14_0_83_84;
    MCPluginInstanceProxy* proxy = GetInstanceProxy();
    MCCallBackCommon* host = GetMemoryObject();
    if (proxy == nullptr || host == nullptr)
        return;
    // The process-code description's name is the process function's.
    mv::MCFixedString<63> baseName;
    proxy->GetPluginInfo_MCFixedString(mv::MCFourCC("sPFN"), baseName, 0);
    mv::MCFixedString<63> name(baseName);
    name << suffix;  // cut at 63 characters, whatever the child named

    int32_t processor = kDefaultProcessorType, os = kDefaultOSType, answered = 0;
    host->QueryProcessorType(&processor, &answered);
    host->QueryOSType(&os, &answered);
    size_t size = 0;
    mv::Utils::MCStMemObj code;
    const auto p = static_cast<mv::ProcessorType>(processor);
    const auto o = static_cast<mv::EOSType>(os);
    // A size past what any child hands over is not asked for.
    if (proxy->GetNSProcessSize(p, o, &size) == 0 && size != 0 &&
        size <= MCPluginInstanceProxy_MPAPI_1::kMaxBlockSize && code.Resize(size))
        proxy->RetrieveNSProcessCode(p, o, reinterpret_cast<char*>(code.Data()));
    int64_t function = 0;
    host->SendDataBlock(&code, name.c_str(), &function);
    if (function == 0)
        return;
    if (alloc)
        host->CallProcessAllocFunc(static_cast<intptr_t>(GetMemoryHandle()), static_cast<intptr_t>(function));
    else
        host->CallProcessDeallocFunc(static_cast<intptr_t>(GetMemoryHandle()), static_cast<intptr_t>(function));
}
