#pragma once
// The input event list of a block. Events come in on the main thread into a
// pending array; the process thread takes them into the list the plug-in
// reads at the start of a block. The hand-over is a spin lock held only to
// copy events, so the process thread never blocks on a mutex and an event
// added during `process` waits for the next block instead of being cleared.

#include <atomic>
#include <cstdint>
#include <memory>

#include "pluginterfaces/vst/ivstevents.h"

namespace mvVSTKit {

class MCVSTEventList final : public Steinberg::Vst::IEventList {
public:
    // main thread; both arrays are allocated here, once.
    explicit MCVSTEventList(int32_t capacity);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++m_refs; }
    Steinberg::uint32 PLUGIN_API release() override;
    // process thread (the plug-in inside `process`)
    Steinberg::int32 PLUGIN_API getEventCount() override { return m_count; }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;
    virtual ~MCVSTEventList() = default;

    // main thread; false when the next block already holds `capacity` events.
    bool AddPending(const Steinberg::Vst::Event& e) noexcept;
    // process thread
    void TakePending() noexcept;
    void Clear() noexcept { m_count = 0; }

private:
    void Lock() noexcept
    {
        while (m_pending_lock.exchange(1, std::memory_order_acquire) != 0) {
        }
    }
    void Unlock() noexcept { m_pending_lock.store(0, std::memory_order_release); }

    std::atomic<Steinberg::uint32> m_refs{1};
    int32_t m_capacity = 0;
    std::unique_ptr<Steinberg::Vst::Event[]> m_events;
    int32_t m_count = 0;
    std::unique_ptr<Steinberg::Vst::Event[]> m_pending;
    int32_t m_pending_count = 0;
    std::atomic<int32_t> m_pending_lock{0};
};

}  // namespace mvVSTKit
