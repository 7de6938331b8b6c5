#pragma once
// The parameter-change list of a block and its queues. Both are sized once at
// preparation (main thread) and only reused on the process thread: no call
// here allocates, and a queue's address stays valid for the list's life.

#include <atomic>
#include <cstdint>
#include <memory>

#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace mvVSTKit {

class MCVSTParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    // More points than this in one block are refused.
    static constexpr int32_t kMaxPoints = 16;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // The list owns its queues: the count is kept but never frees the queue.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++m_refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --m_refs; }
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return m_id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return m_count; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;
    virtual ~MCVSTParamValueQueue() = default;

    void Clear() noexcept { m_count = 0; }
    void Reset(Steinberg::Vst::ParamID id) noexcept
    {
        m_id = id;
        m_count = 0;
    }

private:
    struct Point {
        Steinberg::int32 offset = 0;
        Steinberg::Vst::ParamValue value = 0.0;
        bool flag = false;
    };
    std::atomic<Steinberg::uint32> m_refs{1};
    Steinberg::Vst::ParamID m_id = 0;
    Point m_points[kMaxPoints];
    Steinberg::int32 m_count = 0;
};

class MCVSTParamsList final : public Steinberg::Vst::IParameterChanges {
public:
    // main thread; `capacity` queues, the most that one block can name.
    explicit MCVSTParamsList(int32_t capacity);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++m_refs; }
    Steinberg::uint32 PLUGIN_API release() override;
    Steinberg::int32 PLUGIN_API getParameterCount() override { return m_in_use.load(std::memory_order_relaxed); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    // Null when every queue is in use.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;
    virtual ~MCVSTParamsList() = default;

    void Clear() noexcept { m_in_use.store(0, std::memory_order_relaxed); }
    int32_t GetCapacity() const noexcept { return m_capacity; }
    MCVSTParamValueQueue& QueueAt(int32_t index) noexcept { return m_queues[static_cast<size_t>(index)]; }

private:
    std::atomic<Steinberg::uint32> m_refs{1};
    std::unique_ptr<MCVSTParamValueQueue[]> m_queues;
    int32_t m_capacity = 0;
    std::atomic<int32_t> m_in_use{0};
};

}  // namespace mvVSTKit
