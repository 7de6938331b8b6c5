// The link-law graph data: reading and writing its skin, laying out labels and state boxes, and drawing them.

#include "editor/DrawLinkLawGraph.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Turns the texts, values and points that the editor stores in the graph into 16-bit pixel layout
// and then into draw commands. UpdateLayout derives the plot rectangle, axis ends, colours and
// digit size from fDrawableRect and fText; SetTitle, LayoutAxisLabels and LayoutStateBoxes build
// on those results, so they have to run after it and again whenever the rectangle or font changes.
// Layout stays in the coordinates of fDrawableRect, and drawing shifts it into the frame through
// Relative. The reset, marker and axis-value boxes are read from the skin instead of being
// computed.
constexpr MCRGBAColor kFrameColor{191, 217, 218, 255};
constexpr float kFrameWidth = 2.0f;
constexpr uint16_t kSolidPattern = 65535;
constexpr short kBoxTextInset = 8;
// The hovered label is cut to this length before it is measured, so its clamping uses the width
// that is really drawn.
constexpr size_t kHoveredLabelChars = 15;
constexpr size_t kStateNameChars = 127;

// Layout arithmetic is 16-bit, as the skin's coordinates are.
short S(long v) noexcept { return static_cast<short>(v); }

// Rounds towards zero and clamps to the range of short: -1.9 gives -1, 40000.0 gives 32767.
// Converting an out-of-range double directly would be undefined behaviour.
short Truncated(double v) noexcept
{
    // Written as a negated comparison so that NaN, which fails every comparison, also enters here;
    // it then fails v < 0.0 as well and becomes 0.
    if (!(v > -32768.0))
        return v < 0.0 ? -32768 : 0;
    return v < 32767.0 ? static_cast<short>(v) : 32767;
}

// The four boxes that the skin names; a missing child keeps its box.
const char* const kResetName = "ResetToggleRect";
const char* const kAddMarkerName = "AddMarker";
const char* const kAxisXName = "Axis_X";
const char* const kAxisYName = "Axis_Y";

}  // namespace

// Default stream formatting keeps six significant digits, so 0.25 gives "0.25" and 1234567.0 gives
// "1.23457e+06".
std::string DefaultStreamNumber(double value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

DrawLinkLawGraph::DrawLinkLawGraph(RM::MCResContainer* resources) : MCGraphData(resources) {}

DrawLinkLawGraph::~DrawLinkLawGraph() = default;

// Running out of memory is logged and answered with null, so the caller has to test the result;
// other exceptions pass through.
MCGraphDataBase* DrawLinkLawGraph::Create(RM::MCResContainer* resources)
{
    try {
        return new DrawLinkLawGraph(resources);
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "link law graph not made: " << e.what());
        return nullptr;
    }
}

// The defaulted copy constructor gives the copy its own labels, state boxes and curve points, so
// editing one graph leaves the other as it was.
DrawLinkLawGraph* DrawLinkLawGraph::Clone() const
{
    try {
        return new DrawLinkLawGraph(*this);
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "link law graph not copied: " << e.what());
        return nullptr;
    }
}

void DrawLinkLawGraph::ReadFromXML(const XML::CXMLElement* element)
{
    MCGraphData::ReadFromXML(element);
    if (element == nullptr)
        return;
    // Every child in order: a later duplicate wins.
    for (const auto& child : element->Children()) {
        // A child with another name leaves box null and is passed over here.
        Rect* box = child->IsName(kResetName)       ? &fResetBox
                    : child->IsName(kAddMarkerName) ? &fAddMarkerBox
                    : child->IsName(kAxisXName)     ? &fXValueBox
                    : child->IsName(kAxisYName)     ? &fYValueBox
                                                    : nullptr;
        if (box != nullptr)
            XML::ReadFromXML_MURect(child.get(), *box);
    }
}

void DrawLinkLawGraph::ReadFromXML(const pugi::xml_node& node)
{
    MCGraphData::ReadFromXML(node);
    if (!node)
        return;
    // node.child finds the first child of a name, so among duplicates the first one is read by
    // this overload.
    const std::pair<const char*, Rect*> boxes[] = {{kResetName, &fResetBox},
                                                   {kAddMarkerName, &fAddMarkerBox},
                                                   {kAxisXName, &fXValueBox},
                                                   {kAxisYName, &fYValueBox}};
    for (const auto& [name, box] : boxes)
        if (pugi::xml_node child = node.child(name))
            PugiXML::ReadFromXML_MURect(child, *box);
}

// Of the four skin boxes only fResetBox is written. The base class writes first, also for a null
// element, and its result is the one returned.
XML::CXMLElement* DrawLinkLawGraph::WriteToXML(XML::CXMLElement* element)
{
    XML::CXMLElement* result = MCGraphData::WriteToXML(element);
    if (element != nullptr) {
        element->SetAttribute("Custom", "True");
        XML::WriteToXML_WURect(element, kResetName, fResetBox);
    }
    return result;
}

pugi::xml_node DrawLinkLawGraph::WriteToXML(pugi::xml_node node)
{
    pugi::xml_node result = MCGraphData::WriteToXML(node);
    if (node) {
        node.append_attribute("Custom").set_value("True");
        PugiXML::WriteToXML_WURect(node, kResetName, fResetBox);
    }
    return result;
}

// Reserves 100 pixels at the left and 80 at the bottom for labels and title. A drawable rectangle
// of 400 by 300 at the origin gives a plot from x 100 to 400 and y 0 to 220.
void DrawLinkLawGraph::UpdateLayout()
{
    const Rect& r = fDrawableRect;
    fYAxisTop = Point(S(r.left + 100), r.top);
    fTitleLeftEnd = Point(S(r.left + 100), r.bottom);
    fXAxisRightEnd = Point(r.right, S(r.bottom - 80));
    fPlotRect = Rect(r.top, S(r.left + 100), S(r.bottom - 80), r.right);
    // The x is counted from the drawable's left edge, not in layout coordinates, so drawing must
    // not pass it through Relative. With a width of 600 and a text of 300 it is 300 - 200 = 100; a
    // longer text can make it negative.
    fNoticePosition = Point(Truncated((r.right - r.left) / 2 - TextWidth(kNotice) / 1.5), S(fPlotRect.bottom / 2));
    fLineColor = fText.GetColor();
    fFrameColor = kFrameColor;
    // Each inherited point gets its index as both coordinates, so point 3 is (3, 3). The curve is
    // drawn from fCurvePoints, not from these.
    for (size_t i = 0; i < fPoints.size(); ++i)
        fPoints[i] = Point(S(static_cast<long>(i)), S(static_cast<long>(i)));
    // Later layout steps use these two as their spacing unit, so the font must be set in fText
    // before this runs.
    fDigitWidth = TextWidth("0");
    fDigitHeight = TextHeight();
}

void DrawLinkLawGraph::SetTitle(const char* text)
{
    fTitle = text != nullptr ? text : "";
    // Measures the stored fTitle, not the argument, so the centring fits the string that is drawn.
    const uint16_t w = TextWidth(fTitle.c_str());
    const uint16_t h = TextHeight();
    // Centred along the X axis, three text heights below the plot: for an axis from 100 to 400 and
    // a width of 60, x is 100 + 240 / 2 = 220.
    fTitlePosition =
        Point(S(fTitleLeftEnd.x + ((fXAxisRightEnd.x - fTitleLeftEnd.x) - w) / 2), S(fPlotRect.bottom + 3 * h));
}

void DrawLinkLawGraph::LayoutAxisLabels()
{
    const long nx = static_cast<long>(fXLabels.size());
    // n labels span n - 1 gaps, and the test avoids a division by zero for a single label. The
    // step is a whole number: 302 pixels and 5 labels give 75, so the last label's centre ends 2
    // pixels short of the right edge.
    const short xStep = nx >= 2 ? S((fPlotRect.right - fPlotRect.left) / (nx - 1)) : 0;
    for (size_t i = 0; i < fXLabels.size(); ++i) {
        const uint16_t w = TextWidth(fXLabels[i].text.c_str());
        fXLabels[i].position =
            Point(S(fPlotRect.left + xStep * static_cast<long>(i) - w / 2), S(fPlotRect.bottom + fDigitHeight));
    }
    const long ny = static_cast<long>(fYLabels.size());
    const short yStep = ny >= 2 ? S((fPlotRect.bottom - fPlotRect.top) / (ny - 1)) : 0;
    for (size_t j = 0; j < fYLabels.size(); ++j) {
        const uint16_t w = TextWidth(fYLabels[j].text.c_str());
        // Labels are right-aligned one digit width left of the plot and run upwards from its
        // bottom. With bottom 220, digit height 12 and step 55 their tops are 214, 159, 104 and so
        // on, which centres each on its tick.
        fYLabels[j].position = Point(S(fPlotRect.left - fDigitWidth - w),
                                     S(fPlotRect.bottom - fDigitHeight / 2 - static_cast<long>(j) * yStep));
    }
    // Pads a label by half a digit width on each side; the height is exactly one text line.
    auto boxOf = [this](const Label& label) {
        const uint16_t w = TextWidth(label.text.c_str());
        const uint16_t h = TextHeight();
        const short left = S(label.position.x - fDigitWidth / 2);
        return Rect(label.position.y, left, S(label.position.y + h), S(left + w + fDigitWidth));
    };
    // An empty list leaves the previous boxes in place, and a single label gives the same box to
    // first and last.
    if (!fXLabels.empty()) {
        fFirstXBox = boxOf(fXLabels.front());
        fLastXBox = boxOf(fXLabels.back());
    }
    if (!fYLabels.empty()) {
        fFirstYBox = boxOf(fYLabels.front());
        fLastYBox = boxOf(fYLabels.back());
    }
}

// Fills the left column first, then the right. Five states make three rows: 0 to 2 stand left, 3
// and 4 right. Without states rows is 0 and no box is touched.
void DrawLinkLawGraph::LayoutStateBoxes()
{
    const long n = static_cast<long>(fStateBoxes.size());
    const long rows = (n + 1) / 2;
    const long height = fPlotRect.bottom - fPlotRect.top;
    const long width = fPlotRect.right - fPlotRect.left;
    // Dividing by rows + 1 cannot divide by zero and leaves a free strip below the last row:
    // height 220 with three rows gives bottoms at 55, 110 and 165 below the plot's top.
    const long rowStep = height / (rows + 1);
    // The columns leave two percent of the width free between them: for 300 pixels the left one
    // ends at 147 and the right one starts at 153.
    const short leftRight = S(fPlotRect.left + static_cast<long>(0.49 * width));
    const short rightLeft = S(fPlotRect.left + static_cast<long>(0.51 * width));
    for (long k = 1; k <= rows; ++k) {
        const short bottom = S(fPlotRect.top + k * rowStep);
        const short top = S(bottom - fDigitHeight);
        fStateBoxes[static_cast<size_t>(k - 1)].box = Rect(top, fPlotRect.left, bottom, leftRight);
        // With an odd number of states the last row has no right-hand box; for five states and k =
        // 3 the index would be 5.
        if (k - 1 + rows < n)
            fStateBoxes[static_cast<size_t>(k - 1 + rows)].box = Rect(top, rightLeft, bottom, fPlotRect.right);
    }
}

// The frame begins fRoomAbove pixels above the drawable rectangle. With top 50 and fRoomAbove 6, a
// layout y of 50 becomes 6.
DrawLinkLawGraph::Rect DrawLinkLawGraph::Relative(const Rect& r) const noexcept
{
    const long top = fDrawableRect.top - fRoomAbove;
    return Rect(S(r.top - top), S(r.left - fDrawableRect.left), S(r.bottom - top), S(r.right - fDrawableRect.left));
}

DrawLinkLawGraph::Point DrawLinkLawGraph::Relative(Point p) const noexcept
{
    return Point(S(p.x - fDrawableRect.left), S(p.y - fDrawableRect.top + fRoomAbove));
}

int DrawLinkLawGraph::DrawTextAt(mvGS::MCGraphicStreamBinaryWriter& writer, const std::string& text, Point at,
                                 const MCRGBAColor& color) const
{
    // Works on a copy, so the shared fText keeps its own text, colour and rectangle while the font
    // carries over. The position must already be in frame coordinates.
    PluginViewManager::MCTextObject t = fText;
    t.SetText(text);
    t.SetColor(color);
    // The text is centred on the middle of its box (at.y .. at.y + h), with
    // room for descenders above and below.
    const uint16_t h = TextHeight();
    t.SetRect(Rect(S(at.y - h / 4), at.x, S(at.y + h + h / 4), S(at.x + TextWidth(text) + 2)));
    return t.GetDrawInstructions(writer);
}

int DrawLinkLawGraph::DrawFramedText(mvGS::MCGraphicStreamBinaryWriter& writer, const Rect& box,
                                     const std::string& text, const std::string& second) const
{
    // Converts the box itself, so callers pass layout coordinates; a box already made relative
    // would be shifted twice.
    const Rect r = Relative(box);
    writer.DrawWireRect(r, kFrameWidth, kSolidPattern, fFrameColor);
    // An empty text asks for the frame alone, as for the axis labels, whose text is drawn
    // separately at its own position.
    if (text.empty())
        return writer.GetResult();
    const Point at(S(r.left + kBoxTextInset), S(r.top + kBoxTextInset));
    DrawTextAt(writer, text, at, fFrameColor);
    if (!second.empty())
        DrawTextAt(writer, second, Point(at.x, S(at.y + TextHeight())), fFrameColor);
    return writer.GetResult();
}

int DrawLinkLawGraph::DrawHoveredLabel(mvGS::MCGraphicStreamBinaryWriter& writer) const
{
    // The default index UINT32_MAX fails this test and so means that no point is hovered. Both
    // lists are checked because they can differ in length.
    if (fHoveredPoint >= fPointLabels.size() || fHoveredPoint >= fCurvePoints.size())
        return 0;
    const std::string text = std::string(fPointLabels[fHoveredPoint].c_str()).substr(0, kHoveredLabelChars);
    const long w = TextWidth(text), h = TextHeight();
    const double plotW = fPlotRect.right - fPlotRect.left, plotH = fPlotRect.bottom - fPlotRect.top;
    const auto [px, py] = fCurvePoints[fHoveredPoint];
    long x = Truncated(plotW * px / 1000.0 + static_cast<double>(w));
    // Curve values grow upwards and pixels downwards, hence the subtraction: py 250 on a plot 220
    // high gives 220 - 55 = 165.
    long y = Truncated(plotH - plotH * py / 1000.0);
    x = std::max(0L, x);
    y = std::max(0L, y);
    const long width = fDrawableRect.right - fDrawableRect.left, height = fDrawableRect.bottom - fDrawableRect.top;
    // Pushes the label back inside: at width 400, a label of 40 at x 380 moves to 360. This runs
    // after the clamp to zero, so a label wider than the drawable starts at a negative x.
    if (x + w > width)
        x = width - w;
    if (y + h > height)
        y = height - h;
    return DrawTextAt(writer, text, Point(S(x), S(y + fRoomAbove)), fFrameColor);
}

int DrawLinkLawGraph::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    DrawTextAt(writer, fTitle.c_str(), Relative(fTitlePosition), fLineColor);

    if (!fXLabels.empty()) {
        DrawFramedText(writer, fFirstXBox, "");
        DrawTextAt(writer, fXLabels.front().text.c_str(), Relative(fXLabels.front().position), fFrameColor);
    }
    // The end labels get a frame and the frame colour, those between them only the line colour. A
    // single label was already drawn as the first.
    if (fXLabels.size() >= 2) {
        DrawFramedText(writer, fLastXBox, "");
        DrawTextAt(writer, fXLabels.back().text.c_str(), Relative(fXLabels.back().position), fFrameColor);
        for (size_t i = 1; i + 1 < fXLabels.size(); ++i)
            DrawTextAt(writer, fXLabels[i].text.c_str(), Relative(fXLabels[i].position), fLineColor);
    }

    std::vector<mvGS::MCGSLine> axes;
    const Point plotBottomLeft(fPlotRect.left, fPlotRect.bottom);
    axes.push_back({Relative(plotBottomLeft), Relative(fXAxisRightEnd), fLineColor});
    // The state view has no vertical scale, so it goes without the Y axis, its labels and the
    // reset box.
    if (fMode != kPresetStates) {
        DrawFramedText(writer, fResetBox, "Reset", "Graph");
        if (!fYLabels.empty()) {
            DrawFramedText(writer, fFirstYBox, "");
            DrawFramedText(writer, fLastYBox, "");
        }
        for (const Label& label : fYLabels)
            DrawTextAt(writer, label.text.c_str(), Relative(label.position), fFrameColor);
        if (fMode == kLinkCurveReadOnly)
            DrawTextAt(writer, kNotice, Point(fNoticePosition.x, S(fNoticePosition.y + fRoomAbove)), fFrameColor);
        axes.push_back({Relative(fYAxisTop), Relative(plotBottomLeft), fLineColor});
    }
    writer.DrawLines(axes.data(), axes.size(), 1.0f);

    DrawFramedText(writer, fAddMarkerBox, "Add Marker");
    DrawFramedText(writer, fXValueBox, "Axis X: " + DefaultStreamNumber(fXValue));
    DrawFramedText(writer, fYValueBox, "Axis Y: " + DefaultStreamNumber(fYValue));

    if (fMode == kPresetStates) {
        for (size_t i = 0; i < fStateBoxes.size(); ++i) {
            const StateBox& s = fStateBoxes[i];
            const Rect r = Relative(s.box);
            writer.DrawWireRect(r, kFrameWidth, kSolidPattern, fFrameColor);
            const std::string text = ("State " + std::to_string(i) + " - " + s.name.c_str()).substr(0, kStateNameChars);
            const long w = TextWidth(text);
            // Each box is as high as one text line, so the text starts at its top; only the x
            // needs centring, using the width of the shortened text.
            DrawTextAt(writer, text, Point(S(r.left + (r.right - r.left - w) / 2), r.top), fFrameColor);
        }
    } else {
        const double sx = (fPlotRect.right - fPlotRect.left) * 0.001;
        const double sy = -(fPlotRect.bottom - fPlotRect.top) * 0.001;
        const Point origin = Relative(Point(fPlotRect.left, fPlotRect.bottom));
        auto place = [&](const std::pair<double, double>& p) {
            // Values lose their fraction before scaling: 500.9 counts as 500, which on a plot 300
            // wide and an origin at x 100 lands on 250. The negative sy turns upward values into
            // smaller y.
            return Point(Truncated(origin.x + Truncated(p.first) * sx), Truncated(origin.y + Truncated(p.second) * sy));
        };
        std::vector<mvGS::MCGSLine> curve;
        MCRGBAColor colour;
        GetGraphColor(colour);
        // Joins each point to the one before it, so n points give n - 1 lines and fewer than two
        // give none.
        for (size_t i = 1; i < fCurvePoints.size(); ++i)
            curve.push_back({place(fCurvePoints[i - 1]), place(fCurvePoints[i]), colour});
        if (!curve.empty())
            writer.DrawLines(curve.data(), curve.size(), 2.0f);
        DrawHoveredLabel(writer);
    }
    return 0;
}
