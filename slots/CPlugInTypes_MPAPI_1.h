#pragma once
// Element types and instances of components of an older shell module. A type
// borrows the shell's export table (made once per shell by discovery, which
// keeps it alive longer than every type and instance made from it) instead of
// loading a module of its own; its instances reach their child through an
// older proxy attached to that table. Main thread, like every element type.

#include <cstdint>
#include <memory>

#include "hosting/MCMPAPI_1FuncPtrs.h"
#include "loading/CPlugInTypeInfo.h"
#include "loading/MCComponentDetailsChainer.h"
#include "slots/CMatrixPlugInElements.h"
#include "slots/CPlugInInstanceInfo.h"

class MCComponentDetailsChainer_MPAPI_1 : public MCComponentDetailsChainer {
public:
    ~MCComponentDetailsChainer_MPAPI_1() override = default;
};

// What the older types share: the shell table and details through the older
// interface. Base is the matrix type the older type resembles.
template <class Base>
class COlderShellType : public Base {
public:
    using MCMPAPI_1FuncPtrs = mvMorvaV14_0_83_84::MCMPAPI_1FuncPtrs;
    using DetailsFactory = CPlugInTypeInfo::DetailsFactory;
    using MorvaComponentInfo = mvMorvaV14_0_83_84::MorvaComponentInfo;
    using ExecCallBackType = mvMorvaV14_0_83_84::ExecCallBackType;

    COlderShellType() : Base(DetailsFactory([] { return std::make_unique<MCComponentDetailsChainer_MPAPI_1>(); })) {}

    // Probes through the shell at 44100 Hz; while the first flag byte is set
    // (the shell is being enumerated) only the categories are read (-2011).
    int32_t ComputeComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                    int64_t refcon) override;
    MCMPAPI_1FuncPtrs* GetMPAPI_1FuncPtrs() const noexcept { return m_table; }

protected:
    int32_t InitWithTable(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon,
                          MCMPAPI_1FuncPtrs* table)
    {
        m_table = table;
        return Base::Init(info, hostCallback, refcon);
    }
    // The creation rule of the older types: the result becomes the type's
    // error code; a failed instance is destroyed and null answered.
    template <class Instance>
    CElementInstance* CreateOlderInstance(intptr_t a1, intptr_t a2, bool minusOneWhenUnset);

private:
    MCMPAPI_1FuncPtrs* m_table = nullptr;  // not owned
};

// The shell table of an older type, or null for any other type.
mvMorvaV14_0_83_84::MCMPAPI_1FuncPtrs* OlderShellTableOf(CChainerElementType* type) noexcept;

class CMatrixWrapedPlugInType_MPAPI_1 : public COlderShellType<CMatrixWrapedPlugInType> {
public:
    ~CMatrixWrapedPlugInType_MPAPI_1() override;
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
    // The wrapped types keep no cache: their details are computed each time.
    int32_t ReadComponentDetailsFromCache(const MorvaComponentInfo& info,
                                          const MCComponentDetailsCacheKey& key) override;
    virtual int32_t InitWithFuncPtrs(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon,
                                     MCMPAPI_1FuncPtrs* table);
};

class CNSMatrixWrapedPlugInType_MPAPI_1 : public CMatrixWrapedPlugInType_MPAPI_1 {
public:
    // chainerInfo: the chainer's own component, whose process code holds the
    // wrapper function; copied.
    explicit CNSMatrixWrapedPlugInType_MPAPI_1(const MorvaComponentInfo& chainerInfo);
    ~CNSMatrixWrapedPlugInType_MPAPI_1() override;
    const MorvaComponentInfo* GetWrapperProcessFunc() const override { return m_chainer_info.get(); }
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;

private:
    std::unique_ptr<MorvaComponentInfo> m_chainer_info;
};

class CMatrixPlugInType_MPAPI_1 : public COlderShellType<CMatrixPlugInType> {
public:
    ~CMatrixPlugInType_MPAPI_1() override;
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
    int32_t SetMPAPI_1ShellContext(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon,
                                   MCMPAPI_1FuncPtrs* table);
    // The cache file names the component; what only the shell's record carries
    // (description, versions, creation value, display name) stays the record's.
    int32_t ReadComponentDetailsFromCache(const MorvaComponentInfo& info,
                                          const MCComponentDetailsCacheKey& key) override;
};

class CNSMatrixPlugInType_MPAPI_1 : public CMatrixPlugInType_MPAPI_1 {
public:
    ~CNSMatrixPlugInType_MPAPI_1() override;
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

// The instances: a matrix element whose proxy is an older proxy on the
// type's shell table. Init fails with the proxy's code (-2002) when the shell
// did not load, leaving the instance without a proxy.
template <class Base>
class COlderShellInstance : public Base {
public:
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;

protected:
    // The older proxy takes these in the framework's records of the older
    // interface, not in the element's own.
    int32_t ReadProcessMemoryRequest(mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryRequest& request) override;
    int32_t SendExternalBuffers(const mvMorvaV14_0_83_84::ProcessMemory::SExternBuffDesc* buffers,
                                uint32_t count) override;
};

class CMatrixWrapedPlugInInstance_MPAPI_1 : public COlderShellInstance<CMatrixWrapedPlugInInstance> {
public:
    ~CMatrixWrapedPlugInInstance_MPAPI_1() override;
};

// The NS behaviours of CNSMatrixWrapedPlugInInstance on the older proxy.
class CNSMatrixWrapedPlugInInstance_MPAPI_1 : public CMatrixWrapedPlugInInstance_MPAPI_1 {
public:
    ~CNSMatrixWrapedPlugInInstance_MPAPI_1() override;
    void* LoadProcessFunction() override;
    void AllocProcessMemory(int64_t, int64_t, int64_t) override;
    void DeallocProcessMemory(int64_t, int64_t, int64_t) override;
    const SElementIOSummary* GetIOSummary(int32_t* out) override;
    bool IsNSElement() const override { return true; }
    void* GetWrapperUtilityFunc() override;
};

class CMatrixPlugInInstance_MPAPI_1 : public COlderShellInstance<CMatrixPlugInInstance> {
public:
    ~CMatrixPlugInInstance_MPAPI_1() override;
};

class CNSMatrixPlugInInstance_MPAPI_1 : public CMatrixPlugInInstance_MPAPI_1 {
public:
    // Processor and system asked of the host for the process code, unless it answers.
    static constexpr int32_t kDefaultProcessorType = 10;
    static constexpr int32_t kDefaultOSType = 4;

    ~CNSMatrixPlugInInstance_MPAPI_1() override;
    void* LoadProcessFunction() override;
    // Run "<process function>_Alloc" / "_Dealloc" of the shell's process code
    // on the element's memory; a function the code lacks is skipped, never
    // called.
    void AllocProcessMemory(int64_t, int64_t, int64_t) override;
    void DeallocProcessMemory(int64_t, int64_t, int64_t) override;
    // The child's memory request is read and registered before the summary.
    const SElementIOSummary* GetIOSummary(int32_t* out) override;
    virtual bool IsNSElement() const { return true; }

private:
    void RunProcessMemoryFunction(const char* suffix, bool alloc);
};
