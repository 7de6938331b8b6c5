// Components of the older shells of children/ (loaded with dlopen) as element
// types: enumeration, the probe of their details into the real cache folder,
// the list of known types, and their instances.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../hosting/hosting_test_support.h"
#include "framework/MCFourCC.h"
#include "framework/MCHostSelectors.h"
#include "hosting/MCCallBackCommon.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"
#include "loading/MCComponentDetailsCache.h"
#include "loading/ProbeMPAPI_1Plugin.h"
#include "platform/morvalib/ProcessCode.h"
#include "slots/CPlugInTypes_MPAPI_1.h"
#include "slots/MPAPI_1ShellComponents.h"

namespace fs = std::filesystem;
using namespace mvMorvaV14_0_83_84;
using hosting_test::ChildModule;
using hosting_test::ChildPath;

namespace {

std::vector<std::string> g_progress;

// The scan and the later probes share this callback. Selectors other than the progress text are
// answered with 0 and leave no trace, so g_progress holds scan texts alone.
int32_t RecordingHost(int32_t selector, int64_t, intptr_t a1, intptr_t a2, intptr_t)
{
    if (selector == HostSelector::kNotifyHost51 && a1 == kShellScanProgressText && a2 != 0)
        g_progress.emplace_back(reinterpret_cast<const char*>(a2));
    return 0;
}

// Counts lines by their start, whatever follows. "GetComponentInfo" therefore counts the calls for
// every index together, which the test with the huge component count relies on.
size_t CountLines(const std::vector<std::string>& journal, const std::string& prefix)
{
    size_t n = 0;
    for (const auto& line : journal)
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Unlike a fixture that scans in SetUp, this one leaves the enumeration to each test, because
// SetBehaviour has to come before it to change what the shell answers. Each test gets its own
// cache folder, so a probe cannot be answered from another test's file.
class OlderShellTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/morva-older-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        ::setenv("MORVA_CACHE", (m_root / "cache").c_str(), 1);
        ::setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        fs::create_directories(m_root / "home");
        m_table = std::make_unique<MCMPAPI_1FuncPtrs>(ChildPath("OlderShell").c_str());
        m_shell = std::make_unique<ChildModule>(ChildPath("OlderShell"));
        ASSERT_TRUE(m_shell->IsLoaded());
        m_shell->Clear();
        g_progress.clear();
    }
    // The records are locals of the tests, so their types are already destroyed when the function
    // table is released here. A record kept as a member would have to be emptied first.
    void TearDown() override
    {
        m_shell->Clear();
        m_shell.reset();
        m_table.reset();
        fs::remove_all(m_root);
    }

    // Runs one scan into the given record and returns its code, which a caller may ignore when it
    // checks the types alone. The scan flag is set after the record's init and before the
    // enumeration; afterwards it and the first flag byte of each type go back to 0, so the test
    // can use the types as they are outside a scan.
    int32_t Enumerate(MPAPI_1ShellComponentRecord& record, uint8_t scanFlag = 1)
    {
        MPAPI_1ShellComponentRecordInit(record, m_table.get(), &m_chainer_info);
        record.scan_flag = scanFlag;
        const int32_t rc = EnumerateMPAPI_1ShellComponents(record, 7, &RecordingHost);
        record.scan_flag = 0;
        for (auto& type : record.types)
            type->SetFirstFlagByte(0);
        return rc;
    }

    // Works out the path from the component info in the same way as the cache key does. It tells
    // that a file exists, not that its content can be read.
    static bool HasCacheFile(const CChainerElementType& type)
    {
        return fs::exists(MCComponentDetailsCacheKey(type.GetComponentInfo()).GetCacheFilePath());
    }

    fs::path m_root;
    MorvaComponentInfo m_chainer_info;
    std::unique_ptr<MCMPAPI_1FuncPtrs> m_table;
    std::unique_ptr<ChildModule> m_shell;
};

// The order of the two types follows the shell's component index: behaviour "type:0" changes the
// first one, OldA, and leaves OldB as it is.
TEST_F(OlderShellTypes, EachComponentTypeCodeGivesItsElementType)
{
    struct Case {
        const char* code;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        bool (*is)(CChainerElementType*);
    };
    const Case cases[] = {
        {"mxNS", [](CChainerElementType* t) { return dynamic_cast<CNSMatrixPlugInType_MPAPI_1*>(t) != nullptr; }},
        {"rmGI", [](CChainerElementType* t) { return dynamic_cast<CNSMatrixPlugInType_MPAPI_1*>(t) != nullptr; }},
        {"mxNT",
         [](CChainerElementType* t) {
             // A dynamic_cast also succeeds for a derived class, so the first cast alone would
             // accept an NS type. The second one rules that out; the same holds for the wrapped
             // pair below.
             return dynamic_cast<CMatrixPlugInType_MPAPI_1*>(t) != nullptr &&
                    dynamic_cast<CNSMatrixPlugInType_MPAPI_1*>(t) == nullptr;
         }},
        {"nsPI", [](CChainerElementType* t) { return dynamic_cast<CNSMatrixWrapedPlugInType_MPAPI_1*>(t) != nullptr; }},
        {"raPI",
         [](CChainerElementType* t) {
             return dynamic_cast<CMatrixWrapedPlugInType_MPAPI_1*>(t) != nullptr &&
                    dynamic_cast<CNSMatrixWrapedPlugInType_MPAPI_1*>(t) == nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_shell->SetBehaviour("type:0", c.code);
        // A new record for each code, so the count of 2 stands for one scan and not for types
        // gathered over several.
        MPAPI_1ShellComponentRecord record;
        EXPECT_EQ(Enumerate(record), 0);
        ASSERT_EQ(record.types.size(), 2u);
        EXPECT_TRUE(c.is(record.types[0].get()));
        EXPECT_EQ(record.types[0]->GetComponentSubType(), MCFourCC("OldA").Code());
        EXPECT_EQ(record.types[0]->GetComponentType(), MCFourCC(c.code).Code());
    }
    // A kind the chainer does not host is skipped without a report.
    m_shell->SetBehaviour("type:0", "abcd");
    MPAPI_1ShellComponentRecord record;
    EXPECT_EQ(Enumerate(record), 0);
    // OldB moves up to index 0: the skipped component leaves no empty place in the list, so an
    // index into types is not always the shell's component index.
    ASSERT_EQ(record.types.size(), 1u);
    EXPECT_EQ(record.types[0]->GetComponentSubType(), MCFourCC("OldB").Code());
}

TEST_F(OlderShellTypes, ProgressTextsNameTheShellVersionAndComponentCutAt63)
{
    // "Morva 4: " has 9 characters, so 9 + 70 = 79 are cut to 63 and 54 of the n's remain.
    m_shell->SetBehaviour("name:1", std::string(70, 'n').c_str());
    MPAPI_1ShellComponentRecord record;
    Enumerate(record);
    ASSERT_EQ(g_progress.size(), 2u);
    EXPECT_EQ(g_progress[0], "Morva 4: Older A");
    EXPECT_EQ(g_progress[1].size(), 63u);
    EXPECT_EQ(g_progress[1].rfind("Morva 4: nnn", 0), 0u);
}

TEST_F(OlderShellTypes, OnlyAnExactYesMarksATypeAsDrawingIndependently)
{
    // The near misses differ in case, by a trailing blank, or by being empty; a comparison that
    // ignores case or trims the text would fail. The answer is read during the scan, so each one
    // needs a new enumeration.
    for (const char* answer : {"yes", "Yes", "yes ", ""}) {
        SCOPED_TRACE(answer);
        m_shell->SetBehaviour("shell_value:MPAPIDrawsIndependently", answer);
        MPAPI_1ShellComponentRecord record;
        Enumerate(record);
        ASSERT_EQ(record.types.size(), 2u);
        EXPECT_EQ(record.types[0]->GetThirdFlagByte(), std::string(answer) == "yes" ? 1 : 0);
    }
}

TEST_F(OlderShellTypes, RelationIsSetOnlyForAnAnswerOtherThanMinusOne)
{
    // Nothing is set for OldB, so its type must keep the initial 0 and must not take over a -1 as
    // its relation.
    m_shell->SetBehaviour("relation:OldA", "12");
    MPAPI_1ShellComponentRecord record;
    Enumerate(record);
    ASSERT_EQ(record.types.size(), 2u);
    EXPECT_EQ(record.types[0]->GetRelation(), 12);
    EXPECT_EQ(record.types[1]->GetRelation(), 0);
}

TEST_F(OlderShellTypes, ARecordSentBackWithAnotherSizeIsNotRead)
{
    // Both components are dropped, not just the first. A record whose size does not match may have
    // another layout, so none of its fields may be used.
    m_shell->SetBehaviour("record_size", "100000");
    MPAPI_1ShellComponentRecord record;
    Enumerate(record);
    EXPECT_TRUE(record.types.empty());
}

// During the enumeration a type reads only its categories and writes no
// cache; afterwards a matrix type is probed once into the cache, which a
// second process reads without creating an instance. Wrapped types never read it.
TEST_F(OlderShellTypes, ScanReadsCategoriesThenOneProbeFillsTheCacheForTheNextProcess)
{
    MPAPI_1ShellComponentRecord record;
    Enumerate(record);
    ASSERT_EQ(record.types.size(), 2u);
    // Index 0 is the matrix type and index 1 the wrapped one. The two take different paths below,
    // so the order matters for the counts.
    auto* matrix = dynamic_cast<CPlugInTypeInfo*>(record.types[0].get());
    auto* wrapped = dynamic_cast<CPlugInTypeInfo*>(record.types[1].get());
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(wrapped, nullptr);
    // No instance exists yet, so the categories and channel numbers checked below cannot have come
    // from one.
    EXPECT_EQ(CountLines(m_shell->Journal(), "CreateInstance"), 0u);
    EXPECT_FALSE(HasCacheFile(*matrix));
    ASSERT_EQ(matrix->GetCategories().size(), 2u);
    EXPECT_EQ(matrix->GetCategories()[0].Code(), 2);
    EXPECT_EQ(matrix->GetCategories()[1].Code(), 5);
    EXPECT_EQ(matrix->GetDSPResourcesReq().NumInputs, 2);
    EXPECT_EQ(matrix->GetDSPResourcesReq().NumOutputs, 2);

    for (CPlugInTypeInfo* type : {matrix, wrapped}) {
        // A copy: the component info is part of the type's own details, which the call is about to
        // fill, so the argument should not refer into them.
        const MorvaComponentInfo info = type->GetComponentInfo();
        EXPECT_EQ(type->ObtainComponentDetails(info, &RecordingHost, 7), 0);
    }
    EXPECT_EQ(CountLines(m_shell->Journal(), "CreateInstance"), 2u);
    EXPECT_TRUE(HasCacheFile(*matrix));
    EXPECT_TRUE(matrix->IsDetailsOK());
    // Asked again, the wrapped type computes again; the matrix type reads its cache.
    for (CPlugInTypeInfo* type : {matrix, wrapped}) {
        const MorvaComponentInfo info = type->GetComponentInfo();
        EXPECT_EQ(type->ObtainComponentDetails(info, &RecordingHost, 7), 0);
    }
    // The first round made two instances, one for each type. The second adds one for the wrapped
    // type and none for the matrix type, so the total is 3; 4 would mean that the cache was not
    // used.
    EXPECT_EQ(CountLines(m_shell->Journal(), "CreateInstance"), 3u);

    // Emptied before the fork, because the child starts with a copy of this memory and would
    // otherwise count the three instances made above.
    m_shell->Clear();
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // A failed assertion here would be recorded in the child's memory alone and lost, so the
        // child gathers its result in one bool and passes it on as its exit status.
        MPAPI_1ShellComponentRecord again;
        Enumerate(again);
        // The size is tested first, so types[0] is not touched when the scan gave fewer types.
        const bool ok = again.types.size() == 2 && again.types[0]->IsDetailsOK() &&
                        CountLines(m_shell->Journal(), "CreateInstance") == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only if the child ended by itself; a child killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The last argument of the probe is the switch. With 1 the details come from the component info
// and the categories alone, and the answer is kDetailsNotCached even when everything could be
// read.
TEST_F(OlderShellTypes, ProbeWithTheSkipSwitchReadsCategoriesOnly)
{
    struct Case {
        const char* identity;
        const char* block;  // empty: the shell's two 32-bit values
        int32_t result;
        size_t categories;
    };
    // The identity decides how the block is read. Without "Morva" it is a row of 32-bit values: 10
    // bytes give two and the last 2 bytes are dropped, 4 bytes give one. With "Morva" it is XML,
    // where the category "x" is not a number and is left out, so one of two remains.
    const Case cases[] = {
        {"", "", kDetailsNotCached, 2},
        {"Other", "0123456789", kDetailsNotCached, 2},  // 10 bytes: two values
        {"Morva", "<Categories><Category>3</Category><Category>x</Category></Categories>", kDetailsNotCached, 1},
        {"Morva ", "0123", kDetailsNotCached, 1},  // only exactly "Morva" means XML
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        m_shell->SetBehaviour("categories", c.block);
        MorvaComponentInfo info;
        info.m_type_code = MCFourCC("mxNT");
        info.m_component_code = MCFourCC("OldA");
        Utf8ToUtf16(c.identity, info.m_plugin_id, MorvaComponentInfo::kTextUnits);
        // The side chain is not counted in these 3 inputs: they take channels 0 to 2, so the first
        // side-chain channel expected below is 3.
        info.m_proc_code_desc.m_num_inputs = 3;
        info.m_proc_code_desc.m_num_side_chain_inputs = 1;
        info.m_proc_code_desc.m_num_outputs = 2;
        MCComponentDetails details;
        EXPECT_EQ(ProbeMPAPI_1Plugin(details, info, m_table.get(), 44100, &RecordingHost, 7, 1), c.result);
        EXPECT_EQ(details.GetCategoryCodes().size(), c.categories);
        EXPECT_EQ(details.GetDSPResourcesReq().FirstSideChainChannel, 3);
        EXPECT_EQ(CountLines(m_shell->Journal(), "CreateInstance"), 0u);
    }
    // Read once after the loop, so the blocks of all four cases are covered together. A block kept
    // on either the binary or the XML path would leave handed above freed.
    uint64_t handed = 0, freed = 0, unknown = 0;
    m_shell->Sym<void(uint64_t*, uint64_t*, uint64_t*)>("ChildTest_GetBlockCounts")(&handed, &freed, &unknown);
    EXPECT_EQ(handed, freed);
    EXPECT_EQ(unknown, 0u);
}

TEST_F(OlderShellTypes, CategoriesThatAreNotXMLAnswerTheParseFailureAndStillFillTheRequest)
{
    m_shell->SetBehaviour("categories", "<not xml");
    MorvaComponentInfo info;
    info.m_component_code = MCFourCC("OldA");
    Utf8ToUtf16("Morva", info.m_plugin_id, MorvaComponentInfo::kTextUnits);
    info.m_proc_code_desc.m_num_inputs = 2;
    MCComponentDetails details;
    // The exact code belongs to the parser and is left open. It must differ from 0 and from
    // kDetailsNotCached, so that a caller can tell a broken block from a probe that was merely not
    // cached.
    const int32_t rc = ProbeMPAPI_1Plugin(details, info, m_table.get(), 44100, &RecordingHost, 7, 1);
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, kDetailsNotCached);
    EXPECT_TRUE(details.GetCategoryCodes().empty());
    EXPECT_EQ(details.GetDSPResourcesReq().NumInputs, 2);
}

TEST_F(OlderShellTypes, InstancesDriveTheirChildThroughAnOlderProxy)
{
    MPAPI_1ShellComponentRecord record;
    Enumerate(record);
    ASSERT_EQ(record.types.size(), 2u);
    for (auto& type : record.types) {
        // Lives for one pass of the loop, so both instances are destroyed before the live count is
        // taken after it. One that did not close its child would leave that count above 0.
        std::unique_ptr<CElementInstance> instance(type->CreateInstance(0, 0));
        ASSERT_NE(instance, nullptr);
        auto* hosted = dynamic_cast<CPlugInInstanceInfo*>(instance.get());
        ASSERT_NE(hosted, nullptr);
        EXPECT_NE(dynamic_cast<MCPluginInstanceProxy_MPAPI_1*>(hosted->GetProxy()), nullptr);
        EXPECT_TRUE(hosted->IsInstanceCreated());
        // The type keeps the error of the creation, so 0 here goes with the instance that was just
        // returned.
        EXPECT_EQ(type->GetErrorCode(), 0);
    }
    EXPECT_EQ(m_shell->Sym<int32_t()>("ChildTest_GetLiveInstances")(), 0);
}

// The memory host of an NS element: records the process-memory selectors and
// finds a function only under the name "<function>_Alloc" or "_Dealloc".
struct MemoryHost {
    std::vector<std::string> names;
    std::vector<int32_t> calls;
    std::string served;
    static MemoryHost* current;
    static int32_t Answer(int32_t selector, int64_t, intptr_t a1, intptr_t a2, intptr_t a3)
    {
        MemoryHost& h = *current;
        // Nothing is written back, so the caller goes on with the value it put there itself. That
        // value is what gets recorded.
        if (selector == HostSelector::kQueryProcessorType || selector == HostSelector::kQueryOSType)
            h.calls.push_back(*reinterpret_cast<int32_t*>(a1));  // the value before any answer
        if (selector == HostSelector::kSendDataBlock) {
            h.names.emplace_back(reinterpret_cast<const char*>(a2));
            // An empty served name matches no lookup, since each name asked for ends in a suffix.
            // The slot then stays as the caller set it, and the caller must take this as not found
            // although the return value is 0.
            if (h.names.back() == h.served)
                *reinterpret_cast<int64_t*>(a3) = 0x1234;
        }
        // Packs the selector and the function address into one number: address 0x1234 is 4660, so
        // the last five digits read 04660. This works while the address stays below 100000.
        if (selector == HostSelector::kCallProcessAllocFunc || selector == HostSelector::kCallProcessDeallocFunc)
            h.calls.push_back(selector * 100000 + static_cast<int32_t>(a2));
        return 0;
    }
};
MemoryHost* MemoryHost::current = nullptr;

TEST_F(OlderShellTypes, NSMatrixInstancesRunTheirAllocAndDeallocFunctionsOnlyWhenFound)
{
    struct Case {
        std::string processName, served;
        std::string allocName;
        bool called;
    };
    const std::string long60(60, 'p');
    // An empty process name leaves the shell's own, ChildProcess_OlderHalf. In the last case 60 +
    // 6 characters are cut to 63, so "_Alloc" shrinks to "_Al", and the function is still found
    // because the host serves the cut name.
    const Case cases[] = {
        {"", "ChildProcess_OlderHalf_Alloc", "ChildProcess_OlderHalf_Alloc", true},
        {"", "", "ChildProcess_OlderHalf_Alloc", false},  // no such function: nothing is called
        {long60, long60 + "_Al", long60 + "_Al", true},   // cut at 63 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allocName);
        m_shell->SetBehaviour("type:0", "mxNS");
        // Both behaviours must be set before the scan and the creation below. The empty string is
        // set as well, so the long name of one case cannot stay on for another.
        m_shell->SetBehaviour("process_name", c.processName.c_str());
        MPAPI_1ShellComponentRecord record;
        Enumerate(record);
        ASSERT_EQ(record.types.size(), 2u);
        std::unique_ptr<CElementInstance> instance(record.types[0]->CreateInstance(0, 0));
        auto* ns = dynamic_cast<CNSMatrixPlugInInstance_MPAPI_1*>(instance.get());
        ASSERT_NE(ns, nullptr);
        EXPECT_TRUE(ns->IsNSElement());
        MemoryHost host;
        host.served = c.served;
        // Set before the callback is attached, because Answer reads through this pointer on every
        // host call.
        MemoryHost::current = &host;
        auto callback = std::make_unique<MCCallBackCommon>();
        callback->SetHostCallback(&MemoryHost::Answer, 7);
        ns->SetMemoryObject(callback.release());
        ns->AllocProcessMemory(0, 0, 0);
        ASSERT_EQ(host.names.size(), 1u);
        EXPECT_EQ(host.names[0], c.allocName);
        // The two queries come first and happen whether or not the function is found; the call
        // itself is added only when it is. A lookup that fails must therefore end without calling
        // address 0.
        std::vector<int32_t> expected{10, 4};
        if (c.called)
            expected.push_back(HostSelector::kCallProcessAllocFunc * 100000 + 0x1234);
        EXPECT_EQ(host.calls, expected);
        // The calls were compared before this, so only the name is checked from here on. The host
        // serves no "_Dealloc" name in these cases, so this lookup always ends as not found.
        ns->DeallocProcessMemory(0, 0, 0);
        ASSERT_EQ(host.names.size(), 2u);
        const std::string base = c.processName.empty() ? "ChildProcess_OlderHalf" : c.processName;
        // For the long name 60 + 8 characters are cut to 63, which leaves "_De". The cut names of
        // the two functions still differ in their last two letters.
        EXPECT_EQ(host.names[1], (base + "_Dealloc").substr(0, 63));
    }
}

TEST_F(OlderShellTypes, HostileShellAnswersGiveNoTypesOfTheirOwnAndNoHang)
{
    // A count of 2^32 - 1 is read for a bounded number of records; those the
    // shell refuses name no hosted kind and are skipped.
    m_shell->SetBehaviour("num_components", "4294967295");
    MPAPI_1ShellComponentRecord record;
    EXPECT_EQ(Enumerate(record), 0);
    EXPECT_EQ(record.types.size(), 2u);
    // The number of calls equals the limit, so the loop is bounded by kMaxShellComponents and not
    // by the shell's count, and it does not stop at the first refused record either.
    EXPECT_EQ(CountLines(m_shell->Journal(), "GetComponentInfo"), kMaxShellComponents);

    // Texts without their NUL: the type is made, and "no" is not "yes".
    MCMPAPI_1FuncPtrs bad(ChildPath("OlderShellBad").c_str());
    MPAPI_1ShellComponentRecord badRecord;
    MPAPI_1ShellComponentRecordInit(badRecord, &bad, &m_chainer_info);
    EXPECT_EQ(EnumerateMPAPI_1ShellComponents(badRecord, 7, &RecordingHost), 0);
    ASSERT_EQ(badRecord.types.size(), 2u);
    EXPECT_EQ(badRecord.types[0]->GetThirdFlagByte(), 0);
}

// The older NS wrapped instance behaves as the NS wrapped element: its
// wrapper comes from the host's own NS code, found by the process side.
struct ProcessSideHost {
    // Here the user value is the address of the process side, so no static pointer is needed. The
    // answer comes back through rc, which starts at 0 and keeps that value if AnswerSelector does
    // not set it.
    static int32_t Answer(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
    {
        int32_t rc = 0;
        reinterpret_cast<mvMorvaV14_0_83_84::ProcessCode::MCProcessSide*>(refcon)->AnswerSelector(selector, a1, a2, a3,
                                                                                                  rc);
        return rc;
    }
};

TEST_F(OlderShellTypes, AnOlderNSWrappedInstanceFindsTheWrapperInTheHostsCode)
{
    m_shell->SetBehaviour("type:1", "nsPI");
    MPAPI_1ShellComponentRecord record;
    Enumerate(record);
    ASSERT_EQ(record.types.size(), 2u);
    // The type already has its wrapper process function after the scan. The utility function below
    // is different: the instance finds it through the host, so the callback must be attached
    // first.
    ASSERT_NE(record.types[1]->GetWrapperProcessFunc(), nullptr);
    std::unique_ptr<CElementInstance> instance(record.types[1]->CreateInstance(0, 0));
    auto* ns = dynamic_cast<CNSMatrixWrapedPlugInInstance_MPAPI_1*>(instance.get());
    ASSERT_NE(ns, nullptr);
    EXPECT_TRUE(ns->IsNSElement());
    // Stands in for the process side of the host. Its address is passed below as the callback's
    // user value, so it must exist for as long as host calls can arrive.
    mvMorvaV14_0_83_84::ProcessCode::MCProcessSide side(2, 2);
    auto callback = std::make_unique<MCCallBackCommon>();
    callback->SetHostCallback(&ProcessSideHost::Answer, reinterpret_cast<int64_t>(&side));
    ns->SetMemoryObject(callback.release());
    EXPECT_EQ(ns->GetWrapperUtilityFunc(),
              mvMorvaV14_0_83_84::ProcessCode::FindNSFunction(nullptr, 0, "WrapperUtilityFunc"));
    // Needed beside the comparison above, which would also hold if both sides were null.
    EXPECT_NE(ns->GetWrapperUtilityFunc(), nullptr);
}

TEST_F(OlderShellTypes, AShellThatDidNotComeUpGivesNoInstanceAndTheProxysCode)
{
    // The object is made even though its library did not come up; the missing native reference is
    // the sign of it. The users of the table must test for that themselves, as the three paths
    // below show.
    MCMPAPI_1FuncPtrs failed(ChildPath("OlderShellInitFails").c_str());
    ASSERT_EQ(failed.GetNativeDLLRef(), nullptr);
    // The two classes take the function table through different methods, so each has to carry the
    // failure as far as CreateInstance.
    for (bool wrappedType : {true, false}) {
        std::unique_ptr<CPlugInTypeInfo> type;
        MorvaComponentInfo info;
        info.m_component_code = MCFourCC("OldA");
        if (wrappedType) {
            auto t = std::make_unique<CMatrixWrapedPlugInType_MPAPI_1>();
            t->InitWithFuncPtrs(info, &RecordingHost, 7, &failed);
            type = std::move(t);
        } else {
            auto t = std::make_unique<CMatrixPlugInType_MPAPI_1>();
            t->SetMPAPI_1ShellContext(info, &RecordingHost, 7, &failed);
            type = std::move(t);
        }
        EXPECT_EQ(type->CreateInstance(0, 0), nullptr);
        // The null pointer alone does not tell the reason. The code stays with the type, so a
        // caller can ask for it after the failed creation.
        EXPECT_EQ(type->GetErrorCode(), MCPluginInstanceProxy_MPAPI_1::kShellNotLoaded);
    }
    MPAPI_1ShellComponentRecord record;
    MPAPI_1ShellComponentRecordInit(record, &failed, &m_chainer_info);
    // The enumeration gives the same code as the creation above, so callers can treat both alike,
    // and it leaves the record without half-made types.
    EXPECT_EQ(EnumerateMPAPI_1ShellComponents(record, 7, &RecordingHost),
              MCPluginInstanceProxy_MPAPI_1::kShellNotLoaded);
    EXPECT_TRUE(record.types.empty());
}

TEST_F(OlderShellTypes, ListAppendReplacesByVersionAndTheFourFlag)
{
    struct Case {
        uint32_t listedVersion, listedFlags, newVersion, newFlags;
        bool preferNewer, replaced;
    };
    // Versions decide only while flag 4 does not. In the second case 2 is newer than 1, but the
    // new type has the flag and the listed one has not, so it stays out. In the last case 1
    // replaces 2, because only the listed one carries the flag.
    const Case cases[] = {
        {1, 0, 2, 0, true, true},    // newer replaces
        {1, 0, 2, 4, false, false},  // newer with flag 4 does not replace one without
        {1, 0, 1, 0, true, false},   // equal, no flags: the listed one stays
        {2, 4, 1, 0, true, true},    // listed has flag 4, new has not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newVersion);
        auto make = [&](uint32_t version, uint32_t flags) {
            MorvaComponentInfo info;
            info.m_type_code = MCFourCC("mxNT");
            info.m_component_code = MCFourCC("OldA");
            info.m_version = version;
            info.m_flags = flags;
            auto t = std::make_unique<CMatrixPlugInType_MPAPI_1>();
            // Writes the component info straight into the details, so neither a shell nor a probe
            // is needed to make a type that can be compared.
            t->GetDetails().GetComponentInfo() = info;
            return t;
        };
        // A second component that matches nothing. It must survive in every case, and its place in
        // the list shows whether the entry before it was removed.
        auto other = make(1, 0);
        other->GetDetails().GetComponentInfo().m_component_code = MCFourCC("OldZ");
        // The list holds plain pointers and owns what they point to, so the unique_ptrs give
        // theirs up here and the loop at the end deletes what is left.
        std::vector<CChainerElementType*> list{make(c.listedVersion, c.listedFlags).release(), other.release()};
        MPAPI_1ShellComponentRecord record;
        record.types.push_back(make(c.newVersion, c.newFlags));
        // Taken before the call, because the record no longer holds the type afterwards.
        CChainerElementType* added = record.types[0].get();
        MPAPI_1ShellTypeListAppend(record, list, c.preferNewer);
        // The record ends up empty in both outcomes, so a type that was turned down does not stay
        // behind in it.
        EXPECT_TRUE(record.types.empty());
        ASSERT_EQ(list.size(), 2u);
        // A replacement removes the listed entry and adds the new one at the end: [OldA, OldZ]
        // becomes [OldZ, OldA]. Without one the order is unchanged. The size is 2 either way, so
        // only the positions tell the outcomes apart.
        EXPECT_EQ(list[0]->GetComponentSubType(), MCFourCC(c.replaced ? "OldZ" : "OldA").Code());
        // When nothing was replaced, the new type is not in the list, so its pointer has nothing
        // to be compared with.
        if (c.replaced) {
            EXPECT_EQ(list[1], added);
        }
        for (CChainerElementType* t : list)
            delete t;
    }
}

}  // namespace
