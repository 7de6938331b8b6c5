#pragma once
// CArtist2Graph: the control that shows the editor's link-law graph. The
// vertex graph under it keeps the vertices, zoom and pan; this control adds
// the editor's double-click actions: text boxes for both ends of both axis
// ranges and for two typed coordinates, "Add Marker", the reset box and the
// state boxes of a preset law. Main thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/MCPoint2D.h"
#include "framework/MURect.h"
#include "platform/morvalib/MCEventData.h"

namespace mvMorvaV14_0_83_84 {
class CStandardGUI_X;
class cALGORITHM;
}  // namespace mvMorvaV14_0_83_84

#include "editor/Artist2EditorViewHost.h"

class DrawLinkLawGraph;

// The zoomable vertex graph the control is built on: vertices as markers in
// the plot rectangle, the zoom state, its own double-click, which adds a
// vertex at the mouse or removes the one under it (not one that may not be
// deleted), and the drag of a vertex: a single press takes the vertex under
// the mouse, the drag moves it inside the plot rectangle and between its
// neighbours (a locked vertex keeps its x), the release lets it go. Every
// gesture that changed the vertices ends in EnvelopeChanged.
class Artist2VertexGraph {
public:
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
    using Rect = mvMorvaV14_0_83_84::MURect<short>;

    static constexpr short kMarkerHalfSize = 4;

    // gui: the owning window (not owned).
    Artist2VertexGraph(mvMorvaV14_0_83_84::CStandardGUI_X* gui, uint32_t parameter) noexcept
        : fGUI(gui), fParameter(parameter)
    {}
    virtual ~Artist2VertexGraph();

    virtual bool IsPointInsideSelf(float x, float y, MCEventData& event);
    virtual void MouseDownSelf(MCEventData& event);
    virtual void MouseOverSelf(MCEventData& event);
    // The mouse location of the event is where the taken vertex goes.
    virtual void MouseDragSelf(MCEventData& event);
    virtual void MouseUpSelf(MCEventData& event);

    mvMorvaV14_0_83_84::CStandardGUI_X* GetGUI() const noexcept { return fGUI; }
    mvMorvaV14_0_83_84::cALGORITHM* GetAlgorithm() const noexcept;
    uint32_t GetParameter() const noexcept { return fParameter; }

    void SetRect(const Rect& rect) noexcept { fRect = rect; }
    const Rect& GetRect() const noexcept { return fRect; }
    void SetPlotRect(const Rect& rect) noexcept { fPlotRect = rect; }
    const Rect& GetPlotRect() const noexcept { return fPlotRect; }
    void Hide() noexcept { fHidden = true; }
    void Show() noexcept { fHidden = false; }
    bool IsHidden() const noexcept { return fHidden; }

    // Vertices in pixels, in order of x.
    std::vector<mvMorvaV14_0_83_84::MCPoint2D<short>>& Markers() noexcept { return fMarkers; }
    // Per vertex; a vertex past the list is free and deletable.
    struct MarkerFlags {
        bool locked = false;
        bool deletable = true;
    };
    std::vector<MarkerFlags>& Flags() noexcept { return fFlags; }
    // The vertex a single press took; -1 for none.
    int32_t GetDraggedMarker() const noexcept { return fDragged; }
    Rect MarkerRect(size_t index) const noexcept;
    int32_t GetFirstMarkerUnderPoint(short x, short y) const noexcept;
    int32_t fHoveredMarker = -1;

    // Zoom state: factors, pans and the plot rectangle as doubles.
    double fZoomX = 1.0, fZoomY = 1.0, fPanX = 0.0, fPanY = 0.0;

    // Double-clicks that reached the vertex graph, for the window's undo.
    uint32_t GetVertexGestureCount() const noexcept { return fVertexGestures; }

protected:
    // The framework's report of a changed envelope; nothing here.
    virtual void EnvelopeChanged() {}
    MarkerFlags FlagsOf(size_t index) const noexcept { return index < fFlags.size() ? fFlags[index] : MarkerFlags(); }

private:
    mvMorvaV14_0_83_84::CStandardGUI_X* fGUI;
    uint32_t fParameter;
    Rect fRect;
    Rect fPlotRect;
    bool fHidden = false;
    std::vector<mvMorvaV14_0_83_84::MCPoint2D<short>> fMarkers;
    std::vector<MarkerFlags> fFlags;
    int32_t fDragged = -1;
    bool fDragMoved = false;
    uint32_t fVertexGestures = 0;
};

class CArtist2Graph : public Artist2VertexGraph {
public:
    // The graph parameter of the editor.
    static constexpr uint32_t kGraphParameter = 25;
    // Characters a value box takes, and its limit.
    static constexpr const char* kNumberCharacters = "0123456789.-+eE";
    static constexpr uint32_t kTextLimit = 40;

    explicit CArtist2Graph(mvMorvaV14_0_83_84::CStandardGUI_X* gui, uint32_t parameter = kGraphParameter) noexcept
        : Artist2VertexGraph(gui, parameter)
    {}
    ~CArtist2Graph() override;

    bool IsPointInsideSelf(float x, float y, MCEventData& event) override;
    void MouseDownSelf(MCEventData& event) override;
    void MouseOverSelf(MCEventData& event) override;

    // The pixel location of a law point of the 0..1000 square under the
    // current zoom, at most 50 pixels outside the plot rectangle.
    mvMorvaV14_0_83_84::MCPoint2D<short> PixelOfLawPoint(double px, double py) const noexcept;
    // The law point of a pixel under the current zoom, held in the square.
    std::pair<double, double> LawPointOfPixel(short x, short y) const noexcept;

    // The markers become the editor's vertices, placed for the current plot
    // (before a drawing; a gesture takes them itself).
    void RefreshMarkers();

    double fXValue = 0.0;
    double fYValue = 0.0;

private:
    enum class EBox { kSourceMin, kXValue, kYValue, kSourceMax, kTargetMin, kTargetMax };

    void EnvelopeChanged() override;
    DrawLinkLawGraph* FindGraphData() const;
    Artist2GraphEditor* FindEditor() const;
    // The markers become the editor's vertices when it has any.
    void TakeEditorVertices(Artist2GraphEditor& editor);
    std::vector<Artist2GraphEditor::Vertex> fTakenVertices;
    // Shows the text box over the box; its number goes to the box's action.
    void RunTextBox(EBox which, const Rect& box, const char* initial, DrawLinkLawGraph& data,
                    Artist2GraphEditor& editor);
};
