#pragma once
// Element types of the chain: one object per kind of element (a hosted child
// component, a matrix gain, a mixer ...). A type knows its component and
// creates the instances that slots hold. The chainer's catalogue owns the
// types; instances must not outlive their type. Main thread.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MUValidatable.h"
#include "loading/CElementInstance.h"
#include "loading/PlugInCategory.h"
#include "loading/ProcessorDescriptor.h"
#include "platform/morvalib/ExecCallBack.h"
#include "platform/morvalib/MCPluginUniqueID.h"
#include "platform/morvalib/MCStPath.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "platform/morvalib/MCLogger.h"

// Something a type carries for its owner; destroyed with the type.
class CElementTypeAttachment {
public:
    virtual ~CElementTypeAttachment() = default;
};

class CChainerElementType : public mvMorvaV14_0_83_84::MUValidatable {
public:
    using MorvaComponentInfo = mvMorvaV14_0_83_84::MorvaComponentInfo;
    using ExecCallBackType = mvMorvaV14_0_83_84::ExecCallBackType;
    using MCFourCC = mvMorvaV14_0_83_84::MCFourCC;
    using MCPluginUniqueID = mvMorvaV14_0_83_84::MCPluginUniqueID;
    using MCStPath = mvMorvaV14_0_83_84::FM::MCStPath;
    using SDSPReqRes = mvMorvaV14_0_83_84::ProcessMemory::SDSPReqRes;
    using SExternBuffDesc = mvMorvaV14_0_83_84::ProcessMemory::SExternBuffDesc;
    using SMemoryRequest = mvMorvaV14_0_83_84::ProcessMemory::SMemoryRequest;
    using CategoryList = std::vector<mvMorvaV14_0_83_84::PlugInCategory_type>;

    // Not 192000: the value the chain has always compared against.
    static constexpr uint32_t kDefaultMaxSampleRate = 196000;

    CChainerElementType() = default;
    CChainerElementType(const CChainerElementType&) = delete;
    CChainerElementType& operator=(const CChainerElementType&) = delete;
    ~CChainerElementType() override;

    bool IsValidSelf() const override { return true; }

    // Virtual operations in table order.
    virtual int32_t Init(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon);
    virtual MCStPath GetModulePath() const;
    // Identity, read through GetComponentInfo.
    virtual uint32_t GetComponentType() const { return GetComponentInfo().m_type_code; }
    virtual uint32_t GetComponentSubType() const { return GetComponentInfo().m_component_code; }
    virtual void SetDisplayName(const mvMorvaV14_0_83_84::MCFixedStringBase& name) = 0;
    virtual mvMorvaV14_0_83_84::MCFixedString<63> GetElementName() const;
    virtual uint64_t SetFlag(uint32_t bit, bool on) = 0;
    virtual mvMorvaV14_0_83_84::MCFixedString<63> GetComponentIdText() const;
    virtual MCPluginUniqueID GetPluginUniqueID() const { return MCPluginUniqueID(GetComponentInfo()); }
    virtual uint32_t GetComponentInfoHeader() const { return GetComponentInfo().m_struct_size; }
    virtual uint16_t GetRelation() const = 0;
    virtual MCFourCC GetAlgType() const = 0;
    virtual int32_t GetLatency(int32_t /*sampleRate*/) const { return 0; }
    virtual int32_t ReservedTypeOp1() { return 0; }
    virtual uint32_t GetMaxSampleRate() { return kDefaultMaxSampleRate; }
    virtual uint32_t GetTypeWord() const { return m_type_word; }
    virtual void SetTypeWord(uint32_t word) { m_type_word = word; }
    virtual void SetLatency(int32_t /*sampleRate*/, int32_t /*latency*/) {}
    virtual int32_t ReservedTypeOp2() { return 0; }
    virtual bool IsDetailsOK() const { return true; }
    virtual int32_t ObtainComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                           int64_t refcon);
    virtual mvMorvaV14_0_83_84::MCFixedString<63> GetName() const;
    virtual SMemoryRequest* GetXMemoryRequest() { return nullptr; }
    virtual SMemoryRequest* GetYMemoryRequest() { return nullptr; }
    virtual int32_t ReservedTypeOp3() { return 0; }
    virtual const SExternBuffDesc* GetExternalBufferDescs() const { return nullptr; }
    virtual int32_t ReservedTypeOp4() { return 0; }
    virtual uint32_t GetNumExternalBufferDescs() const { return 0; }
    virtual uint32_t GetNumInputs() const { return GetComponentInfo().m_proc_code_desc.m_num_inputs; }
    virtual uint32_t GetNumSideChainInputs() const
    {
        return GetComponentInfo().m_proc_code_desc.m_num_side_chain_inputs;
    }
    virtual uint32_t GetNumOutputs() const { return GetComponentInfo().m_proc_code_desc.m_num_outputs; }
    virtual uint32_t GetNumMainInputs() const { return GetNumInputs() - GetNumSideChainInputs(); }
    virtual const CategoryList& GetCategories() const = 0;
    virtual const MorvaComponentInfo& GetComponentInfo() const = 0;
    virtual const SDSPReqRes& GetDSPResourcesReq() const = 0;
    virtual SDSPReqRes& GetDSPResourcesReqForUpdate() = 0;
    // The module holding a wrapped element's wrapper function; none here.
    virtual const MorvaComponentInfo* GetWrapperProcessFunc() const { return nullptr; }
    // A new instance owned by the caller, or null (CreateElementInstance<T>
    // below is the contract every concrete type follows).
    virtual CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) = 0;
    virtual void SetFirstFlagByte(uint8_t v) { m_first_flag = v; }
    virtual uint8_t GetFirstFlagByte() const { return m_first_flag; }
    virtual void SetThirdFlagByte(uint8_t v) { m_third_flag = v; }
    virtual uint8_t GetThirdFlagByte() const { return m_third_flag; }
    virtual CElementTypeAttachment* GetAttachedObject() const { return m_attached.get(); }
    // Keeps obj; the previous object goes back to the caller, who owns it now.
    virtual CElementTypeAttachment* ExchangeAttachedObject(CElementTypeAttachment* obj);

    // The address form of the identity codes.
    uint32_t* GetComponentType(uint32_t* out) const
    {
        *out = GetComponentType();
        return out;
    }
    uint32_t* GetComponentSubType(uint32_t* out) const
    {
        *out = GetComponentSubType();
        return out;
    }
    uint8_t GetSecondFlagByte() const noexcept { return m_second_flag; }

protected:
    void SetSecondFlagByte(uint8_t v) noexcept { m_second_flag = v; }

private:
    uint8_t m_first_flag = 0;
    uint8_t m_second_flag = 1;
    uint8_t m_third_flag = 0;
    uint32_t m_type_word = 0;
    std::unique_ptr<CElementTypeAttachment> m_attached;
};

// A type whose memory requests come from its DSP resource request.
class CMemoryManagedElementType : public CChainerElementType {
public:
    SMemoryRequest* GetXMemoryRequest() override;
    SMemoryRequest* GetYMemoryRequest() override;
    const SExternBuffDesc* GetExternalBufferDescs() const override;
    uint32_t GetNumExternalBufferDescs() const override;
    uint32_t GetNumInputs() const override;
    uint32_t GetNumSideChainInputs() const override;
    uint32_t GetNumOutputs() const override;

    void SetExtraYMemory(uint64_t words) noexcept { m_extra_y = words; }
    uint64_t GetExtraYMemory() const noexcept { return m_extra_y; }

protected:
    uint64_t m_extra_y = 0;
    SMemoryRequest m_x_request;
    SMemoryRequest m_y_request;
    SMemoryRequest m_third_request;
};

// Catalogue order: name then sub-type code as four characters, case ignored.
bool ElementTypeLess(const CChainerElementType* a, const CChainerElementType* b);

// The creation contract of every concrete type: zero-filled storage,
// construction, Init (type, a1, a2). An int thrown on the way (a result
// code) gives null; other exceptions pass. Init's own result is not looked
// at: the caller asks the instance whether its child exists.
template <class T>
CElementInstance* CreateElementInstance(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    void* storage = nullptr;
    T* instance = nullptr;
    try {
        storage = ::operator new(sizeof(T));
        std::memset(storage, 0, sizeof(T));
        instance = new (storage) T();
        storage = nullptr;
        instance->Init(type, a1, a2);
        return instance;
    } catch (int code) {
        MORVA_LOG(error, "element instance not made: code " << code);
        delete instance;
        ::operator delete(storage);
        return nullptr;
    } catch (...) {
        delete instance;
        ::operator delete(storage);
        throw;
    }
}

// The hosted child element lives above this folder; the chainer registers how
// to make one when it is constructed (RegisterHostedChildElement of slots/).
// CPlugInTypeInfo::CreateInstance calls CreateHostedChildInstance.
using HostedChildInstanceFactory = CElementInstance* (*)(CChainerElementType* type, intptr_t a1, intptr_t a2);
// Returns the previous factory.
HostedChildInstanceFactory SetHostedChildInstanceFactory(HostedChildInstanceFactory factory) noexcept;
// Null when no factory is registered or the creation failed.
CElementInstance* CreateHostedChildInstance(CChainerElementType* type, intptr_t a1, intptr_t a2);
