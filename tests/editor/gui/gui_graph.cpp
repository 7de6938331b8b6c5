// The link-law graph: its layout, what each mode draws, the double-click
// actions on its boxes through the real text box, and its skin XML.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "editor/Artist2EditorViewHost.h"
#include "editor/CArtist2Graph.h"
#include "editor/DrawLinkLawGraph.h"
#include "framework/CXMLElement.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/cALGORITHM.h"
#include "tests/gui/GuiTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using gui_test::Event;
using gui_test::Stream;

namespace {

using Rect = MURect<short>;
namespace PVM = PluginViewManager;

// The editor as the graph sees it: the graph parameter 25 holds the graph
// data; the law in edit maps source 0..10 and target 0..1 onto the square.
class GraphEditor : public cALGORITHM, public Artist2GraphEditor {
public:
    // Shared with the graph parameter and read by the fixture as data, so what a test sets here is
    // what the control sees.
    std::shared_ptr<DrawLinkLawGraph> graph = std::make_shared<DrawLinkLawGraph>(nullptr);
    std::vector<std::string> calls;
    bool toggleSource = false;

    // Adds parameters from 0 up to the graph parameter, so that the one carrying the graph data
    // comes last, at the index where the graph looks for it.
    GraphEditor() : cALGORITHM(MorvaComponentInfo{}, nullptr)
    {
        for (uint32_t i = 0; i <= CArtist2Graph::kGraphParameter; ++i) {
            sCONTROL_PARAM p;
            p.m_name = ("Control " + std::to_string(i)).c_str();
            p.SetScaleLin(0.0, 1.0);
            if (i == CArtist2Graph::kGraphParameter)
                p.SetGraphDataObject(graph);
            AddParam(p);
        }
    }
    // Source 5 gives 500 and target 0.5 gives 500, the middle of the 0..1000 square. Values out of
    // range are not clamped here, so source 1000 gives 100000.
    void GetLawPoint(double s, double t, double& x, double& y) override
    {
        x = s * 100.0;
        y = t * 1000.0;
    }
    void StorePresetLawState(uint32_t i) override { calls.push_back("Store " + std::to_string(i)); }
    void ResetLawCurveInEdit() override { calls.push_back("Reset"); }
    void SetSourceRangeMin(double v) override { calls.push_back("SourceMin " + gui(v)); }
    void SetSourceRangeMax(double v) override { calls.push_back("SourceMax " + gui(v)); }
    void SetTargetRangeMin(double v) override { calls.push_back("TargetMin " + gui(v)); }
    void SetTargetRangeMax(double v) override { calls.push_back("TargetMax " + gui(v)); }
    bool IsGraphSourceToggle() const override { return toggleSource; }

protected:
    // Changes no audio or control state; the graph tests only need the class to be complete.
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }

private:
    // Uses the stream's own number format, so the logged text matches expectations such as
    // "SourceMin 2.5".
    static std::string gui(double v) { return DefaultStreamNumber(v); }
};

// Rectangles are top, left, bottom, right. All four boxes start at 330, below the plot's bottom
// edge at 320, so a click in one of them is never a click in the plot.
constexpr const char* kSkin = R"(<Graph><DataSize>3</DataSize>
    <ResetToggleRect>330 10 370 90</ResetToggleRect><AddMarker>330 200 360 300</AddMarker>
    <Axis_X>330 320 360 440</Axis_X><Axis_Y>330 460 360 580</Axis_Y></Graph>)";

// Connects the control to the editor through a real GUI object and gives the graph a known size,
// so the tests can use fixed pixel positions. The plot spans x 100 to 600 and y 0 to 320.
class GraphTest : public ::testing::Test {
protected:
    GraphEditor editor;
    CStandardGUI_X gui{nullptr, "Artist_Editor2SecondaryGUI"};
    CArtist2Graph control{&gui};
    // A reference into the editor's graph object, so editor has to be declared before it.
    DrawLinkLawGraph& data = *editor.graph;

    // The order matters: the skin and drawable size come first, UpdateLayout() then works out the
    // plot rectangle, and only after that can it be copied to the control.
    void SetUp() override
    {
        // The queued text box answers live outside the fixture, so one left by another test would
        // be taken by the first box shown here.
        PVM::ClearAnswers();
        gui.InitGui(&editor, MCResKey("GUIXML", 1000));
        ASSERT_EQ(gui.GetAlgorithm(), &editor);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(kSkin));
        data.ReadFromXML(doc.document_element());
        data.SetDrawableRect(Rect(0, 0, 400, 600));
        data.UpdateLayout();
        control.SetRect(Rect(0, 0, 400, 600));
        control.SetPlotRect(data.fPlotRect);
        Labels({"0", "5", "10"}, {"0.0", "1.0"});
        // Points are in the 0..1000 square, not in pixels. There is one label for each point,
        // which the hover checks rely on.
        data.fCurvePoints = {{0, 0}, {500, 800}, {1000, 1000}};
        data.fPointLabels = {"a", "b", "c"};
    }
    void TearDown() override { PVM::ClearAnswers(); }

    // Replaces both axes' labels and lays them out again. The boxes for the first and last label
    // follow the label positions, so read them after this call.
    void Labels(std::vector<const char*> x, std::vector<const char*> y)
    {
        data.fXLabels.clear();
        data.fYLabels.clear();
        for (const char* t : x)
            data.fXLabels.push_back({{}, t});
        for (const char* t : y)
            data.fYLabels.push_back({{}, t});
        data.LayoutAxisLabels();
    }
    // One pixel in from the top left corner. The reset box (330, 10, 370, 90) gives x 11, y 331.
    static MCPoint2D<short> Inside(const Rect& r)
    {
        return MCPoint2D<short>(static_cast<short>(r.left + 1), static_cast<short>(r.top + 1));
    }
    // Sends the mouse down only. A drag test has to send the move and the release itself.
    void Press(MCPoint2D<short> at, uint32_t clicks)
    {
        auto e = Event(at.x, at.y, 0, 0, clicks);
        control.MouseDownSelf(e);
    }
    // Collects into a new stream each time, so the lines belong to this one drawing.
    std::vector<std::string> Draw()
    {
        Stream s;
        EXPECT_EQ(data.GetDrawInstructions(s.writer), 0);
        return s.Lines();
    }
    // Counts lines that contain the text, not occurrences: a line holding it twice counts once.
    static size_t Count(const std::vector<std::string>& lines, const std::string& part)
    {
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

TEST_F(GraphTest, LayoutPlacesThePlotLabelsAndStateBoxes)
{
    // From a drawable area 400 high and 600 wide, the layout keeps 100 pixels on the left for the
    // Y labels and 80 at the bottom for the X labels and boxes.
    EXPECT_EQ(data.fPlotRect, Rect(0, 100, 320, 600));
    EXPECT_EQ(data.fFrameColor, (MCRGBAColor{191, 217, 218, 255}));
    // X labels share the plot's width: 250 pixels apart, centred on their place.
    EXPECT_EQ(data.fXLabels[1].position.x, 100 + 250 - data.TextWidth("5") / 2);
    EXPECT_EQ(data.fXLabels[2].position.y, 320 + data.fDigitHeight);
    // Two labels on a plot 320 high give one step of 320, so the upper label is centred on the top
    // edge and starts half a digit above it, at a negative y.
    EXPECT_EQ(data.fYLabels[1].position.y, 320 - data.fDigitHeight / 2 - 320);
    EXPECT_EQ(data.fFirstXBox.left, data.fXLabels[0].position.x - data.fDigitWidth / 2);
    // One label: a step of 0, no division.
    Labels({"only"}, {"only"});
    EXPECT_EQ(data.fXLabels[0].position.x, 100 - data.TextWidth("only") / 2);

    // Three states: 0 and 1 down the left column, 2 on the right.
    data.fStateBoxes.resize(3);
    data.LayoutStateBoxes();
    // Integer division gives 106, so the second row ends at 212. Each column is 245 wide with a
    // gap of 10: 100 to 345 and 355 to 600.
    const short rowStep = 320 / 3;
    EXPECT_EQ(data.fStateBoxes[0].box, Rect(rowStep - data.fDigitHeight, 100, rowStep, 100 + 245));
    EXPECT_EQ(data.fStateBoxes[1].box.bottom, 2 * rowStep);
    EXPECT_EQ(data.fStateBoxes[1].box.left, 100);
    EXPECT_EQ(data.fStateBoxes[2].box, Rect(rowStep - data.fDigitHeight, 100 + 255, rowStep, 600));
}

// Runs the same data through three modes and looks for text and lines in the draw stream.
// curveAndY stands for everything that comes with the curve: the reset text, the Y axis, the
// vertex label and the curve itself. The state list appears in the opposite case.
TEST_F(GraphTest, EachModeDrawsItsParts)
{
    struct Case {
        uint32_t mode;
        bool curveAndY;
        bool notice;
    } cases[] = {{DrawLinkLawGraph::kPresetStates, false, false},
                 {DrawLinkLawGraph::kLinkCurve, true, false},
                 {DrawLinkLawGraph::kLinkCurveReadOnly, true, true}};
    data.fStateBoxes = {{{}, "Soft"}, {{}, "Hard"}};
    data.LayoutStateBoxes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        data.fMode = c.mode;
        // Index 1 picks the label "b", which must stay hidden in the preset mode although the
        // hover is set there too.
        data.fHoveredPoint = 1;
        const auto lines = Draw();
        EXPECT_EQ(Count(lines, "text \"Reset\""), c.curveAndY ? 1u : 0u);
        EXPECT_EQ(Count(lines, "text \"1.0\""), c.curveAndY ? 1u : 0u);
        // The stream writes a quote inside a text as backslash and quote, hence the triple escape.
        EXPECT_EQ(Count(lines, "NO EDITING IS POSSIBLE IN \\\"LINK BY REAL WORLD\\\" MODE"), c.notice ? 1u : 0u);
        EXPECT_EQ(Count(lines, "text \"State 1 - Hard\""), c.curveAndY ? 0u : 1u);
        EXPECT_EQ(Count(lines, "text \"b\""), c.curveAndY ? 1u : 0u);  // the hovered vertex
        EXPECT_EQ(Count(lines, "text \"Axis X: 0\""), 1u);
        // Axes: X alone in mode 0, X and Y else; then the curve.
        const std::string xAxis = "100,320-600,320@0,0,0,255";
        const std::string yAxis = "100,0-100,320@0,0,0,255";
        // Both axes belong to one line instruction, so the Y axis is checked as a continuation of
        // the same line.
        EXPECT_EQ(Count(lines, "lines width=1 " + xAxis + (c.curveAndY ? " " + yAxis : "")), 1u);
        // The square fills the plot, y upwards: (500, 800) lands at (350, 64).
        EXPECT_EQ(Count(lines, "lines width=2 100,320-350,64@"), c.curveAndY ? 1u : 0u);
    }
    // A hovered index past the labels draws no label.
    data.fMode = DrawLinkLawGraph::kLinkCurve;
    // There are three labels, so index 7 must be skipped and not read.
    data.fHoveredPoint = 7;
    EXPECT_EQ(Count(Draw(), "text \"b\""), 0u);
}

// Each box is pressed once and then twice. An answer is queued before the first press, so the
// pending count tells whether a text box was shown: it stays at 1 after a single click and falls
// to 0 after the double-click.
TEST_F(GraphTest, OnlyADoubleClickActsOnTheBoxes)
{
    data.fMode = DrawLinkLawGraph::kLinkCurve;
    struct Case {
        Rect box;
        const char* typed;
        const char* call;  // null: the typed value goes into the graph
    } cases[] = {
        {data.fFirstXBox, "2.5", "SourceMin 2.5"}, {data.fLastXBox, "9", "SourceMax 9"},
        {data.fFirstYBox, "-1", "TargetMin -1"},   {data.fLastYBox, "0.75", "TargetMax 0.75"},
        {data.fResetBox, nullptr, "Reset"},        {data.fXValueBox, "4", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : "reset");
        editor.calls.clear();
        PVM::ClearAnswers();
        if (c.typed != nullptr)
            PVM::PushAnswerText(c.typed);
        Press(Inside(c.box), 1);
        EXPECT_TRUE(editor.calls.empty());
        EXPECT_EQ(PVM::GetPendingAnswerCount(), c.typed != nullptr ? 1u : 0u);  // no box was shown
        Press(Inside(c.box), 2);
        EXPECT_EQ(PVM::GetPendingAnswerCount(), 0u);
        // For the X value box there is no editor call to compare; its result is checked after the
        // loop.
        if (c.call != nullptr) {
            EXPECT_EQ(editor.calls, std::vector<std::string>{c.call});
        }
    }
    // The typed number has to reach both the control, which uses it for new vertices, and the
    // graph data, which draws it.
    EXPECT_EQ(control.fXValue, 4.0);
    EXPECT_EQ(data.fXValue, 4.0);
}

TEST_F(GraphTest, TextBoxStartsWithFifteenCharactersAndCancelChangesNothing)
{
    Labels({"123456789012345678", "10"}, {"0", "1"});
    // The label has 18 characters but the box starts with the first 15, so accepting it unchanged
    // gives 123456789012345.
    PVM::PushAnswerValue(0);  // accepted as it was shown
    Press(Inside(data.fFirstXBox), 2);
    ASSERT_EQ(editor.calls.size(), 1u);
    EXPECT_EQ(editor.calls[0], "SourceMin " + DefaultStreamNumber(123456789012345.0));

    editor.calls.clear();
    // Covers two label boxes and both value boxes: a cancelled box must neither call the editor
    // nor overwrite a stored value.
    for (const Rect& box : {data.fFirstXBox, data.fLastYBox, data.fXValueBox, data.fYValueBox}) {
        PVM::PushAnswerCancel();
        Press(Inside(box), 2);
    }
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_EQ(control.fXValue, 0.0);
    EXPECT_EQ(data.fYValue, 0.0);
}

// Types an X and a Y value, then double-clicks the marker box. The editor's law turns the values
// into a point of the square, and PixelOfLawPoint() turns that into pixels. For 5 and 0.5 this is
// (500, 500), so x = 100 + 250 = 350 and y = 320 - 160 = 160. For 1000 and -40 the pixels stop at
// 600 + 50 and 320 + 50.
TEST_F(GraphTest, AddMarkerPutsAVertexAtTheTypedPointAtMostFiftyPixelsOut)
{
    data.fMode = DrawLinkLawGraph::kLinkCurve;
    struct Case {
        const char *x, *y;
        MCPoint2D<short> vertex;
    } cases[] = {
        {"5", "0.5", {350, 160}},     // the law's point (500, 500): the plot's middle
        {"1000", "-40", {650, 370}},  // far outside: held 50 pixels out
    };
    for (const Case& c : cases) {
        control.Markers().clear();
        PVM::PushAnswerText(c.x);
        Press(Inside(data.fXValueBox), 2);
        control.Markers().clear();  // the double-click went on to the vertex graph too
        PVM::PushAnswerText(c.y);
        Press(Inside(data.fYValueBox), 2);
        control.Markers().clear();
        Press(Inside(data.fAddMarkerBox), 2);
        // The point held at x 650 lies outside the plot, which ends at 600, so no vertex is added
        // for it.
        ASSERT_EQ(control.Markers().size(), c.vertex.x <= 600 ? 1u : 0u);
        if (!control.Markers().empty()) {
            EXPECT_EQ(control.Markers()[0], c.vertex);
        }
        // The first character tells the cases apart and picks the law point that GetLawPoint()
        // gives for the typed values: 1000 * 100 and -40 * 1000 in the second case.
        EXPECT_EQ(control.PixelOfLawPoint(c.x[0] == '5' ? 500 : 100000, c.y[0] == '0' ? 500 : -40000), c.vertex);
    }
}

TEST_F(GraphTest, WithoutABoxTheModeDecides)
{
    // Mode 0: state boxes store the preset; anything else is consumed.
    data.fMode = DrawLinkLawGraph::kPresetStates;
    data.fStateBoxes.resize(3);
    data.LayoutStateBoxes();
    // The third box stands alone in the right column, which shows that the index is found by box
    // and not by row.
    Press(Inside(data.fStateBoxes[2].box), 2);
    // Inside the plot but below the boxes, which end at y 212. Neither a store nor a vertex may
    // follow.
    Press(MCPoint2D<short>(590, 310), 2);
    EXPECT_EQ(editor.calls, std::vector<std::string>{"Store 2"});
    EXPECT_TRUE(control.Markers().empty());

    // A toggle source: an empty spot does nothing, a vertex reaches the vertex graph.
    data.fMode = DrawLinkLawGraph::kLinkCurve;
    editor.toggleSource = true;
    Press(MCPoint2D<short>(300, 100), 2);
    EXPECT_TRUE(control.Markers().empty());
    // Placed by hand, because with a toggle source a double-click on an empty spot adds none.
    control.Markers().push_back(MCPoint2D<short>(300, 100));
    // One pixel off the vertex is near enough to hit it, and the double-click then removes it.
    Press(MCPoint2D<short>(301, 101), 2);
    EXPECT_TRUE(control.Markers().empty());
    // A continuous source: the vertex graph adds one.
    editor.toggleSource = false;
    Press(MCPoint2D<short>(300, 100), 2);
    EXPECT_EQ(control.Markers().size(), 1u);

    // Hovering a vertex tells the graph data which label to draw.
    auto over = Event(301, 99);
    // The only vertex is the one just added at (300, 100), so a hover one pixel away must report
    // index 0.
    control.MouseOverSelf(over);
    EXPECT_EQ(data.fHoveredPoint, 0u);
}

// The vertex graph's own gestures: a free vertex dragged stays between its
// neighbours, a locked one keeps its x, one that may not be deleted survives
// the double-click that removes the others.
TEST_F(GraphTest, DraggedVerticesStayBetweenTheirNeighbours)
{
    control.Markers() = {MCPoint2D<short>(100, 300), MCPoint2D<short>(300, 200), MCPoint2D<short>(500, 100)};
    // The end vertices are locked: dragging keeps their x, and a double-click does not remove
    // them. The empty flags leave the middle one free.
    control.Flags() = {{true, false}, {}, {true, false}};
    struct Case {
        MCPoint2D<short> from, to, end;
    } cases[] = {
        {{300, 200}, {50, 150}, {100, 150}},   // stops at its left neighbour
        {{100, 300}, {400, 250}, {100, 250}},  // the locked first one: only y moves
        {{500, 100}, {500, 900}, {500, 320}},  // held at the plot's bottom edge
    };
    // The cases build on each other, as each one starts from where the previous drags left the
    // vertices. After the first, the middle vertex shares x 100 with its left neighbour.
    for (const Case& c : cases) {
        Press(c.from, 1);
        // Read while the button is still down, since the index is needed after the release to find
        // the moved vertex.
        const int32_t taken = control.GetDraggedMarker();
        ASSERT_GE(taken, 0);
        auto drag = Event(c.to.x, c.to.y);
        control.MouseDragSelf(drag);
        auto up = Event(c.to.x, c.to.y);
        control.MouseUpSelf(up);
        EXPECT_EQ(control.Markers()[static_cast<size_t>(taken)], c.end);
    }
    // The first two vertices now have the same x, at y 250 and 150, so only the height decides
    // which one is hit.
    Press(control.Markers()[1], 2);
    EXPECT_EQ(control.Markers().size(), 2u) << "the free vertex goes";
    Press(control.Markers()[0], 2);
    EXPECT_EQ(control.Markers().size(), 2u) << "a vertex that may not be deleted stays";
}

// This GUI was never given an algorithm, so the control finds no graph data and no boxes. The
// double-click at the reset box's place does nothing, the one inside the plot adds a vertex, and
// the fixture's editor hears of neither.
TEST_F(GraphTest, WithoutEditorGraphDataOnlyTheVertexGraphActs)
{
    CStandardGUI_X other(nullptr, "Other");
    CArtist2Graph bare(&other);
    bare.SetPlotRect(data.fPlotRect);
    auto e = Event(static_cast<short>(data.fResetBox.left + 1), static_cast<short>(data.fResetBox.top + 1), 0, 0, 2);
    bare.MouseDownSelf(e);
    auto inside = Event(300, 100, 0, 0, 2);
    bare.MouseDownSelf(inside);
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_EQ(bare.Markers().size(), 1u);
}

// Reads the same skin through pugixml and through CXMLElement, then writes and reads it back both
// ways. Only the size and the reset box survive the writing; the value and marker boxes have to
// come from the skin.
TEST(GraphSkin, KeepsTheResetBoxAndReadsTheOthersFromTheSkinOnly)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kSkin));
    XML::CXMLElement dom;
    // Cuts off the closing tag to add a second AddMarker, so this document, unlike the pugixml
    // one, holds a duplicate.
    ASSERT_EQ(dom.Parse(std::string(kSkin).substr(0, std::string(kSkin).rfind("</Graph>")) +
                        "<AddMarker>1 2 3 4</AddMarker></Graph>"),
              0);
    DrawLinkLawGraph a(nullptr), b(nullptr);
    a.ReadFromXML(doc.document_element());
    b.ReadFromXML(&dom);
    EXPECT_EQ(a.GetSize(), 3u);
    EXPECT_EQ(a.fResetBox, Rect(330, 10, 370, 90));
    EXPECT_EQ(a.fXValueBox, Rect(330, 320, 360, 440));
    EXPECT_EQ(b.fAddMarkerBox, Rect(1, 2, 3, 4));  // a later duplicate wins in the DOM
    EXPECT_EQ(b.fYValueBox, Rect(330, 460, 360, 580));

    // Both overloads of WriteToXML() must give the same result, so the same checks run on each.
    for (bool pugi : {true, false}) {
        SCOPED_TRACE(pugi);
        DrawLinkLawGraph back(nullptr);
        if (pugi) {
            pugi::xml_document out;
            pugi::xml_node node = a.WriteToXML(out.append_child("Graph"));
            (void)node;
            EXPECT_STREQ(out.document_element().attribute("Custom").value(), "True");
            EXPECT_FALSE(out.document_element().child("AddMarker"));
            back.ReadFromXML(out.document_element());
        } else {
            XML::CXMLElement out("Graph");
            a.WriteToXML(&out);
            EXPECT_STREQ(out.GetAttribute("Custom"), "True");
            EXPECT_EQ(out.FindChild("Axis_X"), nullptr);
            back.ReadFromXML(&out);
        }
        EXPECT_EQ(back.fResetBox, a.fResetBox);
        EXPECT_EQ(back.GetSize(), 3u);
        // AddMarker is not written, so the box keeps its empty default after reading back.
        EXPECT_EQ(back.fAddMarkerBox, Rect());
    }
    // Clone() hands over a new object that the caller must delete. Unlike the XML round trip, the
    // copy keeps the boxes read from the skin.
    std::unique_ptr<DrawLinkLawGraph> copy(a.Clone());
    EXPECT_EQ(copy->fXValueBox, a.fXValueBox);
}

}  // namespace
