// The older shell of children/ that is written to the older records' byte
// offsets alone (OlderRecordShell.so, loaded with dlopen): what its calls
// receive, what its records become in the element types, their instances and
// their details.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../hosting/hosting_test_support.h"
#include "framework/MCFourCC.h"
#include "framework/MCHostSelectors.h"
#include "hosting/MCCallBackCommon.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"
#include "loading/ProbeMPAPI_1Plugin.h"
#include "platform/morvalib/MCPluginUniqueID.h"
#include "slots/CPlugInTypes_MPAPI_1.h"
#include "slots/MPAPI_1ShellComponents.h"

namespace fs = std::filesystem;
using namespace mvMorvaV14_0_83_84;
using hosting_test::ChildModule;
using hosting_test::ChildPath;

namespace {

// Exactly 63 characters, the most that fits a 64-byte text with its NUL. A reader that cuts one
// character too early fails on these two strings, while shorter names would still pass.
const std::string kLong63 = "Record shell component whose identity fills sixty-three chars!!";
const std::string kVendor63 = "Record shell vendor whose name fills exactly sixty-three chars!";

// Global because the host callback is a plain function pointer with nowhere to keep state. SetUp
// empties it before the scan, so a test sees the texts of its own scan alone.
std::vector<std::string> g_progress;

// Keeps progress texts and answers 0 to every selector, so nothing the scan asks of the host is
// refused. The text is copied into a std::string during the call, so the sender's buffer need not
// outlive it.
int32_t ProgressHost(int32_t selector, int64_t, intptr_t a1, intptr_t a2, intptr_t)
{
    if (selector == HostSelector::kNotifyHost51 && a1 == kShellScanProgressText && a2 != 0)
        g_progress.emplace_back(reinterpret_cast<const char*>(a2));
    return 0;
}

// Filters the journal by line start. Tests compare the whole result with an expected vector, so an
// extra call, a missing one or a changed argument fails. The prefix is plain text:
// "GetComponentInfo 0" picks the call for index 0 and leaves out index 1.
std::vector<std::string> Lines(const std::vector<std::string>& journal, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : journal)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// Each test starts from a finished scan of the shell and a private folder for cache and home, so
// no details cached by an earlier test can answer in place of the shell.
class OlderRecordShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/morva-record-shell-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        ::setenv("MORVA_CACHE", (m_root / "cache").c_str(), 1);
        ::setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        fs::create_directories(m_root / "home");
        // The types reach the shell through m_table. m_shell is the test's own handle on the same
        // library, used to set behaviours and to read the journal that those calls leave behind.
        m_table = std::make_unique<MCMPAPI_1FuncPtrs>(ChildPath("OlderRecordShell").c_str());
        m_shell = std::make_unique<ChildModule>(ChildPath("OlderRecordShell"));
        ASSERT_TRUE(m_shell->IsLoaded());
        m_shell->Clear();
        g_progress.clear();
        MPAPI_1ShellComponentRecordInit(m_record, m_table.get(), &m_chainer_info);
        m_record.scan_flag = 1;
        EnumerateMPAPI_1ShellComponents(m_record, 7, &ProgressHost);
        m_record.scan_flag = 0;
        for (auto& type : m_record.types)
            type->SetFirstFlagByte(0);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use Type(0)
        // to Type(2) without checking the size again.
        ASSERT_EQ(m_record.types.size(), 3u);
    }
    void TearDown() override
    {
        // The types go first: they were built on m_table, which is released below, and the counts
        // that follow are final only once nothing made by the scan is still alive.
        m_record.types.clear();
        uint64_t handed = 0, freed = 0;
        m_shell->Sym<void(uint64_t*, uint64_t*, uint64_t*)>("ChildTest_GetBlockCounts")(&handed, &freed, nullptr);
        EXPECT_EQ(handed, freed) << "every block the shell handed out came back";
        EXPECT_EQ(m_shell->Sym<int32_t()>("ChildTest_GetLiveInstances")(), 0);
        m_shell->Clear();
        m_shell.reset();
        m_table.reset();
        fs::remove_all(m_root);
    }

    // The cast is to a reference, so an element of another class throws std::bad_cast instead of
    // giving a null pointer. The index itself is not checked.
    CPlugInTypeInfo& Type(size_t i) { return dynamic_cast<CPlugInTypeInfo&>(*m_record.types[i]); }

    fs::path m_root;
    MorvaComponentInfo m_chainer_info;
    std::unique_ptr<MCMPAPI_1FuncPtrs> m_table;
    std::unique_ptr<ChildModule> m_shell;
    MPAPI_1ShellComponentRecord m_record;
};

TEST_F(OlderRecordShell, TheScanAsksForTheVersionWithFourNullsABufferAnd254AndReportsIt)
{
    EXPECT_EQ(Lines(m_shell->Journal(), "GetInfoAboutScannedPlugins"),
              std::vector<std::string>{"GetInfoAboutScannedPlugins nulls=1 text=1 size=254"});
    EXPECT_EQ(Lines(m_shell->Journal(), "GetComponentInfo 0"),
              std::vector<std::string>{"GetComponentInfo 0 version=1 size=1608"});
    ASSERT_EQ(g_progress.size(), 3u);
    EXPECT_EQ(g_progress[0], "Morva 7: Record NS");
    EXPECT_EQ(g_progress[1], "Morva 7: Record Plain");
    // "Morva 7: " takes 9 characters, so 54 of the 63 in the identity remain. The limit applies to
    // the whole progress text, not to the name inside it.
    EXPECT_EQ(g_progress[2], ("Morva 7: " + kLong63).substr(0, 63));
}

TEST_F(OlderRecordShell, TheComponentRecordArrivesWholeInTheTypes)
{
    const MorvaComponentInfo& ns = Type(0).GetComponentInfo();
    EXPECT_NE(dynamic_cast<CNSMatrixPlugInType_MPAPI_1*>(&Type(0)), nullptr);
    EXPECT_EQ(ns.m_creation_value, 7u);
    EXPECT_STREQ(ns.m_proc_code_desc.m_name, "NSGainMix");
    EXPECT_EQ(ns.m_proc_code_desc.m_leading_values[0], 11u);
    EXPECT_EQ(ns.m_proc_code_desc.m_max_sample_rate, 96000u);
    EXPECT_EQ(ns.m_proc_code_desc.m_following, 77u);
    EXPECT_EQ(ns.m_first_version[0], 5u);
    EXPECT_EQ(ns.m_second_version[3], 9u);
    EXPECT_STREQ(ns.m_display_name, "Record NS shown");
    // The second component has creation value 0 where the first has 7, so a value carried over
    // from one record to the next would show here.
    EXPECT_EQ(Type(1).GetComponentInfo().m_creation_value, 0u);

    // Identity and vendor texts of 63 characters stay whole in the type's identity.
    const MCPluginUniqueID id(Type(2).GetComponentInfo());
    EXPECT_EQ(std::string(id.getShortName().c_str()), kLong63);
    EXPECT_EQ(std::string(id.getVendorName().c_str()), kVendor63);
    EXPECT_TRUE(id == MCPluginUniqueID(MCFourCC("RcLg"), kVendor63.c_str(), MC16BytesID{}, kLong63.c_str()));
}

TEST_F(OlderRecordShell, ATypeWhoseFirstProbeFailsKeepsTheRateAndChannelsOfItsDescription)
{
    // The scan read only the categories: the description gives the rest.
    CPlugInTypeInfo& ns = Type(0);
    EXPECT_EQ(ns.GetMaxSampleRate(), 96000u);
    EXPECT_EQ(ns.GetDSPResourcesReq().NumInputs, 2);
    EXPECT_EQ(ns.GetDSPResourcesReq().NumOutputs, 2);
    ASSERT_EQ(ns.GetCategories().size(), 2u);
    EXPECT_EQ(ns.GetCategories()[1].Code(), 2);

    // A full probe at 44.1 kHz, which this component refuses: usable, with the same rate.
    m_shell->Clear();
    // Starts empty, so the rate checked below must come from this probe and not from what the type
    // already holds.
    MCComponentDetails details;
    EXPECT_EQ(ProbeMPAPI_1Plugin(details, ns.GetComponentInfo(), m_table.get(), 44100, &ProgressHost, 7, 0),
              kDetailsNotCached);
    EXPECT_EQ(details.GetDSPResourcesReq().MaxSampleRate, 96000);
    EXPECT_EQ(Lines(m_shell->Journal(), "CreateInstance"), std::vector<std::string>{"CreateInstance mxNS RcNS flag=1"})
        << "the probe's instance is created afresh";
    // A single line with 44100 shows that the probe does not try another rate after the refusal.
    // The 96000 above therefore comes from the description.
    EXPECT_EQ(Lines(m_shell->Journal(), "InitAlgToHardware"), std::vector<std::string>{"InitAlgToHardware 44100"});
}

TEST_F(OlderRecordShell, TheRacksInstancesAreCreatedWithTheFlagOfTheirCreationValue)
{
    struct Case {
        size_t type;
        const char* line;
    };
    // The first type has creation value 7 and gets flag=0; the second has 0 and gets flag=1. The
    // probe in the test before passes flag=1 for the first type as well, so the flag depends on
    // who creates the instance too.
    const Case cases[] = {{0, "CreateInstance mxNS RcNS flag=0"}, {1, "CreateInstance mxNT RcMT flag=1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_shell->Clear();
        std::unique_ptr<CElementInstance> instance(Type(c.type).CreateInstance(0, 0));
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(Lines(m_shell->Journal(), "CreateInstance"), std::vector<std::string>{c.line});
    }
}

// Finds a function only under the name it serves; records the memory calls.
struct MemoryHost {
    std::vector<std::string> names;
    std::vector<int32_t> selectors;
    // The callback's user value is a plain 7 here and cannot lead back to the object, so each test
    // must set this pointer before the instance makes its first host call.
    static MemoryHost* current;
    static int32_t Answer(int32_t selector, int64_t, intptr_t, intptr_t a2, intptr_t a3)
    {
        MemoryHost& h = *current;
        if (selector == HostSelector::kSendDataBlock) {
            h.names.emplace_back(reinterpret_cast<const char*>(a2));
            // Success is told through the 64-bit slot that a3 points to, not through the return
            // value, which is 0 either way. For another name the slot keeps what the caller put
            // there, so a wrong name means no function and no call in selectors.
            if (h.names.back() == "NSGainMix_Alloc" || h.names.back() == "NSGainMix_Dealloc")
                *reinterpret_cast<int64_t*>(a3) = 0x1234;
        }
        if (selector == HostSelector::kCallProcessAllocFunc || selector == HostSelector::kCallProcessDeallocFunc)
            h.selectors.push_back(selector);
        return 0;
    }
};
MemoryHost* MemoryHost::current = nullptr;

TEST_F(OlderRecordShell, TheNSMemoryFunctionsAreNamedAfterTheProcessCodeDescription)
{
    // The process function the child names is another: the description's name counts.
    m_shell->SetBehaviour("process_function", "SomeOtherProcess");
    std::unique_ptr<CElementInstance> instance(Type(0).CreateInstance(0, 0));
    auto* ns = dynamic_cast<CNSMatrixPlugInInstance_MPAPI_1*>(instance.get());
    ASSERT_NE(ns, nullptr);
    MemoryHost host;
    MemoryHost::current = &host;
    auto callback = std::make_unique<MCCallBackCommon>();
    callback->SetHostCallback(&MemoryHost::Answer, 7);
    // release() hands over the raw pointer, so the unique_ptr no longer deletes the callback when
    // the test ends.
    ns->SetMemoryObject(callback.release());
    ns->AllocProcessMemory(0, 0, 0);
    ns->DeallocProcessMemory(0, 0, 0);
    EXPECT_EQ(host.names, (std::vector<std::string>{"NSGainMix_Alloc", "NSGainMix_Dealloc"}));
    // Both lists are compared in order and in full: one lookup and one call for each request, with
    // no lookup under the name set as process_function.
    EXPECT_EQ(host.selectors,
              (std::vector<int32_t>{HostSelector::kCallProcessAllocFunc, HostSelector::kCallProcessDeallocFunc}));
}

TEST_F(OlderRecordShell, AHighestRateBelowZeroAndANegativeLatencyAreNotKept)
{
    CPlugInTypeInfo& plain = Type(1);
    const MorvaComponentInfo info = plain.GetComponentInfo();
    ASSERT_EQ(plain.ObtainComponentDetails(info, &ProgressHost, 7), 0);
    ASSERT_TRUE(plain.IsDetailsOK());
    const MCComponentDetailsChainer& details = plain.GetDetails();
    // 4293967296 is 2^32 - 1000000, which is what a rate of -1000000 becomes when its 32 bits are
    // read as unsigned. The sign must be tested before the value is stored in the unsigned field,
    // or the default is never used.
    EXPECT_EQ(details.GetMaxSampleRate(), static_cast<uint32_t>(MCComponentDetailsChainer::kDefaultMaxSampleRate))
        << "not 4293967296";
    EXPECT_EQ(plain.GetLatency(44100), 0);
    ASSERT_EQ(plain.GetCategories().size(), 2u) << "'pcat' answered as 32-bit values";
    EXPECT_EQ(plain.GetCategories()[0].Code(), 1);
    EXPECT_EQ(plain.GetCategories()[1].Code(), 2);
}

}  // namespace
