// The product's control changes, value texts and display functions. Control
// changes run on the thread that sets the control; no lock of our own.

#include <cmath>
#include <cstring>

#include "platform/morvalib/MCLogger.h"
#include "product/Corvane3Alg.h"
#include "slots/cPluginSlot.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Turns a change of one control into changes of the controls tied to it. ControlChangedSelf picks
// a branch by control number, writes coupled values into the active setup with SetControl, and in
// most branches passes the control on through EditorChange, whose buffers it returns.
// ControlGraphChanged serves the display side: it refreshes value texts taken from link-law
// children and enables the head-size pair of the chosen unit. RegisterDisplayCallbacks copies
// m_monitors, so the monitor group has to be set before it runs.
constexpr double kCmToInch = 0.3937007784843445;  // 1 / 2.54 in single precision
constexpr double kInchToCm = 2.5399999618530273;
constexpr double kSpecialAmbience = 145.0;
// Has to name the same controls as IsMeterControl, because a change of one meter resets this whole
// list.
constexpr uint32_t kMeterControls[] = {0, 1, 110, 111, 112, 113, 114, 115, 2, 3};

// NaN fails both comparisons and comes back unchanged, so UpdateLevelFromPercent tests for a
// finite value first.
double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool IsMeterControl(size_t c) { return c <= 3 || (c >= 110 && c <= 115); }
bool IsMomentary(size_t c) { return c == 42 || c == 43 || c == 46 || c == 109; }
int Truncated(double v) { return std::isfinite(v) ? static_cast<int>(std::trunc(v)) : 0; }

}  // namespace

void Corvane3Alg::ResetMeterOfParam(size_t control)
{
    // The cast gives null both for a control without an extension and for one whose extension is
    // no meter, so such controls drop out here.
    auto* meter = dynamic_cast<MCParamExtensionMeterWithClip*>(GetParamExtension(control));
    sCONTROL_PARAM* p = GetParam(control);
    if (meter == nullptr || p == nullptr)
        return;
    meter->ResetClip();
    meter->ResetPeak();
    p->m_meter_state[0] = 0;
    p->m_meter_state[1] = -1;
    p->m_setups[GetActiveSetup()].m_changed = true;
}

void Corvane3Alg::SetControl(size_t control, double real)
{
    // Writes the value only; a caller that wants the editor chain to act on it follows up with
    // EditorChange.
    if (sCONTROL_PARAM* p = GetParam(control))
        p->SetRealWorldValueAt(GetActiveSetup(), real);
}

Corvane3Alg::BUFFER_HEADER* Corvane3Alg::ControlChangedSelf(size_t c)
{
    sCONTROL_PARAM* param = GetParam(c);
    if (param == nullptr)
        return EditorChange(c);
    param->m_setups[GetActiveSetup()].m_changed = true;
    BUFFER_HEADER* result = nullptr;
    if (IsMeterControl(c)) {
        for (uint32_t m : kMeterControls)
            ResetMeterOfParam(m);
    } else if (c == kMonitor) {
        // The notification stays off for the whole selection and is back on before the special
        // mode is handled.
        SetPluginValue_bool("NotifyPresetLoadedToHost", false);
        SelectMonitor(Truncated(GetParamState(kMonitor)));
        SetPluginValue_bool("NotifyPresetLoadedToHost", true);
        return SpecialModeStep(c);
    } else if (c == kHeadMeasure) {
        // The sizes and the unit are first read back from their link laws, since ConvertHeadSize
        // works on the controls' own values. With the unit at 1 the inches are then derived from
        // the fresh centimetres: 60 cm gives about 23.62 in.
        for (size_t s : {size_t{kHeadWidthCm}, size_t{kHeadDepthCm}, size_t{kHeadWidthIn}, size_t{kHeadDepthIn},
                         size_t{kHeadUnit}})
            SyncParamFromLinkLaw(s);
        if (Truncated(Real(kHeadUnit)) == 1)
            ConvertHeadSize();
        GetLinkLawTable().ApplyLawsOfControl(kHeadWidthCm);
        GetLinkLawTable().ApplyLawsOfControl(kHeadDepthCm);
        SetControl(kHeadMeasure, 0.0);
    } else if (Corvane3::IsPairKey(c)) {
        result = ApplyExclusiveSelection(c);
    } else if (Corvane3::IsPairPartner(c)) {
        // Setting a partner by hand ends any exclusive selection, so all keys go to 0 while the
        // other partners keep their values.
        for (const auto& [key, partner] : Corvane3::LinkedPairs())
            SetControl(key, 0.0);
        result = EditorChange(c);
    } else if (c == kLevelPercent) {
        if (IsKFamilyComponent())
            return nullptr;
        UpdateLevelFromPercent();
        // The editor chain is told about kLevel, the control that was just computed, and not about
        // the percentage.
        return EditorChange(kLevel);
    } else if (c == kAmbienceTouch) {
        const int touch = Truncated(Real(kAmbienceTouch));
        if (touch == 1)
            Touch(kAmbience);
        else if (touch == 0)
            Release(kAmbience);
        return nullptr;
    } else if (c == kAmbienceMirror) {
        // The mirror and kAmbience hold the same value, and each branch copies its own control to
        // the other. This one also leaves the special mode, but only after the editor has taken
        // the new value.
        SetControl(kAmbience, Real(kAmbienceMirror));
        BUFFER_HEADER* b = EditorChange(kAmbience);
        if (Real(kSpecialMonitor) == 1.0)
            SetControl(kSpecialMonitor, 0.0);
        NotifyAutomation(kAmbience);
        return b;
    } else if (c == kAmbience) {
        SetControl(kAmbienceMirror, Real(kAmbience));
        BUFFER_HEADER* b = EditorChange(kAmbience);
        return ChainBufs(b, SpecialModeStep(c));
    } else if (c == kSpecialMonitor) {
        return SpecialModeStep(c);
    } else if (c == kHeadUnit) {
        ConvertHeadSize();
        result = EditorChange(c);
    } else if (c == 43 || c == kChildMenu) {
    } else {
        result = EditorChange(c);
    }
    // Momentary controls fall back to 0 only after their branch has run, so the editor still sees
    // 42 and 109 at their pressed value.
    if (IsMomentary(c))
        SetControl(c, 0.0);
    if (c == 70)
        SyncParamFromLinkLaw(69);
    return result;
}

Corvane3Alg::BUFFER_HEADER* Corvane3Alg::SpecialModeStep(size_t c)
{
    // Switching the special control off ends here: the monitor and the ambience keep the values
    // the mode gave them.
    if (Real(kSpecialMonitor) != 1.0)
        return nullptr;
    if (c == kAmbience) {
        // A direct ambience change ends the mode but keeps the value just set, whereas a monitor
        // change below also returns the ambience to 0.
        SetControl(kSpecialMonitor, 0.0);
        return nullptr;
    }
    if (c == kMonitor) {
        SetControl(kSpecialMonitor, 0.0);
        SetControl(kAmbience, 0.0);
        NotifyAutomation(kAmbience);
        SetControl(kAmbienceMirror, 0.0);
        return EditorChange(kAmbience);
    }
    if (c == kSpecialMonitor) {
        SetControl(kMonitor, 2.0);
        // Called directly, because the kMonitor branch of ControlChangedSelf would run this step
        // again for kMonitor and end the mode at once.
        SelectMonitor(2);
        SetControl(kAmbience, kSpecialAmbience);
        NotifyAutomation(kAmbience);
        SetControl(kAmbienceMirror, kSpecialAmbience);
        return EditorChange(kAmbience);
    }
    return nullptr;
}

// Works like a solo over the pairs. With key 116 on, its partner 35 goes to 0, the other keys go
// to 0 and their partners (37, 71 and so on) go to 1. With the key at 0, every partner goes to 0.
// Only partners are passed to the editor chain.
Corvane3Alg::BUFFER_HEADER* Corvane3Alg::ApplyExclusiveSelection(size_t key)
{
    const auto& pairs = Corvane3::LinkedPairs();
    const auto own = pairs.find(key);
    if (own == pairs.end())
        return nullptr;
    BUFFER_HEADER* chain = nullptr;
    if (Real(key) == 0.0) {
        for (const auto& [k, partner] : pairs) {
            SetControl(partner, 0.0);
            chain = ChainBufs(chain, EditorChange(partner));
        }
        return chain;
    }
    SetControl(own->second, 0.0);
    chain = EditorChange(own->second);
    for (const auto& [k, partner] : pairs) {
        if (k == key)
            continue;
        SetControl(k, 0.0);
        SetControl(partner, 1.0);
        chain = ChainBufs(chain, EditorChange(partner));
    }
    return chain;
}

Corvane3Alg::BUFFER_HEADER* Corvane3Alg::SetParamResetState(size_t c, double& defaultValue)
{
    // For a pair control the loop below writes the zeros itself and leaves defaultValue untouched.
    if (!Corvane3::IsPairKey(c) && !Corvane3::IsPairPartner(c))
        return Artist_Editor2Alg::SetParamResetState(c, defaultValue);
    BUFFER_HEADER* chain = nullptr;
    for (const auto& [key, partner] : Corvane3::LinkedPairs()) {
        SetControl(key, 0.0);
        SetControl(partner, 0.0);
        chain = ChainBufs(chain, EditorChange(partner));
    }
    return chain;
}

void Corvane3Alg::ConvertHeadSize()
{
    // Fills the pair of the unit now chosen from the other pair, so the unit must be set before
    // the call. The inch limits are the centimetre limits 35 to 75 and 15 to 40 times kCmToInch.
    if (Truncated(Real(kHeadUnit)) != 0) {
        SetControl(kHeadWidthIn, Clamp(Real(kHeadWidthCm) * kCmToInch, 13.779527246952057, 29.527558386325836));
        SetControl(kHeadDepthIn, Clamp(Real(kHeadDepthCm) * kCmToInch, 5.905511677265167, 15.74803113937378));
    } else {
        SetControl(kHeadWidthCm, Clamp(Real(kHeadWidthIn) * kInchToCm, 35.0, 75.0));
        SetControl(kHeadDepthCm, Clamp(Real(kHeadDepthIn) * kInchToCm, 15.0, 40.0));
    }
}

void Corvane3Alg::UpdateLevelFromPercent()
{
    sCONTROL_PARAM* level = GetParam(kLevel);
    if (level == nullptr)
        return;
    // With an offset of 0, 100 % gives 0 dB and 50 % about -6.02 dB; the result is then held
    // within the range of kLevel.
    const double fraction = Real(kLevelPercent) * 0.01;
    // No level is -inf dB: the control's lowest value stands for it.
    const double db = fraction > 0.0 ? 20.0 * std::log10(fraction) + m_level_offset : level->GetMinRealWorld();
    level->SetRealWorldValueAt(GetActiveSetup(), std::isfinite(db)
                                                     ? Clamp(db, level->GetMinRealWorld(), level->GetMaxRealWorld())
                                                     : level->GetMinRealWorld());
}

void Corvane3Alg::SyncParamFromLinkLaw(size_t c)
{
    MCArtistChainerLinkLaw* law = GetLinkLawTable().FindLawBySourceParam(static_cast<int32_t>(c));
    if (law == nullptr)
        return;
    const double target = GetLinkLawTable().GetTargetRealValue(*law);
    // A target that is not finite is ignored, and an equal one is not written again.
    if (std::isfinite(target) && target != Real(c))
        SetControl(c, target);
}

int32_t Corvane3Alg::GetTrackerValueText(size_t c, MCFixedStringBase& text, bool flag)
{
    // The -1 makes SetParamValueText return early, so this text reaches a direct caller but is not
    // stored in the control.
    if (Truncated(Real(kTrackerActive)) != 0) {
        text << "tracking device";
        return -1;
    }
    const MCArtistChainerLinkLaw* law = nullptr;
    CElementInstance* child = LawChild(static_cast<int32_t>(c), law);
    if (child == nullptr)
        return -1;
    if (flag) {
        int64_t target = law->trg_lead_param;
        child->SetPluginInfoStructGeneric(MCFourCC("prvt").Code(), &target, 3003);
    }
    child->GetParamValueString(law->trg_lead_param, text);
    return 0;
}

int32_t Corvane3Alg::SetParamValueText(size_t c, bool flag)
{
    MCFixedString<127> text;
    const int32_t r = GetTrackerValueText(c, text, flag);
    if (r != 0)
        return r;
    sCONTROL_PARAM* p = GetParam(c);
    // The control is marked as changed only when its text differs, so repeated calls with the same
    // text cause no further update.
    if (p != nullptr && !(p->m_setups[GetActiveSetup()].m_value_string == text)) {
        p->SetValueString(GetActiveSetup(), text.c_str());
        p->m_setups[GetActiveSetup()].m_changed = true;
    }
    return 0;
}

int32_t Corvane3Alg::ControlGraphChanged(size_t c)
{
    // Cleared before the switch, so that the mark set for control 49 survives the call.
    ClearParamChanged(c, GetActiveSetup());
    auto mark = [this](size_t control) {
        if (sCONTROL_PARAM* p = GetParam(control))
            p->m_setups[GetActiveSetup()].m_changed = true;
    };
    auto disable = [this](size_t control, bool disabled) {
        if (sCONTROL_PARAM* p = GetParam(control))
            p->UpdateDisabledMode(GetActiveSetup(), disabled);
    };
    switch (c) {
    case 49:
        SyncParamFromLinkLaw(49);
        mark(49);
        break;
    case kHeadMeasure:
        // Acts on the return to 0 that ControlChangedSelf makes once the measurement is taken
        // over; control 43 does the same for the tracker text.
        if (Real(kHeadMeasure) == 0.0)
            SetParamValueText(kHeadText, true);
        break;
    case 43:
        if (Real(43) == 0.0)
            SetParamValueText(kTrackerText, true);
        break;
    case kHeadWidthCm:
    case kHeadDepthCm:
        // Only the pair of the chosen unit sets the enabled state. A change of the idle pair, such
        // as one written by ConvertHeadSize, does nothing here.
        if (Truncated(Real(kHeadUnit)) == 0) {
            disable(kHeadWidthCm, false), disable(kHeadDepthCm, false);
            disable(kHeadWidthIn, true), disable(kHeadDepthIn, true);
            ClearParamChanged(kHeadWidthIn, GetActiveSetup()), ClearParamChanged(kHeadDepthIn, GetActiveSetup());
        }
        break;
    case kHeadWidthIn:
    case kHeadDepthIn:
        if (Truncated(Real(kHeadUnit)) == 1) {
            disable(kHeadWidthCm, true), disable(kHeadDepthCm, true);
            disable(kHeadWidthIn, false), disable(kHeadDepthIn, false);
            ClearParamChanged(kHeadWidthCm, GetActiveSetup()), ClearParamChanged(kHeadDepthCm, GetActiveSetup());
        }
        break;
    default: return Artist_Editor2Alg::ControlGraphChanged(c);
    }
    return 0;
}

void Corvane3Alg::RegisterDisplayCallbacks()
{
    // The framework makes its table of built-in display functions on first
    // use; made here at creation, no later text query allocates.
    FindDisplayFunction("");
    // The value is the bypass, so the text is inverted: 1 reads "Off".
    RegisterDisplayFunction("DisplayOffOnForBypass", [](const sCONTROL_PARAM&, double v, MCFixedStringBase& out) {
        out = v > 0.0 ? "Off" : "On";
    });
    const Corvane3::MonitorGroup* group = m_monitors;
    RegisterDisplayFunction("DisplayMonitor", [group](const sCONTROL_PARAM&, double v, MCFixedStringBase& out) {
        out.Clear();
        if (group != nullptr)
            out = Corvane3::MonitorName(*group, v);
    });
    RegisterDisplayFunction("DisplayHeadphones", [](const sCONTROL_PARAM&, double v, MCFixedStringBase& out) {
        const int model = Truncated(v);
        const char* name = Corvane3::HeadphoneModel(model);
        // Values below 1 and above 12 both read as none; 0.9 truncates to 0 and is none too.
        out = model < 1 || name == nullptr ? "- None -" : name;
    });
    RegisterDisplayFunction("DisplayHeadphoneEQMode", [](const sCONTROL_PARAM&, double v, MCFixedStringBase& out) {
        out = Truncated(v) == 1 ? "On" : "Off";
    });
    RegisterDisplayFunction("DisplayLevel", [](const sCONTROL_PARAM&, double v, MCFixedStringBase& out) {
        out.Clear();
        out.AppendDouble(v, 1, false);
        out << " dB";
    });
    // A short name and no units: a meter's text is asked for often and costs no allocation.
    RegisterDisplayFunction("DisplayMeter", [](const sCONTROL_PARAM&, double v, MCFixedStringBase& out) {
        out.Clear();
        out.AppendDouble(v, 2, false);
    });
    RegisterDisplayFunction("DisplayAmbienceTrim", [](const sCONTROL_PARAM&, double v, MCFixedStringBase& out) {
        out.Clear();
        out.AppendDouble(v, 0, false);
        out << " %";
    });
}
