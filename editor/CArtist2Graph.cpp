// The vertex graph's markers and mouse handling, and the editor's link-law graph control built on it.

#include "editor/CArtist2Graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/Artist2EditorViewHost.h"
#include "editor/DrawLinkLawGraph.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// The number a text box gave; what is not a number reads as 0.
double TextToDouble(const char* text) noexcept
{
    // strtod leaves end at the start when it finds no number. Text after a number is ignored, so
    // "12 dB" reads as 12.
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end == text ? 0.0 : v;
}

short HeldRound(double v, long low, long high) noexcept
{
    // NaN compares unequal to itself and cannot be clamped, so it gives the low bound.
    if (!(v == v))
        return static_cast<short>(low);
    // The inner clamp comes first because lround has no defined result for values beyond long.
    // With bounds 0 and 200, 1e12 becomes 1e9 and then 200. The bounds themselves must fit a
    // short.
    return static_cast<short>(std::clamp(std::lround(std::clamp(v, -1e9, 1e9)), low, high));
}

}  // namespace

// --- the vertex graph ---

Artist2VertexGraph::~Artist2VertexGraph() = default;

cALGORITHM* Artist2VertexGraph::GetAlgorithm() const noexcept
{
    return fGUI != nullptr ? fGUI->GetAlgorithm() : nullptr;
}

Artist2VertexGraph::Rect Artist2VertexGraph::MarkerRect(size_t index) const noexcept
{
    const auto& m = fMarkers[index];
    // The order is top, left, bottom, right, so y comes before x. The index is not checked here.
    return Rect(static_cast<short>(m.y - kMarkerHalfSize), static_cast<short>(m.x - kMarkerHalfSize),
                static_cast<short>(m.y + kMarkerHalfSize), static_cast<short>(m.x + kMarkerHalfSize));
}

// Where markers overlap, the one with the lowest index wins. Returns -1 when none is hit.
int32_t Artist2VertexGraph::GetFirstMarkerUnderPoint(short x, short y) const noexcept
{
    for (size_t i = 0; i < fMarkers.size(); ++i)
        if (MarkerRect(i).Contains(x, y))
            return static_cast<int32_t>(i);
    return -1;
}

bool Artist2VertexGraph::IsPointInsideSelf(float x, float y, MCEventData&)
{
    return !fHidden && fRect.Contains(static_cast<short>(x), static_cast<short>(y));
}

// A plain press takes up the marker under it; a double click deletes that marker or, on an empty
// place in the plot, inserts one. An earlier drag is forgotten first.
void Artist2VertexGraph::MouseDownSelf(MCEventData& event)
{
    fDragged = -1;
    fDragMoved = false;
    const int32_t under = GetFirstMarkerUnderPoint(event.m_x, event.m_y);
    if (event.m_click_count != 2) {
        // The end vertices sit on the plot's edges: a press takes them there too.
        if (under >= 0) {
            fDragged = under;
            event.m_handled = 1;
        }
        return;
    }
    if (!fPlotRect.Contains(event.m_x, event.m_y))
        return;
    ++fVertexGestures;
    // Markers can be changed without their flags, as when a caller clears them, so the two lists
    // are brought to equal length before both are edited at the same index.
    fFlags.resize(fMarkers.size());
    if (under >= 0) {
        if (!fFlags[static_cast<size_t>(under)].deletable) {
            event.m_handled = 1;
            return;
        }
        fMarkers.erase(fMarkers.begin() + under);
        fFlags.erase(fFlags.begin() + under);
    } else {
        const MCPoint2D<short> at(event.m_x, event.m_y);
        // The markers must be sorted by x. A new one goes after those with the same x: among 10,
        // 50 and 90, a click at 50 is inserted at index 2.
        auto it = std::upper_bound(fMarkers.begin(), fMarkers.end(), at,
                                   [](const auto& a, const auto& b) { return a.x < b.x; });
        // The flags go first because inserting into fMarkers may invalidate the iterator that
        // gives the index.
        fFlags.insert(fFlags.begin() + (it - fMarkers.begin()), MarkerFlags());
        fMarkers.insert(it, at);
    }
    event.m_handled = 1;
    EnvelopeChanged();
}

void Artist2VertexGraph::MouseDragSelf(MCEventData& event)
{
    // The list may have shrunk since the press, so the held index is checked again.
    if (fDragged < 0 || static_cast<size_t>(fDragged) >= fMarkers.size())
        return;
    const auto i = static_cast<size_t>(fDragged);
    MCPoint2D<short>& m = fMarkers[i];
    // The square's edges are the plot's edges, both ends included.
    long left = fPlotRect.left, right = fPlotRect.right;
    // A vertex cannot pass its neighbours, which keeps the list sorted: between 50 and 90, a mouse
    // at 120 leaves it at 90. Sharing a neighbour's x is allowed.
    if (i > 0)
        left = std::max<long>(left, fMarkers[i - 1].x);
    if (i + 1 < fMarkers.size())
        right = std::min<long>(right, fMarkers[i + 1].x);
    // A locked vertex moves in y alone. The max keeps the bounds in order, since std::clamp is
    // undefined when the low one is greater.
    const short x =
        FlagsOf(i).locked ? m.x : static_cast<short>(std::clamp<long>(event.m_x, left, std::max(left, right)));
    const auto y =
        static_cast<short>(std::clamp<long>(event.m_y, fPlotRect.top, std::max<long>(fPlotRect.top, fPlotRect.bottom)));
    // A press and release without a change of position must not count as an edit.
    if (x != m.x || y != m.y) {
        m = MCPoint2D<short>(x, y);
        fDragMoved = true;
    }
    event.m_handled = 1;
}

void Artist2VertexGraph::MouseUpSelf(MCEventData& event)
{
    // Read before the drag state is reset. The reset precedes EnvelopeChanged, so RefreshMarkers,
    // which does nothing while a vertex is held, works again by then.
    const bool moved = fDragged >= 0 && fDragMoved;
    if (fDragged >= 0)
        event.m_handled = 1;
    fDragged = -1;
    fDragMoved = false;
    if (moved)
        EnvelopeChanged();
}

void Artist2VertexGraph::MouseOverSelf(MCEventData& event)
{
    fHoveredMarker = GetFirstMarkerUnderPoint(event.m_x, event.m_y);
}

// --- the editor's graph ---

CArtist2Graph::~CArtist2Graph() = default;

// Null when there is no algorithm or the parameter's graph data is of another type; callers test
// for it.
DrawLinkLawGraph* CArtist2Graph::FindGraphData() const
{
    cALGORITHM* alg = GetAlgorithm();
    return alg != nullptr ? dynamic_cast<DrawLinkLawGraph*>(alg->GetParamGraphData(GetParameter())) : nullptr;
}

Artist2GraphEditor* CArtist2Graph::FindEditor() const { return dynamic_cast<Artist2GraphEditor*>(GetAlgorithm()); }

// Law points run from 0 to 1000 on both axes, with y upwards. Zoom works about the middle: in a
// plot from 0 to 200 without pan, 500 falls on pixel 100 at zoom 1 and 2 alike, while 750 moves
// from 150 to 200.
MCPoint2D<short> CArtist2Graph::PixelOfLawPoint(double px, double py) const noexcept
{
    const Rect& p = GetPlotRect();
    // A zoom of 0 counts as 1, which avoids dividing by zero.
    const double zx = fZoomX != 0.0 ? fZoomX : 1.0, zy = fZoomY != 0.0 ? fZoomY : 1.0;
    const double x = (px / 1000.0 - 0.5 - fPanX + 0.5 / zx) * (p.right - p.left) * zx + p.left;
    const double y = p.bottom - (py / 1000.0 - 0.5 - fPanY + 0.5 / zy) * (p.bottom - p.top) * zy;
    // Points out of view are held at most 50 pixels beyond the plot, so they stay outside it
    // without overflowing a short.
    return MCPoint2D<short>(HeldRound(x, p.left - 50L, p.right + 50L), HeldRound(y, p.top - 50L, p.bottom + 50L));
}

// The inverse of PixelOfLawPoint, held to 0..1000: in a plot from 0 to 200 at zoom 2, pixel 100
// gives 100/400 + 0.5 - 0.25 = 0.5, so 500. A plot without area gives 0, 0.
std::pair<double, double> CArtist2Graph::LawPointOfPixel(short x, short y) const noexcept
{
    const Rect& p = GetPlotRect();
    const double zx = fZoomX != 0.0 ? fZoomX : 1.0, zy = fZoomY != 0.0 ? fZoomY : 1.0;
    const double w = p.right - p.left, h = p.bottom - p.top;
    if (w <= 0.0 || h <= 0.0)
        return {0.0, 0.0};
    const double px = ((x - p.left) / (w * zx) + 0.5 + fPanX - 0.5 / zx) * 1000.0;
    const double py = ((p.bottom - y) / (h * zy) + 0.5 + fPanY - 0.5 / zy) * 1000.0;
    return {std::clamp(px, 0.0, 1000.0), std::clamp(py, 0.0, 1000.0)};
}

void CArtist2Graph::TakeEditorVertices(Artist2GraphEditor& editor)
{
    // The exact vertices are kept beside their rounded pixels, because EnvelopeChanged compares
    // against them. When the editor has none, the present markers stay.
    fTakenVertices = editor.GetVertices();
    if (fTakenVertices.empty())
        return;
    Markers().clear();
    Flags().clear();
    for (const Artist2GraphEditor::Vertex& v : fTakenVertices) {
        Markers().push_back(PixelOfLawPoint(v.x, v.y));
        Flags().push_back({v.locked, v.deletable});
    }
}

void CArtist2Graph::RefreshMarkers()
{
    if (GetDraggedMarker() >= 0)
        return;  // a vertex in the hand stays where the mouse put it
    if (Artist2GraphEditor* editor = FindEditor())
        TakeEditorVertices(*editor);
}

// The markers back in the square: a vertex that kept its pixel keeps its
// exact point, a locked one its x.
void CArtist2Graph::EnvelopeChanged()
{
    // Without vertices taken from the editor there is nothing to compare with, and the edit is not
    // passed on.
    Artist2GraphEditor* editor = FindEditor();
    if (editor == nullptr || fTakenVertices.empty())
        return;
    std::vector<Artist2GraphEditor::Vertex> out;
    for (size_t i = 0; i < Markers().size(); ++i) {
        const MCPoint2D<short> m = Markers()[i];
        const MarkerFlags flags = FlagsOf(i);
        // The match is by pixel, not index, since inserting or deleting shifts the indices.
        // Without it untouched vertices would be rounded at each edit: in a plot 200 wide, 502
        // falls on pixel 100, which converts back to 500.
        const auto same = std::find_if(fTakenVertices.begin(), fTakenVertices.end(),
                                       [&](const auto& v) { return PixelOfLawPoint(v.x, v.y) == m; });
        Artist2GraphEditor::Vertex v;
        if (same != fTakenVertices.end()) {
            v = *same;
        } else {
            const auto [px, py] = LawPointOfPixel(m.x, m.y);
            v.x = px;
            v.y = py;
            if (flags.locked && i < fTakenVertices.size())
                v.x = fTakenVertices[i].x;
        }
        v.locked = flags.locked;
        v.deletable = flags.deletable;
        out.push_back(v);
    }
    // The new list becomes the base for the next comparison before the editor is told.
    fTakenVertices = out;
    editor->VerticesEdited(out);
}

// Range limits go to the editor, while the X and Y values are kept in both this graph and its
// data. A declined dialog changes nothing; accepted text that is no number sets 0.
void CArtist2Graph::RunTextBox(EBox which, const Rect& box, const char* initial, DrawLinkLawGraph& data,
                               Artist2GraphEditor& editor)
{
    PluginViewManager::MCGetUserTextCreateOpts opts;
    opts.fView = GetGUI() != nullptr ? static_cast<void*>(GetGUI()->GetPluginView()) : nullptr;
    opts.fText = MCFixedString<15>(initial).c_str();  // the box starts with at most 15 characters
    opts.fAllowedChars = kNumberCharacters;
    opts.fMaxLength = kTextLimit;
    opts.fFlag1 = opts.fFlag2 = 1;
    (void)box;  // the headless box has no place on screen
    const int result = PluginViewManager::ActivateWindowDialog(nullptr, opts);
    if (!PluginViewManager::IsDialogAccepted(result))
        return;
    const double value = TextToDouble(opts.fText.c_str());
    switch (which) {
    case EBox::kSourceMin: editor.SetSourceRangeMin(value); break;
    case EBox::kSourceMax: editor.SetSourceRangeMax(value); break;
    case EBox::kTargetMin: editor.SetTargetRangeMin(value); break;
    case EBox::kTargetMax: editor.SetTargetRangeMax(value); break;
    case EBox::kXValue: fXValue = data.fXValue = value; break;
    case EBox::kYValue: fYValue = data.fYValue = value; break;
    }
}

// A marker on the plot's edge reaches past it, so points on markers count as inside even beyond
// the graph's own rectangle. The hovered marker is cleared because MouseOverSelf, which sets it
// again, isn't called when the answer is false.
bool CArtist2Graph::IsPointInsideSelf(float x, float y, MCEventData& event)
{
    if (IsHidden())
        return false;
    fHoveredMarker = -1;
    for (size_t i = 0; i < Markers().size(); ++i)
        if (MarkerRect(i).Contains(static_cast<short>(x), static_cast<short>(y)))
            return true;
    return Artist2VertexGraph::IsPointInsideSelf(x, y, event);
}

void CArtist2Graph::MouseOverSelf(MCEventData& event)
{
    Artist2VertexGraph::MouseOverSelf(event);
    if (DrawLinkLawGraph* data = FindGraphData(); data != nullptr && FindEditor() != nullptr)
        data->fHoveredPoint = static_cast<uint32_t>(fHoveredMarker);
}

// A double click is tried first on the text and command boxes, then on the preset states, then on
// the plot. Other presses go straight to the vertex graph.
void CArtist2Graph::MouseDownSelf(MCEventData& event)
{
    DrawLinkLawGraph* data = FindGraphData();
    Artist2GraphEditor* editor = FindEditor();
    // Brings the markers up to date first, so the press is tested against the editor's present
    // vertices.
    if (editor != nullptr)
        TakeEditorVertices(*editor);
    if (data == nullptr || editor == nullptr || event.m_click_count != 2) {
        Artist2VertexGraph::MouseDownSelf(event);
        return;
    }
    const short x = event.m_x, y = event.m_y;
    // The pointer leads into the label's own string, so it holds only until the labels change.
    // RunTextBox copies it before it calls the editor.
    const auto label = [](const std::vector<DrawLinkLawGraph::Label>& labels, bool first) {
        return labels.empty() ? "" : (first ? labels.front() : labels.back()).text.c_str();
    };
    bool hit = true;
    if (data->fFirstXBox.Contains(x, y)) {
        RunTextBox(EBox::kSourceMin, data->fFirstXBox, label(data->fXLabels, true), *data, *editor);
    } else if (data->fAddMarkerBox.Contains(x, y)) {
        double px = 0.0, py = 0.0;
        editor->GetLawPoint(fXValue, fYValue, px, py);
        const MCPoint2D<short> at = PixelOfLawPoint(px, py);
        // The event is moved to the pixel of the law point, so the double click handled by the
        // vertex graph below acts there and not on the box.
        event.m_x = at.x;
        event.m_y = at.y;
    } else if (data->fXValueBox.Contains(x, y)) {
        RunTextBox(EBox::kXValue, data->fXValueBox, label(data->fXLabels, false), *data, *editor);
    } else if (data->fYValueBox.Contains(x, y)) {
        RunTextBox(EBox::kYValue, data->fYValueBox, label(data->fXLabels, false), *data, *editor);
    } else if (data->fLastXBox.Contains(x, y)) {
        RunTextBox(EBox::kSourceMax, data->fLastXBox, label(data->fXLabels, false), *data, *editor);
    } else if (data->fFirstYBox.Contains(x, y)) {
        RunTextBox(EBox::kTargetMin, data->fFirstYBox, label(data->fYLabels, true), *data, *editor);
    } else if (data->fLastYBox.Contains(x, y)) {
        RunTextBox(EBox::kTargetMax, data->fLastYBox, label(data->fYLabels, false), *data, *editor);
    } else if (data->fResetBox.Contains(x, y)) {
        editor->ResetLawCurveInEdit();
    } else {
        hit = false;
    }
    if (hit) {
        // For the add box this call does the actual insertion. For a position outside the plot,
        // the vertex graph does nothing with a double click but drop an earlier drag.
        Artist2VertexGraph::MouseDownSelf(event);
        return;
    }
    // Here a double click stores the state whose box was hit, by its index, and never edits
    // vertices. It counts as handled even between the boxes.
    if (data->fMode == DrawLinkLawGraph::kPresetStates) {
        for (size_t i = 0; i < data->fStateBoxes.size(); ++i)
            if (data->fStateBoxes[i].box.Contains(x, y))
                editor->StorePresetLawState(static_cast<uint32_t>(i));
        event.m_handled = 1;
        return;
    }
    // With a toggle as source, a double click on an empty place in the plot is swallowed, so no
    // vertex is added. On an existing marker it still goes through and can delete it.
    if (!GetPlotRect().Contains(x, y) || !editor->IsGraphSourceToggle() || GetFirstMarkerUnderPoint(x, y) >= 0)
        Artist2VertexGraph::MouseDownSelf(event);
    else
        event.m_handled = 1;
}
