#pragma once
// Records the kit exchanges with the chain element: the per-control
// description, the host's transport, an entry of the chainer's channel-buffer
// table and the element's state block.

#include <cstdint>

#include "framework/MCFixedString.h"

namespace mvVSTKit {

// Result codes of the kit's entry functions.
inline constexpr int32_t kKitOk = 0;
inline constexpr int32_t kKitFailed = -1;
inline constexpr int32_t kKitNoObject = -4;  // no hosted object, or it threw

// The chainer's description of one control; values are counted in steps.
struct MCControlDescription {
    int32_t m_index = 0;  // in
    int32_t m_num_values = 0;
    int32_t m_num_states = 0;
    int32_t m_automation_ref = 0;
    mvMorvaV14_0_83_84::MCFixedString<31> m_short_name;
    mvMorvaV14_0_83_84::MCFixedString<31> m_units;
    mvMorvaV14_0_83_84::MCFixedString<31> m_value_text;
    bool m_automatable = false;
    double m_default_steps = 0.0;
    double m_current_steps = 0.0;
    double m_plain_value = 0.0;
    int64_t m_index64 = 0;
    mvMorvaV14_0_83_84::MCFixedString<127> m_name;
};

// The host's transport as the process code hands it to every element.
struct MCHostTransportInfo {
    int32_t m_sample_rate = 0;
    int32_t m_sample_position = 0;
    int32_t m_channel_count = 0;
    int32_t m_cycle_start = 0;
    int32_t m_cycle_end = 0;
    uint32_t m_flags = 0;  // kTransportPlaying, kTransportCycleActive
    float m_tempo = 0.0f;
    float m_time_sig_numerator = 0.0f;
    float m_time_sig_denominator = 0.0f;
    float m_position_quarters = 0.0f;
    float m_bar_offset_quarters = 0.0f;
};
inline constexpr uint32_t kTransportPlaying = 2;
inline constexpr uint32_t kTransportCycleActive = 4;

// One channel of the chainer: its samples, `m_step` floats apart.
struct MCVSTChannelBuffer {
    float* m_samples = nullptr;
    int32_t m_step = 1;
};

// A rectangle as the chainer exchanges it: top, left, bottom, right.
struct MCViewRect16 {
    int16_t m_top = 0;
    int16_t m_left = 0;
    int16_t m_bottom = 0;
    int16_t m_right = 0;
};

class MCVSTPlugin;

// The element's state block: the hosted object's address, then the input
// channel indices, then the output channel indices (32-bit each). It lives in
// process memory, so it is read by offset.
inline constexpr size_t kStatePluginAt = 0;
inline constexpr size_t kStateChannelsAt = 8;

}  // namespace mvVSTKit
