// The preallocated parameter value queues and the change list that hands them out.

#include "vst3host/MCVSTParamsList.h"

#include <cstring>

namespace mvVSTKit {
using namespace Steinberg;

// Stores a block's parameter changes as one queue of points per parameter. A writer gets the queue
// of an ID from addParameterData and appends with addPoint; a reader walks the queues with
// getParameterData and their points with getPoint. The queues are allocated once by the list's
// constructor, so adding only fills free slots and fails when none is left.
tresult PLUGIN_API MCVSTParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IParamValueQueue::iid)) {
        addRef();
        *obj = static_cast<Vst::IParamValueQueue*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API MCVSTParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= m_count) {
        sampleOffset = -1;
        value = 0.0;
        return kResultFalse;
    }
    sampleOffset = m_points[index].offset;
    value = m_points[index].value;
    return kResultOk;
}

tresult PLUGIN_API MCVSTParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Appended as given: neither sorted nor merged.
    if (m_count >= kMaxPoints) {
        index = -1;
        return kResultFalse;
    }
    m_points[m_count] = Point{sampleOffset, value, false};
    // The caller gets the point's own position: the first point has index 0 and leaves m_count at
    // 1.
    index = m_count++;
    return kResultOk;
}

// Both initialisers use the parameter, so neither relies on the order in which the members are
// declared. A capacity of zero or less makes a list that refuses every parameter.
MCVSTParamsList::MCVSTParamsList(int32_t capacity)
    : m_queues(std::make_unique<MCVSTParamValueQueue[]>(static_cast<size_t>(capacity > 0 ? capacity : 0))),
      m_capacity(capacity > 0 ? capacity : 0)
{}

tresult PLUGIN_API MCVSTParamsList::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IParameterChanges::iid)) {
        addRef();
        *obj = static_cast<Vst::IParameterChanges*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API MCVSTParamsList::release()
{
    const uint32 left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

Vst::IParamValueQueue* PLUGIN_API MCVSTParamsList::getParameterData(int32 index)
{
    if (index < 0 || index >= m_in_use.load(std::memory_order_relaxed))
        return nullptr;
    // The queue stays the list's property and no reference is added, so the pointer must not
    // outlive the list.
    return &m_queues[static_cast<size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API MCVSTParamsList::addParameterData(const Vst::ParamID& id, int32& index)
{
    const int32_t inUse = m_in_use.load(std::memory_order_relaxed);
    // Keeps one queue per ID: with 7 and 9 in use, adding 9 returns index 1 again, while 12 claims
    // index 2.
    for (int32_t i = 0; i < inUse; ++i) {
        if (m_queues[static_cast<size_t>(i)].getParameterId() == id) {
            index = i;
            return &m_queues[static_cast<size_t>(i)];
        }
    }
    if (inUse >= m_capacity) {
        index = -1;
        return nullptr;
    }
    m_in_use.fetch_add(1, std::memory_order_relaxed);
    m_queues[static_cast<size_t>(inUse)].Reset(id);
    index = inUse;
    return &m_queues[static_cast<size_t>(inUse)];
}

}  // namespace mvVSTKit
