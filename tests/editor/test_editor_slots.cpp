// The editor's slot side: scan mode, slot menu choices, replacing a slot's
// child, adding a slot from the window, and the wiring order of the slots,
// down to the audio of a rack wired by these commands.

#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/morvalib/PluginViewManager.h"
#include "platform/shell/MShellCommands.h"
#include "slots/CMatrixDelayElements.h"
#include "tests/artist/RenderSupport.h"
#include "tests/editor/EditorShell.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;

namespace {

std::string Inputs(cPluginSlot* slot)
{
    std::string text;
    for (const ArtistInput& in : slot->GetArtistInputs())
        text += std::to_string(in.fSource) + "," + std::to_string(in.fChannel) + " ";
    return text;
}

// Lists the children in slot order, each followed by a space, so one string shows both order and
// content of the rack.
std::string Names(ArtistChainerBaseAlg& alg)
{
    std::string text;
    for (uint32_t n = 0; n < alg.GetNumSlots(); ++n)
        text += ChildName(alg, n) + " ";
    return text;
}

// The value of an "Internal Utilities" entry of the slot's chooser whose
// text holds the word; 0 for none.
uint64_t UtilityChoice(Artist_Editor2Alg& e, uint32_t slot, const char* word)
{
    PVM::MCPopupMenu* menu = nullptr;
    if (PVM::CreatePopupMenu(&menu) != 0)
        return 0;
    // Builds the same chooser a user would see, only to look up a number, so the tests need not
    // know the order of the utilities.
    e.BuildPluginChooserMenu(slot, false, menu, 0);
    uint64_t found = 0;
    for (size_t n = 0; n < PVM::GetMenuItemCount(menu); ++n) {
        PVM::MCMenuItemInfo item;
        const PVM::MCPopupMenu* sub = nullptr;
        PVM::GetMenuItem(menu, n, item, &sub);
        if (sub == nullptr || std::string(item.m_text.c_str()) != "Internal Utilities")
            continue;
        for (size_t u = 0; u < PVM::GetMenuItemCount(sub); ++u) {
            PVM::MCMenuItemInfo entry;
            PVM::GetMenuItem(sub, u, entry);
            // The first match is kept; later entries holding the word do not replace it.
            if (found == 0 && std::string(entry.m_text.c_str()).find(word) != std::string::npos)
                found = entry.GetUserData();
        }
    }
    // The value found is a plain number, so it outlives the menu it was read from.
    PVM::DisposeMenu(menu);
    return found;
}

// Slot 0 ChildFull on the inputs, 1 and 2 ChildMinimal, 3 and 4 the summers
// of the chainer's two outputs.
class EditorSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        PVM::ClearAlerts();
        // Queued answers are shared like the alerts, and one left over would be taken by the next
        // menu or text box.
        PVM::ClearAnswers();
        ASSERT_EQ(m_i.CreateResult(), 0);
        OpenWindows(m_i);
        // The full child's "Gain" all the way down; a knob for the laws.
        std::string full = Slot("ChildFull", "CFul");
        // 11 is the length of the slot_data tag, so the preset goes in just behind the opening
        // tag, as the first thing in the slot's data.
        full.insert(full.find("<slot_data>") + 11, "<plugin_preset><![CDATA[Gain=0\nMix=1000\n]]></plugin_preset>");
        ASSERT_EQ(
            SetChunk(m_i,
                     Chunk(full + Control("Trim", 41, 1, "<ControlRange>-24,12</ControlRange>") +
                           Slot("ChildMinimal", "CMin", "-1,-1|-1,-1") + Slot("ChildMinimal", "CMin", "-1,-1|-1,-1") +
                           Slot("ChildMinimal", "CMin", "-1,-1|-1,-1") + Slot("ChildMinimal", "CMin", "-1,-1|-1,-1"))),
            0);
        for (uint32_t s : {3u, 4u}) {
            E().GetSlot(s)->fHiddenUtility = 1;
            E().GetSlot(s)->SetPluginName("MorvaSoundBuffSummer");
        }
        // The summers must begin at slot 3; the slot numbers in the tests depend on it.
        ASSERT_EQ(E().GetSlotIndexRelativeToSummer(0), 3u);
    }
    // Drops answers that a test queued but did not use, also when it stopped early on a failed
    // assert.
    void TearDown() override { PVM::ClearAnswers(); }
    Artist_Editor2Alg& E() { return Editor(m_i); }
    Instance m_i;
};

}  // namespace

TEST_F(EditorSlots, TheScanModeAlreadySetChangesNothingAndAnotherRecreatesTheChildrenWithTheirState)
{
    CElementInstance* before = E().GetSlot(0)->GetElement();
    ASSERT_NE(before, nullptr);
    mv::MCFixedString<63> gain;
    before->GetParamValueString(0, gain);
    // Shows that the preset in the chunk was read. The test needs a state set on purpose, or a new
    // child with default values could look as if it had carried the state over.
    ASSERT_STREQ(gain.c_str(), "-24.0 dB");

    E().SetScanMode(E().GetScanMode());
    EXPECT_EQ(E().GetSlot(0)->GetElement(), before) << "the mode already set leaves every child in place";

    // Picks whichever mode is not in use, so the test does not depend on the default one.
    const uint32_t other = E().GetScanMode() == 0 ? 1u : 0u;
    E().SetScanMode(other);
    EXPECT_EQ(E().GetScanMode(), other);
    CElementInstance* after = E().GetSlot(0)->GetElement();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "the child of the newly offered type replaces the old one";
    mv::MCFixedString<63> carried;
    after->GetParamValueString(0, carried);
    EXPECT_STREQ(carried.c_str(), gain.c_str()) << "the new child has the old one's state";
    // The slots stay in order and keep their kind of child; only the instances are new.
    EXPECT_EQ(Names(E()), "ChildFull ChildMinimal ChildMinimal ChildMinimal ChildMinimal ");
}

TEST_F(EditorSlots, ReplacingAChildNeedsATypeWithTheSameChannels)
{
    // Aims at the slot whose child is replaced below, to see that the law goes with the old child.
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 1), 0);
    ASSERT_EQ(E().GetLinkLawTable().GetNumLaws(), 1u);
    CElementInstance* old = E().GetSlot(1)->GetElement();

    // No type for the identity: nothing changes, no alert.
    const mv::MCPluginUniqueID unknown(mv::MCFourCC("Nope"), "Morva", mv::MC16BytesID(), "");
    EXPECT_EQ(E().AddChildPlugin(1, unknown, nullptr), 0);
    // A null type is treated like an unknown identity: the result is 0 and the child stays.
    EXPECT_EQ(E().ReplaceSlotPlugin(1, nullptr), 0);
    EXPECT_EQ(E().GetSlot(1)->GetElement(), old);
    EXPECT_TRUE(PVM::GetAlerts().empty());

    // Another code with the same channels: the child and its name change, the
    // slot's laws go.
    CChainerElementType* full = m_i.Type("CFul");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(E().ReplaceSlotPlugin(1, full), 0);
    EXPECT_EQ(ChildName(E(), 1), "ChildFull");
    // The slot takes the name of the new type, so its label cannot keep naming the former child.
    EXPECT_STREQ(E().GetSlot(1)->GetPluginName().c_str(), full->GetName().c_str());
    EXPECT_EQ(E().GetLinkLawTable().GetNumLaws(), 0u);
    EXPECT_TRUE(PVM::GetAlerts().empty());

    // A slot laid out for three inputs refuses a child of two, with the alert.
    ASSERT_EQ(E().ClearSlot(2, 0), 0);
    // The slot is emptied first and then laid out for three inputs, so the comparison is with the
    // layout of the slot, as there is no child left to ask.
    ASSERT_EQ(E().GetSlot(2)->ResizeInputChannels(3), 3u);
    // The refusal returns 0 too; the empty slot and the alert are the signs of it.
    EXPECT_EQ(E().ReplaceSlotPlugin(2, full), 0);
    EXPECT_FALSE(E().GetSlot(2)->HasElement());
    ASSERT_EQ(PVM::GetAlerts().size(), 1u);
    EXPECT_STREQ(PVM::GetAlerts()[0].m_title.c_str(), "Can't replace plugin");
    EXPECT_STREQ(PVM::GetAlerts()[0].m_message.c_str(),
                 "New plugin's Inputs and Outputs must match\nthe old plugin's Inputs and Outputs");
}

TEST_F(EditorSlots, MarkingABypassOrDelaySlotMovesTheKeyAndEmptiesThePreviousSlot)
{
    // Command 16 marks the delay slot and 15 the bypass slot. Slot 1 gets both marks, so the test
    // can see what becomes of the one that is not moved.
    E().HandleSlotMenuCommand(1, 16);
    E().HandleSlotMenuCommand(1, 15);
    ASSERT_EQ(E().GetSlot(1)->GetPrivateData().count(mv::MCFixedString<63>("Bypass")), 1u);
    EXPECT_EQ(E().GetBypassSlotIndex(), 1u);

    // Marking slot 2 takes the mark from slot 1, as only one slot can be the bypass slot.
    E().HandleSlotMenuCommand(2, 15);
    EXPECT_EQ(E().GetBypassSlotIndex(), 2u);
    EXPECT_EQ(E().GetMarkedBypassSlot(), 2);
    EXPECT_TRUE(E().GetSlot(1)->GetPrivateData().empty()) << "the whole map of the old slot, its delay key too";

    // The delay mark can be set anew on another slot, although the earlier one was lost together
    // with slot 1's map.
    E().HandleSlotMenuCommand(0, 16);
    EXPECT_EQ(E().GetSlot(0)->GetPrivateData().count(mv::MCFixedString<63>("Delay")), 1u);
    EXPECT_EQ(E().GetMarkedDelaySlot(), 0);
}

TEST_F(EditorSlots, AUtilityChoiceFillsTheSlotAndADelayValueIsTypedForItsRate)
{
    const uint64_t delay = UtilityChoice(E(), 2, "SmoothDelay");
    ASSERT_NE(delay, 0u) << "the chooser offers the delay utility";
    E().HandleSlotMenuCommand(2, 5900 + 100000);  // beyond the list: nothing
    EXPECT_EQ(ChildName(E(), 2), "ChildMinimal");

    // Emptied first, so the child found afterwards can only come from the utility choice.
    ASSERT_EQ(E().ClearSlot(2, 0), 0);
    E().HandleSlotMenuCommand(2, static_cast<uint32_t>(delay));
    CElementInstance* child = E().GetSlot(2)->GetElement();
    ASSERT_NE(child, nullptr);
    // Must hold before the casts in the loop below, which turn the child into the delay class
    // without a check.
    ASSERT_EQ(child->GetComponentInfo().m_component_code, mv::MCFourCC("utSD").Code());

    struct Case {
        const char* what;
        // The command is 1000 plus the position in the rate menu: 1001 is the second rate, so its
        // value is looked for in row 1.
        uint32_t command;
        bool cancel;
        const char* text;
        uint32_t rate;  // row of the five single rates to check
        uint32_t expected;
    };
    // The rows run on one child and build on each other. Row 0 is still unset in the third case
    // because the cancel before it stored nothing.
    const Case cases[] = {
        {"48000 takes the value", 1001, false, "480", 1, 480},
        {"a cancel changes nothing", 1000, true, "", 0, CMatrixSmoothDelayInstance::kNotSet},
        {"a pair of rates names no single rate", 1005, false, "77", 0, CMatrixSmoothDelayInstance::kNotSet},
        {"letters are not accepted", 1004, false, "1x2", 4, 12},
    };
    // The answer is queued before the command, because the command opens the text box and takes
    // the answer at once.
    for (const Case& c : cases) {
        if (c.cancel)
            PVM::PushAnswerCancel();
        else
            PVM::PushAnswerText(c.text);
        E().HandleSlotMenuCommand(2, c.command);
        EXPECT_EQ(static_cast<CMatrixSmoothDelayInstance*>(child)->GetDelayForRate(c.rate), c.expected) << c.what;
        // No answer left means that the box was really opened, also for the cancel and for the
        // pair of rates.
        EXPECT_EQ(PVM::GetPendingAnswerCount(), 0u) << c.what;
    }
    // The names of the pairs join the two rates with an n, unlike the menu entries with their plus
    // sign.
    EXPECT_STREQ(E().GetDelayRateName(5), "44100n48000");
    EXPECT_STREQ(E().GetDelayRateName(6), "88200n96000");
}

TEST_F(EditorSlots, SortingPutsEverySlotAfterItsSourcesAndRenumbersInputsAndLaws)
{
    // Slot 1 reads slot 2, and a law aims at slot 1's child.
    E().GetSlot(1)->SetArtistInput(2, 0, 0);
    // SetArtistInput takes source, channel and input. The wiring is now 0 into 2, 2 into 1 and 1
    // into 3, so slot 1 stands before its source.
    E().GetSlot(1)->SetArtistInput(2, 1, 1);
    E().GetSlot(2)->SetArtistInput(0, 0, 0);
    E().GetSlot(3)->SetArtistInput(1, 0, 0);
    // Slots 1 and 2 hold the same kind of child, so a name is needed to follow one of them through
    // the sort.
    E().GetSlot(1)->SetPluginName("Reader");
    ASSERT_EQ(E().CreateLinkLaw(41, 0, 0, 0, 1), 0);

    // Gives the order 0, 2, 1, 3, 4 in old numbers: the old slot 2 is now 1, and the reader is now
    // 2.
    E().SortSlotsByInputs();
    EXPECT_STREQ(E().GetSlot(2)->GetPluginName().c_str(), "Reader") << "the reader follows its source";
    // Its source was slot 2 and is slot 1 after the sort; the channels stay as they were.
    EXPECT_EQ(Inputs(E().GetSlot(2)), "1,0 1,1 ");
    EXPECT_EQ(Inputs(E().GetSlot(1)), "0,0 -1,-1 ");
    EXPECT_EQ(Inputs(E().GetSlot(3)), "2,0 -1,-1 ") << "a summer reading the reader reads its new place";
    ASSERT_EQ(E().GetLinkLawTable().GetNumLaws(), 1u);
    // The law has to follow the reader from 1 to 2, or it would drive the child that took over
    // place 1.
    EXPECT_EQ(E().GetLinkLawTable().GetLaw(0)->trg_slot_id, 2);
    // Each slot also stores its own number, which must agree with its place in the list after
    // every move.
    for (uint32_t n = 0; n < E().GetNumSlots(); ++n)
        EXPECT_EQ(E().GetSlot(n)->fSlotIndex, static_cast<int32_t>(n));

    // Sorted already: a second sort changes nothing.
    E().SortSlotsByInputs();
    EXPECT_STREQ(E().GetSlot(2)->GetPluginName().c_str(), "Reader");
    EXPECT_EQ(Inputs(E().GetSlot(2)), "1,0 1,1 ");
}

TEST_F(EditorSlots, SortingEndsOnACycleWithEverySlotKept)
{
    // Slot 0 reads 2, 2 reads 1 and 1 reads 0, so no order can put each slot after its source.
    E().GetSlot(0)->SetArtistInput(2, 0, 0);
    E().GetSlot(1)->SetArtistInput(0, 0, 0);
    E().GetSlot(2)->SetArtistInput(1, 0, 0);
    E().GetSlot(1)->SetArtistInput(500, 0, 1);  // a source beyond the list is no slot
    // Lists the slots by address, which tells them apart even where they hold the same child.
    auto list = [this] {
        std::vector<cPluginSlot*> slots;
        for (uint32_t n = 0; n < E().GetNumSlots(); ++n)
            slots.push_back(E().GetSlot(n));
        return slots;
    };
    const std::vector<cPluginSlot*> before = list();
    E().SortSlotsByInputs();
    const std::vector<cPluginSlot*> after = list();
    // Needed before the next check: this form of is_permutation takes the second range to be as
    // long as the first.
    ASSERT_EQ(after.size(), before.size());
    // The order after a cycle is left open. What counts is that no slot is lost or listed twice.
    EXPECT_TRUE(std::is_permutation(after.begin(), after.end(), before.begin()));
}

TEST_F(EditorSlots, ASlotAddedFromTheWindowLandsBeforeTheSummersOrNotAtAll)
{
    const size_t count = E().GetNumSlots();
    // The chooser closed without a choice: no slot left behind.
    EXPECT_NE(E().ShowPasteMenu(0, nullptr), 0);
    EXPECT_EQ(E().GetNumSlots(), count);

    // Looked up through slot 0, but the value names a utility and serves for the new slot as well.
    const uint64_t utility = UtilityChoice(E(), 0, "");
    ASSERT_NE(utility, 0u);
    E().SetEditorOrigin(10.0f, 20.0f);
    // Queued beforehand, as the menu takes its answer while ShowPasteMenu runs.
    PVM::PushAnswerValue(static_cast<int64_t>(utility));
    ASSERT_EQ(E().ShowPasteMenu(0, nullptr), 0);
    ASSERT_EQ(E().GetNumSlots(), count + 1);
    // The new slot takes place 3, where the first summer stood, and pushes the summers on to 4 and
    // 5.
    cPluginSlot* added = E().GetSlot(3);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->HasElement());
    EXPECT_EQ(added->fHiddenUtility, 0);
    EXPECT_EQ(E().GetSlot(4)->fHiddenUtility, 1) << "the summers stay last";
    // The origin is subtracted from the position: its second value, 20, gives top -20, and its
    // first, 10, gives left -10.
    EXPECT_EQ(added->fSlotRect.top, -20);
    EXPECT_EQ(added->fSlotRect.left, -10);
}

// The module with 2 inputs and 6 outputs: slot 0 a child, 1 to 6 the summers.
struct SixOutputs {
    // Expectations are used here because an ASSERT returns from its function and cannot stand in a
    // constructor; the test asserts created instead.
    SixOutputs()
    {
        std::string error;
        EXPECT_TRUE(host.Load(CHAINER_TEST_MODULE, mv::MCFourCC("CTst"), error)) << error;
        // The channel counts have to be in the component info before the instance is made, as it
        // is created from it.
        mv::MorvaComponentInfo& info = host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 6;
        // Records success, so that a failed instance is neither set up here nor deleted in the
        // destructor.
        created = host.Exports().MP_CreateInstance(host.Instance()) == 0;
        if (created)
            host.Exports().MP_InitAlgToHardware(host.Instance(), &mv::MShellHost::HostCallback, host.Refcon(), 48000);
    }
    ~SixOutputs()
    {
        if (created)
            host.Exports().MP_DeleteInstance(host.Instance());
    }
    // Valid only when created is true, as the algorithm belongs to the instance.
    Artist_Editor2Alg& E() { return *static_cast<Artist_Editor2Alg*>(host.Instance().m_algorithm); }
    mv::MShellHost host;
    bool created = false;
};

TEST(EditorWiring, OutputsWiredThroughTakeTheInputsInTurnAndTheFirstSlotFeedsTheSummers)
{
    SixOutputs six;
    ASSERT_TRUE(six.created);
    Artist_Editor2Alg& e = six.E();
    std::string rack = Slot("ChildMinimal", "CMin", "-1,-1|-1,-1");
    // One child for slot 0 and six more that are turned into summers below, one for each output.
    for (int s = 0; s < 6; ++s)
        rack += Slot("ChildMinimal", "CMin", "-1,-1|-1,-1");
    const std::string chunk = Chunk(rack);
    ASSERT_EQ(e.SetChunk(0, mv::Utils::MCStConstMemObj(chunk.data(), chunk.size())), 0);
    ASSERT_EQ(e.GetNumSlots(), 7u);
    for (uint32_t s = 1; s <= 6; ++s) {
        e.GetSlot(s)->fHiddenUtility = 1;
        e.GetSlot(s)->SetPluginName("MorvaSoundBuffSummer");
    }
    ASSERT_EQ(e.GetSlotIndexRelativeToSummer(0), 1u);
    // Joins output n to input n as far as there are inputs. With two inputs, output 0 gets channel
    // 0, and outputs 1 to 5 all get channel 1.
    e.WireOutputsThrough();
    EXPECT_EQ(Inputs(e.GetSlot(1)), "-10,0 -1,-1 ");
    for (uint32_t s = 2; s <= 6; ++s)
        EXPECT_EQ(Inputs(e.GetSlot(s)), "-10,1 -1,-1 ") << "summer " << s - 1;

    // Puts the first slot between the inputs and the outputs. Its two channels replace the direct
    // wires of summers 0 and 1, while the other four keep the last input.
    e.WireFirstSlot();
    EXPECT_EQ(Inputs(e.GetSlot(0)), "-10,0 -10,1 ");
    EXPECT_EQ(Inputs(e.GetSlot(1)), "0,0 -1,-1 ");
    EXPECT_EQ(Inputs(e.GetSlot(2)), "0,1 -1,-1 ");
    EXPECT_EQ(Inputs(e.GetSlot(3)), "-10,1 -1,-1 ") << "the first slot has two outputs only";
}

// "Toggle Bypass" on the up/down resampler evaluates the rack with the slot
// counted as toggled; when that gives 2 the resamplers are set before the
// bypass changes, otherwise after it. The host sees which came first: every
// callback is stamped with the slot's bypass at that moment. A plug-ins
// folder of the build's children with an up-sampler ('UPSS') and a
// down-sampler ('DNSS'), both pass-through children.
namespace {

// The members are static because the host takes a plain function and the slot has to reach it in
// another way.
struct BypassWatch {
    static inline cPluginSlot* slot = nullptr;
    static inline std::vector<uint8_t> seen;  // the slot's stored bypass at each host callback
    static int32_t Callback(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
    {
        // Records only while a slot is set, so calls made during loading and set-up are left out.
        if (slot != nullptr)
            seen.push_back(slot->GetStoredChunk().fBypass);
        // Every call still goes on to the usual callback, so watching does not change what the
        // module gets back.
        return mv::MShellHost::HostCallback(selector, refcon, a1, a2, a3);
    }
};

}  // namespace

TEST(EditorUpDown, TheResamplersAreSetBeforeTheBypassOnlyWhenTheRackCannotRun)
{
    char pattern[] = "/tmp/editor_updown_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    // Links the build's own children in, so the folder offers them next to the two made here.
    for (const auto& entry : std::filesystem::directory_iterator(PLUGINS_DIR))
        std::filesystem::create_symlink(entry.path(), dir / entry.path().filename());
    for (const char* code : {"UPSS", "DNSS"}) {
        const std::string name = std::string("Resampler") + code;
        // The same binary under two names; only the component info written beside it gives each
        // copy its own code.
        std::filesystem::copy_file(std::string(PLUGINS_DIR) + "/ChildMinimal.so", dir / (name + ".so"));
        std::filesystem::create_directories(dir / (name + ".res/InfoXML"));
        std::ofstream(dir / (name + ".res/InfoXML/1000"))
            << "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"" << code
            << "\" Name=\"" << name << "\" ManufacturerName=\"Morva\" Category=\"Effect\" Version=\"1.0.0\"/>"
            << "</MorvaInfo>";
    }
    ::setenv("MORVA_PLUGINS", dir.c_str(), 1);
    struct Case {
        const char* chain;  // slots before the summers, each reading the one before
        uint32_t resampler;
        int32_t evaluation;
        // True when the host should see the resamplers set while the slot still has its old
        // bypass.
        bool setFirst;
    } cases[] = {
        {"UDSR UPSS", 0, 2, true},        // up-sampled from the inputs: the rack cannot run
        {"DNSS UDSR UPSS", 1, 0, false},  // down, then up again
        {"UDSR", 0, 1, false},            // no resampling at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        mv::MShellHost host;
        std::string error;
        ASSERT_TRUE(host.Load(CHAINER_TEST_MODULE, mv::MCFourCC("CTst"), error)) << error;
        mv::MorvaComponentInfo& info = host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        ASSERT_EQ(host.Exports().MP_CreateInstance(host.Instance()), 0);
        // The watching callback takes the place of the usual one but keeps the host's refcon,
        // which the forwarded calls need.
        host.Exports().MP_InitAlgToHardware(host.Instance(), &BypassWatch::Callback, host.Refcon(), 48000);
        auto& e = *static_cast<Artist_Editor2Alg*>(host.Instance().m_algorithm);

        std::string rack;
        // The first slot of the chain reads the chainer's inputs; after that the source is the
        // number of the slot just added.
        std::string source = "-10";
        uint32_t n = 0;
        std::istringstream chain(c.chain);
        // For "DNSS UDSR UPSS" slot 0 reads -10, slot 1 reads 0 and slot 2 reads 1. The loop ends
        // with n at 3, so the summers are slots 3 and 4.
        for (std::string code; chain >> code; ++n) {
            const std::string name = code == "UDSR" ? "UpDownResampler" : "Resampler" + code;
            rack += Slot(name.c_str(), code.c_str(), source + ",0|" + source + ",1");
            source = std::to_string(n);
        }
        // Channel 0 of the last slot goes to the first summer and channel 1 to the second; one
        // more child ends the rack.
        rack += Slot("ChildMinimal", "CMin", source + ",0|-1,-1") + Slot("ChildMinimal", "CMin", source + ",1|-1,-1") +
                Slot("ChildMinimal", "CMin");
        const std::string chunk = Chunk(rack);
        ASSERT_EQ(e.SetChunk(0, mv::Utils::MCStConstMemObj(chunk.data(), chunk.size())), 0);
        for (uint32_t s : {n, n + 1}) {
            e.GetSlot(s)->fHiddenUtility = 1;
            e.GetSlot(s)->SetPluginName("MorvaSoundBuffSummer");
        }
        // The summers were marked after the chunk was read, so the routing is built again before
        // the shifts and the evaluation are worked out.
        e.BuildIORouting();
        ASSERT_EQ(ChildName(e, c.resampler), "UpDownResampler");
        e.UpdateUpDownShifts();
        ASSERT_EQ(e.EvaluateUpDownSampling(), c.evaluation);

        cPluginSlot* slot = e.GetSlot(c.resampler);
        // Read before the command, as every recorded value is compared with it.
        const uint8_t before = slot->GetStoredChunk().fBypass;
        BypassWatch::seen.clear();
        // Set just before the command and cleared right after it, so seen holds the calls of this
        // one command.
        BypassWatch::slot = slot;
        e.HandleSlotMenuCommand(c.resampler, 2);
        BypassWatch::slot = nullptr;
        EXPECT_NE(slot->GetStoredChunk().fBypass, before) << "the bypass changed";
        // Without a single call the count below would be 0 and the cases expecting 0 would pass
        // for no reason.
        ASSERT_FALSE(BypassWatch::seen.empty());
        // Counts the calls made while the slot still had its old bypass. One or more means that
        // the host was called before the change.
        const auto old = static_cast<size_t>(std::count(BypassWatch::seen.begin(), BypassWatch::seen.end(), before));
        if (c.setFirst)
            EXPECT_GT(old, 0u) << "the host heard the resamplers before the bypass";
        else
            EXPECT_EQ(old, 0u) << "the bypass came first";
        // Each case makes its own instance; it is deleted here, while the host that runs it still
        // exists.
        host.Exports().MP_DeleteInstance(host.Instance());
    }
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    std::filesystem::remove_all(dir);
}

using Shell = EditorShell;

// A rack whose slots stand in the wrong order for their wiring; the
// commands wire the output slot to the reader, the sort puts the reader
// after its source, and the audio comes out through the quiet child.
TEST(EditorSlotsAudio, ARackWiredByTheCommandsRendersAsWired)
{
    char pattern[] = "/tmp/editor_slots_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The frequency is chosen so that the phase moves by 0.03 radians from sample to sample; 9600
    // samples with a peak of 0.5.
    const std::vector<float> tone = render_support::Sine(0.03 * render_support::kRate / (2 * M_PI), 9600, 0.5f);
    render_support::WriteWav(dir + "/in.wav", tone, tone);
    {
        // "Gain" all the way down on the full child: -24 dB. The reader
        // stands before its source; slots 2 and 3 are the summers, 4 the
        // bypass slot.
        std::string full = Slot("ChildFull", "CFul");
        full.insert(full.find("<slot_data>") + 11, "<plugin_preset><![CDATA[Gain=0\nMix=1000\n]]></plugin_preset>");
        // The stream is a temporary and closes the file at the end of the statement, before the
        // shell reads it.
        std::ofstream(dir + "/rack.xml") << Chunk(
            Slot("ChildMinimal", "CMin", "1,0|1,1") + full + Slot("ChildMinimal", "CMin", "-1,-1|-1,-1") +
            Slot("ChildMinimal", "CMin", "-1,-1|-1,-1") + Slot("ChildMinimal", "CMin"));
    }
    Shell shell;
    ASSERT_EQ(shell.Run("chunk-set " + dir + "/rack.xml")["rc"], 0);
    Artist_Editor2Alg& e = shell.Editor();
    for (uint32_t s : {2u, 3u}) {
        e.GetSlot(s)->fHiddenUtility = 1;
        e.GetSlot(s)->SetPluginName("MorvaSoundBuffSummer");
    }
    // The name lets the test find this slot again after the sort has moved it.
    e.GetSlot(0)->SetPluginName("Reader");
    // Wires slot 0 to both outputs, and the sort that follows swaps slots 0 and 1, because the
    // reader takes its input from slot 1.
    ASSERT_EQ(e.ConnectSlotPins(0, 0, Artist_Editor2Alg::kChainerOutputsTarget, 0, true), 0);
    EXPECT_STREQ(e.GetSlot(1)->GetPluginName().c_str(), "Reader");
    EXPECT_EQ(Inputs(e.GetSlot(1)), "0,0 0,1 ");
    // The summers were wired to slot 0 and now name slot 1, the new place of the reader.
    EXPECT_EQ(Inputs(e.GetSlot(2)), "1,0 -1,-1 ");
    EXPECT_EQ(Inputs(e.GetSlot(3)), "1,1 -1,-1 ");
    ASSERT_EQ(shell.Run("process " + dir + "/in.wav " + dir + "/out.wav")["rc"], 0);

    const std::vector<float> in = render_support::Interleaved(dir + "/in.wav");
    const std::vector<float> out = render_support::Interleaved(dir + "/out.wav");
    // The loop below indexes both files with one counter, so their lengths have to agree.
    ASSERT_EQ(out.size(), in.size());
    // Ten to the power of -1.2, about 0.063, so the peak of 0.5 comes out near 0.032.
    const double gain = std::pow(10.0, -24.0 / 20.0);
    double worst = 0.0;
    for (size_t n = 0; n < in.size(); ++n)
        worst = std::max(worst, std::fabs(out[n] - gain * in[n]));
    // The limit is far below that peak of 0.032, so silence or a tone that went past the quiet
    // child would both fail.
    EXPECT_LT(worst, 1e-3);
    std::filesystem::remove_all(dir);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    // The exit code is non-zero when a test fails, which is how a caller learns the outcome.
    return RUN_ALL_TESTS();
}
