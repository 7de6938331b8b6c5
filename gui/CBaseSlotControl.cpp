// The rack's slot controls: the layout template read and written as skin XML, the abstract
// slot, the full slot with its sub-controls, the insertion slot and the dragged picture.

#include "gui/CBaseSlotControl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Start value of the layout's rectangles. Its width and height are 0, so it contains no point, yet
// it differs from the all-zero rectangle that the XML writers skip.
constexpr MURect<short> kNotGiven(-1, -1, -1, -1);

// True only when all four sides are 0; a rectangle that merely starts at the origin, such as (0,
// 0, 10, 10), is not zero.
bool IsZero(const MURect<short>& r) { return r == MURect<short>(); }

// Shifts both edges of each axis by the same amount, so the size is kept. The sums are made in int
// and cut back to 16 bits: (top 10, left 20, bottom 30, right 60) moved by dx 5, dy -10 becomes
// (0, 25, 20, 65).
MURect<short> Moved(const MURect<short>& r, int dx, int dy)
{
    return MURect<short>(static_cast<short>(r.top + dy), static_cast<short>(r.left + dx),
                         static_cast<short>(r.bottom + dy), static_cast<short>(r.right + dx));
}

// "3" of "SlotVUChannel3": -1 for an index outside 0 to 11 or none.
int ChannelIndex(const char* text)
{
    if (text == nullptr)
        return -1;
    // Skips everything before the first digit, a minus sign included, so the number read is never
    // negative. The cast is needed because isdigit is undefined for negative char values.
    while (*text != '\0' && !std::isdigit(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '\0')
        return -1;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // The range test comes before the narrowing to int, so "12" and numbers too large for long,
    // which strtol clamps, both give -1.
    return n >= 0 && n < static_cast<long>(SlotControlLayout::kNumChannels) ? static_cast<int>(n) : -1;
}

}  // namespace

// ---- the layout template ----

SlotControlLayout::SlotControlLayout()
{
    // Every rectangle gets the marker before any skin is read, because the readers below leave a
    // part alone when its element is missing.
    m_image.m_rect = kNotGiven;
    m_bypass.m_rect = kNotGiven;
    for (SlotVULayout* vu : {&m_vu_right, &m_vu_left})
        vu->m_clip_rect = vu->m_signal_rect = kNotGiven;
    for (SlotVULayout& vu : m_vu_channels)
        vu.m_clip_rect = vu.m_signal_rect = kNotGiven;
    m_arrow.m_rect = kNotGiven;
    m_name.m_rect = kNotGiven;
    m_latency.m_rect = kNotGiven;
    m_control_rect = kNotGiven;
}

// Overlays the given element on the current layout: a part without a child element keeps what it
// had. For the parts looked up with child(), the first element of a name counts.
void SlotControlLayout::ReadFromSkinXML(const pugi::xml_node& element)
{
    if (!element)
        return;
    if (const pugi::xml_node n = element.child("SlotImage"))
        CSlotImage::ReadFromSkinXML(n, m_image);
    if (const pugi::xml_node n = element.child("SlotBypass"))
        CSlotBypass::ReadFromSkinXML(n, m_bypass);
    if (const pugi::xml_node n = element.child("SlotVURight"))
        CSlotVU::ReadFromSkinXML(n, m_vu_right);
    if (const pugi::xml_node n = element.child("SlotVULeft"))
        CSlotVU::ReadFromSkinXML(n, m_vu_left);
    for (const pugi::xml_node n : element.children("SlotVUChannel")) {
        // Here the channel number is in the ID attribute. A missing ID becomes -1 and is skipped
        // like any number outside 0 to 11, so the array index below stays in range.
        const int c = n.attribute("ID").empty() ? -1 : n.attribute("ID").as_int(-1);
        if (c >= 0 && c < static_cast<int>(kNumChannels))
            CSlotVU::ReadFromSkinXML(n, m_vu_channels[static_cast<size_t>(c)]);
    }
    if (const pugi::xml_node n = element.child("SlotArrowButton"))
        CPushButton::ReadFromSkinXML(n, m_arrow);
    if (const pugi::xml_node n = element.child("SlotText"))
        CSlotText::ReadFromSkinXML(n, m_name);
    if (const pugi::xml_node n = element.child("SlotLatencyText"))
        CSlotText::ReadFromSkinXML(n, m_latency);
    if (const pugi::xml_node n = element.child("ControlRect"))
        PugiXML::ReadFromXML_MURect(n, m_control_rect);
}

// Same layout from the other XML class, in one pass over the children. Repeated elements are read
// one after another into the same member, and names that match no branch are ignored.
void SlotControlLayout::ReadFromSkinXML(const XML::CXMLElement* element)
{
    if (element == nullptr)
        return;
    for (const auto& child : element->Children()) {
        const XML::CXMLElement* c = child.get();
        if (c->IsName("SlotImage"))
            CSlotImage::ReadFromSkinXML(c, m_image);
        else if (c->IsName("SlotBypass"))
            CSlotBypass::ReadFromSkinXML(c, m_bypass);
        else if (c->IsName("SlotVURight"))
            CSlotVU::ReadFromSkinXML(c, m_vu_right);
        else if (c->IsName("SlotVULeft"))
            CSlotVU::ReadFromSkinXML(c, m_vu_left);
        else if (c->GetName().rfind("SlotVUChannel", 0) == 0) {
            // In this format the channel number is part of the element name: "SlotVUChannel3"
            // leaves "3" after the prefix, and "SlotVUChannel12" gives -1 and is skipped.
            const int index = ChannelIndex(c->GetName().c_str() + std::strlen("SlotVUChannel"));
            if (index >= 0)
                CSlotVU::ReadFromSkinXML(c, m_vu_channels[static_cast<size_t>(index)]);
        } else if (c->IsName("SlotArrowButton"))
            CPushButton::ReadFromSkinXML(c, m_arrow);
        else if (c->IsName("SlotText"))
            CSlotText::ReadFromSkinXML(c, m_name);
        else if (c->IsName("SlotLatencyText"))
            CSlotText::ReadFromSkinXML(c, m_latency);
        else if (c->IsName("ControlRect"))
            XML::ReadFromXML_MURect(c, m_control_rect);
    }
}

// ---- the abstract slot ----

CBaseSlotControl::CBaseSlotControl(MTResContainerType* resources, CBaseSlotsContainer* owner) noexcept
    : CControl(resources, nullptr), m_rack(owner)
{}

CBaseSlotControl::~CBaseSlotControl() = default;

// BuildImage gets its image here for the full, insertion and dragged slots alike. The caller owns
// the result.
std::unique_ptr<CSlotImage> CBaseSlotControl::CreateSlotImage()
{
    return std::make_unique<CSlotImage>(m_resources, this);
}

std::unique_ptr<CSlotVU> CBaseSlotControl::CreateSlotVU() { return std::make_unique<CSlotVU>(m_resources, this); }

// Moves by a distance, not to a position. Null is accepted, so callers can pass sub-controls that
// this kind of slot never built.
void CBaseSlotControl::MoveControl(CControl* control, int dx, int dy)
{
    if (control != nullptr)
        control->SetDrawableRect(Moved(control->GetDrawableRect(), dx, dy));
}

void CBaseSlotControl::MoveTo(short top, short left)
{
    // The distance has to be taken before SetDrawableRect replaces the old position. Sub-controls
    // are stored in the same coordinates as the slot, not relative to it, so each needs the same
    // shift: from top 100 to top 140, every meter moves down by 40.
    const int dx = left - fDrawableRect.left, dy = top - fDrawableRect.top;
    SetDrawableRect(Moved(fDrawableRect, dx, dy));
    MoveControl(m_left_meter.get(), dx, dy);
    MoveControl(m_right_meter.get(), dx, dy);
    for (auto& meter : m_channel_meters)
        MoveControl(meter.get(), dx, dy);
}

int CBaseSlotControl::DrawInFrame(mvGS::MCGraphicStreamBinaryWriter& writer, CControl& control)
{
    // The frame is the control's rectangle relative to the slot: a control at left 210 in a slot
    // at left 200 gets a frame at left 10. The frame writer is a named local so that it is
    // destroyed only after the control has written its instructions.
    mvGS::MCStGSFrameStructWriter frame(writer,
                                        Moved(control.GetDrawableRect(), -fDrawableRect.left, -fDrawableRect.top));
    return control.GetDrawInstructions(writer);
}

// ---- the full slot ----

void CSlotControl::CSlotArrowButtonListener::Notify(int32_t code)
{
    // The position is asked for at the moment of the notification, so a slot that was given
    // another position reports the current one. Without container data the press is dropped.
    if (MCSlotsContainerData* data = m_slot.GetContainerData())
        data->ArrowButtonPressed(m_slot.GetPosition(), code);
}

CSlotControl::CSlotControl(MTResContainerType* resources, CBaseSlotsContainer* owner,
                           MCSlotsContainerData* data) noexcept
    : CBaseSlotControl(resources, owner), m_data(data)
{}

CSlotControl::~CSlotControl() = default;

// Must run before the other build steps: they look up the slot's record by m_position and shift
// their controls by the origin of fDrawableRect.
void CSlotControl::BuildFrame(uint32_t position, const SlotControlLayout& layout)
{
    SetPosition(position);
    SetDrawableRect(layout.m_control_rect);
}

void CSlotControl::BuildArrow(const SlotControlLayout& layout)
{
    // Without an arrow in the layout both the listener and the button stay null, which drawing,
    // mouse handling and XML writing test for.
    if (!layout.HasArrow())
        return;
    m_arrow_listener = std::make_unique<CSlotArrowButtonListener>(*this);
    m_arrow = std::make_unique<CPushButton>(m_resources, this);
    m_arrow->InitFromTemplate(layout.m_arrow);
    // Template rectangles are relative to the slot. Adding the slot's origin brings them into the
    // slot's own coordinates: left 10 in a slot at left 200 becomes 210.
    MoveControl(m_arrow.get(), fDrawableRect.left, fDrawableRect.top);
    // The button is handed a plain pointer; the slot keeps ownership of the listener, which must
    // exist as long as the button can notify it.
    m_arrow->AddListener(m_arrow_listener.get());
}

void CSlotControl::BuildImage(const SlotControlLayout& layout)
{
    m_image = CreateSlotImage();
    m_image->InitFromTemplate(layout.m_image);
    MoveControl(m_image.get(), fDrawableRect.left, fDrawableRect.top);
    // The record is null when there is no container data; the image is then given a null icon.
    const MCSlotsContainerItemData* record = m_data != nullptr ? m_data->GetRecord(m_position) : nullptr;
    m_image->SetPluginIcon(record != nullptr ? record->fIcon : nullptr);
    // The mode is read at this point, so m_image_mode has to be set before the slot is initialised
    // for it to choose between one click and two.
    m_image->SetClickCount(m_image_mode != 0 ? 1 : 2);
}

// With withText false the control is built from the template but the record's text is not put in;
// the dragged picture uses it that way.
void CSlotControl::BuildName(const SlotControlLayout& layout, bool withText)
{
    m_name = std::make_unique<CSlotText>(m_resources, this);
    m_name->InitFromTemplate(layout.m_name);
    MoveControl(m_name.get(), fDrawableRect.left, fDrawableRect.top);
    const MCSlotsContainerItemData* record = m_data != nullptr ? m_data->GetRecord(m_position) : nullptr;
    if (withText && record != nullptr)
        m_name->SetSlotDisplayName(record->fText.c_str());
}

void CSlotControl::InitSlotControl(uint32_t position, const SlotControlLayout& layout)
{
    // The frame comes first because everything after it depends on the position and rectangle it
    // sets.
    BuildFrame(position, layout);
    BuildArrow(layout);
    BuildImage(layout);
    BuildName(layout, true);
    const int dx = fDrawableRect.left, dy = fDrawableRect.top;
    const MCSlotsContainerItemData* record = m_data != nullptr ? m_data->GetRecord(m_position) : nullptr;
    m_latency = std::make_unique<CSlotText>(m_resources, this);
    m_latency->InitFromTemplate(layout.m_latency);
    MoveControl(m_latency.get(), dx, dy);
    if (record != nullptr)
        m_latency->SetSlotDisplayName(record->fLatencyText.c_str());
    // The latency text is built in any case; this flag only decides whether it is drawn.
    m_show_latency = layout.m_latency.m_present;

    m_bypass = std::make_unique<CSlotBypass>(m_resources, this);
    m_bypass->InitFromTemplate(layout.m_bypass);
    MoveControl(m_bypass.get(), dx, dy);

    // The left meter is built whatever the number of outputs, even for a slot without a record.
    m_left_meter = CreateSlotVU();
    m_left_meter->InitFromTemplate(layout.m_vu_left);
    MoveControl(m_left_meter.get(), dx, dy);
    m_left_meter->SetChannel(0);

    // The count comes from the child: a slot has room for 12 channel meters
    // and no more.
    const uint32_t count =
        std::min<uint32_t>(record != nullptr ? record->fOutputs : 0, SlotControlLayout::kNumChannels);
    // With no output or one, the right meter stays null, and moving, drawing and writing the
    // layout skip it.
    if (count > 1) {
        m_right_meter = CreateSlotVU();
        m_right_meter->InitFromTemplate(layout.m_vu_right);
        MoveControl(m_right_meter.get(), dx, dy);
        m_right_meter->SetChannel(1);
    }
    // Fewer channels sit centred in the room of 12.
    const int centre = static_cast<int>((SlotControlLayout::kNumChannels - count) / 2 * 4);
    // With 2 outputs the shift is (12 - 2) / 2 * 4 = 20; with 5 it is 12, because 7 / 2 drops the
    // half; with 12 it is 0. Entries from count upwards get no meter, so users of the array test
    // each one for null.
    for (uint32_t c = 0; c < count; ++c) {
        auto meter = CreateSlotVU();
        meter->InitFromTemplate(layout.m_vu_channels[c]);
        MoveControl(meter.get(), dx + centre, dy);
        meter->SetChannel(c);
        m_channel_meters[c] = std::move(meter);
    }
}

// The slot keeps no icon of its own, so a call before the image is built has no effect.
void CSlotControl::SetPluginIcon(MISlotPluginIcon* icon)
{
    if (m_image != nullptr)
        m_image->SetPluginIcon(icon);
}

MISlotPluginIcon* CSlotControl::GetPluginIcon() const
{
    return m_image != nullptr ? m_image->GetPluginIcon() : nullptr;
}

// A slot without container data counts as unusable, which also keeps its bypass and meters from
// being drawn.
bool CSlotControl::GetSlotStatus() const { return m_data != nullptr && m_data->IsSlotUsable(m_position); }

double CSlotControl::GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const
{
    // Set first so that the caller has a defined clip flag on the early return too. The position
    // is the argument, not this slot's own, and is checked against the number of records.
    clip = false;
    if (m_data == nullptr || position >= m_data->GetNumRecords())
        return 0.0;
    return m_data->GetMeterValue(position, channel, clip);
}

// The selection is held by the image, so it is lost if no image has been built yet.
void CSlotControl::SetSelected(bool selected)
{
    if (m_image != nullptr)
        m_image->SetSelected(selected);
}

// Decides from the state bits, then from the slot's usability, which sub-controls are drawn. The
// image goes first, so the others are written after it. The result is 0 in every case.
int CSlotControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    if (m_image != nullptr && (m_state & kMoveSource) == 0)
        DrawInFrame(writer, *m_image);
    bool arrow = m_arrow != nullptr, bypass = m_bypass != nullptr, meters = true;
    bool name = m_name != nullptr, latency = m_show_latency && m_latency != nullptr;
    const bool usable = GetSlotStatus();
    // A picture of the slot shows image, name and latency only. This test goes first, so it wins
    // over the source bits. A slot with kMoveSource alone has lost its image above and loses all
    // but the arrow here; with kCopySource set as well, only the image is left out.
    if ((m_state & (kCopyPicture | kMovePicture)) != 0) {
        arrow = meters = bypass = false;
    } else if ((m_state & kMoveSource) != 0 && (m_state & kCopySource) == 0) {
        bypass = meters = name = latency = false;
    }
    // Applied last, so no state can bring back the bypass or meters of an unusable slot.
    if (!usable)
        bypass = meters = false;
    if (arrow)
        DrawInFrame(writer, *m_arrow);
    // The offset is the reverse of the frame position: a bypass at left 230 in a slot at left 200
    // has its frame at 30 and gets the offset -30.
    if (bypass) {
        // Set, not added: the offset would otherwise grow with every drawing.
        m_bypass->SetDrawOffset(static_cast<int16_t>(fDrawableRect.left - m_bypass->GetDrawableRect().left),
                                static_cast<int16_t>(fDrawableRect.top - m_bypass->GetDrawableRect().top));
        DrawInFrame(writer, *m_bypass);
    }
    if (meters) {
        if (m_left_meter != nullptr)
            DrawInFrame(writer, *m_left_meter);
        if (m_right_meter != nullptr)
            DrawInFrame(writer, *m_right_meter);
        for (auto& meter : m_channel_meters)
            if (meter != nullptr)
                DrawInFrame(writer, *meter);
    }
    if (name) {
        // Visibility is brought up to date at each drawing, before IsDrawable is asked, so the
        // name follows a change in the slot's usability.
        if (usable)
            m_name->Show();
        else
            m_name->Hide();
        if (m_name->IsDrawable())
            DrawInFrame(writer, *m_name);
    }
    if (latency) {
        // The latency text is compared with the record at each drawing and set only if it differs,
        // so a changed record shows up without a separate call. Without a record the last text is
        // drawn again.
        const MCSlotsContainerItemData* record = m_data != nullptr ? m_data->GetRecord(m_position) : nullptr;
        if (record != nullptr &&
            std::strcmp(record->fLatencyText.c_str(), m_latency->GetSlotDisplayName().c_str()) != 0)
            m_latency->SetSlotDisplayName(record->fLatencyText.c_str());
        DrawInFrame(writer, *m_latency);
    }
    return 0;
}

void CSlotControl::MouseDown(MCEventData& event)
{
    // Forgets a control left over from an earlier press, so a press that hits nothing leaves no
    // target for the drag and release that follow.
    m_captured = nullptr;
    if (!IsPointInside(event.m_x, event.m_y))
        return;
    // The order settles overlaps: arrow before bypass before image, and only the first hit gets
    // the event. Name, latency and meters take no mouse input.
    for (CControl* c : {static_cast<CControl*>(m_arrow.get()), static_cast<CControl*>(m_bypass.get()),
                        static_cast<CControl*>(m_image.get())}) {
        if (c != nullptr && c->IsDrawable() && c->IsPointInside(event.m_x, event.m_y)) {
            m_captured = c;
            c->MouseDown(event);
            return;
        }
    }
}

void CSlotControl::MouseDrag(MCEventData& event)
{
    // There is no hit test here: the control that took the press keeps getting the drag when the
    // pointer has left it.
    if (m_captured != nullptr)
        m_captured->MouseDrag(event);
}

void CSlotControl::MouseUp(MCEventData& event)
{
    if (m_captured != nullptr)
        m_captured->MouseUp(event);
    // Cleared only after the release has been passed on; later drags then go nowhere until the
    // next press.
    m_captured = nullptr;
}

void CSlotControl::MoveTo(short top, short left)
{
    // Taken before the base method runs, since that moves fDrawableRect and the distance would
    // then come out as 0. The base method also moves the meters, so they are not in the list below
    // and must not be added to it.
    const int dx = left - fDrawableRect.left, dy = top - fDrawableRect.top;
    CBaseSlotControl::MoveTo(top, left);
    for (CControl* c : {static_cast<CControl*>(m_arrow.get()), static_cast<CControl*>(m_bypass.get()),
                        static_cast<CControl*>(m_image.get()), static_cast<CControl*>(m_name.get()),
                        static_cast<CControl*>(m_latency.get())})
        MoveControl(c, dx, dy);
    // Reports the new rectangle for this position, so that the container data agrees with where
    // the slot now is.
    if (m_data != nullptr)
        m_data->SetSlotRect(m_position, fDrawableRect);
}

namespace {

// Shared by both XML formats: child adds a named element and returns it, rect writes a rectangle
// under a name. A part is written only if the slot has built the control and its template
// rectangle is not all zero; meters go by their signal rectangle. Channel meters are left to the
// callers because the formats name them differently.
template <typename Element, typename Child, typename Rect>
void WriteLayout(const CSlotControl& slot, const SlotControlLayout& layout, Element element, Child child, Rect rect)
{
    if (!IsZero(layout.m_control_rect))
        rect(element, "ControlRect", layout.m_control_rect);
    if (slot.GetArrowButton() != nullptr && !IsZero(layout.m_arrow.m_rect))
        CPushButton::WriteToSkinXML(layout.m_arrow, child(element, "SlotArrowButton"));
    if (slot.GetImage() != nullptr && !IsZero(layout.m_image.m_rect))
        CSlotImage::WriteToSkinXML(layout.m_image, child(element, "SlotImage"));
    if (slot.GetNameText() != nullptr && !IsZero(layout.m_name.m_rect))
        CSlotText::WriteToSkinXML(layout.m_name, child(element, "SlotText"));
    if (slot.GetLatencyText() != nullptr && !IsZero(layout.m_latency.m_rect))
        CSlotText::WriteToSkinXML(layout.m_latency, child(element, "SlotLatencyText"));
    if (slot.GetBypass() != nullptr && !IsZero(layout.m_bypass.m_rect))
        CSlotBypass::WriteToSkinXML(layout.m_bypass, child(element, "SlotBypass"));
    if (slot.GetLeftMeter() != nullptr && !IsZero(layout.m_vu_left.m_signal_rect))
        CSlotVU::WriteToSkinXML(layout.m_vu_left, child(element, "SlotVULeft"));
    if (slot.GetRightMeter() != nullptr && !IsZero(layout.m_vu_right.m_signal_rect))
        CSlotVU::WriteToSkinXML(layout.m_vu_right, child(element, "SlotVURight"));
}

}  // namespace

void CSlotControl::WriteLayoutToSkinXML(const SlotControlLayout& layout, pugi::xml_node element) const
{
    if (!element)
        return;
    WriteLayout(
        *this, layout, element, [](pugi::xml_node e, const char* name) { return e.append_child(name); },
        [](pugi::xml_node e, const char* name, const MURect<short>& r) { PugiXML::WriteToXML_WURect(e, name, r); });
    for (size_t c = 0; c < SlotControlLayout::kNumChannels; ++c)
        if (GetChannelMeter(c) != nullptr && !IsZero(layout.m_vu_channels[c].m_signal_rect)) {
            // Each channel meter is an element of the same name told apart by its ID, the form
            // that the pugi reader expects.
            pugi::xml_node meter = element.append_child("SlotVUChannel");
            meter.append_attribute("ID").set_value(static_cast<unsigned>(c));
            CSlotVU::WriteToSkinXML(layout.m_vu_channels[c], meter);
        }
}

void CSlotControl::WriteLayoutToSkinXML(const SlotControlLayout& layout, XML::CXMLElement* element) const
{
    if (element == nullptr)
        return;
    WriteLayout(
        *this, layout, element, [](XML::CXMLElement* e, const char* name) { return e->AddChild(name); },
        [](XML::CXMLElement* e, const char* name, const MURect<short>& r) { XML::WriteToXML_WURect(e, name, r); });
    for (size_t c = 0; c < SlotControlLayout::kNumChannels; ++c)
        if (GetChannelMeter(c) != nullptr && !IsZero(layout.m_vu_channels[c].m_signal_rect)) {
            // The number goes into the name, as the matching reader expects. The longest name,
            // "SlotVUChannel11", has 13 + 2 = 15 characters, the size given here, so longer
            // numbers would need a larger string.
            const MCFixedString<15> name(("SlotVUChannel" + std::to_string(c)).c_str());
            CSlotVU::WriteToSkinXML(layout.m_vu_channels[c], element->AddChild(name.c_str()));
        }
}

// ---- the insertion slot ----

void CLastSlotControl::InitSlotControl(uint32_t position, const SlotControlLayout& layout)
{
    // Only frame, arrow and image are built; name, latency, bypass and meters stay null, so code
    // inherited from the full slot must keep its null tests.
    BuildFrame(position, layout);
    BuildArrow(layout);
    BuildImage(layout);
}

int CLastSlotControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // The image is drawn without looking at the state bits or the slot's usability; only the arrow
    // can be turned off, through m_arrow_off.
    if (m_image != nullptr)
        DrawInFrame(writer, *m_image);
    if (!m_arrow_off && m_arrow != nullptr)
        DrawInFrame(writer, *m_arrow);
    return 0;
}

void CLastSlotControl::MouseDown(MCEventData& event)
{
    // The event goes straight to the arrow without a hit test in this method, and the image gets
    // none. The condition is the one used for drawing, so an arrow that is not drawn takes no
    // press.
    if (!m_arrow_off && m_arrow != nullptr)
        m_arrow->MouseDown(event);
}

void CLastSlotControl::MouseUp(MCEventData& event)
{
    if (!m_arrow_off && m_arrow != nullptr)
        m_arrow->MouseUp(event);
}

// ---- the dragged picture ----

void CDraggedSlotControl::InitSlotControl(uint32_t position, const SlotControlLayout& layout)
{
    // The picture has no arrow, latency, bypass or meters, and its name control is built without
    // the record's text.
    BuildFrame(position, layout);
    BuildName(layout, false);
    BuildImage(layout);
}

int CDraggedSlotControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // The image is written before the name, so the name follows it in the stream.
    if (m_image != nullptr)
        DrawInFrame(writer, *m_image);
    if (m_name != nullptr)
        DrawInFrame(writer, *m_name);
    return 0;
}

// Moves just the two controls the picture has. Unlike the full slot's method it does not call
// SetSlotRect, so dragging the picture leaves the rectangle stored for its position as it was.
void CDraggedSlotControl::MoveTo(short top, short left)
{
    const int dx = left - fDrawableRect.left, dy = top - fDrawableRect.top;
    SetDrawableRect(Moved(fDrawableRect, dx, dy));
    MoveControl(m_image.get(), dx, dy);
    MoveControl(m_name.get(), dx, dy);
}
