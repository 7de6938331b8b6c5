#pragma once
// mp-shell's gesture command: `gui-event KIND [FIELD=VALUE ...]` hands one
// event record to a GUI of the instance through its ForGui export.
//
// KIND: down, move, up, wheel, key-down, key-up, touch, activate, deactivate.
// FIELDS: gui (the GUI's name, default "Primary"), x, y, button (0 left,
// 1 right, 2 middle), clicks, modifiers, key, char, dx, dy; for touch also id,
// phase and count (the record count the list claims, default 1; one record
// is sent whatever it says).
//
// The shell plays the windowing system: a press holds its button and its
// location until the matching release, and every move or release in between
// carries both, as a real pointer would.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/shell/MShellHost.h"

namespace mvMorvaV14_0_83_84 {

class MShellEvents {
public:
    // The command's result line without "cmd"; throws what the command table's
    // handlers throw for bad arguments (via fail).
    nlohmann::json Run(MShellHost& host, const std::string& args);

private:
    uint8_t m_buttons[3] = {};
    float m_press[2] = {};
};

}  // namespace mvMorvaV14_0_83_84
