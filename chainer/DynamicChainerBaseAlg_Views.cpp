// Child views and floating windows: the requests that mark a slot's
// requested window record, the floating-window life cycle told to a window
// host through the window hooks, and the periodic pass that brings every
// slot in line with its request. Main thread unless said; the rack-view
// lock guards the window records.

#include <algorithm>
#include <cstring>

#include "chainer/DynamicChainerBaseAlg.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// The first argument of NotifyWindowEvent. With kWindowEvent a record goes along, and one of the
// kWindowMode values below, passed as the sixth argument, says what the host is to do with it.
constexpr int32_t kWindowEvent = 36;
constexpr int32_t kRefreshEvent = 37;
constexpr int32_t kDockingEvent = 18;
constexpr int32_t kWindowModeRequest = 0;
constexpr int32_t kWindowModeDestroy = 1;
constexpr int32_t kWindowModeRect = 2;
constexpr int32_t kWindowModeOpen = 3;
constexpr int32_t kWindowModeState = 4;
constexpr int32_t kWindowModeInfo = 5;
constexpr int32_t kRecordUpdate = 31;
// Stands for "no position yet" in a record sent to the host; see MakeFloatingWindowRecord.
constexpr int16_t kUnplaced = -9999;
// Mixed with the slot index into a window id by SlotIndexToId; the window hooks get the index back
// with SlotIdToIndex.
constexpr int32_t kSlotKindWindow = 3;

using Rect = DynamicChainerBaseAlg::Rect;

// Scales all four edges, so the position moves along with the size. The casts cut the fraction
// off: 101 at factor 1.5 gives 151.
Rect Scaled(const Rect& r, double factor)
{
    return Rect(static_cast<short>(r.top * factor), static_cast<short>(r.left * factor),
                static_cast<short>(r.bottom * factor), static_cast<short>(r.right * factor));
}

// Holds the rack-view lock for a scope, so early returns release it too. Holds nest on one thread,
// for instance ShowSlotGUI calling CloseOtherSlotGUIs, so the lock must allow its owner to take it
// again. Copying is barred because a copy would release the lock twice.
class RackViewHold {
public:
    explicit RackViewHold(mvThread::ThreadMutexInited& lock) : m_lock(lock) { m_lock.obtain(); }
    ~RackViewHold() { m_lock.release(); }
    RackViewHold(const RackViewHold&) = delete;
    RackViewHold& operator=(const RackViewHold&) = delete;

private:
    mvThread::ThreadMutexInited& m_lock;
};

// The chainer window of that name, when it is one that shows child views.
MIChainerViewerWindow* ViewerWindowOf(CStandardGUI_X* gui) { return dynamic_cast<MIChainerViewerWindow*>(gui); }

// A rectangle of the child's view moved to the top left of the child-view area.
Rect InViewerArea(const Rect& r, const Rect& area)
{
    // Just the area's top and left count; the view keeps its size. A view of 0, 0, 200, 300 (top,
    // left, bottom, right) in an area starting at top 40 and left 10 becomes 40, 10, 240, 310.
    return Rect(static_cast<short>(r.top + area.top), static_cast<short>(r.left + area.left),
                static_cast<short>(r.bottom + area.top), static_cast<short>(r.right + area.left));
}

// One factory for the whole process, behind the two functions below; null until one is set.
ChainerGUIFactory& MatrixChainerGUIFactory()
{
    static ChainerGUIFactory factory = nullptr;
    return factory;
}

}  // namespace

void SetMatrixChainerGUIFactory(ChainerGUIFactory factory) noexcept { MatrixChainerGUIFactory() = factory; }

ChainerGUIFactory GetMatrixChainerGUIFactory() noexcept { return MatrixChainerGUIFactory(); }

// ---- views ----

bool DynamicChainerBaseAlg::IsSlotChildViewEmbedded(uint32_t index) const
{
    // Each slot has two window records: 0 is the current state, 1 the requested one. Mode 0 means
    // a view inside the chainer window, mode 1 a floating window. This answers from the request,
    // so it can be ahead of what is on screen until UpdateSlotWindows has run.
    const cPluginSlot* slot = GetSlot(index);
    return slot != nullptr && slot->GetFloatingWindowMode(1) == 0;
}

DynamicChainerBaseAlg::Rect DynamicChainerBaseAlg::GetCurrentPluginViewerRectOffset() const noexcept
{
    return Rect(m_current_viewer_offset[0], m_current_viewer_offset[1], m_current_viewer_offset[2],
                m_current_viewer_offset[3]);
}

void DynamicChainerBaseAlg::ShowPluginViewer(bool show)
{
    MIChainerViewerWindow* window = ViewerWindowOf(GetGUIPtr("Primary"));
    if (window == nullptr)
        return;
    // The slots container and the plug-in viewer take turns: showing one hides the other.
    window->SetSlotsContainerShown(!show);
    if (!show) {
        window->HidePluginViewer();
        return;
    }
    const uint32_t index = GetSelectedSlotIndex();
    const cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement())
        return;
    // The viewer is placed over the selected child's own rectangle, moved by the current offset.
    Rect r;
    slot->GetElement()->GetViewRect(&r);
    AlignChildViewRect(r);
    window->PlacePluginViewer(InViewerArea(r, GetCurrentPluginViewerRectOffset()));
}

int32_t DynamicChainerBaseAlg::AlignChildViewRect(Rect&)
{
    // Mode 0, the only one any chainer here answers, leaves the rectangle as it is.
    (void)GetChildViewAlignmentMode();
    return 0;
}

void DynamicChainerBaseAlg::AttachChildNativeView(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return;
    // A copy, so the mode, screen and handle used below stay the same even if a call changes the
    // slot's request on the way.
    const FloatingWindowInfo requested = slot->WindowRecord(1);
    CStandardGUI_X* gui = GetGUIPtr(requested.fScreen.c_str());
    CElementInstance* element = slot->GetElement();
    if (element == nullptr)
        return;
    // Holds a slot number only while an embedded view waits for the chainer window's native view;
    // -1 means none is waiting.
    m_native_view_slot = -1;
    RackViewHold hold(m_rack_view_lock);
    MSPluginView* view = nullptr;
    if (requested.fMode == 0) {
        view = gui != nullptr ? gui->GetPluginView() : nullptr;
        // The chainer window is not there or has no native view yet. The slot is noted in
        // m_native_view_slot, and the child's view is not activated.
        if (view == nullptr) {
            m_native_view_slot = static_cast<int32_t>(index);
            return;
        }
    } else {
        // For a floating window the host's handle is the native view itself, carried as a number.
        // UpdateSlotWindows tests it for zero before a first attach.
        view = reinterpret_cast<MSPluginView*>(static_cast<uintptr_t>(requested.fWindowHandle));
    }
    Rect r;
    element->GetViewRect(&r);
    if (requested.fMode == 0)
        AlignChildViewRect(r);
    element->ActivateWindow(view);
    if (requested.fMode == 0)
        if (MIChainerViewerWindow* window = ViewerWindowOf(gui))
            window->PlacePluginViewer(InViewerArea(r, GetCurrentPluginViewerRectOffset()));
    PlaceEditorSlotView(index);
}

// Despite the name, the view does not stay detached: it is closed and attached again at once, to
// the place the request names now. UpdateSlotWindows uses it for a view that stays shown but needs
// a new parent.
void DynamicChainerBaseAlg::HideAndDetachChildView(uint32_t index)
{
    HideChildPlugin(index);
    AttachChildNativeView(index);
}

void DynamicChainerBaseAlg::GetSlotGUIRect(Rect& out, uint32_t index)
{
    // Cleared first, so a slot without a child gives an empty rectangle instead of the caller's
    // old values.
    out = Rect();
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement())
        return;
    Rect r;
    slot->GetElement()->GetViewRect(&r);
    // The size on screen, not the child's own: the view's rectangle times the slot's scaling
    // factor.
    out = Scaled(r, slot->GetGUIScalingFactor(2));
    RackViewHold hold(m_rack_view_lock);
    if (slot->GetFloatingWindowMode(1) == 0)
        AlignChildViewRect(out);
}

void DynamicChainerBaseAlg::RefreshGUIView(const char* guiName)
{
    // No embedded view left showing: the window's viewer goes away with it.
    if (FindFirstShowingDockedSlot() == kNoSlot)
        if (MIChainerViewerWindow* window = ViewerWindowOf(GetGUIPtr(guiName != nullptr ? guiName : "Primary")))
            window->HidePluginViewer();
    // Runs on every call, whether or not the viewer was hidden above.
    OnGUIViewRefreshed();
}

int32_t DynamicChainerBaseAlg::SetPluginViewerRectOffsets(const std::vector<Rect>& offsets)
{
    // An empty list is refused and the old one kept. A new list does not change the offset in use
    // until SelectPluginViewerRectOffset is called.
    if (offsets.empty())
        return kBadArgument;
    m_viewer_rect_offsets = offsets;
    return 0;
}

int32_t DynamicChainerBaseAlg::SelectPluginViewerRectOffset(uint32_t index)
{
    if (index >= m_viewer_rect_offsets.size())
        return kBadArgument;
    // The edges are copied in the order top, left, bottom, right, which
    // GetCurrentPluginViewerRectOffset relies on. Being copies, they outlive a later change of the
    // list.
    const Rect& r = m_viewer_rect_offsets[index];
    m_current_viewer_offset[0] = r.top;
    m_current_viewer_offset[1] = r.left;
    m_current_viewer_offset[2] = r.bottom;
    m_current_viewer_offset[3] = r.right;
    return 0;
}

// ---- the chainer window ----

int32_t DynamicChainerBaseAlg::SetChainerWindowRect(const Rect& rect)
{
    // Remembered even when the window is not open, so ApplyChainerWindowRect can still see that a
    // change is due.
    m_requested_chainer_window_rect = rect;
    if (CStandardGUI_X* gui = GetGUIPtr("Primary"))
        gui->SetViewRect(rect);
    return 0;
}

int32_t DynamicChainerBaseAlg::ApplyChainerWindowRect(int64_t, int64_t, int64_t)
{
    // The hook runs before the applied rectangle is updated, so during it the old and the new one
    // can both be read. Equal rectangles do nothing.
    if (!(m_applied_chainer_window_rect == m_requested_chainer_window_rect)) {
        OnChainerWindowRectChanged();
        m_applied_chainer_window_rect = m_requested_chainer_window_rect;
    }
    return 0;
}

// Idle time: only tries the rack-view lock and leaves the work when it is busy.
void DynamicChainerBaseAlg::UpdateFloatingWindowRects(Rect*)
{
    if (!m_rack_view_lock.tryobtain())
        return;
    // Grows from the chainer's own view to cover the slots requested as showing. A chainer of 0,
    // 0, 400, 600 and a slot of 0, 0, 500, 300 give 0, 0, 500, 600.
    Rect u = m_chainer_view_rect;
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (slot == nullptr || !slot->IsFloatingWindowShowing(1))
            continue;
        Rect r;
        GetSlotGUIRect(r, i);
        // Width in the low 16 bits, height in the high 16: 300 by 200 is 200 * 65536 + 300 =
        // 13107500.
        slot->SetFloatingWindowSize(static_cast<uint16_t>(r.right - r.left) |
                                        (static_cast<uint32_t>(static_cast<uint16_t>(r.bottom - r.top)) << 16),
                                    1);
        u = Rect(std::min(u.top, r.top), std::min(u.left, r.left), std::max(u.bottom, r.bottom),
                 std::max(u.right, r.right));
    }
    GetEditorViewRect(u);
    // Idle time comes often, so the window is asked to resize only when the result differs from
    // the last request.
    if (!(u == m_requested_chainer_window_rect))
        SetChainerWindowRect(u);
    m_rack_view_lock.release();
}

int32_t DynamicChainerBaseAlg::OnGUICreated(CStandardGUI_X* gui)
{
    if (gui == nullptr || std::strcmp(gui->GetName().c_str(), "Primary") != 0)
        return 0;
    Rect r;
    gui->GetViewRect(&r);
    // All three rectangles start equal, so the first idle pass and ApplyChainerWindowRect find no
    // change unless something really differs.
    m_chainer_view_rect = r;
    m_applied_chainer_window_rect = r;
    m_requested_chainer_window_rect = r;
    return 0;
}

// ---- showing one embedded view at a time ----

void DynamicChainerBaseAlg::ShowSlotGUI(uint32_t index, bool show)
{
    if (index != kNoSlot && (GetSlot(index) == nullptr || !GetSlot(index)->HasElement()))
        return;
    // With show false, or with kNoSlot, keep stays at kNoSlot, and CloseOtherSlotGUIs then closes
    // the embedded views of all slots, not just the one named.
    RackViewHold hold(m_rack_view_lock);
    uint32_t keep = kNoSlot;
    if (show && index != kNoSlot) {
        GetSlot(index)->SetFloatingWindowShowing(1, 1);
        keep = index;
    }
    CloseOtherSlotGUIs(keep);
}

void DynamicChainerBaseAlg::CloseOtherSlotGUIs(uint32_t keep)
{
    RackViewHold hold(m_rack_view_lock);
    const cPluginSlot* kept = GetSlot(keep);
    // The chainer window has room for one embedded view. Others are closed if none is to be kept
    // or if the kept one is itself embedded; a kept floating window takes no room there, so the
    // embedded views may stay.
    const bool closeAll = keep == kNoSlot || (kept != nullptr && kept->GetFloatingWindowMode(1) == 0);
    bool closed = false;
    for (uint32_t i = 0; closeAll && i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        // Floating windows of other slots are left open in either case.
        if (i == keep || slot == nullptr || !slot->HasElement() || slot->GetFloatingWindowMode(1) != 0)
            continue;
        slot->SetFloatingWindowShowing(0, 1);
        slot->SetFloatingWindowMode(0, 1);
        NotifyWindowEvent(kDockingEvent, -1, -1, -1, -1, kWindowModeState, -1, -1, nullptr);
        closed = true;
    }
    // Called even when nothing was closed; the second argument tells the hook which it was.
    OnOtherSlotGUIsClosed(keep, closed);
}

void DynamicChainerBaseAlg::EmbedSlotGUI(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement())
        return;
    // Asked before the request changes below, since the search goes by the requested mode and
    // would otherwise count this slot with its new one.
    const uint32_t first = FindFirstShownEmbeddedSlot();
    {
        RackViewHold hold(m_rack_view_lock);
        // The view is shown if it is already the one shown embedded, or if none is and this child
        // was floating until now. With another embedded view on screen, the slot becomes embedded
        // but hidden, which keeps that view in place.
        const bool show = first == index || (first == kNoSlot && slot->GetFloatingWindowMode(1) == 1);
        slot->SetFloatingWindowShowing(show ? 1 : 0, 1);
        slot->SetFloatingWindowMode(0, 1);
        SelectSlot(index, true);
    }
    // Sent after the lock is released, unlike the docking event in OpenSlotGUIInWindow.
    NotifyWindowEvent(kRefreshEvent, -1, -1, -1, -1, -1, -1, -1, nullptr);
    OnSlotGUIDockingChanged(true, index);
}

void DynamicChainerBaseAlg::OpenSlotGUIInWindow(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement())
        return;
    {
        RackViewHold hold(m_rack_view_lock);
        slot->SetFloatingWindowShowing(1, 1);
        slot->SetFloatingWindowMode(1, 1);
        NotifyWindowEvent(kDockingEvent, -1, -1, -1, -1, kWindowModeState, -1, -1, nullptr);
        // Has an effect only when the slot already has a window handle. Otherwise
        // UpdateSlotWindows sees a floating request without a handle and asks the host for a
        // window.
        OpenFloatingWindow(index);
    }
    NotifyWindowEvent(kRefreshEvent, -1, -1, -1, -1, -1, -1, -1, nullptr);
    OnSlotGUIDockingChanged(false, index);
}

void DynamicChainerBaseAlg::SetSlotGUIEmbedded(bool embedded, uint32_t index)
{
    if (embedded)
        EmbedSlotGUI(index);
    else
        OpenSlotGUIInWindow(index);
}

bool DynamicChainerBaseAlg::IsSlotGUIDocked(uint32_t index, bool& forced)
{
    // Set again from the hook's return value, so the caller gets true just when the hook forced
    // the answer. Note that "docked" here means requested mode 1, while FindFirstShowingDockedSlot
    // looks for modes other than 1.
    forced = false;
    if (IsSlotGUIForcedDocked(index, forced)) {
        forced = true;
        return true;
    }
    const cPluginSlot* slot = GetSlot(index);
    return slot != nullptr && slot->GetFloatingWindowMode(1) == 1;
}

bool DynamicChainerBaseAlg::IsPluginGUIDocked(CElementInstance* element)
{
    const uint32_t index = GetSlotIndexOfPlugin(element);
    if (!IsValidSlotIndex(index))
        return false;
    RackViewHold hold(m_rack_view_lock);
    const cPluginSlot* slot = GetSlot(index);
    return slot != nullptr && slot->GetFloatingWindowMode(1) == 1;
}

uint32_t DynamicChainerBaseAlg::FindFirstShowingDockedSlot() const
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        const cPluginSlot* slot = GetSlot(i);
        // Goes wholly by the request: a view about to close no longer counts, even if it is still
        // on screen.
        if (slot != nullptr && slot->IsFloatingWindowShowing(1) && slot->GetFloatingWindowMode(1) != 1)
            return i;
    }
    return kNoSlot;
}

uint32_t DynamicChainerBaseAlg::FindFirstShownEmbeddedSlot() const
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        const cPluginSlot* slot = GetSlot(i);
        // Mixes both records: shown at present, and requested to be embedded. A view that is asked
        // for but not yet shown does not count.
        if (slot != nullptr && slot->IsFloatingWindowShowing(0) && slot->GetFloatingWindowMode(1) == 0)
            return i;
    }
    return kNoSlot;
}

// ---- floating windows ----

ChainerWindowRecord DynamicChainerBaseAlg::MakeFloatingWindowRecord(uint32_t index, uint8_t showing)
{
    // An invalid slot gives a default record. For a slot without a child the rectangle and title
    // stay at their defaults, and the rest is filled in.
    ChainerWindowRecord record;
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return record;
    const FloatingWindowInfo& requested = slot->WindowRecord(1);
    if (CElementInstance* element = slot->GetElement()) {
        Rect r;
        element->GetViewRect(&r);
        record.fRect = Scaled(r, slot->GetGUIScalingFactor(2));
        AlignChildViewRect(record.fRect);
        record.fTitle = element->GetName().c_str();
    }
    record.fShowing = showing;
    record.fAlwaysOnTop = requested.fAlwaysOnTop;
    record.fActive = slot->IsElementGlobalBypass() ? 0 : 1;
    record.fWindowId = static_cast<uint16_t>(SlotIndexToId(kSlotKindWindow, index));
    record.fInfo = requested;
    // A request at 0, 0 is taken as never placed, and both coordinates become kUnplaced. One zero
    // alone is a real position: 0, 10 is sent as it is.
    const bool unplaced = requested.fX == 0 && requested.fY == 0;
    record.fX = unplaced ? kUnplaced : requested.fX;
    record.fY = unplaced ? kUnplaced : requested.fY;
    record.fSideChain = slot->GetReservedInputCount() > 0 ? 1 : 0;
    return record;
}

void DynamicChainerBaseAlg::RequestFloatingWindow(const ChainerWindowRecord& record)
{
    NotifyWindowEvent(kWindowEvent, -1, -1, -1, -1, kWindowModeRequest, -1, -1, &record);
}

bool DynamicChainerBaseAlg::ShowFloatingWindow(uint32_t index, uint8_t showing)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement())
        return false;
    // Set before the request goes out: OnFloatingWindowCreated ignores a window for a slot that is
    // not marked busy. Meanwhile UpdateSlotWindows passes over the slot.
    slot->ExchangeWindowBusy(1);
    slot->SetFloatingWindowMode(1, 0);
    // Built with the caller's showing value, before the request's own is cleared below.
    const ChainerWindowRecord record = MakeFloatingWindowRecord(index, showing);
    RequestFloatingWindow(record);
    slot->SetFloatingWindowShowing(0, 1);
    return true;
}

void DynamicChainerBaseAlg::OnFloatingWindowCreated(const ChainerWindowRecord& record)
{
    RackViewHold hold(m_rack_view_lock);
    const uint32_t index = SlotIdToIndex(record.fWindowId);
    // The exchange tests and clears the mark in one step, so a second report for the same window
    // is ignored.
    cPluginSlot* slot = GetSlot(index);
    // Only a window this chainer asked for: the slot waits for it.
    if (slot == nullptr || !slot->ExchangeWindowBusy(0))
        return;
    slot->fSlotIndex = static_cast<int32_t>(index);
    // x goes in the low 16 bits and y in the high 16. The casts to uint16_t keep a negative x from
    // spilling into y: -1, 2 packs to 0x0002FFFF.
    slot->SetFloatingWindowPosition(
        static_cast<uint16_t>(record.fX) | (static_cast<uint32_t>(static_cast<uint16_t>(record.fY)) << 16), 1);
    // With the handle in the request, the next UpdateSlotWindows can attach the child's view to
    // the window.
    slot->SetFloatingWindowHandle(record.fWindowHandle, 1);
    const int32_t mode = slot->GetFloatingWindowMode(1);
    // A slot may have been switched to embedded while the host was making the window; it is then
    // shown only if its child needs a refresh.
    if (mode == 1 || (mode == 0 && slot->GetElementNeedsRefresh()))
        slot->SetFloatingWindowShowing(1, 1);
    slot->SetFloatingWindowAlwaysOnTop(record.fAlwaysOnTop, 1);
    if (slot->HasElement()) {
        // A scale of 0 or less is not applied, and the slot keeps the factor it has.
        if (record.fScale > 0)
            slot->SetApplicationScalingFactor(record.fScale);
        UpdateFloatingWindowInfo(index);
        NotifyWindowEvent(kRefreshEvent, -1, -1, -1, -1, -1, -1, -1, nullptr);
    }
}

void DynamicChainerBaseAlg::CreateFloatingWindowGUI(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement())
        return;
    // The factor is set before the view is activated, so that the child opens at the window's
    // scale.
    slot->SetApplicationScalingFactor(slot->GetFloatingWindowScale(1));
    slot->GetElement()->ActivateWindowInView(
        reinterpret_cast<MSPluginView*>(static_cast<uintptr_t>(slot->GetFloatingWindowHandle(1))));
}

int32_t DynamicChainerBaseAlg::OpenFloatingWindow(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    // No handle means no window to open yet.
    if (slot == nullptr || slot->GetFloatingWindowHandle(1) == 0)
        return 0;
    ChainerWindowRecord record;
    record.fWindowHandle = slot->GetFloatingWindowHandle(1);
    record.fWindowId = static_cast<uint16_t>(SlotIndexToId(kSlotKindWindow, index));
    record.fScale = 1.0;
    NotifyWindowEvent(kWindowEvent, -1, -1, -1, -1, kWindowModeOpen, -1, -1, &record);
    return 0;
}

int32_t DynamicChainerBaseAlg::UpdateFloatingWindowRect(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement())
        return 0;
    Rect r;
    slot->GetElement()->GetViewRect(&r);
    r = Scaled(r, slot->GetGUIScalingFactor(2));
    const FloatingWindowInfo& requested = slot->WindowRecord(1);
    ChainerWindowRecord record;
    // The place comes from the request, the size from the child's scaled view. At x 100, y 50, a
    // view of 300 by 200 at factor 1.5 gives top 50, left 100, bottom 350, right 550.
    record.fRect = Rect(requested.fY, requested.fX, static_cast<short>(requested.fY + r.Height()),
                        static_cast<short>(requested.fX + r.Width()));
    // The current window is preferred; the requested handle serves a window that the host has made
    // but the slot has not committed yet.
    record.fWindowHandle =
        slot->GetFloatingWindowHandle(0) != 0 ? slot->GetFloatingWindowHandle(0) : slot->GetFloatingWindowHandle(1);
    if (record.fWindowHandle == 0)
        return 0;
    record.fWindowId = static_cast<uint16_t>(SlotIndexToId(kSlotKindWindow, index));
    NotifyWindowEvent(kWindowEvent, -1, -1, -1, -1, kWindowModeRect, -1, -1, &record);
    return 0;
}

int32_t DynamicChainerBaseAlg::UpdateFloatingWindowState(uint32_t index, int32_t value, bool flag)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return 0;
    ChainerWindowRecord record;
    record.fWindowId = static_cast<uint16_t>(SlotIndexToId(kSlotKindWindow, index));
    record.fValue = value;
    // Without the flag the event also carries the handle and the child's rectangle; with it, just
    // the window id and the value.
    if (!flag) {
        record.fWindowHandle = slot->GetFloatingWindowHandle(0);
        if (CElementInstance* element = slot->GetElement()) {
            element->GetViewRect(&record.fRect);
            AlignChildViewRect(record.fRect);
        }
    }
    NotifyWindowEvent(kWindowEvent, record.fWindowId, -1, flag ? 1 : 0, -1, kWindowModeState, -1, -1, &record);
    return 0;
}

int32_t DynamicChainerBaseAlg::UpdateFloatingWindowInfo(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || slot->GetFloatingWindowHandle(1) == 0)
        return 0;
    ChainerWindowRecord record = MakeFloatingWindowRecord(index, slot->IsFloatingWindowShowing(1));
    record.fWindowHandle = slot->GetFloatingWindowHandle(1);
    // Puts the plain position back over what MakeFloatingWindowRecord filled in: this window
    // exists, so 0, 0 is a place and must not go out as kUnplaced.
    record.fX = slot->WindowRecord(1).fX;
    record.fY = slot->WindowRecord(1).fY;
    record.fContext = static_cast<int64_t>(reinterpret_cast<intptr_t>(slot->GetElement()));
    NotifyWindowEvent(kWindowEvent, -1, -1, -1, -1, kWindowModeInfo, -1, -1, &record);
    OnFloatingWindowInfoSent(record, index);
    return 0;
}

void DynamicChainerBaseAlg::OnFloatingWindowClosed(const ChainerWindowRecord& record)
{
    RackViewHold hold(m_rack_view_lock);
    cPluginSlot* slot = GetSlot(SlotIdToIndex(record.fWindowId));
    if (slot == nullptr)
        return;
    NotifyWindowEvent(kRefreshEvent, -1, -1, -1, -1, -1, -1, -1, nullptr);
    // Ends the busy state that DestroyFloatingWindow began, and UpdateSlotWindows takes up the
    // slot again.
    slot->ExchangeWindowBusy(0);
}

int32_t DynamicChainerBaseAlg::DestroyFloatingWindow(uint32_t index, bool byId)
{
    if (!IsCurThreadMainThread()) {
        MORVA_LOG(warning, "This Function need to call on Main Thread");
        return 0;
    }
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return 0;
    ChainerWindowRecord record;
    // The handle is copied into the record now because DestroyFloatingWindowSystem clears both of
    // the slot's handles before it tells the host.
    record.fWindowHandle =
        slot->GetFloatingWindowHandle(0) != 0 ? slot->GetFloatingWindowHandle(0) : slot->GetFloatingWindowHandle(1);
    if (record.fWindowHandle == 0)
        return 0;
    // Keeps UpdateSlotWindows off the slot until OnFloatingWindowClosed reports that the window
    // has gone.
    slot->ExchangeWindowBusy(1);
    slot->SetFloatingWindowMode(0, 0);
    record.fWindowId = byId ? static_cast<uint16_t>(SlotIndexToId(kSlotKindWindow, index)) : kNoSlotId;
    return DestroyFloatingWindowSystem(record);
}

int32_t DynamicChainerBaseAlg::DestroyFloatingWindowSystem(const ChainerWindowRecord& record)
{
    if (!IsCurThreadMainThread()) {
        MORVA_LOG(warning, "This Function need to call on Main Thread");
        return 0;
    }
    const uint32_t index = SlotIdToIndex(record.fWindowId);
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return 0;
    slot->fSlotIndex = static_cast<int32_t>(index);
    {
        RackViewHold hold(m_rack_view_lock);
        // Cleared in both records before the host is told, so nothing attaches a view to a window
        // that is going away.
        slot->SetFloatingWindowHandle(0, 0);
        slot->SetFloatingWindowHandle(0, 1);
    }
    NotifyWindowEvent(kWindowEvent, -1, -1, -1, -1, kWindowModeDestroy, -1, -1, &record);
    return 0;
}

void DynamicChainerBaseAlg::RequestWindowUpdate(int32_t value)
{
    // Nothing is sent unless an update was asked for through this flag.
    if (!m_window_update_requested)
        return;
    ChainerWindowRecord record;
    record.fValue = value;
    NotifyWindowRecord(kRecordUpdate, record);
}

// ---- others ----

void DynamicChainerBaseAlg::NotifyAdditionalGUIs()
{
    for (const std::string& name : GetGUINames())
        if (name != "Primary")
            CallHost(HostSelector::kCloseGUIWindow, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
}

int32_t DynamicChainerBaseAlg::CallHostSelector56(intptr_t a, intptr_t b)
{
    return CallHost(HostSelector::kNotifyHost56, a, b, 0);
}

void DynamicChainerBaseAlg::UpdateSlotsContainerState()
{
    if (GetGUIPtr("Primary") == nullptr || GetSlotsContainer() == nullptr)
        return;
    MISlotsContainerData* data = GetSlotsContainer()->GetContainerData();
    if (data == nullptr)
        return;
    // One record per slot up to the last one in use: record k shows slot k,
    // an unused slot before it as empty.
    size_t used = 0;
    // A disabled slot or one with a status text counts as used although it has no child. With 0
    // and 2 used out of 8, there are three records, and record 1 is empty.
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        const cPluginSlot* slot = GetSlot(i);
        if (slot != nullptr && (slot->HasElement() || slot->IsDisabled() || slot->HasStatusText()))
            used = i + 1;
    }
    // Emptied before the resize, so that no record keeps values from an earlier state;
    // FillSlotRackRecords then fills them.
    data->GetItems().clear();
    data->GetItems().resize(used);
    FillSlotRackRecords();
}

void DynamicChainerBaseAlg::SetLinkGroupsEnabled(bool enabled)
{
    // The chainer, its base class and the children with link groups must agree, so the value goes
    // to all three.
    m_link_groups_enabled = enabled ? 1 : 0;
    cALGORITHM::SetLinkGroupsEnabled(enabled);
    for (cPluginSlot* slot : m_rack)
        if (slot != nullptr && slot->HasElement() && slot->GetElement()->HasLinkGroups())
            slot->GetElement()->SetChildInfoNlpc(enabled);
}

// ---- the periodic pass ----

int32_t DynamicChainerBaseAlg::UpdateSlotWindows()
{
    // Works in three rounds over the slots: close the windows that new children opened themselves,
    // hide views whose request closes them, then apply the remaining differences between current
    // and requested records. Hiding across the whole rack first means that an old embedded view is
    // gone before another takes its place. The lock is held throughout, and the calls below take
    // it again.
    RackViewHold hold(m_rack_view_lock);
    bool acted = false;
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (slot == nullptr || !slot->fNewChild)
            continue;
        slot->fNewChild = 0;
        // The chainer decides where the new child is shown.
        if (slot->IsElementWindowOpen())
            slot->GetElement()->DeactivateWindow();
    }
    // Reads the mark by swapping in 0 and putting the old value back. The hooks that handle it
    // take the rack-view lock, so they cannot come in between.
    auto busy = [](cPluginSlot& slot) {
        const uint8_t was = slot.ExchangeWindowBusy(0);
        slot.ExchangeWindowBusy(was);
        return was != 0;
    };
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        // A busy slot waits for the host's answer, and one with equal records has nothing to do.
        if (slot == nullptr || busy(*slot) || slot->WindowRecord(0) == slot->WindowRecord(1))
            continue;
        const SlotWindowRecordPair pair = slot->WindowRecords();
        if (pair.IsClosePending()) {
            HideChildPlugin(i);
            acted = true;
        }
        // The screen comes from the current record, since that is the window whose viewer may have
        // to go.
        if (slot->GetFloatingWindowMode(1) == 0 && FindFirstShowingDockedSlot() == kNoSlot)
            RefreshGUIView(slot->WindowRecord(0).fScreen.c_str());
    }
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (slot == nullptr)
            continue;
        slot->fSlotIndex = static_cast<int32_t>(i);
        if (busy(*slot) || slot->WindowRecord(0) == slot->WindowRecord(1))
            continue;
        acted = true;
        const FloatingWindowInfo& current = slot->WindowRecord(0);
        const FloatingWindowInfo& requested = slot->WindowRecord(1);
        // The view has to leave its old parent before it is attached to the one of the new mode.
        if (requested.fMode != current.fMode)
            HideChildPlugin(i);
        // Stays true unless ShowFloatingWindow refuses, as it does for a slot without a child. The
        // slot is then not committed, and the request remains open.
        bool commit = true;
        if (requested.fMode == 1 && requested.fWindowHandle == 0)
            commit = ShowFloatingWindow(i, requested.fShowing);
        const bool becomingShown = requested.fShowing && !current.fShowing;
        // Attaching needs a place that exists: the chainer window for mode 0, or a handle for mode
        // 1. A floating window still being made is attached in a later pass.
        if ((becomingShown || requested.fTrailingFlag) &&
            (requested.fMode == 0 || (requested.fMode == 1 && requested.fWindowHandle != 0)))
            AttachChildNativeView(i);
        // Comes after the attach above, so the child's view has left the floating window before
        // that window is destroyed.
        if (current.fMode == 1 && requested.fMode == 0)
            DestroyFloatingWindow(i, true);
        // The view was shown and stays shown, so just its parent, rectangle or scale may need
        // work.
        if (current.fShowing && requested.fShowing) {
            if (requested.fMode == 0 && HasSelectedSlot()) {
                HideAndDetachChildView(i);
            } else if (requested.fMode == 1) {
                const SlotWindowRecordPair pair = slot->WindowRecords();
                bool attached = false;
                if (pair.IsHandlePending()) {
                    HideAndDetachChildView(i);
                    attached = true;
                }
                if (pair.IsRectChanged()) {
                    // The window is resized before the view is attached to it.
                    UpdateFloatingWindowRect(i);
                    if (requested.fWindowHandle != 0) {
                        AttachChildNativeView(i);
                        attached = true;
                    }
                }
                if (pair.IsScaleChanged())
                    CreateFloatingWindowGUI(i);
                // The attached mark prevents a second attach when the handle or rectangle step has
                // already done it.
                if (!attached && requested.fDocked)
                    AttachChildNativeView(i);
            }
        }
        // Both are one-time requests. They are cleared before the commit, so they do not come up
        // again in the next pass.
        slot->SetFloatingWindowDocked(0, 1);
        slot->SetFloatingWindowFlag(0, 1);
        if (commit)
            slot->CommitFloatingWindowState();
    }
    // Runs on every pass, even when no window changed, because it follows the requested modes by
    // itself.
    HandleMeterRegister();
    DeletePendingSlots();
    return acted ? kWindowsPending : 0;
}

int32_t DynamicChainerBaseAlg::HandleMeterRegister()
{
    bool registered = false;
    bool forced = false;
    // Stops at the first slot that counts as docked, so forced tells about the last slot looked
    // at, not about the whole rack.
    for (uint32_t i = 0; i < GetNumSlots() && !registered; ++i)
        registered = IsSlotGUIDocked(i, forced);
    int32_t result = 0;
    if (forced && !registered) {
        MORVA_LOG(warning, "can't force read meters and not register them");
        result = kCannotForceMeters;
    }
    // The hooks hear of changes only: the stored value is updated first, and an unchanged state
    // makes no call. If both states change, the second hook's result is the one returned.
    if (registered != (m_meter_registered != 0)) {
        m_meter_registered = registered ? 1 : 0;
        result = OnMeterRegistrationChanged(registered);
    }
    if (forced != (m_meter_registration_forced != 0)) {
        m_meter_registration_forced = forced ? 1 : 0;
        result = OnForcedMeterReadingChanged(forced);
    }
    return result;
}
