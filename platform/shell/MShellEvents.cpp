// gui-event: reading the event's fields and handing the event record to the GUI, with the buttons the shell holds.

#include "platform/shell/MShellEvents.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/morvalib/MCEventData.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/shell/MShellCommands.h"

namespace mvMorvaV14_0_83_84 {

namespace {

using nlohmann::json;
using Event = PluginViewManager::MCEventData;

// The view handle the shell hands to an activated GUI: an address of its own
// that nobody looks into.
struct MShellViewHandle {
    int m_unused = 0;
};
// The address must stay valid as long as an activated GUI may hold it, so the object has static
// storage and not a place on the stack of Run.
MShellViewHandle gShellView;

// A touch list as the chainer windows read it: count, reserved, then records
// of 18 floats (id, phase, x, y, previous x, previous y, twelve more).
constexpr size_t kTouchFloats = 18;

// The values stay text until Run asks for them as numbers, so a field is checked only by a kind
// that reads it: a bad count passes on a move and is refused on a touch.
struct Fields {
    std::map<std::string, std::string> values;

    // An absent field gives the fallback without a range check. A present one must be a complete
    // number within lo and hi, both included, or the throw becomes a kBadCommand result in Run.
    // Fractions pass here and are cut by the caller's cast: x=3.7 arrives as 3.
    double Number(const char* name, double fallback, double lo, double hi) const
    {
        const auto it = values.find(name);
        if (it == values.end())
            return fallback;
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(it->second.c_str(), &end);
        // The empty text needs its own test, because strtod then leaves end on the terminating
        // zero as if all had been read. The finite test catches nan, which would slip through both
        // range comparisons.
        if (it->second.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v) || v < lo || v > hi)
            throw std::invalid_argument("bad " + std::string(name) + ": " + it->second);
        return v;
    }
};

// One list serves all kinds, so a misspelt name is refused instead of silently leaving the default
// in place, while a known field that the kind does not use is accepted and ignored.
const std::set<std::string>& KnownFields()
{
    static const std::set<std::string> names = {"gui",  "x",  "y",  "button", "clicks", "modifiers", "key",
                                                "char", "dx", "dy", "id",     "phase",  "count"};
    return names;
}

Fields ReadFields(std::istringstream& in)
{
    Fields f;
    for (std::string word; in >> word;) {
        // The split is at the first equals sign, so gui=a=b gives the value a=b. Words end at
        // white space, so no value can contain a space.
        const size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0)
            throw std::invalid_argument("not FIELD=VALUE: " + word);
        const std::string name = word.substr(0, eq);
        if (KnownFields().count(name) == 0)
            throw std::invalid_argument("unknown field: " + name);
        // A repeated field overwrites the earlier one: the last value wins.
        f.values[name] = word.substr(eq + 1);
    }
    return f;
}

}  // namespace

// Checks run from cheap to specific: field syntax, instance, GUI, numeric ranges, then the kind
// itself. The button and press state lives in the object, so a down and its later up must go
// through the same MShellEvents.
json MShellEvents::Run(MShellHost& host, const std::string& args)
{
    std::istringstream in(args);
    std::string kind;
    in >> kind;
    Fields f;
    try {
        f = ReadFields(in);
    } catch (const std::invalid_argument& e) {
        return {{"rc", MShellCommands::kBadCommand}, {"error", e.what()}};
    }
    if (!host.IsCreated())
        return {{"rc", MShellCommands::kBadCommand}, {"error", "no instance: run create first"}};
    if (!host.IsGuiCreated())
        return {{"rc", MShellCommands::kBadCommand}, {"error", "no GUI: run gui-create first"}};
    const auto it = f.values.find("gui");
    const std::string gui = it != f.values.end() ? it->second : std::string("Primary");
    const MShellExports& e = host.Exports();
    PluginInstance& inst = host.Instance();
    // A missing export has its own result code, so a script can tell a module without the feature
    // from a badly written command.
    auto missing = [](const char* name) -> json {
        return {{"rc", kNotOffered}, {"error", std::string("the module does not export ") + name}};
    };

    Event event;
    try {
        // With the extra 1 on the negative side the range is -32768 to 32767, exactly that of
        // int16_t. Checking before the cast matters, since converting an out-of-range double to an
        // integer is undefined.
        constexpr double kCoord = 32767.0;
        event.m_x = static_cast<int16_t>(f.Number("x", 0, -kCoord - 1, kCoord));
        event.m_y = static_cast<int16_t>(f.Number("y", 0, -kCoord - 1, kCoord));
        // The upper bound of 2 also protects the indexing of the three-element m_buttons below.
        event.m_button = static_cast<uint32_t>(f.Number("button", 0, 0, 2));
        event.m_click_count = static_cast<uint32_t>(f.Number("clicks", 0, 0, 1000));
        event.m_modifiers = static_cast<uint32_t>(f.Number("modifiers", 0, 0, 0xFFFF));
        event.m_key_code = static_cast<int32_t>(f.Number("key", 0, -2147483648.0, 2147483647.0));
        event.m_char_code = static_cast<uint32_t>(f.Number("char", 0, 0, 0x10FFFF));
        event.m_wheel_dx = static_cast<float>(f.Number("dx", 0, -1e6, 1e6));
        event.m_wheel_dy = static_cast<float>(f.Number("dy", 0, -1e6, 1e6));
    } catch (const std::invalid_argument& x) {
        return {{"rc", MShellCommands::kBadCommand}, {"error", x.what()}};
    }

    // Activation and deactivation pass no event record and return before the held buttons are
    // looked at or changed.
    if (kind == "activate") {
        if (e.MP_ActivateWindowForGui == nullptr)
            return missing("MP_ActivateWindowForGui");
        return {{"rc", e.MP_ActivateWindowForGui(inst, gui.c_str(), reinterpret_cast<MSPluginView*>(&gShellView))}};
    }
    if (kind == "deactivate") {
        if (e.MP_DeactivateWindowForGui == nullptr)
            return missing("MP_DeactivateWindowForGui");
        return {{"rc", e.MP_DeactivateWindowForGui(inst, gui.c_str())}};
    }
    // The press is stored before the copy below, so the down event already shows its own button as
    // held: button=1 x=10 y=20 gives buttons 0, 1, 0 and the press location 10, 20.
    if (kind == "down") {
        m_buttons[event.m_button] = 1;
        m_press[0] = event.m_x;
        m_press[1] = event.m_y;
        event.m_type = Event::kMouseDown;
        // Zero is also the default for an absent field, so a press counts as a single click unless
        // told otherwise.
        if (event.m_click_count == 0)
            event.m_click_count = 1;
    }
    // The copy is taken before the export is called, which is how a move gets the buttons and
    // location of an earlier down.
    std::memcpy(event.m_buttons, m_buttons, sizeof m_buttons);
    std::memcpy(event.m_mouse_down, m_press, sizeof m_press);

    int32_t rc = 0;
    bool handled = false;
    if (kind == "down") {
        if (e.MP_DoMouseDownForGui == nullptr)
            return missing("MP_DoMouseDownForGui");
        rc = e.MP_DoMouseDownForGui(inst, gui.c_str(), &event);
    } else if (kind == "move") {
        event.m_type = Event::kMouseMove;
        if (e.MP_DoMouseMoveForGui == nullptr)
            return missing("MP_DoMouseMoveForGui");
        rc = e.MP_DoMouseMoveForGui(inst, gui.c_str(), &event);
    } else if (kind == "up") {
        event.m_type = Event::kMouseUp;
        if (e.MP_DoMouseUpForGui == nullptr)
            return missing("MP_DoMouseUpForGui");
        rc = e.MP_DoMouseUpForGui(inst, gui.c_str(), &event);
        // Cleared only after the call, so the release event itself still carries its button as
        // held and the next event does not.
        m_buttons[event.m_button] = 0;
    } else if (kind == "wheel") {
        event.m_type = Event::kMouseWheel;
        if (e.MP_DoMouseWheelForGui == nullptr)
            return missing("MP_DoMouseWheelForGui");
        rc = e.MP_DoMouseWheelForGui(inst, gui.c_str(), &event);
    } else if (kind == "key-down" || kind == "key-up") {
        const bool down = kind == "key-down";
        event.m_type = down ? Event::kKeyDown : Event::kKeyUp;
        auto fn = down ? e.MP_DoKeyDownForGui : e.MP_DoKeyUpForGui;
        if (fn == nullptr)
            return missing(down ? "MP_DoKeyDownForGui" : "MP_DoKeyUpForGui");
        rc = fn(inst, gui.c_str(), &event, handled);
        return {{"rc", rc}, {"handled", handled}};
    } else if (kind == "touch") {
        if (e.MP_DoTouchForGui == nullptr)
            return missing("MP_DoTouchForGui");
        // Slots that are not set below, 6 to 17, stay zero.
        float record[kTouchFloats] = {};
        uint32_t count = 1;
        try {
            record[0] = static_cast<float>(f.Number("id", 1, 0, 1e6));
            record[1] = static_cast<float>(f.Number("phase", 0, 0, 15));
            // This goes only into the list header and does not change how many records follow, so
            // a script can send a count that disagrees with the data.
            count = static_cast<uint32_t>(f.Number("count", 1, 0, 4294967295.0));
        } catch (const std::invalid_argument& x) {
            return {{"rc", MShellCommands::kBadCommand}, {"error", x.what()}};
        }
        // The previous position equals the current one, so the touch reports no movement of its
        // own.
        record[2] = record[4] = event.m_x;
        record[3] = record[5] = event.m_y;
        const uint32_t reserved = 0;
        Utils::MCStMemObj list;
        // The order of the appends is the layout the reader expects: 4 bytes of count, 4 reserved,
        // then 18 floats, 80 bytes in all.
        if (!list.Append(&count, sizeof count) || !list.Append(&reserved, sizeof reserved) ||
            !list.Append(record, sizeof record))
            return {{"rc", MShellCommands::kBadCommand}, {"error", "no memory for the touch list"}};
        rc = e.MP_DoTouchForGui(inst, gui.c_str(), list, handled);
        return {{"rc", rc}, {"handled", handled}};
    } else {
        // An empty command line also ends here, since kind is then empty. No export has been
        // called and no button state changed.
        return {{"rc", MShellCommands::kBadCommand},
                {"error",
                 "gui-event needs a KIND: down, move, up, wheel, key-down, key-up, touch, activate, "
                 "deactivate"}};
    }
    return {{"rc", rc}};
}

}  // namespace mvMorvaV14_0_83_84
