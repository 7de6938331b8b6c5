// The slot's bypass button: its looks, hit area, drawing, presses and popup, and its skin record read and written.

#include "gui/CSlotBypass.h"

#include "gui/CBaseSlotControl.h"

#include <cstring>
#include <string>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// The order must match the enum in SlotBypassLayout, because one index serves both the name and
// the id. "AutomatedSecondary" stands at 6, which is kAutomated (2) plus kSecondary (4).
constexpr const char* kTypes[SlotBypassLayout::kNumImages] = {
    "Pushed",          "Released",          "Automated",          "HasSideChain",
    "PushedSecondary", "ReleasedSecondary", "AutomatedSecondary", "HasSideChainSecondary",
};

// A null or unknown type leaves the layout unchanged. If a type occurs twice, the later element
// wins.
void ReadImage(const char* type, const char* resId, SlotBypassLayout& layout)
{
    if (type == nullptr)
        return;
    for (size_t i = 0; i < SlotBypassLayout::kNumImages; ++i)
        if (std::strcmp(type, kTypes[i]) == 0)
            layout.m_image_ids[i] = ReadSkinResID(resId);
}

// A rectangle equal to a default-built one counts as not set, and the writer leaves it out.
bool IsZero(const MURect<short>& r) { return r == MURect<short>(); }

}  // namespace

// The array builds its images without a resource container, so each is replaced here by one that
// has it; the ids follow in InitFromTemplate.
CSlotBypass::CSlotBypass(MTResContainerType* resources, CBaseSlotControl* owner) : CControl(resources, owner)
{
    for (MCBaseImage& image : m_images)
        image = MCBaseImage(resources);
}

CSlotBypass::~CSlotBypass() = default;

void CSlotBypass::InitFromTemplate(const SlotBypassLayout& layout)
{
    SetDrawableRect(layout.m_rect);
    for (size_t i = 0; i < SlotBypassLayout::kNumImages; ++i)
        m_images[i].SetResID(layout.m_image_ids[i]);
    m_secondary_rect = layout.m_secondary_rect;
    m_popup_display = layout.m_popup_display;
}

// The second picture's rectangle is relative to the button, so the button's corner and the draw
// offset are both added. With the button at left 100, an offset of 5 and a relative left of 20,
// the area starts at 125. MURect takes its values as top, left, bottom, right.
MURect<short> CSlotBypass::SecondaryArea() const noexcept
{
    const int dx = fDrawableRect.left + m_offset_x;
    const int dy = fDrawableRect.top + m_offset_y;
    return MURect<short>(static_cast<short>(m_secondary_rect.top + dy), static_cast<short>(m_secondary_rect.left + dx),
                         static_cast<short>(m_secondary_rect.bottom + dy),
                         static_cast<short>(m_secondary_rect.right + dx));
}

// The second area takes clicks only while it is shown; a hidden one must not react.
bool CSlotBypass::IsPointInside(int16_t x, int16_t y) const
{
    if (fDrawableRect.Contains(x, y))
        return true;
    return m_show_secondary && SecondaryArea().Contains(x, y);
}

// Draws one look and, if shown, its second picture in a nested frame. The look must be below
// kNumLooks, since look + kSecondary indexes the same array: released is 1 and its second picture
// 5.
int CSlotBypass::DrawLook(mvGS::MCGraphicStreamBinaryWriter& writer, size_t look)
{
    writer.DrawPNG(m_images[look].GetResID(), 0);
    if (m_show_secondary) {
        const MURect<short> at(static_cast<short>(m_secondary_rect.top + m_offset_y),
                               static_cast<short>(m_secondary_rect.left + m_offset_x),
                               static_cast<short>(m_secondary_rect.bottom + m_offset_y),
                               static_cast<short>(m_secondary_rect.right + m_offset_x));
        mvGS::MCStGSFrameStructWriter frame(writer, at);
        writer.DrawPNG(m_images[look + SlotBypassLayout::kSecondary].GetResID(), 0);
    }
    return 0;
}

// Draws nothing when state bit 4 is set or the rack has no record for the slot. Otherwise the
// first match decides: a lit press or flag 8 gives pushed, then 128 gives side chain, then 256
// gives released. Flags 8 and 128 together therefore show pushed, which is also the look when no
// bit matches.
int CSlotBypass::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    if ((m_owner->GetState() & 4) != 0)
        return 0;
    MCSlotsContainerData* data = m_owner->GetRackData();
    const MCSlotsContainerItemData* record = data != nullptr ? data->GetRecord(m_owner->GetPosition()) : nullptr;
    if (record == nullptr)
        return 0;
    const uint32_t flags = record->fFlags;
    size_t look = SlotBypassLayout::kPushed;
    if (!((m_pressed && m_lit) || (flags & 8) != 0)) {
        if ((flags & 128) != 0)
            look = SlotBypassLayout::kHasSideChain;
        else if ((flags & 256) != 0)
            look = SlotBypassLayout::kReleased;
    }
    DrawLook(writer, look);
    // The automated look is no alternative to the others: it is drawn on top of the one chosen
    // above, so it has to come second.
    if ((flags & 16) != 0)
        DrawLook(writer, SlotBypassLayout::kAutomated);
    return 0;
}

// Either reports a press to the rack or opens the popup. Without popup support every button
// reports a press. With it, the third button opens the popup, and so does the first when the
// record's fSpare[0] is not 0.
void CSlotBypass::MouseDown(MCEventData& event)
{
    if (!IsPointInside(event.m_x, event.m_y))
        return;
    m_pressed = true;
    MCSlotsContainerData* data = m_owner->GetRackData();
    if (data == nullptr)
        return;
    const uint32_t position = m_owner->GetPosition();
    if (!m_popup_display) {
        data->BypassPressed(position);
        return;
    }
    const MCSlotsContainerItemData* record = data->GetRecord(position);
    const bool popupByFirst = record != nullptr && record->fSpare[0] != 0 && event.m_button == SlotEvent::kFirstButton;
    if (event.m_button == SlotEvent::kThirdButton || popupByFirst) {
        data->ShowBypassPopup(position);
        // MouseUp reads this mark and then neither toggles the bypass nor reports a release, since
        // no press was reported either.
        m_popup_shown = true;
    } else {
        data->BypassPressed(position);
    }
}

// Sliding off the button clears m_lit, so drawing falls back to the look given by the record's
// flags; sliding back in lights it again.
void CSlotBypass::MouseDrag(MCEventData& event)
{
    if (m_pressed && event.m_button == SlotEvent::kFirstButton)
        m_lit = IsPointInside(event.m_x, event.m_y);
}

void CSlotBypass::MouseUp(MCEventData& event)
{
    const uint32_t state = m_owner->GetState();
    if ((state & 4) != 0)
        return;
    MCSlotsContainerData* data = m_owner->GetRackData();
    const uint32_t position = m_owner->GetPosition();
    // The toggle needs a release inside the button and neither state bit 16 nor 32. The release is
    // reported even when the pointer has left, so that it pairs with the BypassPressed of
    // MouseDown.
    if (!m_popup_shown && data != nullptr) {
        if ((state & (16 | 32)) == 0 && m_pressed && IsPointInside(event.m_x, event.m_y))
            data->ToggleBypassWithUndo(position);
        if (m_pressed)
            data->BypassReleased(position);
    }
    // Fetched after the toggle, so m_lit takes flag 8 as the toggle left it.
    const MCSlotsContainerItemData* record = data != nullptr ? data->GetRecord(position) : nullptr;
    m_lit = record != nullptr && (record->fFlags & 8) != 0;
    m_popup_shown = false;
    m_pressed = false;
}

void CSlotBypass::ReadFromSkinXML(const pugi::xml_node& element, SlotBypassLayout& layout)
{
    for (const pugi::xml_node image : element.children("Image"))
        ReadImage(image.attribute("Type").value(), image.attribute("ResID").value(), layout);
    PugiXML::ReadFromXML_MURect(element.child("ControlRect"), layout.m_rect);
    PugiXML::ReadFromXML_MURect(element.child("ControlRectSecondary"), layout.m_secondary_rect);
    // The element's presence is enough and its text is not read. Nothing here sets the flag to
    // false, so a true value already in the layout stays.
    if (element.child("SupportPopupDisplay"))
        layout.m_popup_display = true;
}

// Same record as above, read in one pass over the children, so their order does not matter. A null
// element leaves the layout untouched.
void CSlotBypass::ReadFromSkinXML(const XML::CXMLElement* element, SlotBypassLayout& layout)
{
    if (element == nullptr)
        return;
    for (const auto& child : element->Children()) {
        const XML::CXMLElement* c = child.get();
        if (c->IsName("Image"))
            ReadImage(c->GetAttribute("Type"), c->GetAttribute("ResID"), layout);
        else if (c->IsName("ControlRect"))
            XML::ReadFromXML_MURect(c, layout.m_rect);
        else if (c->IsName("ControlRectSecondary"))
            XML::ReadFromXML_MURect(c, layout.m_secondary_rect);
        else if (c->IsName("SupportPopupDisplay"))
            layout.m_popup_display = true;
    }
}

namespace {

// Fixes the order and the conditions of the record for both XML kinds; the callers pass in only
// how a rectangle, an image and a flag are written. The element is taken by value, which is enough
// because a pugixml node is a handle and the other kind a pointer.
template <typename Element, typename WriteRect, typename WriteImage, typename WriteFlag>
void WriteBypass(const SlotBypassLayout& layout, Element element, WriteRect rect, WriteImage image, WriteFlag flag)
{
    if (!IsZero(layout.m_rect))
        rect(element, "ControlRect", layout.m_rect);
    // The four main looks are written even when they have no image; the second pictures below are
    // written only when they have one.
    for (size_t i = 0; i < SlotBypassLayout::kNumLooks; ++i)
        image(element, kTypes[i], layout.m_image_ids[i]);
    if (!IsZero(layout.m_secondary_rect))
        rect(element, "ControlRectSecondary", layout.m_secondary_rect);
    for (size_t i = SlotBypassLayout::kSecondary; i < SlotBypassLayout::kNumImages; ++i)
        if (layout.m_image_ids[i] != MCBaseImage::kNoImage)
            image(element, kTypes[i], layout.m_image_ids[i]);
    if (layout.m_popup_display)
        flag(element, "SupportPopupDisplay");
}

}  // namespace

void CSlotBypass::WriteToSkinXML(const SlotBypassLayout& layout, pugi::xml_node element)
{
    if (!element)
        return;
    WriteBypass(
        layout, element,
        [](pugi::xml_node e, const char* name, const MURect<short>& r) { PugiXML::WriteToXML_WURect(e, name, r); },
        [](pugi::xml_node e, const char* type, uint16_t id) { WriteImageToXML(e, type, id); },
        [](pugi::xml_node e, const char* name) { e.append_child(name); });
}

void CSlotBypass::WriteToSkinXML(const SlotBypassLayout& layout, XML::CXMLElement* element)
{
    if (element == nullptr)
        return;
    WriteBypass(
        layout, element,
        [](XML::CXMLElement* e, const char* name, const MURect<short>& r) { XML::WriteToXML_WURect(e, name, r); },
        [](XML::CXMLElement* e, const char* type, uint16_t id) { WriteImageToXML(e, type, id); },
        [](XML::CXMLElement* e, const char* name) { e->AddChild(name); });
}
