// The element type's defaults and names, the memory-managed type,
// the catalogue order, and the factory of hosted child instances.

#include "loading/CChainerElementType.h"

#include "framework/MCFourCC.h"

#include <strings.h>
#include <atomic>

namespace mv = mvMorvaV14_0_83_84;

// Supplies the element type's default answers, the memory requests of the memory-managed type, a
// catalogue ordering and a replaceable factory for hosted instances. The text getters read the
// component information into zeroed local buffers and return fixed strings by value. The
// memory-managed type derives its answers from its DSP resource record on each call. The ordering
// builds on the type's name and subtype code, while the factory is one process-wide pointer.
CChainerElementType::~CChainerElementType() = default;

int32_t CChainerElementType::Init(const MorvaComponentInfo&, ExecCallBackType, int64_t) { return 0; }

CChainerElementType::MCStPath CChainerElementType::GetModulePath() const
{
    char path[mv::FM::MCStPath::kMaxNativeLength + 1] = {};
    GetComponentInfo().GetFilePath(path, sizeof(path));
    return MCStPath(path);
}

mv::MCFixedString<63> CChainerElementType::GetElementName() const
{
    char name[256] = {};
    GetComponentInfo().GetPluginName(name, sizeof(name));
    return mv::MCFixedString<63>(name);
}

mv::MCFixedString<63> CChainerElementType::GetComponentIdText() const
{
    const MorvaComponentInfo& info = GetComponentInfo();
    char text[256] = {};
    mv::Utf16ToUtf8(info.m_plugin_id, MorvaComponentInfo::kTextUnits, text, sizeof(text));
    return mv::MCFixedString<63>(text);
}

int32_t CChainerElementType::ObtainComponentDetails(const MorvaComponentInfo&, ExecCallBackType, int64_t) { return 0; }

mv::MCFixedString<63> CChainerElementType::GetName() const { return GetElementName(); }

CElementTypeAttachment* CChainerElementType::ExchangeAttachedObject(CElementTypeAttachment* obj)
{
    // Releasing before the reset keeps the old object alive: ownership of it passes to the caller,
    // while this type takes over the new one. Null detaches without a replacement.
    CElementTypeAttachment* previous = m_attached.release();
    m_attached.reset(obj);
    return previous;
}

// ---- memory-managed type ----

CChainerElementType::SMemoryRequest* CMemoryManagedElementType::GetXMemoryRequest()
{
    m_x_request.Size = static_cast<uint32_t>(GetDSPResourcesReqForUpdate().internalX);
    // Each call rewrites the same member, so an offset stored through an earlier returned pointer
    // is lost.
    m_x_request.Offset = -1;
    return &m_x_request;
}

CChainerElementType::SMemoryRequest* CMemoryManagedElementType::GetYMemoryRequest()
{
    // Adds the extra Y amount to the record's own need: 100 internal and 28 extra give a Size of
    // 128.
    m_y_request.Size =
        static_cast<uint32_t>(static_cast<uint64_t>(GetDSPResourcesReqForUpdate().internalY) + m_extra_y);
    m_y_request.Offset = -1;
    return &m_y_request;
}

const CChainerElementType::SExternBuffDesc* CMemoryManagedElementType::GetExternalBufferDescs() const
{
    const SDSPReqRes& req = GetDSPResourcesReq();
    // The count is tested first because an empty list has no element 0 to point at.
    return req.NumExternBuffers() > 0 ? &req.externalBuffers[0] : nullptr;
}

uint32_t CMemoryManagedElementType::GetNumExternalBufferDescs() const
{
    return GetDSPResourcesReq().NumExternBuffers();
}

uint32_t CMemoryManagedElementType::GetNumInputs() const
{
    return static_cast<uint32_t>(GetDSPResourcesReq().NumInputs);
}

uint32_t CMemoryManagedElementType::GetNumSideChainInputs() const
{
    return static_cast<uint32_t>(GetDSPResourcesReq().NumSideChainInputs);
}

uint32_t CMemoryManagedElementType::GetNumOutputs() const
{
    return static_cast<uint32_t>(GetDSPResourcesReq().NumOutputs);
}

// ---- catalogue order ----

namespace {
mv::MCFixedString<63> SortKey(const CChainerElementType* type)
{
    mv::MCFixedString<63> key(type->GetName());
    const uint32_t code = type->GetComponentSubType();
    // The subtype code separates types that share a name. The comparison ignores case, so codes
    // differing only in case still tie, and neither type sorts before the other.
    key << mv::FourCCToText(code).c_str();
    return key;
}
}  // namespace

bool ElementTypeLess(const CChainerElementType* a, const CChainerElementType* b)
{
    return SortKey(a).CompareNoCase(SortKey(b)) < 0;
}

// ---- the hosted child's instance factory ----

namespace {
std::atomic<HostedChildInstanceFactory> gHostedChildFactory{nullptr};
}

HostedChildInstanceFactory SetHostedChildInstanceFactory(HostedChildInstanceFactory factory) noexcept
{
    // Swaps in one atomic step and returns the previous factory, which lets the caller restore it.
    // It does not wait for a creation already running through the old one.
    return gHostedChildFactory.exchange(factory);
}

CElementInstance* CreateHostedChildInstance(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    // Loaded once into a local so that the null test and the call use the same pointer, even if
    // another thread swaps the factory in between.
    HostedChildInstanceFactory factory = gHostedChildFactory.load();
    return factory != nullptr ? factory(type, a1, a2) : nullptr;
}
