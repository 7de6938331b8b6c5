// The editor switched off, as the product has it: its state reader still
// reads the rack and the law tables, and leaves the dynamic controls alone.

#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;

TEST(EditorOff, TheStateReaderSkipsDynamicControlsButKeepsTheLaws)
{
    Instance i;
    ASSERT_EQ(i.CreateResult(), 0);
    Artist_Editor2Alg& e = Editor(i);
    EXPECT_FALSE(e.IsEditorEnabled());
    // The ordinary way to make the main window; with the editor off it must not bring up the
    // secondary one.
    ASSERT_EQ(i.Alg().CreateGuiAndAddToMap(i.Alg().GetResContainer(), "Primary", "GUIXML", 1000), 0);
    EXPECT_EQ(e.GetSecondaryGUI(), nullptr) << "no window without the editor";
    // Made by hand, so the reader has a window it could add controls to; the zero count below then
    // means they were skipped.
    e.CreateSecondaryGUI();
    ASSERT_NE(e.GetSecondaryGUI(), nullptr);

    // The law's source is parameter 41, the one whose dynamic control is skipped, so it must load
    // without that control.
    const std::string law =
        "<link_laws_table><link_law src_param=\"41\" trg_slot_id=\"0\" trg_lead_param=\"0\" "
        "trg_cntrl_name=\"Gain\"/></link_laws_table>";
    ASSERT_EQ(
        SetChunk(i, Chunk(Slot("ChildFull", "CFul") + Control("Trim", 41, 1, "<ControlRange>-24,12</ControlRange>") +
                          "<CurrentControlInEdit>Gain</CurrentControlInEdit>" + law)),
        0);
    EXPECT_TRUE(e.GetDynamicControls().empty());
    EXPECT_EQ(e.GetSecondaryGUI()->GetNumDynamicControls(), 0u);
    // Had the control been applied, its range of -24 to 12 would have made the maximum 12.
    EXPECT_DOUBLE_EQ(e.GetParam(41)->GetMaxRealWorld(), 1.0) << "the template parameter is untouched";
    EXPECT_EQ(e.GetNumSlots(), 1u);
    EXPECT_EQ(e.GetLinkLawTable().GetNumLaws(), 1u);
    EXPECT_STREQ(e.GetCurrentControlInEdit().c_str(), "Gain");
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
