// The slot racks: the abstract rack's event routing, the chainer rack's
// geometry, drag and drop, drawing and skin XML, and the hideable rack.

#include "gui/CSlotsContainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// The last fifth of the animation is skipped.
constexpr double kSkipFrom = 1.2566370614359172;
// Release position meaning "no location". MouseUpSelf tests both coordinates for it, and such a
// release neither drops nor cancels a running drag.
constexpr int16_t kNoLocation = 32767;
// Pixels the mouse must be away from the press point, on at least one axis, before a drag starts
// while m_drag_tolerance is set.
constexpr int kToleranceStart = 10;
// Pixels by which IsRectOutside widens the rack on all four sides while m_drag_tolerance is set.
constexpr int kToleranceMargin = 30;

// Takes dx before dy although the rectangle's constructor takes top before left. Opposite edges
// get the same shift, so the size stays the same.
MURect<short> Moved(const MURect<short>& r, int dx, int dy)
{
    return MURect<short>(static_cast<short>(r.top + dy), static_cast<short>(r.left + dx),
                         static_cast<short>(r.bottom + dy), static_cast<short>(r.right + dx));
}

// A zero or negative width or height counts as empty. FinishCreateSelf uses this to tell that the
// skin gave no usable clipping area.
bool IsEmptyArea(const MURect<short>& r) { return r.left >= r.right || r.bottom <= r.top; }

// Null, empty text, text without leading digits, negative numbers and numbers above 65535 all give
// 0. Parsing stops at the first non-digit, so "12px" gives 12. Callers cast the result to int16_t,
// so 65526 becomes -10; that is the form in which WriteToXML stores a negative offset.
uint16_t ReadUnsigned16(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return v >= 0 && v <= 65535 ? static_cast<uint16_t>(v) : 0;
}

}  // namespace

// ---- the abstract rack ----

CBaseSlotsContainer::CBaseSlotsContainer(MTResContainerType* resources) noexcept : m_resources(resources) {}

CBaseSlotsContainer::~CBaseSlotsContainer() = default;

// The abstract rack has no control type of its own. BuildSlotControls skips a null result, so a
// rack that does not override this gets no controls.
std::unique_ptr<CBaseSlotControl> CBaseSlotsContainer::CreateSlotControl(MTResContainerType*, CBaseSlotsContainer*,
                                                                         MCSlotsContainerData*)
{
    return nullptr;
}

// The rack owns its controls, so raw pointers into m_controls dangle after this call. The chainer
// rack's override resets m_pressed first for that reason.
void CBaseSlotsContainer::DeleteSlotControls() { m_controls.clear(); }

// The point is stored before the event is passed on, so the first drag step is measured from the
// press and not from an older mouse position.
int32_t CBaseSlotsContainer::MouseDown(MCEventData& event)
{
    m_last_x = event.m_x;
    m_last_y = event.m_y;
    return MouseDownSelf(event);
}

// The step is the distance from the previous event, not from the press: a press at x 100 followed
// by drags to 104 and 107 gives dx 4, then 3. The stored point advances even when MouseDragSelf
// ignores the step.
int32_t CBaseSlotsContainer::MouseDrag(MCEventData& event)
{
    const int dx = event.m_x - m_last_x, dy = event.m_y - m_last_y;
    m_last_x = event.m_x;
    m_last_y = event.m_y;
    return MouseDragSelf(event, dx, dy);
}

int32_t CBaseSlotsContainer::MouseUp(MCEventData& event) { return MouseUpSelf(event); }

int32_t CBaseSlotsContainer::MouseOver(MCEventData& event)
{
    m_last_x = event.m_x;
    m_last_y = event.m_y;
    return MouseOverSelf(event);
}

// A touch takes the same path as a mouse press. m_touch_down_flag reads false while that press is
// being handled and true once it has returned.
int32_t CBaseSlotsContainer::TouchDown(MCEventData& event)
{
    m_touch_down_flag = false;
    const int32_t result = MouseDown(event);
    m_touch_down_flag = true;
    return result;
}

// Same pattern as TouchDown with its own flag: false during the release handling, true afterwards.
int32_t CBaseSlotsContainer::TouchUp(MCEventData& event)
{
    m_touch_up_flag = false;
    const int32_t result = MouseUp(event);
    m_touch_up_flag = true;
    return result;
}

// ---- the chainer rack ----

CSlotsContainer::CSlotsContainer(MTResContainerType* resources)
    : CBaseSlotsContainer(resources), m_background(resources), m_data(std::make_unique<MCSlotsContainerData>())
{}

// The controls must go here and not in the base class: they were created with a raw pointer to
// m_data, and members of this class are destroyed before those of the base, which holds
// m_controls. In a destructor the virtual call resolves to this class's own DeleteSlotControls.
CSlotsContainer::~CSlotsContainer()
{
    m_pressed = nullptr;
    DeleteSlotControls();
}

// A steady clock does not jump when the system time is set, so animation times stay correct. The
// value has no fixed origin; use it for differences.
uint64_t CSlotsContainer::NowMicroseconds() const
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Copies the configuration and gives the copy its own MCSlotsContainerData. Controls, the pressed
// slot and the state of a running drag are not carried over, so the copy has nothing to show until
// BuildSlotControls has run for it.
std::unique_ptr<CSlotsContainer> CSlotsContainer::Clone() const
{
    auto copy = std::make_unique<CSlotsContainer>(m_resources);
    copy->SetDrawableRect(fDrawableRect);
    copy->m_direction = m_direction;
    copy->m_clipping = m_clipping;
    copy->m_layout = m_layout;
    copy->m_image_mode = m_image_mode;
    copy->m_background = m_background;
    copy->m_method = m_method;
    copy->m_offset = m_offset;
    copy->m_gap = m_gap;
    copy->m_drag_tolerance = m_drag_tolerance;
    copy->m_clip_area = m_clip_area;
    copy->m_private_slot_control = m_private_slot_control;
    copy->m_data = std::make_unique<MCSlotsContainerData>(*m_data);
    return copy;
}

// Runs after the skin has been read, because the fallback needs the final drawable rectangle.
// WriteToXML leaves out a clipping area equal to that rectangle, and this step restores it.
void CSlotsContainer::FinishCreateSelf()
{
    if (IsEmptyArea(m_clip_area))
        m_clip_area = fDrawableRect;
    BuildSlotControls();
}

std::unique_ptr<CBaseSlotControl> CSlotsContainer::CreateSlotControl(MTResContainerType* resources,
                                                                     CBaseSlotsContainer* owner,
                                                                     MCSlotsContainerData* data)
{
    return std::make_unique<CSlotControl>(resources, owner, data);
}

// m_pressed points into m_controls, so it is reset before the controls are destroyed. Dropping the
// press flag as well keeps a later drag or release from acting on a press whose control is gone.
void CSlotsContainer::DeleteSlotControls()
{
    m_pressed = nullptr;
    m_press_flag = false;
    CBaseSlotsContainer::DeleteSlotControls();
}

// Throws away the controls and makes new ones from the records of m_data, so pointers to controls
// do not survive a call. RefreshIfIdle keeps it from running in the middle of a gesture.
void CSlotsContainer::BuildSlotControls()
{
    DeleteSlotControls();
    for (uint32_t k = 0; k < m_data->GetNumRecords(); ++k) {
        std::unique_ptr<CBaseSlotControl> control = CreateSlotControl(m_resources, this, m_data.get());
        if (control == nullptr)
            continue;
        if (auto* slot = dynamic_cast<CSlotControl*>(control.get())) {
            slot->SetImageMode(m_image_mode);
            // A copy for this slot: PrepareSlotTemplate may change it without the change reaching
            // the next slots or the layout that is written back to the skin.
            SlotControlLayout layout = m_layout;
            m_data->PrepareSlotTemplate(k, layout);
            slot->InitSlotControl(k, layout);
            // The ID encodes the position, so slot 3 gets 1003. GetBypassIdAtPoint hands it out
            // and FindSlotByBypassId turns it back into a position.
            if (CSlotBypass* bypass = slot->GetBypass())
                bypass->SetID(static_cast<int32_t>(1000 + k));
        }
        // The slot size comes from the first control in m_controls. For k = 0 the list is still
        // empty and the size reads 0, which does no harm because the offset of position 0 is 0
        // anyway.
        PlaceSlotControl(*control, k);
        if ((m_data->GetRecord(k)->fFlags & MCSlotsContainerItemData::kHoldsPlugin) == 0)
            control->AddState(CBaseSlotControl::kEmpty);
        m_controls.push_back(std::move(control));
    }
    // The drag picture is made once and survives later rebuilds. It uses the rack's unprepared
    // layout and kNoPosition because it stands for no fixed slot; a press gives it the name and
    // icon to show.
    if (m_dragged == nullptr) {
        m_dragged = std::make_unique<CDraggedSlotControl>(m_resources, nullptr, nullptr);
        m_dragged->InitSlotControl(CBaseSlotControl::kNoPosition, m_layout);
    }
}

// The CLastSlotControl is left out, so a point over it does not count as being over a slot.
bool CSlotsContainer::IsPointOverSlot(int16_t x, int16_t y) const
{
    for (const auto& c : m_controls)
        if (dynamic_cast<const CLastSlotControl*>(c.get()) == nullptr && c->IsPointInside(x, y))
            return true;
    return false;
}

// The last control is never touched, which is why a rack with fewer than two controls has nothing
// to do. A position that matches none of the others deselects them all.
void CSlotsContainer::SetSelectedSlot(uint32_t position)
{
    if (m_controls.size() < 2)
        return;
    for (size_t k = 0; k + 1 < m_controls.size(); ++k)
        m_controls[k]->SetSelected(k == position);
}

void CSlotsContainer::WriteToXML_PrivateSlotControlData(XML::CXMLElement* dom, pugi::xml_node* node) const
{
    if (dom != nullptr)
        dom->AddChild("WriteToXML_PrivateSlotControlData_not_implemented");
    if (node != nullptr && *node)
        node->append_child("WriteToXML_PrivateSlotControlData_not_implemented");
}

// id is written only when the result is true; otherwise the caller's value stays as it was.
bool CSlotsContainer::GetBypassIdAtPoint(int16_t x, int16_t y, int32_t& id) const
{
    for (const auto& c : m_controls)
        if (auto* slot = dynamic_cast<const CSlotControl*>(c.get()))
            if (slot->GetBypass() != nullptr && slot->GetBypass()->IsPointInside(x, y)) {
                id = slot->GetBypass()->GetID();
                return true;
            }
    return false;
}

// Compares the stored IDs instead of subtracting 1000, so an ID that no present bypass carries
// gives kNoPosition.
uint32_t CSlotsContainer::FindSlotByBypassId(int32_t id) const
{
    for (const auto& c : m_controls)
        if (auto* slot = dynamic_cast<const CSlotControl*>(c.get()))
            if (slot->GetBypass() != nullptr && slot->GetBypass()->GetID() == id)
                return slot->GetPosition();
    return CBaseSlotControl::kNoPosition;
}

// Empty slots are passed over even if they have a text control. text is set only when the result
// is true.
bool CSlotsContainer::FindSlotTextAtPoint(int16_t x, int16_t y, CSlotText*& text) const
{
    for (const auto& c : m_controls)
        if (auto* slot = dynamic_cast<const CSlotControl*>(c.get()))
            if ((slot->GetState() & CBaseSlotControl::kEmpty) == 0 && slot->GetNameText() != nullptr &&
                slot->GetNameText()->IsPointInside(x, y)) {
                text = slot->GetNameText();
                return true;
            }
    return false;
}

// While m_rebuild_blocked is set the changed mark stays in m_data, so the rebuild is postponed and
// not lost. The mark is cleared only after the new controls exist.
void CSlotsContainer::RebuildIfNeeded()
{
    if (m_data->IsChanged() && !m_rebuild_blocked) {
        BuildSlotControls();
        m_data->ClearChanged();
    }
}

// A rebuild destroys the control behind m_pressed and the controls an animation is moving, so it
// has to wait until no press, drag or animation is active.
void CSlotsContainer::RefreshIfIdle()
{
    if (!m_press_flag && !m_dragging && !m_animating && m_data->GetFlags() != 0)
        RebuildIfNeeded();
}

// ---- geometry ----

int CSlotsContainer::SlotWidth() const noexcept
{
    // The first control stands for all of them, so the grid works on slots of equal size. Without
    // controls the size is 0, which GetDropIndexAtPoint checks before it divides.
    return m_controls.empty() ? 0 : m_controls.front()->GetDrawableRect().Width();
}

int CSlotsContainer::SlotHeight() const noexcept
{
    return m_controls.empty() ? 0 : m_controls.front()->GetDrawableRect().Height();
}

int CSlotsContainer::GetSlotOffsetX(uint32_t position) const
{
    return SlotWidth() * static_cast<int>(m_direction == kRows ? position % kPerLine : position / kPerLine);
}

int CSlotsContainer::GetSlotOffsetY(uint32_t position) const
{
    return SlotHeight() * static_cast<int>(m_direction == kColumns ? position % kPerLine : position / kPerLine);
}

// The grid rectangle that drawing, highlighting and the animation use. It is in the same
// coordinates as fDrawableRect and includes m_offset.
CSlotsContainer::Rect CSlotsContainer::GetSlotRect(uint32_t position) const
{
    const int top = fDrawableRect.top + m_offset.y + GetSlotOffsetY(position);
    const int left = fDrawableRect.left + m_offset.x + GetSlotOffsetX(position);
    return Rect(static_cast<short>(top), static_cast<short>(left), static_cast<short>(top + SlotHeight()),
                static_cast<short>(left + SlotWidth()));
}

// Start position for a new control, built from the origin in the layout. The next drawing moves
// the control to GetSlotRect, which uses m_offset instead of that origin.
void CSlotsContainer::PlaceSlotControl(CBaseSlotControl& control, uint32_t position)
{
    const Rect& own = m_layout.m_control_rect;
    control.MoveTo(static_cast<short>(own.top + fDrawableRect.top + GetSlotOffsetY(position)),
                   static_cast<short>(own.left + fDrawableRect.left + GetSlotOffsetX(position)));
}

// Returns the position before which a drop would insert. The number of controls means "behind the
// last one" and is also the answer for a point outside the rack or for slots without a size; that
// early return also prevents a division by zero.
uint32_t CSlotsContainer::GetDropIndexAtPoint(Point point) const
{
    const uint32_t count = static_cast<uint32_t>(m_controls.size());
    const int w = SlotWidth(), h = SlotHeight();
    if (count == 0 || !ContainsPoint(point.x, point.y) || w <= 0 || h <= 0)
        return count;
    const int originX = fDrawableRect.left + m_offset.x, originY = fDrawableRect.top + m_offset.y;
    // Along the line: within the 8 of a line; across: which line.
    const bool columns = m_direction == kColumns;
    const int across = columns ? point.x - originX : point.y - originY;
    const int along = columns ? point.y - originY : point.x - originX;
    uint64_t index = across > 0 ? static_cast<uint64_t>(across / (columns ? w : h)) * kPerLine : count;
    if (along > 0)
        index += static_cast<uint64_t>(along / (columns ? h : w));
    return static_cast<uint32_t>(std::min<uint64_t>(index, count));
}

// Outside means completely beyond one edge; a picture that still overlaps or just touches the
// limit is inside. With the right edge at 400 and the margin of 30, a picture whose left is 430 is
// inside and one at 431 is outside.
bool CSlotsContainer::IsRectOutside(const Rect& r) const
{
    const int m = m_drag_tolerance ? kToleranceMargin : 0;
    return r.top > fDrawableRect.bottom + m || r.bottom < fDrawableRect.top - m || r.left > fDrawableRect.right + m ||
           r.right < fDrawableRect.left - m;
}

bool CSlotsContainer::IsRackFull() const { return m_data->GetNumRecords() == m_data->GetMaxSlotCount(); }

// The position equal to the number of records is allowed: it is the place behind the last one,
// where a drop appends.
bool CSlotsContainer::IsValidSlotIndex(uint32_t position) const { return position <= m_data->GetNumRecords(); }

// Keeps the spot that was grabbed under the mouse. If the slot was pressed 12 right of and 5 below
// its corner, a mouse at (200, 80) puts the picture's left at 188 and its top at 75. Without a
// drag picture the rectangle has no size.
CSlotsContainer::Rect CSlotsContainer::PictureRect(Point at) const noexcept
{
    const Rect& r = m_dragged != nullptr ? m_dragged->GetDrawableRect() : Rect();
    const int top = at.y - m_grab_offset.y, left = at.x - m_grab_offset.x;
    return Rect(static_cast<short>(top), static_cast<short>(left), static_cast<short>(top + r.Height()),
                static_cast<short>(left + r.Width()));
}

// Three ways to decide: by the rack named in the drop target when the host handles drops, by the
// picture's rectangle for kSlotPosition, else by the mouse point. MouseUpSelf makes the same
// decision again; change both together, or the highlight during the drag will not match the drop.
bool CSlotsContainer::IsDropOutside(Point mouse, const Rect& picture)
{
    if (m_data->IsDropHandledByHost()) {
        MCSlotsDropRecord target;
        m_data->GetDropTarget(target, picture);
        return !(target.m_rack_id != MCSlotsDropRecord::kNoRack && target.m_rack_id == m_data->GetRackId());
    }
    if (m_method == kSlotPosition)
        return IsRectOutside(picture);
    return !ContainsPoint(mouse.x, mouse.y);
}

// ---- press, drag and release ----

int32_t CSlotsContainer::MouseDownSelf(MCEventData& event)
{
    // Must come before the hit test: a rebuild replaces the controls, so m_pressed has to be
    // looked up in the new list.
    RefreshIfIdle();
    m_pressing = false;
    m_press_point = {event.m_x, event.m_y};
    m_press_time = NowMicroseconds();
    if (m_animating || !ContainsPoint(event.m_x, event.m_y))
        return 0;
    if (m_dragged != nullptr)
        m_dragged->ClearState(CBaseSlotControl::kCopyPicture | CBaseSlotControl::kMovePicture);
    CBaseSlotControl* hit = nullptr;
    for (const auto& c : m_controls)
        if (c->GetDrawableRect().Contains(event.m_x, event.m_y)) {
            hit = c.get();
            break;
        }
    if (hit != nullptr) {
        // Any button sets m_pressed, but only the first one sets the press flag, which both a drag
        // and the report of a click require.
        if (event.m_button == SlotEvent::kFirstButton)
            m_press_flag = true;
        m_pressed = hit;
        const MCSlotsContainerItemData* record = m_data->GetRecord(hit->GetPosition());
        auto* slot = dynamic_cast<CSlotControl*>(hit);
        // The drag picture takes the name and icon of the pressed slot now, since the drag may
        // begin with any of the next mouse moves. Empty slots and slots without a record leave it
        // as it is.
        if (m_dragged != nullptr && record != nullptr && (hit->GetState() & CBaseSlotControl::kEmpty) == 0) {
            if (m_dragged->GetNameText() != nullptr)
                m_dragged->GetNameText()->SetSlotDisplayName(record->fText.c_str());
            m_dragged->SetPluginIcon(slot != nullptr ? slot->GetPluginIcon() : nullptr);
        }
        m_grab_offset = {static_cast<int16_t>(event.m_x - hit->GetDrawableRect().left),
                         static_cast<int16_t>(event.m_y - hit->GetDrawableRect().top)};
        // Keeps GetDrawInstructions from rebuilding the controls if a drawing happens while the
        // control handles the press; otherwise hit could be destroyed during its own MouseDown.
        m_pressing = true;
        m_data->BeginGesture();
        hit->MouseDown(event);
        m_data->EndGesture();
    }
    m_pressing = false;
    // A control that handled the press itself, as a part inside the slot may do, ends it here:
    // neither a drag nor a click report follows.
    if (event.m_handled != 0)
        m_press_flag = false;
    return 0;
}

int32_t CSlotsContainer::MouseDragSelf(MCEventData& event, int dx, int dy)
{
    if ((dx == 0 && dy == 0) || !m_data->CanStartDrag(event))
        return 0;
    // Both distances must be below the limit for the step to be ignored: 9 right and 9 down is
    // still no drag, 10 on one axis is enough. Once the drag runs, the test no longer applies.
    if (m_drag_tolerance && !m_dragging && std::abs(event.m_x - m_press_point.x) < kToleranceStart &&
        std::abs(event.m_y - m_press_point.y) < kToleranceStart)
        return 0;
    // Stored before the next return because a running drag leaves there: all that later steps do
    // is update the point from which the drawing places the picture and finds the target.
    m_current_point = {event.m_x, event.m_y};
    if (m_animating || m_dragging)
        return 0;
    // Besides a first-button press on a draggable slot, the last step itself must be longer than
    // one pixel on some axis, so creeping one pixel per event does not start a drag.
    if (!ContainsPoint(event.m_x, event.m_y) || !m_press_flag || (std::abs(dx) <= 1 && std::abs(dy) <= 1) ||
        m_pressed == nullptr || !m_pressed->CanBeDragged())
        return 0;
    m_dragging = true;
    // The modifier is read once, when the drag starts; pressing or releasing it later does not
    // switch between copy and move. m_dragged needs no null check, since BuildSlotControls, which
    // fills m_controls, also creates it.
    if (SlotEvent::Has(event, SlotEvent::kFourthModifier)) {
        m_copy = true;
        m_pressed->AddState(CBaseSlotControl::kCopySource);
        m_dragged->AddState(CBaseSlotControl::kCopyPicture);
    } else {
        m_move = true;
        m_pressed->AddState(CBaseSlotControl::kMoveSource);
        m_dragged->AddState(CBaseSlotControl::kMovePicture);
    }
    const Rect picture = PictureRect(m_current_point);
    m_dragged->MoveTo(picture.top, picture.left);
    return 0;
}

int32_t CSlotsContainer::MouseOverSelf(MCEventData& event)
{
    m_current_point = {event.m_x, event.m_y};
    return 0;
}

int32_t CSlotsContainer::MouseUpSelf(MCEventData& event)
{
    // A release without a location leaves the press and the drag as they are and, during a drag,
    // asks for a new drawing. The drag goes on until a release with a real position arrives.
    if (event.m_x == kNoLocation && event.m_y == kNoLocation) {
        if (m_dragging)
            RequestRedraw();
        return 0;
    }
    const bool pressed = m_press_flag;
    if (!m_animating && m_press_flag) {
        // The release goes to all controls, not just the one under the mouse, so the pressed
        // control hears of it even if the mouse has left it.
        m_data->BeginGesture();
        for (const auto& c : m_controls)
            c->MouseUp(event);
        m_data->EndGesture();
    }
    m_press_flag = false;
    if (!m_dragging) {
        // A click of the first button; reported at the next drawing.
        if (pressed && m_pressed != nullptr && !m_animating)
            m_released = m_pressed->GetPosition();
        m_pressed = nullptr;
        return 0;
    }
    // Read here because m_pressed is reset at the end, while the animation and the data calls
    // still need the source position.
    const uint16_t source = m_pressed != nullptr ? m_pressed->GetPosition() : MCSlotsDropRecord::kNoPosition;
    const Point mouse{event.m_x, event.m_y};
    const Rect picture = PictureRect(mouse);
    m_target = MCSlotsDropRecord();
    m_data->GetDropTarget(m_target, picture);
    bool outside = false;
    if (m_data->IsDropHandledByHost())
        outside = !(m_target.m_rack_id != MCSlotsDropRecord::kNoRack && m_target.m_rack_id == m_data->GetRackId());
    else if (m_method == kSlotPosition)
        outside = IsRectOutside(picture);
    else
        outside = !ContainsPoint(mouse.x, mouse.y);

    // Outside the rack, a target with both a rack and a position gets the plug-in at once. The
    // animation that may follow then only moves the picture: m_copy and m_move are already
    // cleared, so PerformDrop finds nothing to do.
    if (outside) {
        m_drop_point = mouse;
        m_phase = 0.0;
        m_source = {m_data->GetRackId(), source};
        if (!m_data->IsDropHandledByHost()) {
            m_animating = true;
            m_animation_start_pending = true;
        }
        if (m_target.m_rack_id != MCSlotsDropRecord::kNoRack && m_target.m_position != MCSlotsDropRecord::kNoPosition) {
            if (m_copy) {
                m_data->DuplicatePlugin(m_source, m_target);
                m_copy = false;
                m_dragged->ClearState(CBaseSlotControl::kCopyPicture);
            } else if (m_move) {
                m_data->MovePlugin(m_source, m_target);
                m_move = false;
                m_dragged->ClearState(CBaseSlotControl::kMovePicture);
            }
        } else if (m_copy) {
            m_copy = false;
            // A copy dropped nowhere must leave its source alone. Without a source position, the
            // end of the animation puts kNoPosition into m_released and no release is reported.
            m_source.m_position = MCSlotsDropRecord::kNoPosition;
            if (m_pressed != nullptr)
                m_pressed->ClearState(CBaseSlotControl::kCopySource);
            m_data->SetChangedFlag();
        } else if (m_move) {
            m_data->BeginGesture();
            m_released = source;
        }
    } else {
        // Inside the rack, a copy needs a free place. A move needs a target that changes the
        // order: for slot 3, inserting before 3 or before 4 would leave it where it is, so both
        // are refused.
        const uint32_t target = GetDropIndexAtPoint(mouse);
        const bool valid = IsValidSlotIndex(target);
        bool proceeds = false;
        if (m_copy)
            proceeds = !IsRackFull() && valid;
        else if (m_move)
            proceeds = valid && target != source && target != source + 1u;
        // Nothing is moved or copied yet. The drop is only recorded here; PerformDrop carries it
        // out when the animation has ended, so m_copy or m_move must stay set until then.
        if (proceeds) {
            m_drop_point = mouse;
            m_phase = 0.0;
            m_source = {m_data->GetRackId(), source};
            m_target = {m_source.m_rack_id, static_cast<uint16_t>(target)};
            m_animating = true;
            m_animation_start_pending = true;
        } else {
            m_copy = m_move = false;
        }
        if (m_copy || !proceeds)
            m_data->EndGesture();
    }
    // The marks are removed while m_pressed is still valid. The move mark may stay after a drop
    // outside if KeepsMoveMarkOutside says so.
    if (m_pressed != nullptr) {
        if (!outside || !KeepsMoveMarkOutside())
            m_pressed->ClearState(CBaseSlotControl::kMoveSource);
        m_pressed->ClearState(CBaseSlotControl::kCopySource);
    }
    m_pressed = nullptr;
    RequestRedraw();
    m_dragging = false;
    return 0;
}

// A long touch counts as a press only when no drag, animation or pending drop exists; otherwise it
// would replace m_pressed and the grab offset in the middle of a gesture.
int32_t CSlotsContainer::TouchLongDown(MCEventData& event)
{
    if (!m_dragging && !m_animating && !m_copy && !m_move)
        return MouseDownSelf(event);
    return 0;
}

// ---- drawing ----

void CSlotsContainer::DrawSlot(mvGS::MCGraphicStreamBinaryWriter& writer, CBaseSlotControl& control)
{
    // Controls keep their rectangles in the rack's outer coordinates, while the frame is relative
    // to the rack: a slot at left 170 in a rack at left 50 is framed at 120. The frame object must
    // outlive the control's drawing.
    mvGS::MCStGSFrameStructWriter frame(writer,
                                        Moved(control.GetDrawableRect(), -fDrawableRect.left, -fDrawableRect.top));
    control.GetDrawInstructions(writer);
}

void CSlotsContainer::DrawBackground(mvGS::MCGraphicStreamBinaryWriter& writer, const Rect& clip)
{
    // The background comes before the clipping, so the clipping area limits the slots but not the
    // image.
    if (m_background.GetResID() != MCBaseImage::kNoImage)
        writer.DrawPNG(m_background.GetResID(), 0);
    if (m_clipping)
        writer.ClipRect(clip);
}

// Follows the drop rules of MouseUpSelf for a full rack and for the place directly behind the
// source. A target equal to the number of controls lights nothing, since no k reaches it.
bool CSlotsContainer::IsHighlighted(size_t k, uint32_t target, bool inside) const
{
    if (!m_dragging || !inside || m_pressed == nullptr || k != target)
        return false;
    if (m_copy && IsRackFull())
        return false;
    return !(m_move && target == m_pressed->GetPosition() + 1u);
}

void CSlotsContainer::ReportPendingRelease()
{
    if (m_released == MCSlotsDropRecord::kNoPosition)
        return;
    // Both fields are reset before SlotReleased, so a drawing started from within that call has
    // nothing left to report. Clearing the source position also keeps the end of an outside
    // animation from reporting the same slot again.
    const uint16_t released = m_released;
    m_released = MCSlotsDropRecord::kNoPosition;
    m_source.m_position = MCSlotsDropRecord::kNoPosition;
    if (!m_copy)
        m_data->SlotReleased(released);
    m_copy = false;
}

int CSlotsContainer::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    if (!m_pressing)
        RefreshIfIdle();
    // Relative to the rack: the origin is m_offset, and only the size is taken from m_clip_area.
    DrawBackground(writer, Rect(static_cast<short>(m_offset.y), static_cast<short>(m_offset.x),
                                static_cast<short>(m_offset.y + m_clip_area.Height()),
                                static_cast<short>(m_offset.x + m_clip_area.Width())));
    if (m_animating) {
        // The clock starts with the first drawing and not with the release, so a late redraw does
        // not cut off the beginning of the movement.
        if (m_animation_start_pending) {
            m_animation_start = NowMicroseconds();
            m_animation_start_pending = false;
        }
        UpdateSlotAnimation(writer);
    } else {
        bool inside = false;
        if (m_dragging)
            inside = !IsDropOutside(m_current_point, PictureRect(m_current_point));
        const uint32_t target = GetDropIndexAtPoint(m_current_point);
        bool highlighted = false;
        for (size_t k = 0; k < m_controls.size(); ++k) {
            CBaseSlotControl& c = *m_controls[k];
            const Rect r = GetSlotRect(static_cast<uint32_t>(k));
            // Every drawing puts the controls back on the grid, which also undoes shifts left over
            // from an animation.
            c.MoveTo(r.top, r.left);
            const bool lit = IsHighlighted(k, target, inside);
            highlighted = highlighted || lit;
            if (lit)
                c.AddState(CBaseSlotControl::kDropHighlight);
            else
                c.ClearState(CBaseSlotControl::kDropHighlight);
            // When the pressed slot is itself the drop target, it is drawn highlighted without its
            // move mark. The saved state brings the mark back for the next drawing.
            const uint16_t kept = c.GetState();
            if (lit && &c == m_pressed)
                c.ClearState(CBaseSlotControl::kMoveSource);
            DrawSlot(writer, c);
            c.SetState(kept);
        }
        // Drawn last so that the picture lies above the slots. It is highlighted only if one of
        // them is.
        if (m_dragging && m_dragged != nullptr) {
            const Rect picture = PictureRect(m_current_point);
            m_dragged->MoveTo(picture.top, picture.left);
            if (highlighted)
                m_dragged->AddState(CBaseSlotControl::kDropHighlight);
            else
                m_dragged->ClearState(CBaseSlotControl::kDropHighlight);
            DrawSlot(writer, *m_dragged);
        }
    }
    // Reported after the drawing, so changes that the report causes in the data cannot disturb the
    // loop over m_controls.
    ReportPendingRelease();
    return 0;
}

void CSlotsContainer::DrawAnimatedSlot(mvGS::MCGraphicStreamBinaryWriter& writer, uint32_t position, bool shift,
                                       int direction, double progress, CBaseSlotControl& control)
{
    Rect r = GetSlotRect(position);
    if (shift) {
        // Counts in whole slots, so the slot jumps instead of sliding. With direction 1, progress
        // 0.4 gives int(0.9) = 0 and the slot stays; from 0.5 on n is 1 and it is drawn one slot
        // further back.
        const int n = static_cast<int>(direction * progress + 0.5);
        if (n > 0)
            r = Moved(r, -GetSlotOffsetX(static_cast<uint32_t>(n)), -GetSlotOffsetY(static_cast<uint32_t>(n)));
    }
    control.MoveTo(r.top, r.left);
    DrawSlot(writer, control);
}

void CSlotsContainer::UpdateSlotAnimation(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    const double elapsedMs = static_cast<double>(NowMicroseconds() - m_animation_start) / 1000.0;
    // Maps the running time to an angle from 0 to a quarter turn; past four fifths it jumps to the
    // end.
    double t = elapsedMs / kAnimationMs * kHalfPi;
    if (t > kSkipFrom)
        t = kHalfPi;
    // Uses the angle of the previous drawing, so the first one shows progress 0. The fifth power
    // makes the movement fast at first and slow at the end: at half the angle, cos is 0.707, its
    // fifth power 0.177, and progress already 0.82.
    const double progress = 1.0 - std::pow(std::cos(m_phase), 5);
    m_phase = t;
    const bool ended = t >= kHalfPi;

    const uint32_t target = m_target.m_position;
    const uint32_t source = m_source.m_position;
    const bool sameRack = m_data->GetRackId() == m_target.m_rack_id;
    for (size_t k = 0; k < m_controls.size(); ++k) {
        const uint32_t p = static_cast<uint32_t>(k);
        if (m_copy) {
            DrawAnimatedSlot(writer, p, target != MCSlotsDropRecord::kNoPosition && p >= target, -1, progress,
                             *m_controls[k]);
        } else if (m_move && sameRack && target != MCSlotsDropRecord::kNoPosition) {
            // The moved slot is left out because the drag picture stands for it. Only slots
            // between source and target are marked to shift: moving 5 to 2 concerns 2, 3 and 4,
            // moving 2 to 6 concerns 3, 4 and 5.
            if (p == source)
                continue;
            if (target <= p && p < source)
                DrawAnimatedSlot(writer, p, true, -1, progress, *m_controls[k]);
            else if (source < p && p < target)
                DrawAnimatedSlot(writer, p, true, 1, progress, *m_controls[k]);
            else
                DrawAnimatedSlot(writer, p, false, 0, progress, *m_controls[k]);
        } else {
            DrawAnimatedSlot(writer, p, false, 0, progress, *m_controls[k]);
        }
    }
    if (m_dragged != nullptr) {
        const Rect from = PictureRect(m_drop_point);
        Rect to = from;
        if (target != MCSlotsDropRecord::kNoPosition) {
            // A move forward lands one place earlier, since taking the source out closes the gap:
            // moving 1 to target 4 ends in slot 3. Without a target position the picture stays
            // where it was dropped.
            const bool forward = m_move && source != MCSlotsDropRecord::kNoPosition && target > source;
            to = GetSlotRect(forward ? target - 1 : target);
        }
        const auto step = [progress](int a, int b) { return static_cast<short>(a + (b - a) * progress + 0.5); };
        m_dragged->MoveTo(step(from.top, to.top), step(from.left, to.left));
        DrawSlot(writer, *m_dragged);
    }
    // Requested even for the last step, so that one more drawing shows the rack at rest after the
    // drop.
    RequestRedraw();
    if (!ended)
        return;
    // Cleared before the drop, because RefreshIfIdle refuses to rebuild while an animation runs
    // and the changed data needs new controls. Without a target, the source goes to m_released and
    // is reported at the end of this same drawing.
    m_animating = false;
    if (target != MCSlotsDropRecord::kNoPosition) {
        PerformDrop();
    } else {
        m_released = static_cast<uint16_t>(source);
    }
}

// Each flag is cleared before the data call, so the drop is carried out once even if that call
// leads back here. With neither flag set nothing happens.
void CSlotsContainer::PerformDrop()
{
    if (m_copy) {
        m_copy = false;
        m_dragged->ClearState(CBaseSlotControl::kCopyPicture);
        m_data->DuplicatePlugin(m_source, m_target);
    } else if (m_move) {
        m_move = false;
        m_dragged->ClearState(CBaseSlotControl::kMovePicture);
        m_data->MovePlugin(m_source, m_target);
    }
}

// ---- skin XML ----

void CSlotsContainer::ReadChild(const char* name, const pugi::xml_node* node, const XML::CXMLElement* dom)
{
    // Callers pass either node or dom and null for the other. This lets the branches below read
    // attributes the same way from both kinds of tree; the null checks on the values cover a
    // missing attribute.
    const auto attribute = [&](const char* a) {
        return node != nullptr ? node->attribute(a).value() : dom->GetAttribute(a);
    };
    if (std::strcmp(name, "SlotControl") == 0) {
        if (node != nullptr)
            m_layout.ReadFromSkinXML(*node);
        else
            m_layout.ReadFromSkinXML(dom);
    } else if (std::strcmp(name, "SlotsOffsets") == 0) {
        m_offset = {static_cast<int16_t>(ReadUnsigned16(attribute("X"))),
                    static_cast<int16_t>(ReadUnsigned16(attribute("Y")))};
    } else if (std::strcmp(name, "SlotsGap") == 0) {
        m_gap = {static_cast<int16_t>(ReadUnsigned16(attribute("X"))),
                 static_cast<int16_t>(ReadUnsigned16(attribute("Y")))};
    } else if (std::strcmp(name, "Image") == 0) {
        const char* type = attribute("Type");
        if (type != nullptr && std::strcmp(type, "BackgroundImage") == 0) {
            if (node != nullptr)
                m_background.ReadFromXML(*node);
            else
                m_background.ReadFromXML(dom);
        }
    } else if (std::strcmp(name, "ClippingArea") == 0) {
        if (node != nullptr)
            PugiXML::ReadFromXML_MURect(*node, m_clip_area);
        else
            XML::ReadFromXML_MURect(dom, m_clip_area);
    } else if (std::strcmp(name, "PrivateSlotControl") == 0) {
        m_private_slot_control = true;
        ReadPrivateSlotControlData(dom, node);
    } else if (std::strcmp(name, "MethodForSlotInside") == 0) {
        // Any other value, or none, leaves the method as it was.
        const char* value = attribute("Value");
        if (value != nullptr && std::strcmp(value, "MousePosition") == 0)
            m_method = kMousePosition;
        else if (value != nullptr && std::strcmp(value, "SlotPosition") == 0)
            m_method = kSlotPosition;
    } else if (std::strcmp(name, "ControlRect") == 0) {
        // Read into a local first, so a failed read does not change the drawable rectangle.
        Rect r;
        if (node != nullptr ? PugiXML::ReadFromXML_MURect(*node, r) : XML::ReadFromXML_MURect(dom, r))
            SetDrawableRect(r);
    } else if (std::strcmp(name, "Direction") == 0) {
        const char* text = node != nullptr ? node->text().get() : dom->GetText();
        // "vertical" means that positions run downwards and a new column starts after kPerLine
        // slots. Unknown text keeps the current direction.
        if (std::strcmp(text, "vertical") == 0)
            m_direction = kColumns;
        else if (std::strcmp(text, "horizontal") == 0)
            m_direction = kRows;
    }
}

void CSlotsContainer::ReadFromXML(const pugi::xml_node& element)
{
    if (!element)
        return;
    // Elements are read in this fixed order and only the first of each name counts. Images are
    // looped over, since several may be present and ReadChild picks the one with the right type.
    // The other overload goes by document order instead, so there a later duplicate wins.
    for (const char* name : {"ControlRect", "Direction", "SlotControl", "SlotsOffsets", "SlotsGap", "ClippingArea",
                             "PrivateSlotControl", "MethodForSlotInside"})
        if (const pugi::xml_node n = element.child(name))
            ReadChild(name, &n, nullptr);
    for (const pugi::xml_node n : element.children("Image"))
        ReadChild("Image", &n, nullptr);
}

void CSlotsContainer::ReadFromXML(const XML::CXMLElement* element)
{
    if (element == nullptr)
        return;
    for (const auto& child : element->Children())
        ReadChild(child->GetName().c_str(), nullptr, child.get());
}

pugi::xml_node CSlotsContainer::WriteToXML(pugi::xml_node element)
{
    if (!element)
        return element;
    if (m_offset.x != 0 || m_offset.y != 0) {
        pugi::xml_node n = element.append_child("SlotsOffsets");
        // The cast through uint16_t writes a negative offset as a large number, -10 as 65526,
        // which ReadUnsigned16 accepts and the cast back to int16_t restores. A minus sign in the
        // text would be read as 0.
        n.append_attribute("X").set_value(static_cast<unsigned>(static_cast<uint16_t>(m_offset.x)));
        n.append_attribute("Y").set_value(static_cast<unsigned>(static_cast<uint16_t>(m_offset.y)));
    }
    element.append_child("MethodForSlotInside")
        .append_attribute("Value")
        .set_value(m_method == kSlotPosition ? "SlotPosition" : "MousePosition");
    WriteImageToXML(element, "BackgroundImage", m_background.GetResID());
    if (!(m_clip_area == fDrawableRect))
        PugiXML::WriteToXML_WURect(element, "ClippingArea", m_clip_area);
    // The first control is used only to reach the layout writer of its class; the data written is
    // the rack's own m_layout. Without controls no SlotControl element is written.
    if (!m_controls.empty())
        if (auto* first = dynamic_cast<const CSlotControl*>(m_controls.front().get()))
            first->WriteLayoutToSkinXML(m_layout, element.append_child("SlotControl"));
    if (m_private_slot_control) {
        pugi::xml_node n = element.append_child("PrivateSlotControl");
        WriteToXML_PrivateSlotControlData(nullptr, &n);
    }
    return element;
}

// Writes the same elements under the same conditions as the pugi version. A change to one has to
// be made in the other, or the two skin formats drift apart.
XML::CXMLElement* CSlotsContainer::WriteToXML(XML::CXMLElement* element)
{
    if (element == nullptr)
        return element;
    if (m_offset.x != 0 || m_offset.y != 0) {
        XML::CXMLElement* n = element->AddChild("SlotsOffsets");
        n->SetAttribute("X", static_cast<uint16_t>(m_offset.x));
        n->SetAttribute("Y", static_cast<uint16_t>(m_offset.y));
    }
    element->AddChild("MethodForSlotInside")
        ->SetAttribute("Value", m_method == kSlotPosition ? "SlotPosition" : "MousePosition");
    WriteImageToXML(element, "BackgroundImage", m_background.GetResID());
    if (!(m_clip_area == fDrawableRect))
        XML::WriteToXML_WURect(element, "ClippingArea", m_clip_area);
    if (!m_controls.empty())
        if (auto* first = dynamic_cast<const CSlotControl*>(m_controls.front().get()))
            first->WriteLayoutToSkinXML(m_layout, element->AddChild("SlotControl"));
    if (m_private_slot_control)
        WriteToXML_PrivateSlotControlData(element->AddChild("PrivateSlotControl"), nullptr);
    return element;
}

// ---- the hideable rack ----

int32_t CSlotsContainerHideable::MouseDownSelf(MCEventData& event)
{
    // A rack that is not drawable ignores the press, so no drag can start from it.
    return IsDrawable() ? CSlotsContainer::MouseDownSelf(event) : 0;
}

int32_t CSlotsContainerHideable::MouseDragSelf(MCEventData& event, int dx, int dy)
{
    return IsDrawable() ? CSlotsContainer::MouseDragSelf(event, dx, dy) : 0;
}

int32_t CSlotsContainerHideable::MouseOverSelf(MCEventData& event)
{
    return IsDrawable() ? CSlotsContainer::MouseOverSelf(event) : 0;
}

// Tests the controls' current rectangles instead of computing from the grid. A point over no
// control gives 0, unlike the base version, which returns the number of controls.
uint32_t CSlotsContainerHideable::GetDropIndexAtPoint(Point point) const
{
    for (const auto& c : m_controls)
        if (c->GetDrawableRect().Contains(point.x, point.y))
            return c->GetPosition();
    return 0;
}

// Fills row by row whatever m_direction says: position 9 is the second slot of the second row.
CSlotsContainer::Rect CSlotsContainerHideable::GetSlotRect(uint32_t position) const
{
    const int left = static_cast<int>(position % kPerLine) * SlotWidth() + fDrawableRect.left + m_offset.x;
    const int top = static_cast<int>(position / kPerLine) * SlotHeight() + fDrawableRect.top + m_offset.y;
    return Rect(static_cast<short>(top), static_cast<short>(left), static_cast<short>(top + SlotHeight()),
                static_cast<short>(left + SlotWidth()));
}

// Unlike the base version, this one has no animation: the drop is carried out before the method
// returns, and only the picture's rectangle decides whether it lies outside, whatever m_method is.
int32_t CSlotsContainerHideable::MouseUpSelf(MCEventData& event)
{
    if (!IsDrawable())
        return 0;
    const bool pressed = m_press_flag;
    m_press_flag = false;
    for (const auto& c : m_controls)
        c->MouseUp(event);
    if (!m_dragging) {
        if (pressed && m_pressed != nullptr)
            m_released = m_pressed->GetPosition();
        m_pressed = nullptr;
        return 0;
    }
    const uint16_t source = m_pressed != nullptr ? m_pressed->GetPosition() : MCSlotsDropRecord::kNoPosition;
    const Point mouse{event.m_x, event.m_y};
    const Rect picture = PictureRect(mouse);
    m_source = {m_data->GetRackId(), source};
    if (IsRectOutside(picture)) {
        m_drop_point = mouse;
        m_data->SlotReleased(source);
    } else {
        const uint32_t target = GetDropIndexAtPoint(mouse);
        const bool inRange = target <= m_data->GetNumRecords();
        m_target = {m_source.m_rack_id, static_cast<uint16_t>(target)};
        // Same conditions as in the base rack: a copy needs room, and a move must not target its
        // own place or the one directly behind it. A refused drop just ends the drag.
        if (m_copy && !IsRackFull() && inRange)
            m_data->DuplicatePlugin(m_source, m_target);
        else if (m_move && target != source && target != source + 1u && inRange)
            m_data->MovePlugin(m_source, m_target);
    }
    m_copy = m_move = false;
    if (m_pressed != nullptr)
        m_pressed->ClearState(CBaseSlotControl::kMoveSource | CBaseSlotControl::kCopySource);
    m_pressed = nullptr;
    m_dragging = false;
    return 0;
}

int CSlotsContainerHideable::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    if (!m_pressing)
        RefreshIfIdle();
    if (m_background.GetResID() != MCBaseImage::kNoImage)
        writer.DrawPNG(m_background.GetResID(), 0);
    // Clips without looking at m_clipping, and to the size of the drawable rectangle instead of
    // m_clip_area.
    writer.ClipRect(Rect(static_cast<short>(m_offset.y), static_cast<short>(m_offset.x),
                         static_cast<short>(m_offset.y + fDrawableRect.Height()),
                         static_cast<short>(m_offset.x + fDrawableRect.Width())));
    const bool inside = m_dragging && !IsRectOutside(PictureRect(m_current_point));
    const uint32_t target = GetDropIndexAtPoint(m_current_point);
    for (size_t k = 0; k < m_controls.size(); ++k) {
        CBaseSlotControl& c = *m_controls[k];
        const Rect r = GetSlotRect(static_cast<uint32_t>(k));
        c.MoveTo(r.top, r.left);
        bool lit = IsHighlighted(k, target, inside);
        // During a move the slot being dragged is not lit as its own target, although
        // IsHighlighted would allow it.
        if (m_move && &c == m_pressed)
            lit = false;
        if (lit)
            c.AddState(CBaseSlotControl::kDropHighlight);
        else
            c.ClearState(CBaseSlotControl::kDropHighlight);
        DrawSlot(writer, c);
    }
    if (m_dragging && m_dragged != nullptr) {
        const Rect picture = PictureRect(m_current_point);
        m_dragged->MoveTo(picture.top, picture.left);
        DrawSlot(writer, *m_dragged);
    }
    ReportPendingRelease();
    return 0;
}
