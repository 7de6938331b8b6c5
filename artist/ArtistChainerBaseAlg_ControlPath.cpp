// What the framework calls while the plug-in runs: control changes, control
// menus served by a child, bypass, the full update, and up/down sampling.
// Control changes and the full update take no chainer lock.

#include <algorithm>
#include <cstring>

#include "artist/ArtistChainerBaseAlg.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/MCStMemObj.h"

using namespace mvMorvaV14_0_83_84;

namespace {

bool IsUpSampler(uint32_t code)
{
    return code == MCFourCC("UPSS").Code() || code == MCFourCC("UPSM").Code() || code == MCFourCC("UPCS").Code() ||
           code == MCFourCC("UPCM").Code();
}

bool IsDownSampler(uint32_t code)
{
    return code == MCFourCC("DNS6").Code() || code == MCFourCC("DNS8").Code() || code == MCFourCC("DNSM").Code() ||
           code == MCFourCC("DNSS").Code();
}

// floor(log2(factor)); 0 below 2.
int32_t Log2Floor(int32_t factor)
{
    int32_t shift = 0;
    // A factor of 6 becomes 3, then 1, so two halvings are counted and the result is 2. Factors of
    // 1, 0 or below never enter the loop.
    while (factor >= 2) {
        factor >>= 1;
        ++shift;
    }
    return shift;
}

// True when 2 to the power of steps exceeds limit.
bool PowerExceeds(int32_t steps, int32_t limit) { return steps >= 31 || (int32_t{1} << steps) > limit; }

}  // namespace

ArtistChainerBaseAlg::BUFFER_HEADER* ArtistChainerBaseAlg::ControlChangedSelf(size_t index)
{
    MCMeterManager& meters = GetMeterManager();
    if (index <= 1) {
        // Either control of a pair clears both meters of its pair: control 1 clears meters 0 and
        // 1, control 2 clears meters 2 and 3.
        meters.ResetClip(0);
        meters.ResetClip(1);
    } else if (index <= 3) {
        meters.ResetClip(2);
        meters.ResetClip(3);
    } else {
        const auto control = static_cast<int32_t>(index);
        m_preset_laws.ApplyLawsOfControl(control);
        // The link laws run after the preset laws, so a value they write to a child lands on top
        // of a chunk the same control has just loaded.
        m_link_laws.ApplyLawsOfControl(control);
    }
    return nullptr;
}

// Finds the child that serves a control's menu through the first link law found for that control.
// The law may be set even when the result is null, so callers use the child as the test before
// they read the law.
CElementInstance* ArtistChainerBaseAlg::MenuLawChild(int32_t control, const MCArtistChainerLinkLaw*& law)
{
    law = m_link_laws.FindLawBySourceParam(control);
    // A negative slot id has to stop here, because the cast below would turn it into a huge index.
    if (law == nullptr || law->trg_slot_id < 0)
        return nullptr;
    cPluginSlot* slot = GetSlot(static_cast<uint32_t>(law->trg_slot_id));
    return slot != nullptr ? slot->GetElement() : nullptr;
}

// The result is that of the HandleAlgEvent hook, not of the child. The hook runs even when no
// child answers, with -1 as the selection because nothing was chosen.
int32_t ArtistChainerBaseAlg::GetControlMenuItems(uint64_t& out, int32_t control)
{
    const MCArtistChainerLinkLaw* law = nullptr;
    if (CElementInstance* child = MenuLawChild(control, law)) {
        MCFixedString<127> command("{command: get-menu-by-param, param: ");
        command << law->trg_lead_param << "}";
        Utils::MCStMemObj reply;
        child->TextCommandWithReply(command.c_str(), &reply);
        // A shorter reply fills only its own bytes; the rest reads 0.
        uint64_t value = 0;
        if (reply.Data() != nullptr)
            std::memcpy(&value, reply.Data(), std::min<size_t>(sizeof value, static_cast<size_t>(reply.Size())));
        out = value;
    }
    return HandleAlgEvent(control, -1);
}

int32_t ArtistChainerBaseAlg::SetControlMenuSelection(int32_t control, int32_t selection)
{
    const MCArtistChainerLinkLaw* law = nullptr;
    if (CElementInstance* child = MenuLawChild(control, law)) {
        MCFixedString<127> command("{command: set-menu-selection-by-param, param: ");
        // For lead parameter 7 and selection 2 the command ends in "param: 7, selection-index:
        // 2}".
        command << law->trg_lead_param << ", selection-index: " << selection << "}";
        Utils::MCStMemObj reply;
        child->TextCommandWithReply(command.c_str(), &reply);
    }
    return HandleAlgEvent(control, selection);
}

void ArtistChainerBaseAlg::BypassChangedSelf()
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        if (!HasBypassControl(i))
            continue;
        CElementInstance* child = GetSlot(i)->GetElement();
        // The child's own bypass is handed back unchanged; only the rack flag beside it is new.
        // HasBypassControl has already made sure that the slot and its child exist.
        child->SetBypass(child->GetBypass(), IsRackBypassedForChildren() ? 1 : 0);
        // Set only when some child has the control. The next GetUpdateAllBufs then updates one
        // slot instead of all, and GetInitBufs leaves out its laws until that has happened.
        m_bypass_pending = true;
    }
}

void ArtistChainerBaseAlg::ApplyRackBypassToChild(int64_t index, CElementInstance* child)
{
    if (child == nullptr)
        return;
    // The range is checked before the index is narrowed to 32 bits; otherwise 0x100000000 would
    // pass as slot 0.
    const bool hasBypass = index >= 0 && index <= 0xFFFFFFFF && HasBypassControl(static_cast<uint32_t>(index));
    // Children with a bypass control follow the flag meant for children, the others the rack's own
    // bypass, which matches what BypassChangedSelf sends.
    const bool flag = hasBypass ? IsRackBypassedForChildren() : IsRackBypassed();
    child->SetBypass(child->GetBypass(), flag ? 1 : 0);
}

ArtistChainerBaseAlg::BUFFER_HEADER* ArtistChainerBaseAlg::GetUpdateAllBufs(int64_t, int64_t, int64_t)
{
    if (!m_bypass_pending) {
        for (uint32_t i = 0; i < GetNumSlots(); ++i)
            if (cPluginSlot* slot = GetSlot(i); slot != nullptr && slot->HasElement())
                slot->GetElement()->UpdateAlg();
    } else {
        // After a bypass change only the bypass slot's child is updated. Without a child marked
        // "Bypass" this is the last slot.
        const uint32_t bypass = GetBypassSlotIndex();
        if (cPluginSlot* slot = GetSlot(bypass); slot != nullptr && slot->HasElement())
            slot->GetElement()->UpdateAlg();
        // The shortcut serves one call; the next one updates every child again unless another
        // bypass change comes first.
        m_bypass_pending = false;
    }
    for (uint32_t m = 0; m < GetMeterManager().GetNumMeters(); ++m)
        GetMeterManager().ResetClip(m);
    // A null code list means no filter, so all laws run. They follow the children's updates,
    // preset laws before link laws as in ControlChangedSelf.
    m_preset_laws.ApplyAllLaws(nullptr);
    m_link_laws.ApplyAllLaws(nullptr);
    return ChainBufs(SendRoutingCoefficients(true), SendProcessBuffers(0));
}

ArtistChainerBaseAlg::BUFFER_HEADER* ArtistChainerBaseAlg::GetInitBufs()
{
    if (!m_bypass_pending) {
        const MCArtistChainerLinkLawTable::CodeList codes{MCFourCC("utSG").Code()};
        m_preset_laws.ApplyAllLaws(&codes);
        m_link_laws.ApplyAllLaws(&codes);
    }
    return MatrixChainerALG::GetInitBufs();
}

int32_t ArtistChainerBaseAlg::ChangeSampleRateSelf()
{
    // The children hear the rate of their part of the chain.
    ApplyUpDownSampling();
    const int32_t r = MatrixChainerALG::ChangeSampleRateSelf();
    // The list is rebuilt from the rates now in force, so TellSlotsTheirRates finds no difference
    // until a slot's level or the chainer's rate changes.
    m_slot_rates_told.clear();
    for (uint32_t i = 0; i < GetNumSlots(); ++i)
        m_slot_rates_told.push_back(GetSlotSampleRate(i));
    UpdateChainLatency();
    return r;
}

void ArtistChainerBaseAlg::UpdateUpDownLimits()
{
    constexpr uint32_t kLowestRate = 44100;
    const uint32_t rate = GetSampleRate();
    int32_t steps = 0;
    // At 192000 Hz with a rate-factor limit of 4, 96000 and 48000 both pass and the third step
    // fails on the factor, giving 2. At 88200 Hz only 44100 passes, giving 1; at 48000 Hz the
    // result is 0.
    while (steps < 30 && (int64_t{2} << steps) <= m_rate_factor && (rate >> (steps + 1)) >= kLowestRate)
        ++steps;
    SetUpDownStepLimit(steps);
}

void ArtistChainerBaseAlg::ApplyUpDownSampling()
{
    // The limit and the shifts come first: GetRateFactor reads the limit, and SetUpDownActive
    // reads the shifts.
    UpdateUpDownLimits();
    UpdateUpDownShifts();
    const int32_t state = EvaluateUpDownSampling();
    // GetRateFactor walks the chain again and leaves the same levels.
    m_rate_changers_on = state == 0 && GetRateFactor() > 1;
    // This has to follow the assignment of m_rate_changers_on, which decides whether the
    // resamplers may be switched on.
    SetUpDownActive(state);
    // A structure that does not run at two rates runs whole at the chainer's.
    if (!m_rate_changers_on)
        m_rate_levels.assign(GetNumSlots(), kNoRateLevel);
}

uint32_t ArtistChainerBaseAlg::GetSlotRateShift(uint32_t index)
{
    const int32_t level = GetSlotRateLevel(index);
    // Unvisited slots and levels of 0 or more need no shift, and leaving early spares them another
    // walk of the chain.
    if (level == kNoRateLevel || level >= 0 || GetRateFactor() <= 1)
        return 0;
    // GetRateFactor walked the chain again: read the level it left.
    const int32_t now = GetSlotRateLevel(index);
    // The step limit caps the shift: level -3 with a limit of 2 gives 2.
    return now < 0 && now != kNoRateLevel ? static_cast<uint32_t>(std::min(-now, m_up_down_step_limit)) : 0;
}

void ArtistChainerBaseAlg::TellSlotsTheirRates()
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
        const uint32_t rate = GetSlotSampleRate(i);
        const uint32_t told = i < m_slot_rates_told.size() ? m_slot_rates_told[i] : GetSampleRate();
        // A rate of 0 means a level too far out to shift by, and the child is not told of it.
        if (element == nullptr || rate == told || rate == 0)
            continue;
        element->ChangeSampleRate(static_cast<int32_t>(rate));
        // New entries are filled with the chainer's rate, which is what a missing entry stands
        // for, so slots skipped on the way keep their meaning.
        if (m_slot_rates_told.size() <= i)
            m_slot_rates_told.resize(i + 1, GetSampleRate());
        m_slot_rates_told[i] = rate;
    }
}

void ArtistChainerBaseAlg::NotifyHostSelector43() { CallHost(HostSelector::kNotifyHost43, GetLatency(), 0, 0); }

// ---- up/down sampling ----

void ArtistChainerBaseAlg::UpdateUpDownShifts()
{
    m_up_shift = Log2Floor(m_up_factor);
    m_down_shift = Log2Floor(m_down_factor);
}

// A bypassed resampler counts as an ordinary slot, so the rate walk passes through it without a
// change of level.
bool ArtistChainerBaseAlg::IsActiveResampler(uint32_t index, bool up)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement() || IsSlotEffectivelyBypassed(index))
        return false;
    const uint32_t code = slot->GetComponentCode();
    return up ? IsUpSampler(code) : IsDownSampler(code);
}

// Walks from a slot back to its sources. The level is the rate wanted at the slot's output, in
// doublings of the chainer's rate, so -1 is half. Returns 1 when all is at level 0, 0 when some
// part is not, and 2 on a conflict. With a down sampler, a gain and an up sampler in series, the
// up sampler stores 0, the gain -1 and the down sampler 0, and the result is 0.
int32_t ArtistChainerBaseAlg::VisitRateLevel(int32_t index, int32_t level)
{
    const bool plainLevel = level == 0;
    if (index < 0 || static_cast<uint64_t>(index) >= GetNumSlots())
        return plainLevel ? 1 : 0;
    const auto s = static_cast<uint32_t>(index);
    const int32_t stored = GetSlotRateLevel(s);
    if (stored != kNoRateLevel) {
        // The stored level was written before the inputs were walked, so a
        // cycle between slots ends here too.
        const int32_t seen = stored - (IsActiveResampler(s, false) ? 1 : 0);
        // A down sampler stores the level of its input side. One visited at -1 stored 0, and
        // taking 1 off restores -1, so a second path must ask for -1 as well.
        if (seen != level)
            return 2;
        return plainLevel ? 1 : 0;
    }
    int32_t own = level;
    int32_t inputLevel = level;
    if (IsActiveResampler(s, true)) {
        inputLevel = level - 1;
    } else if (IsActiveResampler(s, false)) {
        own = level + 1;
        inputLevel = level + 1;
    }
    // An up factor of 4 allows level -2, as 2 to the power of 2 is 4, and refuses -3.
    if ((inputLevel < 0 && PowerExceeds(-inputLevel, m_up_factor)) ||
        (inputLevel > 0 && PowerExceeds(inputLevel, m_down_factor)))
        return 2;
    SetSlotRateLevel(s, own);
    bool plain = true;
    const std::vector<ArtistInput> inputs = GetSlot(s)->GetArtistInputs();
    for (const ArtistInput& input : inputs) {
        if (input.fSource >= 0) {
            const int32_t r = VisitRateLevel(input.fSource, inputLevel);
            if (r == 2)
                return 2;
            if (r == 0)
                plain = false;
        } else if ((input.fSource == kMainInputSource || input.fSource == kSideChainSource) && inputLevel != 0) {
            // The chainer's inputs arrive at its own rate. A lone active up sampler feeding an
            // output wants its input at -1, so reaching the main input there is a conflict.
            return 2;
        }
    }
    if (!plainLevel)
        return 0;
    return plain ? 1 : 0;
}

int32_t ArtistChainerBaseAlg::EvaluateUpDownSampling()
{
    // Old levels must go first, because VisitRateLevel takes any stored level as a slot already
    // visited.
    m_rate_levels.assign(GetNumSlots(), kNoRateLevel);
    if (GetChainerNumOutputs() == 0)
        return 1;
    int32_t result = 1;
    for (uint32_t o = 0; o < GetChainerNumOutputs(); ++o) {
        const uint32_t s = GetSlotIndexRelativeToSummer(static_cast<int32_t>(o));
        if (s == kNoSlot)
            continue;
        const int32_t r = VisitRateLevel(static_cast<int32_t>(s), 0);
        // The walk stops at the first conflict and leaves the levels partly filled, so callers
        // have to overwrite or restore them.
        if (r == 2)
            return 2;
        if (r == 0)
            result = 0;
    }
    return result;
}

int32_t ArtistChainerBaseAlg::RefreshUpDownSampling()
{
    UpdateUpDownShifts();
    const int32_t r = EvaluateUpDownSampling();
    // Toggled slots have their bypass inverted during the walk, so the set may only be emptied
    // after the evaluation.
    m_toggled_slots.clear();
    SetUpDownActive(r);
    return r;
}

void ArtistChainerBaseAlg::SetUpDownActive(int32_t state)
{
    if (state == 1)
        return;
    BUFFER_HEADER* chain = nullptr;
    auto setActive = [&](CElementInstance* child, double value) {
        // The rate changers switch by the same control as the resamplers.
        const uint32_t type = child != nullptr ? child->GetAlgType().Code() : 0;
        if (child == nullptr || (type != MCFourCC("UDSR").Code() && !IsUpSampler(type) && !IsDownSampler(type)))
            return;
        const int32_t control = child->GetAutomationControlIndexByName("UpDown Active");
        if (control < 0)
            return;
        // A rate changer changes the rate only while the chain runs at two rates.
        if (type != MCFourCC("UDSR").Code() && !m_rate_changers_on)
            value = 0.0;
        BUFFER_HEADER* buffer = nullptr;
        child->SetControllerValueBuf(static_cast<uint32_t>(control), value, &buffer);
        chain = ChainBufs(chain, buffer);
    };
    if (state == 0) {
        const int32_t u = std::min(m_up_shift, Log2Floor(m_up_factor));
        const int32_t d = std::min(m_down_shift, Log2Floor(m_down_factor));
        for (uint32_t i = 0; i < GetNumSlots(); ++i) {
            cPluginSlot* slot = GetSlot(i);
            int32_t level = GetSlotRateLevel(i);
            // A slot that feeds no output was not visited and is treated as running at the
            // chainer's rate.
            if (level == kNoRateLevel)
                level = 0;
            // The lower bound is strict because an up sampler's inputs lie one level below it.
            // With u at 1, one at level 0 is switched on, while one at -1 would need inputs at -2
            // and stays off.
            setActive(slot->GetElement(), -u < level && level <= d ? 1.0 : 0.0);
            SetSlotRateLevel(i, std::clamp(level, -u, d));
        }
    } else {
        // An inconsistent structure runs at one rate: every level becomes 0 and every resampler is
        // switched off.
        for (uint32_t i = 0; i < GetNumSlots(); ++i) {
            cPluginSlot* slot = GetSlot(i);
            if (slot == nullptr || !slot->HasElement())
                continue;
            SetSlotRateLevel(i, 0);
            setActive(slot->GetElement(), 0.0);
        }
    }
    // The control changes of all slots were chained and leave in one send.
    SendAndFreeBuffers(chain, 0, true);
}
