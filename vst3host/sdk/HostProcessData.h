#pragma once
// The host's ProcessData: the bus arrays for a component's audio buses, with
// one channel-pointer array per bus. prepare() with 0 samples leaves the
// channel pointers null for the caller to fill with buffers of its own.

#include <memory>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace Steinberg {
namespace Vst {

class HostProcessData : public ProcessData {
public:
    // A component that reports more than these is refused.
    static constexpr int32 kMaxBuses = 64;
    static constexpr int32 kMaxChannelsPerBus = 64;

    HostProcessData() = default;
    HostProcessData(const HostProcessData&) = delete;
    HostProcessData& operator=(const HostProcessData&) = delete;
    ~HostProcessData() { unprepare(); }

    // main thread; false when the component's buses cannot be read or exceed
    // the limits above (nothing stays allocated then).
    bool prepare(IComponent& component, int32 bufferSamples, int32 sampleSize);
    void unprepare();

private:
    struct Direction {
        std::vector<AudioBusBuffers> buses;
        std::vector<std::vector<void*>> channelPointers;
        std::vector<std::vector<double>> ownBuffers;  // only with bufferSamples > 0
    };
    bool PrepareDirection(IComponent& component, BusDirection dir, int32 bufferSamples, int32 sampleSize,
                          Direction& out);

    Direction m_in;
    Direction m_out;
};

}  // namespace Vst
}  // namespace Steinberg
