// The breakpoint lookups, the link-law record, and the link-law table: reaching the child
// in a slot, running a law either way, converting values and editing a law's points.

#include "artist/MCArtistChainerLinkLaw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "artist/ArtistChainerBaseAlg.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/ControllerAutomationInfo.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::MCFourCC;

// ---- lookups ----

double InterpolateRisingBreakpoints(double v, const std::vector<double>& x, const std::vector<double>& y)
{
    // Only complete pairs count: a longer list's surplus values are ignored. Without a single pair
    // the input comes back unchanged, so callers that must not pass a raw value on have to test
    // for empty lists themselves.
    const size_t n = std::min(x.size(), y.size());
    if (n == 0)
        return v;
    // This has to come before the clamp, which requires its low bound not to exceed its high one.
    // A list whose ends fall, or a NaN input, yields the first y.
    if (x[0] > x[n - 1] || std::isnan(v))
        return y[0];
    // Clamping makes the curve flat outside its ends and keeps the search below from running past
    // the last point.
    v = std::clamp(v, x[0], x[n - 1]);
    size_t i = 0;
    while (i + 1 < n && x[i] < v)
        ++i;
    // An exact hit takes its y directly, the first one if x holds duplicates. The other two tests
    // keep i - 1 in range and the divisor below away from zero.
    if (x[i] == v || i == 0 || x[i] == x[i - 1])
        return y[i];
    // With x {0, 500, 1000}, y {0, 10, 40} and v = 750 the search stops at i = 2, giving 10 + 30 *
    // 250 / 500 = 25.
    return y[i - 1] + (y[i] - y[i - 1]) * (v - x[i - 1]) / (x[i] - x[i - 1]);
}

// Accepts x lists that rise or fall, which the way back from child to source needs: there the
// target values serve as x, and a curve may well run downwards.
double InterpolateBreakpoints(double v, const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = std::min(x.size(), y.size());
    if (n == 0)
        return v;
    if (std::isnan(v))
        return y[0];
    // Equal ends, including a single point, count as not rising. The range tests below then still
    // return an end value for any v that differs from that x.
    const bool rising = x[n - 1] > x[0];
    const double lo = std::min(x[0], x[n - 1]);
    const double hi = std::max(x[0], x[n - 1]);
    // Beyond the range the result is the y of the nearer end, and which index that is depends on
    // the direction.
    if (v < lo)
        return rising ? y[0] : y[n - 1];
    if (v > hi)
        return rising ? y[n - 1] : y[0];
    size_t i = 0;
    if (rising) {
        while (i + 1 < n && x[i] < v)
            ++i;
    } else {
        // For a falling x {1000, 0} with y {0, 1000} and v = 250 this stops at i = 1, and the last
        // line gives 0 + 1000 * (250 - 1000) / (0 - 1000) = 750.
        while (i + 1 < n && x[i] > v)
            ++i;
    }
    if (x[i] == v || i == 0)
        return y[i];
    if (x[i] == x[i - 1])
        return y[i - 1];
    return y[i - 1] + (y[i] - y[i - 1]) * (v - x[i - 1]) / (x[i] - x[i - 1]);
}

// ---- the record ----

void MCArtistChainerLinkLaw::Clear()
{
    // IsSlotInRack refuses -1, so a cleared law reaches no child until it is given a slot.
    trg_slot_id = -1;
    trg_lead_param = kNoParam;
    src_param = 0;
    m_user_value = 0;
    trg_cntrl_name.Clear();
    src_state_values.clear();
    trg_state_values.clear();
    trg_real_values.clear();
    src_real_values.clear();
    m_position_x = kNoPosition;
    m_position_y = kNoPosition;
    // With both target lists empty no conversion is outstanding; UpdateRealValuesFromStateValues
    // sets this again once there are target states to convert.
    m_trg_real_values_converted = true;
}

// ---- the table: reaching the rack and the child ----

int32_t MCArtistChainerLinkLawTable::SetAlgorithm(ArtistChainerBaseAlg* algorithm)
{
    m_algorithm = algorithm;
    return 0;
}

bool MCArtistChainerLinkLawTable::IsSlotInRack(int32_t slot) const
{
    // Callers rely on this to rule out a null algorithm as well as a bad slot. With four slots, 0
    // to 3 pass, while -1 and 4 fail.
    return m_algorithm != nullptr && slot >= 0 && static_cast<uint64_t>(slot) < m_algorithm->GetNumSlots();
}

cPluginSlot* MCArtistChainerLinkLawTable::SlotOf(const Law& law) const
{
    if (!IsSlotInRack(law.trg_slot_id))
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(law.trg_slot_id);
    return m_algorithm->GetSlot(index);
}

CElementInstance* MCArtistChainerLinkLawTable::ElementOf(const Law& law) const
{
    cPluginSlot* slot = SlotOf(law);
    // Null covers a slot outside the rack, an absent slot and a slot without an element, so
    // callers have a single case to test.
    return slot != nullptr ? slot->GetElement() : nullptr;
}

int32_t MCArtistChainerLinkLawTable::ChildControlIndex(CElementInstance& element, const char* name)
{
    int32_t index = -1;
    // The name's address travels as the integer argument and the index comes back through the
    // reference, so the string must stay alive during the call.
    const int32_t rc = element.GetPluginInfoInt32ByCode(MCFourCC("IfrN"), index,
                                                        static_cast<int64_t>(reinterpret_cast<intptr_t>(name)));
    // The index starts at -1, so a call that succeeds without writing one still counts as not
    // found.
    return rc == 0 && index >= 0 ? index : -1;
}

bool MCArtistChainerLinkLawTable::ChildRealToState(const Law& law, double real, double& state)
{
    CElementInstance* element = law.trg_lead_param != Law::kNoParam ? ElementOf(law) : nullptr;
    if (element == nullptr)
        return false;
    // The call takes the real value and returns the state in the same variable. Working on a copy
    // leaves the caller's state untouched on failure, which TargetRealToState depends on.
    double value = real;
    if (element->GetPluginInfoDouble(MCFourCC("psfr"), value, law.trg_lead_param) != 0)
        return false;
    state = value;
    return true;
}

bool MCArtistChainerLinkLawTable::ChildStateToReal(const Law& law, double state, double& real)
{
    CElementInstance* element = law.trg_lead_param != Law::kNoParam ? ElementOf(law) : nullptr;
    if (element == nullptr)
        return false;
    // For a stepped target the request aims at the middle of the state, so state 2 is asked for as
    // 2.5. A continuous target gets the state as it is.
    double value = GetTargetNumStates(law) != 0 ? state + 0.5 : state;
    if (element->GetPluginInfoDouble(MCFourCC("prfs"), value, law.trg_lead_param) != 0)
        return false;
    real = value;
    return true;
}

void MCArtistChainerLinkLawTable::SendToChild(const Law& law, double value)
{
    CElementInstance* element = ElementOf(law);
    if (element == nullptr)
        return;
    // The control is addressed by name, so sending works without trg_lead_param, unlike the two
    // conversions above.
    const mv::MCFixedString<127> name(law.trg_cntrl_name.c_str());
    element->SetControllerValueByName(name, value);
}

double MCArtistChainerLinkLawTable::SourceReal(int32_t source) const
{
    return m_algorithm != nullptr && source >= 0 ? m_algorithm->GetParamRealWorld(static_cast<size_t>(source)) : 0.0;
}

double MCArtistChainerLinkLawTable::SourceRealToState(int32_t source, double real) const
{
    return m_algorithm != nullptr && source >= 0 ? m_algorithm->RealWorldToState(static_cast<size_t>(source), real)
                                                 : 0.0;
}

double MCArtistChainerLinkLawTable::SourceState(int32_t source) const
{
    return m_algorithm != nullptr && source >= 0 ? m_algorithm->GetParamState(static_cast<size_t>(source)) : 0.0;
}

void MCArtistChainerLinkLawTable::SetSourceState(int32_t source, double state, bool notify)
{
    // What the update returns is handed straight to SendAndFreeBuffers, so the two calls belong
    // together.
    if (m_algorithm != nullptr && source >= 0)
        m_algorithm->SendAndFreeBuffers(m_algorithm->UpdateParamState(static_cast<size_t>(source), state, notify), 0,
                                        true);
}

void MCArtistChainerLinkLawTable::SetSourceReal(int32_t source, double real)
{
    if (m_algorithm != nullptr && source >= 0)
        m_algorithm->SendAndFreeBuffers(m_algorithm->UpdateParamRealWorld(static_cast<size_t>(source), real), 0, true);
}

// The full pass reads a child's value into its source control without that
// control's change: the change would send every law of the control, also
// those the pass leaves out.
void MCArtistChainerLinkLawTable::ReadIntoSourceQuietly(int32_t source, double value, bool real)
{
    // A NaN or infinite reading from the child is dropped here, and the source control keeps its
    // value.
    if (m_algorithm == nullptr || source < 0 || !std::isfinite(value))
        return;
    mv::sCONTROL_PARAM* param = m_algorithm->GetParam(static_cast<size_t>(source));
    if (param == nullptr)
        return;
    // Only the active setup's value is written.
    if (real)
        param->SetRealWorldValueAt(m_algorithm->GetActiveSetup(), value);
    else
        param->SetStateAt(m_algorithm->GetActiveSetup(), value);
}

// ---- evaluation of one law ----

void MCArtistChainerLinkLawTable::UpdateTargetFromSource(Law& law)
{
    // A read-only target is never driven from the source, though UpdateSourceFromTarget may still
    // read it.
    if (!IsSlotInRack(law.trg_slot_id) || law.target_read_only)
        return;
    double r = SourceReal(law.src_param);
    // The state is derived from the real value just read, so both stand for the same source
    // position whichever mode uses them.
    const double s = SourceRealToState(law.src_param, r);
    if (ElementOf(law) == nullptr)
        return;
    switch (law.link_by_realworld) {
    case Law::kModeRealCurve:
        // In this mode the curve's output goes to the child without conversion to a state. An
        // empty target list sends the source's real value itself.
        if (!law.trg_real_values.empty())
            r = InterpolateRisingBreakpoints(r, law.src_real_values, law.trg_real_values);
        SendToChild(law, r);
        break;
    // No curve here: the source's real value is translated into the child's state, or sent as it
    // is if the child cannot convert it.
    case Law::kModeRealWorld: SendToChild(law, TargetRealToState(law, r)); break;
    case Law::kModeState:
        // A curve without a point pair has nothing to say to the child.
        if (std::min(law.src_state_values.size(), law.trg_state_values.size()) == 0)
            return;
        SendToChild(law, InterpolateRisingBreakpoints(s, law.src_state_values, law.trg_state_values));
        break;
    default: break;
    }
}

void MCArtistChainerLinkLawTable::UpdateSlotBypassFromSource(Law& law)
{
    if (!law.IsBypassLaw() || !IsSlotInRack(law.trg_slot_id))
        return;
    // The lookup returns its input for an empty curve, so without this test a source state above
    // 0.5 would switch the bypass on by itself.
    if (std::min(law.src_state_values.size(), law.trg_state_values.size()) == 0)
        return;
    const double s = SourceRealToState(law.src_param, SourceReal(law.src_param));
    const double t = InterpolateRisingBreakpoints(s, law.src_state_values, law.trg_state_values);
    // With the default two-state points 0 to 0 and 1000 to 1, source state 600 gives 0.6 and
    // bypasses the slot, while 500 gives exactly 0.5 and does not.
    m_algorithm->SetBypass(static_cast<uint32_t>(law.trg_slot_id), t > 0.5);
}

int32_t MCArtistChainerLinkLawTable::UpdateSourceFromTarget(Law& law)
{
    // A slot outside the rack counts as nothing to do and returns 0; a valid slot without an
    // element returns kNoTarget.
    if (!IsSlotInRack(law.trg_slot_id))
        return 0;
    CElementInstance* element = ElementOf(law);
    if (element == nullptr)
        return kNoTarget;
    double v = 0.0;
    // A failed call may have altered v, so it is reset, and the source then receives the curve's
    // answer for 0.
    if (element->GetPluginInfoDouble(MCFourCC("prwv"), v, law.trg_lead_param) != 0)
        v = 0.0;
    switch (law.link_by_realworld) {
    case Law::kModeRealCurve:
        // The lists swap roles compared with UpdateTargetFromSource: target values are looked up
        // and source values come out.
        if (!law.trg_real_values.empty())
            v = InterpolateBreakpoints(v, law.trg_real_values, law.src_real_values);
        SetSourceReal(law.src_param, v);
        break;
    case Law::kModeRealWorld: SetSourceReal(law.src_param, v); break;
    case Law::kModeState:
        // The child reports a real value but the curve is stored in states, so the conversion must
        // precede the lookup.
        v = TargetRealToState(law, v);
        if (!law.trg_state_values.empty())
            v = InterpolateBreakpoints(v, law.trg_state_values, law.src_state_values);
        SetSourceState(law.src_param, v, true);
        break;
    default: break;
    }
    return 0;
}

int32_t MCArtistChainerLinkLawTable::GetSourceStateFromTarget(const Law& law, double& out)
{
    // The output is written in every case. For a slot outside the rack both calls fall back and it
    // becomes 0.0.
    out = TargetRealToState(law, GetTargetRealValue(law));
    if (IsSlotInRack(law.trg_slot_id) && law.link_by_realworld != Law::kModeRealWorld)
        out = InterpolateRisingBreakpoints(out, law.trg_state_values, law.src_state_values);
    return 0;
}

int32_t MCArtistChainerLinkLawTable::GetSourceRealFromTarget(const Law& law, double& out)
{
    // On this path the caller's output is left unwritten, so the return code must be checked
    // before using it.
    if (!IsSlotInRack(law.trg_slot_id))
        return kSlotOutOfRack;
    out = GetTargetRealValue(law);
    return 0;
}

int32_t MCArtistChainerLinkLawTable::SetTargetStateByIndex(double state, size_t index)
{
    Law* law = GetLaw(index);
    if (law == nullptr)
        return kNoTarget;
    // Tested before the element, so a read-only law reports 0 even when its slot holds no child.
    if (law->target_read_only)
        return 0;
    // SendToChild drops a value silently when there is no element; this test lets the caller learn
    // of it.
    if (ElementOf(*law) == nullptr)
        return kNoTarget;
    SendToChild(*law, state);
    return 0;
}

int32_t MCArtistChainerLinkLawTable::SetTargetFromSourceRealValueByIndex(size_t index)
{
    Law* law = GetLaw(index);
    if (law == nullptr || law->trg_slot_id == -1 || law->trg_lead_param == Law::kNoParam || ElementOf(*law) == nullptr)
        return kNoTarget;
    // The law's curve is bypassed: the source's real value is converted directly to the target's
    // state. The read-only test happens in the called method.
    return SetTargetStateByIndex(TargetRealToState(*law, SourceReal(law->src_param)), index);
}

// ---- conversions ----

double MCArtistChainerLinkLawTable::TargetRealToState(const Law& law, double real)
{
    // Preloading the input makes it the fallback: if the child is missing or refuses, 440 comes
    // back as 440. TargetStateToReal works the same way.
    double state = real;
    ChildRealToState(law, real, state);
    return state;
}

double MCArtistChainerLinkLawTable::TargetStateToReal(const Law& law, double state)
{
    double real = state;
    ChildStateToReal(law, state, real);
    return real;
}

double MCArtistChainerLinkLawTable::TargetRealToStateByIndex(double real, size_t index)
{
    Law* law = GetLaw(index);
    return law != nullptr ? TargetRealToState(*law, real) : 0.0;
}

int32_t MCArtistChainerLinkLawTable::GetTargetNumStates(const Law& law)
{
    CElementInstance* element = ElementOf(law);
    if (element == nullptr)
        return 0;
    // A bypass law has two states, off and on, so the child is not asked for a control record.
    if (law.IsBypassLaw())
        return 2;
    const int32_t index = ChildControlIndex(*element, law.trg_cntrl_name.c_str());
    if (index < 0)
        return 0;
    auto record = mv::ControllerAutomationInfoVer11::Request(index);
    if (element->GetChildInfoCaui(record.m_bytes, sizeof record.m_bytes) != 0)
        return 0;
    const int64_t states = record.GetNumStates();
    // Zero tells callers the target is continuous or unknown. The cap is applied before narrowing,
    // so a huge count cannot turn negative.
    return states <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(states, INT32_MAX));
}

namespace {
// The child's record of the control named by the law; false without one.
bool TargetRecord(CElementInstance* element, int32_t index, mv::ControllerAutomationInfoVer11& record)
{
    if (element == nullptr || index < 0)
        return false;
    // The request carries the control's index, so it must be in the record before the child fills
    // the same bytes.
    record = mv::ControllerAutomationInfoVer11::Request(index);
    return element->GetChildInfoCaui(record.m_bytes, sizeof record.m_bytes) == 0;
}
}  // namespace

double MCArtistChainerLinkLawTable::GetTargetRealValue(const Law& law)
{
    CElementInstance* element = ElementOf(law);
    mv::ControllerAutomationInfoVer11 record;
    if (element == nullptr || !TargetRecord(element, ChildControlIndex(*element, law.trg_cntrl_name.c_str()), record))
        return 0.0;
    return record.GetReal();
}

double MCArtistChainerLinkLawTable::GetTargetStateValue(const Law& law)
{
    CElementInstance* element = ElementOf(law);
    mv::ControllerAutomationInfoVer11 record;
    // Failure gives -1.0, which stands apart from state 0, whereas GetTargetRealValue answers 0.0
    // in the same situation.
    if (element == nullptr || !TargetRecord(element, ChildControlIndex(*element, law.trg_cntrl_name.c_str()), record))
        return -1.0;
    return record.GetState();
}

double MCArtistChainerLinkLawTable::GetTargetRealValueByIndex(size_t index)
{
    Law* law = GetLaw(index);
    return law != nullptr ? GetTargetRealValue(*law) : 0.0;
}

void MCArtistChainerLinkLawTable::UpdateStateValuesFromRealValues(Law& law)
{
    // In real-curve mode the real values are the curve itself and are sent unconverted, so no
    // target states are derived from them.
    if (!law.trg_real_values.empty() && law.link_by_realworld != Law::kModeRealCurve) {
        // A list the child cannot convert keeps the states it had.
        std::vector<double> states(law.trg_real_values.size());
        bool converted = true;
        for (size_t i = 0; i < states.size() && converted; ++i)
            converted = ChildRealToState(law, law.trg_real_values[i], states[i]);
        if (converted)
            law.trg_state_values = std::move(states);
    }
    // The source side is converted by the algorithm, so it goes ahead even if the child refused
    // its list.
    if (!law.src_real_values.empty() && m_algorithm != nullptr) {
        law.src_state_values.resize(law.src_real_values.size());
        for (size_t i = 0; i < law.src_real_values.size(); ++i)
            law.src_state_values[i] = SourceRealToState(law.src_param, law.src_real_values[i]);
    }
}

void MCArtistChainerLinkLawTable::UpdateRealValuesFromStateValues(Law& law)
{
    if (!law.trg_state_values.empty() && law.link_by_realworld != Law::kModeRealCurve) {
        std::vector<double> reals(law.trg_state_values.size());
        // Results collect in a separate list and replace the old one only if every point
        // converted, so old and new values never mix.
        bool converted = true;
        for (size_t i = 0; i < reals.size() && converted; ++i)
            converted = ChildStateToReal(law, law.trg_state_values[i], reals[i]);
        if (converted)
            law.trg_real_values = std::move(reals);
        // False means trg_real_values still holds what it had before and may not match the states.
        law.m_trg_real_values_converted = converted;
    }
    if (!law.src_state_values.empty() && m_algorithm != nullptr) {
        law.src_real_values.resize(law.src_state_values.size());
        for (size_t i = 0; i < law.src_state_values.size(); ++i)
            law.src_real_values[i] =
                law.src_param >= 0
                    ? m_algorithm->StateToRealWorld(static_cast<size_t>(law.src_param), law.src_state_values[i])
                    : 0.0;
    }
}

// ---- points ----

void MCArtistChainerLinkLawTable::ResetLawPoints(Law& law, bool stepped, int32_t n)
{
    law.src_state_values.clear();
    law.trg_state_values.clear();
    // In real-curve mode the real lists are the curve, so they survive the reset; in the other
    // modes they would no longer match the new points.
    if (law.link_by_realworld != Law::kModeRealCurve) {
        law.src_real_values.clear();
        law.trg_real_values.clear();
    }
    if (law.link_by_realworld == Law::kModeRealWorld)
        return;
    // k is 0 for a continuous target or a missing child, and the cap bounds the number of points
    // created below.
    const int32_t k = std::min(GetTargetNumStates(law), kMaxDefaultPoints);
    auto add = [&law](double src, double trg) {
        law.src_state_values.push_back(src);
        law.trg_state_values.push_back(trg);
    };
    if (!stepped) {
        if (k < 1) {
            add(0.0, 0.0);
            add(1000.0, 1000.0);
        } else if (k == 1) {
            // The single state takes the whole source range.
            add(0.0, 0.0);
            add(1000.0, 0.0);
        } else {
            // Target states are spread evenly over the source range: five states put points at 0,
            // 250, 500, 750 and 1000 for states 0 to 4.
            for (int32_t i = 0; i < k; ++i)
                add(i * 1000.0 / (k - 1), i);
        }
        return;
    }
    // A negative n asks for the source control's own step count. Without a control it becomes 0
    // and the law ends up with no points.
    if (n < 0) {
        const mv::sCONTROL_PARAM* param = m_algorithm != nullptr && law.src_param >= 0
                                              ? m_algorithm->GetParam(static_cast<size_t>(law.src_param))
                                              : nullptr;
        n = param != nullptr ? param->GetScaleToggle() : 0;
    }
    n = std::min(n, kMaxDefaultPoints);
    for (int32_t i = 0; i < n; ++i) {
        // A stepped source uses its step number as x. Three steps on a continuous target give 0,
        // 500 and 1000, and a single step avoids dividing by zero. Four steps on a two-state
        // target give 0, 1, 1, 1, as surplus steps hold the last state.
        if (k < 1)
            add(i, n == 1 ? 0.0 : i * 1000.0 / (n - 1));
        else
            add(i, std::min(i, k - 1));
    }
    // The source control's graph gets the same number of entries as the law has points.
    if (m_algorithm != nullptr && law.src_param >= 0)
        if (mv::sCONTROL_PARAM* param = m_algorithm->GetParam(static_cast<size_t>(law.src_param)))
            param->ResizeGraph(static_cast<unsigned>(n));
}

void MCArtistChainerLinkLawTable::CopyLawCurve(const Law& from, Law& to)
{
    // Only the state lists are copied. The receiving law keeps its slot, source, mode and real
    // values, so its reals need UpdateRealValuesFromStateValues afterwards to match.
    to.src_state_values = from.src_state_values;
    to.trg_state_values = from.trg_state_values;
}

int32_t MCArtistChainerLinkLawTable::SetPointAtCurrentSource(int32_t slot, double value, const char* name)
{
    if (name == nullptr)
        return kNoLawTookPoint;
    for (auto& law : m_laws) {
        if (law->trg_slot_id != slot || std::strcmp(law->trg_cntrl_name.c_str(), name) != 0)
            continue;
        std::vector<double>& src = law->src_state_values;
        std::vector<double>& trg = law->trg_state_values;
        const double s = SourceState(law->src_param);
        // A law without points, or whose last point lies below the source, is passed over and the
        // next match is tried. This also guarantees that the search below stops on a valid index.
        if (src.empty() || s > src.back())
            continue;
        size_t i = 0;
        while (i < src.size() && src[i] < s)
            ++i;
        // The source sits exactly on a point, so its target value is replaced. A target list that
        // is too short is filled up to that index with the new value.
        if (src[i] == s) {
            if (i < trg.size())
                trg[i] = value;
            else
                trg.resize(i + 1, value);
        } else {
            // Inserting before the first larger point keeps the source list rising, as the lookup
            // requires. With src {0, 1000}, trg {0, 1000}, source state 400 and value 700, they
            // become {0, 400, 1000} and {0, 700, 1000}.
            src.insert(src.begin() + static_cast<std::ptrdiff_t>(i), s);
            trg.insert(trg.begin() + static_cast<std::ptrdiff_t>(std::min(i, trg.size())), value);
        }
        // The first law that takes the point ends the search; later laws for the same control stay
        // unchanged.
        return 0;
    }
    return kNoLawTookPoint;
}
