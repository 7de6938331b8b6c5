#pragma once
// DrawLinkLawGraph: the graph data of the editor's graph parameter. It holds
// the texts, boxes and points that the editor puts into it and draws them:
// axes and their labels, the law's curve (modes 1 and 2) or one box per
// state of the source (mode 0), and the boxes that the graph's double-click
// acts on. Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/MCFixedString.h"
#include "framework/MCGraphData.h"
#include "framework/MCPoint2D.h"
#include "framework/MCRGBAColor.h"
#include "framework/MURect.h"
#include "platform/morvalib/MCTextObject.h"

class DrawLinkLawGraph : public mvMorvaV14_0_83_84::MCGraphData<mvMorvaV14_0_83_84::MCPoint2D<short>> {
public:
    using Rect = mvMorvaV14_0_83_84::MURect<short>;
    using Point = mvMorvaV14_0_83_84::MCPoint2D<short>;
    using Name = mvMorvaV14_0_83_84::MCFixedString<31>;

    enum EMode : uint32_t { kPresetStates = 0, kLinkCurve = 1, kLinkCurveReadOnly = 2 };

    static constexpr const char* kNotice = "NO EDITING IS POSSIBLE IN \"LINK BY REAL WORLD\" MODE";

    struct Label {
        Point position;
        Name text;
    };
    struct StateBox {
        Rect box;
        Name name;
    };

    explicit DrawLinkLawGraph(mvMorvaV14_0_83_84::RM::MCResContainer* resources);
    DrawLinkLawGraph(const DrawLinkLawGraph&) = default;
    DrawLinkLawGraph& operator=(const DrawLinkLawGraph&) = default;
    ~DrawLinkLawGraph() override;

    // The factory registered as "DrawLinkLawGraph".
    static mvMorvaV14_0_83_84::MCGraphDataBase* Create(mvMorvaV14_0_83_84::RM::MCResContainer* resources);

    using MCGraphData::ReadFromXML;
    using MCGraphData::WriteToXML;
    void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    void ReadFromXML(const pugi::xml_node& node) override;
    mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    pugi::xml_node WriteToXML(pugi::xml_node node) override;
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    DrawLinkLawGraph* Clone() const override;
    void UpdateLayout() override;

    void SetTitle(const char* text);
    void LayoutAxisLabels();
    void LayoutStateBoxes();

    // Written by the editor before it lays out.
    uint32_t fMode = kLinkCurve;
    uint32_t fHoveredPoint = UINT32_MAX;
    std::vector<StateBox> fStateBoxes;
    std::vector<Label> fXLabels;
    std::vector<Label> fYLabels;
    std::vector<Name> fPointLabels;
    std::vector<std::pair<double, double>> fCurvePoints;  // 0..1000 square, vertex order
    double fXValue = 0.0;
    double fYValue = 0.0;
    // Pixels the drawing's frame reaches above the drawable rectangle, so that
    // the top Y label, centred on the plot's top edge, is drawn whole: every
    // position is drawn that much lower in the frame.
    short fRoomAbove = 0;

    // Layout, read by the graph control.
    uint16_t fDigitWidth = 0;
    uint16_t fDigitHeight = 0;
    mvMorvaV14_0_83_84::MCFixedString<63> fTitle;
    mvMorvaV14_0_83_84::MCRGBAColor fLineColor{0, 0, 0, 255};
    mvMorvaV14_0_83_84::MCRGBAColor fFrameColor{0, 0, 0, 255};
    Point fTitlePosition;
    Point fNoticePosition;
    Point fYAxisTop;
    Point fTitleLeftEnd;
    Point fXAxisRightEnd;
    Rect fPlotRect;
    Rect fFirstXBox, fLastXBox, fFirstYBox, fLastYBox;
    Rect fResetBox;      // "ResetToggleRect"
    Rect fAddMarkerBox;  // "AddMarker"
    Rect fXValueBox;     // "Axis_X"
    Rect fYValueBox;     // "Axis_Y"

    mvMorvaV14_0_83_84::PluginViewManager::MCTextObject& TextObject() noexcept { return fText; }
    uint16_t TextHeight() const noexcept { return fText.GetFontSize(); }
    uint16_t TextWidth(const std::string& text) const { return fText.GetTextWidth(text); }

private:
    int DrawTextAt(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, const std::string& text, Point at,
                   const mvMorvaV14_0_83_84::MCRGBAColor& color) const;
    int DrawFramedText(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, const Rect& box,
                       const std::string& text, const std::string& second = std::string()) const;
    int DrawHoveredLabel(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) const;
    Rect Relative(const Rect& r) const noexcept;
    Point Relative(Point p) const noexcept;

    mvMorvaV14_0_83_84::PluginViewManager::MCTextObject fText;
};

// A number as a standard output stream writes it by default.
std::string DefaultStreamNumber(double value);
