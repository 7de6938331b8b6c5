// The editor's own controls, the law in the link-law graph and the graph's
// edits written back into the law, over the editor test module with real
// children; the range boxes driven on a real CArtist2Graph.

#include <cmath>

#include "editor/CArtist2Graph.h"
#include "editor/DrawLinkLawGraph.h"
#include "platform/morvalib/PluginViewManager.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/gui/GuiTestSupport.h"

using namespace EditorTest;
namespace PVM = mv::PluginViewManager;

namespace {

using Rect = mv::MURect<short>;

// The tests create a link or preset law on one of two dynamic controls, show it in the graph, and
// compare the graph's vertices, labels and boxes with the law's own vectors. Data runs both ways:
// showing a law fills the graph, while ControlGraphChanged or mouse events on a CArtist2Graph
// write edits back into the law. A law must therefore be shown before it is edited. Alerts and
// popup answers sit in queues outside the fixture, so they are cleared around each test. The
// remaining tests cover template parameter names, the full update, rate shifts and window size.
constexpr const char* kSkin = R"(<Graph><DataSize>3</DataSize>
    <ResetToggleRect>330 10 370 90</ResetToggleRect><AddMarker>330 200 360 300</AddMarker>
    <Axis_X>330 320 360 440</Axis_X><Axis_Y>330 460 360 580</Axis_Y></Graph>)";

// ChildFull in slots 0 and 1; a toggle on 40, a knob on 41.
class EditorControls : public ::testing::Test {
protected:
    // Clears the queues before the instance exists, so nothing left by an earlier test can answer
    // its popups. The ASSERT checks end the set-up at the first failure, and googletest then skips
    // the test body.
    void SetUp() override
    {
        PVM::ClearAlerts();
        PVM::ClearAnswers();
        ASSERT_EQ(m_i.CreateResult(), 0);
        OpenWindows(m_i);
        ASSERT_EQ(SetChunk(m_i, Chunk(Slot("ChildFull", "CFul") + Slot("ChildFull", "CFul", "0,0|0,1") +
                                      Control("Mode", 40, 0) + Control("Trim", 41, 1))),
                  0);
        ASSERT_EQ(E().GetDynamicControls().size(), 2u);
        ASSERT_NE(Graph(), nullptr);
    }
    void TearDown() override
    {
        PVM::ClearAnswers();
        PVM::ClearAlerts();
    }
    Artist_Editor2Alg& E() { return Editor(m_i); }
    // The graph data hangs on the curve reset control, and the cast to DrawLinkLawGraph is
    // unchecked. SetUp asserts that the pointer is not null, which is why the tests dereference it
    // directly.
    DrawLinkLawGraph* Graph()
    {
        return static_cast<DrawLinkLawGraph*>(m_i.Alg().GetParamGraphData(Artist_Editor2Alg::kCurveResetControl));
    }
    // Hands the buffers returned by the parameter update straight to SendAndFreeBuffers, so a test
    // sees the change after it has been sent on, not just a new parameter value.
    void SetControl(int32_t index, double real)
    {
        m_i.Alg().SendAndFreeBuffers(m_i.Alg().UpdateParamRealWorld(static_cast<size_t>(index), real), 0, true);
    }
    double Value(int32_t index) { return m_i.Alg().GetParamRealWorld(static_cast<size_t>(index)); }
    // The link law of a control on the first child control of slot 0.
    MCArtistChainerLinkLaw& LinkOn(int32_t source, int32_t slot = 0)
    {
        // Creates the law, then looks it up by source alone, so a source should carry a single
        // link law here. The result refers to the entry in the table, which lets a test hold it
        // and see what later graph edits write.
        EXPECT_EQ(E().CreateLinkLaw(source, 0, 0, 0, slot), 0);
        MCArtistChainerLinkLaw* law = E().GetLinkLawTable().FindLawBySourceParam(source);
        EXPECT_NE(law, nullptr);
        return *law;
    }
    // Source and slot pick the law, and the target name tells which child control is meant. Preset
    // law tests may pass an empty name, because such a law has no target control.
    void Show(int32_t source, int32_t slot, const char* target)
    {
        mv::MCFixedString<127> t(target);
        E().ShowLawInGraph(source, slot, t);
    }
    static std::vector<std::string> Texts(const std::vector<DrawLinkLawGraph::Label>& labels)
    {
        std::vector<std::string> out;
        for (const auto& l : labels)
            out.emplace_back(l.text.c_str());
        return out;
    }

    Instance m_i;
};

}  // namespace

TEST_F(EditorControls, TheGraphViewWithoutALawIsRefusedAndAlertedOnce)
{
    // Showing the default control puts 30 in the source control, the value that stands for no law
    // in the graph.
    E().ShowControlInGraph(Artist_Editor2Alg::kDefaultGraphControl, 0);
    ASSERT_EQ(Value(Artist_Editor2Alg::kGraphSourceControl), 30.0);
    SetControl(Artist_Editor2Alg::kGraphModeControl, 1.0);
    // Mode 1 is accepted without a law, but mode 2 is not, so the control must fall back to 1, the
    // last accepted mode, and not to its initial value.
    SetControl(Artist_Editor2Alg::kGraphModeControl, 2.0);
    EXPECT_EQ(Value(Artist_Editor2Alg::kGraphModeControl), 1.0) << "back to the previous view mode";
    EXPECT_TRUE(PVM::GetAlerts().empty()) << "the alert waits for the graph change";

    // The first call delivers the waiting alert. The second finds none waiting, so the list must
    // still hold exactly one.
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(E().ControlGraphChanged(Artist_Editor2Alg::kCurveResetControl), 0);
    const auto alerts = PVM::GetAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_STREQ(alerts[0].m_title.c_str(), "No control assigned");
    EXPECT_STREQ(alerts[0].m_message.c_str(),
                 "No control assigned to edit graph.\nPlease assign control using right-click menu.");

    const MCArtistChainerLinkLaw& law = LinkOn(41);
    Show(41, 0, law.trg_cntrl_name.c_str());
    SetControl(Artist_Editor2Alg::kGraphModeControl, 2.0);
    EXPECT_EQ(Value(Artist_Editor2Alg::kGraphModeControl), 2.0) << "with a law in the graph the view is taken";
}

TEST_F(EditorControls, ALinkLawShowsWithItsTitleAndLockedEndsAndAPresetLawWins)
{
    const MCArtistChainerLinkLaw& law = LinkOn(41);
    const std::string target = law.trg_cntrl_name.c_str();
    Show(41, 0, target.c_str());
    EXPECT_EQ(Value(Artist_Editor2Alg::kGraphSourceControl), 41.0);
    EXPECT_EQ(E().GetCurrentControlInEdit().c_str(), target);
    // The title is built from the control's name, the child's name, the slot and the target, in
    // that order.
    EXPECT_EQ(std::string(Graph()->fTitle.c_str()), "Trim - ChildFull (Slot 0): " + target);
    EXPECT_EQ(Graph()->fMode, DrawLinkLawGraph::kLinkCurve);
    const auto& v = E().GetGraphVertices();
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v.front().x, 0.0);
    EXPECT_EQ(v.back().x, 1000.0) << "the law's last source state is the graph's right edge";
    // The end vertices fix the range of the curve: they keep their x when dragged and cannot be
    // removed.
    for (const auto* end : {&v.front(), &v.back()})
        EXPECT_TRUE(end->locked && !end->deletable);

    // A toggle with both laws in slot 1: the preset law takes the graph.
    const MCArtistChainerLinkLaw& toggleLaw = LinkOn(40, 1);
    // The link law on the same source and slot stays in place, so the graph has two candidates.
    // The call below even names the link law's target, yet the preset law must be chosen.
    ASSERT_EQ(E().CreatePresetLaw(40, 1), 0);
    Show(40, 1, toggleLaw.trg_cntrl_name.c_str());
    EXPECT_STREQ(E().GetCurrentControlInEdit().c_str(), "NO CONTROL");
    EXPECT_EQ(Graph()->fMode, DrawLinkLawGraph::kPresetStates);
    EXPECT_STREQ(Graph()->fTitle.c_str(), "ChildFull (Slot 1)");
}

TEST_F(EditorControls, MovedVerticesAreWrittenIntoTheLaw)
{
    MCArtistChainerLinkLaw& law = LinkOn(41);
    Show(41, 0, law.trg_cntrl_name.c_str());
    auto& v = E().GetGraphVertices();
    // The fields are x, y, locked and deletable. The inserted middle point is free, while the two
    // ends keep the flags that a shown law gives them.
    v = {{0, 0, true, false}, {500, 250, false, true}, {1000, 1000, true, false}};
    EXPECT_EQ(E().ControlGraphChanged(Artist_Editor2Alg::kCurveResetControl), 0);
    const int32_t m = E().GetLinkLawTable().GetTargetNumStates(law);
    // Graph y runs from 0 to 1000, but the law stores target states. A target with no states of
    // its own keeps 1000 as its top; one with m states ends at m - 1. With 5 states the top is 4,
    // so y 250 is stored as 0.25 * 4 = 1.
    const double top = m == 0 ? 1000.0 : m - 1.0;
    EXPECT_EQ(law.src_state_values, (std::vector<double>{0, 500, 1000}));
    EXPECT_EQ(law.trg_state_values, (std::vector<double>{0, 0.25 * top, top}));
    EXPECT_EQ(Graph()->fCurvePoints.size(), 3u);
    EXPECT_EQ(Graph()->fPointLabels.size(), 3u);
    // Handling the edit must also clear the control's changed flag, otherwise the same edit would
    // still count as pending.
    EXPECT_FALSE(m_i.Alg().IsParamChanged(Artist_Editor2Alg::kCurveResetControl, m_i.Alg().GetActiveSetup()));

    // Shown again, the law gives back the points it was given.
    Show(41, 0, law.trg_cntrl_name.c_str());
    // Going from graph to law and back must not shift the points: the stored quarter of the
    // target's top has to return as y 250.
    ASSERT_EQ(E().GetGraphVertices().size(), 3u);
    EXPECT_DOUBLE_EQ(E().GetGraphVertices()[1].x, 500.0);
    EXPECT_DOUBLE_EQ(E().GetGraphVertices()[1].y, 250.0);
}

// A source of one state has no spread between states: its points stay at 0.
TEST_F(EditorControls, ASingleStateSourceStaysAtTheLeftEdge)
{
    // With one state the last index is 0, so spreading states over the graph's width would divide
    // by 1 - 1. The finite check below catches a NaN or infinity from that.
    E().SetToggleValues(40, {"Only"});
    MCArtistChainerLinkLaw& law = LinkOn(40);
    // Both points sit on the only source state and differ just in their target, so the graph has
    // two vertices to place at x 0.
    law.src_state_values = {0, 0};
    law.trg_state_values = {0, 1};
    Show(40, 0, law.trg_cntrl_name.c_str());
    ASSERT_EQ(E().GetGraphVertices().size(), 2u);
    for (const auto& vertex : E().GetGraphVertices()) {
        EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
        EXPECT_EQ(vertex.x, 0.0);
    }
}

TEST_F(EditorControls, BypassTargetHasItsTwoLabels)
{
    // The bypass constant takes the place of the child control index, so the law drives the slot's
    // bypass. Its labels run upwards from state 0, "Not Bypassed".
    ASSERT_EQ(E().CreateLinkLaw(41, Artist_Editor2Alg::kBypassTarget, 0, 0, 0), 0);
    Show(41, 0, "Slot Bypass");
    EXPECT_EQ(Texts(Graph()->fYLabels), (std::vector<std::string>{"Not Bypassed", "Bypassed"}));
}

// A preset law's state boxes carry the names of the presets stored for its
// states, read from each stored chunk; what is not such a chunk reads as
// nothing stored.
TEST_F(EditorControls, PresetLawStateBoxesAreNamedAfterTheirStoredPresets)
{
    // Copies by length and not up to the first zero, so the row with an embedded zero byte reaches
    // the chunk complete.
    const auto chunkOf = [](const std::string& bytes) {
        ChunkDataStruct c;
        c.fChunk.Assign(bytes.data(), bytes.size());
        return c;
    };
    // Two thousand nested elements, none of them closed: the reader has to give up on this and
    // report nothing stored.
    std::string deep = "<PresetChunkXMLTree>";
    for (int n = 0; n < 2000; ++n)
        deep += "<Preset Name=\"Deep\">";
    struct Case {
        std::string bytes;
        const char* name;
    };
    // The long name is cut to its first 31 characters. The last row gives its length explicitly
    // because the literal would otherwise stop at the zero after "Cut"; its 55 bytes end ten
    // characters into the closing tag.
    const std::vector<Case> cases = {
        {"", "Get Current Preset"},
        {"<PresetChunkXMLTree version=\"2\"><Preset Name=\"Warm Room\"/></PresetChunkXMLTree>", "Warm Room"},
        {"<PresetChunkXMLTree><Preset Name=\"A name far longer than thirty-one characters\"/></PresetChunkXMLTree>",
         "A name far longer than thirty-o"},
        {deep, "Get Current Preset"},
        {"<PresetChunkXMLTree><Preset/></PresetChunkXMLTree>", "Get Current Preset"},
        {"<Other><Preset Name=\"Elsewhere\"/></Other>", "Get Current Preset"},
        {std::string("<PresetChunkXMLTree><Preset Name=\"Cut\0Here\"/></PresetChunkXMLTree>", 55),
         "Get Current Preset"},
    };
    // One toggle state for each row, so that the law, its chunks and the graph's boxes can share
    // the row's index.
    E().SetToggleValues(40, std::vector<std::string>(cases.size(), "State"));
    ASSERT_EQ(E().CreatePresetLaw(40, 1), 0);
    MCArtistChainerPresetLaw* law = E().GetPresetsTable().FindLawBySlotAndSourceParam(1, 40);
    ASSERT_NE(law, nullptr);
    // The chunks made with the law are dropped first. Appending to them would shift the rows away
    // from their states.
    law->m_chunks.clear();
    for (const Case& c : cases)
        law->m_chunks.push_back(chunkOf(c.bytes));
    Show(40, 1, "");
    ASSERT_EQ(Graph()->fMode, DrawLinkLawGraph::kPresetStates);
    ASSERT_EQ(Graph()->fStateBoxes.size(), cases.size());
    for (size_t n = 0; n < cases.size(); ++n)
        EXPECT_STREQ(Graph()->fStateBoxes[n].name.c_str(), cases[n].name) << n;

    // The family child keeps its state as "name=value" lines, no preset tree:
    // stored, it still reads as the current preset.
    E().StorePresetLawState(1);
    // Chunk 1 held the "Warm Room" row before the store. Checking that it is not empty shows that
    // the name below comes from unreadable content and not from a missing chunk.
    ASSERT_FALSE(law->m_chunks[1].fChunk.IsEmpty());
    Show(40, 1, "");
    EXPECT_STREQ(Graph()->fStateBoxes[1].name.c_str(), "Get Current Preset");
}

// A real-value law: its target range boxes on the real graph rescale its
// real values linearly, the inner ones keeping their place in the range.
TEST_F(EditorControls, TheTargetRangeBoxesRescaleTheRealValuesLinearly)
{
    MCArtistChainerLinkLaw& law = LinkOn(41);
    // The mode is set before the real values, so that the round numbers assigned next are the ones
    // the graph reads.
    E().SetLinkMode(0, law.trg_cntrl_name.c_str(), MCArtistChainerLinkLaw::kModeRealCurve);
    law.trg_real_values = {0.0, 0.25, 1.0};
    law.trg_real_scale = {0.0, 1.0};
    Show(41, 0, law.trg_cntrl_name.c_str());
    ASSERT_EQ(E().GetTargetRangeMax(), 1.0);
    const std::vector<std::string> y = Texts(Graph()->fYLabels);
    ASSERT_EQ(y.size(), 11u);
    EXPECT_EQ(y.back(), "1.00");

    // The order matters: the skin and the drawable rectangle feed UpdateLayout, and the axis
    // labels are laid out after it. The range boxes pressed below are read from the result.
    DrawLinkLawGraph& data = *Graph();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kSkin));
    data.ReadFromXML(doc.document_element());
    data.SetDrawableRect(Rect(0, 0, 400, 600));
    data.UpdateLayout();
    data.LayoutAxisLabels();
    CArtist2Graph graph(E().GetSecondaryGUI());
    graph.SetRect(Rect(0, 0, 400, 600));
    graph.SetPlotRect(data.fPlotRect);
    // The answer is queued before the click because the mouse handler asks for the text while it
    // runs. One pixel in from the box's corner is enough to hit it.
    const auto press = [&graph](const Rect& box, const char* text) {
        PVM::PushAnswerText(text);
        auto e = gui_test::Event(static_cast<int16_t>(box.left + 1), static_cast<int16_t>(box.top + 1), 0, 0, 2);
        graph.MouseDownSelf(e);
    };
    // An empty box could not be hit, and the presses below would then test nothing.
    ASSERT_LT(data.fLastYBox.left, data.fLastYBox.right);
    // The range 0 to 1 becomes 0 to 3. The inner value 0.25 lies a quarter of the way up and moves
    // to 0.75.
    press(data.fLastYBox, "3");
    EXPECT_EQ(law.trg_real_scale, (std::vector<double>{0.0, 3.0}));
    EXPECT_EQ(law.trg_real_values, (std::vector<double>{0.0, 0.75, 3.0}));
    EXPECT_EQ(E().GetTargetRangeMax(), 3.0);
    EXPECT_EQ(Texts(Graph()->fYLabels).back(), "3.00");

    press(Graph()->fFirstYBox, "5");  // not below the upper end: ignored
    EXPECT_EQ(law.trg_real_values, (std::vector<double>{0.0, 0.75, 3.0}));
    // Only the lower end moves, giving 1 to 3. The inner value is still a quarter of the way up: 1
    // + 0.25 * 2 = 1.5.
    press(Graph()->fFirstYBox, "1");
    EXPECT_EQ(law.trg_real_values, (std::vector<double>{1.0, 1.5, 3.0}));
}

// A vertex dragged in the graph reaches the law: the child's control follows
// the new curve when the product control moves.
TEST_F(EditorControls, AVertexDraggedInTheGraphReshapesTheLaw)
{
    MCArtistChainerLinkLaw& law = LinkOn(41);
    const std::string target = law.trg_cntrl_name.c_str();
    Show(41, 0, target.c_str());
    ASSERT_EQ(E().GetGraphVertices().size(), 2u);
    CElementInstance* child = E().GetSlot(0)->GetElement();
    ASSERT_NE(child, nullptr);
    int32_t control = -1;
    // Asks the child for the index of the control with this name. The name's address travels as an
    // integer, so the string must outlive the call; target is a local copy that does.
    ASSERT_EQ(child->GetPluginInfoInt32ByCode(mv::MCFourCC("IfrN"), control,
                                              static_cast<int64_t>(reinterpret_cast<intptr_t>(target.c_str()))),
              0)
        << target;
    ASSERT_GE(control, 0);
    // The source's real value at state 1000, the right edge of the graph, where the dragged vertex
    // sits.
    const double top = m_i.Alg().GetParam(41)->StateToRealWorld(1000.0);
    const auto childText = [&] {
        mv::MCFixedString<63> text;
        child->GetParamValueString(static_cast<uint32_t>(control), text);
        return std::string(text.c_str());
    };
    SetControl(41, top);
    ASSERT_EQ(childText(), "12.0 dB") << "the straight law: the source's top is the target's top";

    DrawLinkLawGraph& data = *Graph();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kSkin));
    data.ReadFromXML(doc.document_element());
    data.SetDrawableRect(Rect(0, 0, 400, 600));
    data.UpdateLayout();
    CArtist2Graph graph(E().GetSecondaryGUI());
    graph.SetRect(Rect(0, 0, 400, 600));
    graph.SetPlotRect(data.fPlotRect);
    const Rect plot = data.fPlotRect;
    // The drag distances below rely on this height: 80 of 320 pixels is a quarter of the plot.
    ASSERT_EQ(plot.bottom - plot.top, 320);
    // The last vertex, at the plot's right edge, dragged a quarter up: its
    // x stays (locked), its y becomes 250 of 1000.
    const mv::MCPoint2D<short> last = graph.PixelOfLawPoint(1000.0, 1000.0);
    auto press = gui_test::Event(last.x, last.y);
    graph.MouseDownSelf(press);
    ASSERT_EQ(graph.GetDraggedMarker(), 1);
    // The pointer also moves 120 pixels sideways, which must have no effect on a vertex with a
    // locked x. Vertically, 80 / 320 * 1000 gives 250.
    auto drag = gui_test::Event(static_cast<int16_t>(last.x - 120), static_cast<int16_t>(plot.bottom - 80));
    graph.MouseDragSelf(drag);
    auto release = gui_test::Event(drag.m_x, drag.m_y);
    graph.MouseUpSelf(release);
    EXPECT_EQ(graph.GetDraggedMarker(), -1);

    ASSERT_EQ(law.trg_state_values.size(), 2u);
    EXPECT_EQ(law.src_state_values, (std::vector<double>{0.0, 1000.0})) << "the ends keep their x";
    EXPECT_DOUBLE_EQ(law.trg_state_values.back(), 250.0);
    ASSERT_EQ(Graph()->fCurvePoints.size(), 2u);
    EXPECT_DOUBLE_EQ(Graph()->fCurvePoints.back().second, 250.0);
    // Goes to the bottom first, so that the return to the top is a real change and sends the child
    // a value from the new curve. A quarter of the 36 dB span above -24 is -15.
    SetControl(41, 0.0);
    SetControl(41, top);
    EXPECT_EQ(childText(), "-15.0 dB") << "a quarter of -24 .. +12 dB";

    // A drag beyond the plot stops at its edge; a press beside every vertex takes none.
    graph.MouseDownSelf(press = gui_test::Event(last.x, static_cast<int16_t>(plot.bottom - 80)));
    graph.MouseDragSelf(drag = gui_test::Event(last.x, static_cast<int16_t>(plot.bottom + 500)));
    // This release still carries the position of the first drag, 80 pixels above the bottom. The
    // value stays 0, so letting go ends the drag without moving the vertex.
    graph.MouseUpSelf(release);
    EXPECT_DOUBLE_EQ(law.trg_state_values.back(), 0.0);
    // Both vertices now lie on the bottom edge, so a point near the top is far from either of
    // them.
    auto aside = gui_test::Event(static_cast<int16_t>(plot.left + 200), static_cast<int16_t>(plot.top + 10));
    graph.MouseDownSelf(aside);
    EXPECT_EQ(graph.GetDraggedMarker(), -1);
}

TEST_F(EditorControls, TemplateParametersAreNamedAfterTheirControls)
{
    // The default name carries the parameter number less 30, in two digits: 35 gives 05 and 45
    // gives 15.
    struct Case {
        int32_t param;
        const char* name;
    } resets[] = {{35, "PARAM_TEMPLATE_CONTROL_05"}, {45, "PARAM_TEMPLATE_CONTROL_15"}};
    for (const Case& c : resets) {
        // The parameter name is the label in capitals with the space turned into an underscore and
        // PARAM_ in front. The units keep the label as it was given.
        E().NameTemplateParam(c.param, "low cut");
        EXPECT_STREQ(m_i.Alg().GetParam(c.param)->m_name.c_str(), "PARAM_LOW_CUT");
        EXPECT_STREQ(m_i.Alg().GetParam(c.param)->m_units.c_str(), "low cut");
        E().ResetTemplateParamName(c.param);
        EXPECT_STREQ(m_i.Alg().GetParam(c.param)->m_name.c_str(), c.name);
        EXPECT_STREQ(m_i.Alg().GetParam(c.param)->m_units.c_str(), "low cut") << "the label is left";
    }
    EXPECT_EQ(E().GetHighestTemplateParam(), 45);

    const std::string before = m_i.Alg().GetParam(10)->m_name.c_str();
    E().NameTemplateParam(10, "gain");
    EXPECT_EQ(m_i.Alg().GetParam(10)->m_name.c_str(), before) << "not a template parameter: only the label";
    EXPECT_STREQ(m_i.Alg().GetParam(10)->m_units.c_str(), "gain");
    const std::string last = m_i.Alg().GetParam(30)->m_name.c_str();
    // By the numbering above 30 would give 00, but it lies outside the pool, so its name must
    // stay.
    E().ResetTemplateParamName(30);
    EXPECT_EQ(m_i.Alg().GetParam(30)->m_name.c_str(), last) << "below the pool";
    E().ResetTemplateParamName(271);  // past the table: nothing to rename
}

// The full update shows the graph's law again; a source that names no law
// leaves the graph empty.
TEST_F(EditorControls, TheFullUpdateShowsTheLawAgain)
{
    const MCArtistChainerLinkLaw& law = LinkOn(41);
    Show(41, 0, law.trg_cntrl_name.c_str());
    // Empties the graph behind the law's back. The law still has its points, and the full update
    // has to fetch them again.
    E().GetGraphVertices().clear();
    m_i.Alg().SendAndFreeBuffers(m_i.Alg().UpdateDSPCoefs(true), 0, true);
    EXPECT_EQ(Value(Artist_Editor2Alg::kGraphSourceControl), 41.0);
    EXPECT_GE(E().GetGraphVertices().size(), 2u);

    for (double stale : {0.0, 300.0}) {
        // Writes the value straight into the active setup, past the normal update, so the stale
        // source is still there when the full update reads it.
        m_i.Alg()
            .GetParam(Artist_Editor2Alg::kGraphSourceControl)
            ->SetRealWorldValueAt(m_i.Alg().GetActiveSetup(), stale);
        m_i.Alg().SendAndFreeBuffers(m_i.Alg().UpdateDSPCoefs(true), 0, true);
        EXPECT_EQ(Value(Artist_Editor2Alg::kGraphSourceControl), 30.0) << stale;
        EXPECT_STREQ(E().GetCurrentControlInEdit().c_str(), "NO CONTROL");
        EXPECT_EQ(E().GetCurrentSlotInEdit(), 0);
    }
}

TEST_F(EditorControls, TheShiftsFollowTheRateAndOnlyTheEditorWindowHasItsSize)
{
    // 48000 shifts up by one and 96000 down by one, while 50000 must leave both shifts at 0. The
    // rate is set first because the shifts are worked out from it.
    struct Case {
        uint32_t rate;
        int32_t up, down;
    } cases[] = {{48000, 1, 0}, {96000, 0, 1}, {50000, 0, 0}};
    for (const Case& c : cases) {
        E().SetSampleRate(c.rate);
        E().UpdateUpDownShifts();
        EXPECT_EQ(E().GetUpShift(), c.up) << c.rate;
        EXPECT_EQ(E().GetDownShift(), c.down) << c.rate;
    }
    EXPECT_EQ(E().SetGUISize("Artist_Editor2SecondaryGUI", 800, 600), 0);
    // Another window's size is also answered with 0, but it must not overwrite the 800 by 600
    // stored for the editor window.
    EXPECT_EQ(E().SetGUISize("Primary", 10, 10), 0);
    EXPECT_EQ(E().GetSecondaryGUISize(), (std::pair<uint16_t, uint16_t>(800, 600)));
}

// The environment is registered before the run so that its set-up precedes the first test.
// Googletest takes ownership of it, so it is not deleted here.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
