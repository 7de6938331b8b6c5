// The wiring of the slots' pins in the editor, and its slot menus.

#include "platform/morvalib/PluginViewManager.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;

namespace {

// Writes each input as "source,channel " with a trailing space. A source of 0 or more is a slot,
// -1,-1 an open input, and -10 the chainer's own inputs.
std::string Inputs(cPluginSlot* slot)
{
    std::string text;
    for (const ArtistInput& in : slot->GetArtistInputs())
        text += std::to_string(in.fSource) + "," + std::to_string(in.fChannel) + " ";
    return text;
}

// Slot 0 ChildFull on the inputs, 1 ChildMinimal on nothing, 2 and 3 the
// summers of the chainer's outputs 0 and 1 (two inputs each), 4 the last.
class EditorPins : public ::testing::Test {
protected:
    void SetUp() override
    {
        PVM::ClearAlerts();
        ASSERT_EQ(m_i.CreateResult(), 0);
        OpenWindows(m_i);
        ASSERT_EQ(SetChunk(m_i, Chunk(Slot("ChildFull", "CFul") + Slot("ChildMinimal", "CMin", "-1,-1|-1,-1") +
                                      Slot("ChildMinimal", "CMin", "-1,-1|-1,-1") +
                                      Slot("ChildMinimal", "CMin", "-1,-1|-1,-1") + Slot("ChildMinimal", "CMin"))),
                  0);
        // The chunk loads plain children; the hidden flag and the name set here make slots 2 and 3
        // count as summers.
        for (uint32_t s : {2u, 3u}) {
            E().GetSlot(s)->fHiddenUtility = 1;
            E().GetSlot(s)->SetPluginName("MorvaSoundBuffSummer");
        }
        // Output 0 must resolve to slot 2, or every later check would look at the wrong slots.
        ASSERT_EQ(E().GetSlotIndexRelativeToSummer(0), 2u);
    }
    Artist_Editor2Alg& E() { return Editor(m_i); }
    Instance m_i;
};

}  // namespace

TEST_F(EditorPins, AStereoSourceOnTheOutputsTakesTheFirstFreeInputOfBothSummers)
{
    const int32_t out = Artist_Editor2Alg::kChainerOutputsTarget;
    // The arguments are source slot, source channel, target, target input and pairing. With
    // pairing on, channel 0 goes to the summer of output 0 and channel 1 to that of output 1.
    ASSERT_EQ(E().ConnectSlotPins(0, 0, out, 0, true), 0);
    EXPECT_EQ(Inputs(E().GetSlot(2)), "0,0 -1,-1 ");
    EXPECT_EQ(Inputs(E().GetSlot(3)), "0,1 -1,-1 ");
    // Input 0 of both summers is taken by now, so the second source lands on input 1 of each.
    ASSERT_EQ(E().ConnectSlotPins(1, 0, out, 0, true), 0);
    EXPECT_EQ(Inputs(E().GetSlot(2)), "0,0 1,0 ");
    EXPECT_EQ(Inputs(E().GetSlot(3)), "0,1 1,1 ");
    ArtistInput in;
    ASSERT_TRUE(E().GetSummerInput(1, 1, in));
    EXPECT_EQ(in, (ArtistInput{1, 1}));
    // A summer has two inputs here, so index 5 is reported as false.
    EXPECT_FALSE(E().GetSummerInput(1, 5, in));
    EXPECT_TRUE(PVM::GetAlerts().empty());

    // Every summer input taken: the alert, and nothing changes.
    EXPECT_EQ(E().ConnectSlotPins(4, 0, out, 0, true), Artist_Editor2Alg::kNoFreeSummerInput);
    EXPECT_EQ(Inputs(E().GetSlot(2)), "0,0 1,0 ");
    EXPECT_EQ(Inputs(E().GetSlot(3)), "0,1 1,1 ");
    ASSERT_EQ(PVM::GetAlerts().size(), 1u);
    EXPECT_STREQ(PVM::GetAlerts()[0].m_title.c_str(), "Can't connect output connection");
    EXPECT_STREQ(PVM::GetAlerts()[0].m_message.c_str(), "Maximum output connections reached\nUse additional summers");

    // Clears input 0 of the summer of output 1. The connection on input 1 stays at its place and
    // does not move down.
    E().DisconnectSlotInput(out, 0, 1);
    EXPECT_EQ(Inputs(E().GetSlot(3)), "-1,-1 1,1 ");
}

TEST_F(EditorPins, PairedSlotConnectionsFollowTheChannelCounts)
{
    // index is the input of slot 1 the connection is dropped on; inputs is the wiring expected
    // afterwards, in the form written by Inputs.
    struct Case {
        const char* what;
        int32_t source, channel, index;
        bool pairing;
        const char* inputs;
    };
    // In the first row channel 1 is dropped on input 1, yet pairing also joins channel 0 to input
    // 0. Without pairing the same drop leaves input 0 open.
    const Case cases[] = {
        {"stereo into stereo", 0, 1, 1, true, "0,0 0,1 "},
        {"unpaired: one pin", 0, 1, 1, false, "-1,-1 0,1 "},
        {"the chainer's inputs", ArtistChainerBaseAlg::kMainInputSource, 0, 0, true, "-10,0 -10,1 "},
    };
    for (const Case& c : cases) {
        // Both inputs are opened again, so the wiring of one row cannot pass for the result of the
        // next.
        for (uint32_t i = 0; i < 2; ++i)
            E().GetSlot(1)->ClearArtistInput(i);
        ASSERT_EQ(E().ConnectSlotPins(c.source, c.channel, 1, c.index, c.pairing), 0) << c.what;
        EXPECT_EQ(Inputs(E().GetSlot(1)), c.inputs) << c.what;
    }
}

TEST(EditorMonoPins, AMonoSourceIntoAStereoTargetFeedsBothInputs)
{
    Instance i(1);  // two inputs, one of them the side chain: one main input
    ASSERT_EQ(i.CreateResult(), 0);
    ASSERT_EQ(SetChunk(i, Chunk(Slot("ChildFull", "CFul", "-1,-1|-1,-1") + Slot("ChildMinimal", "CMin"))), 0);
    ASSERT_EQ(Editor(i).ConnectSlotPins(ArtistChainerBaseAlg::kMainInputSource, 0, 0, 0, true), 0);
    // There is no second main input to pair with, so channel 0 is used for both inputs instead of
    // leaving one open.
    EXPECT_EQ(Inputs(Editor(i).GetSlot(0)), "-10,0 -10,0 ");
}

TEST_F(EditorPins, ASlotPutBeforeAnotherTakesOverItsInputs)
{
    // The new slot takes the inputs, the old one reads it, and the sort puts
    // the new slot first.
    ASSERT_EQ(E().InsertSlotIntoConnections(0, 1, true), 0);
    // The new slot was appended and then moved: ChildFull, once slot 0, now stands at 1 and reads
    // 0, the new place of its source.
    EXPECT_EQ(ChildName(E(), 0), "ChildMinimal");
    EXPECT_EQ(Inputs(E().GetSlot(0)), "-10,0 -10,1 ");
    EXPECT_EQ(ChildName(E(), 1), "ChildFull");
    EXPECT_EQ(Inputs(E().GetSlot(1)), "0,0 0,1 ");
    EXPECT_EQ(E().InsertSlotIntoConnections(1, 1, true), 0) << "a slot is not put next to itself";
    EXPECT_EQ(Inputs(E().GetSlot(1)), "0,0 0,1 ");
}

// The second summer mirrors the first a channel on where the source has
// one; a source of the chainer's own inputs is left as it is.
TEST_F(EditorPins, ConvertingMirrorsTheFirstSummerIntoTheNext)
{
    // Input 0 of the first summer reads channel 0 of slot 0, input 1 reads channel 1 of the
    // chainer's inputs.
    cPluginSlot* first = E().GetSlot(2);
    first->SetArtistInput(0, 0, 0);
    first->SetArtistInput(ArtistChainerBaseAlg::kMainInputSource, 1, 1);
    E().HandleMenuCommand("Convert Preset");
    // Slot 0 has a channel 1, so 0,0 becomes 0,1. The main input stays -10,1 and is not raised to
    // a channel 2.
    EXPECT_EQ(Inputs(E().GetSlot(3)), "0,1 -10,1 ");
    EXPECT_EQ(Inputs(E().GetSlot(2)), "0,0 -10,1 ");
}

TEST_F(EditorPins, TheSlotMenuOffersTheEditorsEntries)
{
    PVM::MCPopupMenu* menu = nullptr;
    ASSERT_EQ(PVM::CreatePopupMenu(&menu), 0);
    E().BuildSlotContextMenu(0, menu);
    std::vector<std::pair<std::string, uint64_t>> items;
    const PVM::MCPopupMenu* chooser = nullptr;
    for (size_t n = 0; n < PVM::GetMenuItemCount(menu); ++n) {
        PVM::MCMenuItemInfo item;
        const PVM::MCPopupMenu* sub = nullptr;
        PVM::GetMenuItem(menu, n, item, &sub);
        if (item.m_flags & PVM::kMenuItemSeparator)
            continue;
        items.emplace_back(item.m_text.c_str(), item.GetUserData());
        // Remembered while listing, because the utilities are looked for inside this sub-menu
        // below.
        if (sub != nullptr && std::string(item.m_text.c_str()) == "Switch To:")
            chooser = sub;
    }
    // The number is the command of the entry, as taken by HandleSlotMenuCommand. Headings and the
    // sub-menu carry 0, as they are no commands.
    const std::vector<std::pair<std::string, uint64_t>> expected{
        {"Toggle Bypass", 2},  {"Presets:", 0},     {"Copy Preset", 9},      {"Paste Preset", 10},   {"Plug-in:", 0},
        {"Remove Plug-in", 4}, {"Copy Plug-in", 5}, {"Set Bypass Slot", 15}, {"Set Delay Slot", 16}, {"Switch To:", 0}};
    EXPECT_EQ(items, expected) << "no delay rates on a slot that is not the delay utility";
    ASSERT_NE(chooser, nullptr);
    const PVM::MCPopupMenu* utilities = nullptr;
    for (size_t n = 0; n < PVM::GetMenuItemCount(chooser); ++n) {
        PVM::MCMenuItemInfo item;
        const PVM::MCPopupMenu* sub = nullptr;
        PVM::GetMenuItem(chooser, n, item, &sub);
        if (std::string(item.m_text.c_str()) == "Internal Utilities")
            utilities = sub;
    }
    ASSERT_NE(utilities, nullptr);
    ASSERT_GT(PVM::GetMenuItemCount(utilities), 0u);
    PVM::MCMenuItemInfo first;
    PVM::GetMenuItem(utilities, 0, first);
    // Utility entries are numbered from a base of their own, which keeps them apart from the small
    // command numbers above.
    EXPECT_EQ(first.GetUserData(), Artist_Editor2Alg::kInternalUtilityBase);
    // Disposed of only now, since chooser and utilities were reached through this menu and are
    // read up to here.
    PVM::DisposeMenu(menu);

    ASSERT_EQ(PVM::CreatePopupMenu(&menu), 0);
    E().BuildDelaySampleRateMenu(menu);
    ASSERT_EQ(PVM::GetMenuItemCount(menu), 7u);
    PVM::MCMenuItemInfo last;
    PVM::GetMenuItem(menu, 6, last);
    EXPECT_STREQ(last.m_text.c_str(), "88200 + 96000");
    // The entries are numbered in their order, so position 6 carries 1006.
    EXPECT_EQ(last.GetUserData(), 1006u);
    PVM::DisposeMenu(menu);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
