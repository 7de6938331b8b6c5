// The editor's own window in the editor test module: its menus answered from
// the stand-in's queue, its dialogs, its dynamic controls and their
// reposition, the lines that wire a control to a block, the law menus, the
// meter and sensitivity lines, a rendered rack driven by a control, and the
// window's picture compared with the golden under golden/
// (MORVA_UPDATE_GOLDENS=1 writes it).

#include <gtest/gtest.h>

#include <cairo.h>
#include <sndfile.h>
#include <stdlib.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "editor/CArtist2SlotsContainer.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/shell/MCGSCairoRenderer.h"
#include "platform/shell/MShellCommands.h"
#include "tests/GoldenPicture.h"
#include "tests/artist/RenderSupport.h"
#include "tests/editor/EditorShell.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;
namespace fs = std::filesystem;
using Window = Artist_Editor2SecondaryGUI;
using Rect = mv::MURect<short>;

namespace {

constexpr int16_t kEmptyX = 1200, kEmptyY = 800;  // no control of the window there
constexpr int32_t kFirstTemplate = Artist_Editor2Alg::kFirstTemplateParam;

// Two ChildFull slots, the second reading the first.
std::string TwoSlots() { return Slot("ChildFull", "CFul") + Slot("ChildFull", "CFul", "0,0|0,1"); }

class SecondaryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        PVM::ClearAnswers();
        PVM::ClearAlerts();
        ASSERT_EQ(m_i.CreateResult(), 0);
        OpenWindows(m_i);
    }
    void TearDown() override { PVM::ClearAnswers(); }

    Artist_Editor2Alg& E() { return Editor(m_i); }
    Window& W() { return *E().GetSecondaryGUI(); }

    int32_t Mouse(mv::PluginViewManager::MCEventData::EType type, int16_t x, int16_t y, uint32_t button)
    {
        PVM::MCEventData e;
        e.m_type = type;
        e.m_x = x;
        e.m_y = y;
        e.m_button = button;
        e.m_buttons[button] = type != PVM::MCEventData::kMouseUp ? 1 : 0;
        e.m_mouse_down[0] = x;
        e.m_mouse_down[1] = y;
        auto fn = type == PVM::MCEventData::kMouseDown   ? m_i.E().MP_DoMouseDownForGui
                  : type == PVM::MCEventData::kMouseMove ? m_i.E().MP_DoMouseMoveForGui
                                                         : m_i.E().MP_DoMouseUpForGui;
        return fn(m_i.I(), Window::kGUIName, &e);
    }
    void RightClick(int16_t x, int16_t y)
    {
        Mouse(PVM::MCEventData::kMouseDown, x, y, 1);
        Mouse(PVM::MCEventData::kMouseUp, x, y, 1);
    }
    void LeftClick(int16_t x, int16_t y)
    {
        Mouse(PVM::MCEventData::kMouseDown, x, y, 0);
        Mouse(PVM::MCEventData::kMouseUp, x, y, 0);
    }
    // A control added as the add-control menu adds it, at (x, y).
    CEditorTemplateControl* AddControl(int32_t choice, const char* name, int16_t x, int16_t y)
    {
        PVM::PushAnswerValue(choice);
        PVM::PushAnswerText(name);
        if (choice == Window::kMenuAddToggle)
            PVM::PushAnswerText("Off,On");
        const size_t before = W().GetNumDynamicControls();
        RightClick(x, y);
        EXPECT_EQ(W().GetNumDynamicControls(), before + 1) << name;
        return W().GetControl(W().GetNumGUIControllers() - 1);
    }
    static int16_t Mid(short a, short b) { return static_cast<int16_t>((a + b) / 2); }
    void RightClickOn(const CEditorTemplateControl& c)
    {
        const Rect& r = c.GetDrawableRect();
        RightClick(Mid(r.left, r.right), Mid(r.top, r.bottom));
    }
    // The rack's blocks are made at its drawing from the slots' rectangles.
    void PlaceBlocks(const std::vector<Rect>& rects)
    {
        for (size_t n = 0; n < rects.size(); ++n)
            E().GetSlot(static_cast<uint32_t>(n))->fSlotRect = rects[n];
        W().GetSlotRack()->SetNeedsUpdate();
        Draw();
    }
    std::vector<uint8_t> Draw()
    {
        mv::Utils::MCStMemObj out;
        EXPECT_EQ(m_i.E().MP_GetDrawInstructionsForGui(m_i.I(), Window::kGUIName, out), 0);
        return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
    }
    void SetParam(int32_t index, double real)
    {
        m_i.Alg().SendAndFreeBuffers(m_i.Alg().UpdateParamRealWorld(static_cast<size_t>(index), real), 0, true);
    }

    Instance m_i;
};

// ---- the add-control menu, names and reposition ----

TEST_F(SecondaryWindow, ARightPressOnAnEmptySpotOffersOnlyTheAddControlMenu)
{
    CEditorTemplateControl* knob = AddControl(Window::kMenuAddTextKnob, "Drive", 300, 700);
    ASSERT_NE(knob, nullptr);
    // The entries of the control, meter and sensitivity menus are not there.
    for (int32_t other : std::initializer_list<int32_t>{Window::kMenuMove, Window::kMenuDelete, Window::kMenuNewLinkLaw,
                                                        Window::kMenuMeterLaw, Window::kMenuSensitivityLaw,
                                                        Window::kMenuEditSensitivity, 101}) {
        PVM::PushAnswerValue(other);
        RightClick(kEmptyX, kEmptyY);
        EXPECT_EQ(W().GetNumDynamicControls(), 1u) << other;
        EXPECT_EQ(W().GetDragMode(), Window::kDragNone) << other;
        EXPECT_EQ(W().GetPendingLine(), nullptr) << other;
    }
    EXPECT_EQ(PVM::GetPendingAnswerCount(), 0u);
    // The knob sits at the press location on the first free template parameter, named after it.
    EXPECT_EQ(knob->GetDrawableRect(), Rect(700, 300, 740, 420));
    EXPECT_STREQ(knob->GetClassName().c_str(), "TextKnob");
    ASSERT_EQ(E().GetDynamicControls().size(), 1u);
    EXPECT_EQ(E().GetDynamicControls()[0].ParamID, kFirstTemplate);
    EXPECT_STREQ(E().GetParam(kFirstTemplate)->m_name.c_str(), "PARAM_DRIVE");
    EXPECT_DOUBLE_EQ(E().GetParam(kFirstTemplate)->GetMaxRealWorld(), 100.0);
}

TEST_F(SecondaryWindow, AutomaticRepositionMakesRowsOf400PixelsFromX180)
{
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int n = 0; n < 5; ++n)
        AddControl(n == 2 ? Window::kMenuAddToggle : Window::kMenuAddRotationKnob, names[n],
                   static_cast<int16_t>(20 + 130 * n), 800);
    PVM::PushAnswerValue(Window::kMenuReposition);
    RightClick(kEmptyX, kEmptyY);
    // Controls 120 wide and 40 high: two widths apart, rows twice the height apart from y = 660.
    const std::pair<short, short> expected[] = {{180, 660}, {420, 660}, {260, 740}, {500, 740}, {340, 820}};
    for (size_t n = 0; n < 5; ++n) {
        const Rect& r = W().GetControl(static_cast<size_t>(W().GetFirstDynamicControl()) + n)->GetDrawableRect();
        EXPECT_EQ(std::make_pair(r.left, r.top), expected[n]) << names[n];
        // The records keep where the controls were put.
        EXPECT_FLOAT_EQ(E().GetDynamicControls()[n].ControlPosition[0], static_cast<float>(20 + 130 * n));
    }
}

TEST_F(SecondaryWindow, ControlNamesTakeLettersDigitsBlankAndUnderscoreOnly)
{
    // Kept, cut to 63 characters, and an empty name (asked again; the empty queue cancels).
    const std::string longName(70, 'x');
    const char* const cases[] = {"Drive_2 Low", longName.c_str(), ""};
    int16_t y = 650;
    for (const char* typed : cases) {
        PVM::PushAnswerValue(Window::kMenuAddTextKnob);
        PVM::PushAnswerText(typed);
        RightClick(1000, y);
        y = static_cast<int16_t>(y + 50);
    }
    ASSERT_EQ(W().GetNumDynamicControls(), 2u);
    EXPECT_STREQ(W().GetControl(W().GetFirstDynamicControl())->GetName().c_str(), "Drive_2 Low");
    EXPECT_EQ(std::string(W().GetControl(W().GetFirstDynamicControl() + 1)->GetName().c_str()), std::string(63, 'x'));

    // Characters outside the set never reach a name, neither new nor renamed.
    for (const char* typed : {"Gain/Trim!", "a-b.c", "Ünter"}) {
        mv::MCFixedString<63> name;
        PVM::PushAnswerText(typed);
        ASSERT_EQ(W().AskControlName(name), 0) << typed;
        for (const char* p = name.c_str(); *p != '\0'; ++p)
            EXPECT_NE(std::strchr(Window::kNameCharacters, *p), nullptr) << typed << " gave " << name.c_str();
    }
    CEditorTemplateControl* first = W().GetControl(W().GetFirstDynamicControl());
    PVM::PushAnswerValue(Window::kMenuRename);
    PVM::PushAnswerText("Out put#1");
    RightClickOn(*first);
    EXPECT_EQ(std::string(first->GetName().c_str()).find('#'), std::string::npos);
    EXPECT_STREQ(E().GetDynamicControls()[0].ControlName.c_str(), first->GetName().c_str());
    // A cancelled name renames nothing.
    const std::string kept = first->GetName().c_str();
    PVM::PushAnswerValue(Window::kMenuRename);
    PVM::PushAnswerCancel();
    RightClickOn(*first);
    EXPECT_EQ(first->GetName().c_str(), kept);
}

TEST_F(SecondaryWindow, ToggleValuesNeedAComma)
{
    struct Case {
        std::vector<const char*> answers;
        std::vector<std::string> states;
    } cases[] = {
        {{}, {"Off", "On"}},                           // cancelled: "Off", "On"
        {{"Low, Mid ,High"}, {"Low", "Mid", "High"}},  // pieces trimmed
        {{"Solo", "Solo,"}, {"Solo", ""}},             // one value asks again; empty pieces stay
        {{"Solo"}, {"Off", "On"}},                     // asked again, then cancelled
    };
    int n = 0;
    for (const Case& c : cases) {
        PVM::PushAnswerValue(Window::kMenuAddToggle);
        PVM::PushAnswerText(("T" + std::to_string(n)).c_str());
        for (const char* a : c.answers)
            PVM::PushAnswerText(a);
        RightClick(static_cast<int16_t>(20 + 130 * n++), 800);
        const DynamicControlData& d = E().GetDynamicControls().back();
        EXPECT_EQ(E().GetParam(static_cast<size_t>(d.ParamID))->m_state_names, c.states) << n;
        EXPECT_EQ(PVM::GetPendingAnswerCount(), 0u);
    }
    // "Set Toggle Values" is offered for the class "Toggle" only.
    CEditorTemplateControl* knob = AddControl(Window::kMenuAddTextKnob, "Knob", 600, 800);
    const int32_t knobParam = knob->GetLeadParamID();
    PVM::PushAnswerValue(Window::kMenuAddToggle);
    PVM::PushAnswerText("A,B,C");
    RightClickOn(*knob);
    EXPECT_TRUE(E().GetParam(static_cast<size_t>(knobParam))->m_state_names.empty());
    EXPECT_EQ(PVM::GetPendingAnswerCount(), 1u);
}

// ---- lines, laws and their menus ----

class WindowWithRack : public SecondaryWindow {
protected:
    void SetUp() override
    {
        SecondaryWindow::SetUp();
        ASSERT_EQ(SetChunk(m_i, Chunk(TwoSlots())), 0);
        PlaceBlocks({Rect(100, 100, 160, 260), Rect(100, 400, 160, 560)});
        E().SetViewMode(1);
        knob = AddControl(Window::kMenuAddTextKnob, "Drive", 300, 700);
    }
    // "Create New LinkLaw" from the knob, dropped on slot 1's block, "Gain" chosen.
    void WireKnobToGain(int32_t slotX = 480)
    {
        PVM::PushAnswerValue(Window::kMenuNewLinkLaw);
        RightClickOn(*knob);
        ASSERT_EQ(W().GetDragMode(), Window::kDragLinkLaw);
        ASSERT_NE(W().GetPendingLine(), nullptr);
        Mouse(PVM::MCEventData::kMouseMove, 400, 300, 0);
        EXPECT_FLOAT_EQ(W().GetPendingLine()->target[0], 400.0f);
        PVM::PushAnswerValue(1);  // the child's first control, "Gain"
        LeftClick(static_cast<int16_t>(slotX), 130);
        EXPECT_EQ(W().GetDragMode(), Window::kDragNone);
        EXPECT_EQ(W().GetPendingLine(), nullptr);
    }
    CEditorTemplateControl* knob = nullptr;
};

TEST_F(WindowWithRack, ALineFromAControlToABlockMakesTheLawAndItsLine)
{
    // Dropped where no block is: no law, the line and the mode are gone.
    PVM::PushAnswerValue(Window::kMenuNewLinkLaw);
    RightClickOn(*knob);
    LeftClick(700, 400);
    EXPECT_EQ(E().GetLinkLawTable().GetNumLaws(), 0u);
    EXPECT_EQ(W().GetDragMode(), Window::kDragNone);

    WireKnobToGain();
    ASSERT_EQ(E().GetLinkLawTable().GetNumLaws(), 1u);
    const MCArtistChainerLinkLaw* law = E().GetLinkLawTable().GetLaw(0);
    EXPECT_EQ(law->trg_slot_id, 1);
    EXPECT_STREQ(law->trg_cntrl_name.c_str(), "Gain");
    EXPECT_EQ(law->src_param, knob->GetLeadParamID());
    EXPECT_EQ(law->link_by_realworld, 2);
    // The line runs from the knob's centre to the block's.
    ASSERT_EQ(W().GetConnectionLines().size(), 1u);
    const ConnectionLine& line = W().GetConnectionLines()[0];
    EXPECT_EQ(line.slot, 1u);
    EXPECT_EQ(std::make_pair(line.start[0], line.start[1]), std::make_pair(360.0f, 720.0f));
    EXPECT_EQ(std::make_pair(line.end[0], line.end[1]), std::make_pair(480.0f, 130.0f));
    EXPECT_EQ(line.colour, (mv::MCRGBAColor{0, 255, 255, 255}));
    // Moving the knob moves the start of its line.
    PVM::PushAnswerValue(Window::kMenuMove);
    RightClickOn(*knob);
    Mouse(PVM::MCEventData::kMouseMove, 110, 610, 0);
    EXPECT_EQ(knob->GetDrawableRect(), Rect(590, 50, 630, 170));
    EXPECT_EQ(std::make_pair(W().GetConnectionLines()[0].start[0], W().GetConnectionLines()[0].start[1]),
              std::make_pair(110.0f, 610.0f));
    EXPECT_FLOAT_EQ(E().GetDynamicControls()[0].ControlPosition[0], 50.0f);
}

TEST_F(WindowWithRack, TheLawMenusReachTheEditorsLawCommands)
{
    WireKnobToGain();
    ASSERT_EQ(E().GetLinkLawTable().GetNumLaws(), 1u);
    const int32_t param = knob->GetLeadParamID();
    // Edit: the law goes into the graph and the graph view shows.
    PVM::PushAnswerValue(Artist_Editor2Alg::kMenuEditLinkLaw + 1);
    RightClickOn(*knob);
    EXPECT_EQ(static_cast<int32_t>(E().GetParamRealWorld(Artist_Editor2Alg::kGraphSourceControl)), param);
    EXPECT_STREQ(E().GetCurrentControlInEdit().c_str(), "Gain");
    EXPECT_EQ(static_cast<int32_t>(E().GetParamRealWorld(Artist_Editor2Alg::kViewModeControl)), 2);
    EXPECT_FALSE(W().GetSlotRack()->IsDrawable());
    EXPECT_TRUE(W().GetGraphControl()->IsDrawable());
    // Copy, then delete.
    E().SetViewMode(1);
    PVM::PushAnswerValue(Artist_Editor2Alg::kMenuCopyLinkLaw + 1);
    RightClickOn(*knob);
    EXPECT_EQ(E().GetCopiedLinkLaw(), E().GetLinkLawTable().GetLaw(0));
    PVM::PushAnswerValue(Artist_Editor2Alg::kMenuReadTargetOnPresetLoad + 1);
    RightClickOn(*knob);
    EXPECT_TRUE(E().GetLinkLawTable().GetLaw(0)->read_target_on_preset_load);
    PVM::PushAnswerValue(Artist_Editor2Alg::kMenuDeleteLinkLaw + 1);
    RightClickOn(*knob);
    EXPECT_EQ(E().GetLinkLawTable().GetNumLaws(), 0u);
    EXPECT_TRUE(W().GetConnectionLines().empty());
    // The law-creating entries exist in view mode 1 only.
    E().SetViewMode(0);
    PVM::PushAnswerValue(Window::kMenuNewLinkLaw);
    RightClickOn(*knob);
    EXPECT_EQ(W().GetDragMode(), Window::kDragNone);
    // Deleting the control takes its laws and gives the parameter its pool name.
    PVM::PushAnswerValue(Window::kMenuDelete);
    RightClickOn(*knob);
    EXPECT_EQ(W().GetNumDynamicControls(), 0u);
    EXPECT_TRUE(E().GetDynamicControls().empty());
    EXPECT_STREQ(E().GetParam(static_cast<size_t>(param))->m_name.c_str(), "PARAM_TEMPLATE_CONTROL_01");
}

TEST_F(WindowWithRack, MeterAndSensitivityLines)
{
    CEditorTemplateControl* vu = W().GetControlPtrByName("Input VU Left");
    CEditorTemplateControl* led = W().GetControlPtrByName(Window::kSensitivityLed);
    ASSERT_NE(vu, nullptr);
    ASSERT_NE(led, nullptr);
    // A meter line from the window's meter to slot 0's block: the child's second meter.
    PVM::PushAnswerValue(Window::kMenuMeterLaw);
    RightClickOn(*vu);
    ASSERT_EQ(W().GetDragMode(), Window::kDragMeterLaw);
    PVM::PushAnswerValue(1);
    LeftClick(180, 130);
    ASSERT_EQ(E().GetMeterTable().GetNumLaws(), 1u);
    EXPECT_EQ(E().GetMeterTable().GetLaw(0)->trg_slot_id, 0);
    EXPECT_EQ(W().GetDragMode(), Window::kDragNone);
    // Its line is green and runs from the meter to the block.
    ASSERT_EQ(W().GetConnectionLines().size(), 1u);
    EXPECT_EQ(W().GetConnectionLines()[0].control, vu);
    EXPECT_EQ(W().GetConnectionLines()[0].colour, (mv::MCRGBAColor{0, 255, 0, 255}));
    EXPECT_EQ(std::make_pair(W().GetConnectionLines()[0].end[0], W().GetConnectionLines()[0].end[1]),
              std::make_pair(180.0f, 130.0f));
    // The meter's menu names the law now; "Delete Meter LinkLaw" takes it.
    PVM::PushAnswerValue(Window::kMenuDeleteMeterLaw);
    RightClickOn(*vu);
    EXPECT_EQ(E().GetMeterTable().GetNumLaws(), 0u);
    // A meter of the window is no dynamic control: it cannot be deleted or moved.
    const size_t controls = W().GetNumGUIControllers();
    PVM::PushAnswerValue(Window::kMenuDelete);
    RightClickOn(*vu);
    EXPECT_EQ(W().GetNumGUIControllers(), controls);

    // A sensitivity line starts only while a child's view is shown, a meter line only while it is not.
    PVM::PushAnswerValue(Window::kMenuSensitivityLaw);
    RightClickOn(*led);
    EXPECT_EQ(W().GetDragMode(), Window::kDragNone);
    W().ShowPluginViewer(Rect(0, 0, 300, 400));
    PVM::PushAnswerValue(Window::kMenuMeterLaw);
    RightClickOn(*vu);
    EXPECT_EQ(W().GetDragMode(), Window::kDragNone);
    PVM::PushAnswerValue(Window::kMenuSensitivityLaw);
    RightClickOn(*led);
    EXPECT_EQ(W().GetDragMode(), Window::kDragSensitivityLaw);
    ASSERT_NE(W().GetPendingLine(), nullptr);
    EXPECT_EQ(W().GetPendingLine()->colour, (mv::MCRGBAColor{255, 0, 255, 255}));
    // No child control under the drop: no law; the line is gone.
    LeftClick(1000, 880);
    EXPECT_EQ(E().GetMeterTable().GetNumLaws(), 0u);
    EXPECT_EQ(W().GetPendingLine(), nullptr);
}

// A line started and never finished is freed with the window (the sanitizer's
// leak check fails this test otherwise).
TEST_F(WindowWithRack, ALineLeftOpenGoesWithTheWindow)
{
    PVM::PushAnswerValue(Window::kMenuNewLinkLaw);
    RightClickOn(*knob);
    ASSERT_NE(W().GetPendingLine(), nullptr);
    m_i.Delete();
}

// What children answer is outside input: a child whose meter names or
// control queries fail or throw leaves the window working and makes no law
// from a control it could not name.
TEST_F(WindowWithRack, HostileChildAnswersToTheChoosers)
{
    void* child = ::dlopen((std::string(PLUGINS_DIR) + "/ChildFull.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(child, nullptr);
    auto behave = reinterpret_cast<int32_t (*)(const char*, const char*)>(::dlsym(child, "ChildTest_SetBehaviour"));
    ASSERT_NE(behave, nullptr);
    CEditorTemplateControl* vu = W().GetControlPtrByName("Input VU Left");
    struct Case {
        const char* key;
        const char* value;
        uint64_t answer;  // the meter entry chosen
        size_t laws;
    } cases[] = {
        {"fail:MP_MetersGetInfo", "-7", 1, 1},  // the entry is there, without its name
        {"throw:MP_MetersGetInfo", "std", 1, 1},
        {"throw:MP_MetersGetInfo", "std", 5000, 0},  // no such entry
    };
    for (const Case& c : cases) {
        ASSERT_EQ(behave(c.key, c.value), 0);
        E().GetMeterTable().RemoveMeterLawsOfSourceParam(vu->GetLeadParamID());
        PVM::PushAnswerValue(Window::kMenuMeterLaw);
        RightClickOn(*vu);
        PVM::PushAnswerValue(static_cast<int64_t>(c.answer));
        LeftClick(180, 130);
        EXPECT_EQ(E().GetMeterTable().GetNumLaws(), c.laws) << c.key << " " << c.answer;
        EXPECT_EQ(W().GetDragMode(), Window::kDragNone);
        PVM::ClearAnswers();
        ASSERT_EQ(behave(c.key, ""), 0);
    }
    // The child's control queries fail or throw: a link line makes no law.
    for (const char* how : {"-7", "std"}) {
        const std::string key = std::string(how[0] == '-' ? "fail:" : "throw:") + "MP_GetPluginInfo_struct";
        ASSERT_EQ(behave(key.c_str(), how), 0);
        PVM::PushAnswerValue(Window::kMenuNewLinkLaw);
        RightClickOn(*knob);
        PVM::PushAnswerValue(1);
        LeftClick(480, 130);
        EXPECT_EQ(E().GetLinkLawTable().GetNumLaws(), 0u) << key;
        PVM::ClearAnswers();
        ASSERT_EQ(behave(key.c_str(), ""), 0);
    }
    ::dlclose(child);
}

// ---- rendered ----

// Gestures through the shell's own commands: a knob added from the menu,
// wired to the first child's "Gain" by a line, then turned; the rack's
// audio follows it.
TEST(SecondaryWindowAudio, AKnobWiredByALineDrivesTheChild)
{
    char pattern[] = "/tmp/editor_window_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::vector<float> tone = render_support::Sine(0.05 * render_support::kRate / (2 * M_PI), 9600, 0.25f);
    render_support::WriteWav(dir + "/in.wav", tone, tone);
    // The full child, then the summers of the two outputs reading it.
    std::ofstream(dir + "/rack.xml") << Chunk(Slot("ChildFull", "CFul") + Slot("ChildMinimal", "CMin", "0,0|-1,-1") +
                                              Slot("ChildMinimal", "CMin", "0,1|-1,-1"));

    EditorTest::EditorShell shell;
    auto run = [&shell](const std::string& c) { return shell.Run(c); };
    ASSERT_EQ(run("gui-create")["rc"], 0);
    ASSERT_EQ(run("chunk-set " + dir + "/rack.xml")["rc"], 0);
    auto& editor = shell.Editor();
    for (uint32_t n : {1u, 2u}) {
        editor.GetSlot(n)->fHiddenUtility = 1;
        editor.GetSlot(n)->SetPluginName("MorvaSoundBuffSummer");
    }
    editor.BuildIORouting();
    Window* window = editor.GetSecondaryGUI();
    ASSERT_NE(window, nullptr);
    editor.GetSlot(0)->fSlotRect = Rect(100, 100, 160, 260);
    window->GetSlotRack()->SetNeedsUpdate();
    mv::Utils::MCStMemObj drawn;
    ASSERT_EQ(shell.host.Exports().MP_GetDrawInstructionsForGui(shell.host.Instance(), Window::kGUIName, drawn), 0);
    editor.SetViewMode(1);
    const std::string gui = std::string(" gui=") + Window::kGUIName;
    auto press = [&](int x, int y, int button) {
        const std::string at =
            " x=" + std::to_string(x) + " y=" + std::to_string(y) + " button=" + std::to_string(button) + gui;
        EXPECT_EQ(run("gui-event down" + at)["rc"], 0);
        EXPECT_EQ(run("gui-event up" + at)["rc"], 0);
    };
    // A text knob named "Drive" at (300, 700); "Create New LinkLaw"; the line
    // dropped on the block; "Gain" chosen from the child's controls.
    for (const std::string& a : {std::string("20"), std::string("Drive")})
        ASSERT_EQ(run("menu-answer " + a)["rc"], 0);
    press(300, 700, 1);
    ASSERT_EQ(editor.GetDynamicControls().size(), 1u);
    const int32_t param = editor.GetDynamicControls()[0].ParamID;
    ASSERT_EQ(run("menu-answer 6")["rc"], 0);
    press(320, 710, 1);
    ASSERT_EQ(run("menu-answer 1")["rc"], 0);
    press(180, 130, 0);
    ASSERT_EQ(editor.GetLinkLawTable().GetNumLaws(), 1u);
    // The shell draws the window by its name, at the window's size.
    const nlohmann::json picture = run("gui-draw " + dir + "/window.png" + gui);
    EXPECT_EQ(picture["rc"], 0);
    EXPECT_EQ(picture["width"], 1400);
    EXPECT_EQ(picture["height"], 900);
    EXPECT_TRUE(fs::exists(dir + "/window.png"));

    // The line makes a real-value law, which has no target range yet: it is
    // switched to the state curve, as the law menu does for other laws.
    editor.SetLinkMode(0, "Gain", 0);
    auto render = [&](double knobValue, const char* name) {
        editor.SendAndFreeBuffers(editor.UpdateParamRealWorld(static_cast<size_t>(param), knobValue), 0, true);
        EXPECT_EQ(run("process " + dir + "/in.wav " + dir + "/" + name)["rc"], 0);
        return render_support::Rms(render_support::Interleaved(dir + "/" + name));
    };
    const double mid = render(50.0, "mid.wav");
    const double high = render(100.0, "high.wav");
    EXPECT_GT(mid, 0.05);
    // Turned from its middle to its top, the knob raises the child's "Gain" by decibels, not by rounding.
    EXPECT_GT(20.0 * std::log10(high / mid), 6.0);
    run("delete");
    fs::remove_all(dir);
}

// ---- the picture ----

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

void ExpectMatchesGolden(cairo_surface_t* actual, const std::string& name)
{
    golden_picture::ExpectMatches(actual, EDITOR_GUI_GOLDEN_DIR, name);
}

// The whole window: a three-slot rack wired in a row with the lines of a knob
// and a toggle, the window's own controls, and a law in the graph (shown
// beside the rack for the picture).
// The editor's own controls reach the window: the rack's scroll moves the
// rack's pins, the view mode chooses the panels, the scan mode control sets
// the scan mode.
TEST_F(SecondaryWindow, TheEditorsViewScrollAndScanControlsReachTheWindow)
{
    ASSERT_EQ(SetChunk(m_i, Chunk(TwoSlots())), 0);
    Draw();
    CArtist2SlotsContainer* rack = W().GetSlotRack();
    ASSERT_NE(rack, nullptr);
    ASSERT_FALSE(rack->GetChainerOutputPins().empty());
    const float x = rack->GetChainerOutputPins()[0].centre.x;
    SetParam(8, 50);
    const float scrolled = std::trunc(static_cast<float>(E().GetParamRealWorld(8)));
    ASSERT_GT(scrolled, 0.0f);
    EXPECT_EQ(E().GetEditorOrigin().x, -scrolled);
    EXPECT_FLOAT_EQ(rack->GetChainerOutputPins()[0].centre.x, x + scrolled) << "the rack follows the scroll";

    SetParam(Artist_Editor2Alg::kGraphSourceControl, 16);
    SetParam(Artist_Editor2Alg::kViewModeControl, 2);
    EXPECT_TRUE(W().GetGraphControl()->IsDrawable());
    EXPECT_FALSE(rack->IsDrawable());
    SetParam(Artist_Editor2Alg::kViewModeControl, 1);
    EXPECT_FALSE(W().GetGraphControl()->IsDrawable());
    EXPECT_TRUE(rack->IsDrawable());

    const uint32_t before = E().GetScanMode();
    SetParam(Artist_Editor2Alg::kScanModeControl, before == 0 ? 1.0 : 0.0);
    EXPECT_NE(E().GetScanMode(), before);
}

TEST_F(SecondaryWindow, TheWindowWithAThreeSlotRackAndALawInTheGraph)
{
    ASSERT_EQ(SetChunk(m_i, Chunk(TwoSlots() + Slot("ChildFull", "CFul", "1,0|1,1"))), 0);
    PlaceBlocks({Rect(80, 60, 140, 220), Rect(80, 330, 140, 490), Rect(260, 200, 320, 360)});
    E().SetViewMode(1);
    CEditorTemplateControl* knob = AddControl(Window::kMenuAddTextKnob, "Drive", 180, 660);
    AddControl(Window::kMenuAddToggle, "Mode", 420, 660);
    ASSERT_EQ(E().CreateLinkLaw(knob->GetLeadParamID(), 0, 0, 0, 1), 0);
    ASSERT_EQ(E().CreateLinkLaw(knob->GetLeadParamID(), 1, 0, 0, 2), 0);
    mv::MCFixedString<127> target("Gain");
    E().ShowLawInGraph(knob->GetLeadParamID(), 1, target);
    // The graph's vertices become its curve as after an edit.
    E().ControlGraphChanged(Artist_Editor2Alg::kCurveResetControl);
    W().GetGraphControl()->Show();
    const std::vector<uint8_t> stream = Draw();

    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1400, 900), &cairo_surface_destroy);
    mv::MCGSResourceImages images(EDITOR_GUI_SKIN_RES);
    mv::MSGSRenderStats stats;
    ASSERT_EQ(mv::MCGSCairoRenderer::Render(stream.data(), stream.size(), surface.get(), &images, &stats), 0);
    EXPECT_EQ(stats.m_missing_images, 0u);
    ExpectMatchesGolden(surface.get(), "editor_secondary_window.png");
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
