#pragma once
// The hand-over of parameter changes between threads: one entry per
// parameter id, each holding the latest change until a block (or the main
// thread, for the processor's own changes) takes it. A later change of an id
// replaces an earlier one that was not taken yet.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace mvVSTKit {

class MCVSTParamsList;

class MCVSTCachedParamsList {
public:
    // main thread, while processing is stopped: one entry per parameter the
    // controller lists, every entry reset.
    void RegisterParameters(Steinberg::Vst::IEditController* controller);
    // Any thread but the process thread: waits for a registration under way.
    // A change of an id that is not registered is dropped.
    void AddChange(Steinberg::Vst::ParamID id, int32_t sampleOffset, double value);
    // process thread: the entries' shape does not change while processing.
    void AddChangeFromProcess(Steinberg::Vst::ParamID id, int32_t sampleOffset, double value) noexcept;
    // process thread: one point per pending entry, in ascending id order.
    void FlushInto(MCVSTParamsList& list) noexcept;
    // main thread: each pending change to `deliver(id, value)`.
    template <class F>
    void Drain(F&& deliver)
    {
        if (m_pending.exchange(0, std::memory_order_acq_rel) == 0)
            return;
        for (auto& [id, entry] : m_entries) {
            int32_t offset;
            double value;
            if (entry.Take(offset, value))
                deliver(id, value);
        }
    }

    int32_t GetCount() const noexcept { return static_cast<int32_t>(m_entries.size()); }

private:
    struct Entry {
        std::atomic<int32_t> lock{0};
        int32_t offset = 0;
        double value = 0.0;
        bool pending = false;

        void Lock() noexcept
        {
            while (lock.exchange(1, std::memory_order_acquire) != 0) {
            }
        }
        void Unlock() noexcept { lock.store(0, std::memory_order_release); }
        void Put(int32_t o, double v) noexcept;
        bool Take(int32_t& o, double& v) noexcept;
    };
    void Put(Steinberg::Vst::ParamID id, int32_t sampleOffset, double value) noexcept;

    std::map<Steinberg::Vst::ParamID, Entry> m_entries;
    std::atomic<int32_t> m_pending{0};
    // Guards the entries' shape between registration and other threads'
    // changes; the process thread never takes it.
    std::mutex m_shape_mutex;
};

}  // namespace mvVSTKit
