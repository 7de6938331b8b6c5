// The bus channels between slots, the chain's latency, the slots with
// special roles, the layout texts and the detaching of the slots before a
// rack state is read. Main thread.

#include <algorithm>

#include "artist/ArtistChainerBaseAlg.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// One slot while the routing is built.
struct SlotRouting {
    // The lists run in parallel: input k reads bus channel inputBus[k], output k writes
    // outputBus[k], and readers[k] counts the inputs connected to that output.
    std::vector<ArtistInput> inputs;
    std::vector<uint32_t> inputBus;
    std::vector<uint32_t> outputBus;
    std::vector<int32_t> readers;
};

}  // namespace

// Only an empty rack gives kNoSlot. Otherwise the last slot stands in when no slot has a bypass
// control.
uint32_t ArtistChainerBaseAlg::GetBypassSlotIndex()
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i)
        if (HasBypassControl(i))
            return i;
    return GetNumSlots() == 0 ? kNoSlot : GetLastSlotIndex();
}

uint32_t ArtistChainerBaseAlg::GetDelaySlotIndex()
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (slot != nullptr && slot->HasElement() && slot->FindPrivateData("Delay") != nullptr)
            return i;
    }
    return kNoSlot;
}

uint32_t ArtistChainerBaseAlg::GetMatrixVUsSlotIndex()
{
    for (uint64_t i = GetNumSlots(); i-- > 0;) {
        cPluginSlot* slot = GetSlot(static_cast<uint32_t>(i));
        if (slot != nullptr && slot->HasElement() && slot->GetElement()->GetName() == "MatrixVUs")
            return static_cast<uint32_t>(i);
    }
    return kNoSlot;
}

// Counts the readers of each slot output, then hands out bus channels in rack order, then writes
// the result to the slots. A channel becomes free again when its last reader has been placed, so
// later slots can share the channels of earlier ones.
void ArtistChainerBaseAlg::BuildIORouting()
{
    const uint32_t numIn = GetChainerNumInputs();
    const uint32_t numOut = GetChainerNumOutputs();
    const uint32_t mainIn = GetNumNonSideChainInputs();
    const uint32_t silent = GetSilentInputChannel();
    const uint32_t discard = GetDiscardChannel();
    // Every bus channel up to the bus size is free, whatever the last routing used.
    const uint32_t busSize = std::max(m_matrix_size, discard + 1);

    // In usage, -1 marks a reserved channel that is never handed out, 0 a free one, and a positive
    // number the readers still to be placed.
    std::vector<int32_t> usage(busSize, 0);
    for (uint32_t c = 0; c <= discard; ++c)
        usage[c] = -1;

    // A rack just read knows its slots' places before the first idle call
    // numbers them: the editor's blocks wire by these indices.
    for (uint32_t i = 0; i < GetNumSlots(); ++i)
        if (cPluginSlot* slot = GetSlot(i); slot != nullptr)
            slot->fSlotIndex = static_cast<int32_t>(i);

    // Without a meter slot every slot takes part.
    const uint32_t meter = GetMatrixVUsSlotIndex();
    // With the meter slot at index 3 of a 4-slot rack, only slots 0 to 2 are routed in the passes
    // below; the meter's inputs are wired to the chain outputs near the end. A product algorithm
    // takes all slots.
    const size_t taken = IsProductAlg() || meter == kNoSlot ? GetNumSlots() : meter;
    std::vector<SlotRouting> records(taken);
    for (size_t i = 0; i < taken; ++i) {
        cPluginSlot* slot = GetSlot(static_cast<uint32_t>(i));
        SlotRouting& r = records[i];
        r.inputs = slot->GetArtistInputs();
        r.inputs.resize(slot->GetNumInputChannels(), ArtistInput{});
        r.inputBus.assign(r.inputs.size(), silent);
        r.outputBus.assign(slot->GetNumOutputChannels(), discard);
        r.readers.assign(r.outputBus.size(), 0);
    }
    // A connection to a slot or channel that does not exist reads silence.
    auto sourceOutput = [&](const ArtistInput& in) -> std::pair<size_t, size_t> {
        if (in.fSource < 0 || static_cast<size_t>(in.fSource) >= taken || in.fChannel < 0 ||
            static_cast<size_t>(in.fChannel) >= records[static_cast<size_t>(in.fSource)].outputBus.size())
            return {SIZE_MAX, 0};
        return {static_cast<size_t>(in.fSource), static_cast<size_t>(in.fChannel)};
    };
    for (size_t i = 0; i < taken; ++i) {
        for (const ArtistInput& in : records[i].inputs) {
            if (auto [s, c] = sourceOutput(in); s != SIZE_MAX)
                ++records[s].readers[c];
            else if (in.fSource >= 0)
                MORVA_LOG(warning, "routing: slot " << i << " reads channel " << in.fChannel << " of slot "
                                                    << in.fSource << ", which does not exist; it reads silence");
        }
    }

    for (SlotRouting& r : records) {
        for (size_t k = 0; k < r.inputs.size(); ++k) {
            const ArtistInput& in = r.inputs[k];
            if (in.fSource == kMainInputSource) {
                if (in.fChannel >= 0 && static_cast<uint32_t>(in.fChannel) < mainIn)
                    r.inputBus[k] = static_cast<uint32_t>(in.fChannel);
            } else if (in.fSource == kSideChainSource) {
                if (in.fChannel >= 0 && mainIn + static_cast<uint32_t>(in.fChannel) < numIn)
                    r.inputBus[k] = mainIn + static_cast<uint32_t>(in.fChannel);
            } else if (auto [s, c] = sourceOutput(in); s != SIZE_MAX) {
                // Inputs are placed before the slot's own outputs. A channel with two readers goes
                // from 2 to 1 to 0, so the slot that reads it last can already write its own
                // output to it. Reserved channels stay at -1.
                const uint32_t bus = records[s].outputBus[c];
                r.inputBus[k] = bus;
                if (usage[bus] > 0)
                    --usage[bus];
            }
        }
        for (size_t k = 0; k < r.outputBus.size(); ++k) {
            // An output without readers stays on the discard channel and uses up no bus channel.
            // The same happens when the search below finds no free one.
            if (r.readers[k] == 0)
                continue;
            for (uint32_t c = 1; c < busSize; ++c) {
                if (usage[c] == 0) {
                    usage[c] = r.readers[k];
                    r.outputBus[k] = c;
                    break;
                }
            }
        }
    }

    uint32_t highest = 0;
    for (size_t i = 0; i < taken; ++i) {
        cPluginSlot* slot = GetSlot(static_cast<uint32_t>(i));
        const SlotRouting& r = records[i];
        const bool utility = slot->HasElement() && slot->GetElement()->IsUtilityElement();
        // A utility element gets kNoSlot in place of the silent and discard channels. Both still
        // raise highest, so m_used_bus_channels covers them.
        auto routed = [&](uint32_t bus) {
            highest = std::max(highest, bus);
            return utility && (bus == silent || bus == discard) ? kNoSlot : bus;
        };
        for (size_t k = 0; k < r.inputBus.size(); ++k)
            slot->SetInputChannel(static_cast<uint32_t>(k), routed(r.inputBus[k]));
        for (size_t k = 0; k < r.outputBus.size(); ++k)
            slot->SetOutputChannel(static_cast<uint32_t>(k), routed(r.outputBus[k]));
    }
    const uint32_t bypass = GetBypassSlotIndex();
    for (uint32_t o = 0; o < numOut; ++o) {
        const uint32_t s = GetSlotIndexRelativeToSummer(static_cast<int32_t>(o));
        // This overwrites channels set above, so it has to come after that loop. With numIn 2,
        // chain output 1 is bus channel 3: the slot's first output writes it and meter input 1
        // reads it.
        if (cPluginSlot* slot = GetSlotIfValid(s); slot != nullptr && slot->GetNumOutputChannels() > 0)
            slot->SetOutputChannel(0, numIn + o);
        if (cPluginSlot* slot = GetSlotIfValid(meter); slot != nullptr && o < slot->GetNumInputChannels())
            slot->SetInputChannel(o, numIn + o);
        // A bypass slot at the end reads the chain inputs directly. With one chain input and two
        // outputs, the smaller of 0 and o is 0 both times, so the single input feeds both sides.
        if (!IsProductAlg() && numIn > 0 && bypass != kNoSlot && bypass == GetLastSlotIndex())
            if (cPluginSlot* slot = GetSlot(bypass); o < slot->GetNumInputChannels())
                slot->SetInputChannel(o, std::min(numIn - 1, o));
    }
    m_used_bus_channels = highest + 1;

    // Which parts run at a lower rate, and the children there told so; the
    // editor's pending bypass toggles stay for its own refresh.
    ApplyUpDownSampling();
    TellSlotsTheirRates();
    // m_latency is written here, before the host notification that follows.
    UpdateChainLatency();
    NotifyHostSelector43();
    SendAndFreeBuffers(ChainBufs(SendRoutingCoefficients(true), SendProcessBuffers(0)), 0, true);
}

// Gives the longest delay from the main inputs through this slot. If a slot of 64 samples feeds
// one of 32 that also reads the main input, the result is the larger of 96 and 32. A slot with
// neither kind of input gives 0, without its own delay.
int32_t ArtistChainerBaseAlg::AccumulatedDelay(uint32_t index, std::vector<int32_t>& memo)
{
    cPluginSlot* slot = GetSlot(index);
    // kVisiting: on the path being walked, so a cycle back to it adds nothing.
    if (slot == nullptr || memo[index] == kVisiting)
        return 0;
    // The two markers in memo have to be negative, so that a value from 0 up means a finished
    // result.
    if (memo[index] >= 0)
        return memo[index];
    memo[index] = kVisiting;
    const int32_t own = slot->HasElement() ? slot->GetElement()->GetThroughDelay() : 0;
    int32_t delay = 0;
    const std::vector<ArtistInput> inputs = slot->GetArtistInputs();
    for (const ArtistInput& in : inputs) {
        if (in.fSource >= 0)
            delay = std::max(delay, AccumulatedDelay(static_cast<uint32_t>(in.fSource), memo) + own);
        else if (in.fSource == kMainInputSource)
            delay = std::max(delay, own);
    }
    memo[index] = delay;
    return delay;
}

int32_t ArtistChainerBaseAlg::GetAccumulatedThroughDelay(uint32_t index)
{
    // Each slot is walked once, so a rack of many joined paths stays linear.
    std::vector<int32_t> memo(GetNumSlots(), kUnknownDelay);
    return AccumulatedDelay(index, memo);
}

// The delay of an output slot itself is not counted, only that of the paths into it. With paths of
// 96 and 40 and 8 oversampling steps, the delay slot is set to 96, m_latency becomes 104 and 8 is
// returned.
int32_t ArtistChainerBaseAlg::UpdateChainLatency()
{
    int32_t latency = 0;
    for (uint32_t o = 0; o < GetChainerNumOutputs(); ++o) {
        cPluginSlot* slot = GetSlotIfValid(GetSlotIndexRelativeToSummer(static_cast<int32_t>(o)));
        if (slot == nullptr)
            continue;
        const std::vector<ArtistInput> inputs = slot->GetArtistInputs();
        for (const ArtistInput& in : inputs)
            if (in.fSource >= 0)
                latency = std::max(latency, GetAccumulatedThroughDelay(static_cast<uint32_t>(in.fSource)));
    }
    if (cPluginSlot* delay = GetDelaySlot(); delay != nullptr && delay->HasElement())
        delay->GetElement()->SetControllerValueByName(MCFixedString<127>("Delay"), latency);
    const int32_t steps = GetOversamplingSteps();
    m_latency = latency + steps;
    return steps;
}

// Side-chain inputs do not count, so a type with one main and one side-chain input is still mono.
// Six inputs and outputs give "(6->6)", without the leading space of the named forms.
MCFixedString<127> ArtistChainerBaseAlg::GetSlotIOSuffix(CChainerElementType* type, const MCFixedStringBase&)
{
    MCFixedString<127> text;
    if (type == nullptr)
        return text;
    const uint32_t n = type->GetNumInputs() - type->GetNumSideChainInputs();
    const uint32_t m = type->GetNumOutputs();
    if (n == 1)
        text = m == 2 ? " (Mono->Stereo)" : " (Mono)";
    else if (n == 2)
        text = " (Stereo)";
    else
        text << "(" << n << "->" << m << ")";
    return text;
}

// The text becomes part of the preset name that is looked up when a flavor is loaded, so its exact
// spelling matters, down to the capital in " Mono To Stereo". A layout that is not listed adds
// nothing.
MCFixedString<31> ArtistChainerBaseAlg::GetLayoutNameSuffix()
{
    const uint32_t n = GetNumNonSideChainInputs();
    const uint32_t m = GetChainerNumOutputs();
    const bool toStereo = m == 2;
    switch (n) {
    case 1: return m == 1 ? " Mono" : " Mono To Stereo";
    case 2: return " Stereo";
    case 5: return toStereo ? " 5.0 to Stereo" : " 5.0";
    case 6: return toStereo ? " 5.1 to Stereo" : " 5.1";
    case 7: return toStereo ? " 7.0 to Stereo" : " 7.0";
    case 8: return toStereo ? " 7.1 to Stereo" : " 7.1";
    case 10: return toStereo ? " 7.1.2 to Stereo" : " 7.1.2";
    case 12: return toStereo ? " 7.1.4 to Stereo" : " 7.1.4";
    default: return "";
    }
}

// The children are taken out before the slots are deleted, so they outlive them and wait under
// their identity for AttachSlotChild. Both rack-state readers call this with the slot, law and
// rack-view locks held.
void ArtistChainerBaseAlg::RebuildSlotMap()
{
    // The count is as wide as the list: a rack of any size is detached whole.
    const size_t count = GetNumSlots();
    for (uint32_t i = 0; i < count; ++i)
        if (CElementInstance* child = GetSlot(i)->SetElement(nullptr))
            m_reuse_map.emplace(MCPluginUniqueID(child->GetComponentInfo()), child);
    DynamicChainerBaseAlg::DeleteAllSlots();
    m_rate_levels.clear();
    m_slot_rates_told.clear();
    m_meter_laws.RemoveAllLaws();
    m_preset_laws.RemoveAllLaws();
    m_link_laws.RemoveAllLaws();
}
