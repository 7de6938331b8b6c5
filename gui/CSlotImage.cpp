// The slot's picture: choosing its state image, drawing the icon and
// overlays, turning clicks into rack actions, and its skin record.

#include "gui/CSlotImage.h"

#include "gui/CBaseSlotControl.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/CXMLElement.h"
#include "framework/MCFixedString.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// A row gives the layout index of an image type. A numbered row stands for twelve types, whose
// names end in 1 to 12 and whose indexes are the row's index plus that number.
struct TypeRow {
    const char* type;
    int index;  // for the hot plug-in rows: the index of number 0
    bool numbered;
};

// In the order the writer writes them.
constexpr TypeRow kTypes[] = {
    {"SlotSelectedImage", SlotImageLayout::kSelected, false},
    {"SlotIdleImage", SlotImageLayout::kIdle, false},
    {"SlotBypassImage", SlotImageLayout::kBypass, false},
    {"SlotHoveringForMoveImage", SlotImageLayout::kHoveringForMove, false},
    {"SlotHoveringForMoveBypassImage", SlotImageLayout::kHoveringForMoveBypass, false},
    {"SlotHoveringForDuplicationImage", SlotImageLayout::kHoveringForDuplication, false},
    {"SlotDisabledImage", SlotImageLayout::kDisabled, false},
    {"SlotErrorImage", SlotImageLayout::kError, false},
    {"SlotUnavailableImage", SlotImageLayout::kUnavailable, false},
    {"SlotDropZoneImage", SlotImageLayout::kDropZone, false},
    {"SlotRecallSafeImage", SlotImageLayout::kRecallSafe, false},
    {"SlotRecallSafeImageSelected", SlotImageLayout::kRecallSafeSelected, false},
    {"SlotSideChainImage", SlotImageLayout::kSideChain, false},
    {"SlotSideChainImageSelected", SlotImageLayout::kSideChainSelected, false},
    {"SlotHotPluginImage", 14, true},
    {"SlotHotPluginImageDisabled", 26, true},
    {"SlotHotPluginImageSelected", 38, true},
    {"SlotHotPluginImageRecallSafe", 50, true},
    {"SlotHotPluginImageRecallSafeSelected", 62, true},
};

// A name's position is the mode number that ReadMode stores and ModeText turns back into text, so
// the order must not change.
const char* kModeNames[] = {"Always", "Toggle", "Never"};

// Unknown text leaves the mode as it was. The text must not be null, as strcmp reads it.
void ReadMode(const char* text, uint32_t& mode)
{
    for (uint32_t m = 0; m < 3; ++m)
        if (std::strcmp(text, kModeNames[m]) == 0)
            mode = m;
}

// A rejected type gives -1, which must be caught before the cast would turn it into a huge index.
void ReadImage(const char* type, const char* resId, SlotImageLayout& layout)
{
    const int index = CSlotImage::ImageIndexOfType(type);
    if (index >= 0)
        layout.m_image_ids[static_cast<size_t>(index)] = ReadSkinResID(resId);
}

bool IsZero(const MURect<short>& r) { return r == MURect<short>(); }

}  // namespace

// Splits the type at its first digit, looks up the part before it and adds the number for numbered
// rows: "SlotHotPluginImageDisabled3" gives 26 + 3 = 29. A numbered type without a number, or with
// one outside 1 to 12, gives -1. For the other rows digits are ignored, so "SlotIdleImage7" is the
// idle image.
int CSlotImage::ImageIndexOfType(const char* type)
{
    if (type == nullptr)
        return -1;
    const char* digit = type;
    while (*digit != '\0' && (*digit < '0' || *digit > '9'))
        ++digit;
    const std::string cut(type, static_cast<size_t>(digit - type));
    // Stays -1 when there are no digits, so the range check below refuses a numbered type that
    // lacks its number.
    long n = -1;
    if (*digit != '\0') {
        errno = 0;
        n = std::strtol(digit, nullptr, 10);
        if (errno == ERANGE)
            n = -1;
    }
    for (const TypeRow& row : kTypes) {
        if (cut != row.type)
            continue;
        if (!row.numbered)
            return row.index;
        return n >= 1 && n <= static_cast<long>(kNumHotPlugins) ? row.index + static_cast<int>(n) : -1;
    }
    return -1;
}

// The fixed images get the resource container here and their ids in InitFromTemplate, which also
// creates the hot plug-in images.
CSlotImage::CSlotImage(MTResContainerType* resources, CBaseSlotControl* owner)
    : CControl(resources, owner),
      m_selected(resources),
      m_idle(resources),
      m_hovering_move(resources),
      m_hovering_move_bypass(resources),
      m_hovering_duplication(resources),
      m_error(resources),
      m_unavailable(resources),
      m_disabled(resources),
      m_drop_zone(resources),
      m_recall_safe(resources),
      m_recall_safe_selected(resources),
      m_side_chain(resources),
      m_side_chain_selected(resources)
{}

CSlotImage::~CSlotImage() = default;

// Copies the skin record into the control. Hot plug-in images are appended to their list and not
// replaced, so this is meant to run once per control.
void CSlotImage::InitFromTemplate(const SlotImageLayout& layout)
{
    SetDrawableRect(layout.m_rect);
    const auto& ids = layout.m_image_ids;
    m_selected.SetResID(ids[SlotImageLayout::kSelected]);
    m_idle.SetResID(ids[SlotImageLayout::kIdle]);
    m_hovering_move.SetResID(ids[SlotImageLayout::kHoveringForMove]);
    m_hovering_move_bypass.SetResID(ids[SlotImageLayout::kHoveringForMoveBypass]);
    m_hovering_duplication.SetResID(ids[SlotImageLayout::kHoveringForDuplication]);
    m_error.SetResID(ids[SlotImageLayout::kError]);
    m_unavailable.SetResID(ids[SlotImageLayout::kUnavailable]);
    m_disabled.SetResID(ids[SlotImageLayout::kDisabled]);
    m_drop_zone.SetResID(ids[SlotImageLayout::kDropZone]);
    m_recall_safe.SetResID(ids[SlotImageLayout::kRecallSafe]);
    m_recall_safe_selected.SetResID(ids[SlotImageLayout::kRecallSafeSelected]);
    m_side_chain.SetResID(ids[SlotImageLayout::kSideChain]);
    m_side_chain_selected.SetResID(ids[SlotImageLayout::kSideChainSelected]);
    // Layout index 15 is number 1 of the first hot plug-in row (14 + 1). Appending in order puts
    // layout index i at list position i - 15, so each group of twelve starts at a multiple of 12,
    // as DrawRecallSafeAndHotPlugin expects.
    for (size_t i = 15; i < SlotImageLayout::kNumImages; ++i) {
        auto image = std::make_unique<MCBaseImage>(m_resources);
        image->SetResID(ids[i]);
        m_hot_plugin_images.Append(std::move(image));
    }
    m_icon_rect = layout.m_icon_rect;
    m_show_icon = layout.m_show_icon;
    m_menu_when_empty = layout.m_menu_when_empty;
    m_allow_shift_press = layout.m_allow_shift_press;
    m_open_gui_mode = layout.m_open_gui_mode;
}

// The icon rectangle is stored relative to the control. With the control at left 40, top 10 and
// the icon at left 5, top 2, the result starts at left 45, top 12.
MURect<short> CSlotImage::GetPluginIconRect() const noexcept
{
    return MURect<short>(static_cast<short>(m_icon_rect.top + fDrawableRect.top),
                         static_cast<short>(m_icon_rect.left + fDrawableRect.left),
                         static_cast<short>(m_icon_rect.bottom + fDrawableRect.top),
                         static_cast<short>(m_icon_rect.right + fDrawableRect.left));
}

int CSlotImage::DrawImage(mvGS::MCGraphicStreamBinaryWriter& writer, const MCBaseImage& image)
{
    return writer.DrawPNG(image.GetResID(), 0);
}

// Accepts null so that the result of a list lookup can be passed straight in. The image is given
// the control's rectangle before it is drawn.
int CSlotImage::DrawOverlay(mvGS::MCGraphicStreamBinaryWriter& writer, MCBaseImage* image)
{
    if (image == nullptr)
        return 0;
    image->SetRect(fDrawableRect);
    return DrawImage(writer, *image);
}

// Without flag 64 only a recall safe overlay can appear: the selected one even on a disabled slot
// (flag 4), the plain one only when flag 4 is clear. With flag 64 a single hot plug-in image is
// drawn, and recall safe merely affects which group it comes from.
int CSlotImage::DrawRecallSafeAndHotPlugin(mvGS::MCGraphicStreamBinaryWriter& writer, uint32_t flags,
                                           uint32_t hotPlugin, bool selected)
{
    const bool recallSafe = (flags & 32) != 0;
    const bool hot = (flags & 64) != 0;
    if (recallSafe && !hot && selected)
        return DrawOverlay(writer, &m_recall_safe_selected);
    if (recallSafe && !hot && (flags & 4) == 0)
        return DrawOverlay(writer, &m_recall_safe);
    if (!hot)
        return 0;
    // The number comes from the rack record: one past the twelve draws nothing
    // rather than an image of the next group.
    if (hotPlugin >= kNumHotPlugins)
        return 0;
    // The order of the tests is the priority: disabled or unavailable hides both selection and
    // recall safe. The number counts from 0 here but from 1 in the skin, so number 2 on a selected
    // recall safe slot gives 2 + 4 * 12 = 50, the image "SlotHotPluginImageRecallSafeSelected3".
    uint32_t group = 0;  // plain
    if ((flags & 4) != 0 || (flags & 2) != 0)
        group = 1;  // disabled
    else if (recallSafe && selected)
        group = 4;  // recall safe selected
    else if (selected)
        group = 2;  // selected
    else if (recallSafe)
        group = 3;  // recall safe
    return DrawOverlay(writer, m_hot_plugin_images.GetByIndex(hotPlugin + group * kNumHotPlugins));
}

// Flag 4 suppresses only the unselected picture: a disabled slot with a side chain still shows the
// selected one while it is selected.
int CSlotImage::DrawSideChain(mvGS::MCGraphicStreamBinaryWriter& writer, uint32_t flags, bool selected)
{
    if ((flags & 128) != 0 && selected)
        return DrawOverlay(writer, &m_side_chain_selected);
    if ((flags & 128) != 0 && (flags & 4) == 0)
        return DrawImage(writer, m_side_chain);
    return 0;
}

// The caller must have checked that m_icon is set. A null picture name is replaced by an empty one
// before the string is built from it.
int CSlotImage::DrawIcon(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    const char* name = m_icon->GetPictureName();
    const MCFixedString<1023> picture(name != nullptr ? name : "");
    return writer.DrawPNGScaled(picture.c_str(), m_icon_rect);
}

// Draws from back to front: the state image, the recall safe or hot plug-in overlay, the side
// chain, the icon and finally the drop zone. State bit 4 skips everything but the drop zone.
int CSlotImage::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    const CBaseSlotControl* owner = SlotControl();
    const uint32_t state = owner->GetState();
    const uint32_t position = owner->GetPosition();
    MCSlotsContainerData* data = owner->GetRackData();
    if ((state & 4) == 0) {
        // Position 65535 and above is never looked up; such a slot is handled like one without a
        // record.
        const MCSlotsContainerItemData* record =
            data != nullptr && position < 65535 ? data->GetRecord(position) : nullptr;
        if (record != nullptr) {
            const uint32_t flags = record->fFlags;
            // The first matching case wins, so a record with both the error flag (1) and the
            // disabled flag (4) shows the error image. It stays null when state bit 16 is set and
            // an icon is present or icons are switched off; then no state image is drawn.
            const MCBaseImage* main = nullptr;
            if ((flags & 1) != 0) {
                main = &m_error;
            } else if ((flags & 2) != 0) {
                main = &m_unavailable;
            } else if ((flags & 4) != 0) {
                main = &m_disabled;
            } else if ((state & 16) != 0) {
                if (m_icon == nullptr && m_show_icon) {
                    main = &m_hovering_move;
                    // The bypass variant needs flag 256 set, flag 8 clear and an image in the
                    // skin; without that image the normal move picture stays.
                    if ((flags & 256) != 0 && (flags & 8) == 0 &&
                        m_hovering_move_bypass.GetResID() != MCBaseImage::kNoImage)
                        main = &m_hovering_move_bypass;
                }
            } else {
                main = m_pressed_look || (flags & 1024) != 0 ? &m_selected : &m_idle;
            }
            if (main != nullptr)
                DrawImage(writer, *main);
            if (m_icon != nullptr && m_show_icon) {
                // This is the rack's selected slot, which is separate from the pressed look and
                // flag 1024 that choose the state image above. The rack data cannot be null here,
                // as the record came from it.
                const bool selected = data->GetSelectedSlot() == position;
                DrawRecallSafeAndHotPlugin(writer, flags, record->fHotPlugin, selected);
                DrawSideChain(writer, flags, selected);
                DrawIcon(writer);
            }
        } else if ((state & 3) != 0) {
            // A slot without a record is drawn only while something hovers over it. If both bits
            // are set, duplication (1) goes before move (2).
            DrawImage(writer, (state & 1) != 0 ? m_hovering_duplication : m_hovering_move);
            if (m_icon != nullptr)
                DrawIcon(writer);
        }
    }
    // The rectangle is asked for again on each draw because it comes from the owner and may differ
    // from the control's own. The drop zone comes last so that it lies on top.
    m_drop_zone.SetRect(owner->GetDynamicDrawableRect());
    if ((state & 8) != 0)
        DrawImage(writer, m_drop_zone);
    return 0;
}

// The skin decides between the slot's own menu and one opened at the pointer. Both mouse buttons
// that open a menu on an empty slot come through here.
void CSlotImage::OpenEmptySlotMenu(MCSlotsContainerData& data, const MCEventData& event)
{
    if (m_menu_when_empty)
        data.OpenSlotMenu(SlotControl()->GetPosition());
    else
        data.OpenMenuAtPoint(event.m_x, event.m_y);
}

// Modifier clicks and menus act at once on the press. A plain press only sets m_tracking, and the
// slot is selected in MouseUp, so the user can still slide off to cancel.
void CSlotImage::MouseDown(MCEventData& event)
{
    if (!IsPointInside(event.m_x, event.m_y))
        return;
    const uint32_t state = SlotControl()->GetState();
    const uint32_t position = SlotControl()->GetPosition();
    MCSlotsContainerData* data = SlotControl()->GetRackData();
    const bool first = SlotEvent::Has(event, SlotEvent::kFirstModifier);
    const bool fourth = SlotEvent::Has(event, SlotEvent::kFourthModifier);
    const bool thirdButton = event.m_button == SlotEvent::kThirdButton;
    if (event.m_button == SlotEvent::kFirstButton) {
        // State bit 4 goes before the modifiers: such a slot opens a menu whatever keys are held.
        // The event is marked handled even when there is no rack data.
        if ((state & 4) != 0) {
            if (data != nullptr)
                OpenEmptySlotMenu(*data, event);
            event.m_handled = 1;
        } else if (first && data != nullptr) {
            if (fourth)
                data->ToggleBypassWithUndo(position);
            else
                data->SlotModifiedClick(position);
        }
    } else if (thirdButton && data != nullptr) {
        if ((state & 4) != 0)
            OpenEmptySlotMenu(*data, event);
        else if (fourth)
            data->SlotAltAction(position);
        else
            data->OpenSlotMenu(position);
    }
    // The third modifier blocks the press unless the skin allows it. The third button and the
    // first, second and fourth modifiers block it in every case, so a click that already acted
    // above is not also taken as a selection.
    const bool shiftRefused = SlotEvent::Has(event, SlotEvent::kThirdModifier) && !m_allow_shift_press;
    if (!(thirdButton || first || fourth || shiftRefused || SlotEvent::Has(event, SlotEvent::kSecondModifier))) {
        m_pressed_look = true;
        m_tracking = true;
    }
}

// m_tracking is left alone when the pointer leaves, so sliding back in restores the pressed look
// and a release there still counts.
void CSlotImage::MouseDrag(MCEventData& event)
{
    if (m_tracking && event.m_button == SlotEvent::kFirstButton)
        m_pressed_look = IsPointInside(event.m_x, event.m_y);
}

void CSlotImage::MouseUp(MCEventData& event)
{
    const uint32_t state = SlotControl()->GetState();
    const uint32_t position = SlotControl()->GetPosition();
    MCSlotsContainerData* data = SlotControl()->GetRackData();
    const bool thirdButton = event.m_button == SlotEvent::kThirdButton;
    // Noted on every release, whether or not the slot gets selected, and before SelectSlot runs,
    // so the record already tells which button was used.
    if (MCSlotsContainerItemData* record = data != nullptr ? data->GetRecord(position) : nullptr)
        record->fSpare[1] = thirdButton ? 1 : 0;
    // A selection needs a press that began here, a release inside, an owner whose slot status is
    // true, rack data, and none of the state bits 4, 16 and 32.
    if ((state & (4 | 16 | 32)) == 0 && m_tracking && IsPointInside(event.m_x, event.m_y) &&
        SlotControl()->GetSlotStatus() && data != nullptr) {
        // The click count must equal the configured one. A count of 4 is accepted as well, unless
        // the third button was released.
        const bool accepted = event.m_click_count == m_click_count || (event.m_click_count == 4 && !thirdButton);
        if (accepted) {
            bool open = m_open_gui_mode == SlotImageLayout::kAlways;
            // In toggle mode the slot is opened only if its value is 0. In the remaining mode it
            // is selected without being opened.
            if (m_open_gui_mode == SlotImageLayout::kToggle)
                open = data->GetSlotValue(position) == 0;
            data->SelectSlot(position, open, false);
        }
    }
    // Reset on every release, including refused ones, so that a later drag cannot continue an old
    // press.
    m_pressed_look = false;
    m_tracking = false;
}

void CSlotImage::ReadFromSkinXML(const pugi::xml_node& element, SlotImageLayout& layout)
{
    // The record only has an element for hiding the icon, so showing it must be the starting
    // value; otherwise a layout that is read again would keep an old false.
    layout.m_show_icon = true;
    for (const pugi::xml_node image : element.children("Image"))
        ReadImage(image.attribute("Type").value(), image.attribute("ResID").value(), layout);
    PugiXML::ReadFromXML_MURect(element.child("ControlRect"), layout.m_rect);
    if (element.child("DontShowIcon"))
        layout.m_show_icon = false;
    if (element.child("ShowSlotMenuWhenSlotEmpty"))
        layout.m_menu_when_empty = true;
    if (const pugi::xml_node mode = element.child("OpenPluginGui"))
        ReadMode(mode.text().get(), layout.m_open_gui_mode);
    PugiXML::ReadFromXML_MURect(element.child("PluginIconRect"), layout.m_icon_rect);
}

// The icon flag is reset before the null check, so it is true even for a null element, while the
// other fields keep their values.
void CSlotImage::ReadFromSkinXML(const XML::CXMLElement* element, SlotImageLayout& layout)
{
    layout.m_show_icon = true;
    if (element == nullptr)
        return;
    for (const auto& child : element->Children()) {
        const XML::CXMLElement* c = child.get();
        if (c->IsName("Image"))
            ReadImage(c->GetAttribute("Type"), c->GetAttribute("ResID"), layout);
        else if (c->IsName("ControlRect"))
            XML::ReadFromXML_MURect(c, layout.m_rect);
        else if (c->IsName("DontShowIcon"))
            layout.m_show_icon = false;
        else if (c->IsName("ShowSlotMenuWhenSlotEmpty"))
            layout.m_menu_when_empty = true;
        else if (c->IsName("OpenPluginGui"))
            ReadMode(c->GetText(), layout.m_open_gui_mode);
        else if (c->IsName("AllowSlotImageWithShiftMod"))
            layout.m_allow_shift_press = true;
        else
            XML::ReadFromXML_MURect(c, layout.m_icon_rect);
    }
}

namespace {

// Walks the table and writes every image, even those without an id: 14 plain rows and 5 * 12
// numbered ones make 74 elements. The names are the reverse of ImageIndexOfType, so
// "SlotHotPluginImageSelected12" takes index 38 + 12 = 50.
template <typename Write>
void WriteImages(const SlotImageLayout& layout, Write write)
{
    for (const TypeRow& row : kTypes) {
        if (!row.numbered) {
            write(row.type, layout.m_image_ids[static_cast<size_t>(row.index)]);
            continue;
        }
        // The joined name is a temporary that ends with the call, so the write function must not
        // keep the pointer.
        for (int n = 1; n <= static_cast<int>(CSlotImage::kNumHotPlugins); ++n)
            write((std::string(row.type) + std::to_string(n)).c_str(),
                  layout.m_image_ids[static_cast<size_t>(row.index + n)]);
    }
}

// A mode outside the table gives empty text, which ReadMode matches to no name, so the reading
// layout keeps its own mode.
const char* ModeText(uint32_t mode) { return mode < 3 ? kModeNames[mode] : ""; }

}  // namespace

// The images and the mode are always written. Rectangles appear only when set, and the two flags
// only when they differ from what a reader assumes without them, so an absent element means the
// default.
void CSlotImage::WriteToSkinXML(const SlotImageLayout& layout, pugi::xml_node element)
{
    if (!element)
        return;
    if (!IsZero(layout.m_rect))
        PugiXML::WriteToXML_WURect(element, "ControlRect", layout.m_rect);
    WriteImages(layout, [&](const char* type, uint16_t id) { WriteImageToXML(element, type, id); });
    element.append_child("OpenPluginGui").text().set(ModeText(layout.m_open_gui_mode));
    if (!layout.m_show_icon)
        element.append_child("DontShowIcon");
    if (layout.m_menu_when_empty)
        element.append_child("ShowSlotMenuWhenSlotEmpty");
    if (!IsZero(layout.m_icon_rect))
        PugiXML::WriteToXML_WURect(element, "PluginIconRect", layout.m_icon_rect);
}

// Keeps the same element order and conditions as the pugixml version; a change to one has to be
// made in the other as well.
void CSlotImage::WriteToSkinXML(const SlotImageLayout& layout, XML::CXMLElement* element)
{
    if (element == nullptr)
        return;
    if (!IsZero(layout.m_rect))
        XML::WriteToXML_WURect(element, "ControlRect", layout.m_rect);
    WriteImages(layout, [&](const char* type, uint16_t id) { WriteImageToXML(element, type, id); });
    // The new child may be null, so the text is set only if it was created.
    if (XML::CXMLElement* mode = element->AddChild("OpenPluginGui"))
        mode->SetText(ModeText(layout.m_open_gui_mode));
    if (!layout.m_show_icon)
        element->AddChild("DontShowIcon");
    if (layout.m_menu_when_empty)
        element->AddChild("ShowSlotMenuWhenSlotEmpty");
    if (!IsZero(layout.m_icon_rect))
        XML::WriteToXML_WURect(element, "PluginIconRect", layout.m_icon_rect);
}
