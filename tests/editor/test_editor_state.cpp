// The editor state: dynamic controls on template parameters, kept in the rack
// state through both XML back-ends, and what a hostile state cannot do.

#include <pugixml.hpp>

#include "platform/morvalib/PluginViewManager.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;

namespace {

// A toggle with three named states and one flag, a knob of -24 .. 12 dB
// reset to 6 dB, and a meter without flags.
const std::string kControls =
    Control("Mode A", 40, 0,
            "<Flags><ControlFlag3/></Flags><ToggleParamValues><ToggleParamValue>Low</ToggleParamValue>"
            "<ToggleParamValue>Mid</ToggleParamValue><ToggleParamValue>High</ToggleParamValue></ToggleParamValues>"
            "<ControlPosition>100,200</ControlPosition>") +
    Control("Trim A", 41, 1,
            "<ParamResetValue>6</ParamResetValue><ControlRange>-24,12</ControlRange>"
            "<ControlPosition>-30,40</ControlPosition>") +
    Control("Meter A", 42, 100, "<ControlRange>0,1000</ControlRange><ControlPosition>5,6</ControlPosition>");

// Two slots in one setup. The slot counts below rest on this: 2 in the loaded rack, and 4 in a
// text that holds the rack once for each of two setups.
const std::string kRack = Slot("ChildFull", "CFul") + Slot("ChildMinimal", "CMin", "0,0|0,1");

// Each TEST_P on this fixture runs once per XML back-end with a fresh m_a. Inside a test a bare
// GetParam() is the back-end under test, while GetParam(40) on an editor looks up a parameter.
class EditorState : public ::testing::TestWithParam<mv::cALGORITHM::EChunkXMLBackEnd> {
protected:
    void SetUp() override
    {
        PVM::ClearAlerts();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
        // instance that was not created.
        ASSERT_EQ(m_a.CreateResult(), 0);
        m_a.Alg().SetChunkXMLBackEnd(GetParam());
    }
    Instance m_a;
};

}  // namespace

TEST(EditorConstruction, StartsWithNothingInEditAndTheEditorOn)
{
    Instance i;
    ASSERT_EQ(i.CreateResult(), 0);
    Artist_Editor2Alg& e = Editor(i);
    EXPECT_TRUE(e.IsEditorEnabled());
    EXPECT_STREQ(e.GetCurrentControlInEdit().c_str(), "NO CONTROL");
    EXPECT_EQ(e.GetCurrentSlotInEdit(), 0);
    EXPECT_EQ(e.GetHighestTemplateParam(), 30);
    EXPECT_EQ(e.GetSecondaryGUI(), nullptr);
    EXPECT_TRUE(e.GetDynamicControls().empty());
    // Numbers up to 30 belong to the template itself, so the search for a free one starts at 31.
    EXPECT_EQ(e.FindFreeTemplateParam(), 31);
}

TEST_P(EditorState, DynamicControlsRoundTripByteIdentically)
{
    // The windows must be open before the chunk is set. With no window the same chunk loads its
    // rack but makes no controls.
    OpenWindows(m_a);
    ASSERT_EQ(SetChunk(m_a, Chunk(kRack + kControls + "<CurrentControlInEdit>Gain</CurrentControlInEdit>")), 0);
    Artist_Editor2Alg& a = Editor(m_a);
    ASSERT_EQ(a.GetDynamicControls().size(), 3u);
    ASSERT_EQ(a.GetNumSlots(), 2u);
    EXPECT_STREQ(a.GetCurrentControlInEdit().c_str(), "Gain");

    const mv::sCONTROL_PARAM* toggle = a.GetParam(40);
    // The number of states comes from the number of names: three ToggleParamValue elements give a
    // toggle of 3. The same control is later written with the range "0,2", its first and last
    // state index.
    EXPECT_EQ(toggle->GetScaleToggle(), 3);
    EXPECT_EQ(toggle->m_state_names, (std::vector<std::string>{"Low", "Mid", "High"}));
    const mv::sCONTROL_PARAM* trim = a.GetParam(41);
    EXPECT_DOUBLE_EQ(trim->GetMinRealWorld(), -24.0);
    EXPECT_DOUBLE_EQ(trim->GetMaxRealWorld(), 12.0);
    EXPECT_DOUBLE_EQ(a.GetParamRealWorld(41), 6.0);
    const DynamicControlData& mode = a.GetDynamicControls()[0];
    ASSERT_NE(mode.Control, nullptr);
    EXPECT_TRUE(mode.Control->GetControlFlag(3));
    // Flag 2 is checked next to flag 3 to catch a number that shifts by one between the element
    // name ControlFlag3 and the flag index.
    EXPECT_FALSE(mode.Control->GetControlFlag(2));
    EXPECT_FLOAT_EQ(a.GetDynamicControls()[1].ControlPosition[0], -30.0f);

    // A law on the toggle travels with the controls and finds its control again.
    ASSERT_EQ(a.CreateLinkLaw(40, 0, 10.0f, 20.0f, 0), 0);
    ASSERT_EQ(a.GetLinkLawTable().GetNumLaws(), 1u);

    const std::string first = GetEditorChunk(m_a);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(first.c_str()));
    pugi::xml_node state = doc.select_node("//setup[@index='0']/alg_state").node();
    // The XPath picks setup 0 alone, so the count is 2 here and not the 4 of the whole text.
    EXPECT_EQ(std::distance(state.children("slot").begin(), state.children("slot").end()), 2);
    pugi::xml_node meter = state.find_child_by_attribute("DynamicControlData", "ControlName", "Meter A");
    ASSERT_TRUE(meter);
    EXPECT_FALSE(meter.child("Flags")) << "a control without flags has no Flags element";
    EXPECT_STREQ(
        state.find_child_by_attribute("DynamicControlData", "ControlName", "Mode A").child("ControlRange").text().get(),
        "0,2");

    Instance b;
    ASSERT_EQ(b.CreateResult(), 0);
    b.Alg().SetChunkXMLBackEnd(GetParam());
    OpenWindows(b);
    ASSERT_EQ(SetChunk(b, first), 0);
    // Comparing the bytes, not the parsed values, also catches a change in element order or number
    // format between loading and saving.
    EXPECT_EQ(GetEditorChunk(b), first);
    ASSERT_EQ(Editor(b).GetLinkLawTable().GetNumLaws(), 1u);
    // The law's user value is the address of its control. An address saved from m_a would mean
    // nothing in b, so loading has to find the control for parameter 40 again and store b's own
    // pointer.
    EXPECT_EQ(Editor(b).GetLinkLawTable().GetLaw(0)->m_user_value,
              reinterpret_cast<uint64_t>(Editor(b).GetDynamicControls()[0].Control));

    // Unasked, a window's state is the chainer's: the flavor only.
    const std::string plain = GetChunk(b);
    EXPECT_EQ(plain.find("DynamicControlData"), std::string::npos);
    EXPECT_NE(plain.find("CurrentFlavor"), std::string::npos);
}

// A dynamic control that the state carries a value for keeps it: its reset
// value is where a state without values starts.
TEST_P(EditorState, ARestoredDynamicControlKeepsItsValue)
{
    OpenWindows(m_a);
    ASSERT_EQ(SetChunk(m_a, Chunk(kRack + kControls)), 0);
    Artist_Editor2Alg& a = Editor(m_a);
    EXPECT_DOUBLE_EQ(a.GetParamRealWorld(41), 6.0) << "no value in the state: the reset value";
    // State 1000 is the top of the travel, so on a scale of -24 to 12 it stands for 12 dB, well
    // away from the reset value of 6. If loading applied the reset value after the stored one, the
    // checks on b would read 6.
    a.SendAndFreeBuffers(a.UpdateParamState(41, 1000, false), 0, true);
    const std::string saved = GetEditorChunk(m_a);

    Instance b;
    ASSERT_EQ(b.CreateResult(), 0);
    b.Alg().SetChunkXMLBackEnd(GetParam());
    OpenWindows(b);
    ASSERT_EQ(SetChunk(b, saved), 0);
    EXPECT_DOUBLE_EQ(Editor(b).GetParamState(41), 1000);
    EXPECT_DOUBLE_EQ(Editor(b).GetParamRealWorld(41), 12.0) << "the top of -24 .. 12 dB";
    EXPECT_DOUBLE_EQ(Editor(b).GetParam(41)->m_default_real, 6.0) << "the reset value stays the reset value";
    EXPECT_EQ(GetEditorChunk(b), saved);
}

// The slots decide whether the rest of a state is read. With none in the chunk the flavor is still
// taken, but the three controls are passed over even though the windows are open, and the rack
// holds one slot, ChildAPI3Routed, that the chunk does not name.
TEST_P(EditorState, AStateWithoutSlotsLoadsItsFlavorAndReadsNothingElse)
{
    OpenWindows(m_a);
    ASSERT_EQ(SetChunk(m_a, Chunk("<CurrentFlavor>Second</CurrentFlavor>" + kControls)), 0);
    EXPECT_STREQ(Editor(m_a).GetCurrentFlavor().c_str(), "Second");
    ASSERT_EQ(Editor(m_a).GetNumSlots(), 1u);
    EXPECT_EQ(ChildName(Editor(m_a), 0), "ChildAPI3Routed");
    EXPECT_TRUE(Editor(m_a).GetDynamicControls().empty());
}

TEST_P(EditorState, WithoutTheWindowTheRackAndLawsAreKeptButNoControlIsMade)
{
    // OpenWindows is left out on purpose here. Slot 1 is a valid choice because the rack being
    // loaded has slots 0 and 1.
    ASSERT_EQ(SetChunk(m_a, Chunk(kRack + kControls + "<CurrentSlotInEdit>1</CurrentSlotInEdit>")), 0);
    EXPECT_TRUE(Editor(m_a).GetDynamicControls().empty());
    EXPECT_EQ(Editor(m_a).GetCurrentSlotInEdit(), 1);
    // With no window open, plain GetChunk writes the rack, whereas with one open it writes the
    // flavor and leaves the editor's part out.
    const std::string text = GetChunk(m_a);
    EXPECT_EQ(CountOf(text, "<slot "), 4u) << "the rack in both setups";
    EXPECT_NE(text.find("<CurrentSlotInEdit>1</CurrentSlotInEdit>"), std::string::npos);
}

TEST_P(EditorState, AStateNamingAMissingChildChangesNothing)
{
    OpenWindows(m_a);
    ASSERT_EQ(SetChunk(m_a, Chunk(kRack + kControls)), 0);
    const std::string before = GetEditorChunk(m_a);
    // Control 60 would be acceptable by itself, so its absence afterwards shows that the missing
    // child stops the whole load before anything of the old state is replaced.
    EXPECT_NE(SetChunk(m_a, Chunk(Slot("Gone", "Gone") + Control("Other", 60, 1))), 0);
    EXPECT_EQ(Editor(m_a).GetNumSlots(), 2u);
    EXPECT_EQ(Editor(m_a).GetDynamicControls().size(), 3u);
    EXPECT_EQ(GetEditorChunk(m_a), before);
}

TEST_P(EditorState, AClosedWindowLeavesNoControlBehind)
{
    OpenWindows(m_a);
    ASSERT_EQ(SetChunk(m_a, Chunk(kRack + kControls)), 0);
    ASSERT_EQ(Editor(m_a).CreateLinkLaw(41, 0, 0, 0, 0), 0);
    // Closing the window ends the life of its controls, while the records and laws belong to the
    // algorithm and stay. Each pointer from those into the window therefore has to be cleared.
    m_a.Alg().DisposeGuiAndRemoveFromMap("Artist_Editor2SecondaryGUI");
    EXPECT_EQ(Editor(m_a).GetSecondaryGUI(), nullptr);
    for (const DynamicControlData& d : Editor(m_a).GetDynamicControls())
        EXPECT_EQ(d.Control, nullptr) << d.ControlName.c_str();
    // This value held the control's address. It becomes 0 and the law itself remains, ready to be
    // bound again.
    EXPECT_EQ(Editor(m_a).GetLinkLawTable().GetLaw(0)->m_user_value, 0u);
    const std::string text = GetChunk(m_a);
    EXPECT_EQ(CountOf(text, "<DynamicControlData"), 6u) << "the records stay, in both setups";
    // Flags are read from the live control, so even Mode A, which was loaded with flag 3, is
    // written without them once its control is gone.
    EXPECT_EQ(text.find("<Flags>"), std::string::npos);
    // The call returns 0 although it adds nothing, so the return value cannot tell the two
    // outcomes apart and the number of laws is checked as well.
    EXPECT_EQ(Editor(m_a).CreateLinkLaw(42, 0, 0, 0, 1), 0);
    EXPECT_EQ(Editor(m_a).GetLinkLawTable().GetNumLaws(), 1u) << "no law without the window's control";
    // Null matches no record. In particular it must not match the three whose Control is now null.
    Editor(m_a).DeleteDynamicControl(nullptr);
    EXPECT_EQ(Editor(m_a).GetDynamicControls().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, EditorState,
                         ::testing::Values(mv::cALGORITHM::EChunkXMLBackEnd::kDOM,
                                           mv::cALGORITHM::EChunkXMLBackEnd::kPugiXML));

// Dynamic controls from a chunk that no editor wrote.
TEST(EditorHostileState, ControlsNotOnAFreeTemplateParameterAreRefused)
{
    struct Case {
        const char* what;
        std::string controls;
        size_t made;
    };
    // Free template parameters start at 31, so 2 is taken by the product, while 50 is free once
    // and refused the second time. A refused control is skipped and does not fail the chunk, which
    // is why SetChunk returns 0 in each case.
    const Case cases[] = {
        {"past the parameter table", Control("X", 99999, 1), 0},
        {"a product control", Control("X", 2, 1), 0},
        {"negative", Control("X", -5, 1), 0},
        {"not a number", "<DynamicControlData ControlName=\"X\"><ParamID>abc</ParamID></DynamicControlData>", 0},
        {"beyond 32 bits",
         "<DynamicControlData ControlName=\"X\"><ParamID>99999999999999</ParamID></DynamicControlData>", 0},
        {"the same parameter twice", Control("X", 50, 1) + Control("Y", 50, 1), 1},
    };
    for (const Case& c : cases) {
        // A new instance for each case keeps a control made by one from counting in the next.
        Instance i;
        ASSERT_EQ(i.CreateResult(), 0);
        OpenWindows(i);
        ASSERT_EQ(SetChunk(i, Chunk(kRack + c.controls)), 0) << c.what;
        EXPECT_EQ(Editor(i).GetDynamicControls().size(), c.made) << c.what;
        // The editor's records and the window's controls are two separate lists and have to agree,
        // or a refused record could leave a control in the window.
        EXPECT_EQ(Editor(i).GetSecondaryGUI()->GetNumDynamicControls(), c.made) << c.what;
    }
}

TEST(EditorHostileState, ShortVectorsAndWideNumbersStayInRange)
{
    Instance i;
    ASSERT_EQ(i.CreateResult(), 0);
    OpenWindows(i);
    ASSERT_EQ(SetChunk(i, Chunk(kRack + Control("X", 51, 1, "<ControlRange>5</ControlRange>") +
                                Control("Y", 52, 1, "<ControlPosition>70000,-70000</ControlPosition>"))),
              0);
    const auto& controls = Editor(i).GetDynamicControls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_DOUBLE_EQ(Editor(i).GetParam(51)->GetMaxRealWorld(), 1.0) << "one range value sets no scale";
    EXPECT_FLOAT_EQ(controls[0].ControlPosition[0], 0.0f);
    // Positions are held to the signed 16-bit range: 70000 becomes 32767 and -70000 becomes
    // -32768, where a plain cast would wrap round to some other position.
    EXPECT_FLOAT_EQ(controls[1].ControlPosition[0], 32767.0f);
    EXPECT_FLOAT_EQ(controls[1].ControlPosition[1], -32768.0f);
}

TEST(EditorHostileState, AHugeCountOfControlsTakesThePoolAndNoMore)
{
    std::string controls;
    // The numbers run from 31 to 290 and then repeat, so 3000 records name 260 different
    // parameters. That is 20 more than can be made, and the later rounds add duplicates, so both
    // reasons for refusal are met.
    for (int n = 0; n < 3000; ++n)
        controls += Control(("C" + std::to_string(n)).c_str(), 31 + n % 260, 1);
    Instance i;
    ASSERT_EQ(i.CreateResult(), 0);
    OpenWindows(i);
    ASSERT_EQ(SetChunk(i, Chunk(kRack + controls)), 0);
    EXPECT_EQ(Editor(i).GetDynamicControls().size(), 240u);
    // With the pool used up the search reports -1, which callers must check before using the
    // result as an index.
    EXPECT_EQ(Editor(i).FindFreeTemplateParam(), -1);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    // The environment has to be registered before this call. GoogleTest owns it from then on and
    // deletes it.
    return RUN_ALL_TESTS();
}
