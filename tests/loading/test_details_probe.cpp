// Plug-in types obtaining the details of real children: probing through the
// instance proxy, the cache file it leaves, and the failure roads.

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "loading/CPlugInTypeInfo.h"
#include "platform/morvalib/MCLogger.h"
#include "test_details_support.h"

namespace {

using namespace details_test;
namespace mv = mvMorvaV14_0_83_84;

// The module's test entry points, reached through the handle the type loaded.
template <typename Fn>
Fn ChildEntry(const fs::path& module, const char* name)
{
    // RTLD_NOLOAD gives a handle only for a module that is already in the process, so a null
    // result here means that nobody holds the child loaded.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    // The dlclose that follows gives back just the reference taken above. The returned pointer
    // stays usable only while someone else, a type or a loader, keeps the module in the process.
    Fn fn = reinterpret_cast<Fn>(::dlsym(handle, name));
    ::dlclose(handle);
    return fn;
}

class PlugInTypeTest : public RootsFixture {
protected:
    // Goes through the same key class as the cache, so the tests follow its folder layout instead
    // of spelling out paths.
    fs::path CacheFileOf(const MorvaComponentInfo& info) { return MCComponentDetailsCacheKey(info).GetCacheFilePath(); }
};

TEST_F(PlugInTypeTest, FirstInstanceProbesTheChildAndWritesItsCacheFile)
{
    // The 96000 and 64 given here come back below as the maximum sample rate and the latency at
    // 44100, both from the type and from the cache file.
    const fs::path module = InstallChild(m_plugins, "Probe", ChildInfoXML("raPI", "PrbA", 96000, 64));
    const MorvaComponentInfo info = InfoOf(module);
    CPlugInTypeInfo type;
    ASSERT_EQ(type.Init(info, nullptr, 0), 0);
    EXPECT_TRUE(IsLoaded(module));  // a computation keeps the module loaded

    EXPECT_TRUE(type.IsDetailsOK());
    EXPECT_EQ(type.GetDetails().GetMaxSampleRate(), 96000u);
    EXPECT_EQ(type.GetLatency(44100), 64);
    EXPECT_EQ(type.GetDetails().GetSampleRate(), 44100);
    EXPECT_EQ(type.GetAlgType(), mv::MCFourCC("FmCh"));
    ASSERT_EQ(type.GetCategories().size(), 1u);
    EXPECT_EQ(type.GetCategories()[0].Code(), 14);
    EXPECT_EQ(type.GetDetails().GetMeterInfos().size(), 2u);
    EXPECT_EQ(type.GetDetails().GetOptimalRefreshRate(), 80u);  // the child does not answer 'Orrt'
    EXPECT_EQ(type.GetComponentInfo(), info);
    // The count is read from the child itself, which is possible because the type still keeps the
    // module loaded at this point.
    auto live = ChildEntry<int32_t (*)()>(module, "ChildTest_GetLiveInstances");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 0);  // the temporary instance is gone

    const fs::path file = CacheFileOf(info);
    // The path ends in Chainer_ComponentDetails, then the type code, then the component code, so
    // two children that share both codes would share this part of the path.
    EXPECT_EQ(file.parent_path().parent_path().filename(), "Chainer_ComponentDetails");
    EXPECT_EQ(file.parent_path().filename(), "raPI");
    EXPECT_EQ(file.filename(), "PrbA");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Owner-only access: read and write for the file, and full access for the folder that holds
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    pugi::xml_node root = doc.child("ComponentDetails");
    // Joins the element names in document order, so an element that is added, dropped or moved in
    // the written file fails the comparison.
    std::string order;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        order += std::string(n.name()) + " ";
    EXPECT_EQ(order,
              "MorvaComponentInfo ComponentLastCreationTime GetDetailsOK DSPResourcesReq AlgType processCodeManager "
              "HasPreScan IsTempoListener IsMidiListener IsMidiBroadcaster ConstraintAlwaysProcess IsMidiRealtime "
              "IsTrackInfoListener AAX_ApplyDefaultSettings Relation MeterInfos SampleRate Categories "
              "OptimalRefreshRate MaxSampleRate Latencies PluginMemory ");
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("<GetDetailsOK>true</GetDetailsOK>"), std::string::npos);
    EXPECT_NE(text.find("<MaxSampleRate SampleRate=\"96000\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Latency SampleRate=\"44100\" Latency=\"64\"/>"), std::string::npos) << text;
    ASSERT_EQ(::stat(module.c_str(), &st), 0);
    // The stored time is the module's modification time in whole seconds, cut to 32 bits, so the
    // expected value is cut the same way before comparing.
    EXPECT_EQ(root.child("ComponentLastCreationTime").text().as_ullong(),
              static_cast<uint32_t>(static_cast<uint64_t>(st.st_mtim.tv_sec)));
}

TEST_F(PlugInTypeTest, ReprobingTheSameDetailsAssignsCategories)
{
    const fs::path module = InstallChild(m_plugins, "Again", ChildInfoXML("raPI", "Agn1"));
    const MorvaComponentInfo info = InfoOf(module);
    CPlugInTypeInfo type;
    // Calls the computation directly, without Init, so both runs really fill the same object. The
    // second must replace the lists of the first: appending would leave 2 categories, 4 meters and
    // 2 latencies.
    ASSERT_EQ(type.ComputeComponentDetails(info, nullptr, 0), 0);
    ASSERT_EQ(type.ComputeComponentDetails(info, nullptr, 0), 0);
    EXPECT_EQ(type.GetCategories().size(), 1u);
    EXPECT_EQ(type.GetDetails().GetMeterInfos().size(), 2u);
    EXPECT_EQ(type.GetDetails().GetLatencies().size(), 1u);
}

// A child claiming four billion meters is asked about kMaxMeters of them;
// it has two, so the probe ends with its refusal of the third.
TEST_F(PlugInTypeTest, AMeterCountClaimedByTheChildIsCapped)
{
    const fs::path module = InstallChild(m_plugins, "Meters", ChildInfoXML("raPI", "Mtr1"));
    // Holding the module here lets the behaviour be set before Init probes it, and keeps the
    // journal readable afterwards.
    mv::MCPluginLoader loader;
    ASSERT_EQ(loader.Load(mv::FM::MCStPath(module.c_str())), 0);
    auto behave = ChildEntry<int32_t (*)(const char*, const char*)>(module, "ChildTest_SetBehaviour");
    auto journal = ChildEntry<size_t (*)(char*, size_t)>(module, "ChildTest_GetJournal");
    ASSERT_NE(behave, nullptr);
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(behave("count:Metr", "4294967295"), 0);
    CPlugInTypeInfo type;
    // The child's refusal comes back from Init as -2, yet the count below shows that the probe
    // went on asking after the first refusal, up to the cap.
    EXPECT_EQ(type.Init(InfoOf(module), nullptr, 0), -2);
    EXPECT_FALSE(type.IsDetailsOK());
    // The first call passes no buffer and is used for the length; the extra byte leaves room for a
    // terminator. The second call fills the text.
    std::string text(journal(nullptr, 0) + 1, '\0');
    journal(text.data(), text.size());
    size_t asked = 0;
    // The trailing space in the search text keeps a longer entry name with the same beginning from
    // being counted.
    for (size_t at = text.find("MP_MetersGetInfo "); at != std::string::npos;
         at = text.find("MP_MetersGetInfo ", at + 1))
        ++asked;
    EXPECT_EQ(asked, MCComponentDetails::kMaxMeters);
    behave("count:Metr", "");
    loader.Unload();
}

// A child may claim any channel counts; the chain sizes its lists by them,
// so counts out of range refuse the child before anything is sized.
TEST_F(PlugInTypeTest, ChannelCountsClaimedByTheChildAreBounded)
{
    // sub serves as the component code and as the tail of the module name, so each case has its
    // own module and its own cache file.
    struct Case {
        const char* sub;
        const char* inputs;
        const char* outputs;
        int32_t init;
    };
    // The limit is 256 on each side: 257 inputs are refused while 256 in and 256 out pass. The
    // negative count shows that the lower end is checked as well.
    const Case cases[] = {
        {"Ch01", "2", "100000000", MCComponentDetails::kChannelCountsOutOfRange},
        {"Ch02", "-1", "2", MCComponentDetails::kChannelCountsOutOfRange},
        {"Ch03", "257", "2", MCComponentDetails::kChannelCountsOutOfRange},
        {"Ch04", "256", "256", 0},
    };
    // The level is process-wide state, so it is saved here and put back after the loop. Warning is
    // enough for the refusal's record to reach the capture.
    const mv::Logger::ELevel level = mv::Logger::GetLevel();
    mv::Logger::SetLevel(mv::Logger::ELevel::warning);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inputs) + " in, " + c.outputs + " out");
        const std::string sub = c.sub;
        // The counts travel as text in the ChildSettings attributes, which lets a case claim any
        // number, including a negative one.
        const fs::path module =
            InstallChild(m_plugins, "Channels" + sub,
                         "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"" + sub +
                             "\" Name=\"Child " + sub + "\"/><ChildSettings Inputs=\"" + c.inputs + "\" Outputs=\"" +
                             c.outputs + "\"/></MorvaInfo>");
        const MorvaComponentInfo info = InfoOf(module);
        mv::MCLogCapture log;
        CPlugInTypeInfo type;
        EXPECT_EQ(type.Init(info, nullptr, 0), c.init);
        if (c.init == 0) {
            EXPECT_EQ(type.GetNumInputs(), 256u);
            EXPECT_EQ(type.GetNumOutputs(), 256u);
            continue;
        }
        EXPECT_FALSE(type.IsDetailsOK());
        // A refused child leaves zero counts behind, not the claimed ones, so a caller that sizes
        // lists by them gets empty lists.
        EXPECT_EQ(type.GetNumInputs(), 0u);
        EXPECT_EQ(type.GetNumOutputs(), 0u);
        EXPECT_FALSE(fs::exists(CacheFileOf(info)));
        // Any one record that contains the module's path will do; its position and the rest of its
        // wording are left open.
        bool named = false;
        for (const mv::MCLogRecord& r : log.Records())
            named = named || std::string(r.text.c_str()).find(module.string()) != std::string::npos;
        EXPECT_TRUE(named);
    }
    mv::Logger::SetLevel(level);
}

// Memory words claimed by the child past what the process side serves
// refuse it too, before a wrapper adds its own words to them.
TEST_F(PlugInTypeTest, MemoryWordsClaimedByTheChildAreBounded)
{
    struct Case {
        const char* sub;
        const char* words;  // the request's leading words: version, flags, internalX, internalY, internalP
        int32_t init;
    };
    // 4194304 words are accepted in all three fields at once, and 4194305 in internalP is refused.
    // The 2147483647 cases are the largest 32-bit values, where adding even one more word would
    // overflow.
    const Case cases[] = {
        {"Mw01", "1,0,2147483647,3,0", MCComponentDetails::kMemoryWordsOutOfRange},
        {"Mw02", "1,0,0,2147483647,0", MCComponentDetails::kMemoryWordsOutOfRange},
        {"Mw03", "1,0,0,3,4194305", MCComponentDetails::kMemoryWordsOutOfRange},
        {"Mw04", "1,0,4194304,4194304,4194304", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const fs::path module = InstallChild(m_plugins, std::string("Words") + c.sub, ChildInfoXML("raPI", c.sub));
        mv::MCPluginLoader loader;  // holds the module, so that the probe meets the behaviour set here
        ASSERT_EQ(loader.Load(mv::FM::MCStPath(module.c_str())), 0);
        auto behave = ChildEntry<int32_t (*)(const char*, const char*)>(module, "ChildTest_SetBehaviour");
        ASSERT_NE(behave, nullptr);
        // This has to come before Init, because the probe is what reads the request's words.
        ASSERT_EQ(behave("reqR_words", c.words), 0);
        const MorvaComponentInfo info = InfoOf(module);
        mv::MCLogCapture log;
        CPlugInTypeInfo type;
        EXPECT_EQ(type.Init(info, nullptr, 0), c.init);
        if (c.init == 0) {
            // A value exactly at the limit must arrive unchanged, neither refused nor clamped
            // lower.
            EXPECT_EQ(type.GetDSPResourcesReq().internalX, 4194304);
        } else {
            EXPECT_FALSE(type.IsDetailsOK());
            EXPECT_FALSE(fs::exists(CacheFileOf(info)));
            // Both the reason and the path must stand in the same record, so that the log line
            // alone tells which child was refused and why.
            bool named = false;
            for (const mv::MCLogRecord& r : log.Records())
                named = named || (std::string(r.text.c_str()).find("memory words out of range") != std::string::npos &&
                                  std::string(r.text.c_str()).find(module.string()) != std::string::npos);
            EXPECT_TRUE(named);
        }
        behave("reqR_words", "");
        loader.Unload();
    }
}

// The log names the child before it runs, so a probe that crashes or hangs
// leaves its child's path as the last line.
TEST_F(PlugInTypeTest, TheChildIsNamedInTheLogBeforeItIsProbed)
{
    const fs::path module = InstallChild(m_plugins, "Named", ChildInfoXML("raPI", "Nmd1"));
    const mv::Logger::ELevel level = mv::Logger::GetLevel();
    mv::Logger::SetLevel(mv::Logger::ELevel::info);
    std::vector<mv::MCLogRecord> records;
    {
        mv::MCLogCapture log;
        CPlugInTypeInfo type;
        EXPECT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);
        // Copied out because the capture ends with this scope, while the checks come after it.
        records = log.Records();
    }
    // Put back before the assertions: a failing ASSERT returns from the test at once and would
    // leave the changed level to later tests.
    mv::Logger::SetLevel(level);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(std::string(records.front().text.c_str()), "probing child: " + module.string());
    // At the level a user sees by default: a probe that hangs names its child.
    EXPECT_EQ(records.front().level, mv::Logger::ELevel::warning);
}

TEST_F(PlugInTypeTest, AFailingChildFailsInitAndLeavesNoCacheFile)
{
    const fs::path module = InstallChild(m_plugins, "Failing", ChildInfoXML("raPI", "Fail"));
    const MorvaComponentInfo info = InfoOf(module);
    {  // a good run leaves a file that the failing run must remove
        CPlugInTypeInfo good;
        ASSERT_EQ(good.Init(info, nullptr, 0), 0);
    }
    ASSERT_TRUE(fs::exists(CacheFileOf(info)));
    // Makes the module an hour newer than its cache file, so the details stored by the good run no
    // longer count and the next Init has to probe the child again.
    fs::last_write_time(module, fs::last_write_time(CacheFileOf(info)) + std::chrono::hours(1));

    // Load the module first so that the test entry can make it fail.
    mv::MCPluginLoader loader;
    ASSERT_EQ(loader.Load(mv::FM::MCStPath(module.c_str())), 0);
    auto behave = ChildEntry<int32_t (*)(const char*, const char*)>(module, "ChildTest_SetBehaviour");
    ASSERT_NE(behave, nullptr);
    // The child's own error code, -7, must come out of Init unchanged.
    ASSERT_EQ(behave("fail:MP_CreateInstance", "-7"), 0);
    CPlugInTypeInfo type;
    EXPECT_EQ(type.Init(info, nullptr, 0), -7);
    EXPECT_FALSE(type.IsDetailsOK());
    // The file of the good run has to go, or a later Init could meet details of a child that now
    // fails.
    EXPECT_FALSE(fs::exists(CacheFileOf(info)));
    behave("fail:MP_CreateInstance", "");
    loader.Unload();
}

TEST_F(PlugInTypeTest, AMissingModuleFailsWithTheLoadersCode)
{
    // The path and codes are filled in by hand, since there is no module to read them from.
    MorvaComponentInfo info;
    info.SetFilePath((m_plugins / "Absent.so").c_str());
    info.m_type_code = mv::MCFourCC("raPI");
    info.m_component_code = mv::MCFourCC("Abs0");
    CPlugInTypeInfo type;
    // Only a nonzero result is required, because the exact code belongs to the loader.
    EXPECT_NE(type.Init(info, nullptr, 0), 0);
    EXPECT_FALSE(type.IsDetailsOK());
}

TEST_F(PlugInTypeTest, AnUnwritableCacheKeepsTheComputedDetails)
{
    // A plain file in place of the cache root makes every attempt to create folders beneath it
    // fail. The temporary stream closes at the end of the statement, so the text is on disk before
    // Init runs.
    std::ofstream(m_cache) << "not a folder";  // the cache root cannot hold anything
    const fs::path module = InstallChild(m_plugins, "NoCache", ChildInfoXML("raPI", "NoCa"));
    mv::MCLogCapture log;
    CPlugInTypeInfo type;
    // A failed cache write does not fail Init: the details already computed stay usable, and the
    // file in the way is left as it was.
    EXPECT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);
    EXPECT_TRUE(type.IsDetailsOK());
    EXPECT_EQ(type.GetLatency(44100), 64);
    EXPECT_EQ(ReadFile(m_cache), "not a folder");
}

// Details that are usable but not cached, from a type of the older interface.
class UncachedType : public CPlugInTypeInfo {
public:
    // Does no probing and leaves the module alone, so what Init does with the returned code can be
    // seen by itself. The counter shows whether Init got as far as computing.
    int32_t ComputeComponentDetails(const MorvaComponentInfo&, ExecCallBackType, int64_t) override
    {
        ++computed;
        return kDetailsNotCached;
    }
    int computed = 0;
};

TEST_F(PlugInTypeTest, DetailsThatAreNotToBeCachedSucceedAndRemoveTheFile)
{
    const fs::path module = InstallChild(m_plugins, "Uncached", ChildInfoXML("raPI", "Unc1"));
    const MorvaComponentInfo info = InfoOf(module);
    const fs::path file = CacheFileOf(info);
    // The folders must exist first, since an output stream creates a file but not its parents.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<ComponentDetails><GetDetailsOK>false</GetDetailsOK></ComponentDetails>";
    UncachedType type;
    // Init turns kDetailsNotCached into success for its caller. The count of 1 shows that the file
    // planted above was not accepted in place of a computation.
    EXPECT_EQ(type.Init(info, nullptr, 0), 0);
    EXPECT_EQ(type.computed, 1);
    EXPECT_FALSE(fs::exists(file));
    // Init loads no module of its own accord; loading is left to the computation, which is
    // overridden here.
    EXPECT_FALSE(IsLoaded(module));
}

TEST_F(PlugInTypeTest, TheCacheLockIsChosenOncePerProcess)
{
    const fs::path module = InstallChild(m_plugins, "Mode", ChildInfoXML("raPI", "Mod1"));
    CPlugInTypeInfo first;
    ASSERT_EQ(first.Init(InfoOf(module), nullptr, 0), 0);
    // Read after the first Init, by which time the choice has been made for the whole process.
    const bool mode = CPlugInTypeInfo::IsCacheLockInterProcess();
    // The switch appearing later changes nothing in this process.
    fs::create_directories(m_home / "Diagnostics" / CPlugInTypeInfo::kMultiProcessSwitch);
    CPlugInTypeInfo second;
    ASSERT_EQ(second.Init(InfoOf(module), nullptr, 0), 0);
    EXPECT_EQ(CPlugInTypeInfo::IsCacheLockInterProcess(), mode);
    // This also relies on the switch being absent when the first Init of the process ran, which
    // may have been in an earlier test.
    EXPECT_FALSE(mode);
}

TEST(PlugInTypeConstruction, InstancesComeFromTheRegisteredHostedChildFactory)
{
    // Static, so that the lambda below can write to them without capturing anything.
    static CChainerElementType* seenType;
    static intptr_t seenArgs[2];
    CPlugInTypeInfo type;
    // The registered factory is shared by the whole process, so the previous one is kept and
    // restored at the end. With none registered, CreateInstance gives null.
    HostedChildInstanceFactory previous = SetHostedChildInstanceFactory(nullptr);
    EXPECT_EQ(type.CreateInstance(1, 2), nullptr);
    SetHostedChildInstanceFactory([](CChainerElementType* t, intptr_t a1, intptr_t a2) -> CElementInstance* {
        seenType = t;
        seenArgs[0] = a1;
        seenArgs[1] = a2;
        return nullptr;
    });
    // Null is also the answer without a factory, so the recorded type and arguments are what prove
    // that the call went through.
    EXPECT_EQ(type.CreateInstance(5, 7), nullptr);
    EXPECT_EQ(seenType, &type);
    EXPECT_EQ(seenArgs[0], 5);
    EXPECT_EQ(seenArgs[1], 7);
    SetHostedChildInstanceFactory(previous);
}

TEST(PlugInTypeConstruction, AnEmptyFactoryIsRefused)
{
    // The refusal comes at construction, before any details are asked for.
    EXPECT_THROW(CPlugInTypeInfo(CPlugInTypeInfo::DetailsFactory()), std::invalid_argument);
    int made = 0;
    CPlugInTypeInfo::DetailsFactory factory = [&] {
        ++made;
        return std::make_unique<MCComponentDetailsChainer>();
    };
    CPlugInTypeInfo type(std::move(factory));
    // The constructor itself calls the factory, once; the count is taken before any other use of
    // the type.
    EXPECT_EQ(made, 1);
    // Both lookups give 0 for a rate without an entry, but they differ in effect: asking for the
    // memory adds an entry for 48000, while asking for the latency leaves its list empty.
    EXPECT_EQ(type.GetPluginMemory(48000), 0);
    EXPECT_EQ(type.GetDetails().GetPluginMemories().count(48000), 1u);
    EXPECT_EQ(type.GetLatency(48000), 0);
    EXPECT_TRUE(type.GetDetails().GetLatencies().empty());
}

}  // namespace
