// The hosted child's element type: obtaining its component details by probing or from the cache file,
// under the in-process or inter-process lock, and answering the chain's questions from them.

#include "loading/CPlugInTypeInfo.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
namespace PX = mvMorvaV14_0_83_84::PugiXML;
namespace Cache = MCComponentDetailsCache;

namespace {

// One lock choice shared by the whole process. The first Init sets interProcess and marks the
// record settled; after that the flag can only drop from true to false, in LeaveInterProcessLock.
// The guard covers both flags and is not recursive, so code that holds it must not call a function
// that takes it again.
struct CacheLockMode {
    std::mutex guard;
    bool settled = false;
    bool interProcess = false;
};

CacheLockMode& LockMode()
{
    static CacheLockMode mode;
    return mode;
}

// Trace lines of the cache go to standard output, each flushed.
void TraceLine(const char* text, const char* detail)
{
    std::printf("%s%s\n", text, detail);
    std::fflush(stdout);
}

std::string ModulePath(const mv::MorvaComponentInfo& info)
{
    char path[4 * mv::MorvaComponentInfo::kPathUnits];
    info.GetFilePath(path, sizeof path);
    return path;
}

// How log lines name a child: its trace description and its module.
std::string ChildName(const mv::MorvaComponentInfo& info)
{
    return std::string(mv::CreateDescriptForTraceScan(info).c_str()) + " " + ModulePath(info);
}

}  // namespace

CPlugInTypeInfo::CPlugInTypeInfo()
    : CPlugInTypeInfo(DetailsFactory([] { return std::make_unique<MCComponentDetailsChainer>(); }))
{}

CPlugInTypeInfo::CPlugInTypeInfo(DetailsFactory&& factory) : m_factory(std::move(factory))
{
    // A moved-from std::function has unspecified content, so the null assignment is what really
    // leaves the caller's factory empty. It comes before both throws: the caller has lost the
    // factory even when construction fails.
    factory = nullptr;
    if (!m_factory)
        throw std::invalid_argument("CPlugInTypeInfo: empty details factory");
    // The forwarding methods dereference m_details unchecked because it is filled here.
    // ReadCacheFile calls the factory again without testing the result, so a factory must return
    // an object on each call, not just on the first.
    m_details = m_factory();
    if (!m_details)
        throw std::invalid_argument("CPlugInTypeInfo: the details factory made nothing");
}

CPlugInTypeInfo::~CPlugInTypeInfo()
{
    // The loader is null when nothing asked for it, as with details accepted from the cache. A
    // module loaded for probing stays loaded until this point.
    if (m_loader && m_loader->IsLoaded())
        m_loader->Unload();
}

mv::MCPluginLoader& CPlugInTypeInfo::GetLoader()
{
    if (!m_loader)
        m_loader = std::make_unique<mv::MCPluginLoader>();
    return *m_loader;
}

bool CPlugInTypeInfo::IsCacheLockInterProcess()
{
    // The answer is a snapshot. A read that times out changes it, so the write that follows in the
    // same ObtainComponentDetails can run under the other lock.
    std::lock_guard<std::mutex> lock(LockMode().guard);
    return LockMode().interProcess;
}

int32_t CPlugInTypeInfo::Init(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon)
{
    {
        CacheLockMode& mode = LockMode();
        // The enclosing block ends before ObtainComponentDetails is called, because the cache
        // methods take this same mutex through IsCacheLockInterProcess and would deadlock if it
        // were still held.
        std::lock_guard<std::mutex> lock(mode.guard);
        // Testing settled keeps a later Init from turning the inter-process lock back on after a
        // timeout has given it up.
        if (!mode.settled) {
            mode.interProcess = mv::IsExistSpecificDiagnosticsFolder(ModulePath(m_details->GetComponentInfo()).c_str(),
                                                                     kMultiProcessSwitch);
            mode.settled = true;
        }
    }
    return ObtainComponentDetails(info, hostCallback, refcon);
}

int32_t CPlugInTypeInfo::ObtainComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                                int64_t refcon)
{
    const MCComponentDetailsCacheKey key(info);
    // A miss and an unreadable file are treated alike: whatever the non-zero code, the child is
    // probed.
    if (ReadComponentDetailsFromCache(info, key) == 0)
        return 0;
    int32_t r = ComputeComponentDetails(info, hostCallback, refcon);
    if (r == 0) {
        // A cache that cannot be written costs only speed: keep what was computed.
        int32_t w = WriteComponentDetailsToCache(key);
        if (w != 0) {
            MORVA_LOG(warning, "component details not cached (" << w << "): " << key.GetCacheFilePath().c_str());
            Cache::DeleteFile(key);
        }
        return 0;
    }
    // Reached when the probe failed or its details must not be cached. Either way a file left from
    // an earlier run would no longer match, so it goes; only a real failure is reported to the
    // caller.
    Cache::DeleteFile(key);
    return r == kDetailsNotCached ? 0 : r;
}

int32_t CPlugInTypeInfo::ComputeComponentDetails(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                                 int64_t refcon)
{
    const std::string path = ModulePath(info);
    // Before the child runs: a probe that crashes or hangs names its child.
    MORVA_LOG(warning, "probing child: " << path.c_str());
    mv::MCPluginLoader& loader = GetLoader();
    // The loader must hold the module before ProbePlugin can make an instance from it. A failed
    // load returns before the details are touched.
    int32_t r = loader.Load(mv::FM::MCStPath(path.c_str()));
    if (r != 0)
        return r;
    return m_details->ProbePlugin(info, loader, kProbeSampleRate, hostCallback, refcon);
}

// ---- cache ----

int32_t CPlugInTypeInfo::ReadComponentDetailsFromCache(const MorvaComponentInfo& info,
                                                       const MCComponentDetailsCacheKey& key)
{
    return IsCacheLockInterProcess() ? ReadCacheFileInterProcess(info, key) : ReadCacheFileInProcess(info, key);
}

int32_t CPlugInTypeInfo::WriteComponentDetailsToCache(const MCComponentDetailsCacheKey& key)
{
    return IsCacheLockInterProcess() ? WriteCacheFileInterProcess(key) : WriteCacheFileInProcess(key);
}

// One wait for a live holder per process: after a timeout the process goes
// on with the in-process lock, as a single-process setup does, so that a
// hung holder costs one start a few seconds, not a few seconds per child.
void CPlugInTypeInfo::LeaveInterProcessLock()
{
    CacheLockMode& mode = LockMode();
    std::lock_guard<std::mutex> lock(mode.guard);
    // If the mode has already been changed by another caller, there is nothing to switch and the
    // warning is not logged a second time.
    if (!mode.interProcess)
        return;
    mode.interProcess = false;
    MORVA_LOG(warning, "component-details cache: the inter-process lock is held by a live process; this process "
                       "goes on without it");
}

int32_t CPlugInTypeInfo::ReadCacheFileInterProcess(const MorvaComponentInfo& info,
                                                   const MCComponentDetailsCacheKey& key)
{
    Cache::InterProcessLock lock(ChildName(info));
    if (!lock.IsLocked()) {
        // A lock that failed without a timeout gives -1, which the caller takes as a miss and
        // answers with a probe. Only a timeout moves the process to the other lock and retries
        // there.
        if (!lock.TimedOut())
            return -1;
        LeaveInterProcessLock();
        return ReadCacheFileInProcess(info, key);
    }
    return ReadCacheFile(info, key);
}

int32_t CPlugInTypeInfo::ReadCacheFileInProcess(const MorvaComponentInfo& info, const MCComponentDetailsCacheKey& key)
{
    // Shared ownership lets several threads read cache files at once, while a writer in
    // WriteCacheFileInProcess keeps them all out.
    boost::shared_lock<boost::shared_mutex> lock(Cache::InProcessLock());
    return ReadCacheFile(info, key);
}

int32_t CPlugInTypeInfo::WriteCacheFileInterProcess(const MCComponentDetailsCacheKey& key)
{
    Cache::InterProcessLock lock(ChildName(m_details->GetComponentInfo()));
    if (!lock.IsLocked()) {
        if (!lock.TimedOut())
            return -1;
        LeaveInterProcessLock();
        return WriteCacheFileInProcess(key);
    }
    return WriteCacheFile(key);
}

int32_t CPlugInTypeInfo::WriteCacheFileInProcess(const MCComponentDetailsCacheKey& key)
{
    // Upgrade ownership can coexist with readers but not with a second upgrader; the next line
    // then waits for the readers to leave. The locks are released in reverse order, exclusive
    // first.
    boost::upgrade_lock<boost::shared_mutex> upgradable(Cache::InProcessLock());
    boost::upgrade_to_unique_lock<boost::shared_mutex> exclusive(upgradable);
    return WriteCacheFile(key);
}

// The caller must hold one of the two cache locks. The file is read into m_details first and
// judged afterwards, so each rejection after that point has to replace m_details with a fresh
// object.
int32_t CPlugInTypeInfo::ReadCacheFile(const MorvaComponentInfo& info, const MCComponentDetailsCacheKey& key)
{
    pugi::xml_document doc;
    int64_t fileTime = 0;
    bool found = false;
    int32_t r = Cache::ReadDocument(key, doc, fileTime, found);
    if (!found)
        return -1;
    // The texts of the trace lines are made only when they are printed.
    const bool trace = mv::GetTraceScanLevel() >= 2;
    const mv::MCFixedString<63> descript = trace ? mv::CreateDescriptForTraceScan(info) : mv::MCFixedString<63>();
    const std::string filePath = trace ? key.GetCacheFilePath() : std::string();
    if (trace) {
        TraceLine("Read ComponentDetails from cache for: ", descript.c_str());
        TraceLine("cache file: ", filePath.c_str());
    }
    if (r != 0)
        return r;
    // Saved before reading, because the XML can overwrite it. The two range checks put this value
    // back, while the stale or mismatched case further down keeps the relation that came from the
    // file.
    const uint16_t relationBefore = m_details->GetRelation();
    m_details->ReadFromXML(doc.document_element());
    if (!m_details->HasChannelCountsInRange()) {
        // Counts as no cache file: nothing of it is kept, the child is probed.
        MORVA_LOG(warning, "cache file ignored, channel counts out of range: " << key.GetCacheFilePath().c_str());
        m_details = m_factory();
        m_details->SetRelation(relationBefore);
        return -1;
    }
    if (!m_details->HasMemoryWordsInRange()) {
        MORVA_LOG(warning, "cache file ignored, memory words out of range: " << key.GetCacheFilePath().c_str());
        m_details = m_factory();
        m_details->SetRelation(relationBefore);
        return -1;
    }

    int64_t moduleTime = 0;
    Cache::GetFileLastWriteTime(ModulePath(info).c_str(), moduleTime);
    // The details store just the low 32 bits of the module time, so the current time is cut the
    // same way before comparing: 0x100000005 becomes 5.
    const uint32_t moduleLow = static_cast<uint32_t>(static_cast<uint64_t>(moduleTime));
    bool stale = false;
    // An equal stamp is accepted whatever the file's age. With stamp 100 and module time 200, a
    // cache file of time 250 still counts as current, since it is newer than the module, but one
    // of time 150 or 200 is stale.
    if (moduleLow != m_details->GetComponentLastCreationTime())
        stale = static_cast<int64_t>(moduleLow) >= fileTime;
    if (!stale && m_details->GetComponentInfo() == info) {
        if (trace)
            TraceLine("Cache is up-to-date for: ", descript.c_str());
        return 0;
    }
    const uint16_t relation = m_details->GetRelation();
    m_details = m_factory();
    m_details->SetRelation(relation);
    if (trace) {
        TraceLine("\tmorvaComponentInfo not compatible when reading ComponentDetails from cache for: ",
                  descript.c_str());
        TraceLine(" cache file: ", filePath.c_str());
    }
    return -1;
}

int32_t CPlugInTypeInfo::WriteCacheFile(const MCComponentDetailsCacheKey& key)
{
    pugi::xml_document doc;
    // ReadCacheFile takes the document element whatever its name, so this name does not decide
    // whether a file is accepted.
    pugi::xml_node root = doc.append_child("ComponentDetails");
    m_details->WriteToXML(root);
    return Cache::WriteDocument(key, doc);
}

// ---- element-type questions ----

void CPlugInTypeInfo::SetDisplayName(const mv::MCFixedStringBase& name) { m_details->SetDisplayName(name); }
uint64_t CPlugInTypeInfo::SetFlag(uint32_t bit, bool on) { return m_details->SetFlag(bit, on); }
uint16_t CPlugInTypeInfo::GetRelation() const { return m_details->GetRelation(); }
void CPlugInTypeInfo::SetRelation(uint16_t relation) { m_details->SetRelation(relation); }
CPlugInTypeInfo::MCFourCC CPlugInTypeInfo::GetAlgType() const { return m_details->GetAlgType(); }
int32_t CPlugInTypeInfo::GetLatency(int32_t sampleRate) const { return m_details->GetLatency(sampleRate); }
void CPlugInTypeInfo::SetLatency(int32_t sampleRate, int32_t latency) { m_details->SetLatency(sampleRate, latency); }
uint32_t CPlugInTypeInfo::GetMaxSampleRate()
{
    // Goes through the virtual accessor, so a subclass that replaces the request also changes this
    // answer.
    return static_cast<uint32_t>(GetDSPResourcesReqForUpdate().MaxSampleRate);
}
int32_t CPlugInTypeInfo::GetPluginMemory(int32_t sampleRate) { return m_details->GetPluginMemory(sampleRate); }
bool CPlugInTypeInfo::IsDetailsOK() const { return m_details->IsDetailsOK(); }
const CPlugInTypeInfo::CategoryList& CPlugInTypeInfo::GetCategories() const { return m_details->GetCategoryCodes(); }
const CPlugInTypeInfo::MorvaComponentInfo& CPlugInTypeInfo::GetComponentInfo() const
{
    return m_details->GetComponentInfo();
}
const CPlugInTypeInfo::SDSPReqRes& CPlugInTypeInfo::GetDSPResourcesReq() const
{
    return m_details->GetDSPResourcesReq();
}
// The reference points into m_details. It dangles once ReadCacheFile replaces the object, so
// callers must not keep it across another Init.
CPlugInTypeInfo::SDSPReqRes& CPlugInTypeInfo::GetDSPResourcesReqForUpdate() { return m_details->GetDSPResourcesReq(); }
CElementInstance* CPlugInTypeInfo::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateHostedChildInstance(this, a1, a2);
}
