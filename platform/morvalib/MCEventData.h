#pragma once
// One GUI event as the shell hands it to MP_DoMouseDown and its neighbours.
// Crosses the module boundary: fixed-width fields, 144 bytes.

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
    int16_t m_x = 0;  // view coordinates
    int16_t m_y = 0;
    uint32_t m_modifiers = 0;
    uint32_t m_button = 0;  // 0 left, 1 right, 2 middle
    uint32_t m_click_count = 0;
    int32_t m_key_code = 0;
    uint32_t m_char_code = 0;  // Unicode code point of a key event
    float m_wheel_dx = 0.0f;
    float m_wheel_dy = 0.0f;
    uint32_t m_handled = 0;  // set to 1 by the GUI when it took the event
    uint32_t m_reserved = 0;
    uint64_t m_timestamp_us = 0;

    // Carried by the event record of the older interface and nowhere else;
    // current children leave them as they are.
    int16_t m_block_a[4] = {};
    int16_t m_pair_b[2] = {};
    float m_mouse_down[2] = {};  // x, y
    float m_previous[2] = {};
    float m_point_c[2] = {};
    float m_delta[2] = {};
    int32_t m_wheel_axis = 0;
    int32_t m_wheel_delta = 0;
    uint8_t m_buttons[3] = {};  // left, right, middle pressed
    uint8_t m_byte_e = 0;
    uint64_t m_menu_ref = 0;
    float m_point_d[2] = {};
    float m_quad_f[4] = {};
};

static_assert(sizeof(MCEventData) == 144);
static_assert(offsetof(MCEventData, m_timestamp_us) == 48);
static_assert(offsetof(MCEventData, m_block_a) == 56);
static_assert(offsetof(MCEventData, m_menu_ref) == 112);

}  // namespace mvMorvaV14_0_83_84::PluginViewManager
