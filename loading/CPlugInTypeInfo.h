#pragma once
// The element type of one hosted child component. Obtains the child's
// component details on Init (from the disk cache, else by probing one
// instance at 44100 Hz) and answers the chain's questions from them.
//
// Threads: Init, ObtainComponentDetails and CreateInstance run on the main
// thread (the one that discovers children). The details are not locked.

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/MCResultCodes.h"
#include "hosting/MCPluginLoader.h"
#include "loading/CChainerElementType.h"
#include "loading/MCComponentDetailsCache.h"
#include "loading/MCComponentDetailsChainer.h"

class CPlugInTypeInfo : public CMemoryManagedElementType {
public:
    using DetailsFactory = std::function<std::unique_ptr<MCComponentDetailsChainer>()>;

    static constexpr int32_t kProbeSampleRate = 44100;
    // A computation whose details are usable but not to be cached.
    static constexpr int32_t kDetailsNotCached = mvMorvaV14_0_83_84::kDetailsNotCached;
    static constexpr const char* kMultiProcessSwitch = "CachesReadWriteIsMultiProcessSafe";

    CPlugInTypeInfo();
    // Takes the factory over (the argument is left empty); an empty factory
    // throws std::invalid_argument.
    explicit CPlugInTypeInfo(DetailsFactory&& factory);
    ~CPlugInTypeInfo() override;

    int32_t Init(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon) override;
    void SetDisplayName(const mvMorvaV14_0_83_84::MCFixedStringBase& name) override;
    uint64_t SetFlag(uint32_t bit, bool on) override;
    uint16_t GetRelation() const override;
    MCFourCC GetAlgType() const override;
    int32_t GetLatency(int32_t sampleRate) const override;
    uint32_t GetMaxSampleRate() override;
    void SetLatency(int32_t sampleRate, int32_t latency) override;
    bool IsDetailsOK() const override;
    int32_t ObtainComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                   int64_t refcon) override;
    const CategoryList& GetCategories() const override;
    const MorvaComponentInfo& GetComponentInfo() const override;
    const SDSPReqRes& GetDSPResourcesReq() const override;
    SDSPReqRes& GetDSPResourcesReqForUpdate() override;
    // A hosted child element (made by the factory its library registers), or null.
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;

    virtual void SetRelation(uint16_t relation);
    virtual int32_t GetPluginMemory(int32_t sampleRate);
    // 0: the details now hold an accepted cached copy; -1 a miss (no file,
    // stale, another component, a lock failure); else the XML reader's code.
    virtual int32_t ReadComponentDetailsFromCache(const MorvaComponentInfo& info,
                                                  const MCComponentDetailsCacheKey& key);
    virtual int32_t ComputeComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                            int64_t refcon);

    // The cache write after a computation: 0, the writer's code, or -1 on a lock failure.
    int32_t WriteComponentDetailsToCache(const MCComponentDetailsCacheKey& key);

    MCComponentDetailsChainer& GetDetails() noexcept { return *m_details; }
    // Made on first use: a type whose details come from the cache never loads
    // its module, and an empty loader costs more than a cache read.
    mvMorvaV14_0_83_84::MCPluginLoader& GetLoader();

    // Which cache lock this process uses: settled by the first Init; the
    // inter-process lock is left for good after its first timeout.
    static bool IsCacheLockInterProcess();

protected:
    int32_t ReadCacheFile(const MorvaComponentInfo& info, const MCComponentDetailsCacheKey& key);
    int32_t WriteCacheFile(const MCComponentDetailsCacheKey& key);
    int32_t ReadCacheFileInterProcess(const MorvaComponentInfo& info, const MCComponentDetailsCacheKey& key);
    int32_t ReadCacheFileInProcess(const MorvaComponentInfo& info, const MCComponentDetailsCacheKey& key);
    int32_t WriteCacheFileInterProcess(const MCComponentDetailsCacheKey& key);
    int32_t WriteCacheFileInProcess(const MCComponentDetailsCacheKey& key);

private:
    static void LeaveInterProcessLock();

    std::unique_ptr<mvMorvaV14_0_83_84::MCPluginLoader> m_loader;
    DetailsFactory m_factory;
    std::unique_ptr<MCComponentDetailsChainer> m_details;
};
