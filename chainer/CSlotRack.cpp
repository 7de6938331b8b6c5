// The rack's operations: each change under the slot lock and the rack-view
// lock, the views told before a slot is freed.

#include "chainer/CSlotRack.h"

#include <algorithm>
#include <utility>

using namespace mvMorvaV14_0_83_84;

namespace {

// The slot lock, then the rack-view lock, as in every nested taking.
class ChangeHold {
public:
    // Holds both locks for one scope. They are released in reverse order at its end, so callers
    // open a block around the list change and talk to views outside it.
    ChangeHold(mvThread::ThreadMutexInited& slotLock, mvThread::ThreadMutexInited& rackViewLock)
        : m_slot(slotLock), m_view(rackViewLock)
    {}

private:
    // Members are constructed in declaration order, whatever the initialiser list says. Swapping
    // these two would take the rack-view lock first and could deadlock against a thread that nests
    // them the other way.
    mvThread::ThreadMutexLocker m_slot;
    mvThread::ThreadMutexLocker m_view;
};

}  // namespace

size_t CSlotRack::IndexOf(const cPluginSlot* slot) const noexcept
{
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].get() == slot)
            return i;
    return m_slots.size();
}

void CSlotRack::AddView(MISlotRackView* view)
{
    // Null and duplicates are dropped, so a view added twice is told once and one RemoveView takes
    // it out.
    if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CSlotRack::RemoveView(const MISlotRackView* view) noexcept
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CSlotRack::TellLeaving(const cPluginSlot& slot)
{
    // A view may take itself out while it is told.
    const std::vector<MISlotRackView*> views = m_views;
    // The walk is over the copy because a callback may change m_views. The lookup skips a view
    // taken out by an earlier callback, whose pointer may no longer be valid.
    for (MISlotRackView* view : views)
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnSlotLeaving(slot);
}

void CSlotRack::TellMoved()
{
    const std::vector<MISlotRackView*> views = m_views;
    for (MISlotRackView* view : views)
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnSlotsMoved();
}

cPluginSlot* CSlotRack::Insert(size_t position, std::unique_ptr<cPluginSlot> slot)
{
    if (slot == nullptr)
        return nullptr;
    cPluginSlot* in = slot.get();
    {
        ChangeHold hold(m_slot_lock, m_rack_view_lock);
        // With 3 slots, position 9 becomes 3, the end.
        const size_t at = std::min(position, m_slots.size());
        m_slots.insert(m_slots.begin() + static_cast<std::ptrdiff_t>(at), std::move(slot));
    }
    TellMoved();
    return in;
}

bool CSlotRack::Move(size_t from, size_t to)
{
    if (from >= m_slots.size())
        return false;
    {
        ChangeHold hold(m_slot_lock, m_rack_view_lock);
        std::unique_ptr<cPluginSlot> slot = std::move(m_slots[from]);
        m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(from));
        // Clamped after the erase, so to counts in the shortened list: for A B C D, Move(0, 2)
        // leaves B C D and then gives B C A D.
        const size_t at = std::min(to, m_slots.size());
        m_slots.insert(m_slots.begin() + static_cast<std::ptrdiff_t>(at), std::move(slot));
    }
    TellMoved();
    return true;
}

bool CSlotRack::Swap(size_t a, size_t b)
{
    if (a >= m_slots.size() || b >= m_slots.size())
        return false;
    {
        ChangeHold hold(m_slot_lock, m_rack_view_lock);
        std::swap(m_slots[a], m_slots[b]);
    }
    TellMoved();
    return true;
}

bool CSlotRack::Replace(size_t index, std::unique_ptr<cPluginSlot> slot)
{
    if (index >= m_slots.size() || slot == nullptr)
        return false;
    // The old slot is still in the list while the views hear of it. A view must not change the
    // rack here, as index is used again below.
    TellLeaving(*m_slots[index]);
    // Declared outside the block so that the old slot is destroyed after both locks are released.
    std::unique_ptr<cPluginSlot> gone;
    {
        ChangeHold hold(m_slot_lock, m_rack_view_lock);
        gone = std::exchange(m_slots[index], std::move(slot));
    }
    gone.reset();
    TellMoved();
    return true;
}

// Views get only OnSlotLeaving, with no OnSlotsMoved afterwards, so that call is their one chance
// to adjust positions behind index.
bool CSlotRack::Remove(size_t index)
{
    if (index >= m_slots.size())
        return false;
    TellLeaving(*m_slots[index]);
    std::unique_ptr<cPluginSlot> gone;
    {
        ChangeHold hold(m_slot_lock, m_rack_view_lock);
        gone = std::move(m_slots[index]);
        m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return true;
}

bool CSlotRack::Retire(size_t index)
{
    if (index >= m_slots.size())
        return false;
    TellLeaving(*m_slots[index]);
    ChangeHold hold(m_slot_lock, m_rack_view_lock);
    // The slot changes owner before the erase, which then removes only an empty pointer.
    m_retired.push_back(std::move(m_slots[index]));
    m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void CSlotRack::FreeRetired() { m_retired.clear(); }

void CSlotRack::RemoveAll()
{
    // Each Remove takes the locks anew, so another thread can see a partly emptied rack. Going
    // from the back means no remaining slot shifts.
    while (!m_slots.empty())
        Remove(m_slots.size() - 1);
}
