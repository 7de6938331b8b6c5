// The component-details cache: acceptance of cached files, trace lines,
// other processes (a helper program), the inter-process lock, and paths
// built from codes that a child chose.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "loading/CPlugInTypeInfo.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"
#include "test_details_support.h"

extern char** environ;

namespace {

using namespace details_test;
namespace mv = mvMorvaV14_0_83_84;
namespace Cache = MCComponentDetailsCache;

// A running helper process with its standard output.
struct Helper {
    pid_t pid = -1;
    int out = -1;
};

Helper StartHelper(const fs::path& module)
{
    Helper h;
    int fds[2];
    if (::pipe(fds) != 0)
        return h;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string helper = HELPER_PATH, arg = module.string();
    char* argv[] = {helper.data(), arg.data(), nullptr};
    if (::posix_spawn(&h.pid, helper.c_str(), &actions, nullptr, argv, environ) != 0)
        h.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    h.out = fds[0];
    return h;
}

std::string Finish(Helper& h)
{
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(h.out, buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(h.out);
    int status = 0;
    ::waitpid(h.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += "\n<helper failed>";
    return text;
}

std::string RunHelper(const fs::path& module)
{
    Helper h = StartHelper(module);
    return Finish(h);
}

int64_t MTime(const fs::path& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? int64_t(st.st_mtim.tv_sec) : -1;
}

void SetMTime(const fs::path& p, int64_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

class CacheTest : public RootsFixture {
protected:
    void SetUp() override
    {
        RootsFixture::SetUp();
        m_module = InstallChild(m_plugins, "Cached", ChildInfoXML("raPI", "Cch1", 96000, 64));
        m_info = InfoOf(m_module);
        m_file = MCComponentDetailsCacheKey(m_info).GetCacheFilePath();
    }
    void TearDown() override
    {
        ::unsetenv("MORVA_TRACE_LEVEL");
        mv::SetTraceScanLevel(0);
        RootsFixture::TearDown();
    }

    // A cache file as a probe leaves it, made by a helper so that this
    // process does not load the module.
    void WriteCacheFileByHelper()
    {
        std::string out = RunHelper(m_module);
        ASSERT_NE(out.find("rc=0 loaded=1 ok=1"), std::string::npos) << out;
        ASSERT_TRUE(fs::is_regular_file(m_file));
    }

    // Rewrites a field of the cache file.
    void EditCacheFile(const char* element, const char* child, const std::string& value)
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(m_file.c_str()));
        pugi::xml_node n = doc.child("ComponentDetails").child(element);
        if (child)
            n = n.child(child);
        n.text().set(value.c_str());
        ASSERT_TRUE(doc.save_file(m_file.c_str(), "\t", pugi::format_raw));
    }

    // The cache read of a fresh type, its trace lines and what it kept.
    int32_t ReadFresh(std::string& trace, uint16_t* relation = nullptr)
    {
        CPlugInTypeInfo type;
        testing::internal::CaptureStdout();
        int32_t r = type.ReadComponentDetailsFromCache(m_info, MCComponentDetailsCacheKey(m_info));
        trace = testing::internal::GetCapturedStdout();
        if (relation)
            *relation = type.GetRelation();
        return r;
    }

    fs::path m_module, m_file;
    MorvaComponentInfo m_info;
};

int CountLines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

TEST_F(CacheTest, AnotherProcessReadsTheCacheWithoutLoadingTheChildUntilTheModuleChanges)
{
    WriteCacheFileByHelper();
    ::setenv("MORVA_TRACE_LEVEL", "2", 1);
    std::string out = RunHelper(m_module);
    EXPECT_NE(out.find("Read ComponentDetails from cache for: Child Cch1 (raPI/Cch1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("cache file: " + m_file.string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Cache is up-to-date for: Child Cch1 (raPI/Cch1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=0 loaded=0 ok=1 max=96000 latency=64"), std::string::npos) << out;

    // Touching the module makes the next process probe again and rewrite.
    const int64_t touched = MTime(m_file) + 5;
    SetMTime(m_module, touched);
    out = RunHelper(m_module);
    EXPECT_NE(out.find("\tmorvaComponentInfo not compatible when reading ComponentDetails from cache for: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("rc=0 loaded=1 ok=1"), std::string::npos) << out;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(m_file.c_str()));
    EXPECT_EQ(doc.child("ComponentDetails").child("ComponentLastCreationTime").text().as_llong(), touched & 0xFFFFFFFF);
}

TEST_F(CacheTest, AcceptanceByModuleTimeFileTimeAndIdentity)
{
    WriteCacheFileByHelper();
    mv::SetTraceScanLevel(2);
    const int64_t module = MTime(m_module);
    std::string trace;

    // Matching stored time: accepted even when the file is older than the module.
    SetMTime(m_file, module - 100);
    EXPECT_EQ(ReadFresh(trace), 0);
    EXPECT_EQ(CountLines(trace), 3) << trace;

    // Another stored time: accepted only while the file is newer than the module.
    EditCacheFile("ComponentLastCreationTime", nullptr, std::to_string((module - 7) & 0xFFFFFFFF));
    SetMTime(m_file, module + 100);
    EXPECT_EQ(ReadFresh(trace), 0);
    SetMTime(m_file, module);
    EXPECT_EQ(ReadFresh(trace), -1);
    EXPECT_EQ(CountLines(trace), 4) << trace;

    // A file planted for another module path is never taken, so it cannot
    // redirect which library gets loaded. The relation it held survives.
    EditCacheFile("ComponentLastCreationTime", nullptr, std::to_string(module & 0xFFFFFFFF));
    EditCacheFile("MorvaComponentInfo", "FilePath", (m_plugins / "Elsewhere.so").string());
    EditCacheFile("Relation", nullptr, "77");
    uint16_t relation = 0;
    EXPECT_EQ(ReadFresh(trace, &relation), -1);
    EXPECT_NE(trace.find(" cache file: " + m_file.string()), std::string::npos) << trace;
    EXPECT_EQ(relation, 77);

    // At level 1 nothing is printed.
    mv::SetTraceScanLevel(1);
    EXPECT_EQ(ReadFresh(trace), -1);
    EXPECT_EQ(trace, "");
}

TEST_F(CacheTest, UnreadableOrMissingFiles)
{
    std::string trace;
    mv::SetTraceScanLevel(2);
    EXPECT_EQ(ReadFresh(trace), -1);
    EXPECT_EQ(trace, "");  // no file: silent
    fs::create_directories(m_file.parent_path());
    std::ofstream(m_file) << "<ComponentDetails><unclosed>";
    EXPECT_NE(ReadFresh(trace), 0);
    EXPECT_EQ(CountLines(trace), 2) << trace;
    // A folder in the file's place is no cache file, and survives a failure.
    fs::remove(m_file);
    fs::create_directories(m_file / "inner");
    EXPECT_EQ(ReadFresh(trace), -1);
    EXPECT_NE(Cache::DeleteFile(MCComponentDetailsCacheKey(m_info)), 0);
    EXPECT_TRUE(fs::is_directory(m_file / "inner"));
}

// A cache file with the right identity whose channel counts no host could
// size its channel lists by, or whose memory words no process side serves,
// counts as no cache file: the next process probes the child and rewrites
// the file.
TEST_F(CacheTest, ChannelCountsOutOfRangeInACacheFileCountAsNoCacheFile)
{
    struct Case {
        const char* element;
        const char* child;
        const char* value;
        int32_t read;
        const char* rewritten;  // what the probe that follows writes there
    };
    const Case cases[] = {
        {"DSPResourcesReq", "NumInputs", "2147483647", -1, "2"},
        {"DSPResourcesReq", "NumOutputs", "-1", -1, "2"},
        {"DSPResourcesReq", "NumOutputs", "257", -1, "2"},
        {"DSPResourcesReq", "NumSideChainInputs", "3", -1, "0"},  // more than its 2 inputs
        {"MorvaComponentInfo", "NumInputs", "4294967295", -1, "0"},
        {"MorvaComponentInfo", "NumOutputs", "100000000", -1, "0"},
        // Memory words past what the process side serves: a wrapper adding
        // its own would overflow.
        {"DSPResourcesReq", "internalX", "2147483647", -1, "0"},
        {"DSPResourcesReq", "internalY", "2147483647", -1, "3"},
        {"DSPResourcesReq", "internalP", "4194305", -1, "0"},
        {"DSPResourcesReq", "NumOutputs", "256", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + "/" + c.child + " = " + c.value);
        WriteCacheFileByHelper();
        EditCacheFile(c.element, c.child, c.value);
        CPlugInTypeInfo type;
        type.SetRelation(9);
        EXPECT_EQ(type.ReadComponentDetailsFromCache(m_info, MCComponentDetailsCacheKey(m_info)), c.read);
        if (c.read != 0) {
            EXPECT_FALSE(type.IsDetailsOK());
            EXPECT_EQ(type.GetNumInputs(), 0u);
            EXPECT_EQ(type.GetNumOutputs(), 0u);
            EXPECT_EQ(type.GetComponentInfo().m_proc_code_desc.m_num_inputs, 0u);
            EXPECT_EQ(type.GetRelation(), 9);
            const std::string out = RunHelper(m_module);
            EXPECT_NE(out.find("rc=0 loaded=1 ok=1"), std::string::npos) << out;
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_file(m_file.c_str()));
            EXPECT_STREQ(doc.child("ComponentDetails").child(c.element).child(c.child).text().get(), c.rewritten);
        } else {
            EXPECT_EQ(type.GetNumOutputs(), 256u);
        }
        fs::remove(m_file);
    }
}

// Cache files that no probe wrote: too large, or nested deeper than any
// document of ours. Reading them answers a result, never a crash.
TEST_F(CacheTest, HostileCacheFilesAreRefusedOrReadWithoutHarm)
{
    WriteCacheFileByHelper();
    const std::string good = ReadFile(m_file);
    std::string trace;

    // Larger than a cache file can be: not read at all.
    {
        std::ofstream out(m_file, std::ios::trunc);
        out << good;
    }
    fs::resize_file(m_file, (16u << 20) + 1);
    EXPECT_EQ(ReadFresh(trace), mv::PugiXML::kXMLFileError);

    // 100000 levels inside the process-code manager's element.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    std::string nested = good;
    const size_t at = nested.find("<processCodeManager");
    ASSERT_NE(at, std::string::npos);
    const size_t close = nested.find('>', at);
    if (nested[close - 1] == '/')
        nested.replace(close - 1, 2, ">" + deep + "</processCodeManager>");
    else
        nested.insert(close + 1, deep);
    std::ofstream(m_file, std::ios::trunc) << nested;
    CPlugInTypeInfo type;
    const int32_t r = type.ReadComponentDetailsFromCache(m_info, MCComponentDetailsCacheKey(m_info));
    // Taken (the manager's text is the framework's) and written back whole,
    // or refused by the reader with the details left incomplete.
    if (r == 0) {
        EXPECT_TRUE(type.IsDetailsOK());
        EXPECT_EQ(type.WriteComponentDetailsToCache(MCComponentDetailsCacheKey(m_info)), 0);
        EXPECT_GT(fs::file_size(m_file), deep.size());
    } else {
        EXPECT_FALSE(type.IsDetailsOK());
    }
    std::ofstream(m_file, std::ios::trunc) << good;
    EXPECT_EQ(ReadFresh(trace), 0);
}

// The entries of a folder, for the checks that nothing is left behind.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CacheTest, FourProcessesAtOnceUnderTheInterProcessLockLeaveOnlyTheCacheFile)
{
    fs::create_directories(m_home / "Diagnostics" / CPlugInTypeInfo::kMultiProcessSwitch);
    const std::vector<std::string> shmBefore = Entries("/dev/shm");
    std::vector<Helper> helpers;
    for (int i = 0; i < 4; ++i)
        helpers.push_back(StartHelper(m_module));
    for (Helper& h : helpers) {
        std::string out = Finish(h);
        EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
        EXPECT_NE(out.find("ok=1"), std::string::npos) << out;
        EXPECT_NE(out.find("multiprocess=1"), std::string::npos) << out;
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(m_file.c_str()));
    EXPECT_TRUE(doc.child("ComponentDetails").child("GetDetailsOK").text().as_bool());
    EXPECT_EQ(Entries(m_file.parent_path()), std::vector<std::string>{m_file.filename().string()});
    // One lock file for the whole cache, private to the user; nothing in /dev/shm.
    EXPECT_EQ(Cache::InterProcessLockPath(), (m_cache / Cache::kLockFileName).string());
    struct stat st;
    ASSERT_EQ(::stat(Cache::InterProcessLockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> added;
    const std::vector<std::string> shmAfter = Entries("/dev/shm");
    std::set_difference(shmAfter.begin(), shmAfter.end(), shmBefore.begin(), shmBefore.end(),
                        std::back_inserter(added));
    for (const std::string& name : added)
        EXPECT_EQ(name.find("Morva"), std::string::npos) << name;
}

// A process that took the lock and was killed holds it no longer: the next
// one gets it at once, with no timeout to sit out.
TEST_F(CacheTest, ALockHeldByAKilledProcessCostsTheNextNoWait)
{
    fs::create_directories(m_home / "Diagnostics" / CPlugInTypeInfo::kMultiProcessSwitch);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        Cache::InterProcessLock lock("holder");
        if (lock.IsLocked())
            ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the holder could not take the lock";

    {
        Cache::InterProcessLock next("next", 0);  // one try, no waiting
        EXPECT_TRUE(next.IsLocked());
    }
    std::string out = RunHelper(m_module);
    EXPECT_NE(out.find("rc=0 loaded=1 ok=1"), std::string::npos) << out;
    out = RunHelper(m_module);
    EXPECT_NE(out.find("rc=0 loaded=0 ok=1"), std::string::npos) << out;
}

// A live holder keeps the lock however long it holds it; a waiter gives up
// after the timeout, says for which child, and takes nothing away from the
// holder. Threads of one process exclude each other as processes do.
TEST_F(CacheTest, ALiveHolderKeepsTheLockPastTheTimeout)
{
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        Cache::InterProcessLock lock("holder");
        char c = lock.IsLocked() ? 'L' : 'F';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(4);
        while (::read(release[0], &c, 1) > 0) {
        }
        ::_exit(lock.IsLocked() ? 0 : 5);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');

    const mv::Logger::ELevel level = mv::Logger::GetLevel();
    mv::Logger::SetLevel(mv::Logger::ELevel::warning);
    mv::MCLogCapture log;
    {
        // Through the type's own road, with the real timeout.
        struct Type : CPlugInTypeInfo {
            using CPlugInTypeInfo::ReadCacheFileInterProcess;
        } type;
        EXPECT_EQ(type.ReadCacheFileInterProcess(m_info, MCComponentDetailsCacheKey(m_info)), -1);
    }
    bool named = false;
    for (const mv::MCLogRecord& r : log.Records())
        named = named || std::string(r.text.c_str()).find("Child Cch1 (raPI/Cch1)") != std::string::npos;
    mv::Logger::SetLevel(level);
    EXPECT_TRUE(named);
    // The timeout took nothing from the holder: a second waiter fails too.
    {
        Cache::InterProcessLock again("again", 100);
        EXPECT_FALSE(again.IsLocked());
    }
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Cache::InterProcessLock first("first", 0);
    ASSERT_TRUE(first.IsLocked());
    Cache::InterProcessLock second("second", 0);
    EXPECT_FALSE(second.IsLocked());
}

// Temporary files that a dead process left beside a cache file go with the
// next write; those of live processes stay.
TEST_F(CacheTest, AWriteRemovesTemporaryFilesOfDeadProcesses)
{
    WriteCacheFileByHelper();
    pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const fs::path folder = m_file.parent_path();
    const std::string stale = ".tmp." + std::to_string(dead) + ".0";
    const std::string live = ".tmp." + std::to_string(::getppid()) + ".0";
    std::ofstream(folder / stale) << "<ComponentDetails>";
    std::ofstream(folder / live) << "<ComponentDetails>";

    pugi::xml_document doc;
    doc.append_child("ComponentDetails");
    ASSERT_EQ(Cache::WriteDocument(MCComponentDetailsCacheKey(m_info), doc), 0);
    std::vector<std::string> expected = {live, m_file.filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(folder), expected);
}

// ---- paths from a child's codes ----

TEST(CachePaths, ComponentsAreEscaped)
{
    const std::pair<const char*, const char*> cases[] = {{"raPI", "raPI"}, {"..", "%2E%2E"},    {".", "%2E"},
                                                         {"", "%"},        {"a/b", "a%2Fb"},    {"A-z_9", "A-z_9"},
                                                         {"%41", "%2541"}, {"\xFF\n", "%FF%0A"}};
    for (auto [text, escaped] : cases)
        EXPECT_EQ(Cache::EscapePathComponent(text), escaped) << text;
}

class HostileCodesTest : public RootsFixture {};

TEST_F(HostileCodesTest, CodesCannotReachOutsideTheCacheFolder)
{
    struct Case {
        const char* stem;
        uint32_t type, sub;  // 0: from the InfoXML
        const char* infoType;
        const char* infoSub;
    };
    const Case cases[] = {
        {"DotDot", 0x2E2E0000u, 0x2E2E0000u, "raPI", "Dot1"},
        {"Slash", 0x612F6200u, 0x2F000000u, "raPI", "Sla1"},
        {"FromInfo", 0, 0, "../.", "a/b."},
    };
    fs::create_directories(m_cache);
    const fs::path outsideVictim = m_root / "victim";
    const fs::path insideVictim = m_cache / "victim";
    std::ofstream(outsideVictim) << "keep";
    std::ofstream(insideVictim) << "keep";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const fs::path module = InstallChild(m_plugins, c.stem, ChildInfoXML(c.infoType, c.infoSub));
        MorvaComponentInfo info = InfoOf(module);
        if (c.type)
            info.m_type_code = c.type, info.m_component_code = c.sub;
        const fs::path file = MCComponentDetailsCacheKey(info).GetCacheFilePath();
        {
            CPlugInTypeInfo type;
            ASSERT_EQ(type.Init(info, nullptr, 0), 0);
        }
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::weakly_canonical(file).parent_path().parent_path().filename(), "Chainer_ComponentDetails");
        EXPECT_EQ(fs::weakly_canonical(file).string().rfind(m_cache.string() + "/", 0), 0u);

        // A failed computation deletes the cache file and nothing else.
        SetMTime(module, MTime(file) + 5);
        mv::MCPluginLoader holder;
        ASSERT_EQ(holder.Load(mv::FM::MCStPath(module.c_str())), 0);
        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto behave =
            reinterpret_cast<int32_t (*)(const char*, const char*)>(::dlsym(handle, "ChildTest_SetBehaviour"));
        ::dlclose(handle);
        ASSERT_NE(behave, nullptr);
        behave("fail:MP_CreateInstance", "-7");
        {
            CPlugInTypeInfo type;
            EXPECT_EQ(type.Init(info, nullptr, 0), -7);
        }
        behave("fail:MP_CreateInstance", "");
        holder.Unload();
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(fs::is_directory(file.parent_path()));
        EXPECT_TRUE(fs::is_directory(m_plugins));
        EXPECT_TRUE(fs::is_regular_file(module));
    }
    EXPECT_EQ(ReadFile(outsideVictim), "keep");
    EXPECT_EQ(ReadFile(insideVictim), "keep");
    // Everything the cache made lies in a "Chainer_ComponentDetails" folder's subtree.
    for (const auto& e : fs::recursive_directory_iterator(m_cache)) {
        if (!e.is_regular_file() || e.path() == insideVictim)
            continue;
        ADD_FAILURE() << "left behind: " << e.path();
    }
}

TEST_F(HostileCodesTest, NoSymlinkBelowTheCacheRootIsFollowed)
{
    const fs::path module = InstallChild(m_plugins, "Linked", ChildInfoXML("raPI", "Lnk1"));
    const MorvaComponentInfo info = InfoOf(module);
    const MCComponentDetailsCacheKey key(info);
    const fs::path file = key.GetCacheFilePath();
    {
        CPlugInTypeInfo type;
        ASSERT_EQ(type.Init(info, nullptr, 0), 0);
    }
    // A valid cache file outside, reached through a link in the file's place.
    const fs::path outside = m_root / "planted.xml";
    fs::copy_file(file, outside);
    fs::remove(file);
    fs::create_symlink(outside, file);
    pugi::xml_document doc;
    int64_t time = 0;
    bool found = true;
    EXPECT_EQ(Cache::ReadDocument(key, doc, time, found), -1);
    EXPECT_FALSE(found);
    EXPECT_NE(Cache::DeleteFile(key), 0);
    EXPECT_TRUE(fs::is_regular_file(outside));
    EXPECT_TRUE(fs::is_symlink(file));

    // A link in place of a folder: writes do not go through it.
    const fs::path elsewhere = m_root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(file.parent_path());
    fs::create_symlink(elsewhere, file.parent_path());
    pugi::xml_document out;
    out.append_child("ComponentDetails");
    EXPECT_NE(Cache::WriteDocument(key, out), 0);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    {
        CPlugInTypeInfo type;  // the details are still obtained, only not cached
        EXPECT_EQ(type.Init(info, nullptr, 0), 0);
        EXPECT_TRUE(type.IsDetailsOK());
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
