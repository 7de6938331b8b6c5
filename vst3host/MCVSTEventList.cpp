// The block's event list and the spin-locked hand-over of pending events.

#include "vst3host/MCVSTEventList.h"

#include <cstring>

namespace mvVSTKit {
using namespace Steinberg;

// Carries events from the main thread to the plug-in through two arrays of equal, fixed capacity.
// AddPending fills one under the spin lock, TakePending appends its content to the other, and the
// plug-in reads that through getEvent. Clear must come before TakePending in each block, or the
// old events stay in front and use up room. m_count is touched without the lock and so belongs to
// the process thread.
MCVSTEventList::MCVSTEventList(int32_t capacity)
    : m_capacity(capacity > 0 ? capacity : 0),
      m_events(std::make_unique<Vst::Event[]>(static_cast<size_t>(m_capacity))),
      m_pending(std::make_unique<Vst::Event[]>(static_cast<size_t>(m_capacity)))
{}

tresult PLUGIN_API MCVSTEventList::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IEventList::iid)) {
        addRef();
        *obj = static_cast<Vst::IEventList*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API MCVSTEventList::release()
{
    const uint32 left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API MCVSTEventList::getEvent(int32 index, Vst::Event& e)
{
    if (index < 0 || index >= m_count)
        return kResultFalse;
    e = m_events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API MCVSTEventList::addEvent(Vst::Event& e)
{
    if (m_count >= m_capacity)
        return kResultFalse;
    m_events[static_cast<size_t>(m_count++)] = e;
    return kResultOk;
}

bool MCVSTEventList::AddPending(const Vst::Event& e) noexcept
{
    Lock();
    const bool room = m_pending_count < m_capacity;
    if (room)
        m_pending[static_cast<size_t>(m_pending_count++)] = e;
    Unlock();
    return room;
}

void MCVSTEventList::TakePending() noexcept
{
    Lock();
    // Takes what still fits: with capacity 8, 6 events listed and 5 pending, 2 are copied. The
    // other 3 are dropped, as the pending count is reset below.
    const int32_t take = m_pending_count < m_capacity - m_count ? m_pending_count : m_capacity - m_count;
    if (take > 0)
        std::memcpy(static_cast<void*>(&m_events[static_cast<size_t>(m_count)]), &m_pending[0],
                    sizeof(Vst::Event) * static_cast<size_t>(take));
    m_count += take;
    m_pending_count = 0;
    Unlock();
}

}  // namespace mvVSTKit
