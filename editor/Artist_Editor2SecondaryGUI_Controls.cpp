// The editor window's controls: the names of the control flags, a control's flags, place and plain
// face, and the link-law graph as a control of the window.

#include "editor/Artist_Editor2SecondaryGUI.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "editor/DrawLinkLawGraph.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr int kLabelRoom = 40;  // pixels right of the graph for its last X label
constexpr const char* kFaceFont = "DejaVu Sans";
constexpr MCRGBAColor kFaceColour{58, 62, 72, 255};
constexpr MCRGBAColor kFaceFrame{140, 146, 160, 255};
constexpr MCRGBAColor kFaceText{230, 230, 230, 255};
constexpr MCRGBAColor kDisabledText{110, 110, 110, 255};

int16_t S(long v) { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }

const std::array<std::string, CEditorTemplateControl::kNumControlFlags>& FlagNames()
{
    static const auto names = [] {
        std::array<std::string, CEditorTemplateControl::kNumControlFlags> n;
        for (int i = 0; i < CEditorTemplateControl::kNumControlFlags; ++i)
            n[static_cast<size_t>(i)] = "ControlFlag" + std::to_string(i);
        return n;
    }();
    return names;
}

}  // namespace

// ---- controls ----

const char* ControlFlag2String(int index) noexcept
{
    if (index < 0 || index >= CEditorTemplateControl::kNumControlFlags)
        return nullptr;
    return FlagNames()[static_cast<size_t>(index)].c_str();
}

int ControlFlagFromString(const char* name) noexcept
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < CEditorTemplateControl::kNumControlFlags; ++i)
        if (std::strcmp(FlagNames()[static_cast<size_t>(i)].c_str(), name) == 0)
            return i;
    return -1;
}

void CEditorTemplateControl::SetControlFlag(int index, bool set) noexcept
{
    if (index < 0 || index >= kNumControlFlags)
        return;
    const uint64_t bit = uint64_t{1} << index;
    m_flags = set ? (m_flags | bit) : (m_flags & ~bit);
}

void CEditorTemplateControl::ReadFromXMLFlags(const pugi::xml_node& flags)
{
    for (pugi::xml_node flag = flags.first_child(); flag; flag = flag.next_sibling())
        SetControlFlag(ControlFlagFromString(flag.name()), true);
}

void CEditorTemplateControl::Move(short x, short y) noexcept
{
    const long w = m_rect.right - m_rect.left;
    const long h = m_rect.bottom - m_rect.top;
    m_rect = Rect(y, x, S(y + h), S(x + w));
}

int CEditorTemplateControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) const
{
    writer.FillRect(m_rect, kFaceColour);
    writer.DrawWireRect(m_rect, 1.0f, 65535, kFaceFrame);
    const std::string text = GetName().c_str();
    const Rect inner(S(m_rect.top + 2), S(m_rect.left + 4), S(m_rect.bottom - 2), S(m_rect.right - 4));
    return writer.DrawText(inner, m_disabled ? kDisabledText : kFaceText, 11, false, 0, kFaceFont, text.c_str(),
                           text.size());
}

// ---- the graph control ----

CArtist2GraphControl::~CArtist2GraphControl() = default;

void CArtist2GraphControl::SetDrawableRect(const MURect<short>& rect)
{
    CDrawable::SetDrawableRect(rect);
    SetRect(rect);
    if (DrawLinkLawGraph* data = GraphData())
        SetPlotRect(data->fPlotRect);
}

void CArtist2GraphControl::Hide()
{
    CArtist2Graph::Hide();
    CDrawable::Hide();
}

void CArtist2GraphControl::Show()
{
    CArtist2Graph::Show();
    CDrawable::Show();
}

DrawLinkLawGraph* CArtist2GraphControl::GraphData() const
{
    cALGORITHM* alg = GetAlgorithm();
    auto* data = alg != nullptr ? dynamic_cast<DrawLinkLawGraph*>(alg->GetParamGraphData(GetParameter())) : nullptr;
    if (data != nullptr && !(data->GetDrawableRect() == fDrawableRect)) {
        data->SetDrawableRect(fDrawableRect);
        data->UpdateLayout();
    }
    return data;
}

int CArtist2GraphControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    DrawLinkLawGraph* data = GraphData();
    if (data == nullptr || CArtist2Graph::IsHidden())
        return 0;
    int result = 0;
    {
        // The last label of the X axis is centred on the plot's right edge and
        // the top label of the Y axis on its top edge: the frame leaves them
        // room beyond the control's rectangle (half a text and the frame line
        // above it).
        MURect<short> frameRect = fDrawableRect;
        frameRect.right = static_cast<short>(std::min<int>(frameRect.right + kLabelRoom, 32767));
        frameRect.top = static_cast<short>(std::max<int>(frameRect.top - (data->TextHeight() / 2 + 2), -32768));
        data->fRoomAbove = static_cast<short>(fDrawableRect.top - frameRect.top);
        mvGS::MCStGSFrameStructWriter frame(writer, frameRect);
        result = data->GetDrawInstructions(writer);
    }
    if (result != 0 || data->fMode == DrawLinkLawGraph::kPresetStates)
        return result;
    // The vertices of the law as handles the mouse takes, the hovered one lit.
    RefreshMarkers();
    for (size_t i = 0; i < Markers().size() && result == 0; ++i) {
        const bool lit = static_cast<int32_t>(i) == fHoveredMarker || static_cast<int32_t>(i) == GetDraggedMarker();
        const MURect<short> handle = MarkerRect(i);
        result = writer.FillRect(handle, lit ? MCRGBAColor{255, 255, 255, 255} : MCRGBAColor{255, 200, 60, 255});
        if (result == 0)
            result = writer.DrawWireRect(handle, 1.0f, 65535, MCRGBAColor{30, 30, 30, 255});
    }
    return result;
}
