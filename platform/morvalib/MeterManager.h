#pragma once
// The algorithm's meters: one value and one clip flag per meter, read by the
// shell through MP_MetersGetValue. The process side (or the algorithm) stores
// values; the main thread reads them. Values are linear amplitudes, 1.0 being
// full scale; a value at or above the meter's clip level sets its clip flag,
// which stays until ResetClip.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/MCFixedString.h"
#include "platform/morvalib/ProcessBuffers.h"

namespace mvMorvaV14_0_83_84 {

// Crosses the module boundary (MP_MetersGetInfo): fixed-width fields only.
struct MorvaMeterInfo {
    uint32_t m_struct_size = sizeof(MorvaMeterInfo);
    uint32_t m_kind = 0;  // 0 level, 1 gain reduction
    uint32_t m_channel = 0;
    uint32_t m_flags = 0;  // bit 0: has a clip indicator
    double m_clip_level = 1.0;
    char m_name[64] = {};  // UTF-8, NUL-terminated
};
static_assert(sizeof(MorvaMeterInfo) == 88);

class MCMeterManager {
public:
    static constexpr int32_t kBadMeter = -19;
    static constexpr int32_t kBadArgument = -1;

    // Main thread, before processing: returns the new meter's index.
    uint32_t AddMeter(const char* name, uint32_t channel = 0, uint32_t kind = 0, double clipLevel = 1.0);
    void RemoveAllMeters();
    uint32_t GetNumMeters() const noexcept;

    // Main thread (meter reads of the process side land here).
    int32_t SetMeterValue(uint32_t meter, double value) noexcept;

    int32_t GetMeterInfo(uint32_t meter, MorvaMeterInfo& info) const noexcept;
    // Either out pointer may be null.
    int32_t GetMeterValue(uint32_t meter, double* value, int32_t* clip) const noexcept;
    int32_t ResetClip(uint32_t meter) noexcept;
    // Asked for meter `index`: 0 with `value` set, or a code with the
    // meter's value left as it was.
    using Reader = std::function<int32_t(uint32_t index, double& value)>;
    // Main thread, before processing; an empty reader leaves the values to
    // SetMeterValue alone.
    void SetReader(Reader reader);
    // Asks the reader for every meter; the first failure is the result.
    int32_t ReadFromDSP() noexcept;
    int32_t ReadMetersReceive() noexcept { return 0; }
    MPAPI_PROCESS_MEMORY::BUFFER_HEADER* ReadMetersSend() noexcept { return nullptr; }

private:
    struct Meter {
        MorvaMeterInfo m_info;
        std::atomic<double> m_value{0.0};
        std::atomic<bool> m_clip{false};
    };
    mutable std::mutex m_mutex;  // guards the list, not the values
    std::vector<std::unique_ptr<Meter>> m_meters;
    Reader m_reader;
};

}  // namespace mvMorvaV14_0_83_84
