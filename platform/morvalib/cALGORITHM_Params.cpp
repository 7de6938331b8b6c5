// Controls, their display texts, plug-in values and plug-in information.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/MCFourCC.h"
#include "framework/MCGraphDataBase.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

// --- scales ---

bool MCParam_Base::SetScaleLin(double lo, double hi, double step)
{
    // The checks come before the first assignment, so a refused call leaves the previous scale in
    // place. The test !(lo < hi) also refuses an empty range, because RealWorldToState divides by
    // m_hi - m_lo. A step of 0 is accepted and turns snapping off.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step) || !(lo < hi) || step < 0.0)
        return false;
    m_scale = EScale::kLinear;
    m_lo = lo;
    m_hi = hi;
    m_step = step;
    // Clears the count an earlier SetScaleToggle may have left; a linear scale has no separate
    // positions.
    m_num_states = 0;
    return true;
}

// The conversions divide by lo and by the logarithm of hi / lo, so lo must lie above zero and
// below hi. A refused call changes nothing, and the step becomes 0 because this scale does not
// snap.
bool MCParam_Base::SetScaleLog(double lo, double hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo > 0.0) || !(lo < hi))
        return false;
    m_scale = EScale::kLog;
    m_lo = lo;
    m_hi = hi;
    m_step = 0.0;
    m_num_states = 0;
    return true;
}

// Turns a number of positions into the range 0 to numStates - 1: 3 positions give real values 0, 1
// and 2. A single position is accepted although m_lo and m_hi are then both 0, because the toggle
// branches of the conversions never divide by the range.
bool MCParam_Base::SetScaleToggle(int32_t numStates)
{
    if (numStates < 1)
        return false;
    m_scale = EScale::kToggle;
    m_lo = 0.0;
    m_hi = static_cast<double>(numStates - 1);
    m_step = 1.0;
    m_num_states = numStates;
    return true;
}

// Upper end of the state range, whose lower end is 0. A toggle with 3 positions answers 2, while
// linear and log scales share kContinuousMaxState.
double MCParam_Base::GetMaxState() const noexcept
{
    return m_scale == EScale::kToggle ? static_cast<double>(m_num_states - 1) : kContinuousMaxState;
}

// Maps a real value onto 0..GetMaxState(). Clamping to the range first keeps the result inside
// those limits, and it keeps the logarithm away from zero and negative arguments. A value that is
// not finite gives 0, the low end.
double MCParam_Base::RealWorldToState(double real) const noexcept
{
    if (!std::isfinite(real))
        return 0.0;
    real = std::clamp(real, m_lo, m_hi);
    switch (m_scale) {
    case EScale::kToggle: return std::round(real - m_lo);
    // Equal ratios cover equal distances. With lo 20 and hi 20000, a real value of 200 gives
    // log(10) / log(1000), one third of kContinuousMaxState.
    case EScale::kLog: return std::log(real / m_lo) / std::log(m_hi / m_lo) * kContinuousMaxState;
    case EScale::kLinear:
    default:
        // Steps are counted from m_lo, not from zero. With lo 0, hi 11 and step 3, a 7 becomes 6,
        // while 11 rounds to four steps, 12, and the minimum brings it back to 11.
        if (m_step > 0.0)
            real = std::min(m_hi, m_lo + std::round((real - m_lo) / m_step) * m_step);
        return (real - m_lo) / (m_hi - m_lo) * kContinuousMaxState;
    }
}

// The way back from RealWorldToState. A state that is not finite gives m_lo, the counterpart of
// state 0 there, and states beyond the ends are clamped. On a toggle a fractional state goes to
// the nearest position, so 1.4 gives position 1.
double MCParam_Base::StateToRealWorld(double state) const noexcept
{
    if (!std::isfinite(state))
        return m_lo;
    state = std::clamp(state, 0.0, GetMaxState());
    switch (m_scale) {
    case EScale::kToggle: return m_lo + std::round(state);
    // Halfway along a scale from 20 to 20000 this gives 20 times the square root of 1000, about
    // 632.5, not the arithmetic middle.
    case EScale::kLog: return m_lo * std::pow(m_hi / m_lo, state / kContinuousMaxState);
    case EScale::kLinear:
    default: {
        double real = m_lo + state / kContinuousMaxState * (m_hi - m_lo);
        // Uses the same grid as RealWorldToState. If the two formulas differed, a value taken
        // through a state and back could land on another step.
        if (m_step > 0.0)
            real = std::min(m_hi, m_lo + std::round((real - m_lo) / m_step) * m_step);
        return real;
    }
    }
}

void sCONTROL_PARAM::SetValueString(uint32_t setup, const char* text)
{
    // Null text is stored as empty, and an empty text makes GetParamValueString compute the
    // display again. A setup number out of range is ignored.
    if (setup < kNumSetups)
        m_setups[setup].m_value_string = text != nullptr ? text : "";
}

bool sCONTROL_PARAM::ResizeGraph(unsigned int n) { return m_graph != nullptr && m_graph->ResizeGraph(n); }

void sCONTROL_PARAM::UpdateDisabledMode(uint32_t setup, bool disabled)
{
    if (setup < kNumSetups)
        m_setups[setup].m_disabled = disabled;
}

// The value goes to a state and back before it is stored, so m_real holds the clamped and snapped
// value: with lo 0, hi 10 and step 1, a 3.4 is kept as 3. m_changed is set even if the value
// equals the old one, and it stays set until ClearParamChanged.
void sCONTROL_PARAM::SetRealWorldValueAt(uint32_t setup, double real)
{
    if (setup >= kNumSetups)
        return;
    const double state = RealWorldToState(real);
    m_setups[setup].m_state = state;
    m_setups[setup].m_real = StateToRealWorld(state);
    m_setups[setup].m_changed = true;
}

void sCONTROL_PARAM::SetStateAt(uint32_t setup, double state)
{
    if (setup >= kNumSetups)
        return;
    // On a linear scale with steps m_real is snapped here, but m_state keeps the position it was
    // given, so the state can lie between two steps.
    const double real = StateToRealWorld(state);
    m_setups[setup].m_real = real;
    // std::clamp would hand a NaN straight through, so a state that is not finite is replaced by 0
    // first. That matches the m_lo which StateToRealWorld returned for it above.
    m_setups[setup].m_state = std::clamp(std::isfinite(state) ? state : 0.0, 0.0, GetMaxState());
    if (GetScale() == EScale::kToggle)
        m_setups[setup].m_state = std::round(m_setups[setup].m_state);
    m_setups[setup].m_changed = true;
}

// --- controls of the algorithm ---

size_t cALGORITHM::AddParam(const sCONTROL_PARAM& param)
{
    // The list keeps its own copy of the control. Each setup of that copy is then set to
    // m_default_real, which replaces setup values the argument carried and leaves each one marked
    // as changed. The default is clamped and snapped on the way in. The returned index is the
    // handle the other methods take.
    m_params.push_back(param);
    sCONTROL_PARAM& p = m_params.back();
    for (uint32_t s = 0; s < kNumSetups; ++s)
        p.SetRealWorldValueAt(s, p.m_default_real);
    return m_params.size() - 1;
}

sCONTROL_PARAM* cALGORITHM::GetParam(size_t index) noexcept { return IsValidParam(index) ? &m_params[index] : nullptr; }

const sCONTROL_PARAM* cALGORITHM::GetParam(size_t index) const noexcept
{
    return IsValidParam(index) ? &m_params[index] : nullptr;
}

// The first match wins, so a later control with the same name cannot be reached this way. The
// result is -1 for a null name as well as for an unknown one.
int32_t cALGORITHM::FindParamByName(const char* name) const noexcept
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < m_params.size(); ++i)
        if (m_params[i].m_name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// Reads the active setup. An invalid index gives 0.0, which looks like an ordinary value, so a
// caller that must tell them apart checks the index first, as GetControlState does.
double cALGORITHM::GetParamRealWorld(size_t index) const noexcept
{
    return IsValidParam(index) ? m_params[index].m_setups[m_active_setup].m_real : 0.0;
}

double cALGORITHM::GetParamState(size_t index) const noexcept
{
    return IsValidParam(index) ? m_params[index].m_setups[m_active_setup].m_state : 0.0;
}

double cALGORITHM::RealWorldToState(size_t index, double real) const noexcept
{
    return IsValidParam(index) ? m_params[index].RealWorldToState(real) : 0.0;
}

double cALGORITHM::StateToRealWorld(size_t index, double state) const noexcept
{
    return IsValidParam(index) ? m_params[index].StateToRealWorld(state) : 0.0;
}

// A state that is not finite is refused here, although SetStateAt would turn it into 0, so bad
// input does not move the control. The buffers from ControlChangedSelf go to the caller. Null is
// also the answer to a refused call.
cALGORITHM::BUFFER_HEADER* cALGORITHM::UpdateParamState(size_t index, double state, bool /*notifyHost*/)
{
    if (!IsValidParam(index) || !std::isfinite(state))
        return nullptr;
    m_params[index].SetStateAt(m_active_setup, state);
    return ControlChangedSelf(index);
}

cALGORITHM::BUFFER_HEADER* cALGORITHM::UpdateParamRealWorld(size_t index, double real)
{
    if (!IsValidParam(index) || !std::isfinite(real))
        return nullptr;
    m_params[index].SetRealWorldValueAt(m_active_setup, real);
    return ControlChangedSelf(index);
}

// Reports the default as it was stored and then applies it to the active setup, where clamping and
// snapping may move it. With an invalid index defaultValue is left alone.
cALGORITHM::BUFFER_HEADER* cALGORITHM::SetParamResetState(size_t index, double& defaultValue)
{
    if (!IsValidParam(index))
        return nullptr;
    defaultValue = m_params[index].m_default_real;
    return UpdateParamRealWorld(index, defaultValue);
}

bool cALGORITHM::IsParamChanged(size_t index, uint32_t setup) const noexcept
{
    return IsValidParam(index) && setup < kNumSetups && m_params[index].m_setups[setup].m_changed;
}

// Reading the flag through IsParamChanged does not reset it; the reader clears it here, for one
// setup at a time.
void cALGORITHM::ClearParamChanged(size_t index, uint32_t setup) noexcept
{
    if (IsValidParam(index) && setup < kNumSetups)
        m_params[index].m_setups[setup].m_changed = false;
}

// The control keeps ownership of the graph, so the caller must not delete the pointer. Null means
// an invalid index or a control without a graph.
MCGraphDataBase* cALGORITHM::GetParamGraphData(size_t index) const noexcept
{
    return IsValidParam(index) ? m_params[index].m_graph.get() : nullptr;
}

// --- value texts ---

namespace {

void AppendNumber(const sCONTROL_PARAM& p, double real, MCFixedStringBase& out)
{
    char text[64];
    // Toggle values print as whole numbers and others with two decimals, so 3.14159 with units
    // "dB" reads "3.14 dB". snprintf cuts a number longer than 63 characters to fit the buffer.
    const int decimals = p.GetScale() == MCParam_Base::EScale::kToggle ? 0 : 2;
    std::snprintf(text, sizeof text, "%.*f", decimals, real);
    out << text;
    if (!p.m_units.IsEmpty())
        out << " " << p.m_units;
}

void DisplayRealWorldValue(const sCONTROL_PARAM& p, double real, MCFixedStringBase& out) { AppendNumber(p, real, out); }

// Looks up the position's name by its distance from the lowest real value. The list of names may
// be shorter than the number of positions; a position without a name, or a scale that is not a
// toggle, is shown as a number.
void DisplayRealWorldString(const sCONTROL_PARAM& p, double real, MCFixedStringBase& out)
{
    if (p.GetScale() == MCParam_Base::EScale::kToggle) {
        const double index = std::round(real - p.GetMinRealWorld());
        if (index >= 0.0 && index < static_cast<double>(p.m_state_names.size())) {
            out << p.m_state_names[static_cast<size_t>(index)].c_str();
            return;
        }
    }
    AppendNumber(p, real, out);
}

void DisplayOnOff(const sCONTROL_PARAM& /*p*/, double real, MCFixedStringBase& out)
{
    out << (real != 0.0 ? "On" : "Off");
}

}  // namespace

// A second registration under the same name replaces the first. Empty functions are turned away
// because TranslateParam calls whatever it finds without testing it again.
void cALGORITHM::RegisterDisplayFunction(const char* name, DisplayFunction function)
{
    if (name != nullptr && function)
        m_display_functions[name] = std::move(function);
}

const DisplayFunction* cALGORITHM::FindDisplayFunction(const char* name) const
{
    static const std::map<std::string, DisplayFunction> kBuiltIn = {
        {"DisplayRealWorldValue", DisplayRealWorldValue},
        {"DisplayRealWorldString", DisplayRealWorldString},
        {"DisplayOnOff", DisplayOnOff},
    };
    if (name == nullptr)
        return nullptr;
    // Registered functions are searched before the built-in table, so an algorithm can replace
    // "DisplayOnOff" for itself. The result points into a map, so it is borrowed, not owned.
    if (const auto it = m_display_functions.find(name); it != m_display_functions.end())
        return &it->second;
    if (const auto it = kBuiltIn.find(name); it != kBuiltIn.end())
        return &it->second;
    return nullptr;
}

// Clearing comes first because the built-in display functions append to the text, and because an
// invalid index then leaves it empty. A display function receives the real value, not the state.
// An unknown function name falls back to the plain number.
int32_t cALGORITHM::TranslateParam(size_t index, double state, MCFixedStringBase& text) const
{
    text.Clear();
    if (!IsValidParam(index))
        return kParamOutOfRange;
    const sCONTROL_PARAM& p = m_params[index];
    const double real = p.StateToRealWorld(state);
    const DisplayFunction* display = FindDisplayFunction(p.m_display_function.c_str());
    if (display != nullptr)
        (*display)(p, real, text);
    else
        DisplayRealWorldValue(p, real, text);
    return 0;
}

int32_t cALGORITHM::GetParamValueString(size_t index, MCFixedStringBase& text) const
{
    if (!IsValidParam(index)) {
        text.Clear();
        return kParamOutOfRange;
    }
    // A text given through SetValueString wins over the computed one. The value setters do not
    // reset it, so it stays in force until an empty text replaces it.
    const sCONTROL_PARAM::SetupValue& v = m_params[index].m_setups[m_active_setup];
    if (!v.m_value_string.IsEmpty()) {
        text = v.m_value_string;
        return 0;
    }
    return TranslateParam(index, v.m_state, text);
}

// --- host-facing control operations ---

int32_t cALGORITHM::SetControllerValue(uint32_t control, double state)
{
    // These checks repeat those in UpdateParamState because its null result cannot say what was
    // wrong. Buffers that come back are passed on for sending and freeing here, whereas
    // SetControllerValueBuf hands them to its caller.
    if (!IsValidParam(control))
        return kParamOutOfRange;
    if (!std::isfinite(state))
        return kBadArgument;
    SendAndFreeBuffers(UpdateParamState(control, state, true), 0, true);
    return 0;
}

cALGORITHM::BUFFER_HEADER* cALGORITHM::SetControllerValueBuf(uint32_t control, double state)
{
    return UpdateParamState(control, state, true);
}

int32_t cALGORITHM::GetControlState(int32_t control, double& state)
{
    // The sign is tested before the cast; as a size_t, -1 would turn into a huge index.
    if (control < 0 || !IsValidParam(static_cast<size_t>(control)))
        return kParamOutOfRange;
    state = GetParamState(static_cast<size_t>(control));
    return 0;
}

int32_t cALGORITHM::GetControlNameOfLength(int32_t control, int32_t length, char* buffer)
{
    if (control < 0 || !IsValidParam(static_cast<size_t>(control)))
        return kParamOutOfRange;
    if (buffer == nullptr || length <= 0)
        return kBadArgument;
    const MCFixedStringBase& name = m_params[static_cast<size_t>(control)].m_name;
    // All length bytes are written. With length 8, "Gain" is followed by four zeros; with length 4
    // it fills the buffer and no terminating zero follows, so the reader must go by the length.
    const size_t n = std::min(name.Length(), static_cast<size_t>(length));
    std::memcpy(buffer, name.c_str(), n);
    std::memset(buffer + n, 0, static_cast<size_t>(length) - n);
    return 0;
}

int32_t cALGORITHM::TranslateController(uint32_t control, double state, MCFixedStringBase& text)
{
    return TranslateParam(control, state, text);
}

int32_t cALGORITHM::TranslateTextToControlState(int32_t control, const char* text, double& state,
                                                const char* /*guiName*/)
{
    if (control < 0 || !IsValidParam(static_cast<size_t>(control)))
        return kParamOutOfRange;
    if (text == nullptr)
        return kBadArgument;
    const sCONTROL_PARAM& p = m_params[static_cast<size_t>(control)];
    // Names are tried before numbers, so on a toggle whose position 0 is called "2", the text "2"
    // selects position 0. Names beyond the number of positions are passed over.
    for (size_t i = 0; i < p.m_state_names.size(); ++i) {
        if (p.m_state_names[i] == text && p.GetScale() == MCParam_Base::EScale::kToggle &&
            i < static_cast<size_t>(p.GetScaleToggle())) {
            state = static_cast<double>(i);
            return 0;
        }
    }
    char* end = nullptr;
    // strtod stops at the first character it cannot use: for "3.5 dB" it returns 3.5 with end at
    // the space, and the loop below moves on to "dB". It also accepts "inf" and "nan", which the
    // finite test refuses.
    const double real = std::strtod(text, &end);
    if (end == text || !std::isfinite(real))
        return kBadArgument;
    while (*end == ' ')
        ++end;
    // A number may be followed by the control's units ("3.5 dB").
    if (*end != '\0' && (p.m_units.IsEmpty() || std::strcmp(end, p.m_units.c_str()) != 0))
        return kBadArgument;
    // A number outside the range is clamped, not refused: on a control that ends at 10, "50" gives
    // the highest state. The control itself does not change.
    state = p.RealWorldToState(real);
    return 0;
}

int32_t cALGORITHM::SetAutomationRefCons(int32_t control, int64_t refCon1, int64_t refCon2)
{
    if (control < 0 || !IsValidParam(static_cast<size_t>(control)))
        return kParamOutOfRange;
    m_params[static_cast<size_t>(control)].m_ref_con1 = refCon1;
    m_params[static_cast<size_t>(control)].m_ref_con2 = refCon2;
    return 0;
}

int32_t cALGORITHM::SetControlHighlightInfo(uint32_t control, const char* /*guiName*/, bool /*hasPort*/,
                                            bool /*showColours*/)
{
    return IsValidParam(control) ? 0 : kParamOutOfRange;
}

// Out of line: one type identity for every module.
MCParamExtension::~MCParamExtension() = default;
MCParamExtensionMeter::~MCParamExtensionMeter() = default;
MCParamExtensionMeterWithClip::~MCParamExtensionMeterWithClip() = default;

int32_t cALGORITHM::Touch(size_t index)
{
    if (!IsValidParam(index))
        return kParamOutOfRange;
    // An index is listed once however often it is touched, so a single Release ends the touch.
    // Releasing a control that was not touched still returns 0.
    if (!IsParamTouched(index))
        m_touched.push_back(index);
    return 0;
}

int32_t cALGORITHM::Release(size_t index)
{
    if (!IsValidParam(index))
        return kParamOutOfRange;
    m_touched.erase(std::remove(m_touched.begin(), m_touched.end(), index), m_touched.end());
    return 0;
}

bool cALGORITHM::IsParamTouched(size_t index) const noexcept
{
    return std::find(m_touched.begin(), m_touched.end(), index) != m_touched.end();
}

MCParamExtension* cALGORITHM::GetParamExtension(size_t index) const noexcept
{
    return IsValidParam(index) ? m_params[index].m_extension.get() : nullptr;
}

// Marks the active setup as changed without altering its value.
int32_t cALGORITHM::NotifyAutomation(size_t index)
{
    if (!IsValidParam(index))
        return kParamOutOfRange;
    m_params[index].m_setups[m_active_setup].m_changed = true;
    return 0;
}

// --- plug-in values ---

const cALGORITHM::PluginValue* cALGORITHM::FindPluginValue(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    const auto it = m_plugin_values.find(key);
    return it == m_plugin_values.end() ? nullptr : &it->second;
}

int32_t cALGORITHM::StorePluginValue(const char* key, PluginValue value)
{
    if (key == nullptr)
        return kBadArgument;
    // Replaces an earlier value under this key even if it was of another kind, so the last setter
    // decides which getters will answer.
    m_plugin_values[key] = std::move(value);
    return 0;
}

// Accepts whichever numeric kind is stored and turns a bool into 1 or 0. Text and binary values
// give false and leave out untouched, which lets the getters below return their default.
template <typename T>
bool cALGORITHM::NumericPluginValue(const char* key, T& out) const
{
    const PluginValue* v = FindPluginValue(key);
    if (v == nullptr)
        return false;
    if (const auto* b = std::get_if<bool>(v))
        out = static_cast<T>(*b ? 1 : 0);
    else if (const auto* i = std::get_if<int64_t>(v))
        out = static_cast<T>(*i);
    else if (const auto* u = std::get_if<uint64_t>(v))
        out = static_cast<T>(*u);
    else if (const auto* d = std::get_if<double>(v))
        out = static_cast<T>(*d);
    else
        return false;
    return true;
}

bool cALGORITHM::GetPluginValue_bool(const char* key, bool defaultValue) const
{
    double v = 0.0;
    return NumericPluginValue(key, v) ? v != 0.0 : defaultValue;
}

int32_t cALGORITHM::GetPluginValue_int32_t(const char* key, int32_t defaultValue) const
{
    double v = 0.0;  // every stored kind converts to double without leaving the int32 range unnoticed
    // A value that does not fit gives the default, not a wrapped number: a stored 4000000000
    // returns defaultValue. Fractions are cut toward zero, so 2.9 gives 2.
    if (!NumericPluginValue(key, v) || v < INT32_MIN || v > INT32_MAX)
        return defaultValue;
    return static_cast<int32_t>(v);
}

double cALGORITHM::GetPluginValue_double(const char* key, double defaultValue) const
{
    double v = 0.0;
    return NumericPluginValue(key, v) ? v : defaultValue;
}

float cALGORITHM::GetPluginValue_float(const char* key, float defaultValue) const
{
    double v = 0.0;
    return NumericPluginValue(key, v) ? static_cast<float>(v) : defaultValue;
}

// Takes stored text only; a number is not converted. On failure value keeps its old content.
int32_t cALGORITHM::GetPluginValue_c_str(const char* key, MCFixedStringBase& value) const
{
    const PluginValue* v = FindPluginValue(key);
    const auto* s = v != nullptr ? std::get_if<std::string>(v) : nullptr;
    if (s == nullptr)
        return kBadArgument;
    value.Assign(s->data(), s->size());
    return 0;
}

int32_t cALGORITHM::SetPluginValue_bool(const char* key, bool value) { return StorePluginValue(key, value); }
int32_t cALGORITHM::SetPluginValue_int32_t(const char* key, int32_t value)
{
    // Small integers are widened so that one signed and one unsigned kind are enough for the
    // readers to handle.
    return StorePluginValue(key, int64_t{value});
}
int32_t cALGORITHM::SetPluginValue_uint32_t(const char* key, uint32_t value)
{
    return StorePluginValue(key, uint64_t{value});
}
int32_t cALGORITHM::SetPluginValue_int64_t(const char* key, int64_t value) { return StorePluginValue(key, value); }
int32_t cALGORITHM::SetPluginValue_uint64_t(const char* key, uint64_t value) { return StorePluginValue(key, value); }
int32_t cALGORITHM::SetPluginValue_float(const char* key, float value)
{
    return StorePluginValue(key, static_cast<double>(value));
}
int32_t cALGORITHM::SetPluginValue_double(const char* key, double value) { return StorePluginValue(key, value); }

int32_t cALGORITHM::SetPluginValue_c_str(const char* key, const char* value)
{
    if (value == nullptr)
        return kBadArgument;
    // The explicit std::string picks the text kind of the variant; under older conversion rules a
    // bare const char* could become a bool.
    return StorePluginValue(key, std::string(value));
}

int32_t cALGORITHM::SetPluginValue_generic(const char* key, const void* data, size_t size)
{
    // A null pointer is fine with size 0. That stores an empty block, which HasPluginValue still
    // reports as present.
    if (data == nullptr && size > 0)
        return kBadArgument;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return StorePluginValue(key, std::vector<uint8_t>(bytes, bytes + size));
}

int32_t cALGORITHM::SetPluginValue_genericMemObj(const char* key, const Utils::MCStMemObj& data)
{
    return SetPluginValue_generic(key, data.Data(), static_cast<size_t>(data.Size()));
}

bool cALGORITHM::HasPluginValue(const char* key) const { return FindPluginValue(key) != nullptr; }

// Hands out the bytes of a binary or text value; numbers and bools are refused.
int32_t cALGORITHM::GetPluginValueBinary(const char* key, void* data, size_t size) const
{
    const PluginValue* v = FindPluginValue(key);
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (const auto* b = v != nullptr ? std::get_if<std::vector<uint8_t>>(v) : nullptr) {
        bytes = b->data();
        count = b->size();
    } else if (const auto* s = v != nullptr ? std::get_if<std::string>(v) : nullptr) {
        bytes = reinterpret_cast<const uint8_t*>(s->data());
        count = s->size();
    } else {
        return kBadArgument;
    }
    // The value must fit completely, as nothing is copied in part. With a larger buffer the bytes
    // after the value keep their content, and the number of bytes copied is not reported.
    if (count > size || (data == nullptr && count > 0))
        return kBadArgument;
    if (count > 0)
        std::memcpy(data, bytes, count);
    return 0;
}

int32_t cALGORITHM::GetPluginValueStr(const char* key, MCFixedStringBase& text) const
{
    return GetPluginValue_c_str(key, text);
}

int32_t cALGORITHM::SetPluginValueBinary(const char* key, const void* data, size_t size)
{
    return SetPluginValue_generic(key, data, size);
}

int32_t cALGORITHM::SetPluginValueStr(const char* key, const char* text) { return SetPluginValue_c_str(key, text); }

// --- plug-in information ---

namespace {
// GetPluginInfo_size_t answers the count codes from live members, and the name code is handled in
// GetPluginInfo_int32_t. Other codes are looked up in m_plugin_info.
constexpr uint32_t kInfoControls = MCFourCC("cont");
constexpr uint32_t kInfoAutomatedControls = MCFourCC("aCon");
constexpr uint32_t kInfoGuiControls = MCFourCC("gCon");
constexpr uint32_t kInfoMeters = MCFourCC("Metr");
constexpr uint32_t kInfoControlByName = MCFourCC("IfrN");
constexpr uint32_t kInfoInputs = MCFourCC("inpu");
constexpr uint32_t kInfoOutputs = MCFourCC("outp");
}  // namespace

// Code and index together form the key, so one code can hold a separate value for each index.
const cALGORITHM::PluginValue* cALGORITHM::FindPluginInfo(uint32_t id, int64_t index) const
{
    const auto it = m_plugin_info.find({id, index});
    return it == m_plugin_info.end() ? nullptr : &it->second;
}

int32_t cALGORITHM::StorePluginInfo(uint32_t id, int64_t index, PluginValue value)
{
    m_plugin_info[{id, index}] = std::move(value);
    return 0;
}

int32_t cALGORITHM::GetPluginInfo_size_t(uint32_t id, size_t& value, int64_t index)
{
    // Codes answered here ignore the index and win over stored entries. The three control codes
    // give the same count.
    switch (id) {
    case kInfoControls:
    case kInfoAutomatedControls:
    case kInfoGuiControls: value = m_params.size(); return 0;
    case kInfoMeters: value = m_meters.GetNumMeters(); return 0;
    case kInfoInputs: value = m_num_inputs; return 0;
    case kInfoOutputs: value = m_num_outputs; return 0;
    default: break;
    }
    const PluginValue* v = FindPluginInfo(id, index);
    if (v == nullptr)
        return kNotOffered;
    // A negative signed value falls through to the unsigned test, which fails because the variant
    // holds one kind at a time, and so ends as kNotOffered.
    if (const auto* i = std::get_if<int64_t>(v); i != nullptr && *i >= 0)
        value = static_cast<size_t>(*i);
    else if (const auto* u = std::get_if<uint64_t>(v))
        value = static_cast<size_t>(*u);
    else
        return kNotOffered;
    return 0;
}

int32_t cALGORITHM::GetPluginInfo_uint32_t(uint32_t id, uint32_t& value, int64_t index)
{
    size_t v = 0;
    const int32_t r = GetPluginInfo_size_t(id, v, index);
    if (r != 0)
        return r;
    if (v > UINT32_MAX)
        return kNotOffered;
    value = static_cast<uint32_t>(v);
    return 0;
}

int32_t cALGORITHM::GetPluginInfo_int32_t(uint32_t id, int32_t& value, int64_t index)
{
    if (id == kInfoControlByName) {
        // The index carries the address of the control's name.
        const char* name = reinterpret_cast<const char*>(static_cast<intptr_t>(index));
        // The name has to stay readable during this call. A null or unknown name gives
        // kBadArgument and leaves value unchanged.
        const int32_t found = FindParamByName(name);
        if (found < 0)
            return kBadArgument;
        value = found;
        return 0;
    }
    // Signed entries are read first because GetPluginInfo_size_t refuses negative ones; a stored
    // -1 comes back as -1. In this getter a stored signed entry therefore also goes before a live
    // count.
    if (const PluginValue* v = FindPluginInfo(id, index)) {
        if (const auto* i = std::get_if<int64_t>(v)) {
            value = static_cast<int32_t>(*i);
            return 0;
        }
    }
    size_t n = 0;
    const int32_t r = GetPluginInfo_size_t(id, n, index);
    if (r != 0)
        return r;
    if (n > INT32_MAX)
        return kNotOffered;
    value = static_cast<int32_t>(n);
    return 0;
}

int32_t cALGORITHM::GetPluginInfo_double(uint32_t id, double& value, int64_t index)
{
    // Looks at stored entries alone, so a count code is not answered here unless a value was
    // stored for it.
    const PluginValue* v = FindPluginInfo(id, index);
    if (v == nullptr)
        return kNotOffered;
    if (const auto* d = std::get_if<double>(v))
        value = *d;
    else if (const auto* i = std::get_if<int64_t>(v))
        value = static_cast<double>(*i);
    else if (const auto* u = std::get_if<uint64_t>(v))
        value = static_cast<double>(*u);
    else
        return kNotOffered;
    return 0;
}

int32_t cALGORITHM::GetPluginInfo_bool(uint32_t id, bool& value, int64_t index)
{
    const PluginValue* v = FindPluginInfo(id, index);
    // Accepts a stored bool and nothing else; unlike GetPluginValue_bool it does not turn numbers
    // into true or false.
    const auto* b = v != nullptr ? std::get_if<bool>(v) : nullptr;
    if (b == nullptr)
        return kNotOffered;
    value = *b;
    return 0;
}

// A struct has no size at this interface, so none is kept; derived
// algorithms answer the codes they know.
int32_t cALGORITHM::GetPluginInfo_struct(uint32_t /*id*/, void* /*value*/, int64_t /*index*/) { return kNotOffered; }

int32_t cALGORITHM::GetPluginInfo_MCFixedString(uint32_t id, MCFixedStringBase& value, int64_t index)
{
    const PluginValue* v = FindPluginInfo(id, index);
    const auto* s = v != nullptr ? std::get_if<std::string>(v) : nullptr;
    if (s == nullptr)
        return kNotOffered;
    value.Assign(s->data(), s->size());
    return 0;
}

int32_t cALGORITHM::SetPluginInfo_bool(uint32_t id, bool value, int64_t index)
{
    return StorePluginInfo(id, index, value);
}

int32_t cALGORITHM::SetPluginInfo_c_str(uint32_t id, const char* value, int64_t index)
{
    if (value == nullptr)
        return kBadArgument;
    return StorePluginInfo(id, index, std::string(value));
}

int32_t cALGORITHM::SetPluginInfo_int32_t(uint32_t id, int32_t value, int64_t index)
{
    return StorePluginInfo(id, index, int64_t{value});
}

int32_t cALGORITHM::SetPluginInfo_uint32_t(uint32_t id, uint32_t value, int64_t index)
{
    return StorePluginInfo(id, index, uint64_t{value});
}

int32_t cALGORITHM::SetPluginInfo_struct(uint32_t /*id*/, void* /*value*/, int64_t /*index*/) { return kNotOffered; }

}  // namespace mvMorvaV14_0_83_84
