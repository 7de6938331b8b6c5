#pragma once
// The variants of the hosted child element: a child with NS process code, a
// child of the matrix chainer, and the matrix child that the chain wraps in
// "WrapperUtilityFunc" when its channels are not contiguous or it lacks
// output meters (with its NS form). Main thread, under the chainer's slot
// lock, like every hosted child element; the meter reads run while the
// chainer prepares its meters.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/MCFixedString.h"
#include "loading/CPlugInTypeInfo.h"
#include "slots/CPlugInInstanceInfo.h"

// ---- types ----

class CNSPlugInTypeInfo : public CPlugInTypeInfo {
public:
    using CPlugInTypeInfo::CPlugInTypeInfo;
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixPlugInType : public CPlugInTypeInfo {
public:
    using CPlugInTypeInfo::CPlugInTypeInfo;
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixWrapedPlugInType : public CMatrixPlugInType {
public:
    CMatrixWrapedPlugInType() = default;
    explicit CMatrixWrapedPlugInType(DetailsFactory&& factory) : CMatrixPlugInType(std::move(factory)) {}
    // wrapperInfo: the component whose process code holds the wrapper; copied.
    explicit CMatrixWrapedPlugInType(const MorvaComponentInfo& wrapperInfo);

    // On success the type's own request is the child's with the wrapper's
    // state and coefficient words added.
    int32_t Init(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon) override;
    // The child's request with the wrapper's words added, made from the
    // details as they are now (they may be obtained after Init). Updates go
    // to the details' own request.
    const SDSPReqRes& GetDSPResourcesReq() const override;
    const MorvaComponentInfo* GetWrapperProcessFunc() const override;
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;

private:
    bool m_own_request = false;  // from a successful Init on
    mutable SDSPReqRes m_request;
    std::unique_ptr<MorvaComponentInfo> m_wrapper_info;  // null: none given
};

class CNSMatrixWrapedPlugInType : public CMatrixWrapedPlugInType {
public:
    explicit CNSMatrixWrapedPlugInType(const MorvaComponentInfo& wrapperInfo) : CMatrixWrapedPlugInType(wrapperInfo) {}
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

// ---- instances ----

// What the NS elements share: their process function and memory functions
// come from the child's NS process code through the host.
namespace NSProcessCode {
void* LoadProcessFunction(CPlugInInstanceInfo& element);
// Runs "<process function>_Alloc" (alloc) or "_Dealloc" on the element's
// memory; a function the code lacks is never called.
void RunMemoryFunction(CPlugInInstanceInfo& element, bool alloc);
// "WrapperUtilityFunc" of the code the type's wrapper component names, else
// of the host's own NS code; null when neither has it.
void* LoadWrapperUtilityFunc(CPlugInInstanceInfo& element);
}  // namespace NSProcessCode

class CNSPlugInInstanceInfo : public CPlugInInstanceInfo {
public:
    ~CNSPlugInInstanceInfo() override;
    void* LoadProcessFunction() override;
    void AllocProcessMemory(int64_t, int64_t, int64_t) override;
    void DeallocProcessMemory(int64_t, int64_t, int64_t) override;
    // The element's memory is allocated before the summary.
    const SElementIOSummary* GetIOSummary(int32_t* out) override;
};

class CMatrixPlugInInstance : public CPlugInInstanceInfo {
public:
    ~CMatrixPlugInInstance() override;
    // The memory-managed summary; a child of type 'mxNT' or 'mxNS' is also
    // told the chainer channel of each of its inputs and outputs.
    const SElementIOSummary* GetIOSummary(int32_t* out) override;
};

class CMatrixWrapedPlugInInstance : public CMatrixPlugInInstance {
public:
    struct SWrapperMeter {
        double level = 0.0;
        double shown = 0.0;
        uint8_t over = 0;
    };
    static constexpr double kMeterDecay = 0.95;
    // Levels read back outside this range are no level.
    static constexpr double kLowestLevel = -1.0, kHighestLevel = 10000.0;

    ~CMatrixWrapedPlugInInstance() override;
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    int32_t InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t rate, void* chainer) override;
    int32_t MetersGetInfo(uint32_t meter, MorvaMeterInfo& info) override;
    int32_t MetersGetValue(uint32_t meter, double* value, int32_t* clip) override;
    int32_t MetersResetClip(uint32_t meter) override;
    int32_t MetersReadFromDSP() override;
    void* ReadMetersSend() override;
    void ReadMetersReceive() override;
    int32_t GetPluginInfoUInt32ByCode(uint32_t code, uint32_t& out, int64_t index) override;
    int32_t AllocateProcessMemory() override;
    const SElementIOSummary* GetIOSummary(int32_t* out) override;
    // The record is filled from the wrapper's result while the wrapper is in use.
    const mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryResult& GetProcessMemoryResult() const override;

    virtual bool IsNSElement() const { return false; }
    virtual uint32_t GetWrapperStatesOffset() const;
    virtual uint32_t GetWrapperStatesSize() const;
    virtual uint32_t GetWrapperCoefsOffset() const;
    virtual uint32_t GetWrapperCoefsSize() const;
    virtual void* GetWrapperUtilityFunc();

    bool IsWrapperInUse() const noexcept { return m_wrapper_in_use != 0; }
    bool HasOwnMeters() const noexcept { return m_own_meters != 0; }
    uint32_t GetChildMeterCount() const noexcept { return m_child_meter_count; }
    const std::vector<uint32_t>& GetOutputChannelMap() const noexcept { return m_output_map; }

protected:
    void GrowProcessMemoryRequest(mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryRequest& request) override;
    // The summary of the wrapped instance itself, before the wrapper decides.
    const SElementIOSummary* GetWrappedSummary(int32_t* out);

private:
    using IntegerWriter = int32_t (*)(int32_t, void*);
    using RealWriter = int32_t (*)(double, void*);
    using RealReader = int32_t (*)(const void*, double*);

    bool NeedsWrapper() const;
    intptr_t WriteWrapperBlocks();
    intptr_t RequestMeterStates();
    void ReleaseHeldDescriptor();
    void WriteNoLevels(intptr_t descriptor) const;
    void ReadLevels(intptr_t descriptor);
    void UpdateWrapperMeters();
    // The wrapper meter of element meter m, or null.
    SWrapperMeter* WrapperMeter(uint32_t meter);

    uint8_t m_wrapper_in_use = 0;
    uint8_t m_own_meters = 0;
    uint32_t m_child_meter_count = 0;
    intptr_t m_held_meter_states = 0;
    SElementIOSummary m_wrapper_summary;
    mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryResult m_wrapper_result;
    IntegerWriter m_integer_writer = nullptr;
    RealWriter m_real_writer = nullptr;
    RealReader m_real_reader = nullptr;
    uint32_t m_word_size = 0;
    uint32_t m_output_count = 0;
    double m_meter_decay = kMeterDecay;
    double m_last_meter_update = 0.0;
    std::vector<SWrapperMeter> m_meters;
    std::vector<uint32_t> m_output_map;
};

class CNSMatrixWrapedPlugInInstance : public CMatrixWrapedPlugInInstance {
public:
    ~CNSMatrixWrapedPlugInInstance() override;
    void* LoadProcessFunction() override;
    void AllocProcessMemory(int64_t, int64_t, int64_t) override;
    void DeallocProcessMemory(int64_t, int64_t, int64_t) override;
    const SElementIOSummary* GetIOSummary(int32_t* out) override;
    bool IsNSElement() const override { return true; }
    void* GetWrapperUtilityFunc() override;
};
