// The editor's window as a user works it through the shell's commands
// (gui-event, menu-answer, gui-draw, chunk-set, process): blocks removed or
// restored while the window is open, a block double-clicked into its child's
// view, a law opened in the graph and a vertex dragged there, and a number
// typed into a dialog.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/Artist_Editor2SecondaryGUI.h"
#include "editor/CArtist2Graph.h"
#include "platform/morvalib/PluginViewManager.h"
#include "tests/artist/RenderSupport.h"
#include "tests/editor/EditorShell.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;
namespace fs = std::filesystem;
using Window = Artist_Editor2SecondaryGUI;

namespace {

const std::string kGui = std::string(" gui=") + Window::kGUIName;

// A slot of the editor's rack with its block's place.
std::string PlacedSlot(const char* name, const char* code, const char* rect, const std::string& inputs)
{
    std::string slot = Slot(name, code, inputs);
    return "<slot><SlotRect>" + std::string(rect) + "</SlotRect>" + slot.substr(6);
}

size_t Count(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

class WindowGestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        PVM::ClearAnswers();
        char pattern[] = "/tmp/editor_gestures_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ASSERT_EQ(Run("gui-create")["rc"], 0);
    }
    void TearDown() override
    {
        PVM::ClearAnswers();
        fs::remove_all(m_dir);
    }

    nlohmann::json Run(const std::string& c) { return m_shell.Run(c); }
    Artist_Editor2Alg& E() { return m_shell.Editor(); }
    Window& W() { return *E().GetSecondaryGUI(); }

    void SetRack(const std::string& slots)
    {
        std::ofstream(m_dir + "/rack.xml") << Chunk(slots);
        ASSERT_EQ(Run("chunk-set " + m_dir + "/rack.xml")["rc"], 0);
    }
    // The window's draw instructions as gui-draw lists them.
    std::string Drawn()
    {
        EXPECT_EQ(Run("gui-draw " + m_dir + "/window.txt" + kGui)["rc"], 0);
        std::ifstream in(m_dir + "/window.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Press(int x, int y, int button = 0, int clicks = 1)
    {
        const std::string at = " x=" + std::to_string(x) + " y=" + std::to_string(y) +
                               " button=" + std::to_string(button) + " clicks=" + std::to_string(clicks) + kGui;
        ASSERT_EQ(Run("gui-event down" + at)["rc"], 0);
        ASSERT_EQ(Run("gui-event up" + at)["rc"], 0);
    }

    EditorShell m_shell;
    std::string m_dir;
};

// Three children, each block where its slot says.
std::string ThreeBlocks()
{
    return PlacedSlot("ChildFull", "CFul", "100 100 160 260", "-10,0|-10,1") +
           PlacedSlot("ChildFull", "CFul", "100 400 160 560", "0,0|0,1") +
           PlacedSlot("ChildMinimal", "CMin", "300 100 360 260", "1,0|1,1");
}

TEST_F(WindowGestures, BlocksFollowTheRackThroughRemoveRestoreAndAdd)
{
    SetRack(ThreeBlocks());
    EXPECT_EQ(Count(Drawn(), "text \"Index: "), 3u);

    // "Remove Plug-in" from the second block's menu: the block goes, the
    // others are drawn from the slots that are left.
    ASSERT_EQ(Run("menu-answer 4")["rc"], 0);
    Press(480, 130, 1);
    ASSERT_EQ(E().GetNumSlots(), 2u);
    std::string drawn = Drawn();
    EXPECT_EQ(Count(drawn, "text \"Index: "), 2u);
    EXPECT_EQ(Count(drawn, "text \"ChildMinimal\""), 1u);

    // A state restored with the window open: the new rack's blocks only.
    SetRack(PlacedSlot("ChildMinimal", "CMin", "200 200 260 360", "-10,0|-10,1"));
    drawn = Drawn();
    EXPECT_EQ(Count(drawn, "text \"Index: "), 1u);
    EXPECT_EQ(Count(drawn, "frame rect=200,200,260,360"), 1u);
    // ... and the restored block answers the mouse at once.
    ASSERT_EQ(Run("menu-answer 4")["rc"], 0);
    Press(280, 230, 1);
    EXPECT_EQ(E().GetNumSlots(), 0u);
    EXPECT_EQ(Count(Drawn(), "text \"Index: "), 0u);

    // A child added from the rack's own menu is drawn before any other change.
    PVM::MCPopupMenu* menu = nullptr;
    ASSERT_EQ(PVM::CreatePopupMenu(&menu), 0);
    E().BuildPluginChooserMenu(0, false, menu, 0);
    uint64_t choice = 0;
    for (size_t n = 0; n < PVM::GetMenuItemCount(menu) && choice == 0; ++n) {
        PVM::MCMenuItemInfo item;
        const PVM::MCPopupMenu* sub = nullptr;
        PVM::GetMenuItem(menu, n, item, &sub);
        for (size_t u = 0; sub != nullptr && u < PVM::GetMenuItemCount(sub) && choice == 0; ++u) {
            PVM::MCMenuItemInfo entry;
            PVM::GetMenuItem(sub, u, entry);
            if (std::string(entry.m_text.c_str()).find("Gain") != std::string::npos)
                choice = entry.GetUserData();
        }
    }
    PVM::DisposeMenu(menu);
    ASSERT_NE(choice, 0u) << "the chooser offers a gain utility";
    ASSERT_EQ(Run("menu-answer " + std::to_string(choice))["rc"], 0);
    Press(700, 400, 1);
    ASSERT_EQ(E().GetNumSlots(), 1u);
    EXPECT_EQ(Count(Drawn(), "text \"Index: 0\""), 1u);
}

TEST_F(WindowGestures, ADoubleClickOnABlockShowsItsChildsViewAndOneOutsideClosesIt)
{
    SetRack(ThreeBlocks());
    const std::string rack = Drawn();
    Press(180, 130, 0, 2);
    ASSERT_EQ(W().GetChildGUIShown(), 1u);
    EXPECT_EQ(static_cast<int32_t>(E().GetSelectedSlotIndex()), 0);
    // The rack's blocks make room for the child's own draw instructions,
    // framed by the viewer at the child's size.
    mv::MURect<short> bounds;
    E().GetSlot(0)->GetElement()->GetViewRect(&bounds);
    const std::string viewer = "frame rect=0,0," + std::to_string(bounds.bottom - bounds.top) + "," +
                               std::to_string(bounds.right - bounds.left);
    const std::string shown = Drawn();
    EXPECT_EQ(Count(shown, "text \"Index: "), 0u);
    EXPECT_EQ(Count(shown, viewer), 1u) << shown;
    mv::Utils::MCStMemObj own;
    ASSERT_EQ(E().GetSlot(0)->GetElement()->GetDrawInstructions(own), 0);
    EXPECT_GT(own.Size(), 0u);

    // A double-click beside the child's view closes it: the rack is back.
    Press(700, 500, 0, 2);
    EXPECT_EQ(W().GetChildGUIShown(), 0u);
    EXPECT_EQ(Drawn(), rack);
}

// A knob "Drive" wired to the first child's "Gain" by a state curve; the rack
// on the chainer's outputs through the two summers.
class GraphGestures : public WindowGestures {
protected:
    void SetUp() override
    {
        WindowGestures::SetUp();
        SetRack(PlacedSlot("ChildFull", "CFul", "100 100 160 260", "-10,0|-10,1") +
                Slot("ChildMinimal", "CMin", "0,0|-1,-1") + Slot("ChildMinimal", "CMin", "0,1|-1,-1"));
        for (uint32_t n : {1u, 2u}) {
            E().GetSlot(n)->fHiddenUtility = 1;
            E().GetSlot(n)->SetPluginName("MorvaSoundBuffSummer");
        }
        E().BuildIORouting();
        E().SetViewMode(1);
        for (const char* a : {"menu-answer 20", "menu-answer text=Drive"})
            ASSERT_EQ(Run(a)["rc"], 0);
        Press(300, 700, 1);
        ASSERT_EQ(E().GetDynamicControls().size(), 1u);
        m_param = E().GetDynamicControls()[0].ParamID;
        ASSERT_EQ(E().CreateLinkLaw(m_param, 0, 0, 0, 0), 0);
        E().SetLinkMode(0, "Gain", 0);
        const std::vector<float> tone = render_support::Sine(1000.0, 9600, 0.25f);
        render_support::WriteWav(m_dir + "/in.wav", tone, tone);
    }
    // The knob's law opened with "Edit Link Law Curve" from its menu.
    void OpenLawInGraph()
    {
        ASSERT_EQ(Run("menu-answer " + std::to_string(Artist_Editor2Alg::kMenuEditLinkLaw + 1))["rc"], 0);
        Press(360, 720, 1);
        ASSERT_TRUE(W().GetGraphControl()->IsDrawable());
    }
    double Level(double knob)
    {
        E().SendAndFreeBuffers(E().UpdateParamRealWorld(static_cast<size_t>(m_param), knob), 0, true);
        EXPECT_EQ(Run("process " + m_dir + "/in.wav " + m_dir + "/out.wav")["rc"], 0);
        return render_support::Rms(render_support::Interleaved(m_dir + "/out.wav"));
    }
    int32_t m_param = -1;
};

TEST_F(GraphGestures, ALawOpenedInTheGraphIsDrawnWithItsVertices)
{
    OpenLawInGraph();
    const std::vector<Artist2GraphEditor::Vertex> vertices = E().GetVertices();
    ASSERT_GE(vertices.size(), 2u);
    const std::string drawn = Drawn();
    // The curve, one segment between each pair of vertices, and a handle on each.
    CArtist2GraphControl& graph = *W().GetGraphControl();
    ASSERT_EQ(graph.Markers().size(), vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const mv::MURect<short> r = graph.MarkerRect(i);
        const std::string handle = "wire-rect rect=" + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
                                   std::to_string(r.bottom) + "," + std::to_string(r.right);
        EXPECT_EQ(Count(drawn, handle), 1u) << "vertex " << i;
    }
    EXPECT_GE(Count(drawn, "lines "), 1u) << drawn;
}

TEST_F(GraphGestures, AVertexDraggedThroughTheWindowChangesTheLawAndTheSound)
{
    const double before = Level(100.0);
    OpenLawInGraph();
    CArtist2GraphControl& graph = *W().GetGraphControl();
    Drawn();
    ASSERT_GE(graph.Markers().size(), 2u);
    // The last vertex (its x is locked) dragged from the top of the plot to its bottom.
    const auto end = graph.Markers().back();
    const mv::MURect<short> plot = graph.GetPlotRect();
    const std::string from = " x=" + std::to_string(end.x) + " y=" + std::to_string(end.y) + kGui;
    const std::string to = " x=" + std::to_string(end.x) + " y=" + std::to_string(plot.bottom) + kGui;
    ASSERT_EQ(Run("gui-event down" + from)["rc"], 0);
    ASSERT_EQ(Run("gui-event move" + to)["rc"], 0);
    ASSERT_EQ(Run("gui-event up" + to)["rc"], 0);
    const MCArtistChainerLinkLaw* law = E().GetLinkLawTable().GetLaw(0);
    ASSERT_NE(law, nullptr);
    ASSERT_FALSE(law->trg_state_values.empty());
    EXPECT_NEAR(law->trg_state_values.back(), 0.0, 1.0) << "the law's top now maps to the target's bottom";
    // The vertex is drawn where it was dropped.
    EXPECT_EQ(graph.Markers().back().y, plot.bottom);
    // The knob at its top is heard through the new law.
    E().SetViewMode(1);
    const double after = Level(100.0);
    EXPECT_LT(20.0 * std::log10(after / before), -6.0);
}

// With a toggle as the graph's source, a double-click on an empty spot of
// the plot adds no vertex between the toggle's states.
TEST_F(GraphGestures, ADoubleClickOnThePlotOfAToggleSourceAddsNoVertex)
{
    for (const char* a : {"menu-answer 19", "menu-answer text=Mode", "menu-answer text=Off,On"})
        ASSERT_EQ(Run(a)["rc"], 0);
    Press(600, 700, 1);
    ASSERT_EQ(E().GetDynamicControls().size(), 2u);
    const int32_t toggle = E().GetDynamicControls()[1].ParamID;
    ASSERT_EQ(E().CreateLinkLaw(toggle, 1, 0, 0, 0), 0);
    // The menu entry carries the law's place in the table (after the knob's).
    const auto law = static_cast<int32_t>(E().GetLinkLawTable().GetNumLaws());
    ASSERT_EQ(Run("menu-answer " + std::to_string(Artist_Editor2Alg::kMenuEditLinkLaw + law))["rc"], 0);
    Press(660, 720, 1);
    ASSERT_EQ(static_cast<int32_t>(E().GetParamRealWorld(Artist_Editor2Alg::kGraphSourceControl)), toggle);
    Drawn();
    CArtist2GraphControl& graph = *W().GetGraphControl();
    const size_t vertices = E().GetVertices().size();
    ASSERT_GE(vertices, 2u);
    const mv::MURect<short> plot = graph.GetPlotRect();
    const int x = (plot.left + plot.right) / 2 + 7, y = (plot.top + plot.bottom) / 2 + 5;
    ASSERT_LT(graph.GetFirstMarkerUnderPoint(static_cast<short>(x), static_cast<short>(y)), 0);
    Press(x, y, 0, 2);
    EXPECT_EQ(E().GetVertices().size(), vertices);
}

TEST_F(WindowGestures, ANumberIsTypedIntoADialogAndAnUnknownWindowIsNotDrawn)
{
    E().SetViewMode(1);
    for (const char* a : {"menu-answer 20", "menu-answer text=Drive"})
        ASSERT_EQ(Run(a)["rc"], 0);
    Press(300, 700, 1);
    ASSERT_EQ(E().GetDynamicControls().size(), 1u);
    const int32_t param = E().GetDynamicControls()[0].ParamID;
    // "Set Reset Value" with "50" typed.
    ASSERT_EQ(Run("menu-answer " + std::to_string(Window::kMenuResetValue))["rc"], 0);
    ASSERT_EQ(Run("menu-answer text=50")["rc"], 0);
    Press(360, 720, 1);
    EXPECT_DOUBLE_EQ(E().GetParam(static_cast<size_t>(param))->m_default_real, 50.0);
    EXPECT_EQ(PVM::GetPendingAnswerCount(), 0u);

    const nlohmann::json unknown = Run("gui-draw " + m_dir + "/x.png gui=NoSuch");
    EXPECT_NE(unknown["rc"], 0);
    EXPECT_FALSE(fs::exists(m_dir + "/x.png"));
    EXPECT_EQ(Run("gui-draw " + m_dir + "/w.png" + kGui)["width"], 1400);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
