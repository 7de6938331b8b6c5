// The chainer's menus against ChainerTest.so with the build's children: the
// slot context menu, the chooser, the routing popup (and the routing change
// rendered by the shell's process command), the views and floating windows,
// and the periodic pass that brings slot windows in line. Popups answer from
// the queue that mp-shell's menu-answer fills.

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <sndfile.h>

#include "chainer/MatrixChainerALG.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/shell/MShellCommands.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
namespace pvm = mv::PluginViewManager;
constexpr uint32_t kNone = DynamicChainerBaseAlg::kNoSlot;

// A copy of what a menu item shows and carries. Only sub still points into the menu, so it must
// not be used once that menu is disposed of.
struct Item {
    std::string text;
    uint64_t value;
    uint32_t flags;
    uint16_t id;
    const pvm::MCPopupMenu* sub;
};

std::vector<Item> Items(const pvm::MCPopupMenu* menu)
{
    std::vector<Item> out;
    for (size_t i = 0; i < pvm::GetMenuItemCount(menu); ++i) {
        pvm::MCMenuItemInfo info;
        const pvm::MCPopupMenu* sub = nullptr;
        EXPECT_EQ(pvm::GetMenuItem(menu, i, info, &sub), 0);
        out.push_back({info.m_text.c_str(), info.GetUserData(), info.m_flags, info.m_command_id, sub});
    }
    return out;
}

// A menu made for one test and disposed after it.
class Menu {
public:
    Menu() { EXPECT_EQ(pvm::CreatePopupMenu(&m_menu), 0); }
    ~Menu() { pvm::DisposeMenu(m_menu); }
    pvm::MCPopupMenu* Get() const { return m_menu; }

private:
    pvm::MCPopupMenu* m_menu = nullptr;
};

// Gives each test a fresh chainer with its GUI created and initialised. Tests queue an answer
// first and then show a menu, which takes the answer in place of a user's click.
class ChainerMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_rack.CreateResult(), 0);
        m_rack.E().MP_CreateGUI(m_rack.I());
        m_rack.E().MP_InitGUI(m_rack.I(), true);
        ASSERT_NE(Alg().GetGUIPtr("Primary"), nullptr);
        // The answer queue is global, not part of the chainer, so an answer left by one test would
        // be taken by the next test's first menu. Some tests leave one on purpose, which is why it
        // is cleared after each test as well.
        pvm::ClearAnswers();
    }
    void TearDown() override { pvm::ClearAnswers(); }
    MatrixChainerALG& Alg() { return static_cast<MatrixChainerALG&>(m_rack.Alg()); }
    // Fills the slot through the text command, as an outside caller would. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void Add(uint32_t slot, const char* code = "CFul")
    {
        const std::string command =
            "{command: add-child-plugin, slot: " + std::to_string(slot) + ", subcomp: " + code + "}";
        ASSERT_EQ(m_rack.E().MP_TextCommand(m_rack.I(), command.c_str()), 0);
        ASSERT_TRUE(Alg().GetSlot(slot)->HasElement());
    }
    // Gives the menu value that chooses a type: 100 plus its index in the catalogue, so index 3 is
    // 103. The context menu's own commands stay below 100, which keeps the two ranges apart in one
    // handler. An unknown code fails the test and yields 0.
    uint64_t ValueOf(const char* code)
    {
        const auto& types = Alg().GetChildPluginsTypeList();
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i] == m_rack.Type(code))
                return 100 + i;
        ADD_FAILURE() << code;
        return 0;
    }
    std::vector<Item> ContextMenu(uint32_t slot)
    {
        Menu menu;
        Alg().BuildSlotContextMenu(slot, menu.Get());
        std::vector<Item> items = Items(menu.Get());
        // The Menu object is destroyed when this function returns, and the submenu pointers would
        // dangle.
        for (Item& i : items)
            i.sub = nullptr;  // gone with the menu
        return items;
    }
    Instance m_rack;
};

constexpr uint32_t kGrey = pvm::kMenuItemGreyed;

TEST_F(ChainerMenus, ContextMenuOfAnEmptySlotAndOfASlotWithAChild)
{
    struct Row {
        const char* text;
        uint64_t value;
        uint32_t flags;
    };
    const std::vector<Row> empty = {
        {"Plug - in list", 14, pvm::kMenuItemTitle},
        {"", 0, pvm::kMenuItemSeparator},
        {"Plug-in:", 0, kGrey},
        {"Enable Plug-in", 3, kGrey},
        {"Remove Plug-in", 4, kGrey},
        {"Copy Plug-in", 5, kGrey},
        {"Paste ", 6, kGrey},
    };
    // The size check is fatal because the loop indexes got by the rows of want. It leaves only the
    // lambda, so the test itself goes on.
    auto check = [](const std::vector<Item>& got, const std::vector<Row>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].text, want[i].text) << i;
            EXPECT_EQ(got[i].value, want[i].value) << i;
            EXPECT_EQ(got[i].flags, want[i].flags) << i;
        }
    };
    check(ContextMenu(3), empty);

    Add(3);
    // With a child, the slot gains the Bypass row and a preset section. The positions matter: rows
    // 3, 7 and 10 are read again below for Bypass, Paste and Paste Preset.
    const std::vector<Row> withChild = {
        {"Plug - in list", 14, pvm::kMenuItemTitle},
        {"", 0, pvm::kMenuItemSeparator},
        {"Plug-in:", 0, kGrey},
        {"Bypass", 2, 0},
        {"Disable Plug-in", 3, 0},
        {"Remove Plug-in", 4, 0},
        {"Copy Plug-in", 5, 0},
        {"Paste ", 6, kGrey},
        {"", 0, pvm::kMenuItemSeparator},
        {"Presets:", 0, kGrey},
        {"Paste Preset", 10, kGrey},
    };
    check(ContextMenu(3), withChild);

    // Copy through the menu, bypass through it: the clipboard names the
    // child, and its preset fits the slot.
    pvm::PushAnswerValue(5);
    // Takes the queued 5, "Copy Plug-in", from the menu's own values. The second call takes 2,
    // "Bypass", so each popup uses up one answer.
    EXPECT_EQ(Alg().ShowSlotPopupMenu(3, "Primary"), 0);
    pvm::PushAnswerValue(2);
    EXPECT_EQ(Alg().ShowSlotPopupMenu(3, "Primary"), 0);
    const std::vector<Item> after = ContextMenu(3);
    const std::string name = m_rack.Type("CFul")->GetName().c_str();
    EXPECT_EQ(after[3].flags, pvm::kMenuItemChecked | 32u) << "Bypass checked";
    // The copied child's name now stands in both paste rows, and both have lost the grey flag they
    // had in the table above.
    EXPECT_EQ(after[7].text, "Paste '" + name + "'");
    EXPECT_EQ(after[7].flags, 0u);
    EXPECT_EQ(after[10].text, "Paste '" + name + "' Preset");
    EXPECT_EQ(after[10].flags, 0u);
}

TEST_F(ChainerMenus, TheChooserListsTheChildrenAndPutsTheChosenOneIntoTheSlot)
{
    Menu menu;
    Alg().BuildPluginChooserMenu(0, false, menu.Get(), 0);
    const std::vector<Item> categories = Items(menu.Get());
    ASSERT_FALSE(categories.empty());
    size_t listed = 0;
    for (const Item& c : categories) {
        // Masked rather than compared whole, because a category also carries the checked flag when
        // the slot's current child is in it.
        EXPECT_EQ(c.flags & pvm::kMenuItemTitle, pvm::kMenuItemTitle);
        EXPECT_EQ(c.id, 5600);
        ASSERT_NE(c.sub, nullptr);
        for (const Item& p : Items(c.sub)) {
            EXPECT_EQ(p.id, 5700);
            EXPECT_GE(p.value, 100u);
            ++listed;
        }
    }
    EXPECT_GE(listed, 1u);

    pvm::PushAnswerValue(static_cast<int64_t>(ValueOf("CFul")));
    // Slot 2 is empty here, and the same call that runs the context commands also accepts a
    // chooser value. With 100 or more it inserts the type instead of running a command.
    EXPECT_EQ(Alg().ShowSlotPopupMenu(2, "Primary"), 0);
    ASSERT_TRUE(Alg().GetSlot(2)->HasElement());
    EXPECT_EQ(Alg().GetSlot(2)->GetElement()->GetComponentSubType(), static_cast<uint32_t>(mv::MCFourCC("CFul")));

    // The current child is checked, and so is its category.
    Menu again;
    Alg().BuildPluginChooserMenu(2, false, again.Get(), 0);
    bool checked = false;
    for (const Item& c : Items(again.Get()))
        for (const Item& p : Items(c.sub))
            if (p.value == ValueOf("CFul")) {
                // Both flags have to be set together: a checked child under an unchecked category
                // would not pass.
                checked = (p.flags & pvm::kMenuItemChecked) && (c.flags & pvm::kMenuItemChecked);
            }
    EXPECT_TRUE(checked);
}

TEST_F(ChainerMenus, NothingChosenAndValuesNamingNothingChangeNothing)
{
    Add(1);
    pvm::PushAnswerCancel();
    EXPECT_EQ(Alg().ShowSlotPopupMenu(1, "Primary"), 0);
    EXPECT_EQ(Alg().ShowSlotPopupMenu(1, "Primary"), 0) << "an empty queue chooses nothing";
    EXPECT_TRUE(Alg().GetSlot(1)->HasElement());

    // A value beyond 32 bits whose low bits read "Remove Plug-in" (4), a
    // chooser value past the list, and a slot that names none.
    Alg().HandleSlotMenuValue(1, (uint64_t{1} << 32) + 4);
    // The last valid chooser value is 100 + size - 1, so this is the first one past the list.
    Alg().HandleSlotMenuValue(1, 100 + Alg().GetChildPluginsTypeList().size());
    EXPECT_TRUE(Alg().GetSlot(1)->HasElement());
    // This "Remove Plug-in" answer stays queued through the three refused calls. The pending count
    // of 1 proves that none of them took it, and the later call on slot 1 with a valid GUI name
    // then uses it to remove the child.
    pvm::PushAnswerValue(4);
    EXPECT_EQ(Alg().ShowSlotPopupMenu(88, "Primary"), DynamicChainerBaseAlg::kBadSlot);
    EXPECT_EQ(Alg().ShowSlotPopupMenu(kNone, "Primary"), DynamicChainerBaseAlg::kBadSlot);
    EXPECT_EQ(Alg().ShowSlotPopupMenu(1, "NoSuchGUI"), mv::cALGORITHM::kBadArgument);
    EXPECT_EQ(pvm::GetPendingAnswerCount(), 1u) << "no menu was shown";
    EXPECT_TRUE(Alg().GetSlot(1)->HasElement());
    // Removing through the menu empties the slot; the same choice on the
    // now empty slot finds no selectable item.
    EXPECT_EQ(Alg().ShowSlotPopupMenu(1, "Primary"), 0);
    EXPECT_FALSE(Alg().GetSlot(1)->HasElement());
    pvm::PushAnswerValue(2);
    EXPECT_EQ(Alg().ShowSlotPopupMenu(1, "Primary"), 0);
    EXPECT_FALSE(Alg().GetSlot(1)->HasElement());
}

// A choice made on a menu built before the slot was emptied and its child
// destroyed (a popup can run modal) acts on the slot as it is now.
TEST_F(ChainerMenus, AChoiceOnASlotEmptiedMeanwhileActsOnTheSlotAsItIsNow)
{
    Add(4);
    Add(5);
    // The first 5 is the slot, the second the value of "Copy Plug-in".
    Alg().HandleSlotMenuValue(5, 5);  // the clipboard holds a preset that would fit slot 4's old child
    ASSERT_TRUE(Alg().CanPasteFromClipboard(2, 4));
    const std::vector<Item> before = ContextMenu(4);
    ASSERT_EQ(before[3].text, "Bypass");
    ASSERT_EQ(Alg().RemoveChildPlugin(4), 0);
    // Removing a child only takes it out of the slot; its release can still be outstanding. The
    // test runs an idle pass and requires a count of 0, so the choices that follow meet a slot
    // whose old child is really gone.
    m_rack.E().MP_DoIdleAlg(m_rack.I());
    ASSERT_EQ(Alg().GetNumChildrenToRelease(), 0u);
    // Bypass, Disable, Copy and Paste Preset: each was offered while slot 4 had its child, and
    // each would need that child to act on.
    for (uint64_t value : {2u, 3u, 5u, 10u})
        Alg().HandleSlotMenuValue(4, value);
    EXPECT_FALSE(Alg().GetSlot(4)->HasElement());
    EXPECT_FALSE(Alg().GetSlot(4)->IsDisabled());
    // Slot 5 holds the source of the copy, so a choice that landed on the wrong child would show
    // here.
    EXPECT_EQ(Alg().GetSlot(5)->GetElement()->GetBypass(), 0) << "the neighbour is untouched";
}

// Menus are built without the chainer's locks: while another thread holds
// the slot and rack-view locks, every menu of a slot is still built, so no
// menu can take them in another order.
TEST_F(ChainerMenus, MenusAreBuiltWhileAnotherThreadHoldsTheSlotAndRackViewLocks)
{
    Add(0);
    std::atomic<bool> held{false}, built{false}, builtWhileHeld{false};
    std::thread other([&] {
        Alg().GetSlotLock().obtain();
        Alg().GetRackViewLock().obtain();
        held = true;
        // Waits at most 1000 times 10 ms, about ten seconds. If a menu did block on one of the
        // locks, this thread would give up and release them, and the test would fail instead of
        // hanging.
        for (int i = 0; i < 1000 && !built; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Read before the locks are released. Read afterwards, it could be true merely because the
        // builder had been let through.
        builtWhileHeld = built.load();
        Alg().GetRackViewLock().release();
        Alg().GetSlotLock().release();
    });
    // Menu building must not start until both locks are held, or the test would prove nothing.
    while (!held)
        std::this_thread::yield();
    // Slot 0 has a child and slot 1 is empty, so both forms of each menu are built.
    for (uint32_t slot : {0u, 1u}) {
        Menu context, chooser, routing;
        Alg().BuildSlotContextMenu(slot, context.Get());
        Alg().BuildPluginChooserMenu(slot, true, chooser.Get(), 0);
        Alg().BuildRoutingMenu(slot, routing.Get());
    }
    built = true;
    other.join();
    EXPECT_TRUE(builtWhileHeld);
}

TEST_F(ChainerMenus, SetupASwitchesTheSetupAndPassesItToTheChildren)
{
    Add(0);
    // Child and chainer both start on setup A, so the change to B seen below can only come from
    // the menu command.
    ASSERT_EQ(Alg().GetSlot(0)->GetElement()->SetActiveSetupType(mv::kSetupCodeA), 0);
    ASSERT_EQ(Alg().GetActiveSetup(), mv::kSetupA);
    // The command toggles: chosen while A is active, it switches to B.
    Alg().HandleMenuCommand("Setup A");
    EXPECT_EQ(Alg().GetActiveSetup(), mv::kSetupB);
    // Starts as unknown, so the comparison below also proves that the child filled it in.
    mv::MCFourCC now(mv::MCFourCC::kUnknown);
    ASSERT_EQ(Alg().GetSlot(0)->GetElement()->GetActiveSetupType(&now), 0);
    EXPECT_EQ(now, mv::kSetupCodeB);
    // Neither "Next" nor an unknown command may move the setup away from B.
    Alg().HandleMenuCommand("Next");
    Alg().HandleMenuCommand("Unknown");
    EXPECT_EQ(Alg().GetActiveSetup(), mv::kSetupB);
}

TEST_F(ChainerMenus, ThePasteMenuInsertsTheChosenChild)
{
    pvm::PushAnswerValue(static_cast<int64_t>(ValueOf("CFul")));
    EXPECT_EQ(Alg().ShowPasteMenu(0, "Primary"), 0);
    // The rack was empty, so a count of 1 is the inserted child. The cancelled second menu has to
    // leave it at 1.
    EXPECT_EQ(Alg().CountUsedSlots(), 1u);
    pvm::PushAnswerCancel();
    EXPECT_EQ(Alg().ShowPasteMenu(0, "Primary"), 0);
    EXPECT_EQ(Alg().CountUsedSlots(), 1u);
}

// ---- routing ----

class RoutingMenus : public ChainerMenus {
protected:
    void SetUp() override
    {
        ChainerMenus::SetUp();
        Alg().SetRoutingMenusEnabled(true);
        Add(0);
        cPluginSlot* slot = Alg().GetSlot(0);
        ASSERT_EQ(slot->GetNumInputChannels(), 2u);
        ASSERT_EQ(slot->GetNumOutputChannels(), 2u);
        // Inputs 0 and 1 go to channels 0 and 1, outputs 0 and 1 to channels 2 and 3. The tests
        // below rely on these numbers for the checked items and for the unchanged state.
        for (uint32_t k = 0; k < 2; ++k) {
            slot->SetInputChannel(k, k);
            slot->SetOutputChannel(k, 2 + k);
        }
    }
};

TEST_F(RoutingMenus, ThePopupHoldsOneSubMenuPerConnectorWithTheRoutingValues)
{
    Menu menu;
    Alg().BuildRoutingMenu(0, menu.Get());
    const std::vector<Item> connectors = Items(menu.Get());
    ASSERT_EQ(connectors.size(), 4u);
    const char* titles[] = {"Input 1", "Input 2", "Output 1", "Output 2"};
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(connectors[j].text, titles[j]);
        for (const Item& i : Items(connectors[j].sub))
            EXPECT_EQ(i.id, 3500 + j);
    }
    const std::vector<Item> in0 = Items(connectors[0].sub);
    // Two chainer channels plus 40 matrix channels.
    ASSERT_EQ(in0.size(), 42u);
    EXPECT_EQ(in0[0].text, "Input 1");
    // The values here fit 2 + 44 * connector + channel. Input 1 on channel 0 is 2, and Matrix 1 is
    // channel 4, hence 6. For the third connector, Output 1 on channel 2 gives 2 + 88 + 2 = 92,
    // and Matrix 1 gives 94.
    EXPECT_EQ(in0[0].value, 2u);
    EXPECT_EQ(in0[0].flags, pvm::kMenuItemChecked);
    EXPECT_EQ(in0[1].value, 3u);
    EXPECT_EQ(in0[2].text, "Matrix 1");
    EXPECT_EQ(in0[2].value, 6u);
    EXPECT_EQ(in0[41].text, "Matrix 40");
    EXPECT_EQ(in0[41].value, 45u);
    const std::vector<Item> out0 = Items(connectors[2].sub);
    ASSERT_EQ(out0.size(), 42u);
    EXPECT_EQ(out0[0].text, "Output 1");
    EXPECT_EQ(out0[0].value, 92u);
    EXPECT_EQ(out0[0].flags, pvm::kMenuItemChecked);
    EXPECT_EQ(out0[1].value, 93u);
    EXPECT_EQ(out0[2].value, 94u);

    // Choosing the item that is already checked disconnects the output, leaving -1. Choosing it
    // once more connects it to channel 2 again.
    EXPECT_TRUE(Alg().ApplyRoutingChoice(0, 92));
    EXPECT_EQ(Alg().GetSlot(0)->GetOutputChannel(0), -1);
    EXPECT_TRUE(Alg().ApplyRoutingChoice(0, 92));
    EXPECT_EQ(Alg().GetSlot(0)->GetOutputChannel(0), 2);
}

TEST_F(RoutingMenus, AChoiceOnASlotEmptiedMeanwhileChangesNoRouting)
{
    Menu menu;
    Alg().BuildRoutingMenu(0, menu.Get());
    ASSERT_EQ(Alg().RemoveChildPlugin(0), 0);
    m_rack.E().MP_DoIdleAlg(m_rack.I());
    // Taken after the child is gone, as the size that both lists must keep.
    const size_t inputs = Alg().GetSlot(0)->GetNumInputChannels();
    // 93 would send the first output to channel 3, and 3 would take the first input from channel
    // 1. Both calls return true although nothing changes, so the result does not tell whether a
    // route was altered.
    EXPECT_TRUE(Alg().ApplyRoutingChoice(0, 93));
    EXPECT_TRUE(Alg().ApplyRoutingChoice(0, 3));
    ASSERT_EQ(Alg().GetSlot(0)->GetNumInputChannels(), inputs) << "the lists are not grown";
    ASSERT_EQ(Alg().GetSlot(0)->GetNumOutputChannels(), inputs);
}

TEST_F(RoutingMenus, ValuesNamingNoConnectorAndNoChoiceChangeNothing)
{
    pvm::PushAnswerCancel();
    EXPECT_EQ(Alg().ShowRoutingMenu(0), 0);
    // 0, 1 and -5 lie below the first value, 2. The product gives 178, the first value past the
    // fourth connector, whose last is 177. NaN and 1e300 fit no integer type, so they must be
    // ruled out before any conversion.
    const double bad[] = {0.0, 1.0, -5.0, std::nan(""), 44.0 * 4 + 2, 1e300};
    for (double v : bad)
        Alg().ApplyRoutingChoice(0, v);
    EXPECT_FALSE(Alg().ApplyRoutingChoice(88, 2.0));
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(Alg().GetSlot(0)->GetInputChannel(k), static_cast<int32_t>(k));
        EXPECT_EQ(Alg().GetSlot(0)->GetOutputChannel(k), static_cast<int32_t>(2 + k));
    }
    Alg().SetRoutingMenusEnabled(false);
    // The answer stays in the queue because no popup asks for it; TearDown clears it.
    pvm::PushAnswerValue(92);
    EXPECT_EQ(Alg().ShowRoutingMenu(0), 0);
    EXPECT_EQ(pvm::GetPendingAnswerCount(), 1u) << "disabled: no popup";
}

// The shell's own instance (create, init, gui-create through its command
// table) with a louder left than right input: swapping the slot's outputs
// from the popup swaps the levels of the shell's process output.
TEST(RoutingAudio, ASwapChosenInThePopupIsHeardInTheShellsProcess)
{
    // mkdtemp writes the real name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/chainer_menus_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // 9600 interleaved stereo frames, 0.2 seconds at 48 kHz.
    std::vector<float> samples(9600 * 2);
    for (size_t i = 0; i < 9600; ++i) {
        // The two channels differ in level, 0.5 against 0.1, so the level alone tells which input
        // reaches an output.
        samples[2 * i] = 0.5f * static_cast<float>(std::sin(0.05 * i));
        samples[2 * i + 1] = 0.1f * static_cast<float>(std::sin(0.08 * i));
    }
    SNDFILE* f = sf_open((dir + "/in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, samples.data(), 9600);
    sf_close(f);

    mv::MShellHost host;
    std::string error;
    ASSERT_TRUE(host.Load(CHAINER_TEST_MODULE, mv::MCFourCC("CTst"), error)) << error;
    mv::MorvaComponentInfo& component = host.Instance().m_component_info;
    component.m_type_code = mv::MCFourCC("raPI");
    component.m_proc_code_desc.m_num_inputs = 2;
    component.m_proc_code_desc.m_num_outputs = 2;
    mv::MShellCommands shell(host);
    // The commands run in this order because each needs the one before it: the instance, its
    // initialisation, its GUI, then a child in slot 0.
    for (const char* c : {"create", "init", "gui-create", "text {command: add-child-plugin, slot: 0, subcomp: CFul}"})
        ASSERT_EQ(shell.Run(c)["rc"], 0) << c;
    auto& alg = *static_cast<MatrixChainerALG*>(host.Instance().m_algorithm);
    alg.SetRoutingMenusEnabled(true);
    cPluginSlot* slot = alg.GetSlot(0);
    ASSERT_TRUE(slot->HasElement());
    for (uint32_t k = 0; k < 2; ++k) {
        slot->SetInputChannel(k, k);
        slot->SetOutputChannel(k, 2 + k);
    }
    // Output 1 on a bus, so that it does not share the channel output 0 moves to.
    slot->SetOutputChannel(1, 5);
    // Follows the direct setter calls above. No such call follows the popup further down, so a
    // choice made there has to reach the audio without the caller's help.
    alg.UpdateProcessBuffers();

    // The right output's level over the left input's.
    const double leftIn = 0.5 / std::sqrt(2.0);
    // Processes the same input into a new file and measures that file's right channel. An output
    // that cannot be opened or is not stereo yields 0, which fails both expectations below.
    auto rightLevel = [&](const char* name) {
        const auto r = shell.Run("process " + dir + "/in.wav " + dir + "/" + name);
        EXPECT_EQ(r["rc"], 0) << r.dump();
        SF_INFO got{};
        SNDFILE* g = sf_open((dir + "/" + name).c_str(), SFM_READ, &got);
        if (g == nullptr || got.channels != 2)
            return 0.0;
        std::vector<float> out(static_cast<size_t>(got.frames * got.channels));
        sf_readf_float(g, out.data(), got.frames);
        sf_close(g);
        double sum = 0;
        // Samples are interleaved, so the right channel is at the odd positions. The sum therefore
        // covers one sample per frame and is divided by the frames, not by the size of the vector.
        for (size_t i = 1; i < out.size(); i += 2)
            sum += double{out[i]} * out[i];
        return std::sqrt(sum / static_cast<double>(got.frames)) / leftIn;
    };
    EXPECT_NEAR(rightLevel("before.wav"), 0.2, 0.01) << "the right input's level";
    // Output 1 of the slot to the chainer's second output (value 93).
    pvm::PushAnswerValue(93);
    EXPECT_EQ(alg.ShowRoutingMenu(0), 0);
    // 93 is 2 + 88 + 3: third connector, channel 3, which is the chainer's second output.
    EXPECT_EQ(slot->GetOutputChannel(0), 3);
    EXPECT_NEAR(rightLevel("after.wav"), 1.0, 0.01) << "the left input now comes out on the right";
    shell.Run("delete");
    std::filesystem::remove_all(dir);
}

// ---- views and floating windows ----

class SlotViews : public ChainerMenus {
protected:
    void SetUp() override
    {
        ChainerMenus::SetUp();
        for (uint32_t s : {0u, 1u, 2u})
            Add(s);
        // Brings the window records in line once, so that a test sees only the changes it makes
        // itself.
        Alg().UpdateSlotWindows();
    }
    cPluginSlot& Slot(uint32_t s) { return *Alg().GetSlot(s); }
    // The window host's answer: a window with a handle for the slot.
    void HostCreates(uint32_t s, uint64_t handle)
    {
        // Plays the part of the window host reporting a window. The id is the slot number, and the
        // position 40, 30 is looked for later in the slot's XML.
        ChainerWindowRecord created;
        created.fWindowId = static_cast<uint16_t>(s);
        created.fWindowHandle = handle;
        created.fX = 40;
        created.fY = 30;
        Alg().OnFloatingWindowCreated(created);
    }
    std::string SlotXML(uint32_t s)
    {
        pugi::xml_document doc;
        // Printed raw, without line breaks or indentation, so that a test can search for
        // neighbouring elements as one string.
        Slot(s).WriteToPugiXML(doc, false, false, true, false);
        std::ostringstream out;
        doc.print(out, "", pugi::format_raw);
        return out.str();
    }
};

TEST_F(SlotViews, ShowingOneEmbeddedViewClosesTheOthersAndLeavesFloatingWindowsOpen)
{
    Alg().OpenSlotGUIInWindow(2);
    Alg().ShowSlotGUI(1, true);
    // Index 1 is the record that holds what was asked for, and index 0 the one that
    // UpdateSlotWindows brings in line with it. No pass runs in this test, so it looks at the
    // requests alone.
    EXPECT_TRUE(Slot(1).IsFloatingWindowShowing(1));
    Alg().ShowSlotGUI(0, true);
    EXPECT_TRUE(Slot(0).IsFloatingWindowShowing(1));
    EXPECT_FALSE(Slot(1).IsFloatingWindowShowing(1));
    EXPECT_TRUE(Slot(2).IsFloatingWindowShowing(1));
    // Mode 1 is a floating window, mode 0 the embedded view.
    EXPECT_EQ(Slot(2).GetFloatingWindowMode(1), 1);
    // Naming no slot closes the embedded view, while the floating window of slot 2 stays.
    Alg().ShowSlotGUI(kNone, false);
    EXPECT_FALSE(Slot(0).IsFloatingWindowShowing(1));
    EXPECT_TRUE(Slot(2).IsFloatingWindowShowing(1));
    Alg().ShowSlotGUI(5, true);  // empty: nothing
    EXPECT_FALSE(Slot(5).IsFloatingWindowShowing(1));
}

TEST_F(SlotViews, ANewChildsOwnWindowIsClosedOnTheNextPass)
{
    Add(6);
    CElementInstance* child = Slot(6).GetElement();
    child->ActivateWindow(nullptr);
    ASSERT_TRUE(child->IsWindowOpen());
    m_rack.E().MP_DoIdleAlg(m_rack.I());
    EXPECT_FALSE(child->IsWindowOpen()) << "the chainer decides where it is shown";
    // Opened a second time, the window survives the next pass, because the child has been through
    // one and no longer counts as new.
    child->ActivateWindow(nullptr);
    m_rack.E().MP_DoIdleAlg(m_rack.I());
    EXPECT_TRUE(child->IsWindowOpen()) << "only a new child's";
}

TEST_F(SlotViews, AFloatingWindowRequestCarriesItsPlaceOrTheUnplacedMark)
{
    // A window that was never placed is requested at -9999 on both axes. Once the requested record
    // has a position, the request carries that instead.
    EXPECT_EQ(Alg().MakeFloatingWindowRecord(0, 1).fX, -9999);
    EXPECT_EQ(Alg().MakeFloatingWindowRecord(0, 1).fY, -9999);
    Slot(0).WindowRecord(1).fX = 20;
    Slot(0).WindowRecord(1).fY = 10;
    const ChainerWindowRecord r = Alg().MakeFloatingWindowRecord(0, 1);
    EXPECT_EQ(r.fX, 20);
    EXPECT_EQ(r.fY, 10);
    EXPECT_EQ(r.fWindowId, 0);
    EXPECT_EQ(r.fActive, 1);
    // Slot 1 never had a window, so there is nothing to destroy: the call returns 0 and both
    // records stay embedded.
    EXPECT_EQ(Alg().DestroyFloatingWindow(1, true), 0) << "no handle: nothing";
    EXPECT_EQ(Slot(1).GetFloatingWindowMode(0), 0);
    EXPECT_EQ(Slot(1).GetFloatingWindowMode(1), 0);
    EXPECT_FALSE(Alg().ShowFloatingWindow(5, 1)) << "no child";
}

TEST_F(SlotViews, TheIdlePassCommitsRequestsAndTheSlotXMLFollowsIt)
{
    // SetUp has already run a pass, so there must be no work left.
    EXPECT_EQ(Alg().UpdateSlotWindows(), 0) << "equal records: nothing to do";
    const std::string docked = SlotXML(0);

    Alg().OpenSlotGUIInWindow(0);
    EXPECT_TRUE(Alg().IsMeterRegistered() == false);
    // The pass reports pending when it acts on a change. The next one returns 0 although the
    // handle is still missing, so waiting for the host does not look like new work.
    EXPECT_EQ(Alg().UpdateSlotWindows(), mv::kWindowsPending);
    EXPECT_TRUE(Alg().IsMeterRegistered()) << "a floating request registers";
    EXPECT_EQ(Slot(0).GetFloatingWindowMode(0), 1);
    EXPECT_EQ(Alg().UpdateSlotWindows(), 0) << "waits for the host, and does not count";
    EXPECT_EQ(SlotXML(0).find("<Docked>true</Docked>"), std::string::npos);

    // An id that names no window asked for, and one of an empty slot, change nothing.
    HostCreates(1, 0x77);
    HostCreates(60, 0x77);
    EXPECT_EQ(Slot(1).GetFloatingWindowHandle(1), 0u);
    EXPECT_EQ(Slot(60).GetFloatingWindowHandle(1), 0u);

    HostCreates(0, 0x1234);
    // The host's report filled only the requested record. This pass copies handle and visibility
    // to the other one, and the pass after it finds the two equal.
    EXPECT_EQ(Alg().UpdateSlotWindows(), mv::kWindowsPending);
    EXPECT_EQ(Slot(0).GetFloatingWindowHandle(0), 0x1234u);
    EXPECT_TRUE(Slot(0).IsFloatingWindowShowing(0));
    EXPECT_NE(SlotXML(0).find("<IsShowing>true</IsShowing><PosX>40</PosX><PosY>30</PosY>"), std::string::npos)
        << SlotXML(0);
    EXPECT_EQ(Alg().UpdateSlotWindows(), 0) << "in line";

    // Floating to embedded: the window goes and the view is embedded in the
    // same pass; the last floating request gone unregisters.
    Alg().GetGUIPtr("Primary")->ActivateWindow(reinterpret_cast<mv::MSPluginView*>(0x5000));
    // The child's window is closed by hand first, so that finding it open after the pass proves
    // the pass opened it. The chainer's own view was activated before that, to give the child
    // something to be embedded in.
    Slot(0).GetElement()->DeactivateWindow();
    Alg().EmbedSlotGUI(0);
    EXPECT_EQ(Alg().UpdateSlotWindows(), mv::kWindowsPending);
    EXPECT_TRUE(Slot(0).GetElement()->IsWindowOpen()) << "embedded in the chainer's view";
    EXPECT_EQ(Slot(0).GetFloatingWindowMode(0), 0);
    EXPECT_EQ(Slot(0).GetFloatingWindowHandle(0), 0u);
    EXPECT_EQ(Slot(0).GetFloatingWindowHandle(1), 0u);
    EXPECT_FALSE(Alg().IsMeterRegistered());
    // The host reports the window closed after the slot has already dropped its handle. Such a
    // late report must not cause new work, so the next pass returns 0.
    ChainerWindowRecord closed;
    closed.fWindowId = 0;
    Alg().OnFloatingWindowClosed(closed);
    EXPECT_EQ(Alg().UpdateSlotWindows(), 0);
    EXPECT_NE(SlotXML(0).find("<Docked>true</Docked>"), std::string::npos) << SlotXML(0);
    // This string was taken before any window was asked for, and shows that a slot starts docked
    // and not showing.
    EXPECT_NE(docked.find("<Docked>true</Docked><IsShowing>false</IsShowing>"), std::string::npos) << docked;
}

}  // namespace

// GoogleTest deletes the environment itself, so it is allocated here and not freed.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment());
    return RUN_ALL_TESTS();
}
