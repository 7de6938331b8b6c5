// The chainer window: its rack, the child's view placed in it, and the mouse,
// touch and key events and drawing it shares with the child in the selected slot.

#include "gui/MCDynamicChainerGUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui/CChainerSlotsContainerHost.h"
#include "platform/morvalib/MCTextControl.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Just the window with this name creates the rack and closes the children's windows. Other windows
// on the same chainer leave both alone.
constexpr const char* kPrimaryName = "Primary";
constexpr const char* kViewerRectElement = "PluginViewerRectOffset";
constexpr const char* kResizeInProgress = "ResizeInProgress";
constexpr const char* kRackElement = "SlotsContainer";
// Sent to the selected child when a press lands outside its view, and with each wheel event that
// finds a selected child.
constexpr uint32_t kGoHomeCode = MCFourCC("ghom");

// The framework's mouse location of an event (already 16-bit here).
int16_t MouseX(const PluginViewManager::MCEventData& e) { return e.m_x; }
int16_t MouseY(const PluginViewManager::MCEventData& e) { return e.m_y; }

// A float location truncated toward zero to 16 bits; NaN and far-away values clamp.
int16_t Truncated(float v)
{
    // Tested first because NaN passes through clamp unchanged and converting it to an integer is
    // undefined. Infinity gives 0 too, not the nearest limit.
    if (!std::isfinite(v))
        return 0;
    // Truncation goes toward zero, so -3.7 becomes -3 where floor would give -4. The clamp comes
    // before the cast: 40000.0 ends as 32767.
    const float t = std::trunc(v);
    return static_cast<int16_t>(std::clamp(t, -32768.0f, 32767.0f));
}

bool FirstButtonHeld(const PluginViewManager::MCEventData& e) { return e.m_buttons[0] != 0; }

// Holds the rack view lock for one scope, so it is released on each way out, an exception
// included. Copying is deleted because a second object would release the lock twice.
class RackViewHold {
public:
    explicit RackViewHold(DynamicChainerBaseAlg::ThreadMutex& lock) : m_lock(lock) { m_lock.obtain(); }
    ~RackViewHold() { m_lock.release(); }
    RackViewHold(const RackViewHold&) = delete;
    RackViewHold& operator=(const RackViewHold&) = delete;

private:
    DynamicChainerBaseAlg::ThreadMutex& m_lock;
};

// Switches the rack's idle refresh off for its lifetime.
class IdleRefreshOff {
public:
    // Accepts null and then does nothing. The previous setting is not remembered: the destructor
    // switches the refresh on whatever it was before, so do not nest two of these on one chainer.
    explicit IdleRefreshOff(DynamicChainerBaseAlg* alg) : m_alg(alg)
    {
        if (m_alg != nullptr)
            m_alg->SetIdleRefreshEnabled(false);
    }
    ~IdleRefreshOff()
    {
        if (m_alg != nullptr)
            m_alg->SetIdleRefreshEnabled(true);
    }
    IdleRefreshOff(const IdleRefreshOff&) = delete;
    IdleRefreshOff& operator=(const IdleRefreshOff&) = delete;

private:
    DynamicChainerBaseAlg* m_alg;
};

// The number of whole touch records a list holds, at most what it claims.
size_t TouchRecordsHeld(const Utils::MCStMemObj& data)
{
    // Besides catching an empty list, this keeps the subtraction below from wrapping, as the sizes
    // are unsigned.
    if (data.Data() == nullptr || data.Size() < MCDynamicChainerGUI::kTouchHeaderSize)
        return 0;
    uint32_t claimed = 0;
    std::memcpy(&claimed, data.Data(), sizeof claimed);
    // Whole-number division drops a record that is cut off at the end. A list that claims 10
    // records but has bytes for three and a half yields 3.
    const uint64_t held = (data.Size() - MCDynamicChainerGUI::kTouchHeaderSize) / MCDynamicChainerGUI::kTouchRecordSize;
    return static_cast<size_t>(std::min<uint64_t>(claimed, held));
}

// Does no range check: the index must be below TouchRecordsHeld. Callers copy through the pointer
// with memcpy and never read floats from it directly, so the buffer needs no particular alignment.
float* TouchRecord(Utils::MCStMemObj& data, size_t index)
{
    return reinterpret_cast<float*>(data.Data() + MCDynamicChainerGUI::kTouchHeaderSize +
                                    index * MCDynamicChainerGUI::kTouchRecordSize);
}

// Moves the x values (fields 2 and 4) by dx and the y values (3 and 5) by dy.
void ShiftTouches(Utils::MCStMemObj& data, size_t count, float dx, float dy)
{
    for (size_t i = 0; i < count; ++i) {
        // Worked on in a local copy and written back whole, so fields 0 and 1 return unchanged.
        float fields[MCDynamicChainerGUI::kTouchFloats];
        std::memcpy(fields, TouchRecord(data, i), sizeof fields);
        fields[2] += dx;
        fields[4] += dx;
        fields[3] += dy;
        fields[5] += dy;
        std::memcpy(TouchRecord(data, i), fields, sizeof fields);
    }
}

// The framework keeps its touches as {int64 id, int16 x, int16 y, uint32 phase}.
Utils::MCStMemObj FrameworkTouches(Utils::MCStMemObj& data, size_t count)
{
    Utils::MCStMemObj out;
    for (size_t i = 0; i < count; ++i) {
        float fields[MCDynamicChainerGUI::kTouchFloats];
        std::memcpy(fields, TouchRecord(data, i), sizeof fields);
        // The finite test sends NaN and infinity to id 0; an ordinary 5.0 becomes 5.
        const int64_t id = std::isfinite(fields[0]) ? static_cast<int64_t>(Truncated(fields[0])) : 0;
        const int16_t x = Truncated(fields[2]);
        const int16_t y = Truncated(fields[3]);
        // The range is checked before the cast because converting a negative or oversized float to
        // unsigned is undefined. 2.9 becomes 2, while -1.0, 16.0 and NaN become 0.
        const uint32_t phase =
            std::isfinite(fields[1]) && fields[1] >= 0.0f && fields[1] < 16.0f ? static_cast<uint32_t>(fields[1]) : 0;
        // Filled by offset, with the id at 0, x at 8, y at 10 and the phase at 12, so the 16 bytes
        // do not depend on how a struct would be padded.
        uint8_t record[16];
        std::memcpy(record, &id, 8);
        std::memcpy(record + 8, &x, 2);
        std::memcpy(record + 10, &y, 2);
        std::memcpy(record + 12, &phase, 4);
        // When the list cannot grow, the touches already added are kept and the rest are dropped.
        if (!out.Append(record, sizeof record))
            break;
    }
    return out;
}

// The chainer keeps its rack through a setter only its family may call.
struct RackRegistration : DynamicChainerBaseAlg {
    // Naming the member through the derived struct satisfies the protected access rule, and the
    // resulting member pointer works on any DynamicChainerBaseAlg. No RackRegistration object
    // exists, so the chainer must not be cast to one.
    static void Set(DynamicChainerBaseAlg& alg, MISlotsContainer* rack)
    {
        (alg.*&RackRegistration::SetSlotsContainer)(rack);
    }
};

// The window's rack draws in its own coordinates, inside a frame at its rectangle.
class CWindowSlotsContainer final : public CSlotsContainer {
public:
    using CSlotsContainer::CSlotsContainer;

    int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) override
    {
        // The frame object lives until after the return expression is evaluated, so everything the
        // rack writes falls inside it.
        mvGS::MCStGSFrameStructWriter frame(writer, GetDrawableRect());
        return CSlotsContainer::GetDrawInstructions(writer);
    }
};

// The old-style drawing call of a child that offers no draw instructions.
int32_t DrawOldStylePluginCallback(void* context)
{
    (void)context;  // every element of this system draws nothing that way
    return 0;
}

}  // namespace

MCDynamicChainerGUI::MCDynamicChainerGUI(MTResContainerType* resources, const char* name)
    : X_CStandardGUI_SubViews(resources, name)
{}

// Takes the rack's pointer back from the chainer while the rack still exists. The rack is a sub
// view, so the base class frees it after this body. A rack that another window registered is left
// in place.
MCDynamicChainerGUI::~MCDynamicChainerGUI()
{
    // While the algorithm itself is being destroyed it is no chainer any
    // more, and nothing is left to unregister from.
    if (DynamicChainerBaseAlg* alg = Chainer();
        alg != nullptr && m_rack != nullptr && alg->GetSlotsContainer() == static_cast<MISlotsContainer*>(m_rack))
        RackRegistration::Set(*alg, nullptr);
    m_plugin_viewer.reset();
}

int32_t MCDynamicChainerGUI::FinishCreate()
{
    X_CStandardGUI_SubViews::FinishCreate();
    // Until this line there is no viewer, which is why the methods that place and hide it check
    // for null.
    m_plugin_viewer = CreatePluginViewer();
    if (m_rack != nullptr)
        m_rack->FinishCreateSelf();
    return 0;
}

// Does nothing if the chainer already has a rack, if this window made one before, or if the window
// is not the primary one. This makes it harmless to read the same description twice.
void MCDynamicChainerGUI::CreateSlotsRack(const pugi::xml_node& element)
{
    DynamicChainerBaseAlg* alg = Chainer();
    if (alg == nullptr || m_rack != nullptr || alg->GetSlotsContainer() != nullptr || GetName() != kPrimaryName)
        return;
    auto rack = std::make_unique<CWindowSlotsContainer>(GetGUIResources());
    rack->ReadFromXML(element);
    MCSlotsContainerData* data = rack->GetContainerData();
    // The host and the slot limit are set before the rack is registered, so the chainer never gets
    // to see a rack without them.
    data->SetHost(CreateSlotsRackHost(*alg));
    data->SetMaxSlotCount(alg->GetNumSlots());
    // The plain pointer has to be taken before the move below empties the unique_ptr. From then on
    // the sub view list owns the rack.
    m_rack = rack.get();
    AddSubView(std::move(rack));
    RackRegistration::Set(*alg, m_rack);
}

void MCDynamicChainerGUI::RefreshSlotsRack()
{
    DynamicChainerBaseAlg* alg = Chainer();
    if (alg == nullptr || m_rack == nullptr || alg->GetSlotsContainer() != static_cast<MISlotsContainer*>(m_rack))
        return;
    // Does nothing until the window is registered as the primary one.
    alg->UpdateSlotsContainerState();
    // Marked after the update, so the next drawing or press also passes through
    // ReadRackRecordsIfChanged.
    m_rack->GetContainerData()->MarkChanged();
}

std::unique_ptr<MISlotsContainerHost> MCDynamicChainerGUI::CreateSlotsRackHost(DynamicChainerBaseAlg& chainer)
{
    return std::make_unique<CChainerSlotsContainerHost>(chainer, GetName().c_str());
}

std::unique_ptr<cPluginViewer> MCDynamicChainerGUI::CreatePluginViewer()
{
    // Starts hidden; PlacePluginViewer shows it once there is a rectangle for it.
    auto viewer = std::make_unique<cPluginViewer>();
    viewer->Hide();
    return viewer;
}

DynamicChainerBaseAlg* MCDynamicChainerGUI::Chainer() const
{
    // Looked up on each call and not cached, because the cast gives null for an algorithm that is
    // no chainer and for one whose chainer part is already destroyed.
    return dynamic_cast<DynamicChainerBaseAlg*>(GetAlgorithm());
}

uint32_t MCDynamicChainerGUI::SelectedSlotIndex() const
{
    DynamicChainerBaseAlg* alg = Chainer();
    if (alg == nullptr)
        return DynamicChainerBaseAlg::kNoSlot;
    const uint32_t index = alg->GetSelectedSlotIndex();
    // An index out of range is turned into kNoSlot, so callers need one comparison. Any other
    // result also proves that Chainer() is not null, and callers rely on this when they use it
    // unchecked.
    return alg->IsValidSlotIndex(index) ? index : DynamicChainerBaseAlg::kNoSlot;
}

CElementInstance* MCDynamicChainerGUI::SelectedElement() const
{
    const uint32_t index = SelectedSlotIndex();
    if (index == DynamicChainerBaseAlg::kNoSlot)
        return nullptr;
    cPluginSlot* slot = Chainer()->GetSlot(index);
    // Null stands for no selection, no slot or an empty slot alike; callers do not tell them
    // apart.
    return slot != nullptr ? slot->GetElement() : nullptr;
}

bool MCDynamicChainerGUI::IsInChildViewArea(int16_t x, int16_t y) const
{
    DynamicChainerBaseAlg* alg = Chainer();
    // This is the area the chainer reserves for a child, not the viewer's present rectangle. The
    // mouse handlers use the viewer to decide whether the child gets an event, and this area to
    // decide whether the rack and the framework are left out.
    return alg != nullptr && alg->GetCurrentPluginViewerRectOffset().Contains(x, y);
}

void MCDynamicChainerGUI::EnterChild(CElementInstance& element, MCEventData& event) const
{
    const Rect r = m_plugin_viewer->GetRect();
    // The vertical offset comes first. With the viewer at left 10 and top 80 the pair is {-80,
    // -10}, so the window point x 30, y 100 stands for x 20, y 20 in the child. The event is
    // changed in place, so each call needs a matching LeaveChild before the window reads the event
    // again.
    const int16_t offset[2] = {static_cast<int16_t>(-r.top), static_cast<int16_t>(-r.left)};
    element.TranslateEventToChild(&event, offset);
}

void MCDynamicChainerGUI::LeaveChild(CElementInstance& element, MCEventData& event) const
{
    const Rect r = m_plugin_viewer->GetRect();
    // The same negative pair as in EnterChild, not one with the signs turned:
    // TranslateEventFromChild does the undoing.
    const int16_t offset[2] = {static_cast<int16_t>(-r.top), static_cast<int16_t>(-r.left)};
    element.TranslateEventFromChild(&event, offset);
}

// ---- window life ----

void MCDynamicChainerGUI::Dispose()
{
    DynamicChainerBaseAlg* alg = Chainer();
    if (alg != nullptr && GetName() == kPrimaryName) {
        for (uint32_t i = 0; i < alg->GetNumSlots(); ++i) {
            cPluginSlot* slot = alg->GetSlot(i);
            if (slot == nullptr || slot->GetElement() == nullptr)
                continue;
            // The child's window is deactivated before its GUI is disposed, and the slot's
            // floating window state is changed last.
            slot->GetElement()->DeactivateWindow();
            slot->GetElement()->DisposeGUI();
            slot->SetFloatingWindowShowing(0, 1);
        }
        // Runs once, after the loop has closed the GUIs of the elements still in slots.
        alg->ReleasePendingElements();
    }
}

void MCDynamicChainerGUI::ActivateWindow(MSPluginView* view)
{
    X_CStandardGUI_SubViews::ActivateWindow(view);
    DynamicChainerBaseAlg* alg = Chainer();
    if (alg == nullptr)
        return;
    RefreshSlotsRack();
    const uint32_t index = SelectedSlotIndex();
    if (index != DynamicChainerBaseAlg::kNoSlot) {
        // Held over both the test and the docking calls, so the state that was tested is the state
        // that is changed. The block ends before the pending view below is handled, so the lock is
        // not held there.
        RackViewHold hold(alg->GetRackViewLock());
        cPluginSlot* slot = alg->GetSlot(index);
        if (slot != nullptr && alg->IsSlotChildViewEmbedded(index) && slot->IsFloatingWindowShowing(1) &&
            !slot->IsElementWindowOpen()) {
            slot->SetFloatingWindowDocked(1, 1);
            slot->SetFloatingWindowDocked(0, 0);
        }
    }
    // A negative value means that no slot is waiting. It is tested before the cast, which would
    // turn -1 into 4294967295.
    const int32_t waiting = alg->GetPendingNativeViewSlot();
    if (waiting >= 0)
        alg->HideAndDetachChildView(static_cast<uint32_t>(waiting));
}

void MCDynamicChainerGUI::DeactivateWindow()
{
    const uint32_t index = SelectedSlotIndex();
    if (index != DynamicChainerBaseAlg::kNoSlot) {
        cPluginSlot* slot = Chainer()->GetSlot(index);
        CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
        // The element test comes first because a non-null element implies a non-null slot, which
        // the rest of the condition uses. A child recorded on another screen is not touched.
        if (element != nullptr && slot->WindowRecord(0).fScreen == GetName() &&
            Chainer()->IsSlotChildViewEmbedded(index)) {
            // Raised just around the deactivation, so the child can tell this call from others by
            // the value, and lowered again straight after it.
            element->SetPluginValueBool(kResizeInProgress, true);
            element->DeactivateWindow();
            element->SetPluginValueBool(kResizeInProgress, false);
        }
    }
    X_CStandardGUI_SubViews::DeactivateWindow();
}

int32_t MCDynamicChainerGUI::GetViewRect(Rect* rect)
{
    // Asking for the view rectangle therefore also updates the floating windows, and it does so
    // before the base class has filled in the caller's rectangle.
    if (DynamicChainerBaseAlg* alg = Chainer())
        alg->UpdateFloatingWindowRects(rect);
    return X_CStandardGUI_SubViews::GetViewRect(rect);
}

int32_t MCDynamicChainerGUI::ReadGuiXML(const pugi::xml_node& root, bool withImages)
{
    const int32_t r = X_CStandardGUI_SubViews::ReadGuiXML(root, withImages);
    // The description's texts: labels and value texts of its controls; a
    // description read again replaces those of the one before.
    for (CDrawable* text : m_texts)
        RemoveSubView(text);
    // These are plain pointers to sub views that have just been removed, so none may stay in the
    // list.
    m_texts.clear();
    for (const pugi::xml_node& element : root.children(MCTextControl::kElement)) {
        auto text = std::make_unique<MCTextControl>(this);
        // A text that fails to read is dropped with its unique_ptr. For the others the sub view
        // list takes ownership and the pointer is kept for the next removal.
        if (text->ReadFromXMLWithAlg(element) == 0)
            m_texts.push_back(AddSubView(std::move(text)));
    }
    std::vector<Rect> offsets;
    for (const pugi::xml_node& node : root.children(kViewerRectElement)) {
        Rect rect;
        // An unreadable rectangle is skipped and leaves no gap: if the second of three fails, the
        // third gets index 1.
        if (PugiXML::ReadFromXML_MURect(node, rect))
            offsets.push_back(rect);
    }
    DynamicChainerBaseAlg* alg = Chainer();
    // With no readable rectangle the chainer keeps the offsets it had. The first one is selected
    // only after the new list was accepted.
    if (alg != nullptr && !offsets.empty() && alg->SetPluginViewerRectOffsets(offsets) == 0)
        alg->SelectPluginViewerRectOffset(0);
    if (const pugi::xml_node rack = root.child(kRackElement))
        CreateSlotsRack(rack);
    // The base class's result; texts and rectangles that were skipped do not change it.
    return r;
}

void MCDynamicChainerGUI::SetShowText(bool show)
{
    m_show_text = show;
    SetShowingText(show);
    DynamicChainerBaseAlg* alg = Chainer();
    if (alg == nullptr)
        return;
    // Only elements present now are told. One that is loaded later does not get the setting from
    // this call.
    for (uint32_t i = 0; i < alg->GetNumSlots(); ++i)
        if (cPluginSlot* slot = alg->GetSlot(i); slot != nullptr && slot->GetElement() != nullptr)
            slot->GetElement()->SetChildInfoStxt(show);
}

// ---- viewer placement ----

void MCDynamicChainerGUI::PlacePluginViewer(const Rect& rect)
{
    if (m_plugin_viewer == nullptr)
        return;
    m_plugin_viewer->SetRect(rect);
    m_plugin_viewer->Show();
}

void MCDynamicChainerGUI::HidePluginViewer()
{
    if (m_plugin_viewer != nullptr)
        m_plugin_viewer->Hide();
}

void MCDynamicChainerGUI::SetSlotsContainerShown(bool shown)
{
    DynamicChainerBaseAlg* alg = Chainer();
    // Casts across from the rack interface to the drawable, giving null for no rack or for one
    // that cannot be drawn. It works on the rack registered with the chainer, which need not be
    // this window's m_rack.
    auto* rack = alg != nullptr ? dynamic_cast<CDrawable*>(alg->GetSlotsContainer()) : nullptr;
    if (rack == nullptr)
        return;
    if (shown)
        rack->Show();
    else
        rack->Hide();
}

MCDynamicChainerGUI::Rect MCDynamicChainerGUI::GetPluginViewerRect()
{
    if (!IsViewerShown())
        return Rect();
    Rect view;
    GetViewRect(&view);
    DynamicChainerBaseAlg* alg = Chainer();
    // The child's space starts where the chainer's own view ends. With a window from 0 to 600 and
    // a chainer bottom of 120, it covers 120 to 600 at full width.
    const short top = alg != nullptr ? alg->GetChainerViewRect().bottom : view.top;
    return Rect(top, view.left, view.bottom, view.right);
}

// ---- mouse ----

int32_t MCDynamicChainerGUI::MouseDownSelf(MCEventData& event)
{
    // Borrowed for the time of the event, so that OnRightClickOutsideSlots can mark it as handled.
    m_current_event = &event;
    int32_t result = 0;
    const int16_t x = MouseX(event);
    const int16_t y = MouseY(event);
    // Later moves and the release are routed by this point and not by where the mouse has got to,
    // so it is stored for each press.
    m_press_location[0] = x;
    m_press_location[1] = y;
    bool insideArea = false;
    if (!IsViewerShown()) {
        if (event.m_button == 0 && !IsMouseOverSlot(x, y))
            OnClickOutsideSlots();
    } else if (const uint32_t index = SelectedSlotIndex();
               index != DynamicChainerBaseAlg::kNoSlot && Chainer()->IsSlotChildViewEmbedded(index)) {
        insideArea = IsInChildViewArea(x, y);
        cPluginSlot* slot = Chainer()->GetSlot(index);
        CElementInstance* element = slot->GetElement();
        if (element != nullptr) {
            // A press beside the viewer is not passed on as a mouse event; the child just gets the
            // code.
            if (!m_plugin_viewer->IsPointInside(x, y)) {
                element->SetPluginInfoBool(kGoHomeCode, true, 0);
            } else {
                EnterChild(*element, event);
                // A closed child window gets no press, but the translation is still undone below,
                // so the event leaves this block in window coordinates.
                if (slot->IsElementWindowOpen())
                    result = element->DoMouseDown(&event);
                LeaveChild(*element, event);
            }
        }
    }
    // A press in the reserved area ends here even if the child did not take it, so it cannot also
    // start a drag in the rack.
    if (insideArea)
        return result;
    // Button 1 beside the slots counts both as a click outside them and as a right click, in that
    // order.
    if (event.m_button == 1 && !IsMouseOverSlot(x, y)) {
        OnClickOutsideSlots();
        OnRightClickOutsideSlots(x, y);
    }
    // Stays in force up to the return, so it covers the handling of the press by the rack and by
    // the framework.
    IdleRefreshOff off(Chainer());
    // A press before the next drawing finds the rack's records as they are now.
    ReadRackRecordsIfChanged();
    if (IsRackShown())
        m_rack->MouseDown(event);
    return X_CStandardGUI_SubViews::MouseDownSelf(event);
}

int32_t MCDynamicChainerGUI::MouseMoveSelf(MCEventData& event)
{
    m_current_event = &event;
    int32_t result = 0;
    const uint32_t index = SelectedSlotIndex();
    if (IsViewerShown() && index != DynamicChainerBaseAlg::kNoSlot && Chainer()->IsSlotChildViewEmbedded(index)) {
        // While the button is held, the press point decides who gets the move. A drag begun in the
        // child keeps going to it after leaving the viewer, and one begun in the rack does not
        // enter the child. The event itself still carries the present position.
        const bool held = FirstButtonHeld(event);
        const int16_t tx = held ? Truncated(m_press_location[0]) : MouseX(event);
        const int16_t ty = held ? Truncated(m_press_location[1]) : MouseY(event);
        cPluginSlot* slot = Chainer()->GetSlot(index);
        CElementInstance* element = slot->GetElement();
        if (m_plugin_viewer->IsPointInside(tx, ty) && element != nullptr) {
            EnterChild(*element, event);
            // The special result tells the caller that the move was meant for a child whose window
            // is closed.
            result = slot->IsElementWindowOpen() ? element->DoMouseMove(&event) : kChildWindowClosed;
            LeaveChild(*element, event);
        }
        // The same idea for the reserved area: with a click count of 0 the present position
        // counts, otherwise the point where the button went down. A drag that started there is
        // kept from the rack wherever it goes.
        const int16_t ox = event.m_click_count == 0 ? MouseX(event) : Truncated(event.m_mouse_down[0]);
        const int16_t oy = event.m_click_count == 0 ? MouseY(event) : Truncated(event.m_mouse_down[1]);
        if (IsInChildViewArea(ox, oy))
            return result;
    }
    if (IsRackShown()) {
        if (FirstButtonHeld(event))
            m_rack->MouseDrag(event);
        else
            m_rack->MouseOver(event);
    }
    // The base's result is dropped; what the caller gets is the child's answer, or 0 if the child
    // was not asked.
    X_CStandardGUI_SubViews::MouseMoveSelf(event);
    return result;
}

int32_t MCDynamicChainerGUI::MouseUpSelf(MCEventData& event)
{
    m_current_event = &event;
    const uint32_t index = SelectedSlotIndex();
    if (IsViewerShown() && index != DynamicChainerBaseAlg::kNoSlot) {
        const bool insideArea = IsInChildViewArea(Truncated(event.m_mouse_down[0]), Truncated(event.m_mouse_down[1]));
        // The released button is the first one while a press is being ended.
        const bool held = event.m_button == 0 || FirstButtonHeld(event);
        const int16_t tx = held ? Truncated(m_press_location[0]) : MouseX(event);
        const int16_t ty = held ? Truncated(m_press_location[1]) : MouseY(event);
        cPluginSlot* slot = Chainer()->GetSlot(index);
        CElementInstance* element = slot->GetElement();
        const bool embedded = Chainer()->IsSlotChildViewEmbedded(index);
        // The child gets the release when the press began over its viewer, even if the mouse has
        // since left it, so that it can end its own drag.
        if (element != nullptr && m_plugin_viewer->IsPointInside(tx, ty) && slot->IsElementWindowOpen() && embedded) {
            EnterChild(*element, event);
            const int32_t result = element->DoMouseUp(&event);
            LeaveChild(*element, event);
            // The area can be smaller than the viewer. If the press began outside the area, the
            // rack and the framework saw it too and need the release as well.
            if (!insideArea)
                FrameworkMouseUp(event);
            return result;
        }
        // Without an embedded view MouseDownSelf kept nothing from the rack, so the release must
        // go there wherever the press began.
        if (!embedded) {
            FrameworkMouseUp(event);
            return 0;
        }
        // The press in this area was never shown to the rack or the framework, so its release is
        // withheld too.
        if (insideArea)
            return 0;
    }
    FrameworkMouseUp(event);
    return 0;
}

void MCDynamicChainerGUI::FrameworkMouseUp(MCEventData& event)
{
    // The rack comes before the framework, in the same order as for presses and moves.
    if (IsRackShown())
        m_rack->MouseUp(event);
    X_CStandardGUI_SubViews::MouseUpSelf(event);
}

int32_t MCDynamicChainerGUI::MouseWheelSelf(MCEventData& event)
{
    m_current_event = &event;
    int32_t result = 0;
    const uint32_t index = SelectedSlotIndex();
    CElementInstance* element = SelectedElement();
    if (element != nullptr)
        element->SetPluginInfoBool(kGoHomeCode, true, 0);
    if (IsViewerShown() && element != nullptr && Chainer()->IsSlotChildViewEmbedded(index)) {
        const int16_t x = MouseX(event);
        const int16_t y = MouseY(event);
        // A wheel event has no press to follow, so the present position alone decides whether the
        // child gets it.
        if (m_plugin_viewer->IsPointInside(x, y) && Chainer()->GetSlot(index)->IsElementWindowOpen()) {
            EnterChild(*element, event);
            result = element->DoMouseWheel(&event);
            LeaveChild(*element, event);
        }
        // Within the reserved area the wheel stops here, even when the child's window is closed.
        if (IsInChildViewArea(x, y))
            return result;
    }
    X_CStandardGUI_SubViews::MouseWheelSelf(event);
    return result;
}

bool MCDynamicChainerGUI::OnRightClickOutsideSlots(int16_t x, int16_t y)
{
    if (DynamicChainerBaseAlg* alg = Chainer())
        alg->OnRightClickOutsideRack(x, y);
    // The pointer is null if no event has come in yet, so a call from elsewhere does not fail
    // here.
    if (m_current_event != nullptr)
        m_current_event->m_handled = 1;
    MarkCurrentEventHandled();
    return false;
}

bool MCDynamicChainerGUI::IsMouseOverSlot(int16_t x, int16_t y)
{
    DynamicChainerBaseAlg* alg = Chainer();
    if (alg == nullptr || alg->GetSlotsContainer() == nullptr)
        return false;
    // A registered rack that is not a CBaseSlotsContainer cannot be asked, and the point then
    // counts as not over a slot.
    const auto* rack = dynamic_cast<const CBaseSlotsContainer*>(alg->GetSlotsContainer());
    return rack != nullptr && rack->IsPointOverSlot(x, y);
}

// ---- touch ----

int32_t MCDynamicChainerGUI::DoTouch(MCStMemObj& data, bool& handled)
{
    m_current_event = &GetCurrentEvent();
    handled = false;
    // A list claiming more records than it holds is read only as far as it goes.
    const size_t count = TouchRecordsHeld(data);
    int32_t result = 0;
    CElementInstance* element = SelectedElement();
    if (IsViewerShown() && SelectedSlotIndex() != DynamicChainerBaseAlg::kNoSlot && element != nullptr) {
        // Copied before the child runs, so the shift back uses the same numbers even if the child
        // moves the viewer.
        const Rect r = m_plugin_viewer->GetRect();
        // With the viewer at left 100 and top 50, a touch at 130, 70 reaches the child as 30, 20
        // and is back at 130, 70 afterwards.
        ShiftTouches(data, count, -static_cast<float>(r.left), -static_cast<float>(r.top));
        result = element->DoTouch(data, handled);
        // The child may have resized the list; shift back only what is still there.
        ShiftTouches(data, std::min(count, TouchRecordsHeld(data)), static_cast<float>(r.left),
                     static_cast<float>(r.top));
    }
    IdleRefreshOff off(Chainer());
    // The framework gets its own list in its own format, so its handling cannot change the
    // caller's data. The count is checked again because the child may have shortened the list.
    Utils::MCStMemObj own = FrameworkTouches(data, std::min(count, TouchRecordsHeld(data)));
    bool frameworkHandled = false;
    X_CStandardGUI_SubViews::DoTouch(own, frameworkHandled);
    // Either side may claim the touch, whereas the returned result is the child's alone.
    handled = handled || frameworkHandled;
    return result;
}

// ---- keys ----

int32_t MCDynamicChainerGUI::DoKey(MCEventData* event, bool& handled)
{
    handled = false;
    if (event == nullptr)
        return kGuiBadArgument;
    // The framework sees the key first, but its claim is thrown away on the next line: whether the
    // key counts as handled is decided further down.
    X_CStandardGUI_SubViews::DoKey(event, handled);
    handled = false;
    m_current_event = event;
    DynamicChainerBaseAlg* alg = Chainer();
    const int32_t result = alg != nullptr ? alg->OnWindowKeyDown(*event) : 0;
    // Shift with no key code is left unhandled and is not sent to the child, though the chainer
    // has already seen it.
    if (event->m_key_code == 0 && (event->m_modifiers & MCEventData::kShift) != 0)
        return result;
    // The child gets the key only while no control of the window itself is selected. Its result
    // then replaces the chainer's.
    if (IsViewerShown() && GetFrameworkSelectedControllers() == 0)
        return ForwardKeyEventToChild(event, handled, kKeyDown);
    // Without a child to ask, the key is claimed for the window.
    handled = true;
    return result;
}

int32_t MCDynamicChainerGUI::DoKeyUp(MCEventData* event, bool& handled)
{
    handled = false;
    if (event == nullptr)
        return kGuiBadArgument;
    m_current_event = event;
    if (event->m_key_code == 0 && (event->m_modifiers & MCEventData::kShift) != 0)
        return 0;
    if (IsViewerShown() && GetFrameworkSelectedControllers() == 0) {
        X_CStandardGUI_SubViews::DoKey(event, handled);
        handled = false;
        return ForwardKeyEventToChild(event, handled, kKeyUp);
    }
    return X_CStandardGUI_SubViews::DoKeyUp(event, handled);
}

int32_t MCDynamicChainerGUI::ForwardKeyEventToChild(MCEventData* event, bool& handled, int32_t kind)
{
    CElementInstance* element = SelectedElement();
    if (element == nullptr || event == nullptr)
        return 0;
    int32_t result = 0;
    EnterChild(*element, *event);
    uint64_t selected = 0;
    // Starts at 0 and the return value is not checked, so a child that leaves it alone counts as
    // having nothing selected. It then gets no key, and handled stays as the caller set it.
    element->GetChildInfoSelc(&selected);
    if (selected != 0)
        result = kind == kKeyDown ? element->DoKeyDown(event, handled) : element->DoKeyUp(event, handled);
    LeaveChild(*element, *event);
    return result;
}

// ---- selection and menus ----

int32_t MCDynamicChainerGUI::GetSelectedController()
{
    // Stays -1 when there is no child, when the viewer is hidden, or when the child does not write
    // a value.
    int32_t controller = -1;
    if (CElementInstance* element = SelectedElement(); element != nullptr && IsViewerShown())
        element->GetChildInfoCtrl(&controller);
    return controller;
}

int32_t MCDynamicChainerGUI::GetNumSelectedControllers()
{
    int32_t count = GetFrameworkSelectedControllers();
    if (CElementInstance* element = SelectedElement(); element != nullptr && IsViewerShown()) {
        uint64_t selected = 0;
        // The child's 64-bit count is cut to what still fits in 32 bits. With 2 selected here and
        // 5 in the child the sum is 7, while a huge value adds 0x7FFFFFFD and the sum stops at
        // 0x7FFFFFFF.
        if (element->GetChildInfoSelc(&selected) == 0)
            count += static_cast<int32_t>(std::min<uint64_t>(selected, 0x7FFFFFFF - count));
    }
    return count;
}

void MCDynamicChainerGUI::AddPluginSpecificMenuItems(PluginViewManager::MCPopupMenu*) {}

int32_t MCDynamicChainerGUI::HandlePluginSpecificMenuItem(int32_t) { return 0; }

// ---- drawing ----

MCRGBAColor MCDynamicChainerGUI::GetBackgroundColor() const
{
    // The constant has alpha in its top byte and the colour takes it last: 0xFF102030 gives 0x10,
    // 0x20, 0x30 and alpha 0xFF.
    return MCRGBAColor{static_cast<uint8_t>(kBackgroundColor >> 16), static_cast<uint8_t>(kBackgroundColor >> 8),
                       static_cast<uint8_t>(kBackgroundColor), static_cast<uint8_t>(kBackgroundColor >> 24)};
}

// The chainer only marks the rack after it moved or changed children; the
// records are read afresh before the rack rebuilds from them.
void MCDynamicChainerGUI::ReadRackRecordsIfChanged()
{
    // During a drag, an animation or a press the mark is left standing, so the reread is put off
    // and not lost. The next drawing or press after that picks it up.
    if (m_rack != nullptr && m_rack->GetContainerData()->IsChanged() && !m_rack->IsDragging() &&
        !m_rack->IsAnimating() && !m_rack->HasPressedSlot())
        if (DynamicChainerBaseAlg* alg = Chainer(); alg != nullptr && alg->GetSlotsContainer() == m_rack)
            alg->UpdateSlotsContainerState();
}

int MCDynamicChainerGUI::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    const uint32_t index = SelectedSlotIndex();
    cPluginSlot* slot = index != DynamicChainerBaseAlg::kNoSlot ? Chainer()->GetSlot(index) : nullptr;
    CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
    // The tests run from left to right: the element test also proves that the slot and the chainer
    // exist before they are used.
    const bool drawChild = IsViewerShown() && element != nullptr && slot->IsFloatingWindowShowing(1) != 0 &&
                           Chainer()->IsSlotChildViewEmbedded(index);
    // Written before the framework draws, so the fill lies beneath both the window's controls and
    // the child's picture.
    if (drawChild)
        writer.FillRect(GetPluginViewerRect(), GetBackgroundColor());
    ReadRackRecordsIfChanged();
    int result = X_CStandardGUI_SubViews::GetDrawInstructions(writer);
    // Taken after the rack has drawn, so a request made while drawing is noticed at once. Taking
    // it clears it, and m_rack_redraw holds for this one drawing.
    m_rack_redraw = m_rack != nullptr && m_rack->TakeRedrawRequest() == 2;
    if (result != 0 || !drawChild)
        return result;
    // Opened after the window's own drawing, so the child is placed at the viewer's corner and
    // drawn over the rest. It stays open until the return.
    mvGS::MCStGSFrameStructWriter frame(writer, m_plugin_viewer->GetRect());
    Utils::MCStMemObj child;
    result = element->GetDrawInstructions(child);
    if (result == kNoDrawInstructions) {
        // The child answered that it has no instructions, so a callback is recorded in their
        // place, with the element as its context.
        result = writer.DrawOldStylePlugin(reinterpret_cast<const void*>(&DrawOldStylePluginCallback), element);
    } else if (child.Data() != nullptr && child.Size() > 0 && !writer.GetSink().Append(child.Data(), child.Size())) {
        // Reached only when there were bytes to copy and the sink refused them. A child that
        // returns no bytes simply adds nothing.
        result = mvGS::MCGraphicStreamBinaryWriter::kOutOfMemory;
    }
    return result;
}
