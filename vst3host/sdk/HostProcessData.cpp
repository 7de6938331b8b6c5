// Sizing and releasing the bus and channel-pointer arrays of the host's ProcessData.

#include "vst3host/sdk/HostProcessData.h"

namespace Steinberg {
namespace Vst {

// Builds the SDK's bus arrays for a component: prepare clears the old state, fills one Direction
// for inputs and one for outputs, then publishes both through the base class fields. Those fields
// point into the Direction vectors, so these must not be resized until unprepare or the next
// prepare. A failure here may leave a half-filled Direction, which prepare clears.
bool HostProcessData::PrepareDirection(IComponent& component, BusDirection dir, int32 bufferSamples, int32 sampleSize,
                                       Direction& out)
{
    const int32 count = component.getBusCount(kAudio, dir);
    if (count < 0 || count > kMaxBuses)
        return false;
    out.buses.assign(static_cast<size_t>(count), AudioBusBuffers{});
    // Sized in full before the loop, as the buses keep the addresses of the inner arrays.
    out.channelPointers.assign(static_cast<size_t>(count), {});
    for (int32 b = 0; b < count; ++b) {
        BusInfo info{};
        if (component.getBusInfo(kAudio, dir, b, info) != kResultOk)
            return false;
        if (info.channelCount < 0 || info.channelCount > kMaxChannelsPerBus)
            return false;
        auto& pointers = out.channelPointers[static_cast<size_t>(b)];
        pointers.assign(static_cast<size_t>(info.channelCount), nullptr);
        if (bufferSamples > 0) {
            // doubles are wide enough for either sample size
            for (auto& p : pointers) {
                out.ownBuffers.emplace_back(static_cast<size_t>(bufferSamples), 0.0);
                // The address survives later growth of ownBuffers, because moving a vector keeps
                // its heap storage.
                p = out.ownBuffers.back().data();
            }
        }
        AudioBusBuffers& bus = out.buses[static_cast<size_t>(b)];
        bus.numChannels = info.channelCount;
        if (sampleSize == kSample64)
            bus.channelBuffers64 = reinterpret_cast<Sample64**>(pointers.data());
        else
            bus.channelBuffers32 = reinterpret_cast<Sample32**>(pointers.data());
    }
    return true;
}

bool HostProcessData::prepare(IComponent& component, int32 bufferSamples, int32 sampleSize)
{
    unprepare();
    if (!PrepareDirection(component, kInput, bufferSamples, sampleSize, m_in) ||
        !PrepareDirection(component, kOutput, bufferSamples, sampleSize, m_out)) {
        unprepare();
        return false;
    }
    symbolicSampleSize = sampleSize;
    numInputs = static_cast<int32>(m_in.buses.size());
    numOutputs = static_cast<int32>(m_out.buses.size());
    // data() on an empty vector need not be null, so null is set explicitly.
    inputs = m_in.buses.empty() ? nullptr : m_in.buses.data();
    outputs = m_out.buses.empty() ? nullptr : m_out.buses.data();
    return true;
}

void HostProcessData::unprepare()
{
    // The counts and pointers go first, before the arrays they refer to.
    numInputs = numOutputs = 0;
    inputs = outputs = nullptr;
    m_in = Direction{};
    m_out = Direction{};
}

}  // namespace Vst
}  // namespace Steinberg
