// A slot's block in the editor's slot view: its pins, its template read from the skin, its layout, meters and drawing.

#include "editor/CArtist2SlotControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "gui/CSlotImage.h"
#include "platform/morvalib/PugiXML.h"
#include "slots/CPlugInInstanceInfo.h"

using namespace mvMorvaV14_0_83_84;

namespace {

using Rect = MURect<short>;

// Saturates instead of wrapping, so a coordinate far out stays at the edge of the range: 40000
// becomes 32767, where a plain cast would give a negative position.
short S(long v) noexcept { return static_cast<short>(std::clamp(v, -32768L, 32767L)); }

// The shift is given as x then y, while the rectangle is built as top, left, bottom, right. Width
// and height survive the shift unless an edge reaches the limits of S.
Rect Offset(const Rect& r, long dx, long dy) noexcept
{
    return Rect(S(r.top + dy), S(r.left + dx), S(r.bottom + dy), S(r.right + dx));
}

// "Inputs: ( 1 2 )": each channel plus one, a blank either side.
std::string ChannelListText(const char* head, const std::vector<SlotChannelEntry>& list)
{
    std::string text = head;
    // The channel is read as signed and widened to 64 bits before one is added, so -1 prints as 0
    // and the largest value cannot overflow. Channels 0 and 1 become " 1 " and " 2 "; an empty
    // list leaves just the head and the closing bracket.
    for (const SlotChannelEntry& e : list)
        text += " " + std::to_string(static_cast<int64_t>(static_cast<int32_t>(e.fChannel)) + 1) + " ";
    return text + ")";
}

// Stores the id under the pin kind that the type names. A null type, which strcmp could not take,
// and an unknown type leave the template as it is.
void ReadPinImage(const char* type, uint16_t id, Artist2SlotTemplate& t)
{
    if (type == nullptr)
        return;
    if (std::strcmp(type, "InConnectionImage") == 0)
        t.m_input_pin_id = id;
    else if (std::strcmp(type, "OutConnectionImage") == 0)
        t.m_output_pin_id = id;
    else if (std::strcmp(type, "SideConnectionImage") == 0)
        t.m_side_pin_id = id;
}

// A "ResID" as a 16-bit id; what is not an integer reads as `missing`.
uint16_t ResIDOf(const char* text, long missing)
{
    if (text == nullptr)
        return static_cast<uint16_t>(missing);
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // strtol leaves end at the start when it finds no digits, which covers empty text as well.
    // Trailing text is ignored, so "12abc" gives 12, and the cast keeps the low 16 bits, so 65536
    // gives 0 and a `missing` of -1 gives 65535.
    return end == text ? static_cast<uint16_t>(missing) : static_cast<uint16_t>(v);
}

}  // namespace

// Rectangle and centre must move together: the rectangle answers hit tests, and the centre is what
// wire ends are copied from.
void Artist2Pin::Move(short dx, short dy) noexcept
{
    rect = Offset(rect, dx, dy);
    centre.x += dx;
    centre.y += dy;
}

Artist2Pin Artist2Pin::At(const Rect& rect) noexcept
{
    Artist2Pin pin;
    pin.rect = rect;
    // The division is done on integers before the conversion: left 3 and right 8 give 5, not 5.5.
    // The sum is an int, so two large shorts do not overflow.
    pin.centre = MCPoint2D<float>(static_cast<float>((rect.left + rect.right) / 2),
                                  static_cast<float>((rect.top + rect.bottom) / 2));
    return pin;
}

// --- the template ---

void Artist2SlotTemplate::ReadFromSkinXML(const XML::CXMLElement* element)
{
    if (element == nullptr)
        return;
    for (const auto& child : element->Children()) {
        if (child->IsName("SlotImage")) {
            // A fresh layout for this element: an image id the reader does not set takes the
            // layout's default, not the id of an earlier "SlotImage".
            SlotImageLayout images;
            CSlotImage::ReadFromSkinXML(child.get(), images);
            m_idle_id = images.m_image_ids[SlotImageLayout::kIdle];
            m_bypass_id = images.m_image_ids[SlotImageLayout::kBypass];
            m_disabled_id = images.m_image_ids[SlotImageLayout::kDisabled];
        } else if (child->IsName("ControlRect")) {
            XML::ReadFromXML_MURect(child.get(), m_rect);
        } else if (child->IsName("SlotText")) {
            CSlotText::ReadFromSkinXML(child.get(), m_text);
        } else if (child->IsName("SlotVU")) {
            CSlotVU::ReadFromSkinXML(child.get(), m_meter);
        } else if (child->IsName("InOutNodesData")) {
            for (const auto& node : child->Children()) {
                // A missing or non-numeric "ResID" reads as 0 here, while the pugi reader below
                // gives 65535 for the same input.
                if (node->IsName("Image"))
                    ReadPinImage(node->GetAttribute("Type"), ResIDOf(node->GetAttribute("ResID"), 0), *this);
                else if (node->IsName("ControlRect"))
                    XML::ReadFromXML_MURect(node.get(), m_pin_rect);
            }
        }
    }
}

// child() gives an empty node for a missing name, which tests false, so a part the skin leaves out
// keeps the value the template already had.
void Artist2SlotTemplate::ReadFromSkinXML(const pugi::xml_node& element)
{
    if (!element)
        return;
    if (pugi::xml_node images = element.child("SlotImage")) {
        SlotImageLayout layout;
        CSlotImage::ReadFromSkinXML(images, layout);
        m_idle_id = layout.m_image_ids[SlotImageLayout::kIdle];
        m_bypass_id = layout.m_image_ids[SlotImageLayout::kBypass];
        m_disabled_id = layout.m_image_ids[SlotImageLayout::kDisabled];
    }
    if (pugi::xml_node rect = element.child("ControlRect"))
        PugiXML::ReadFromXML_MURect(rect, m_rect);
    if (pugi::xml_node text = element.child("SlotText"))
        CSlotText::ReadFromSkinXML(text, m_text);
    if (pugi::xml_node meter = element.child("SlotVU"))
        CSlotVU::ReadFromSkinXML(meter, m_meter);
    if (pugi::xml_node nodes = element.child("InOutNodesData")) {
        for (pugi::xml_node image : nodes.children("Image")) {
            pugi::xml_attribute id = image.attribute("ResID");
            // Text without a number ends as 65535 too, since ResIDOf casts its -1 to 16 bits; both
            // kinds of bad id therefore read alike.
            ReadPinImage(image.attribute("Type").value(), id ? ResIDOf(id.value(), -1) : uint16_t{65535}, *this);
        }
        if (pugi::xml_node rect = nodes.child("ControlRect"))
            PugiXML::ReadFromXML_MURect(rect, m_pin_rect);
    }
}

// --- the block ---

CArtist2SlotControl::CArtist2SlotControl(MTResContainerType* resources, uint32_t /*flags*/, cPluginSlot* slot)
    : CBaseSlotControl(resources, nullptr),
      m_input_pin_image(resources),
      m_output_pin_image(resources),
      m_side_pin_image(resources),
      m_idle_image(resources),
      m_bypass_image(resources),
      m_disabled_image(resources),
      m_slot(slot)
{}

CArtist2SlotControl::~CArtist2SlotControl() = default;

// Read from the slot at each call, so it follows a change of the slot's index. Without a slot it
// is -1, the value the view also uses for no block hovered.
int32_t CArtist2SlotControl::GetSlotIndex() const { return m_slot != nullptr ? m_slot->fSlotIndex : -1; }

// Lays the block out at the template's own position; the view then calls MoveTo to bring block and
// pins to the slot's place. Meters and pins are cleared before they are filled, so a second call
// replaces them. The block's height is settled last, once the pins are known.
void CArtist2SlotControl::InitSlotControl(const Artist2SlotTemplate& t)
{
    Rect r = t.m_rect;
    SetDrawableRect(r);
    m_idle_image.SetResID(t.m_idle_id);
    m_bypass_image.SetResID(t.m_bypass_id);
    m_disabled_image.SetResID(t.m_disabled_id);
    m_input_pin_image.SetResID(t.m_input_pin_id);
    m_output_pin_image.SetResID(t.m_output_pin_id);
    m_side_pin_image.SetResID(t.m_side_pin_id);

    // The rectangle is set after the template, so the four texts can share one template and still
    // sit on rows of their own.
    auto makeText = [&](const Rect& at, const std::string& text) {
        auto control = std::make_unique<CSlotText>(nullptr, this);
        control->InitFromTemplate(t.m_text);
        control->SetDrawableRect(at);
        control->SetSlotDisplayName(text.c_str());
        return control;
    };
    const Rect indexRect = t.m_text.m_rect;
    m_index_text = makeText(indexRect, "Index: " + std::to_string(GetSlotIndex()));

    std::string name;
    if (m_slot != nullptr) {
        name = m_slot->GetPluginName().c_str();
        MCFixedString<127> slotName;
        // The slot's own name follows the plugin name in brackets with no blank between, as in
        // "Gain(Lead)". An empty slot name adds nothing.
        if (m_slot->GetSlotName(slotName) && !slotName.IsEmpty())
            name += std::string("(") + slotName.c_str() + ")";
    }
    // Rows are counted down from the index text: the name 13 pixels below it, the inputs 23 and
    // the outputs 33.
    const Rect nameRect = Offset(indexRect, 0, 13);
    m_name_text = makeText(nameRect, name.substr(0, 127));

    // The counts come from the slot's child: held to kMaxPins before they
    // size pins, meters and the block.
    const uint32_t outputs = m_slot != nullptr ? std::min(m_slot->GetNumOutputChannels(), kMaxPins) : 0;
    uint32_t mainInputs = 0, sideInputs = 0;
    if (m_slot != nullptr) {
        const uint32_t inputs = m_slot->GetNumInputChannels();
        // Held to the input count first, so the unsigned subtraction below cannot wrap: with 2
        // inputs and 5 reserved, reserved becomes 2, leaving 0 main and 2 side-chain pins.
        const uint32_t reserved = std::min(m_slot->GetReservedInputCount(), inputs);
        mainInputs = std::min(inputs - reserved, kMaxPins);
        sideInputs = std::min(reserved, kMaxPins);
    }

    m_meters.clear();
    // The earliest time stands for "no clip seen yet"; GetMeterValue tests for it before it
    // subtracts.
    m_clip_times.assign(outputs, std::chrono::steady_clock::time_point::min());
    const Rect meterRect = t.m_meter.m_signal_rect;
    const long meterWidth = meterRect.right - meterRect.left;
    for (uint32_t i = 0; i < outputs; ++i) {
        auto meter = std::make_unique<CSlotVU>(nullptr, this);
        meter->InitFromTemplate(t.m_meter);
        meter->SetChannel(i);
        // Meters step by twice their width, leaving a gap as wide as a meter: at width 4 they
        // start 0, 8 and 16 pixels from the template's place.
        meter->SetDrawableRect(Offset(meterRect, 2 * meterWidth * static_cast<long>(i), 0));
        m_meters.push_back(std::move(meter));
    }

    // An empty list of the same type, so that both arms of the conditional below are references
    // and the slot's list is not copied.
    static const std::vector<SlotChannelEntry> kNone;
    m_inputs_text = makeText(Offset(nameRect, 0, 10),
                             ChannelListText("Inputs: (", m_slot != nullptr ? m_slot->GetInputChannelList() : kNone));
    m_outputs_text =
        makeText(Offset(nameRect, 0, 20),
                 ChannelListText("Outputs: (", m_slot != nullptr ? m_slot->GetOutputChannelList() : kNone));

    // Pins are placed in the coordinates of the block's own rectangle, not relative to it, unlike
    // texts and meters. That is why MoveTo has to move them and the drawing has to subtract the
    // block's corner.
    const Rect& n = t.m_pin_rect;
    const long pinWidth = n.right - n.left;
    m_input_pins.clear();
    m_output_pins.clear();
    m_side_pins.clear();
    // The row step is the pin rectangle's bottom, so a top margin repeats in the rows: with top 2
    // and bottom 12, pin 0 covers 2 to 12 and pin 1 covers 14 to 24 below the block's top.
    for (uint32_t i = 0; i < mainInputs; ++i)
        m_input_pins.push_back(Artist2Pin::At(Rect(S(r.top + n.top + long{i} * n.bottom), S(r.left + n.left),
                                                   S(r.top + n.bottom + long{i} * n.bottom), S(r.left + n.right))));
    // Same rows as the inputs, in a column one pin width inside the right edge: with the right
    // edge at 200 and a pin from 0 to 10, the pins cover 190 to 200.
    for (uint32_t i = 0; i < outputs; ++i)
        m_output_pins.push_back(
            Artist2Pin::At(Rect(S(r.top + n.top + long{i} * n.bottom), S(r.right - pinWidth + n.left),
                                S(r.top + n.bottom + long{i} * n.bottom), S(r.right - pinWidth + n.right))));
    for (uint32_t i = 0; i < sideInputs; ++i) {
        // Side-chain pins run from right to left and leave the first pin width to the output
        // column: with the right edge at 200 and width 10 they start at 180, then 170.
        const long x0 = r.right - pinWidth * (long{i} + 2);
        m_side_pins.push_back(
            Artist2Pin::At(Rect(S(r.top + n.top), S(x0 + n.left), S(r.top + n.bottom), S(x0 + n.right))));
    }

    // The block grows when the last pin of a side ends below it. With pins from 0 to 10 in a block
    // 40 high, six inputs end at 60 and the block becomes 60 high; the outputs are then checked
    // against that new bottom.
    for (const std::vector<Artist2Pin>* pins : {&m_input_pins, &m_output_pins})
        if (!pins->empty() && pins->back().rect.bottom > r.bottom)
            r.bottom = S(r.top + static_cast<long>(pins->size()) * pins->front().rect.Height());
    SetDrawableRect(r);
}

// Inputs are numbered through both lists. With 3 main and 2 side-chain pins, input 4 is side pin 1
// and input 5 gives null. The first test guarantees that the subtraction cannot wrap.
const Artist2Pin* CArtist2SlotControl::GetInputOrSideChainPin(uint32_t input) const noexcept
{
    if (input < m_input_pins.size())
        return &m_input_pins[input];
    input -= static_cast<uint32_t>(m_input_pins.size());
    return input < m_side_pins.size() ? &m_side_pins[input] : nullptr;
}

// Returns the numbering GetInputOrSideChainPin takes: with 3 main pins, the first side-chain pin
// is 3. Where pins overlap, a main input wins. -1 means no pin.
int32_t CArtist2SlotControl::FindInputPinAtPoint(float x, float y) const
{
    for (size_t i = 0; i < m_input_pins.size(); ++i)
        if (m_input_pins[i].Contains(x, y))
            return static_cast<int32_t>(i);
    for (size_t i = 0; i < m_side_pins.size(); ++i)
        if (m_side_pins[i].Contains(x, y))
            return static_cast<int32_t>(m_input_pins.size() + i);
    return -1;
}

// The pointer goes into the block's pin lists, so it must not be kept past the next
// InitSlotControl.
const MURect<short>* CArtist2SlotControl::FindInputPinRectAtPoint(float x, float y) const
{
    const int32_t i = FindInputPinAtPoint(x, y);
    const Artist2Pin* pin = i >= 0 ? GetInputOrSideChainPin(static_cast<uint32_t>(i)) : nullptr;
    return pin != nullptr ? &pin->rect : nullptr;
}

int32_t CArtist2SlotControl::FindOutputPinAtPoint(float x, float y) const
{
    for (size_t i = 0; i < m_output_pins.size(); ++i)
        if (m_output_pins[i].Contains(x, y))
            return static_cast<int32_t>(i);
    return -1;
}

void CArtist2SlotControl::MoveTo(short top, short left)
{
    // A copy, because the old corner is needed for the shift and the old size for the new
    // rectangle, which is set before the pins move.
    const Rect r = GetDrawableRect();
    const short dx = S(left - r.left), dy = S(top - r.top);
    SetDrawableRect(Rect(top, left, S(top + r.Height()), S(left + r.Width())));
    for (std::vector<Artist2Pin>* pins : {&m_input_pins, &m_output_pins, &m_side_pins})
        for (Artist2Pin& pin : *pins)
            pin.Move(dx, dy);
}

// Refreshes the element's meters before it reads the channel, then applies the clip hold. It is
// const for the caller, yet updates the mutable clip times.
double CArtist2SlotControl::GetMeterValue(uint32_t, uint32_t channel, bool& clip) const
{
    const auto now = std::chrono::steady_clock::now();
    if (m_slot == nullptr)
        return 0.0;
    if (CElementInstance* element = m_slot->GetElement())
        element->MetersReadFromDSP();
    double level = 0.0;
    uint8_t clipped = 0;
    m_slot->ReadMeterValue(channel, level, clipped);
    const double value = MeterDisplayValue(level);
    if (channel < m_clip_times.size()) {
        if (clipped != 0)
            m_clip_times[channel] = now;
        // A clip stays lit for kClipHoldMs after it was last seen: clips at 0 and 1500 ms keep it
        // lit until 3500 ms. The test against the earliest time comes first because subtracting
        // that value would overflow the duration.
        clip = m_clip_times[channel] != std::chrono::steady_clock::time_point::min() &&
               now - m_clip_times[channel] < std::chrono::milliseconds(kClipHoldMs);
    } else {
        // A channel without a stored time shows the bare flag, with no hold.
        clip = clipped != 0;
    }
    return value;
}

double CArtist2SlotControl::MeterDisplayValue(double level) noexcept
{
    // Level 1 gives 1, 0.1 is -20 dB and gives about 0.33, and anything at or below -30 dB gives
    // 0. There is no upper limit: level 10 gives about 1.67. Testing the level first keeps zero
    // and negatives out of log10.
    const double value = level > 0.0 ? 20.0 * std::log10(level) / 30.0 + 1.0 : 0.0;
    return value > 0.0 ? value : 0.0;  // not a number too
}

// Draws with the block's top left corner as the origin; the view opens a frame at the block's
// rectangle before it calls this.
int CArtist2SlotControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    const Rect r = GetDrawableRect();
    const auto relative = [&](const Rect& a) { return Offset(a, -r.left, -r.top); };
    // Bypass is asked first, so a slot that is both bypassed and disabled shows the bypass image.
    const MCBaseImage& background = m_slot != nullptr && m_slot->IsElementGlobalBypass() ? m_bypass_image
                                    : m_slot != nullptr && m_slot->IsDisabled() != 0     ? m_disabled_image
                                                                                         : m_idle_image;
    writer.DrawPNGScaled(background.GetResID(), Rect(0, 0, r.Height(), r.Width()), 0);
    for (const Artist2Pin& pin : m_input_pins)
        writer.DrawPNGScaled(m_input_pin_image.GetResID(), relative(pin.rect), 0);
    for (const Artist2Pin& pin : m_output_pins)
        writer.DrawPNGScaled(m_output_pin_image.GetResID(), relative(pin.rect), 0);
    for (const Artist2Pin& pin : m_side_pins)
        writer.DrawPNGScaled(m_side_pin_image.GetResID(), relative(pin.rect), 0);
    for (CSlotText* text : {m_index_text.get(), m_name_text.get(), m_inputs_text.get(), m_outputs_text.get()}) {
        // The texts are null until InitSlotControl has run.
        if (text == nullptr)
            continue;
        // The text's rectangle is already relative to the block, so it opens the frame unshifted.
        // The frame lives for one pass of the loop, so the next text does not end up inside it.
        mvGS::MCStGSFrameStructWriter frame(writer, text->GetDrawableRect());
        text->GetDrawInstructions(writer);
    }
    for (const auto& meter : m_meters) {
        mvGS::MCStGSFrameStructWriter frame(writer, meter->GetDrawableRect());
        meter->GetDrawInstructions(writer);
    }
    return 0;
}
