// The per-parameter hand-over slots and their flush into a block's change list.

#include "vst3host/MCVSTCachedParamsList.h"

#include <vector>

#include "vst3host/MCVSTParamsList.h"

namespace mvVSTKit {
using namespace Steinberg;

// Passes the latest value of each parameter from one thread to another through map entries, each
// with its own spin lock. A writer fills an entry and then raises m_pending; FlushInto or Drain
// lowers that mark and takes whatever is pending. RegisterParameters has to run first, with
// processing stopped, since writers only look entries up.
void MCVSTCachedParamsList::Entry::Put(int32_t o, double v) noexcept
{
    Lock();
    offset = o;
    value = v;
    pending = true;
    Unlock();
}

bool MCVSTCachedParamsList::Entry::Take(int32_t& o, double& v) noexcept
{
    Lock();
    o = offset;
    v = value;
    const bool was = pending;
    offset = 0;
    value = 0.0;
    pending = false;
    Unlock();
    return was;
}

void MCVSTCachedParamsList::RegisterParameters(Vst::IEditController* controller)
{
    // The ids are collected before the mutex is taken: a plug-in that called performEdit from one
    // of these calls would reach AddChange and wait for the same mutex.
    std::vector<Vst::ParamID> ids;
    if (controller != nullptr) {
        const int32 count = controller->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk)
                ids.push_back(info.id);
        }
    }
    std::lock_guard<std::mutex> lock(m_shape_mutex);
    m_pending.store(0, std::memory_order_relaxed);
    for (Vst::ParamID id : ids) {
        Entry& entry = m_entries[id];
        int32_t o;
        double v;
        entry.Take(o, v);
    }
}

void MCVSTCachedParamsList::Put(Vst::ParamID id, int32_t sampleOffset, double value) noexcept
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // Marked after the entry: a block that misses the entry sees the mark.
    it->second.Put(sampleOffset, value);
    m_pending.store(1, std::memory_order_release);
}

void MCVSTCachedParamsList::AddChange(Vst::ParamID id, int32_t sampleOffset, double value)
{
    std::lock_guard<std::mutex> lock(m_shape_mutex);
    Put(id, sampleOffset, value);
}

void MCVSTCachedParamsList::AddChangeFromProcess(Vst::ParamID id, int32_t sampleOffset, double value) noexcept
{
    Put(id, sampleOffset, value);
}

void MCVSTCachedParamsList::FlushInto(MCVSTParamsList& list) noexcept
{
    // The mark is lowered before the walk. If a change of id 5 arrives when the walk is already at
    // 9, it raises the mark again and the next block takes it; lowering it afterwards would leave
    // that change lying.
    if (m_pending.exchange(0, std::memory_order_acq_rel) == 0)
        return;
    for (auto& [id, entry] : m_entries) {
        int32_t offset;
        double value;
        if (!entry.Take(offset, value))
            continue;
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = list.addParameterData(id, index))
            queue->addPoint(offset, value, index);
    }
}

}  // namespace mvVSTKit
