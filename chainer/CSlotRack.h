#pragma once
// CSlotRack: the chainer's slots in rack order, owned here. The list changes
// only through the operations below (insert, move, swap, replace, remove);
// each takes the slot lock and then the rack-view lock, so that whoever
// holds either of them reads a whole list: the process buffers are built
// under the slot lock, idle work reads under the rack-view lock. Before a
// slot leaves (removed, replaced or the rack emptied) every registered view
// is told, and lets go of the slot, before it is freed; after slots moved or
// came in they are told too. Readers get the slots by index or walk them in
// order; the list itself is never handed out.
//
// Threads: main thread for the changes and the views; the views are told
// outside the locks.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/morvalib/mvThread.h"
#include "slots/cPluginSlot.h"

// A view that keeps slots of the rack, or positions that name them.
class MISlotRackView {
public:
    // The slot leaves the rack and is freed when every view has been told:
    // nothing of it may be kept (the slots after it move up one place).
    virtual void OnSlotLeaving(const cPluginSlot& slot) = 0;
    // Slots came in or changed places: kept positions name other slots now.
    virtual void OnSlotsMoved() = 0;

protected:
    ~MISlotRackView() = default;
};

class CSlotRack {
public:
    using ThreadMutex = mvMorvaV14_0_83_84::mvThread::ThreadMutexInited;
    using List = std::vector<std::unique_ptr<cPluginSlot>>;

    // Walks the slots in rack order, as plain pointers.
    class Iterator {
    public:
        explicit Iterator(List::const_iterator at) : m_at(at) {}
        cPluginSlot* operator*() const { return m_at->get(); }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        List::const_iterator m_at;
    };

    // The locks are the chainer's; they outlive the rack.
    CSlotRack(ThreadMutex& slotLock, ThreadMutex& rackViewLock) noexcept
        : m_slot_lock(slotLock), m_rack_view_lock(rackViewLock)
    {}
    // Frees every slot, the retired ones too; no view is told (the views
    // belong to an owner that is going as well).
    ~CSlotRack() = default;
    CSlotRack(const CSlotRack&) = delete;
    CSlotRack& operator=(const CSlotRack&) = delete;

    size_t Size() const noexcept { return m_slots.size(); }
    bool Empty() const noexcept { return m_slots.empty(); }
    // Null for a position beyond the list.
    cPluginSlot* At(size_t index) const noexcept { return index < m_slots.size() ? m_slots[index].get() : nullptr; }
    // Size() for a slot not in the rack.
    size_t IndexOf(const cPluginSlot* slot) const noexcept;
    Iterator begin() const { return Iterator(m_slots.begin()); }
    Iterator end() const { return Iterator(m_slots.end()); }

    // The views to tell; not owned, each takes itself out before it goes.
    void AddView(MISlotRackView* view);
    void RemoveView(const MISlotRackView* view) noexcept;

    // Puts the slot before the one at position (at the end for Size() or
    // beyond); the slot, null when none was given (nothing changes).
    cPluginSlot* Insert(size_t position, std::unique_ptr<cPluginSlot> slot);
    // Takes the slot at from out and puts it before the one then at to (at
    // the end for Size() - 1 or beyond). False for a from that names none.
    bool Move(size_t from, size_t to);
    // False when either names no slot.
    bool Swap(size_t a, size_t b);
    // The slot at index gives its place to the new one and is freed. False
    // (the new one is freed, nothing changes) for an index that names no
    // slot or no new slot.
    bool Replace(size_t index, std::unique_ptr<cPluginSlot> slot);
    // Frees the slot at index; false for an index that names none.
    bool Remove(size_t index);
    // Out of the list now, freed at FreeRetired: for a slot something may
    // still read until then.
    bool Retire(size_t index);
    void FreeRetired();
    // Frees every slot, the last first.
    void RemoveAll();

private:
    void TellLeaving(const cPluginSlot& slot);
    void TellMoved();

    ThreadMutex& m_slot_lock;
    ThreadMutex& m_rack_view_lock;
    List m_slots;                          // changed under both locks
    List m_retired;                        // main thread only
    std::vector<MISlotRackView*> m_views;  // main thread only
};
