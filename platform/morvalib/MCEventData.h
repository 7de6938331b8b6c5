#pragma once
// One GUI event as the shell hands it to MP_DoMouseDown and its neighbours.
// Crosses the module boundary: fixed-width fields, 56 bytes.

#include <cstddef>
#include <cstdint>

namespace mvMorvaV14_0_83_84::PluginViewManager {

struct MCEventData {
    enum EType : uint32_t {
        kNone = 0,
        kMouseDown = 1,
        kMouseMove = 2,
        kMouseUp = 3,
        kMouseWheel = 4,
        kKeyDown = 5,
        kKeyUp = 6,
        kDragDrop = 7,
    };
    enum EModifier : uint32_t {
        kShift = 1u << 0,
        kControl = 1u << 1,
        kAlt = 1u << 2,
        kCommand = 1u << 3,
    };

    uint32_t m_struct_size = sizeof(MCEventData);
    uint32_t m_type = kNone;
    int16_t m_x = 0;             // view coordinates
    int16_t m_y = 0;
    uint32_t m_modifiers = 0;
    uint32_t m_button = 0;       // 0 left, 1 right, 2 middle
    uint32_t m_click_count = 0;
    int32_t m_key_code = 0;
    uint32_t m_char_code = 0;    // Unicode code point of a key event
    float m_wheel_dx = 0.0f;
    float m_wheel_dy = 0.0f;
    uint32_t m_handled = 0;      // set to 1 by the GUI when it took the event
    uint32_t m_reserved = 0;
    uint64_t m_timestamp_us = 0;
};

static_assert(sizeof(MCEventData) == 56);
static_assert(offsetof(MCEventData, m_timestamp_us) == 48);

}  // namespace mvMorvaV14_0_83_84::PluginViewManager
