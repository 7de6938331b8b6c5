// The editor's set-up: its window and title, the types it offers, and the
// removal of a slot from the middle of a wired rack.

#include <strings.h>

#include <filesystem>
#include <set>

#include "platform/morvalib/PluginViewManager.h"
#include "tests/chainer/shell_script_support.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;

namespace {

// The recorded calls keep pointers to text as plain integers. The text is not copied, so it must
// still be alive when it is read here.
const char* CallText(int64_t address) { return reinterpret_cast<const char*>(address); }

std::vector<mv::MShellHostCall> CallsOf(Instance& i, int32_t selector)
{
    std::vector<mv::MShellHostCall> out;
    for (const mv::MShellHostCall& c : i.Host().RecordedCalls())
        if (c.selector == selector)
            out.push_back(c);
    return out;
}

std::string Inputs(cPluginSlot* slot)
{
    std::string text;
    for (const ArtistInput& in : slot->GetArtistInputs())
        text += std::to_string(in.fSource) + "," + std::to_string(in.fChannel) + " ";
    return text;
}

}  // namespace

TEST(EditorWindow, OpensOnceThroughTheHostWithItsTitle)
{
    Instance i;
    ASSERT_EQ(i.CreateResult(), 0);
    OpenWindows(i);
    Artist_Editor2SecondaryGUI* window = Editor(i).GetSecondaryGUI();
    // A second request must keep the window already made, as its address shows.
    Editor(i).CreateSecondaryGUI();
    EXPECT_EQ(Editor(i).GetSecondaryGUI(), window) << "a second window is never made";
    EXPECT_FALSE(window->IsUpDownSamplingWarningShown());

    Editor(i).OpenSecondaryGUI();
    // Opening makes one call with selector 93 and one with 98. Both name the window in a1; the
    // title call has its text in a2.
    const auto open = CallsOf(i, 93);
    const auto title = CallsOf(i, 98);
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_STREQ(CallText(open[0].a1), "Artist_Editor2SecondaryGUI");
    EXPECT_STREQ(CallText(title[0].a1), "Artist_Editor2SecondaryGUI");
    char name[256] = {};
    // The expected title is put together from the name the component reports, so it holds for
    // whatever module the tests load.
    i.Alg().GetCD().GetPluginName(name, sizeof name);
    EXPECT_EQ(std::string(CallText(title[0].a2)), std::string("ZaduriRudodo2 - ") + name);
}

TEST(EditorDiscovery, OffersEachComponentCodeOnceInNameOrder)
{
    Instance i;
    ASSERT_EQ(i.CreateResult(), 0);
    EXPECT_EQ(Editor(i).GetScanMode(), 0u);
    EXPECT_DOUBLE_EQ(i.Alg().GetParamRealWorld(Artist_Editor2Alg::kScanModeControl), 0.0);
    const std::vector<CChainerElementType*>& types = Editor(i).GetAvailableTypes();
    // Stops here on an empty list, for which the loop below would pass without checking a thing.
    ASSERT_FALSE(types.empty());
    std::set<uint32_t> codes;
    for (size_t n = 0; n < types.size(); ++n) {
        // insert reports false in second for a code already in the set, which is how a type
        // offered twice is found.
        EXPECT_TRUE(codes.insert(types[n]->GetComponentSubType()).second) << types[n]->GetName().c_str();
        if (n > 0) {
            // Case is ignored in the order, and two types may share a name as long as their codes
            // differ.
            EXPECT_LE(strcasecmp(types[n - 1]->GetName().c_str(), types[n]->GetName().c_str()), 0);
        }
    }
    EXPECT_TRUE(codes.count(mv::MCFourCC("CFul").Code()));
}

TEST(EditorDiscovery, WithNoChildrenTheScanModeControlReadsOne)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "editor_empty_plugins";
    // The folder exists but is empty, so the scan runs and finds no child.
    std::filesystem::create_directories(dir / "Plugins");
    const auto out = shell_script::Run(dir, CHAINER_TEST_MODULE, (dir / "Plugins").string(), "get 26");
    // The run gives three replies, and the last is the one to the get command.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2]["rc"], 0) << out[2].dump();
    EXPECT_DOUBLE_EQ(out[2]["state"].get<double>(), 1.0) << out[2].dump();
    std::filesystem::remove_all(dir);
}

// Five slots: 0 reads the inputs, 1 reads 0, 2 reads 1, 3 reads 2 and 1, 4
// reads 3 and 2; laws on slots 2 and 3 and a preset law on slot 2.
TEST(EditorRemoval, TakesTheSlotItsLawsAndItsChildAndRenumbersTheRest)
{
    Instance i;
    ASSERT_EQ(i.CreateResult(), 0);
    OpenWindows(i);
    ASSERT_EQ(SetChunk(i, Chunk(Slot("ChildFull", "CFul") + Slot("ChildMinimal", "CMin", "0,0|0,1") +
                                Slot("ChildFull", "CFul", "1,0|1,1") + Slot("ChildMinimal", "CMin", "2,0|1,1") +
                                Slot("ChildFull", "CFul", "3,0|2,1") + Control("Mode", 40, 0) +
                                Control("Trim", 41, 1, "<ControlRange>-24,12</ControlRange>"))),
              0);
    Artist_Editor2Alg& e = Editor(i);
    ASSERT_EQ(e.GetNumSlots(), 5u);
    // The laws aim at slots 2, 3 and 4: one goes with the removed slot, the other two must move
    // down by one.
    ASSERT_EQ(e.CreateLinkLaw(41, 0, 0, 0, 2), 0);
    ASSERT_EQ(e.CreateLinkLaw(41, 0, 0, 0, 3), 0);
    ASSERT_EQ(e.CreateLinkLaw(41, Artist_Editor2Alg::kBypassTarget, 0, 0, 4), 0);
    ASSERT_EQ(e.CreatePresetLaw(40, 2), 0);
    ASSERT_EQ(e.CreatePresetLaw(40, 4), 0);
    ASSERT_EQ(e.GetLinkLawTable().GetNumLaws(), 3u);
    ChildModule full("ChildFull");
    const int32_t live = full.LiveInstances();
    // Kept to show that the last slot moves with its child, which is not made anew.
    CElementInstance* last = e.GetSlot(4)->GetElement();

    // Takes slot 2 out, so the old slot 3 becomes 2 and the old slot 4 becomes 3.
    ASSERT_EQ(e.RemoveChildPlugin(2), 0);
    i.Alg().ReleasePendingElements();
    ASSERT_EQ(e.GetNumSlots(), 4u);
    EXPECT_EQ(e.GetSlot(3)->GetElement(), last);
    EXPECT_EQ(full.LiveInstances(), live - 1) << "the removed child is released";
    // Was 2,0 and 1,1: the input from the removed slot is opened, the one from slot 1 stands
    // before the gap and keeps its number.
    EXPECT_EQ(Inputs(e.GetSlot(2)), "-1,-1 1,1 ");
    // Was 3,0 and 2,1: source 3 is now 2. The old source 2 is opened and must not be confused with
    // the slot that has taken that number.
    EXPECT_EQ(Inputs(e.GetSlot(3)), "2,0 -1,-1 ");

    MCArtistChainerLinkLawTable& links = e.GetLinkLawTable();
    ASSERT_EQ(links.GetNumLaws(), 2u);
    EXPECT_NE(links.FindLawBySlotAndControlName(2, "Gain"), nullptr) << "slot 3's law is now slot 2's";
    EXPECT_NE(links.FindLawBySlotAndControlName(3, "Slot Bypass"), nullptr);
    MCArtistChainerPresetsTable& presets = e.GetPresetsTable();
    ASSERT_EQ(presets.GetNumLaws(), 1u) << "the removed slot's preset law goes with it";
    // The preset law on slot 4 has followed its slot to 3.
    EXPECT_EQ(presets.GetLaw(0)->trg_slot_id, 3);
    // Asking to remove no slot is answered with 0 and changes nothing.
    EXPECT_EQ(e.RemoveChildPlugin(Artist_Editor2Alg::kNoSlot), 0);
    EXPECT_EQ(e.GetNumSlots(), 4u);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
