// The plain matrix chainer's ports as the process code sees them (numbered
// when the instance is prepared for the hardware, moved by a host chainer
// through the exports) and its headless "Open" dialog.

#include <string>
#include <utility>
#include <vector>

#include "chainer/MatrixChainerALG.h"
#include "platform/morvalib/FileSystemDialogs.h"
#include "platform/morvalib/PluginViewManager.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
namespace PVM = mv::PluginViewManager;

using Port = std::pair<int32_t, int32_t>;  // channel, second word

// Copies the records into pairs, which can be compared as whole vectors and keep their values when
// the ports are moved later.
std::vector<Port> Ports(const mv::MCIOPortRecord* ports, uint32_t count)
{
    std::vector<Port> out;
    for (uint32_t i = 0; i < count; ++i)
        out.emplace_back(ports[i].m_channel, ports[i].m_stream_word);
    return out;
}

// Two main inputs, one side-chain input, two outputs.
class MatrixPorts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_rack.CreateResult(), 0); }
    // Reads the ports anew on each call, so a result shows the state at that moment.
    std::vector<Port> Inputs() { return Ports(m_rack.Alg().GetPointerToInputs(), m_rack.Alg().GetNumInputPorts()); }
    std::vector<Port> Outputs() { return Ports(m_rack.Alg().GetPointerToOutputs(), m_rack.Alg().GetNumOutputPorts()); }
    // The argument 1 adds the side-chain input; an instance made without it has two input ports,
    // as the test without a side chain checks.
    Instance m_rack{1};
};

TEST_F(MatrixPorts, PreparingForTheHardwareNumbersInputsThenOutputs)
{
    // The numbers run on without a gap: inputs 0 to 2, the side chain last, then outputs 3 and 4.
    // Creating the instance was enough to get them.
    EXPECT_EQ(Inputs(), (std::vector<Port>{{0, 16}, {1, 16}, {2, 16}}));
    EXPECT_EQ(Outputs(), (std::vector<Port>{{3, 16}, {4, 16}}));
}

TEST_F(MatrixPorts, AHostChainerMovesOnePortAndNothingOutOfRange)
{
    const mv::MShellExports& e = m_rack.E();
    // One call on one setter. The expected ports are read only when rc is 0, so the refused cases
    // leave them empty.
    struct Case {
        const char* what;
        // The type is taken from the export table, so the three offset setters fit the same field.
        decltype(e.MP_SetChainerInputsOffset) set;
        unsigned port;
        int32_t rc;
        std::vector<Port> inputs, outputs;
    };
    // Ports count within their own group: side chain 0 is input 2 of the whole list, and main
    // input 2 is refused although that entry exists. The 0xFFFFFFFF cases guard the range check
    // against wrapping: for the side chain, 2 + 0xFFFFFFFF is 1 in 32 bits, which would be a main
    // input.
    const Case cases[] = {
        {"main input 1", e.MP_SetChainerInputsOffset, 1, 0, {{0, 16}, {70, 16}, {2, 16}}, {{3, 16}, {4, 16}}},
        {"main input 2 is the side chain's", e.MP_SetChainerInputsOffset, 2, -1, {}, {}},
        {"side chain 0", e.MP_SetChainerSideChainOffset, 0, 0, {{0, 16}, {1, 16}, {70, 16}}, {{3, 16}, {4, 16}}},
        {"side chain 1", e.MP_SetChainerSideChainOffset, 1, -1, {}, {}},
        {"output 1", e.MP_SetChainerOutputsOffset, 1, 0, {{0, 16}, {1, 16}, {2, 16}}, {{3, 16}, {70, 16}}},
        {"output 2", e.MP_SetChainerOutputsOffset, 2, -1, {}, {}},
        {"output -1", e.MP_SetChainerOutputsOffset, 0xFFFFFFFFu, -1, {}, {}},
        {"side chain -1", e.MP_SetChainerSideChainOffset, 0xFFFFFFFFu, -1, {}, {}},
    };
    // Taken before any port is moved; a refused call has to leave exactly these.
    const std::vector<Port> numberedIn = Inputs(), numberedOut = Outputs();
    for (const Case& c : cases) {
        // Renumbers the ports, which removes the 70 left by the case before. Without it each
        // accepted move would show up in the cases that follow.
        static_cast<MatrixChainerALG&>(m_rack.Alg()).UpdateIOPorts();
        EXPECT_EQ(c.set(m_rack.I(), 70, c.port), c.rc) << c.what;
        EXPECT_EQ(Inputs(), c.rc == 0 ? c.inputs : numberedIn) << c.what;
        EXPECT_EQ(Outputs(), c.rc == 0 ? c.outputs : numberedOut) << c.what;
    }
}

TEST(MatrixPortsWithoutSideChain, TheSideChainOffsetIsRefused)
{
    Instance rack;
    ASSERT_EQ(rack.CreateResult(), 0);
    ASSERT_EQ(rack.Alg().GetNumInputPorts(), 2u);
    // Even side chain 0 is refused here, since it would lie behind the two main inputs, and the
    // last main input keeps its channel.
    EXPECT_EQ(rack.E().MP_SetChainerSideChainOffset(rack.I(), 9, 0), -1);
    EXPECT_EQ(rack.Alg().GetPointerToInputs()[1].m_channel, 1);
}

class OpenDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_rack.CreateResult(), 0);
        // Queued answers and recorded dialogs belong to the library and not to the instance, so
        // leftovers of an earlier test would be answered or counted here.
        PVM::ClearAnswers();
        mv::FM::ClearFileDialogs();
    }
    void TearDown() override { PVM::ClearAnswers(); }
    MatrixChainerALG& M() { return static_cast<MatrixChainerALG&>(m_rack.Alg()); }
    Instance m_rack;
};

TEST_F(OpenDialog, AsksForOneXMLFileInThePrimaryView)
{
    ASSERT_EQ(m_rack.E().MP_CreateGUI(m_rack.I()), 0);
    // Not a real view: the address only serves to recognise the pointer again in the dialog's
    // record.
    auto* view = reinterpret_cast<mv::MSPluginView*>(uintptr_t{0x5150});
    ASSERT_EQ(m_rack.E().MP_ActivateWindow(m_rack.I(), view), 0);
    // Queued before the call, because the headless dialog takes its answer from this queue.
    PVM::PushAnswerText("/presets/Warm Room.xml");
    mv::FM::MCStPath path;
    ASSERT_TRUE(M().BrowseForFile(path));
    EXPECT_STREQ(path.c_str(), "/presets/Warm Room.xml");

    const std::vector<mv::FM::MCFileDialogRecord> asked = mv::FM::GetFileDialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].m_view, view);
    EXPECT_EQ(asked[0].m_options, 1u | 4u);
    EXPECT_STREQ(asked[0].m_title.c_str(), "Open");
    ASSERT_EQ(asked[0].m_filters.size(), 1u);
    EXPECT_STREQ(asked[0].m_filters[0].description.c_str(), "XML files");
    EXPECT_STREQ(asked[0].m_filters[0].extension.c_str(), "xml");
    EXPECT_EQ(asked[0].m_filters[0].type, 0x3F3F3F3Fu);
    EXPECT_EQ(asked[0].m_filters[0].creator, mv::MCFourCC("Morv"));
}

// Anything but a usable path is no choice: false, the caller's path kept,
// and AskForFile answers -2.
TEST_F(OpenDialog, NoUsablePathChoosesNothing)
{
    // The queue step is a plain function pointer, which lambdas without captures convert to, so
    // that it can be run once for each of the two calls.
    struct Case {
        const char* what;
        void (*queue)();
    };
    // The long path has 1101 characters, the slash and 1100 letters. The last case queues nothing
    // at all.
    const Case cases[] = {
        {"cancel", [] { PVM::PushAnswerCancel(); }},
        {"value", [] { PVM::PushAnswerValue(1); }},
        {"empty text", [] { PVM::PushAnswerText(""); }},
        {"path longer than the native form", [] { PVM::PushAnswerText(("/" + std::string(1100, 'p')).c_str()); }},
        {"no answer", [] {}},
    };
    for (const Case& c : cases) {
        c.queue();
        mv::FM::MCStPath path("/kept.xml");
        EXPECT_FALSE(M().BrowseForFile(path)) << c.what;
        EXPECT_STREQ(path.c_str(), "/kept.xml") << c.what;
        // An unusable answer is still used up; otherwise the next dialog would receive it.
        EXPECT_EQ(PVM::GetPendingAnswerCount(), 0u) << c.what;
        // The first dialog has consumed the answer, so AskForFile needs one of its own.
        c.queue();
        EXPECT_EQ(M().AskForFile(), -2) << c.what;
    }
    PVM::PushAnswerText("/a.xml");
    EXPECT_EQ(M().AskForFile(), 0);
    // Five cases with two dialogs each and the successful one make 11: a dialog is recorded
    // whether or not it led to a choice.
    EXPECT_EQ(mv::FM::GetFileDialogs().size(), 2 * std::size(cases) + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment);
    return RUN_ALL_TESTS();
}
