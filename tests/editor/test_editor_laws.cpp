// The editor's law commands from the law sub-menus of a control, the removal
// of a dynamic control with its laws, and "Convert Preset".

#include "platform/morvalib/PluginViewManager.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;

namespace {

// Each pair in items is the entry's text and its user data, the number the tests hand to
// HandleLinkLawMenuChoice as the chosen command.
struct Entry {
    std::string title;
    std::vector<std::pair<std::string, uint64_t>> items;
};

// The sub-menus of a menu, separators left out.
std::vector<Entry> ReadMenu(PVM::MCPopupMenu* menu)
{
    std::vector<Entry> out;
    for (size_t n = 0; n < PVM::GetMenuItemCount(menu); ++n) {
        PVM::MCMenuItemInfo item;
        // Reset for each item, so a plain entry after a sub-menu is not taken for one.
        const PVM::MCPopupMenu* sub = nullptr;
        PVM::GetMenuItem(menu, n, item, &sub);
        if (sub == nullptr)
            continue;
        Entry e{item.m_text.c_str(), {}};
        for (size_t k = 0; k < PVM::GetMenuItemCount(sub); ++k) {
            PVM::MCMenuItemInfo s;
            PVM::GetMenuItem(sub, k, s);
            // The text is copied into a std::string, so an Entry stays usable after MenuOf has
            // disposed of the menu it was read from.
            e.items.emplace_back(s.m_text.c_str(), s.m_user_data);
        }
        out.push_back(e);
    }
    return out;
}

// Keeps the menu's order, so a comparison with a list of titles also checks the order of the
// sub-menus.
std::vector<std::string> Titles(const std::vector<Entry>& menu)
{
    std::vector<std::string> out;
    for (const Entry& e : menu)
        out.push_back(e.title);
    return out;
}

// ChildFull in slots 0 and 1; a toggle on 40, a knob on 41 and one on 42.
class EditorLaws : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Alerts are kept outside the fixture, and the tests count them exactly; one left by an
        // earlier test would spoil the count.
        PVM::ClearAlerts();
        ASSERT_EQ(m_i.CreateResult(), 0);
        OpenWindows(m_i);
        ASSERT_EQ(
            SetChunk(m_i, Chunk(Slot("ChildFull", "CFul") + Slot("ChildFull", "CFul", "0,0|0,1") +
                                Control("Mode", 40, 0) + Control("Trim", 41, 1, "<ControlRange>-24,12</ControlRange>") +
                                Control("Width", 42, 1, "<ControlRange>0,100</ControlRange>"))),
            0);
        // ControlOf indexes this list without a check, in the order of the chunk: 0 is the toggle
        // on 40, 1 the knob on 41, 2 the knob on 42.
        ASSERT_EQ(E().GetDynamicControls().size(), 3u);
    }
    void TearDown() override
    {
        if (m_menu != nullptr)
            PVM::DisposeMenu(m_menu);
    }
    Artist_Editor2Alg& E() { return Editor(m_i); }
    CEditorTemplateControl* ControlOf(size_t n) { return E().GetDynamicControls()[n].Control; }
    // Builds the law menu of control n afresh, so each call shows the laws as they are now. The
    // fixture owns one menu at a time: the former is disposed of here, the last one in TearDown.
    std::vector<Entry> MenuOf(size_t n)
    {
        if (m_menu != nullptr)
            PVM::DisposeMenu(m_menu);
        // Cleared before the new menu is made, so that a failed creation does not leave TearDown a
        // pointer already disposed of.
        m_menu = nullptr;
        EXPECT_EQ(PVM::CreatePopupMenu(&m_menu), 0);
        E().BuildLinkLawMenu(ControlOf(n), m_menu);
        return ReadMenu(m_menu);
    }
    // Sets a control by its real-world value, not a normalized one: 40.0 on the graph's source
    // control means parameter 40.
    void SetControl(int32_t index, double real)
    {
        m_i.Alg().SendAndFreeBuffers(m_i.Alg().UpdateParamRealWorld(static_cast<size_t>(index), real), 0, true);
    }
    MCArtistChainerLinkLawTable& Links() { return E().GetLinkLawTable(); }

    Instance m_i;
    PVM::MCPopupMenu* m_menu = nullptr;
};

}  // namespace

TEST_F(EditorLaws, TheMenuOffersOnlyWhatTheControlsLawsAllow)
{
    EXPECT_TRUE(MenuOf(1).empty()) << "no laws, no law sub-menus";

    // The arguments are the source parameter and the slot, so this law ties the toggle on 40 to
    // slot 1.
    ASSERT_EQ(E().CreatePresetLaw(40, 1), 0);
    EXPECT_EQ(Titles(MenuOf(0)), (std::vector<std::string>{"Edit Preset Law", "Delete Preset Law"}));
    EXPECT_EQ(MenuOf(0)[0].items[0].first, "ChildFull (Slot 1)");

    // The first argument is the source parameter, the second the child's control (0 is "Gain"
    // here) and the last the slot.
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 0), 0);
    const std::vector<Entry> knob = MenuOf(1);
    EXPECT_EQ(Titles(knob),
              (std::vector<std::string>{"Switch to Link by Real Value", "Edit Link Law Curve",
                                        "Copy Link Law Curve From", "Read Target on Preset Load", "Delete Link Law"}));
    EXPECT_EQ(knob[1].items[0].first, "ChildFull (Slot 0): Gain");
    // Edit ids start at 101 for the law at index 0; a later test sends 101 directly to open the
    // first law.
    EXPECT_EQ(knob[1].items[0].second, 101u);

    // Feeds the copy entry's id back, as a click would. The menu carries 64-bit user data while
    // the handler takes an int32_t, hence the cast.
    E().HandleLinkLawMenuChoice(static_cast<int32_t>(knob[2].items[0].second));
    ASSERT_NE(E().GetCopiedLinkLaw(), nullptr);
    // With a copy held, the paste sub-menu joins the other five, at index 3 right after the copy
    // sub-menu. Its title gives the child and the control of the copied law but no slot.
    const std::vector<std::string> afterCopy = Titles(MenuOf(1));
    ASSERT_EQ(afterCopy.size(), 6u);
    EXPECT_EQ(afterCopy[3], "Paste \"ChildFull: Gain\" To");
}

// The chosen entry's id names the law: with two laws whose entries differ
// only in their slot, each command reaches its own law.
TEST_F(EditorLaws, AChosenEntryReachesTheLawOfItsIndex)
{
    // Same source and same child control, slots 0 and 1, so the laws stand at indices 0 and 1 of
    // the table.
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 0), 0);
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 1), 0);
    const std::vector<Entry> menu = MenuOf(1);
    const Entry& remove = menu.back();
    ASSERT_EQ(remove.title, "Delete Link Law");
    ASSERT_EQ(remove.items.size(), 2u);
    // items[1] stands for the law on slot 1. If the id were resolved by control name alone, the
    // law on slot 0 could go instead, which the check of the survivor would show.
    E().HandleLinkLawMenuChoice(static_cast<int32_t>(remove.items[1].second));
    ASSERT_EQ(Links().GetNumLaws(), 1u);
    EXPECT_EQ(Links().GetLaw(0)->trg_slot_id, 0);
    // An id past the end of the table has to be ignored: one law is left, so index 7 names none.
    E().HandleLinkLawMenuChoice(3100 + 7);  // no such law
    EXPECT_EQ(Links().GetNumLaws(), 1u);
}

// Both kinds of target are tried, a parameter of the child and the slot's bypass, since the rule
// of one law for each target holds for both.
TEST_F(EditorLaws, ASecondLinkLawOnOneChildControlIsRefused)
{
    struct Case {
        int32_t target;
        const char* name;
    };
    for (const Case c : {Case{0, "Gain"}, Case{Artist_Editor2Alg::kBypassTarget, "Slot Bypass"}}) {
        PVM::ClearAlerts();
        // The laws of the first round stay in the table, so the count starts at 0 for "Gain" and
        // at 1 for "Slot Bypass"; the checks are relative to it.
        const size_t before = Links().GetNumLaws();
        ASSERT_EQ(E().CreateLinkLaw(41, c.target, 5, 5, 0), 0);
        ASSERT_EQ(Links().GetNumLaws(), before + 1);
        // A refusal still returns 0. Only the unchanged count and the alert tell it from a
        // success, so a caller cannot rely on the result.
        EXPECT_EQ(E().CreateLinkLaw(42, c.target, 5, 5, 0), 0);
        EXPECT_EQ(Links().GetNumLaws(), before + 1) << c.name;
        const auto alerts = PVM::GetAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.name;
        EXPECT_STREQ(alerts[0].m_title.c_str(), "Unable to create link law");
        EXPECT_EQ(std::string(alerts[0].m_message.c_str()),
                  std::string("Only one link law can be connected to child plugin's control.\n\nControl \"") + c.name +
                      "\" already connected.");
        // The first law must survive untouched: its source is still 41, not the 42 of the refused
        // one.
        EXPECT_EQ(Links().FindLawBySlotAndControlName(0, c.name)->src_param, 41);
    }
    PVM::ClearAlerts();
    // As with link laws, the refusal returns 0 and shows in the alert and the empty table.
    EXPECT_EQ(E().CreatePresetLaw(41, 0), 0);
    EXPECT_EQ(E().GetPresetsTable().GetNumLaws(), 0u) << "a continuous control has no preset law";
    ASSERT_EQ(PVM::GetAlerts().size(), 1u);
    EXPECT_STREQ(PVM::GetAlerts()[0].m_title.c_str(), "Unable to create preset law");
}

TEST_F(EditorLaws, AFailedPasteKeepsTheCopyAndASuccessfulOneClearsIt)
{
    ASSERT_EQ(E().CreateLinkLaw(40, 0, 0, 0, 0), 0);                                 // toggle
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 1), 0);                                 // knob
    ASSERT_EQ(E().CreateLinkLaw(42, Artist_Editor2Alg::kBypassTarget, 0, 0, 1), 0);  // knob
    // Points at the law inside the table. The test later compares addresses with it, so it is
    // looked up once all three laws exist.
    MCArtistChainerLinkLaw* source = Links().FindLawBySlotAndControlName(1, "Gain");
    // A bent curve: 250 in gives 500 out, where a straight line would give 250. A paste that did
    // nothing can thus be noticed.
    source->src_state_values = {0.0, 250.0, 1000.0};
    source->trg_state_values = {0.0, 500.0, 1000.0};

    E().CopyLinkLaw(1, "Gain");
    // The law on slot 0 has the toggle as its source and the copied one a knob, so the paste is
    // refused.
    E().PasteLinkLawCurve(0, "Gain");
    ASSERT_EQ(PVM::GetAlerts().size(), 1u);
    EXPECT_STREQ(PVM::GetAlerts()[0].m_title.c_str(), "Can't paste Link Law curve");
    // The copy is the law itself and not a duplicate, as the equal address shows. It stays held
    // after the refusal, so another target can still be chosen.
    EXPECT_EQ(E().GetCopiedLinkLaw(), source);

    // Source and target are now both laws of knobs. The target control may differ, "Gain" here and
    // the bypass there; only the curve is carried over.
    E().PasteLinkLawCurve(1, "Slot Bypass");
    EXPECT_EQ(E().GetCopiedLinkLaw(), nullptr);
    EXPECT_EQ(Links().FindLawBySlotAndControlName(1, "Slot Bypass")->trg_state_values, source->trg_state_values);
}

TEST_F(EditorLaws, DeletingTheLawInTheGraphResetsTheGraph)
{
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 1), 0);
    // Opening the law in the graph makes its control the current one, the state that the deletion
    // below has to undo.
    E().HandleLinkLawMenuChoice(101);  // "Edit Link Law Curve", the first law
    EXPECT_STREQ(E().GetCurrentControlInEdit().c_str(), "Gain");
    // Moved off 0 first, so the return to 0.0 after the deletion proves a reset.
    SetControl(Artist_Editor2Alg::kGraphModeControl, 2.0);
    E().CopyLinkLaw(1, "Gain");
    E().DeleteLinkLaw(1, "Gain");
    EXPECT_EQ(Links().GetNumLaws(), 0u);
    EXPECT_STREQ(E().GetCurrentControlInEdit().c_str(), "NO CONTROL");
    EXPECT_DOUBLE_EQ(m_i.Alg().GetParamRealWorld(Artist_Editor2Alg::kGraphModeControl), 0.0);
    // The held copy points into the table, so it would dangle if it outlived its law.
    EXPECT_EQ(E().GetCopiedLinkLaw(), nullptr) << "no copy of a law that is gone";
}

// The laws on slots 0 and 1 share source 41, the bypass law has source 42. Turning the flag on for
// one law of 41 marks the other law of 41 to be skipped and leaves the law of 42 alone.
TEST_F(EditorLaws, ReadingATargetOnPresetLoadSkipsTheOtherLawsOfItsSource)
{
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 0), 0);
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 1), 0);
    ASSERT_EQ(E().CreateLinkLaw(42, Artist_Editor2Alg::kBypassTarget, 0, 0, 0), 0);
    E().ToggleReadTargetOnPresetLoad(1, "Gain");
    EXPECT_TRUE(Links().FindLawBySlotAndControlName(1, "Gain")->read_target_on_preset_load);
    EXPECT_TRUE(Links().FindLawBySlotAndControlName(0, "Gain")->m_skip_in_full_pass);
    EXPECT_FALSE(Links().FindLawBySlotAndControlName(0, "Slot Bypass")->m_skip_in_full_pass) << "another source";
    // The same call turns the flag off again, and the mark on the sibling law has to go with it.
    E().ToggleReadTargetOnPresetLoad(1, "Gain");
    EXPECT_FALSE(Links().FindLawBySlotAndControlName(0, "Gain")->m_skip_in_full_pass);
}

TEST_F(EditorLaws, DeletingAControlTakesEveryLawOfItsParameter)
{
    // One law of every kind hangs on parameter 40, plus a link law on 41 that has to survive.
    ASSERT_EQ(E().CreateLinkLaw(40, 0, 0, 0, 0), 0);
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 1), 0);
    ASSERT_EQ(E().CreatePresetLaw(40, 1), 0);
    ASSERT_EQ(E().AddMeterLaw(40, 0, 40, 0, "Meter Left"), 0);
    // Puts the graph on the parameter about to go, so the deletion also has to clear the control
    // in edit.
    SetControl(Artist_Editor2Alg::kGraphSourceControl, 40.0);

    E().DeleteDynamicControl(ControlOf(0));
    ASSERT_EQ(E().GetDynamicControls().size(), 2u);
    // The editor's list, the window and the automation list each hold the controls; all three drop
    // from 3 to 2 together.
    EXPECT_EQ(E().GetSecondaryGUI()->GetNumDynamicControls(), 2u);
    EXPECT_EQ(E().GetNumAutomationControls(), 2u);
    ASSERT_EQ(Links().GetNumLaws(), 1u);
    EXPECT_EQ(Links().GetLaw(0)->src_param, 41);
    EXPECT_EQ(E().GetMeterTable().GetNumLaws(), 0u);
    EXPECT_EQ(E().GetPresetsTable().GetNumLaws(), 0u) << "the preset laws of the parameter go with it";
    EXPECT_STREQ(E().GetCurrentControlInEdit().c_str(), "NO CONTROL");
    // The template parameter offered next is 31, not the 40 that has just been given up.
    EXPECT_EQ(E().FindFreeTemplateParam(), 31);
    // A null control is ignored and the list keeps its two entries.
    E().DeleteDynamicControl(nullptr);
    EXPECT_EQ(E().GetDynamicControls().size(), 2u);
}

TEST_F(EditorLaws, APresetLawStoresTheSlotsChunkForAStateItHas)
{
    ASSERT_EQ(E().CreatePresetLaw(40, 1), 0);
    const std::vector<Entry> menu = MenuOf(0);
    ASSERT_EQ(menu[0].title, "Edit Preset Law");
    E().HandleLinkLawMenuChoice(static_cast<int32_t>(menu[0].items[0].second));
    EXPECT_EQ(E().GetCurrentSlotInEdit(), 1);
    // StorePresetLawState takes only a state, no parameter, so the graph is first set to the law's
    // source, 40, and to slot 1 by the edit command.
    SetControl(Artist_Editor2Alg::kGraphSourceControl, 40.0);
    MCArtistChainerPresetLaw* law = E().GetPresetsTable().GetLaw(0);
    ASSERT_EQ(law->m_chunks.size(), 2u) << "Off and On";
    // State 1 fills m_chunks[1] with the chunk of slot 1; the entry for state 0 keeps its empty
    // plug-in name.
    E().StorePresetLawState(1);
    EXPECT_STREQ(law->m_chunks[1].fPluginName.c_str(), "ChildFull");
    EXPECT_STREQ(law->m_chunks[0].fPluginName.c_str(), "");
    // One past the end, below zero and far beyond: none may write outside the two states or make
    // the list grow.
    for (int32_t outside : {2, -1, 1 << 30})
        E().StorePresetLawState(outside);
    EXPECT_EQ(law->m_chunks.size(), 2u);
}

TEST_F(EditorLaws, ConvertingRenewsTheChildrenAndReleasesTheOldOnes)
{
    ChildModule full("ChildFull");
    // The count is taken with the rack loaded, so after the conversion it must come back to the
    // same number.
    const int32_t live = full.LiveInstances();
    // Only compared later, never followed, since this child is gone after the conversion.
    CElementInstance* before = E().GetSlot(0)->GetElement();
    ASSERT_EQ(E().AddMeterLaw(40, 0, 1, 0, "Meter Right"), 0);
    ASSERT_EQ(E().AddMeterLaw(40, 0, 3, 1, "Meter Right"), 0);

    E().HandleMenuCommand("Convert Preset");
    // Replaced children may still be waiting here; counting before this call could take them for
    // leaks.
    m_i.Alg().ReleasePendingElements();
    ASSERT_EQ(E().GetNumSlots(), 2u);
    EXPECT_NE(E().GetSlot(0)->GetElement(), before);
    EXPECT_EQ(ChildName(E(), 0), "ChildFull");
    EXPECT_EQ(full.LiveInstances(), live) << "each replaced child is released";
    EXPECT_TRUE(PVM::GetAlerts().empty()) << "no law needed a repaired name";
    EXPECT_EQ(E().GetMeterTable().GetNumLaws(), 2u) << "a stereo rack keeps its meters";

    // A command the handler does not know leaves the rack as it is.
    E().HandleMenuCommand("Something Else");
    EXPECT_EQ(E().GetNumSlots(), 2u);
}

TEST_F(EditorLaws, ConvertingRepairsRenamedTargetsWithOneAlert)
{
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 1), 0);
    // Stands for a law saved when the child's control had another name. The child still calls it
    // "Gain", and the conversion has to restore that.
    Links().GetLaw(0)->trg_cntrl_name = "Old Gain";
    E().HandleMenuCommand("Convert Preset");
    EXPECT_STREQ(Links().GetLaw(0)->trg_cntrl_name.c_str(), "Gain");
    const auto alerts = PVM::GetAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_STREQ(alerts[0].m_title.c_str(), "Link Laws Conversion");
    // The message has a heading with slot and child, then a line with the old and the new name,
    // then an empty line.
    EXPECT_STREQ(alerts[0].m_message.c_str(), "Slot 1: ChildFull\nOld Gain ---> Gain\n\n");
}

TEST_F(EditorLaws, ConvertingDropsTheMetersOfMissingChannels)
{
    // Meters 0 and 1 belong to the inputs, 2 and 3 to the outputs, as the result below shows.
    for (int32_t meter : {0, 1, 2, 3})
        ASSERT_EQ(E().AddMeterLaw(40, 0, meter, 0, "Meter Left"), 0);
    // The same rack seen as one input and two outputs: no second input meter.
    m_i.Alg().SetNumInputs(1);
    E().HandleMenuCommand("Convert Preset");
    // Put back before the checks, so the fixture is torn down with the channel count it was made
    // with.
    m_i.Alg().SetNumInputs(2);
    MCArtistChainerMeterTable& meters = E().GetMeterTable();
    std::vector<int32_t> sources;
    for (size_t n = 0; n < meters.GetNumLaws(); ++n)
        sources.push_back(meters.GetLaw(n)->src_param);
    // Only meter 1, the second input, goes. The output meters keep the numbers 2 and 3 and do not
    // move down to fill the gap.
    EXPECT_EQ(sources, (std::vector<int32_t>{0, 2, 3}));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    // GoogleTest owns the registered Environment and deletes it, so it must not be freed here.
    return RUN_ALL_TESTS();
}
