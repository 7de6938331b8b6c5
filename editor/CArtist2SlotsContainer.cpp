// The editor's slot view: its skin, the blocks and wires built from
// the chain, hit-testing, the wiring gestures and menus, and drawing.

#include "editor/CArtist2SlotsContainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;
namespace PVM = mvMorvaV14_0_83_84::PluginViewManager;

namespace {

using Rect = MURect<short>;
using Point = MCPoint2D<float>;

// These stand where a slot index could stand as the source or target of a wire, so code must test
// for them before it looks a slot up.
constexpr int32_t kOutputs = Artist2WiringEditor::kChainerOutputs;
constexpr int32_t kMainInputs = Artist2WiringEditor::kChainerInputs;
constexpr int32_t kSideInputs = Artist2WiringEditor::kChainerSideChain;
// Chainer pins per edge at most, whatever the layout says.
constexpr uint32_t kMaxChainerPins = CArtist2SlotControl::kMaxPins;
constexpr uint32_t kPopupOptions = 14;
constexpr size_t kMenuTextChars = 63;

short S(long v) noexcept { return static_cast<short>(std::clamp(v, -32768L, 32767L)); }
// Clamped while still a float, since converting an out-of-range float to an integer is undefined.
// The fraction is dropped towards zero: 10.9 gives 10 and -0.5 gives 0.
short T(float v) noexcept { return S(static_cast<long>(std::clamp(v, -32768.0f, 32767.0f))); }

const char* SideText(int32_t channel) { return channel == 0 ? " (Left)" : channel == 1 ? " (Right)" : ""; }

// A menu whose items carry their numbers; the heading and separator first.
class Menu {
public:
    // If the menu cannot be created, the pointer is null, Add does nothing and Show returns 0, so
    // callers see the same result as for a menu closed without a choice.
    explicit Menu(const char* heading)
    {
        PVM::MCMenuCreationOptions options;
        options.m_options = kPopupOptions;
        if (PVM::CreatePopupMenu(&m_menu, options) != PVM::kViewOK)
            m_menu = nullptr;
        Add(heading, 0, PVM::kMenuItemTitle);
        Add("", 0, PVM::kMenuItemSeparator);
    }
    ~Menu()
    {
        if (m_menu != nullptr)
            PVM::DisposeMenu(m_menu);
    }
    // The object disposes its menu handle on destruction; a copy would dispose the same handle
    // twice.
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Data of a choosable item must not be 0, since Show returns 0 for no choice. Callers
    // therefore pass an index plus one and subtract it again afterwards.
    void Add(const std::string& text, uint64_t data, uint32_t flags = 0)
    {
        if (m_menu == nullptr)
            return;
        PVM::MCMenuItemInfo item;
        item.Reset();
        item.m_text = text.substr(0, kMenuTextChars).c_str();
        item.m_flags = flags;
        item.SetUserData(data);
        PVM::AddMenuItem(m_menu, item);
    }
    // The chosen item's data; 0 for none.
    uint64_t Show(void* view, Point at)
    {
        return m_menu != nullptr ? PVM::ActivatePopup(m_menu, view, T(at.x), T(at.y)) : 0;
    }

private:
    PVM::MCPopupMenu* m_menu = nullptr;
};

}  // namespace

MCRGBAColor Artist2Connection::ColourOfChannel(int32_t channel) noexcept
{
    static constexpr MCRGBAColor kColours[] = {
        {250, 250, 250, 255}, {255, 0, 0, 255},   {255, 169, 0, 255}, {255, 255, 0, 255},
        {0, 255, 0, 255},     {0, 255, 255, 255}, {0, 0, 255, 255},   {255, 0, 255, 255},
        {153, 51, 255, 255},  {204, 0, 204, 255}, {255, 0, 127, 255}, {255, 153, 204, 255},
    };
    // Twelve colours, for channels 0 to 11; channel 12 and up, and negative ones, are opaque
    // black. The alpha starts at 255, and MouseOverSelf later changes it to dim wires.
    if (channel >= 0 && channel < static_cast<int32_t>(std::size(kColours)))
        return kColours[channel];
    return MCRGBAColor{0, 0, 0, 255};
}

CArtist2SlotsContainer::CArtist2SlotsContainer(CStandardGUI_X* gui, Artist2WiringEditor* editor)
    : CBaseSlotsContainer(nullptr), m_gui(gui), m_editor(editor)
{
    // Fixes how many chainer pins there are; their places follow in FinishCreateSelf. There is one
    // list of summer inputs per chainer output, so one index serves both vectors. Without an
    // editor they stay empty.
    if (m_editor != nullptr) {
        m_chainer_inputs.resize(std::min(m_editor->GetNumChainerInputs(), kMaxChainerPins));
        m_chainer_outputs.resize(std::min(m_editor->GetNumChainerOutputs(), kMaxChainerPins));
        m_chainer_side.resize(std::min(m_editor->GetNumChainerSideChainInputs(), kMaxChainerPins));
        m_summer_inputs.resize(m_chainer_outputs.size());
    }
}

CArtist2SlotsContainer::~CArtist2SlotsContainer() = default;

// The picked wire is an index into m_connections, so it stays valid for the copied vector, whereas
// the new wire is held by pointer and needs a copy of its own.
CArtist2SlotsContainer::CArtist2SlotsContainer(const CArtist2SlotsContainer& other)
    : CBaseSlotsContainer(other.m_resources),
      m_gui(other.m_gui),
      m_editor(other.m_editor),
      m_background(other.m_background),
      m_side_pin_image(other.m_side_pin_image),
      m_output_pin_image(other.m_output_pin_image),
      m_input_pin_image(other.m_input_pin_image),
      m_new_wire(other.m_new_wire ? std::make_unique<Artist2Connection>(*other.m_new_wire) : nullptr),
      m_picked_wire(other.m_picked_wire),
      m_mouse_point(other.m_mouse_point),
      m_scroll_point(other.m_scroll_point),
      m_connections(other.m_connections),
      m_chainer_inputs(other.m_chainer_inputs),
      m_chainer_outputs(other.m_chainer_outputs),
      m_chainer_side(other.m_chainer_side),
      m_summer_inputs(other.m_summer_inputs),
      m_chainer_pin_rect(other.m_chainer_pin_rect),
      m_template(other.m_template),
      m_limits(other.m_limits)
{
    // The rack's slot controls are not copied: the copy builds its own.
    fDrawableRect = other.fDrawableRect;
    fHidden = other.fHidden;
    SetResContainer(other.GetResContainer());
    m_layout = other.m_layout;
    m_direction = other.m_direction;
    m_clipping = other.m_clipping;
}

// The list runs parallel to the slots and holds null where a slot has no block, so callers must
// test the entries.
std::vector<CArtist2SlotControl*> CArtist2SlotsContainer::GetBlocks() const
{
    std::vector<CArtist2SlotControl*> blocks;
    blocks.reserve(m_controls.size());
    for (const auto& control : m_controls)
        blocks.push_back(static_cast<CArtist2SlotControl*>(control.get()));
    return blocks;
}

// Every slot control of this rack is a block made by CreateArtistSlotControl.
CArtist2SlotControl* CArtist2SlotsContainer::Block(size_t slot) const noexcept
{
    return slot < m_controls.size() ? static_cast<CArtist2SlotControl*>(m_controls[slot].get()) : nullptr;
}

// m_block_under_mouse points at one of the controls, so it is cleared before they are destroyed.
void CArtist2SlotsContainer::DeleteSlotControls()
{
    m_block_under_mouse = nullptr;
    CBaseSlotsContainer::DeleteSlotControls();
}

// Drops the blocks, which hold unowned pointers to slots. The drag ends first because it works on
// a block; the next drawing or mouse press builds new ones.
void CArtist2SlotsContainer::ReleaseSlotBlocks()
{
    m_slot_drag = false;
    DeleteSlotControls();
    m_needs_rebuild = true;
}

// The caller owns the copy. Running out of memory is logged and gives null; another exception
// would pass through.
CArtist2SlotsContainer* CArtist2SlotsContainer::Clone() const
{
    try {
        return new CArtist2SlotsContainer(*this);
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "slots container not copied: " << e.what());
        return nullptr;
    }
}

// Without limits set, a block may move within an area of the view's size that starts at 0,0 of the
// content.
Rect CArtist2SlotsContainer::GetLimitingRect() const noexcept
{
    return m_limits ? *m_limits : Rect(0, 0, fDrawableRect.Height(), fDrawableRect.Width());
}

// --- skin ---

void CArtist2SlotsContainer::ReadChainerPins(const pugi::xml_node& node)
{
    for (pugi::xml_node image : node.children("Image")) {
        const char* type = image.attribute("Type").value();
        MCBaseImage* target = std::strcmp(type, "InConnectionImage") == 0     ? &m_input_pin_image
                              : std::strcmp(type, "OutConnectionImage") == 0  ? &m_output_pin_image
                              : std::strcmp(type, "SideConnectionImage") == 0 ? &m_side_pin_image
                                                                              : nullptr;
        // An image of unknown type is skipped. Where a type occurs twice, the later image wins,
        // while just the first "ControlRect" counts.
        if (target != nullptr)
            target->ReadFromXML(image);
    }
    if (pugi::xml_node rect = node.child("ControlRect"))
        PugiXML::ReadFromXML_MURect(rect, m_chainer_pin_rect);
}

// Returns -1 for an empty node and 0 otherwise, even when nothing in it was recognised; parts not
// found keep their values.
int32_t CArtist2SlotsContainer::ReadFromXMLWithAlgSelf(const pugi::xml_node& node)
{
    if (!node)
        return -1;
    if (pugi::xml_node slot = node.child("EditorSlotControl"))
        m_template.ReadFromSkinXML(slot);
    if (pugi::xml_node pins = node.child("InOutNodesData"))
        ReadChainerPins(pins);
    for (pugi::xml_node image : node.children("Image"))
        if (std::strcmp(image.attribute("Type").value(), "BackgroundImage") == 0) {
            m_background.ReadFromXML(image);
            // The first background wins here; the reader below walks all the children, so there
            // the last one wins.
            break;
        }
    return 0;
}

int32_t CArtist2SlotsContainer::ReadFromXMLWithAlgSelf(const XML::CXMLElement* element)
{
    if (element == nullptr)
        return -1;
    for (const auto& child : element->Children()) {
        if (child->IsName("EditorSlotControl")) {
            m_template.ReadFromSkinXML(child.get());
        } else if (child->IsName("InOutNodesData")) {
            for (const auto& node : child->Children()) {
                if (node->IsName("Image")) {
                    const char* type = node->GetAttribute("Type");
                    // A missing attribute reads as null, which strcmp cannot take; the empty
                    // string matches no type.
                    type = type != nullptr ? type : "";
                    MCBaseImage* target = std::strcmp(type, "InConnectionImage") == 0     ? &m_input_pin_image
                                          : std::strcmp(type, "OutConnectionImage") == 0  ? &m_output_pin_image
                                          : std::strcmp(type, "SideConnectionImage") == 0 ? &m_side_pin_image
                                                                                          : nullptr;
                    if (target != nullptr)
                        target->ReadFromXML(node.get());
                } else if (node->IsName("ControlRect")) {
                    XML::ReadFromXML_MURect(node.get(), m_chainer_pin_rect);
                }
            }
        } else if (child->IsName("Image")) {
            const char* type = child->GetAttribute("Type");
            if (type != nullptr && std::strcmp(type, "BackgroundImage") == 0)
                m_background.ReadFromXML(child.get());
        }
    }
    return 0;
}

// Places the chainer's own pins, so the view's rectangle and the skin's pin rectangle must be set
// before. Inputs start a quarter down the left side, outputs at the same height on the right, and
// side-chain pins run along the top, with an inset of 10 pixels from the edge.
void CArtist2SlotsContainer::FinishCreateSelf()
{
    const Rect& c = fDrawableRect;
    const Rect& p = m_chainer_pin_rect;
    const long q = (c.bottom - c.top) / 4;
    const long h = p.bottom - p.top, w = p.right - p.left;
    // With a view 600 wide and a pin from 0 to 10, x is 580 and the output pins cover 580 to 590,
    // ten pixels short of the right edge.
    const long x = (c.right - c.left) - p.right - 10 + p.left;
    for (size_t i = 0; i < m_chainer_inputs.size(); ++i) {
        // Rows step by twice the pin height: in a view 400 high with pins 10 high, they start at
        // 100, 120 and 140.
        const long row = q + 2 * h * static_cast<long>(i);
        m_chainer_inputs[i] = Artist2Pin::At(Rect(S(p.top + row), S(p.left + 10), S(p.bottom + row), S(p.right + 10)));
    }
    for (size_t i = 0; i < m_chainer_outputs.size(); ++i) {
        const long row = q + 2 * h * static_cast<long>(i);
        m_chainer_outputs[i] = Artist2Pin::At(Rect(S(p.top + row), S(p.left + x), S(p.bottom + row), S(p.right + x)));
    }
    const long n = static_cast<long>(m_chainer_side.size());
    // A horizontal position despite its name. Two pins 10 wide in a view 600 wide give 290, so the
    // pins start at 290 and 310.
    const long y = (c.right - c.left) / 2 - (n * w) / 2;
    for (size_t i = 0; i < m_chainer_side.size(); ++i) {
        const long at = y + 2 * w * static_cast<long>(i);
        m_chainer_side[i] = Artist2Pin::At(Rect(S(p.top + 10), S(p.left + at), S(p.bottom + 10), S(p.right + at)));
    }
}

// --- blocks and wires ---

std::unique_ptr<CArtist2SlotControl> CArtist2SlotsContainer::CreateArtistSlotControl(MTResContainerType* resources,
                                                                                     uint32_t flags, uint32_t slot)
{
    // No editor or no such slot gives null, which BuildSlotControls stores as an empty place.
    cPluginSlot* s = m_editor != nullptr ? m_editor->GetSlot(slot) : nullptr;
    return s != nullptr ? std::make_unique<CArtist2SlotControl>(resources, flags, s) : nullptr;
}

// Runs from drawing and from mouse presses and returns at once unless a rebuild is due. The old
// blocks go first, then each slot gets its place in the list, and the wires follow.
void CArtist2SlotsContainer::BuildSlotControls()
{
    if (!m_needs_rebuild)
        return;
    DeleteSlotControls();
    const uint32_t n = m_editor != nullptr ? m_editor->GetNumSlots() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        cPluginSlot* slot = m_editor->GetSlot(i);
        std::unique_ptr<CArtist2SlotControl> block;
        // A hidden utility slot gets no block. SourcePin then finds no pin for it, so wires from
        // it are not shown.
        if (slot != nullptr && slot->fHiddenUtility == 0)
            block = CreateArtistSlotControl(nullptr, 0, i);
        if (block) {
            block->InitSlotControl(m_template);
            // Only the position comes from the slot; the size stays the one InitSlotControl worked
            // out from the template and the pin count.
            block->MoveTo(MCPoint2D<short>(slot->fSlotRect.left, slot->fSlotRect.top));
        }
        // Null is stored too, so that a block's place in the list equals its slot index: with slot
        // 1 hidden, slot 2 still sits at place 2, where Block looks for it.
        m_controls.push_back(std::move(block));
    }
    // Must follow the loop: wire ends are copies of pin centres, so the blocks have to stand at
    // their final places, and a wire may start at a block later in the list.
    RebuildConnections();
    m_needs_rebuild = false;
}

// Finds the pin a wire starts at: a chainer input, a chainer side-chain input, or an output pin of
// a slot's block. Null for a negative or too large channel, or a slot without a block, and
// RebuildConnections then leaves that wire out.
const Artist2Pin* CArtist2SlotsContainer::SourcePin(int32_t source, int32_t channel) const
{
    if (channel < 0)
        return nullptr;
    const auto c = static_cast<size_t>(channel);
    if (source == kMainInputs)
        return c < m_chainer_inputs.size() ? &m_chainer_inputs[c] : nullptr;
    if (source == kSideInputs)
        return c < m_chainer_side.size() ? &m_chainer_side[c] : nullptr;
    const CArtist2SlotControl* block = source >= 0 ? Block(static_cast<size_t>(source)) : nullptr;
    if (block == nullptr)
        return nullptr;
    const auto& pins = block->GetOutputPins();
    return c < pins.size() ? &pins[c] : nullptr;
}

// Copies the inputs of slots and summers from the editor, then makes wires for those whose two
// ends have pins. A wire being drawn anew lives outside m_connections and survives this.
void CArtist2SlotsContainer::RebuildConnections()
{
    // The picked wire is an index into the list cleared next, so it would point at another wire or
    // past the end.
    if (m_picked_wire)
        m_picked_wire.reset();
    m_connections.clear();
    for (CArtist2SlotControl* block : GetBlocks())
        if (block && block->GetSlot() != nullptr)
            block->ArtistInputs() = block->GetSlot()->GetArtistInputs();
    for (size_t k = 0; k < m_chainer_outputs.size() && m_editor != nullptr; ++k) {
        // The wires into a chainer output are held as the inputs of a summer slot. They are kept
        // per output, because they are drawn to the chainer's pin and not to a block.
        const int32_t summer = m_editor->GetSlotIndexRelativeToSummer(static_cast<uint32_t>(k));
        cPluginSlot* slot = summer >= 0 ? m_editor->GetSlot(static_cast<uint32_t>(summer)) : nullptr;
        if (slot != nullptr)
            m_summer_inputs[k] = slot->GetArtistInputs();
    }
    for (size_t t = 0; t < m_controls.size(); ++t) {
        CArtist2SlotControl* block = Block(t);
        if (!block)
            continue;
        const std::vector<ArtistInput>& inputs = block->ArtistInputs();
        for (size_t j = 0; j < inputs.size(); ++j) {
            const ArtistInput& in = inputs[j];
            // -1 in either field marks an input with nothing connected. The input keeps its number
            // j all the same, since j selects the pin.
            if (in.fSource == -1 || in.fChannel == -1)
                continue;
            const Artist2Pin* from = SourcePin(in.fSource, in.fChannel);
            const Artist2Pin* to = block->GetInputOrSideChainPin(static_cast<uint32_t>(j));
            if (from == nullptr || to == nullptr)
                continue;
            Artist2Connection c;
            c.source = in.fSource;
            c.sourceChannel = in.fChannel;
            c.target = block->GetSlotIndex();
            c.targetInput = static_cast<int32_t>(j);
            c.start = from->centre;
            c.end = to->centre;
            c.colour = Artist2Connection::ColourOfChannel(in.fChannel);
            m_connections.push_back(c);
        }
    }
    // A chainer output can have several sources, and each source with a pin gets its own wire to
    // the same centre.
    for (size_t k = 0; k < m_summer_inputs.size(); ++k) {
        for (const ArtistInput& in : m_summer_inputs[k]) {
            if (in.fChannel == -1)
                continue;
            const Artist2Pin* from = SourcePin(in.fSource, in.fChannel);
            if (from == nullptr)
                continue;
            Artist2Connection c;
            c.source = in.fSource;
            c.sourceChannel = in.fChannel;
            c.target = kOutputs;
            // For a chainer output this is the output's number, not the entry in the summer's
            // list. ShowMoveMenu fills in the entry when such a wire is picked.
            c.targetInput = static_cast<int32_t>(k);
            c.start = from->centre;
            c.end = m_chainer_outputs[k].centre;
            c.colour = Artist2Connection::ColourOfChannel(in.fChannel);
            m_connections.push_back(c);
        }
    }
    // The new wires have full alpha, so the hover state must say "none". Otherwise MouseOverSelf
    // would see no change over the same block and leave them undimmed.
    m_hovered_slot = -1;
}

// The wire that follows the mouse: a new one if there is one, else the picked one. The pointer may
// lead into m_connections, so it must not be used after the wires are rebuilt.
Artist2Connection* CArtist2SlotsContainer::Pending() noexcept
{
    if (m_new_wire)
        return m_new_wire.get();
    if (m_picked_wire && *m_picked_wire < m_connections.size())
        return &m_connections[*m_picked_wire];
    return nullptr;
}

const Artist2Connection* CArtist2SlotsContainer::GetPendingConnection() const noexcept
{
    return const_cast<CArtist2SlotsContainer*>(this)->Pending();
}

// Puts a picked wire back where it was and forgets it; a new wire simply vanishes. Also called
// after a successful connection, to end the gesture.
void CArtist2SlotsContainer::CancelPendingConnection()
{
    if (Artist2Connection* picked = m_new_wire ? nullptr : Pending()) {
        if (picked->target == kOutputs && picked->targetInput >= 0 &&
            static_cast<size_t>(picked->targetInput) < m_chainer_outputs.size())
            picked->end = m_chainer_outputs[static_cast<size_t>(picked->targetInput)].centre;
        else
            picked->end = picked->savedEnd;
    }
    m_new_wire.reset();
    m_picked_wire.reset();
}

// Takes a point in content coordinates. Where blocks overlap, the one with the lowest slot index
// wins.
CArtist2SlotControl* CArtist2SlotsContainer::BlockAt(Point p) const
{
    for (CArtist2SlotControl* block : GetBlocks())
        if (block && block->GetDrawableRect().Contains(T(p.x), T(p.y)))
            return block;
    return nullptr;
}

// Takes off the view's corner and the scroll origin, the reverse of the two nested frames in
// drawing. With the view at 20 and the origin at -30, mouse x 150 is content x 160.
Point CArtist2SlotsContainer::ToContent(float x, float y) const
{
    const Point o = m_editor != nullptr ? m_editor->GetEditorOrigin() : Point();
    return Point(x - fDrawableRect.left - o.x, y - fDrawableRect.top - o.y);
}

bool CArtist2SlotsContainer::IsPointInsideSelf(float x, float y) const
{
    // In this mode the view takes no mouse, and the drawing stops after the background.
    if (m_editor != nullptr && m_editor->GetGraphMode() == 2)
        return false;
    return fDrawableRect.Contains(T(x), T(y));
}

bool CArtist2SlotsContainer::IsPointOverSlot(float x, float y) const { return BlockAt(ToContent(x, y)) != nullptr; }

bool CArtist2SlotsContainer::IsPointOverSlot(int16_t x, int16_t y) const
{
    return IsPointOverSlot(static_cast<float>(x), static_cast<float>(y));
}

int32_t CArtist2SlotsContainer::MouseDragSelf(MCEventData& event, int dx, int dy)
{
    // The float version negates dy again, so a positive integer dy moves the block down: 5 becomes
    // -5 here and 5 there.
    return MouseDragSelf(event, static_cast<float>(dx), static_cast<float>(-dy));
}

// --- mouse ---

int32_t CArtist2SlotsContainer::MouseOverSelf(MCEventData& event)
{
    // Cleared at each move, so the drawing scrolls only while the last mouse position was near an
    // edge and a wire was pending.
    m_edge_right = m_edge_bottom = m_edge_left = m_edge_top = false;
    const Point p = ToContent(event.m_x, event.m_y);
    if (Artist2Connection* pending = Pending()) {
        pending->end = p;
        // Measured from the view's corner and not in content coordinates, since scrolling depends
        // on the edges of the visible area.
        const float x = event.m_x - fDrawableRect.left, y = event.m_y - fDrawableRect.top;
        m_edge_right = x > fDrawableRect.Width() - kEdgeDistance;
        m_edge_bottom = y > fDrawableRect.Height() - kEdgeDistance;
        m_edge_left = x < kEdgeDistance;
        m_edge_top = y < kEdgeDistance;
    }
    const CArtist2SlotControl* block = BlockAt(p);
    const int32_t hovered = block != nullptr ? block->GetSlotIndex() : -1;
    // Recolouring is needed only when the hovered block changes.
    if (hovered == m_hovered_slot)
        return 0;
    m_hovered_slot = hovered;
    // Wires that neither start nor end at the hovered slot are dimmed; with no block hovered, they
    // all return to full alpha.
    for (Artist2Connection& c : m_connections)
        c.colour.a = hovered == -1 || c.source == hovered || c.target == hovered ? 255 : kDimmedAlpha;
    return 0;
}

// Asks the editor to make the pending wire end at the given input. False means there was nothing
// to connect; true does not tell whether the editor accepted the connection.
bool CArtist2SlotsContainer::ConnectPending(int32_t target, int32_t input)
{
    Artist2Connection* pending = Pending();
    if (pending == nullptr || m_editor == nullptr)
        return false;
    // Copied because the pointer leads into state that is replaced when wires are rebuilt, and the
    // values are needed across two editor calls.
    const Artist2Connection wire = *pending;
    // A wire that was already connected is released from its old end first, so it moves instead of
    // being doubled. For a chainer output the editor gets the summer entry and then the output;
    // for a slot, the input and then 0.
    if (wire.HasTarget())
        m_editor->DisconnectSlotInput(wire.target, wire.target == kOutputs ? wire.summerEntry : wire.targetInput,
                                      wire.target == kOutputs ? wire.targetInput : 0);
    m_editor->ConnectSlotPins(wire.source, wire.sourceChannel, target, input, wire.pairing != 0);
    SetNeedsUpdate();
    return true;
}

// Tries the gestures in a fixed order: third button for menus, double-click for slot windows, then
// wiring and dragging. What a plain press does depends on whether a wire is pending, because
// wiring takes two presses: one takes the wire, the next places it.
int32_t CArtist2SlotsContainer::MouseDownSelf(MCEventData& event)
{
    if (m_editor == nullptr || !fDrawableRect.Contains(event.m_x, event.m_y))
        return 0;
    const Point p = ToContent(event.m_x, event.m_y);
    // Kept because the menus opened from here appear at this point.
    m_mouse_point = p;
    // Must come before the hit test: blocks from before a change would otherwise be hit, or be
    // deleted after one was remembered.
    BuildSlotControls();
    CArtist2SlotControl* block = BlockAt(p);
    m_block_under_mouse = block;
    if (m_editor->GetGraphMode() == 2)
        return 0;
    const bool fourth = (event.m_modifiers & kFourthModifier) != 0;
    const bool slotView = m_editor->IsShowingSlotView();

    if (event.m_click_count != 2 && event.m_button == kThirdButton && !slotView) {
        // A wire in hand is put back before a menu can change the connections.
        CancelPendingConnection();
        if (block != nullptr) {
            const int32_t pin = block->FindInputPinAtPoint(p.x, p.y);
            if (pin < 0)
                m_editor->ShowSlotPopupMenu(static_cast<uint32_t>(block->GetSlotIndex()));
            else if (!fourth)
                ShowDisconnectMenu(block->GetSlotIndex(), pin);
            else
                ShowDisconnectAllMenu(block->GetSlotIndex(), pin);
        } else {
            int32_t output = -1;
            for (size_t k = 0; k < m_chainer_outputs.size() && output < 0; ++k)
                if (m_chainer_outputs[k].Contains(p.x, p.y))
                    output = static_cast<int32_t>(k);
            // Off the blocks, a chainer output pin gets the same two menus and any other place the
            // paste menu.
            if (output < 0)
                m_editor->ShowPasteMenu();
            else if (!fourth)
                ShowDisconnectMenu(kOutputs, output);
            else
                ShowDisconnectAllMenu(kOutputs, output);
        }
        event.m_handled = 1;
        return 0;
    }

    if (event.m_click_count == 2) {
        if (!slotView) {
            if (block != nullptr) {
                m_editor->SetSlotSelected(static_cast<uint32_t>(block->GetSlotIndex()), true);
                m_editor->ShowSlotGUI(static_cast<uint32_t>(block->GetSlotIndex()), true);
            }
        } else {
            const Point o = m_editor->GetEditorOrigin();
            // With a slot's view open, a double-click outside it closes it. Origin plus content
            // point is the mouse relative to this view's corner, so scrolling does not affect the
            // test.
            if (!m_editor->GetEmbeddedViewRect().Contains(T(o.x + p.x), T(o.y + p.y))) {
                const int32_t selected = m_editor->GetSelectedSlotIndex();
                if (selected >= 0) {
                    m_editor->SetSlotSelected(static_cast<uint32_t>(selected), false);
                    m_editor->ShowSlotGUI(static_cast<uint32_t>(selected), false);
                }
            }
        }
        return 0;
    }

    if (slotView || m_editor->GetGraphMode() != 0)
        return 0;
    Artist2Connection* pending = Pending();
    const bool pairingWhileDown = m_editor->GetPairingControlValue() == 0.0;
    // Both ends start at the mouse, so the wire has no length until the mouse moves. It has no
    // target yet, unlike a wire picked up from a pin.
    auto startWire = [&](int32_t source, int32_t channel, bool pairing) {
        m_new_wire = std::make_unique<Artist2Connection>();
        m_new_wire->source = source;
        m_new_wire->sourceChannel = channel;
        m_new_wire->start = m_new_wire->end = p;
        m_new_wire->colour = kNewWireColour;
        m_new_wire->pairing = pairing ? 1 : 0;
    };
    // With no wire in hand, a press on a block picks up the wire at an input pin, starts one at an
    // output pin, or begins a drag elsewhere.
    if (block != nullptr && pending == nullptr) {
        if (const Rect* pin = block->FindInputPinRectAtPoint(p.x, p.y)) {
            // A wire belongs to the pin if its end lies in the pin's rectangle; the first match is
            // taken. An input pin without a wire does nothing, not even start a drag.
            for (size_t i = 0; i < m_connections.size(); ++i)
                if (pin->Contains(T(m_connections[i].end.x), T(m_connections[i].end.y))) {
                    m_picked_wire = i;
                    // MouseOverSelf overwrites end while the wire follows the mouse, so the old
                    // end is kept for CancelPendingConnection.
                    m_connections[i].savedEnd = m_connections[i].end;
                    break;
                }
        } else if (const int32_t out = block->FindOutputPinAtPoint(p.x, p.y); out >= 0) {
            // With the pairing control at 0, the modifier turns pairing on for this wire; at
            // another value pairing is on and the modifier turns it off.
            startWire(block->GetSlotIndex(), out, pairingWhileDown ? fourth : !fourth);
        } else {
            m_slot_drag = true;
        }
        return 0;
    }
    if (block != nullptr) {
        const int32_t pin = block->FindInputPinAtPoint(p.x, p.y);
        // A press on the block but beside its input pins connects nothing; the cancel below then
        // ends the gesture either way.
        if (pin >= 0)
            ConnectPending(block->GetSlotIndex(), pin);
        CancelPendingConnection();
        event.m_handled = 1;
        return 0;
    }
    int32_t output = -1;
    for (size_t k = 0; k < m_chainer_outputs.size() && output < 0; ++k)
        if (m_chainer_outputs[k].Contains(p.x, p.y))
            output = static_cast<int32_t>(k);
    if (pending != nullptr) {
        // Off the blocks, a wire in hand can end only at a chainer output; a press anywhere else
        // drops it.
        if (output >= 0)
            ConnectPending(kOutputs, output);
        CancelPendingConnection();
        event.m_handled = 1;
        return 0;
    }
    if (output >= 0) {
        // Several wires can end at this pin, so a menu asks which one to take, unlike an input pin
        // of a block.
        ShowMoveMenu(static_cast<uint32_t>(output));
        event.m_handled = 1;
        return 0;
    }
    for (size_t c = 0; c < m_chainer_inputs.size(); ++c)
        if (m_chainer_inputs[c].Contains(p.x, p.y)) {
            // From the chainer's pins pairing is on unless the modifier is down, whatever the
            // pairing control says.
            startWire(kMainInputs, static_cast<int32_t>(c), !fourth);
            return 0;
        }
    for (size_t c = 0; c < m_chainer_side.size(); ++c)
        if (m_chainer_side[c].Contains(p.x, p.y)) {
            startWire(kSideInputs, static_cast<int32_t>(c), !fourth);
            return 0;
        }
    return 0;
}

// Moves the pressed block by the mouse step, held inside the limits, and takes its wire ends
// along. Positive dy means up, hence the sign change.
int32_t CArtist2SlotsContainer::MouseDragSelf(MCEventData&, float dx, float dy)
{
    if (!m_slot_drag || m_block_under_mouse == nullptr)
        return 0;
    CArtist2SlotControl* block = m_block_under_mouse;
    const Rect s = block->GetDrawableRect();
    const Rect a = GetLimitingRect();
    float vx = dx, vy = -dy;
    // The step is shortened so that the block stops at the limit: with its right edge at 190, a
    // limit of 200 and a step of 20, it moves 10. The right and bottom tests come second, so they
    // win when the block is larger than the area.
    if (s.left + vx < a.left)
        vx = static_cast<float>(a.left - s.left);
    if (s.right + vx > a.right)
        vx = static_cast<float>(a.right - s.right);
    if (s.top + vy < a.top)
        vy = static_cast<float>(a.top - s.top);
    if (s.bottom + vy > a.bottom)
        vy = static_cast<float>(a.bottom - s.bottom);
    // Block and wire ends move by the same whole pixels; with the fraction left in, the wires
    // would drift off their pins.
    const short mx = T(vx), my = T(vy);
    block->MoveTo(MCPoint2D<short>(S(s.left + mx), S(s.top + my)));
    const int32_t slot = block->GetSlotIndex();
    // Two separate tests, so a wire that has this slot at both ends moves as a whole.
    for (Artist2Connection& c : m_connections) {
        if (c.source == slot) {
            c.start.x += mx;
            c.start.y += my;
        }
        if (c.target == slot) {
            c.end.x += mx;
            c.end.y += my;
        }
    }
    if (m_editor != nullptr) {
        const Rect r = block->GetDrawableRect();
        m_editor->SlotBlockMoved(static_cast<uint32_t>(slot),
                                 Point((r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f));
    }
    return 0;
}

// Ends the drag and stores the new place in the slot, from where BuildSlotControls takes it at the
// next rebuild. A press on a block without any movement passes through here as well.
int32_t CArtist2SlotsContainer::MouseUpSelf(MCEventData&)
{
    if (!m_slot_drag)
        return 0;
    m_slot_drag = false;
    CArtist2SlotControl* block = m_block_under_mouse;
    if (block == nullptr || block->GetSlot() == nullptr)
        return 0;
    // Must be stored before the next call, which measures distances from the slots' rectangles and
    // not from the blocks.
    block->GetSlot()->fSlotRect = block->GetDrawableRect();
    ConnectToAdjacentSlot(static_cast<uint32_t>(block->GetSlotIndex()));
    return 0;
}

// Inserts a block dropped beside another one into the connections. A block that already has a wire
// is left alone, so rearranging a wired chain does not change it.
void CArtist2SlotsContainer::ConnectToAdjacentSlot(uint32_t slot)
{
    if (m_editor == nullptr)
        return;
    const auto s = static_cast<int32_t>(slot);
    for (const Artist2Connection& c : m_connections)
        if (c.source == s || c.target == s)
            return;
    const cPluginSlot* moved = m_editor->GetSlot(slot);
    if (moved == nullptr)
        return;
    const Rect& a = moved->fSlotRect;
    for (uint32_t t = 0; t < m_editor->GetNumSlots(); ++t) {
        const cPluginSlot* other = t != slot ? m_editor->GetSlot(t) : nullptr;
        if (other == nullptr)
            continue;
        const Rect& b = other->fSlotRect;
        // Neighbours need tops less than 20 pixels apart and a gap of 1 to 19 pixels; touching or
        // overlapping blocks do not count. With the moved block's right edge at 180 and the
        // other's left at 190, the gap is 10. The first match in slot order is taken, not the
        // nearest.
        const bool level = std::abs(b.top - a.top) < 20;
        const long gapRight = long{b.left} - a.right, gapLeft = long{a.left} - b.right;
        if (level && gapRight >= 1 && gapRight < 20) {
            // The flag tells the editor on which side the other slot lies: true when it is to the
            // right of the moved one, false when to the left.
            m_editor->InsertSlotIntoConnections(static_cast<int32_t>(t), s, true);
            SetNeedsUpdate();
            return;
        }
        if (level && gapLeft >= 1 && gapLeft < 20) {
            m_editor->InsertSlotIntoConnections(static_cast<int32_t>(t), s, false);
            SetNeedsUpdate();
            return;
        }
    }
}

// Shifts the output pins and the wires that end there by the change since the last call: from 40
// to 100 they move 60 to the right. Vertical scrolling leaves them in place.
void CArtist2SlotsContainer::FollowScroll(Point point)
{
    const short dx = T(point.x - m_scroll_point.x);
    for (Artist2Pin& pin : m_chainer_outputs)
        pin.Move(dx, 0);
    for (Artist2Connection& c : m_connections)
        if (c.target == kOutputs)
            c.end.x += dx;
    m_scroll_point = point;
}

// --- menus ---

std::string CArtist2SlotsContainer::SourceName(int32_t source, bool withIndex) const
{
    if (source == kMainInputs)
        return " Chainer's Input";
    if (source == kSideInputs)
        return " Chainer's SideChain";
    // A slot that is not there gives an empty name, so the menu line still appears with the rest
    // of its text.
    const cPluginSlot* slot =
        m_editor != nullptr && source >= 0 ? m_editor->GetSlot(static_cast<uint32_t>(source)) : nullptr;
    std::string name = slot != nullptr ? slot->GetPluginName().c_str() : "";
    if (withIndex)
        name += " - Slot " + std::to_string(source);
    return name;
}

// For a chainer output it offers the connected entries of its summer; for a slot, just the pressed
// input, if connected. Without such an entry the menu holds its heading alone.
void CArtist2SlotsContainer::ShowDisconnectMenu(int32_t target, int32_t index)
{
    Menu menu("Disconnect Menu");
    if (target == kOutputs) {
        const auto& inputs = m_summer_inputs[static_cast<size_t>(index)];
        // Unconnected entries are skipped but keep their numbers: with entries 0 and 2 connected,
        // the items carry 1 and 3, so the choice still leads to the right entry.
        for (size_t j = 0; j < inputs.size(); ++j)
            if (inputs[j].fChannel != -1)
                menu.Add("Disconnect Input From " + SourceName(inputs[j].fSource, true) + SideText(inputs[j].fChannel),
                         j + 1);
    } else if (const cPluginSlot* slot = m_editor->GetSlot(static_cast<uint32_t>(target))) {
        const auto& inputs = const_cast<cPluginSlot*>(slot)->GetArtistInputs();
        const auto i = static_cast<size_t>(index);
        if (i < inputs.size() && inputs[i].fSource != -1 && inputs[i].fChannel != -1)
            menu.Add("Disconnect input from " + SourceName(inputs[i].fSource, false) + SideText(inputs[i].fChannel),
                     i + 1);
    }
    const uint64_t chosen = menu.Show(m_gui != nullptr ? m_gui->GetPluginView() : nullptr, m_mouse_point);
    if (chosen == 0)
        return;
    // For a chainer output the two numbers are the summer entry and the output. For a slot both
    // are the pressed input, as its one item carries index plus one.
    m_editor->DisconnectSlotInput(target, static_cast<int32_t>(chosen - 1), index);
    SetNeedsUpdate();
}

void CArtist2SlotsContainer::ShowDisconnectAllMenu(int32_t target, int32_t index)
{
    Menu menu("Disconnect All");
    menu.Add("Disconnect All Inputs", 1);
    if (menu.Show(m_gui != nullptr ? m_gui->GetPluginView() : nullptr, m_mouse_point) != 1)
        return;
    if (target == kOutputs) {
        // Goes through all the chainer outputs, whichever one was pressed.
        for (size_t k = 0; k < m_summer_inputs.size(); ++k)
            for (size_t j = 0; j < m_summer_inputs[k].size(); ++j)
                if (m_summer_inputs[k][j].fChannel != -1)
                    m_editor->DisconnectSlotInput(kOutputs, static_cast<int32_t>(j), static_cast<int32_t>(k));
    } else if (cPluginSlot* slot = m_editor->GetSlot(static_cast<uint32_t>(target))) {
        // A copy, so that the loop does not depend on what the disconnecting does to the slot's
        // own list.
        const std::vector<ArtistInput> inputs = slot->GetArtistInputs();
        for (size_t j = 0; j < inputs.size(); ++j)
            if (inputs[j].fSource != -1)
                m_editor->DisconnectSlotInput(target, static_cast<int32_t>(j), index);
    }
    SetNeedsUpdate();
}

// Lets one of the wires at a chainer output be taken off it. The chosen wire becomes the picked
// one, follows the mouse, and the next press places or drops it.
void CArtist2SlotsContainer::ShowMoveMenu(uint32_t output)
{
    Menu menu("Move Connections Menu");
    const auto& inputs = m_summer_inputs[output];
    for (size_t j = 0; j < inputs.size(); ++j)
        if (inputs[j].fChannel != -1)
            menu.Add("Move Input From " + SourceName(inputs[j].fSource, true) + SideText(inputs[j].fChannel), j + 1);
    const uint64_t chosen = menu.Show(m_gui != nullptr ? m_gui->GetPluginView() : nullptr, m_mouse_point);
    if (chosen == 0)
        return;
    const auto entry = static_cast<uint32_t>(chosen - 1);
    int32_t source = -1, channel = -1;
    // The editor is asked for the entry's source, which then identifies the wire among those
    // drawn; if it has none, nothing is picked.
    if (!m_editor->GetSummerInput(output, entry, source, channel))
        return;
    for (size_t i = 0; i < m_connections.size(); ++i) {
        Artist2Connection& c = m_connections[i];
        if (c.source == source && c.sourceChannel == channel && c.target == kOutputs &&
            c.targetInput == static_cast<int32_t>(output)) {
            // The entry number is not known from the wire alone, yet ConnectPending needs it to
            // release the old connection.
            c.summerEntry = static_cast<int32_t>(entry);
            c.savedEnd = c.end;
            m_picked_wire = i;
            return;
        }
    }
}

// --- drawing ---

int CArtist2SlotsContainer::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // Blocks and wires must be up to date before they are drawn; this is also where a released set
    // comes back.
    BuildSlotControls();
    const Rect& v = fDrawableRect;
    const Point o = m_editor != nullptr ? m_editor->GetEditorOrigin() : Point();
    {
        // The view's frame clips everything it draws to its rectangle.
        mvGS::MCStGSFrameStructWriter view(writer, v);
        writer.DrawPNG(m_background.GetResID(), 0);
        // Leaves the whole method, so there is no edge scrolling in these states, and the code
        // further down may use m_editor without a test.
        if (m_editor == nullptr || m_editor->GetGraphMode() == 2 || m_editor->IsShowingSlotView())
            return 0;
        // Moves the drawing to the scroll origin, so blocks, pins and wires can be drawn in
        // content coordinates. The large far corner leaves the clipping to the view's frame.
        mvGS::MCStGSFrameStructWriter content(writer, Rect(T(o.y), T(o.x), 32767, 32767));
        for (CArtist2SlotControl* block : GetBlocks()) {
            if (!block)
                continue;
            mvGS::MCStGSFrameStructWriter frame(writer, block->GetDrawableRect());
            block->GetDrawInstructions(writer);
        }
        for (const Artist2Pin& pin : m_chainer_inputs)
            writer.DrawPNGScaled(m_input_pin_image.GetResID(), pin.rect, 0);
        for (const Artist2Pin& pin : m_chainer_outputs)
            writer.DrawPNGScaled(m_output_pin_image.GetResID(), pin.rect, 0);
        for (const Artist2Pin& pin : m_chainer_side)
            writer.DrawPNGScaled(m_side_pin_image.GetResID(), pin.rect, 0);
        // Wires come after blocks and pins, so they lie on top of them.
        if (m_editor->GetGraphMode() == 0) {
            std::vector<mvGS::MCGSLine> lines;
            for (size_t i = 0; i < m_connections.size(); ++i) {
                // The picked wire is left out here, as it is drawn on its own below, twice as
                // thick.
                if (m_picked_wire && *m_picked_wire == i)
                    continue;
                const Artist2Connection& c = m_connections[i];
                lines.push_back(
                    {MCPoint2D<short>(T(c.start.x), T(c.start.y)), MCPoint2D<short>(T(c.end.x), T(c.end.y)), c.colour});
            }
            if (!lines.empty())
                writer.DrawLines(lines.data(), lines.size(), 2.0f);
            if (const Artist2Connection* c = GetPendingConnection()) {
                const mvGS::MCGSLine line{MCPoint2D<short>(T(c->start.x), T(c->start.y)),
                                          MCPoint2D<short>(T(c->end.x), T(c->end.y)), c->colour};
                writer.DrawLines(&line, 1, 4.0f);
            }
        }
    }
    if (GetPendingConnection() != nullptr) {
        // Edge scrolling: the origin moves by a step towards each edge the
        // mouse is near, within the limits, and the wire's end follows.
        Point origin = o;
        const Rect a = GetLimitingRect();
        // Scrolling stops once the limit's edge has come into view: with a view 600 wide and a
        // limit of 1000, that is when the origin is below -400. To the left and top it stops once
        // the origin is above 0.
        if (v.Width() - a.right > origin.x)
            m_edge_right = false;
        if (v.Height() - a.bottom > origin.y)
            m_edge_bottom = false;
        if (origin.x > 0)
            m_edge_left = false;
        if (origin.y > 0)
            m_edge_top = false;
        Artist2Connection* pending = Pending();
        if (m_edge_right) {
            // The wire's end moves against the origin, because content position is mouse position
            // minus origin; without this the end would slide away from a resting mouse. One
            // drawing makes one step.
            origin.x -= kEdgeScrollStep;
            pending->end.x += kEdgeScrollStep;
        }
        if (m_edge_bottom) {
            origin.y -= kEdgeScrollStep;
            pending->end.y += kEdgeScrollStep;
        }
        if (m_edge_left) {
            origin.x += kEdgeScrollStep;
            pending->end.x -= kEdgeScrollStep;
        }
        if (m_edge_top) {
            origin.y += kEdgeScrollStep;
            pending->end.y -= kEdgeScrollStep;
        }
        // The editor is told only when a step was made, not at each drawing with a wire in hand.
        if (!(origin == o))
            m_editor->SetEditorOrigin(origin);
    }
    return 0;
}
