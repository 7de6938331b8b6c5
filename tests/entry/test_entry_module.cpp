// The exports of the real Corvane3.so: its symbol table, the life cycle of an
// instance and of its GUI, and the forwards that guard their arguments.

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/MCPluginRedisReporter.h"
#include "platform/morvalib/cALGORITHM.h"
#include "tests/entry/EntryTestHost.h"

using namespace mvMorvaV14_0_83_84;
using EntryTest::ProductHost;
using MCEventData = PluginViewManager::MCEventData;
using BUFFER_HEADER = MPAPI_PROCESS_MEMORY::BUFFER_HEADER;

namespace {

// Runs nm on the module and collects the last word of each output line as a symbol name. The set
// drops duplicates and order, so it can be compared directly with the names of the export table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty set cannot equal the expected names, so a pipe that does not open makes the test
    // fail instead of passing unnoticed.
    if (pipe == nullptr)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        // The line end and trailing spaces have to go first. Otherwise the search for the last
        // space could stop at the end and give an empty name.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        const size_t space = text.rfind(' ');
        // A line such as "0000000000001000 T MP_Ping" gives "MP_Ping". A line without a space is
        // taken whole.
        names.insert(space == std::string::npos ? text : text.substr(space + 1));
    }
    ::pclose(pipe);
    return names;
}

// Compares in both directions: an export missing from the module fails, and so does a symbol that
// leaks out of it without being listed.
TEST(EntryModule, DynamicSymbolsAreExactlyTheProductExports)
{
    std::set<std::string> expected;
    // Entries without the product flag are left out of the expected set, so the module must not
    // export them either.
    for (const auto& entry : MPExports::kNames)
        if (entry.flags & kMPExportProduct)
            expected.insert(entry.name);
    // Pins the table itself. A flag lost or a name listed twice would make this set smaller, which
    // is reported here before the module is looked at. Whoever adds or removes a product export
    // has to change this number.
    ASSERT_EQ(expected.size(), 104u);
    EXPECT_EQ(DefinedDynamicSymbols(MORVA_PRODUCT_MODULE), expected);
}

// Walks one record through create, refused second create, delete, repeated delete and create
// again. Each step relies on the state the one before left in the record.
TEST(EntryModule, CreateDeleteDeleteAnswersZeroAndEmptiesTheRecord)
{
    ProductHost host;
    ASSERT_TRUE(host.Loaded());
    PluginInstance& inst = host.Instance();
    ASSERT_EQ(host.E().MP_CreateInstance(inst), 0);
    ASSERT_NE(inst.m_algorithm, nullptr);
    ASSERT_NE(inst.m_reporter, nullptr);
    EXPECT_TRUE(RM::IsAttached(inst.m_alg_resources));
    // The reporter and the algorithm point at each other, and both links must be in place as soon
    // as creation returns.
    EXPECT_EQ(inst.m_reporter->get_alg(), inst.m_algorithm);
    EXPECT_EQ(inst.m_algorithm->GetReporter(), inst.m_reporter);
    // A second create on a live record keeps the first instance.
    cALGORITHM* first = inst.m_algorithm;
    // Only the sign of the code is checked. What matters is that the record still names the first
    // algorithm, which would otherwise be lost with nothing left to delete it.
    EXPECT_LT(host.E().MP_CreateInstance(inst), 0);
    EXPECT_EQ(inst.m_algorithm, first);

    EXPECT_EQ(host.E().MP_DeleteInstance(inst), 0);
    EXPECT_EQ(inst.m_algorithm, nullptr);
    EXPECT_EQ(inst.m_reporter, nullptr);
    EXPECT_EQ(inst.m_alg_resources, nullptr);
    // The first delete cleared the pointers, so this one finds nothing to do and still answers 0.
    // Hosts may therefore delete twice.
    EXPECT_EQ(host.E().MP_DeleteInstance(inst), 0);
    // And the record can carry a new instance.
    EXPECT_EQ(host.E().MP_CreateInstance(inst), 0);
}

TEST(EntryModule, CreateWithoutResourceSourceFailsAndLeavesTheRecordEmpty)
{
    ProductHost host;
    ASSERT_TRUE(host.Loaded());
    PluginInstance& inst = host.Instance();
    // The host has filled in the source, so it is taken away again before creation. The error must
    // be the resource code itself, and all three pointers must stay null.
    inst.m_resource_source = nullptr;
    EXPECT_EQ(host.E().MP_CreateInstance(inst), RM::kResNotAttached);
    EXPECT_EQ(inst.m_algorithm, nullptr);
    EXPECT_EQ(inst.m_reporter, nullptr);
    EXPECT_EQ(inst.m_alg_resources, nullptr);
}

// Each test gets its own loaded module and a live instance without a GUI. Tests that need a GUI
// create it themselves.
class EntryInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Loaded());
        // Must be set before creation. It gives the instance 2 inputs, 3 outputs and 1 side chain,
        // the counts that the chainer offset test builds on.
        inst().m_component_info.m_proc_code_desc = {2, 3, 1, 0};
        ASSERT_EQ(e().MP_CreateInstance(inst()), 0);
    }
    const MShellExports& e() const { return host.E(); }
    PluginInstance& inst() { return host.Instance(); }
    // Valid only while the instance lives: after MP_DeleteInstance the pointer in the record is
    // null and must not be followed.
    cALGORITHM& alg() { return *inst().m_algorithm; }

    ProductHost host{MCFourCC("CTst")};  // a code of no layout: the ports are the record's
};

TEST_F(EntryInstance, ActiveSetupTypeFollowsTheSetupSet)
{
    MCFourCC code;
    // B is set first and A afterwards, so that each reading has to follow a real change and not a
    // value that was there from the start.
    ASSERT_EQ(e().MP_SetActiveSetupType(inst(), MCFourCC("setB")), 0);
    ASSERT_EQ(e().MP_GetActiveSetupType(inst(), &code), 0);
    EXPECT_EQ(code, MCFourCC("setB"));
    ASSERT_EQ(e().MP_SetActiveSetupType(inst(), MCFourCC("setA")), 0);
    ASSERT_EQ(e().MP_GetActiveSetupType(inst(), &code), 0);
    EXPECT_EQ(code, MCFourCC("setA"));
    // Another code asks for setup -1, which the framework refuses: A stays.
    EXPECT_EQ(e().MP_SetActiveSetupType(inst(), MCFourCC("setC")), 0);
    // A was the last setup accepted, so it is still active although the call with the unknown code
    // answered 0.
    EXPECT_EQ(alg().GetActiveSetup(), kSetupA);
}

TEST_F(EntryInstance, ChainerPortOffsetsFollowThePortCounts)
{
    // The three exports share one signature, so a single function type holds them all. The last
    // valid offset is the port count less one: 1 for 2 inputs, 2 for 3 outputs and 0 for 1 side
    // chain.
    struct Case {
        const char* port;
        MPExports::MP_SetChainerInputsOffset_t* set;
        unsigned lastValid;
    };
    const Case cases[] = {
        {"input", e().MP_SetChainerInputsOffset, 1},
        {"output", e().MP_SetChainerOutputsOffset, 2},
        {"side chain", e().MP_SetChainerSideChainOffset, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(inst(), 7, 0), 0) << c.port;
        EXPECT_EQ(c.set(inst(), 7, c.lastValid), 0) << c.port;
        EXPECT_EQ(c.set(inst(), 7, c.lastValid + 1), -1) << c.port;
        // The largest unsigned value catches a bounds check that adds one to the offset: the sum
        // would wrap to 0 and look valid.
        EXPECT_EQ(c.set(inst(), 7, 0xFFFFFFFFu), -1) << c.port;
    }
}

TEST_F(EntryInstance, SetChunkReadsExactlyTheBytesGiven)
{
    Utils::MCStMemObj chunk;
    ASSERT_EQ(e().MP_GetChunk(inst(), 0, chunk, false), 0);
    ASSERT_GT(chunk.Size(), 0u);
    // The chunk followed by bytes that are not part of it, and no NUL.
    std::vector<uint8_t> bytes(chunk.Data(), chunk.Data() + chunk.Size());
    // If the reader went on past the given size, this unclosed element and loose text would spoil
    // the XML. There is no NUL to stop it either.
    bytes.insert(bytes.end(), {'<', 'x', '>', 'g', 'a', 'r', 'b'});
    // Passes the size of the chunk, not of the vector, so the seven extra bytes lie just behind
    // the range the export may read.
    EXPECT_EQ(e().MP_SetChunk(inst(), 0, Utils::MCStConstMemObj(bytes.data(), chunk.Size())), 0);
    // The same buffer cut short is not a chunk, whatever follows the cut.
    EXPECT_NE(e().MP_SetChunk(inst(), 0, Utils::MCStConstMemObj(bytes.data(), chunk.Size() / 2)), 0);
    // A null pointer with a size of 4 is refused with -1 before anything is read through it.
    EXPECT_EQ(e().MP_SetChunk(inst(), 0, Utils::MCStConstMemObj(nullptr, 4)), -1);
}

// A rack state with elements nested past what either XML reader takes is
// not XML, in both back-ends, and leaves the state as it was.
TEST_F(EntryInstance, RackStateNestedTooDeepIsRefused)
{
    // Reads the state afresh as text on each call, so two results can be compared to see whether a
    // refused chunk changed anything.
    auto chunkText = [&] {
        Utils::MCStMemObj chunk;
        EXPECT_EQ(e().MP_GetChunk(inst(), 0, chunk, false), 0);
        return std::string(reinterpret_cast<const char*>(chunk.Data()), chunk.Size());
    };
    // Puts a chain of nested elements into a valid chunk. With depth 2, "<r></r>" becomes
    // "<r><a><a></a></a></r>", so nothing but the depth can be the reason for a refusal.
    auto setWithNesting = [&](const std::string& text, size_t depth) {
        std::string nested;
        for (size_t i = 0; i < depth; ++i)
            nested += "<a>";
        for (size_t i = 0; i < depth; ++i)
            nested += "</a>";
        // The last closing tag belongs to the root element, so inserting in front of it makes the
        // chain a child of the root.
        const size_t end = text.rfind("</");
        const std::string deep = text.substr(0, end) + nested + text.substr(end);
        return e().MP_SetChunk(inst(), 0, Utils::MCStConstMemObj(deep.data(), deep.size()));
    };
    // Both back-ends have to draw the line at the same depth, so that a chunk accepted by one is
    // not refused by the other.
    for (const auto backEnd : {cALGORITHM::EChunkXMLBackEnd::kPugiXML, cALGORITHM::EChunkXMLBackEnd::kDOM}) {
        alg().SetChunkXMLBackEnd(backEnd);
        // Below the root element, 511 levels are the deepest taken.
        EXPECT_EQ(setWithNesting(chunkText(), 511), 0);
        // Read after the accepted chunk, so the comparison below concerns the refused ones alone.
        const std::string before = chunkText();
        // The first depth refused, one more than the 511 accepted above. The depth of 100000 that
        // follows must end in the same code and not in a stack overflow.
        EXPECT_EQ(setWithNesting(before, 512), cALGORITHM::kChunkNotXML);
        EXPECT_EQ(setWithNesting(before, 100000), cALGORITHM::kChunkNotXML);
        EXPECT_EQ(chunkText(), before);
    }
}

// The lock belongs to the thread that took it. An unlock from elsewhere answers 0 but must not let
// a third thread in while the holder is still working.
TEST_F(EntryInstance, ProcessLockReleaseFromAnotherThreadChangesNothing)
{
    mvThread::ThreadMutexInited* semaphore = alg().GetProcessSemaphoreIDPtr();
    ASSERT_EQ(e().MP_ProcessFunctionLock(inst(), true), 0);
    // Joined at once, so the foreign release has finished before the lock is probed.
    std::thread([&] { EXPECT_EQ(e().MP_ProcessFunctionLock(inst(), false), 0); }).join();
    // Starts as true, the opposite of what is expected, so the check below passes only if the
    // probe has run and was turned away.
    bool takenElsewhere = true;
    // The probe runs in a thread of its own because the question is whether others are kept out,
    // which the holder cannot find out by trying itself.
    std::thread([&] {
        takenElsewhere = semaphore->tryobtain();
        // A probe that got the lock gives it back in the same thread, since it would otherwise end
        // while still holding it.
        if (takenElsewhere)
            semaphore->release();
    }).join();
    EXPECT_FALSE(takenElsewhere);
    // Now the holder itself releases, and the same probe must succeed. This shows that the earlier
    // refusal came from the lock still being held.
    ASSERT_EQ(e().MP_ProcessFunctionLock(inst(), false), 0);
    std::thread([&] {
        takenElsewhere = semaphore->tryobtain();
        if (takenElsewhere)
            semaphore->release();
    }).join();
    EXPECT_TRUE(takenElsewhere);
}

TEST_F(EntryInstance, SampleRateBypassAndActivityChangeOnlyWhenDifferent)
{
    // Asks for the rate already set, which must be accepted as a request that changes nothing.
    EXPECT_EQ(e().MP_ChangeSampleRate(inst(), static_cast<int>(alg().GetSampleRate())), 0);
    EXPECT_EQ(e().MP_ChangeSampleRate(inst(), 96000), 0);
    EXPECT_EQ(alg().GetSampleRate(), 96000u);
    // A negative rate is refused, and the check after it shows that the 96000 set before is kept
    // and not replaced by a converted value.
    EXPECT_EQ(e().MP_ChangeSampleRate(inst(), -44100), -1);
    EXPECT_EQ(alg().GetSampleRate(), 96000u);
    EXPECT_EQ(e().MP_SetBypass(inst(), true), 0);
    EXPECT_TRUE(alg().GetBypass());
    EXPECT_EQ(e().MP_SetBypass(inst(), true), 0);
    EXPECT_EQ(e().MP_SetProcessActive(inst(), true), 0);
    EXPECT_TRUE(alg().GetProcessActive());
    EXPECT_EQ(e().MP_SetPluginInfo_double(inst(), 1, 2.0, 3), -25);
    // Starts at a value other than 0, so the 0 checked below shows that the export clears the size
    // even though it answers -1.
    size_t size = 77;
    EXPECT_EQ(e().MP_GetNSProcessSize(inst(), kProcessorX86, kOSLinux, &size), -1);
    EXPECT_EQ(size, 0u);
}

// Follows a GUI from creation through initialisation and replacement to disposal, and checks on
// the way what the exports do with a null or unknown GUI name.
TEST_F(EntryInstance, GuiLifeCycle)
{
    ASSERT_EQ(e().MP_CreateGUI(inst()), 0);
    CStandardGUI_X* first = alg().GetGUIPtr("Primary");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName().c_str(), "Primary");
    EXPECT_EQ(e().MP_InitGUI(inst(), true), 0);
    // Creation alone only makes the object known by name. It must count as loaded once MP_InitGUI
    // has returned.
    EXPECT_TRUE(first->IsGuiLoaded());

    MURect<short> rect;
    EXPECT_EQ(e().MP_GetViewRectForGui(inst(), nullptr, &rect), 0);
    EXPECT_EQ(e().MP_ActivateWindowForGui(inst(), "NoSuchGUI", nullptr), 0);
    EXPECT_EQ(e().MP_DeactivateWindowForGui(inst(), "NoSuchGUI"), 0);
    EXPECT_EQ(e().MP_DeactivateWindowForGui(inst(), nullptr), 0);
    // An unknown name is answered with the drawing of the primary GUI. Only the sizes are
    // compared, not the bytes.
    Utils::MCStMemObj primary, fallback;
    EXPECT_EQ(e().MP_GetDrawInstructions(inst(), primary), 0);
    EXPECT_EQ(e().MP_GetDrawInstructionsForGui(inst(), "NoSuchGUI", fallback), 0);
    EXPECT_EQ(fallback.Size(), primary.Size());

    // A second GUI replaces the first.
    ASSERT_EQ(e().MP_CreateGUI(inst()), 0);
    // From here on the pointer in first must not be used, because the second creation has replaced
    // that GUI.
    EXPECT_EQ(e().MP_InitGUI(inst(), false), 0);
    // Exactly one name remains: the replaced GUI is gone and not listed beside the new one.
    EXPECT_EQ(alg().GetGUINames(), std::vector<std::string>{"Primary"});
    EXPECT_EQ(e().MP_DisposeGUI(inst()), 0);
    EXPECT_EQ(alg().GetGUIPtr("Primary"), nullptr);
    // Disposal has to clear the resource pointer in the record as well as remove the GUI from the
    // algorithm.
    EXPECT_EQ(inst().m_gui_resources, nullptr);
}

// A host may delete the instance without disposing the GUI first. The deletion then has to do
// both, and leave neither the GUI's resources attached nor a pointer to them in the record.
TEST_F(EntryInstance, DeleteWithAGuiAliveDisposesItAndItsResources)
{
    ASSERT_EQ(e().MP_CreateGUI(inst()), 0);
    ASSERT_EQ(e().MP_InitGUI(inst(), true), 0);
    // Kept in a local because deletion clears the field in the record, and the check afterwards
    // still needs to ask about the same resources.
    const MTResContainerType* guiResources = inst().m_gui_resources;
    ASSERT_TRUE(RM::IsAttached(guiResources));
    EXPECT_EQ(e().MP_DeleteInstance(inst()), 0);
    EXPECT_EQ(inst().m_gui_resources, nullptr);
    EXPECT_FALSE(RM::IsAttached(guiResources));
    EXPECT_EQ(inst().m_algorithm, nullptr);
}

// Every export that reaches the algorithm or a GUI on a record that has none.
TEST(EntryModule, ExportsWithoutAlgorithmOrGuiAnswerMinusOne)
{
    // MP_CreateInstance is deliberately not called yet, so the record has a resource source but
    // neither algorithm nor GUI.
    ProductHost host;
    ASSERT_TRUE(host.Loaded());
    const MShellExports& e = host.E();
    PluginInstance& inst = host.Instance();
    MCEventData event;
    bool handled = false;
    double state = 0;
    char text[16];
    // The name export takes the address of a pointer. Giving it a real buffer makes the missing
    // algorithm the reason for the -1, not a null argument.
    char* textPtr = text;
    size_t size = 0;
    unsigned count = 0;
    MCFourCC code;
    MURect<short> rect;
    Utils::MCStMemObj mem;
    MCFixedString<63> fixed;
    BUFFER_HEADER* chain = nullptr;
    MorvaMeterInfo meterInfo;
    mvMIDI::MorvaMidiEvent midi;
    int buffer[4] = {};
    bool flag = false;
    int ivalue = 0;
    // The calls capture the locals above by reference and run only in the loop below, so those
    // variables must stay in scope until then. The name beside each call tells which export
    // failed. A new export that reaches the algorithm or a GUI belongs in this list.
    const std::vector<std::pair<const char*, std::function<int32_t()>>> calls = {
        {"SetControllerValue", [&] { return e.MP_SetControllerValue(inst, 0, 0.5); }},
        {"GetControlState", [&] { return e.MP_GetControlState(inst, 0, state); }},
        {"GetControlNameOfLength", [&] { return e.MP_GetControlNameOfLength(inst, 0, 16, &textPtr); }},
        {"TranslateController", [&] { return e.MP_TranslateController(inst, 0, 0.5, text, 16); }},
        {"SetAutomationRefCons", [&] { return e.MP_SetAutomationRefCons(inst, 0, 1, 2); }},
        {"GetParamState", [&] { return e.MP_GetParamState(inst, 0, &state); }},
        {"GetParamValueString", [&] { return e.MP_GetParamValueString(inst, 0, fixed); }},
        {"UpdatePar", [&] { return e.MP_UpdatePar(inst, 0, 1, &chain); }},
        {"SetControlHighlightInfo", [&] { return e.MP_SetControlHighlightInfo(inst, 0, true, true); }},
        {"InitAlg", [&] { return e.MP_InitAlg(inst); }},
        {"InitAlgToHardware", [&] { return e.MP_InitAlgToHardware(inst, nullptr, 0, 48000); }},
        {"InitInstanceData", [&] { return e.MP_InitInstanceData(inst); }},
        {"UpdateAlg", [&] { return e.MP_UpdateAlg(inst); }},
        {"UpdateAlgBuf", [&] { return e.MP_UpdateAlgBuf(inst, &chain); }},
        {"ResetAudioBuffers", [&] { return e.MP_ResetAudioBuffers(inst); }},
        {"DoIdleAlg", [&] { return e.MP_DoIdleAlg(inst); }},
        {"CallProcessSideAlloc", [&] { return e.MP_CallProcessSideAlloc(inst); }},
        {"ChangeSampleRate", [&] { return e.MP_ChangeSampleRate(inst, 44100); }},
        {"SetBypass", [&] { return e.MP_SetBypass(inst, true); }},
        {"SetMute", [&] { return e.MP_SetMute(inst, true); }},
        {"SetProcessActive", [&] { return e.MP_SetProcessActive(inst, true); }},
        {"TransportChange", [&] { return e.MP_TransportChange(inst, true, false, 0, 0); }},
        {"ProcessMidi", [&] { return e.MP_ProcessMidi(inst, midi); }},
        {"PreScan", [&] { return e.MP_PreScan(inst, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr); }},
        {"LocateDSP", [&] { return e.MP_LocateDSP(inst, nullptr, nullptr, nullptr); }},
        {"GetNSProcessSize", [&] { return e.MP_GetNSProcessSize(inst, kProcessorX86, kOSLinux, &size); }},
        {"RetrieveNSProcessCode", [&] { return e.MP_RetrieveNSProcessCode(inst, kProcessorX86, kOSLinux, text); }},
        {"ProcessFunctionLock", [&] { return e.MP_ProcessFunctionLock(inst, true); }},
        {"SetChainerInputsOffset", [&] { return e.MP_SetChainerInputsOffset(inst, 0, 0); }},
        {"SetChainerOutputsOffset", [&] { return e.MP_SetChainerOutputsOffset(inst, 0, 0); }},
        {"SetChainerSideChainOffset", [&] { return e.MP_SetChainerSideChainOffset(inst, 0, 0); }},
        {"GetEqCurveData", [&] { return e.MP_GetEqCurveData(inst, nullptr, 0, nullptr); }},
        {"CopySetup", [&] { return e.MP_CopySetup(inst); }},
        {"GetActiveSetupType", [&] { return e.MP_GetActiveSetupType(inst, &code); }},
        {"SetActiveSetupType", [&] { return e.MP_SetActiveSetupType(inst, MCFourCC("setB")); }},
        {"GetChunk", [&] { return e.MP_GetChunk(inst, 0, mem, false); }},
        {"GetChunkSize", [&] { return e.MP_GetChunkSize(inst, &size, false, 0); }},
        {"GetNumChunks", [&] { return e.MP_GetNumChunks(inst, &count); }},
        {"SetChunk", [&] { return e.MP_SetChunk(inst, 0, Utils::MCStConstMemObj("<a/>", 4)); }},
        {"LoadFromBuffer", [&] { return e.MP_LoadFromBuffer(inst, buffer, MCFourCC("setA"), 4); }},
        {"MetersGetInfo", [&] { return e.MP_MetersGetInfo(inst, 0, meterInfo); }},
        {"MetersGetValue", [&] { return e.MP_MetersGetValue(inst, 0, &state, &ivalue); }},
        {"MetersReadFromDSP", [&] { return e.MP_MetersReadFromDSP(inst); }},
        {"MetersResetClip", [&] { return e.MP_MetersResetClip(inst, 0); }},
        {"ReadMetersReceive", [&] { return e.MP_ReadMetersReceive(inst); }},
        {"ReadMetersSend", [&] { return e.MP_ReadMetersSend(inst, &chain); }},
        {"GetPluginInfo_bool", [&] { return e.MP_GetPluginInfo_bool(inst, 1, flag, 0); }},
        {"SetPluginInfo_c_str", [&] { return e.MP_SetPluginInfo_c_str(inst, 1, "x", 0); }},
        {"GetPluginValueStr", [&] { return e.MP_GetPluginValueStr(inst, "key", fixed); }},
        {"SetPluginValueStr", [&] { return e.MP_SetPluginValueStr(inst, "key", "v"); }},
        {"CreateGUI", [&] { return e.MP_CreateGUI(inst); }},
        {"InitGUI", [&] { return e.MP_InitGUI(inst, true); }},
        {"DisposeGUI", [&] { return e.MP_DisposeGUI(inst); }},
        {"CreateAdditionalGUIs", [&] { return e.MP_CreateAdditionalGUIs(inst); }},
        {"DisposeAdditionalGUIs", [&] { return e.MP_DisposeAdditionalGUIs(inst); }},
        {"ActivateWindow", [&] { return e.MP_ActivateWindow(inst, nullptr); }},
        {"DoMouseDown", [&] { return e.MP_DoMouseDown(inst, &event); }},
        {"DoKeyUpForGui", [&] { return e.MP_DoKeyUpForGui(inst, "Primary", &event, handled); }},
        {"GetDrawInstructions", [&] { return e.MP_GetDrawInstructions(inst, mem); }},
        {"GetGraphDataAsGraphicStream", [&] { return e.MP_GetGraphDataAsGraphicStream(inst, mem); }},
        {"GetViewRect", [&] { return e.MP_GetViewRect(inst, &rect); }},
        {"SetControllerValueFromText", [&] { return e.MP_SetControllerValueFromText(inst, 0, "1", &flag); }},
        {"DragDropMove", [&] { return e.MP_DragDropMove(inst, &event); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), -1) << name;
    // The text commands are the exception: they answer 0 even without an algorithm, so they are
    // checked apart from the list.
    EXPECT_EQ(e.MP_TextCommand(inst, "command: x"), 0);
    EXPECT_EQ(e.MP_TextCommandWithReply(inst, "command: x", &mem), 0);

    // With an algorithm but no GUI: the GUI exports fail, activation answers 0.
    ASSERT_EQ(e.MP_CreateInstance(inst), 0);
    // Same record, now with an algorithm, so the -1 has to come from the missing GUI. MP_CreateGUI
    // is not in this list because here it has what it needs.
    const std::vector<std::pair<const char*, std::function<int32_t()>>> guiCalls = {
        {"InitGUI", [&] { return e.MP_InitGUI(inst, false); }},
        {"ClearTouchEventsMap", [&] { return e.MP_ClearTouchEventsMap(inst); }},
        {"DoKeyDown", [&] { return e.MP_DoKeyDown(inst, &event, handled); }},
        {"DoKeyUp", [&] { return e.MP_DoKeyUp(inst, &event, handled); }},
        {"DoMouseDown", [&] { return e.MP_DoMouseDown(inst, &event); }},
        {"DoMouseMove", [&] { return e.MP_DoMouseMove(inst, &event); }},
        {"DoMouseUp", [&] { return e.MP_DoMouseUp(inst, &event); }},
        {"DoMouseWheelForGui", [&] { return e.MP_DoMouseWheelForGui(inst, "Primary", &event); }},
        {"DoTouch", [&] { return e.MP_DoTouch(inst, mem, handled); }},
        {"GetViewRect", [&] { return e.MP_GetViewRect(inst, &rect); }},
        {"DragDropStart", [&] { return e.MP_DragDropStart(inst, &event); }},
        {"DragDropStop", [&] { return e.MP_DragDropStop(inst, &event); }},
        {"GetDrawInstructions", [&] { return e.MP_GetDrawInstructions(inst, mem); }},
        {"GetDrawInstructionsForGui", [&] { return e.MP_GetDrawInstructionsForGui(inst, "X", mem); }},
        {"GetDrawInstructionsForControl", [&] { return e.MP_GetDrawInstructionsForControl(inst, 0, mem); }},
        {"SetControllerValueFromText", [&] { return e.MP_SetControllerValueFromText(inst, 0, "1", &flag); }},
    };
    for (const auto& [name, call] : guiCalls)
        EXPECT_EQ(call(), -1) << name;
    // Activating or deactivating a window that does not exist counts as done. Before the instance
    // was created, MP_ActivateWindow answered -1.
    EXPECT_EQ(e.MP_ActivateWindow(inst, nullptr), 0);
    EXPECT_EQ(e.MP_DeactivateWindow(inst), 0);
}

TEST_F(EntryInstance, NullOutPointersAndNullEventsAreRefused)
{
    // With the instance and its GUI both in place, neither can be the cause of a -1. What is left
    // is the null pointer or the length passed in each call.
    ASSERT_EQ(e().MP_CreateGUI(inst()), 0);
    ASSERT_EQ(e().MP_InitGUI(inst(), true), 0);
    // For the export that takes a pointer to a pointer, both levels are tried: no pointer at all,
    // and a pointer to this null one.
    char* noBuffer = nullptr;
    // Passed with the lengths 0 and -3. The content is checked at the end to show that the buffer
    // was left alone.
    char text[8] = "keep";
    bool handled = false;
    const std::vector<std::pair<const char*, std::function<int32_t()>>> calls = {
        {"GetParamState", [&] { return e().MP_GetParamState(inst(), 0, nullptr); }},
        {"UpdatePar", [&] { return e().MP_UpdatePar(inst(), 0, 1, nullptr); }},
        {"UpdateAlgBuf", [&] { return e().MP_UpdateAlgBuf(inst(), nullptr); }},
        {"ReadMetersSend", [&] { return e().MP_ReadMetersSend(inst(), nullptr); }},
        {"GetNSProcessSize", [&] { return e().MP_GetNSProcessSize(inst(), kProcessorX86, kOSLinux, nullptr); }},
        {"GetNumChunks", [&] { return e().MP_GetNumChunks(inst(), nullptr); }},
        {"GetChunkSize", [&] { return e().MP_GetChunkSize(inst(), nullptr, false, 0); }},
        {"GetActiveSetupType", [&] { return e().MP_GetActiveSetupType(inst(), nullptr); }},
        {"GetControlNameOfLength", [&] { return e().MP_GetControlNameOfLength(inst(), 0, 8, nullptr); }},
        {"GetControlNameOfLength *", [&] { return e().MP_GetControlNameOfLength(inst(), 0, 8, &noBuffer); }},
        {"TranslateController", [&] { return e().MP_TranslateController(inst(), 0, 0.5, nullptr, 8); }},
        {"RetrieveNSProcessCode",
         [&] { return e().MP_RetrieveNSProcessCode(inst(), kProcessorX86, kOSLinux, nullptr); }},
        {"LoadFromBuffer", [&] { return e().MP_LoadFromBuffer(inst(), nullptr, MCFourCC("setA"), 4); }},
        {"GetEqCurveData", [&] { return e().MP_GetEqCurveData(inst(), nullptr, 4, nullptr); }},
        {"GetPluginInfo_struct", [&] { return e().MP_GetPluginInfo_struct(inst(), 1, nullptr, 0); }},
        {"SetPluginValueStr", [&] { return e().MP_SetPluginValueStr(inst(), nullptr, "v"); }},
        {"SetPluginValueBinary", [&] { return e().MP_SetPluginValueBinary(inst(), "k", nullptr, 4); }},
        {"GetPluginValueBinary", [&] { return e().MP_GetPluginValueBinary(inst(), "k", nullptr, 4); }},
        {"GetViewRect", [&] { return e().MP_GetViewRect(inst(), nullptr); }},
        {"SetControllerValueFromText", [&] { return e().MP_SetControllerValueFromText(inst(), 0, "1", nullptr); }},
        {"DoMouseDown", [&] { return e().MP_DoMouseDown(inst(), nullptr); }},
        {"DoKeyDown", [&] { return e().MP_DoKeyDown(inst(), nullptr, handled); }},
        {"DoMouseWheel", [&] { return e().MP_DoMouseWheel(inst(), nullptr); }},
        {"DragDropMove", [&] { return e().MP_DragDropMove(inst(), nullptr); }},
        // A buffer of no bytes gets nothing.
        {"TranslateController 0", [&] { return e().MP_TranslateController(inst(), 0, 0.5, text, 0); }},
        {"GetControlNameOfLength 0",
         [&] {
             // The export receives the address of this pointer, and text is an array with no
             // pointer of its own to hand over.
             char* p = text;
             return e().MP_GetControlNameOfLength(inst(), 0, 0, &p);
         }},
        {"GetControlNameOfLength -3",
         [&] {
             // A negative length converted to an unsigned size would become huge, so it has to be
             // refused before any such conversion.
             char* p = text;
             return e().MP_GetControlNameOfLength(inst(), 0, -3, &p);
         }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), -1) << name;
    // Even a lone NUL written to a buffer of no bytes would show here, as it would turn "keep"
    // into the empty text.
    EXPECT_STREQ(text, "keep");
}

}  // namespace
