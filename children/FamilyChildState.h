#pragma once
// The state the family child's exports, its JSON-RPC methods and its test
// entries share: its controls and meters, the module-wide settings, and the
// state object of an instance. The journal, the behaviours, the live
// instances and the host last prepared are the children's base
// (children/ChildBase.h).

#include <dlfcn.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "children/ChildBase.h"
#include "children/ChildBaseMP.h"
#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/MPExports.h"
#include "platform/morvalib/MeterManager.h"
#include "platform/morvalib/ProcessCode.h"
#include "platform/morvalib/ProcessMemory.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/RM.h"

using namespace mvMorvaV14_0_83_84;
using json = nlohmann::json;

namespace family_child {

using child_base::kBadArgument;
using child_base::kNoInstance;

// The process function's coefficient words: "Gain" as a linear factor, "Mix"
// as the wet share 0 .. 1, the bypass flag.
constexpr uint32_t kProcessCoefWords = 3;

// --- controls ---

struct ControlSpec {
    const char* name;
    double lo;
    double hi;
    int32_t states;  // 0: continuous, states 0 .. 1000
    const char* units;
    double default_real;
};

// A profile header gives a variant its own controls, state names and
// meters; control 0 stays the level in dB and control 1 the mix in percent,
// which the process function reads.
#ifdef CHILD_PROFILE
#include CHILD_PROFILE
#else
constexpr ControlSpec kControls[] = {
    {"Gain", -24.0, 12.0, 0, "dB", 0.0},
    {"Mix", 0.0, 100.0, 0, "%", 100.0},
    {"Mode", 0.0, 2.0, 3, "", 0.0},
};
constexpr const char* kModeNames[] = {"Clean", "Warm", "Hot"};
inline const char* StepName(uint32_t, int32_t step) { return kModeNames[step]; }
constexpr const char* kMeterNames[] = {"Out L", "Out R"};
inline double ProfileLevelDb(const double* real) { return real[0]; }
#endif
constexpr uint32_t kNumControls = sizeof(kControls) / sizeof(kControls[0]);
constexpr double kMaxContinuousState = 1000.0;

inline double MaxState(const ControlSpec& c) { return c.states ? c.states - 1 : kMaxContinuousState; }

inline double ClampState(const ControlSpec& c, double state)
{
    if (!std::isfinite(state))
        return 0.0;
    state = std::fmin(std::fmax(state, 0.0), MaxState(c));
    return c.states ? std::round(state) : state;
}

inline double StateToReal(const ControlSpec& c, double state)
{
    return c.lo + (c.hi - c.lo) * ClampState(c, state) / MaxState(c);
}

// The real value of a state a host asks about ('prfs'): a stepped state
// names the step it lies in, so that a step's middle (k + 0.5, as hosts ask)
// is step k.
inline double StepStateToReal(const ControlSpec& c, double state)
{
    if (c.states && std::isfinite(state))
        state = std::floor(std::fmin(std::fmax(state, 0.0), MaxState(c)));
    return StateToReal(c, state);
}

// The level in dB that the process function applies.
inline double LevelDb(const double* states)
{
    double real[kNumControls];
    for (uint32_t i = 0; i < kNumControls; ++i)
        real[i] = StateToReal(kControls[i], states[i]);
    return ProfileLevelDb(real);
}

inline double RealToState(const ControlSpec& c, double real)
{
    if (!std::isfinite(real))
        return 0.0;
    return ClampState(c, (real - c.lo) / (c.hi - c.lo) * MaxState(c));
}

inline void StateText(uint32_t index, double state, MCFixedStringBase& out)
{
    const ControlSpec& c = kControls[index];
    out.Clear();
    if (c.states) {
        out << StepName(index, static_cast<int32_t>(ClampState(c, state)));
        return;
    }
    out.AppendDouble(StateToReal(c, state), 1, false);
    out << " " << c.units;
}

// --- meters ---

constexpr uint32_t kNumMeters = sizeof(kMeterNames) / sizeof(kMeterNames[0]);

// --- module-wide: settings and meters (the journal, the behaviours and the
// live instances are the base's) ---

struct ModuleState {
    std::mutex lock;
    bool settings_read = false;
    int32_t max_rate = 192000;
    int32_t latency = 0;
    int32_t inputs = 2;
    int32_t outputs = 2;
    double meters[kNumMeters] = {};
};

inline ModuleState& Module()
{
    static ModuleState state;
    return state;
}

// "hang_in_process" (ChildTest_SetBehaviour): 1 while the process function
// is to hang, 2 while it hangs; set apart from the locked behaviours, as the
// process thread reads it.
inline std::atomic<int32_t> gHangInProcess{0};

using child_base::Behaviour;
using child_base::Journal;
using child_base::ThrowIfAsked;

// Reads this module's own "InfoXML" for its settings, once.
inline void ReadOwnSettings()
{
    std::lock_guard<std::mutex> guard(Module().lock);
    if (Module().settings_read)
        return;
    Module().settings_read = true;
    const std::string path = child_base::ModulePath();
    if (path.empty())
        return;
    RM::MCStResContainer container(path.c_str());
    if (!container.IsValid())
        return;
    RM::MCStRes res(container.GetResContainerRef(), MCResKey("InfoXML", 1000));
    Utils::MCStMemObj bytes;
    if (!res.IsValid() || res.CopyResourceToMCStMemObj(bytes) != 0)
        return;
    pugi::xml_document doc;
    if (PugiXML::read_xml_from_mem_obj(doc, bytes) != 0)
        return;
    pugi::xml_node settings = doc.child("MorvaInfo").child("ChildSettings");
    Module().max_rate = settings.attribute("MaxSampleRate").as_int(Module().max_rate);
    Module().latency = settings.attribute("Latency").as_int(Module().latency);
    Module().inputs = settings.attribute("Inputs").as_int(Module().inputs);
    Module().outputs = settings.attribute("Outputs").as_int(Module().outputs);
}

using child_base::IdentityFromOwnInfo;

// --- the instance ---

struct ChildState {
    double states[kNumControls];
    double sample_rate = 44100.0;
    bool bypass = false;
    bool mute = false;
    bool process_active = false;
    bool gui_created = false;
    uint32_t active_setup = MCFourCC("A___");
    ExecCallBackType callback = nullptr;
    int64_t refcon = 0;
    std::map<std::string, std::vector<uint8_t>> values;  // binary plug-in values
    std::map<std::string, std::string> text_values;      // plug-in values as texts
    std::map<std::string, std::string> info_texts;       // SetPluginInfo_c_str

    ChildState()
    {
        for (uint32_t i = 0; i < kNumControls; ++i)
            states[i] = RealToState(kControls[i], kControls[i].default_real);
    }
};

inline ChildState* StateOf(PluginInstance& instance) { return reinterpret_cast<ChildState*>(instance.m_algorithm); }

// The child's own view: a "Mix" bar that a press or a drag sets from its x.
constexpr short kViewWidth = 120;
constexpr short kViewHeight = 60;

inline MURect<short> ViewRect(const ChildState& s)
{
    return s.gui_created ? MURect<short>(0, 0, kViewHeight, kViewWidth) : MURect<short>();
}

// " x,y" of an event as the child received it.
[[maybe_unused]] inline std::string PointText(const PluginViewManager::MCEventData* event)
{
    return event ? " " + std::to_string(event->m_x) + "," + std::to_string(event->m_y) : std::string();
}

[[maybe_unused]] inline void SetMixFromPoint(ChildState& s, int16_t x, int16_t y)
{
    if (!ViewRect(s).Contains(x, y))
        return;
    s.states[1] = ClampState(kControls[1], kMaxContinuousState * x / (kViewWidth - 1));
}

inline std::string Num(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

}  // namespace family_child
