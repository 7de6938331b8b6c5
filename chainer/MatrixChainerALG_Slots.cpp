// The matrix chainer's slot navigation, serial routing and small answers.
// Main thread.

#include "chainer/MatrixChainerALG.h"

#include <algorithm>

// Sorts sample rates into classes and finds, wires, clears and counts the slots of the rack. A
// rate gets the first class whose upper bound it does not exceed, so 96000 gives 3; anything above
// 192000, and NaN too, gives 7. The used-slot searches start at the selection, pass over disabled
// children and fall back to the selection, while the instantiated-slot searches start at a given
// index and answer kNoSlot. UpdateSlotRouting connects the children in series through the matrix
// buses.
int SampleRateClassIndex(double rate) noexcept
{
    if (rate <= 44100)
        return 0;
    if (rate <= 48000)
        return 1;
    if (rate <= 88200)
        return 2;
    if (rate <= 96000)
        return 3;
    if (rate <= 176000)  // not 176400
        return 4;
    if (rate <= 192000)
        return 5;
    return 7;
}

namespace {

bool HoldsChild(const cPluginSlot* slot) { return slot != nullptr && slot->HasElement(); }

}  // namespace

uint32_t MatrixChainerALG::FindNextUsedSlot() const
{
    const uint32_t selected = GetSelectedSlotIndex();
    // Without a selection the search starts at slot 0.
    for (uint32_t i = selected == kNoSlot ? 0 : selected + 1; i < GetNumSlots(); ++i)
        if (HoldsChild(GetSlot(i)) && !GetSlot(i)->IsDisabled())
            return i;
    return selected;
}

uint32_t MatrixChainerALG::FindPrevUsedSlot() const
{
    const uint32_t selected = GetSelectedSlotIndex();
    if (selected == 0 || GetNumSlots() == 0)
        return selected;
    // The test comes before the decrement, so slot 0 is still visited and the counter does not
    // wrap. A selection beyond the last slot is brought back to the slot count.
    for (uint64_t i = selected == kNoSlot ? GetNumSlots() : std::min<uint64_t>(selected, GetNumSlots()); i-- > 0;)
        if (HoldsChild(GetSlot(static_cast<uint32_t>(i))) && !GetSlot(static_cast<uint32_t>(i))->IsDisabled())
            return static_cast<uint32_t>(i);
    return selected;
}

uint32_t MatrixChainerALG::FindNextInstantiatedSlot(uint32_t index) const
{
    for (uint32_t i = index + 1; i < GetNumSlots(); ++i)
        if (HoldsChild(GetSlot(i)))
            return i;
    return kNoSlot;
}

uint32_t MatrixChainerALG::FindPrevInstantiatedSlot(uint32_t index) const
{
    // Unlike the forward search, this one also passes over children without an output channel.
    for (uint64_t i = std::min<uint64_t>(index, GetNumSlots()); i-- > 0;)
        if (HoldsChild(GetSlot(static_cast<uint32_t>(i))) &&
            GetSlot(static_cast<uint32_t>(i))->GetNumOutputChannels() >= 1)
            return static_cast<uint32_t>(i);
    return kNoSlot;
}

uint32_t MatrixChainerALG::GetSlotIndexRelativeToSummer(int32_t offset) const
{
    // Without a summer the slot count takes its place, so an offset of -1 then means the last
    // slot.
    uint32_t summer = GetNumSlots();
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        const cPluginSlot* slot = GetSlot(i);
        if (slot != nullptr && slot->fHiddenUtility && slot->GetPluginName() == "MorvaSoundBuffSummer") {
            summer = i;
            break;
        }
    }
    const int64_t index = int64_t{summer} + offset;
    return index >= 0 && static_cast<uint64_t>(index) < GetNumSlots() ? static_cast<uint32_t>(index) : kNoSlot;
}

void MatrixChainerALG::UpdateSlotRouting()
{
    const uint32_t numIn = GetChainerNumInputs();
    uint32_t base = 0;
    uint32_t last = kNoSlot;
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (!HoldsChild(slot))
            continue;
        for (uint32_t j = 0; j < numIn; ++j)
            slot->SetInputChannel(j, j + base);
        // With 2 inputs and 2 outputs, the first child reads channels 0 and 1. The base then skips
        // the chainer's outputs, 2 and 3, so the child writes to 4 and 5, which the second child
        // reads before writing to 6 and 7.
        if (base == 0)
            base = GetChainerNumOutputs();
        base += numIn;
        for (uint32_t j = 0; j < slot->GetNumOutputChannels(); ++j)
            slot->SetOutputChannel(j, j + base);
        last = i;
    }
    // The last child's outputs were pointed at buses above; they now go to the chainer's outputs,
    // which start right behind its inputs.
    if (last != kNoSlot)
        for (uint32_t j = 0; j < GetSlot(last)->GetNumOutputChannels(); ++j)
            GetSlot(last)->SetOutputChannel(j, j + numIn);
}

void MatrixChainerALG::RemoveAllChildPlugins()
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i)
        RemoveChildPlugin(i);
}

int32_t MatrixChainerALG::GetMeterCount(uint32_t& count) const
{
    count = static_cast<uint32_t>(2 * m_metered_slot_count + 4);
    return 0;
}
