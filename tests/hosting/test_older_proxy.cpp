// The export table of older shells and the older child proxy, over the real
// older shell modules of children/ loaded with dlopen.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MCMPAPI_1FuncPtrs.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"
#include "hosting_test_support.h"

using namespace mvMorvaV14_0_83_84;
using hosting_test::ChildModule;
using hosting_test::ChildPath;

namespace {

// Walks the table by index from 0 to kNumEntries - 1 and adds one for every slot that resolved. An
// export the shell does not have leaves a null slot, so the count tells how complete a shell is:
// 143 for OlderShell, 0 for a table that never came up.
size_t CountEntries(const MCMPAPI_1FuncPtrs& table)
{
    size_t n = 0;
    for (size_t i = 0; i < MCMPAPI_1FuncPtrs::kNumEntries; ++i)
        n += table.GetEntry(i) != nullptr ? 1 : 0;
    return n;
}

// Matches at the start of a line only, since rfind with position 0 tries no later place. A prefix
// without a trailing space also matches longer names: "SetControllerValue" finds
// "SetControllerValueFromText 0 len=255" too, so a caller that must tell them apart ends the
// prefix with a space.
bool HasLine(const std::vector<std::string>& journal, const std::string& prefix)
{
    for (const auto& line : journal)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Returns the first line that matches, by the same prefix rule as HasLine. With no match the
// result is an empty string, so a comparison with the expected line fails and shows the
// difference.
std::string LineStarting(const std::vector<std::string>& journal, const std::string& prefix)
{
    for (const auto& line : journal)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return {};
}

TEST(OlderExportTable, ResolvesTheShellsExportsInTableOrder)
{
    EXPECT_STREQ(MCMPAPI_1FuncPtrs::GetEntryName(0), "MP_PluginAPI3");
    EXPECT_STREQ(MCMPAPI_1FuncPtrs::GetEntryName(120), "MP_MPAPI_1_GetMPAPIValueStr");
    EXPECT_STREQ(MCMPAPI_1FuncPtrs::GetEntryName(142), "MP_MPAPI_1_LoadPluginToChainerSlot");
    // The last valid index is 142, so asking one past it must give null and not read beyond the
    // names.
    EXPECT_EQ(MCMPAPI_1FuncPtrs::GetEntryName(143), nullptr);
    {
        MCMPAPI_1FuncPtrs full(ChildPath("OlderShell").c_str());
        ASSERT_NE(full.GetNativeDLLRef(), nullptr);
        EXPECT_EQ(CountEntries(full), 143u);
        // The name map stays empty even when the whole table was resolved.
        EXPECT_TRUE(full.GetNameMap().empty());
    }
    MCMPAPI_1FuncPtrs sparse(ChildPath("OlderShellNoAPI3").c_str());
    ASSERT_NE(sparse.GetNativeDLLRef(), nullptr);
    // This shell lacks four of the 143 exports. MP_PluginAPI3 and MP_MPAPI_1_UpdateAlg, checked
    // below, are two of them.
    EXPECT_EQ(CountEntries(sparse), 139u);
    EXPECT_EQ(sparse.MP_PluginAPI3, nullptr);
    EXPECT_EQ(sparse.MP_MPAPI_1_UpdateAlg, nullptr);
    EXPECT_NE(sparse.MP_MPAPI_1_CreateInstance, nullptr);
}

TEST(OlderExportTable, InitialisesAndTerminatesTheShellOnce)
{
    const std::string path = ChildPath("OlderShell");
    auto table = std::make_unique<MCMPAPI_1FuncPtrs>(path.c_str());
    ChildModule module(path);
    ASSERT_TRUE(module.IsLoaded());
    // Drops what the table's construction journalled, so that whatever is read after the reset
    // comes from the table's destruction alone.
    module.Clear();
    table.reset();
    // Compares the whole journal, not a prefix: a second TerminateDLL or any other call into the
    // shell would fail here as well.
    EXPECT_EQ(module.Journal(), std::vector<std::string>{"TerminateDLL"});
}

TEST(OlderExportTable, AShellThatCannotComeUpLeavesAnEmptyTableAndIsNotTerminated)
{
    // Two ways to fail: a path with no module behind it, and further down a module that loads but
    // whose initialisation answers -1. Both must end with a null module reference and no resolved
    // entry.
    MCMPAPI_1FuncPtrs missing((std::string(CHILDREN_DIR) + "/NoSuchShell.so").c_str());
    EXPECT_EQ(missing.GetNativeDLLRef(), nullptr);
    EXPECT_EQ(CountEntries(missing), 0u);

    const std::string path = ChildPath("OlderShellInitFails");
    auto failing = std::make_unique<MCMPAPI_1FuncPtrs>(path.c_str());
    EXPECT_EQ(failing->GetInitializeResult(), -1);
    EXPECT_EQ(failing->GetNativeDLLRef(), nullptr);
    EXPECT_EQ(CountEntries(*failing), 0u);
    // Destroyed before the journal is read, so that a TerminateDLL sent by the destructor would
    // show up in it.
    failing.reset();
    ChildModule module(path);  // still mapped: older shells stay loaded
    ASSERT_TRUE(module.IsLoaded());
    // No Clear comes before this read: the InitializeDLL line was written while the table was
    // being built and has to survive until here.
    const auto journal = module.Journal();
    EXPECT_TRUE(HasLine(journal, "InitializeDLL"));
    EXPECT_FALSE(HasLine(journal, "TerminateDLL"));

    MCPluginInstanceProxy_MPAPI_1 proxy;
    MCMPAPI_1FuncPtrs again(path.c_str());
    // The proxy refuses a table whose shell did not come up and stays unloaded, so nothing can be
    // called through null entries later.
    EXPECT_EQ(proxy.SetMPAPI_1FuncPtrs(&again), MCPluginInstanceProxy_MPAPI_1::kShellNotLoaded);
    EXPECT_FALSE(proxy.IsPluginLoaded());
}

TEST(OlderExportTable, ShellValuesAreTerminatedAndFallBackToTheDefault)
{
    MCMPAPI_1FuncPtrs good(ChildPath("OlderShell").c_str());
    // Starts with a text of its own, so that a read which wrote nothing would be noticed.
    MCFixedString<63> out("stale");
    EXPECT_EQ(GetMPAPI_1ShellValueStr(good, "ShellName", out, "dflt"), 0);
    EXPECT_STREQ(out.c_str(), "Older Shell");
    // An unknown name gives -29 and still writes the output: the default replaces "Older Shell"
    // from the read before, and a null default empties it. The output therefore never keeps an old
    // value in these cases.
    EXPECT_EQ(GetMPAPI_1ShellValueStr(good, "Nope", out, "dflt"), -29);
    EXPECT_STREQ(out.c_str(), "dflt");
    EXPECT_EQ(GetMPAPI_1ShellValueStr(good, "Nope", out, nullptr), -29);
    EXPECT_STREQ(out.c_str(), "");

    // A shell that fills the whole buffer: the text is cut there and terminated.
    MCMPAPI_1FuncPtrs bad(ChildPath("OlderShellBad").c_str());
    MCFixedString<15> small;
    EXPECT_EQ(GetMPAPI_1ShellValueStr(bad, "ShellName", small, nullptr), 0);
    EXPECT_EQ(small.Length(), 15u);
    // Length and strlen must agree at 15. A longer strlen would mean the terminator is missing, a
    // shorter one that the stored length is wrong.
    EXPECT_EQ(std::strlen(small.c_str()), 15u);
}

// --- the proxy ---

struct HostLog {
    // Stays -1 until OlderHost logs a call; the version questions answered early in OlderHost are
    // not logged.
    int32_t selector = -1;
    intptr_t a1 = 0, a2 = 0, a3 = 0;
    // What OlderHost returns for a logged call. A test sets it before making the child call the
    // host.
    int32_t answer = 0;
};
// OlderHost is handed over as a plain function, so the tests see its arguments through this
// global. It outlives each fixture: a test that changes the answer has to put 0 back.
HostLog g_host;

// Plays the host. Selectors 100, 103 and 105 are answered by writing 11, 3 or 2 through a3, which
// carries an address, and they return early so that they never overwrite the logged call.
// Everything else is logged in g_host and gets g_host.answer.
int32_t OlderHost(int32_t selector, int64_t, intptr_t a1, intptr_t a2, intptr_t a3)
{
    // With a zero a3 there is nowhere to write, so such a call falls through to the log instead of
    // dereferencing null.
    if ((selector == 100 || selector == 103 || selector == 105) && a3 != 0) {
        *reinterpret_cast<int32_t*>(a3) = selector == 100 ? 11 : selector == 103 ? 3 : 2;
        return 0;
    }
    g_host.selector = selector;
    g_host.a1 = a1;
    g_host.a2 = a2;
    g_host.a3 = a3;
    return g_host.answer;
}

// Fixture for one older child. Open builds the table, then the journal reader, then the proxy that
// borrows the table; TearDown takes proxy and table down in the reverse order. Each test starts
// with an empty journal, because Open ends by clearing what creation wrote.
class OlderProxy : public ::testing::Test {
protected:
    // Opens component 'OldA' of the shell; behaviours set before creation
    // (the JSON-RPC method list) take effect.
    void Open(const std::string& variant, const std::vector<std::pair<const char*, const char*>>& behaviours = {})
    {
        m_path = ChildPath(variant);
        m_table = std::make_unique<MCMPAPI_1FuncPtrs>(m_path.c_str());
        m_module = std::make_unique<ChildModule>(m_path);
        ASSERT_TRUE(m_module->IsLoaded());
        m_module->Clear();
        for (const auto& [k, v] : behaviours)
            m_module->SetBehaviour(k, v);
        MorvaComponentInfo info = hosting_test::InfoFor(m_path);
        info.m_component_code = MCFourCC("OldA");
        m_proxy = std::make_unique<MCPluginInstanceProxy_MPAPI_1>();
        // The order matters: the proxy gets its table first, then the component to open, then
        // creates the instance, and last receives the host function through InitAlgToHardware. An
        // ASSERT that fails leaves Open early, and TearDown copes with the members that were not
        // set.
        ASSERT_EQ(m_proxy->SetMPAPI_1FuncPtrs(m_table.get()), 0);
        m_proxy->SetComponentInfo(info);
        ASSERT_EQ(m_proxy->CreateInstance(), 0);
        ASSERT_NE(m_proxy->GetOlderInstanceHandle(), 0u);
        ASSERT_EQ(m_proxy->InitAlgToHardware(&OlderHost, 0x99, 48000), 0);
        m_module->Clear();
        // The first pass had to be in place while the proxy was created. This one repeats the
        // behaviours after the Clear, so that they hold for the calls of the test itself.
        for (const auto& [k, v] : behaviours)
            m_module->SetBehaviour(k, v);
    }
    // Deletes the instance, checks that the shell counts no live one, then drops the proxy before
    // the table it points to. Deleting twice is harmless, so tests may delete the instance
    // themselves. Once m_proxy is null a second TearDown does nothing, which the test that calls
    // it by hand relies on.
    void TearDown() override
    {
        if (m_proxy) {
            m_proxy->DeleteInstance();
            if (m_module) {
                EXPECT_EQ(m_module->Sym<int32_t()>("ChildTest_GetLiveInstances")(), 0);
            }
        }
        m_proxy.reset();
        m_table.reset();
    }
    // The counters belong to the loaded shell, not to one test, so a caller takes a first reading
    // and compares differences.
    void BlockCounts(uint64_t& handed, uint64_t& freed, uint64_t& unknown) const
    {
        m_module->Sym<void(uint64_t*, uint64_t*, uint64_t*)>("ChildTest_GetBlockCounts")(&handed, &freed, &unknown);
    }

    std::string m_path;
    // Owned here and lent to the proxy as a raw pointer. It is declared before m_proxy so that
    // implicit destruction, which runs in reverse, also removes the proxy first.
    std::unique_ptr<MCMPAPI_1FuncPtrs> m_table;
    std::unique_ptr<ChildModule> m_module;
    std::unique_ptr<MCPluginInstanceProxy_MPAPI_1> m_proxy;
};

TEST_F(OlderProxy, OpensTheComponentAndAsksTheHostForItsStructVersions)
{
    Open("OlderShell");
    EXPECT_TRUE(m_proxy->IsPluginLoaded());
    EXPECT_TRUE(m_proxy->IsInstanceCreated());
    // The three values are those OlderHost writes for selectors 100, 103 and 105, so this shows
    // that the proxy put the questions to the host by the end of Open.
    EXPECT_EQ(m_proxy->GetHostValue100(), 11);
    EXPECT_EQ(m_proxy->GetHostValue103(), 3);
    EXPECT_EQ(m_proxy->GetHostValue105(), 2);
    EXPECT_NE(m_proxy->GetInstanceRecord()->m_resource_source, nullptr);
    // Read before the deletion, which sets the stored handle back to 0.
    const uint64_t handle = m_proxy->GetOlderInstanceHandle();
    EXPECT_EQ(m_proxy->DeleteInstance(), 0);
    EXPECT_EQ(m_proxy->GetOlderInstanceHandle(), 0u);
    EXPECT_FALSE(m_proxy->IsInstanceCreated());
    EXPECT_EQ(m_proxy->DeleteInstance(), 0);  // nothing left to delete: the child is not called
    // Exactly one line for two DeleteInstance calls. Creation left nothing here because Open
    // cleared the journal.
    EXPECT_EQ(m_module->Journal(), std::vector<std::string>{"DeleteInstance"});
    EXPECT_NE(handle, 0u);
}

TEST_F(OlderProxy, WithoutMorvaAPI3EveryJsonRpcCallAnswersTheErrorReply)
{
    Open("OlderShellNoAPI3");
    char reply[1024] = {};
    const char* request = R"({"id":7,"jsonrpc":"2.0","method":"GetAlgXML","params":{}})";
    API3CallParams call;
    call.m_request_c_str = request;
    call.m_reply_c_str = reply;
    call.m_reply_capacity = sizeof reply;
    // The failure is told three ways, and all must agree: the return value, m_result, and an error
    // object written into the caller's reply buffer.
    EXPECT_EQ(m_proxy->CallPluginAPI3(&call), -25);
    EXPECT_EQ(call.m_result, -25);
    // Compares the reply up to its "id" key and leaves the rest open; the full text is printed if
    // this fails.
    EXPECT_EQ(std::string(reply).rfind(R"({"error":{"code":-25,"message":"MorvaAPI3 is not supported"},"id":)", 0), 0u)
        << reply;
    // Through the channel as every routed operation would go.
    EXPECT_EQ(m_proxy->CallMethod("CopySetup"), -25);
    EXPECT_TRUE(m_proxy->GetAPI3FunctionNames().empty());

    // Routed operations take the older function; a load by name tells nothing.
    EXPECT_EQ(m_proxy->LoadFactoryPresetByName("Init"), -25);
    // The -25 just above does not mean that the call was withheld: the journal shows the preset
    // name reaching the child through the older function.
    EXPECT_TRUE(HasLine(m_module->Journal(), "SetPluginInfo_c_str lfps Init 0"));
    EXPECT_EQ(m_proxy->SetControllerValue(1, 0.25), 0);
    EXPECT_TRUE(HasLine(m_module->Journal(), "SetControllerValue 1 0.25"));
    // Neither UpdateAlgBuf nor UpdateAlg: nothing to call, and no failure.
    EXPECT_EQ(m_proxy->UpdateAlgBuf(nullptr), 0);
    // Unlike UpdateAlgBuf, which answers 0 when there is nothing to call, ForceDoIdle reports -25
    // on this shell.
    EXPECT_EQ(m_proxy->ForceDoIdle(), -25);
}

TEST_F(OlderProxy, ListedMethodsGoByJsonRpc)
{
    Open("OlderShell", {{"api3_methods", "LoadFactoryPresetByName,SetControllerValue"}});
    EXPECT_EQ(m_proxy->GetAPI3FunctionNames().size(), 2u);
    EXPECT_EQ(m_proxy->LoadFactoryPresetByName("Init"), 0);
    EXPECT_EQ(m_proxy->SetControllerValue(2, 0.5), 0);
    // The road is chosen per method: two listed names do not move a third one to JSON-RPC.
    EXPECT_EQ(m_proxy->SetBypass(true), 0);  // not listed: the older function
    const auto journal = m_module->Journal();
    EXPECT_TRUE(HasLine(journal, R"(api3 LoadFactoryPresetByName {"preset_name":"Init"})"));
    EXPECT_TRUE(HasLine(journal, "api3 SetControllerValue"));
    // The trailing space picks out the older export's own line, such as "SetControllerValue 2
    // 0.5". The JSON-RPC line starts with "api3" and so cannot match.
    EXPECT_FALSE(HasLine(journal, "SetControllerValue "));
    EXPECT_TRUE(HasLine(journal, "MP_MPAPI_1_SetBypass"));
}

// One routed method: what calls it, and the export that serves it when the
// child did not list the method.
struct RoutedCase {
    // The JSON-RPC name, used both in the child's method list and to find the "api3 <method> "
    // line.
    const char* method;
    // Must begin with "MP_MPAPI_1_", which IsExportLine cuts off. It cannot be derived from the
    // method: SetTrackName, for one, is served by MP_MPAPI_1_SetPluginValueStr.
    const char* exportName;
    std::function<void(MCPluginInstanceProxy_MPAPI_1&)> call;
};

// Row order carries meaning: the test below puts even rows in one method list and odd rows in the
// other. CopySetup has to stay on an odd row, because the end of that test expects it in the
// second list.
std::vector<RoutedCase> RoutedCases()
{
    using P = MCPluginInstanceProxy_MPAPI_1;
    // Static because the lambdas run after this function has returned and still write through
    // these addresses. The values are shared by all cases and are not checked.
    static size_t size;
    static uint32_t count;
    static double state;
    // Room for the eight characters that the GetControlNameOfLength case asks for, plus the
    // terminator.
    static char text[9];
    static char* name = text;
    static Utils::MCStMemObj block;
    return {
        {"CallProcessSideAlloc", "MP_MPAPI_1_CallProcessSideAlloc", [](P& p) { p.CallProcessSideAlloc(); }},
        {"CopySetup", "MP_MPAPI_1_CopySetup", [](P& p) { p.CopySetup(); }},
        {"InitAlg", "MP_MPAPI_1_InitAlg", [](P& p) { p.InitAlg(); }},
        {"InitInstanceData", "MP_MPAPI_1_InitInstanceData", [](P& p) { p.InitInstanceData(); }},
        {"UpdateAlg", "MP_MPAPI_1_UpdateAlg", [](P& p) { p.UpdateAlg(); }},
        {"GetChunkSize", "MP_MPAPI_1_GetChunkSize", [](P& p) { p.GetChunkSize(&size, true, MCFourCC("Ptch")); }},
        {"GetControlNameOfLength", "MP_MPAPI_1_GetControlNameOfLength",
         [](P& p) { p.GetControlNameOfLength(1, 8, &name); }},
        {"GetControlState", "MP_MPAPI_1_GetControlState", [](P& p) { p.GetControlState(1, &state); }},
        {"GetNumChunks", "MP_MPAPI_1_GetNumChunks", [](P& p) { p.GetNumChunks(&count); }},
        {"GetParamState", "MP_MPAPI_1_GetParamState", [](P& p) { p.GetParamState(1, &state); }},
        {"ChangeSampleRate", "MP_MPAPI_1_ChangeSampleRate", [](P& p) { p.ChangeSampleRate(44100); }},
        {"MetersResetClip", "MP_MPAPI_1_MetersResetClip", [](P& p) { p.MetersResetClip(0); }},
        {"ProcessFunctionLock", "MP_MPAPI_1_ProcessFunctionLock", [](P& p) { p.ProcessFunctionLock(true); }},
        {"SetActiveSetupType", "MP_MPAPI_1_SetActiveSetupType", [](P& p) { p.SetActiveSetupType(MCFourCC("B___")); }},
        {"SetAutomationRefCons", "MP_MPAPI_1_SetAutomationRefCons", [](P& p) { p.SetAutomationRefCons(1, 2, 3); }},
        {"SetBypass", "MP_MPAPI_1_SetBypass", [](P& p) { p.SetBypass(true); }},
        {"SetMute", "MP_MPAPI_1_SetMute", [](P& p) { p.SetMute(true); }},
        {"SetControlHighlightInfo", "MP_MPAPI_1_SetControlHighlightInfo",
         [](P& p) { p.SetControlHighlightInfo(1, true, false); }},
        {"SetControllerValue", "MP_MPAPI_1_SetControllerValue", [](P& p) { p.SetControllerValue(1, 0.5); }},
        {"SetProcessActive", "MP_MPAPI_1_SetProcessActive", [](P& p) { p.SetProcessActive(true); }},
        {"SetTrackName", "MP_MPAPI_1_SetPluginValueStr", [](P& p) { p.SetTrackName("Lead"); }},
        {"TransportChange", "MP_MPAPI_1_TransportChange", [](P& p) { p.TransportChange(true, false, true, 0, 64); }},
        {"LoadFactoryPresetByIndex", "MP_MPAPI_1_SetPluginInfo_size_t", [](P& p) { p.LoadFactoryPresetByIndex(2); }},
        {"GetChunk", "MP_MPAPI_1_GetChunk", [](P& p) { p.GetChunk(MCFourCC("Ptch"), block, false); }},
        {"GetGraphDataAsGraphicStream", "MP_MPAPI_1_GetGraphDataAsGraphicStream",
         [](P& p) { p.GetGraphDataAsGraphicStream(block); }},
        {"GetAlgXML", "MP_MPAPI_1_GetPluginInfo_MCStMemObj", [](P& p) { p.GetAlgXML(block); }},
        {"SetSideChainNum", "MP_MPAPI_1_SetPluginInfo_uint32_t", [](P& p) { p.SetSideChainNum(1); }},
    };
}

// Whether a journal line is the shell's export (journalled by its full or
// its short name).
bool IsExportLine(const std::string& line, const std::string& exportName)
{
    // Example: "MP_MPAPI_1_SetBypass" becomes "SetBypass". A name shorter than the prefix would
    // make substr throw.
    const std::string shortName = exportName.substr(std::strlen("MP_MPAPI_1_"));
    // The name must be the whole line or be followed by a space. Otherwise the export GetChunk
    // would also be found in a GetChunkSize line.
    for (const std::string& n : {exportName, shortName})
        if (line == n || line.rfind(n + " ", 0) == 0)
            return true;
    return false;
}

// Every other routed method listed: each method takes its own road, whatever
// its neighbours take; a new method list swaps every road.
TEST_F(OlderProxy, EachRoutedMethodTakesTheRoadItsChildListedWhenTheListWasTaken)
{
    const std::vector<RoutedCase> cases = RoutedCases();
    std::string lists[2];
    // Row 0 goes to the first list, row 1 to the second, row 2 to the first again, so neighbours
    // always sit in different lists. The comma is added only when the list already holds a name.
    for (size_t i = 0; i < cases.size(); ++i)
        lists[i % 2] += std::string(lists[i % 2].empty() ? "" : ",") + cases[i].method;

    Open("OlderShell", {{"api3_methods", lists[0].c_str()}});
    // The number is both the round and the parity of the rows that are listed in it, which is what
    // the comparison with i % 2 below uses.
    for (size_t listed : {0u, 1u}) {
        if (listed == 1) {
            m_module->SetBehaviour("api3_methods", lists[1].c_str());
            // Changing the child's list does not move the proxy's roads by itself; they follow
            // when the names are loaded again.
            ASSERT_EQ(m_proxy->LoadAPI3FunctionNames(), 0);
        }
        for (size_t i = 0; i < cases.size(); ++i) {
            const RoutedCase& c = cases[i];
            // The journal keeps growing through the loop. Its length before the call marks where
            // the lines of this call begin.
            const size_t before = m_module->Journal().size();
            c.call(*m_proxy);
            const auto journal = m_module->Journal();
            const std::vector<std::string> lines(journal.begin() + static_cast<std::ptrdiff_t>(before), journal.end());
            // Example: CopySetup is row 1, so it goes by its export in round 0 and by JSON-RPC in
            // round 1.
            const bool api3 = i % 2 == listed;
            bool sawAPI3 = false;
            bool sawExport = false;
            for (const auto& line : lines) {
                // The space after the method keeps "api3 GetChunk " from matching a GetChunkSize
                // call.
                sawAPI3 |= line.rfind(std::string("api3 ") + c.method + " ", 0) == 0;
                sawExport |= IsExportLine(line, c.exportName);
            }
            EXPECT_EQ(sawAPI3, api3) << c.method << " with list " << listed;
            // Together with the check above this demands exactly one road: a call that took both,
            // or neither, fails.
            EXPECT_EQ(sawExport, !api3) << c.method << " with list " << listed;
        }
    }
    // A list the child does not answer keeps the roads as they were.
    m_module->SetBehaviour("api3_methods", "");
    // Makes the child throw while it is asked for its names, so the load fails and must not touch
    // the roads taken in round 1.
    m_module->SetBehaviour("throw:MP_PluginAPI3", "std");
    EXPECT_NE(m_proxy->LoadAPI3FunctionNames(), 0);
    m_module->SetBehaviour("throw:MP_PluginAPI3", "");
    // The child can answer again from here on, but the proxy is not told to load the names. The
    // JSON-RPC line expected below therefore comes from the roads it had kept.
    m_module->SetBehaviour("api3_methods", lists[1].c_str());
    const size_t before = m_module->Journal().size();
    m_proxy->CopySetup();
    const auto journal = m_module->Journal();
    EXPECT_TRUE(HasLine(std::vector<std::string>(journal.begin() + static_cast<std::ptrdiff_t>(before), journal.end()),
                        "api3 CopySetup"));
}

TEST_F(OlderProxy, StemCountsAbove132ReadAs131)
{
    Open("OlderShell");
    // The limit applies to values above 132 only: 133 becomes 131 while 132 stays 132, and a
    // negative count passes through. The "inpu" row shows that a code outside the three stem codes
    // is not limited, since 200 stays 200.
    const struct {
        const char* code;
        const char* answer;
        int32_t read;
    } cases[] = {
        {"istm", "133", 131},     {"istm", "132", 132}, {"ostm", "200", 131},
        {"sstm", "1000000", 131}, {"sstm", "-5", -5},   {"inpu", "200", 200},
    };
    for (const auto& c : cases) {
        m_module->SetBehaviour((std::string("info_i32:") + c.code).c_str(), c.answer);
        int32_t value = 0;
        EXPECT_EQ(m_proxy->GetPluginInfo_int32_t(MCFourCC(c.code), value, 0), 0);
        EXPECT_EQ(value, c.read) << c.code << " " << c.answer;
    }
    m_module->SetBehaviour("info_i32:istm", "133");
    // The same limit holds when the count is read by name: 133 comes back as 131, and the default
    // 7 is not used.
    EXPECT_EQ(m_proxy->GetPluginValue_int32_t("inputs:stem", 7), 131);
    m_module->SetBehaviour("fail:GetPluginInfo_int32_t", "-3");
    // When the child's read fails, the caller gets its default 7 and not the error code.
    EXPECT_EQ(m_proxy->GetPluginValue_int32_t("inputs:num", 7), 7);
}

TEST_F(OlderProxy, ATextOf300CharactersReachesAnOlderChildCutAt255AndAFamilyChildAt254)
{
    const std::string text(300, '7');
    Open("OlderShell");
    uint32_t changed = 0;
    // The long text is no error on this road: the call succeeds and reports a change, although the
    // child sees 255 of the 300 characters.
    EXPECT_EQ(m_proxy->SetControllerValueFromText(0, text.c_str(), &changed), 0);
    EXPECT_EQ(changed, 1u);
    EXPECT_TRUE(HasLine(m_module->Journal(), "SetControllerValueFromText 0 len=255"));

    MCPluginInstanceProxy family(hosting_test::InfoFor(ChildPath("ChildFull")));
    ASSERT_EQ(family.LoadPlugin(), 0);
    ASSERT_EQ(family.CreateInstance(), 0);
    ChildModule child(ChildPath("ChildFull"));
    child.Clear();
    family.SetControllerValueFromText(0, text.c_str(), &changed);
    // The prefix includes the control index and a space, so the rest of the line is the text
    // itself and its length can be compared exactly.
    const std::string line = LineStarting(child.Journal(), "MP_SetControllerValueFromText 0 ");
    EXPECT_EQ(line, "MP_SetControllerValueFromText 0 " + std::string(254, '7'));
    // This proxy is local to the test, and TearDown handles m_proxy alone, so its instance and
    // module are released here.
    family.DeleteInstance();
    family.UnloadPlugin();
}

TEST_F(OlderProxy, EveryBlockTheChildHandsOverGoesBackOnce)
{
    Open("OlderShell");
    // Taken after Open, so that blocks handed over during creation do not count.
    uint64_t handed0, freed0, unknown0;
    BlockCounts(handed0, freed0, unknown0);
    Utils::MCStMemObj chunk, draw, alg, page, res, map, reply;
    EXPECT_EQ(m_proxy->GetChunk(MCFourCC("Ptch"), chunk, false), 0);
    EXPECT_EQ(chunk.Size(), 24u);
    EXPECT_EQ(m_proxy->GetDrawInstructions(draw), 0);
    EXPECT_EQ(m_proxy->GetDrawInstructions(draw), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(draw.Data()), draw.Size()), "drawdraw");  // appended
    EXPECT_EQ(m_proxy->GetAlgXML(alg), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(alg.Data()), alg.Size()), R"(<AlgR index="0"/>)");
    EXPECT_EQ(m_proxy->GetControlMappingResource(-2, map), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.Data()), map.Size()), R"(<XPGT index="-2"/>)");
    EXPECT_EQ(m_proxy->GetPageTableXML(page), 0);  // answered without a block
    EXPECT_EQ(page.Size(), 0u);
    EXPECT_EQ(m_proxy->GetPluginResource(MCFourCC("GUIX"), 1000, res), 0);
    // Seven characters in all: the two already there are kept and the reply is appended until the
    // buffer is full, which leaves five, "ok: s".
    MCFixedString<7> text("> ");
    EXPECT_EQ(m_proxy->TextCommandWithReplyText("status", text), 0);
    EXPECT_STREQ(text.c_str(), "> ok: s");
    EXPECT_EQ(m_proxy->TextCommandWithReply("x", reply), 0);
    m_module->SetBehaviour("fail:GetChunk", "-9");
    EXPECT_EQ(m_proxy->GetChunk(MCFourCC("Ptch"), chunk, false), -9);
    EXPECT_EQ(chunk.Size(), 24u);  // a failed read leaves the chunk as it was
    Utils::MCStMemObj restored(chunk);
    EXPECT_EQ(m_proxy->SetChunk(MCFourCC("Ptch"), restored), 0);

    uint64_t handed, freed, unknown;
    BlockCounts(handed, freed, unknown);
    // One block each for the chunk, the algorithm XML, the mapping resource, the plugin resource
    // and the two text commands, and two for the drawing instructions: 8. The page table, the
    // failed GetChunk and SetChunk add none.
    EXPECT_EQ(handed - handed0, 8u);
    EXPECT_EQ(freed - freed0, handed - handed0);
    EXPECT_EQ(unknown, unknown0);
}

TEST_F(OlderProxy, GuiBitFollowsWhetherCreationSucceeded)
{
    // Each way of creating the GUI, by function and by JSON-RPC, is tried once with success and
    // once with failure. The bit must follow the result, not the attempt.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> behaviours;
        int32_t rc;
        bool gui;
    } cases[] = {
        {"function", {}, 0, true},
        {"function fails", {{"fail:CreateGUI", "-7"}}, -7, false},
        {"json-rpc", {{"api3_methods", "CreateGUI,DisposeGUI"}}, 0, true},
        {"json-rpc fails", {{"api3_methods", "CreateGUI,DisposeGUI"}, {"api3_fail:CreateGUI", "-8"}}, -8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open("OlderShell", c.behaviours);
        EXPECT_EQ(m_proxy->CreateGUI(), c.rc);
        EXPECT_EQ(m_proxy->IsGUICreated(), c.gui);
        m_module->Clear();
        m_proxy->DisposeGUI();
        // Either road may carry the call, so both spellings are accepted. Where creation failed,
        // neither may appear: DisposeGUI must not reach a child that has no GUI.
        EXPECT_EQ(HasLine(m_module->Journal(), "DisposeGUI") || HasLine(m_module->Journal(), "api3 DisposeGUI"), c.gui);
        // Needed inside the loop: the next Open replaces m_table before m_proxy, which would
        // destroy the table while the old proxy still points to it. The framework's own TearDown
        // then finds m_proxy null.
        TearDown();
    }
}

TEST_F(OlderProxy, WindowRecordsCarryTheirRectanglesAndANullDescriptorIsRefused)
{
    Open("OlderShell");
    EXPECT_EQ(m_proxy->ActivateWindow(static_cast<const SMPAPI_1WindowDescriptor*>(nullptr)), -1);
    // The null descriptor is refused with -1 before the child is called.
    EXPECT_TRUE(m_module->Journal().empty());

    void* view[1] = {reinterpret_cast<void*>(0x1000)};
    // The position is packed into one number, 100 in the upper 16 bits and 50 in the lower. It
    // comes out as rect=100,50,0,0, and window=4096 is the 0x1000 stored in view[0].
    EXPECT_EQ(m_proxy->ActivatePrimaryWindowAt(view, (100 << 16) | 50), 0);
    SMPAPI_1WindowDescriptor d;
    d.m_native_window = reinterpret_cast<void*>(0x2000);
    d.m_width = 200;
    d.m_height = 100;
    d.m_x = 5;
    d.m_y = 7;
    d.m_flags[0] = 1;
    d.m_flags[2] = 3;
    EXPECT_EQ(m_proxy->ActivateWindow(&d), 0);
    void* window = reinterpret_cast<void*>(0x3000);
    d.m_native_window = nullptr;
    // With no native window set, the window is read through this reference: 0x3000 appears as
    // 12288 in the third line.
    d.m_window_ref = &window;
    d.m_x = 32767;
    d.m_width = 10;
    EXPECT_EQ(m_proxy->ActivateWindow(&d), 0);
    const auto journal = m_module->Journal();
    // An ASSERT, because the lines below index the journal.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0], "ActivateWindow v=2 size=72 window=4096 rect=100,50,0,0 thread=1 flags=0,0,0");
    // The rectangle runs y, x, y + height, x + width. For the second call that is 7, 5, 7 + 100 =
    // 107 and 5 + 200 = 205.
    EXPECT_EQ(journal[1], "ActivateWindow v=2 size=72 window=8192 rect=7,5,107,205 thread=0 flags=1,0,3");
    // The edges are 16 bits wide and wrap: 32767 + 10 = 32777, less 65536, is -32759.
    EXPECT_EQ(journal[2], "ActivateWindow v=2 size=72 window=12288 rect=7,32767,107,-32759 thread=1 flags=1,0,3");
}

TEST_F(OlderProxy, EventsGoAsVersion3RecordsAndMouseDownComesBack)
{
    Open("OlderShell");
    PluginViewManager::MCEventData event;
    event.m_x = 3;
    event.m_y = 4;
    // Halves are chosen to show the rounding: they go away from zero, so 10.5 arrives as 11 and
    // -10.5 as -11.
    event.m_mouse_down[0] = 10.5f;
    event.m_mouse_down[1] = -10.5f;
    event.m_timestamp_us = 77;
    EXPECT_EQ(m_proxy->DoMouseDown(&event), 0);
    // The click count and the point were not set above; the child's answer is copied back into the
    // caller's event.
    EXPECT_EQ(event.m_click_count, 2u);
    EXPECT_EQ(event.m_point_d[0], 5.0f);
    EXPECT_EQ(event.m_point_d[1], 6.0f);
    bool handled = false;
    EXPECT_EQ(m_proxy->DoKeyDown(&event, handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(m_proxy->DoMouseMove(nullptr), -1);
    const auto journal = m_module->Journal();
    // The line shows the record as sent, with d=0,0, so the 5 and 6 in the event can only have
    // come back from the child.
    EXPECT_EQ(LineStarting(journal, "DoMouseDown"), "DoMouseDown v=3 mouse=3,4 down=11,-11 key=0 d=0,0 g=77");

    // The touch count is not passed separately. It follows from the size of the block, three
    // records here.
    std::vector<uint8_t> touches(3 * kFrameworkTouchRecordSize, 0);
    Utils::MCStMemObj memobj(touches.data(), touches.size());
    EXPECT_EQ(m_proxy->DoTouch(memobj, handled), 0);
    EXPECT_TRUE(HasLine(m_module->Journal(), "DoTouch count=3"));
}

TEST_F(OlderProxy, TheOlderChildCallsBackThroughTheDispatcher)
{
    Open("OlderShell");
    auto callHost = m_module->Sym<int32_t(int32_t, intptr_t, intptr_t, intptr_t, int32_t*)>("ChildTest_CallHost");
    ASSERT_NE(callHost, nullptr);
    bool docked = true;
    // Starts at 1 so that the 0 expected below must have been written.
    int32_t answer = 1;
    g_host.answer = 4;
    ASSERT_EQ(callHost(86, 1, 2, reinterpret_cast<intptr_t>(&docked), &answer), 0);
    // Selector 86 is treated apart: the host sees a1 and a2 as 0 instead of 1 and 2, a3 goes
    // through unchanged, and the child gets 0 although the host answered 4. Selector 5 passes its
    // arguments and the answer on as they are.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(g_host.selector, 86);
    EXPECT_EQ(g_host.a1, 0);
    EXPECT_EQ(g_host.a2, 0);
    EXPECT_EQ(g_host.a3, reinterpret_cast<intptr_t>(&docked));
    ASSERT_EQ(callHost(5, 1, 2, 3, &answer), 0);
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(g_host.a1, 1);
    EXPECT_EQ(g_host.a3, 3);
    // g_host outlives this test, so the answer goes back to its default for the tests that follow.
    g_host.answer = 0;
}

TEST_F(OlderProxy, InformationRecordsConvertBothWays)
{
    Open("OlderShell");
    MorvaMeterInfo meter;
    EXPECT_EQ(m_proxy->MetersGetInfo(1, meter), 0);
    EXPECT_STREQ(meter.m_name, "Older Out 1");
    EXPECT_EQ(m_proxy->GetPluginInfo_struct(MCFourCC("MInf"), &meter, 2), 0);
    EXPECT_STREQ(meter.m_name, "Older Meter 2");
    // A code with no known record is refused with -1.
    EXPECT_EQ(m_proxy->GetPluginInfo_struct(MCFourCC("what"), &meter, 0), -1);

    ProcessMemory::SProcessMemoryInfo memory;
    EXPECT_EQ(m_proxy->GetPluginInfo_struct(MCFourCC("PmRq"), &memory, 0), 0);
    EXPECT_EQ(memory.Value2, 0x22u);
    // An ASSERT, since the next line reads the second element.
    ASSERT_EQ(memory.ExternBuffers.size(), 2u);
    EXPECT_EQ(memory.ExternBuffers[1].Count, 2);
    EXPECT_STREQ(memory.Name.c_str(), "states");

    ProcessMemory::SDSPReqRes request;
    EXPECT_EQ(m_proxy->GetDSPResourcesReq(&request), 0);
    EXPECT_EQ(request.MaxSampleRate, 192000);
    ASSERT_EQ(request.externalBuffersNum, 2u);
    EXPECT_EQ(request.externalBuffers[1].Count, 11);

    std::vector<SControlInfoRecord> controls;
    // The claimed count is larger than what the child can deliver, so the list must end with the
    // records really read.
    m_module->SetBehaviour("info_u32:aCon", "5");
    EXPECT_EQ(m_proxy->GetControlInfoRecords(controls), 0);
    EXPECT_EQ(controls.size(), 3u);  // the child has three of the five

    MCFixedString<63> text;
    EXPECT_EQ(m_proxy->GetPluginInfo_MCFixedString(MCFourCC("algT"), text, 0), 0);
    EXPECT_STREQ(text.c_str(), "older:algT");
}

TEST_F(OlderProxy, ValuesReadAsText)
{
    Open("OlderShell");
    const struct {
        const char* text;
        // The default passed below is true, so "No" and "0" prove that the text was read. For "2"
        // and the empty text the expected value equals the default.
        bool read;
    } bools[] = {{"TRUE", true}, {"Yes", true}, {"1", true}, {"No", false}, {"0", false}, {"2", true}, {"", true}};
    for (const auto& c : bools) {
        m_module->SetBehaviour("value:flag", c.text);
        EXPECT_EQ(m_proxy->GetPluginValue_bool("flag", true), c.read) << c.text;
    }
    m_module->SetBehaviour("value:gain", "-2.5");
    EXPECT_EQ(m_proxy->GetPluginValue_double("gain", 1.0), -2.5);
    m_module->SetBehaviour("value:outputs:num", "6");
    EXPECT_EQ(m_proxy->GetPluginValue_int32_t("outputs:num", 2), 6);
    double state = 0;
    // The question is sent as a value name that holds the control index and the number with ten
    // decimals. Nothing is set for this name, so the call gives -25 and the state becomes -1.0.
    EXPECT_EQ(m_proxy->ControlRealWorldToState(-3, 0.5, &state), -25);
    EXPECT_EQ(state, -1.0);
    EXPECT_TRUE(HasLine(m_module->Journal(), "GetPluginValueStr GUI:control:realworld_to_state:-3:0.5000000000 1023"));
    // The key must match that name to the last decimal, or the child would not find the value.
    m_module->SetBehaviour("value:GUI:control:realworld_to_state:1:2.0000000000", "0.75");
    EXPECT_EQ(m_proxy->ControlRealWorldToState(1, 2.0, &state), 0);
    EXPECT_EQ(state, 0.75);
    // Binary reads are not served on this road, even for a name that has a text value.
    EXPECT_EQ(m_proxy->GetPluginValueBinary("gain", &state, sizeof state), -25);
}

TEST_F(OlderProxy, NothingAChildThrowsLeavesTheProxy)
{
    Open("OlderShell");
    for (const char* what : {"std", "7"}) {
        m_module->SetBehaviour("throw:SetControllerValue", what);
        m_module->SetBehaviour("throw:GetChunk", what);
        // An exception raised in the child comes out as kChildThrew, an ordinary return value, on
        // a plain call and on one that fills a block alike.
        EXPECT_EQ(m_proxy->SetControllerValue(0, 0.5), MCPluginInstanceProxy::kChildThrew);
        Utils::MCStMemObj chunk;
        EXPECT_EQ(m_proxy->GetChunk(MCFourCC("Ptch"), chunk, false), MCPluginInstanceProxy::kChildThrew);
        // The chunk was empty before the call and must not hold anything half read.
        EXPECT_EQ(chunk.Size(), 0u);
    }
}

TEST(OlderProxyBeforeAnInstance, LoadPluginChangesNothingAndTheShellIsNotCalled)
{
    const std::string path = ChildPath("OlderShell");
    MCMPAPI_1FuncPtrs table(path.c_str());
    ChildModule module(path);
    // Building the table has already initialised the shell; the journal is emptied so that it
    // shows the proxy's calls alone.
    module.Clear();
    MCPluginInstanceProxy_MPAPI_1 proxy;
    EXPECT_EQ(proxy.GetStateBits(), 0u);
    EXPECT_EQ(proxy.SetMPAPI_1FuncPtrs(&table), 0);
    EXPECT_EQ(proxy.GetStateBits(), uint32_t{MCPluginInstanceProxy::kStateLoaded});
    // SetMPAPI_1FuncPtrs has already set the loaded bit, so LoadPlugin succeeds without changing
    // the state.
    EXPECT_EQ(proxy.LoadPlugin(), 0);
    EXPECT_EQ(proxy.DeleteInstance(), 0);
    EXPECT_EQ(proxy.DoIdle(), 0);
    EXPECT_EQ(proxy.GetStateBits(), uint32_t{MCPluginInstanceProxy::kStateLoaded});
    // DeleteInstance and DoIdle answered 0 without an instance, and neither went to the shell.
    EXPECT_TRUE(module.Journal().empty());
    EXPECT_EQ(proxy.UnloadPlugin(), 0);
    EXPECT_FALSE(proxy.IsPluginLoaded());
}

// --- a shell that answers badly ---

TEST_F(OlderProxy, BadAnswersStayInsideTheirBuffersAndCounts)
{
    Open("OlderShellBad");
    MCFixedString<63> small;
    EXPECT_EQ(m_proxy->GetPluginInfo_MCFixedString(MCFourCC("sPTP"), small, 0), 0);
    // Two limits apply. The 63-character target is filled to its own capacity, while the
    // 4095-character one below stops at 2047, so a larger target does not bring in more text.
    EXPECT_EQ(small.Length(), 63u);
    MCFixedString<4095> large;
    EXPECT_EQ(m_proxy->GetPluginInfo_MCFixedString(MCFourCC("sPTP"), large, 0), 0);
    EXPECT_EQ(large.Length(), 2047u);
    EXPECT_EQ(std::strlen(large.c_str()), 2047u);

    MCFixedString<31> value;
    EXPECT_EQ(m_proxy->GetPluginValueStr("anything", value), 0);
    EXPECT_EQ(value.Length(), 31u);
    EXPECT_EQ(std::strlen(value.c_str()), 31u);

    MorvaMeterInfo meter;
    EXPECT_EQ(m_proxy->MetersGetInfo(0, meter), 0);
    EXPECT_EQ(std::strlen(meter.m_name), 63u);

    // 2^32 - 1 external buffers claimed, then a count grown behind the array.
    ProcessMemory::SProcessMemoryInfo memory;
    EXPECT_EQ(m_proxy->GetPluginInfo_struct(MCFourCC("PmRq"), &memory, 0), 0);
    // The claimed count is cut to the limit before it sizes the list; taken at its word, it would
    // ask for over four thousand million entries.
    EXPECT_EQ(memory.ExternBuffers.size(), kMaxMPAPI_1ExternalBuffers);
    ProcessMemory::SDSPReqRes request;
    EXPECT_EQ(m_proxy->GetDSPResourcesReq(&request), 0);
    EXPECT_EQ(request.externalBuffersNum, ProcessMemory::SDSPReqRes::kMaxExternBuffers);

    int32_t stems = 0;
    EXPECT_EQ(m_proxy->GetPluginInfo_int32_t(MCFourCC("istm"), stems, 0), 0);
    // The limit for stem counts holds for this shell's answer too.
    EXPECT_EQ(stems, 131);
}

}  // namespace
