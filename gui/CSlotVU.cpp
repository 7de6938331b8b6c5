// The slot's level meter: its bar from the level, drawing, the click that resets meters, and its skin record.

#include "gui/CSlotVU.h"

#include "gui/CBaseSlotControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Keeps the size and drops the position, so that bar edges can be computed from 0.
MURect<short> AtOrigin(const MURect<short>& r) { return MURect<short>(0, 0, r.Height(), r.Width()); }

// Truncated toward zero and held inside the 16-bit range: a level far above
// full scale gives an edge at the range's end, not a wrapped one.
short ToCoordinate(double v)
{
    // Needed although BarRect filters the level: an infinite level times a zero width is again not
    // a number, and std::clamp would pass it through to the cast.
    if (std::isnan(v))
        return 0;
    // Must come before the cast, since converting a double outside the range of short is
    // undefined. Width 200 at level 1000 gives 200000, held at 32767.
    v = std::clamp(v, double(std::numeric_limits<short>::min()), double(std::numeric_limits<short>::max()));
    return static_cast<short>(v);
}

// Shared by both skin readers. The type must match exactly; an unknown one leaves the layout
// untouched, and a repeated one overwrites the earlier id.
void ReadImage(const char* type, const char* resId, SlotVULayout& layout)
{
    if (type == nullptr)
        return;
    uint16_t* id = nullptr;
    if (std::strcmp(type, "ClipOn") == 0)
        id = &layout.m_clip_on_id;
    else if (std::strcmp(type, "ClipOff") == 0)
        id = &layout.m_clip_off_id;
    else if (std::strcmp(type, "SignalImage") == 0)
        id = &layout.m_signal_id;
    else if (std::strcmp(type, "SignalBK") == 0)
        id = &layout.m_background_id;
    if (id != nullptr)
        *id = ReadSkinResID(resId);
}

// Any other text, including other capitalisation, keeps the direction the layout already has. The
// text must not be null, as strcmp reads it.
void ReadDirection(const char* text, SlotVULayout& layout)
{
    if (std::strcmp(text, "horizontal") == 0)
        layout.m_direction = SlotVULayout::kHorizontal;
    else if (std::strcmp(text, "vertical") == 0)
        layout.m_direction = SlotVULayout::kVertical;
}

// An unset rectangle is recognised by equality with a default-built one and is not written to the
// skin.
bool IsZero(const MURect<short>& r) { return r == MURect<short>(); }

}  // namespace

CSlotVU::CSlotVU(MTResContainerType* resources, CBaseSlotControl* owner)
    : CControl(resources, owner),
      m_clip_on(resources),
      m_clip_off(resources),
      m_signal(resources),
      m_background(resources)
{}

CSlotVU::~CSlotVU() = default;

void CSlotVU::InitFromTemplate(const SlotVULayout& layout)
{
    m_clip_on.SetResID(layout.m_clip_on_id);
    m_clip_off.SetResID(layout.m_clip_off_id);
    m_signal.SetResID(layout.m_signal_id);
    m_background.SetResID(layout.m_background_id);
    // The sizes lose their position here; the place of the meter within the slot is kept by the
    // drawable rectangle set below.
    m_clip_size = AtOrigin(layout.m_clip_rect);
    m_signal_size = AtOrigin(layout.m_signal_rect);
    SetDrawableRect(layout.m_signal_rect);
    m_direction = layout.m_direction;
}

// Starts from the full signal area and moves one edge: the top for a vertical meter, the right for
// a horizontal one. Needs InitFromTemplate first, which sets the sizes and the direction.
MURect<short> CSlotVU::BarRect(double level) const noexcept
{
    // A level that is not a number shows as silence.
    if (std::isnan(level))
        level = 0.0;
    MURect<short> bar = m_signal_size;
    if (m_direction == SlotVULayout::kVertical) {
        const double height = fDrawableRect.bottom - fDrawableRect.top;
        // Coordinates grow downwards, so a higher level means a smaller top. With height 80, level
        // 0.25 gives 0.75 * 80 = 60, a bar from 60 to 80. Holding the level at 1 keeps the top
        // from going negative.
        bar.top = ToCoordinate((1.0 - std::min(level, 1.0)) * height);
    } else {
        // The left edge is 0, so the scaled width is itself the right edge: width 120 at level 0.5
        // gives 60.
        const double width = m_signal_size.right - m_signal_size.left;
        bar.right = ToCoordinate(width * level);
    }
    return bar;
}

int CSlotVU::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // With this state bit set nothing is drawn, not even the background, and the meter value is
    // not asked for.
    if ((m_owner->GetState() & 4) != 0)
        return 0;
    // Goes first so that the bar or the clip image lies over it.
    writer.DrawPNGScaled(m_background.GetResID(), m_signal_size, 0);
    bool clip = false;
    // The call also reports clipping through its last argument, so clip may be tested only after
    // it.
    const double level = m_owner->GetMeterValue(m_owner->GetPosition(), m_channel, clip);
    const MURect<short> bar = BarRect(level);
    // While clipping, the clip image takes the place of the bar.
    if (clip) {
        writer.DrawPNG(m_clip_on.GetResID(), 0);
        return 0;
    }
    writer.DrawPNGAtPositionClipped(m_signal.GetResID(), MCPoint2D<short>(bar.left, bar.top), bar, 0);
    return 0;
}

// Only records the press; the meters are reset on release, so moving off the meter before letting
// go cancels the click.
void CSlotVU::MouseDown(MCEventData& event)
{
    if (IsPointInside(event.m_x, event.m_y))
        m_pressed = true;
}

void CSlotVU::MouseUp(MCEventData& event)
{
    // The rack data may be null, in which case the click has no effect but the press below is
    // still ended.
    MCSlotsContainerData* data = m_owner->GetRackData();
    if (data != nullptr && m_pressed && IsPointInside(event.m_x, event.m_y)) {
        // Both meters of the slot, whichever channel this one shows.
        data->ResetMeter(0, m_owner->GetPosition());
        data->ResetMeter(1, m_owner->GetPosition());
    }
    // Cleared on every release, inside or not, so that a later release without its own press
    // cannot reset the meters.
    m_pressed = false;
}

void CSlotVU::ReadFromSkinXML(const pugi::xml_node& element, SlotVULayout& layout)
{
    for (const pugi::xml_node image : element.children("Image"))
        ReadImage(image.attribute("Type").value(), image.attribute("ResID").value(), layout);
    PugiXML::ReadFromXML_MURect(element.child("ClipRect"), layout.m_clip_rect);
    PugiXML::ReadFromXML_MURect(element.child("SignalRect"), layout.m_signal_rect);
    // A record without a Direction element keeps the layout's value.
    if (const pugi::xml_node direction = element.child("Direction"))
        ReadDirection(direction.text().get(), layout);
}

void CSlotVU::ReadFromSkinXML(const XML::CXMLElement* element, SlotVULayout& layout)
{
    if (element == nullptr)
        return;
    // Children may come in any order, and those with other names are skipped. Settings whose
    // element is absent keep the layout's values.
    for (const auto& child : element->Children()) {
        const XML::CXMLElement* c = child.get();
        if (c->IsName("Image"))
            ReadImage(c->GetAttribute("Type"), c->GetAttribute("ResID"), layout);
        else if (c->IsName("ClipRect"))
            XML::ReadFromXML_MURect(c, layout.m_clip_rect);
        else if (c->IsName("SignalRect"))
            XML::ReadFromXML_MURect(c, layout.m_signal_rect);
        else if (c->IsName("Direction"))
            ReadDirection(c->GetText(), layout);
    }
}

void CSlotVU::WriteToSkinXML(const SlotVULayout& layout, pugi::xml_node element)
{
    if (!element)
        return;
    // The node is a handle passed by value, so what is appended through it still lands in the
    // caller's document.
    if (!IsZero(layout.m_clip_rect))
        PugiXML::WriteToXML_WURect(element, "ClipRect", layout.m_clip_rect);
    if (!IsZero(layout.m_signal_rect))
        PugiXML::WriteToXML_WURect(element, "SignalRect", layout.m_signal_rect);
    WriteImageToXML(element, "ClipOn", layout.m_clip_on_id);
    WriteImageToXML(element, "ClipOff", layout.m_clip_off_id);
    WriteImageToXML(element, "SignalImage", layout.m_signal_id);
    WriteImageToXML(element, "SignalBK", layout.m_background_id);
    // Written always, unlike the rectangles; any direction other than horizontal is stored as
    // "vertical". Both words are those ReadDirection accepts.
    element.append_child("Direction")
        .text()
        .set(layout.m_direction == SlotVULayout::kHorizontal ? "horizontal" : "vertical");
}

void CSlotVU::WriteToSkinXML(const SlotVULayout& layout, XML::CXMLElement* element)
{
    if (element == nullptr)
        return;
    if (!IsZero(layout.m_clip_rect))
        XML::WriteToXML_WURect(element, "ClipRect", layout.m_clip_rect);
    if (!IsZero(layout.m_signal_rect))
        XML::WriteToXML_WURect(element, "SignalRect", layout.m_signal_rect);
    WriteImageToXML(element, "ClipOn", layout.m_clip_on_id);
    WriteImageToXML(element, "ClipOff", layout.m_clip_off_id);
    WriteImageToXML(element, "SignalImage", layout.m_signal_id);
    WriteImageToXML(element, "SignalBK", layout.m_background_id);
    // AddChild can give null, and then the direction is left out while the rest of the record
    // stands.
    if (XML::CXMLElement* direction = element->AddChild("Direction"))
        direction->SetText(layout.m_direction == SlotVULayout::kHorizontal ? "horizontal" : "vertical");
}
