// The preset-law record and the preset-law table: finding, creating and removing laws and applying them.

#include "artist/MCArtistChainerPresetLaw.h"

#include <algorithm>

#include "artist/ArtistChainerBaseAlg.h"

// Returns the record to the defaults of a new law and destroys its chunks. With slot -1 the
// table's full pass skips it.
void MCArtistChainerPresetLaw::Clear()
{
    trg_slot_id = -1;
    src_param = 0;
    m_user_value = 0;
    m_chunks.clear();
}

// Only the pointer is kept, so the chainer must outlive its use here. Set it before creating laws:
// without a chainer a new law gets no chunks, and the apply calls return at once.
int32_t MCArtistChainerPresetsTable::SetAlgorithm(ArtistChainerBaseAlg* algorithm)
{
    m_algorithm = algorithm;
    return 0;
}

void MCArtistChainerPresetsTable::RunLinkLawFullPass()
{
    // Null codes let the laws of all slots run, even when the preset laws were filtered by
    // component code.
    if (m_algorithm != nullptr)
        m_algorithm->GetLinkLawTable().ApplyAllLaws(nullptr);
}

void MCArtistChainerPresetsTable::ApplyLawsOfControl(int32_t source)
{
    if (m_algorithm == nullptr)
        return;
    // Remembers that at least one law ran, so that three matching laws still cause one link-law
    // pass after the loop, and no match causes none.
    bool applied = false;
    for (auto& law : m_laws) {
        if (law->src_param != source)
            continue;
        m_algorithm->ApplyPresetLaw(*law, false);
        applied = true;
    }
    if (applied)
        RunLinkLawFullPass();
}

void MCArtistChainerPresetsTable::ApplyAllLaws(const CodeList* codes)
{
    if (m_algorithm == nullptr)
        return;
    bool applied = false;
    for (auto& law : m_laws) {
        // Keeps out laws remapped to -1 and slots past the rack's end, so the narrowing cast below
        // gets a valid index.
        if (law->trg_slot_id < 0 || static_cast<uint64_t>(law->trg_slot_id) >= m_algorithm->GetNumSlots())
            continue;
        const uint32_t index = static_cast<uint32_t>(law->trg_slot_id);
        cPluginSlot* slot = m_algorithm->GetSlot(index);
        if (slot == nullptr)
            continue;
        if (codes != nullptr && std::find(codes->begin(), codes->end(), slot->GetComponentCode()) == codes->end())
            continue;
        m_algorithm->ApplyPresetLaw(*law, false);
        // Set after the slot and code checks: if they reject all laws, the link-law pass is not
        // run either.
        applied = true;
    }
    if (applied)
        RunLinkLawFullPass();
}

MCArtistChainerPresetLaw* MCArtistChainerPresetsTable::FindLawBySlotAndSourceParam(int32_t slot, int32_t source)
{
    for (auto& law : m_laws)
        if (law->trg_slot_id == slot && law->src_param == source)
            return law.get();
    return nullptr;
}

MCArtistChainerPresetLaw* MCArtistChainerPresetsTable::GetLaw(size_t index)
{
    return index < m_laws.size() ? m_laws[index].get() : nullptr;
}

// Appends without replacing a law of the same slot and source, unlike the link-law table's
// CreateLaw. The finder returns the earliest such law.
int32_t MCArtistChainerPresetsTable::CreateLaw(int32_t source, int32_t slot, uint64_t userValue)
{
    auto law = std::make_unique<Law>();
    law->src_param = source;
    law->trg_slot_id = slot;
    law->m_user_value = userValue;
    // With no chainer or a negative source there is no parameter to ask, and the law starts with
    // zero states and thus no chunks.
    const mvMorvaV14_0_83_84::sCONTROL_PARAM* param =
        m_algorithm != nullptr && source >= 0 ? m_algorithm->GetParam(static_cast<size_t>(source)) : nullptr;
    ResetLawStates(*law, param != nullptr ? param->GetScaleToggle() : 0);
    m_laws.push_back(std::move(law));
    return 0;
}

void MCArtistChainerPresetsTable::RemoveAllLaws() { m_laws.clear(); }

void MCArtistChainerPresetsTable::RemoveLawBySlotAndSourceParam(int32_t slot, int32_t source)
{
    // Erases the first match only, the same law that FindLawBySlotAndSourceParam returns.
    auto found = std::find_if(m_laws.begin(), m_laws.end(), [&](const std::unique_ptr<Law>& l) {
        return l->trg_slot_id == slot && l->src_param == source;
    });
    if (found != m_laws.end())
        m_laws.erase(found);
}

// The chunks held so far are lost for each law of this source, even if the number of states stays
// the same.
void MCArtistChainerPresetsTable::ResetStatesOfSourceParam(int32_t source, int32_t numStates)
{
    for (auto& law : m_laws)
        if (law->src_param == source)
            ResetLawStates(*law, numStates);
}

void MCArtistChainerPresetsTable::RemapSlotIds(const std::vector<int32_t>& map)
{
    for (auto& law : m_laws) {
        const int32_t old = law->trg_slot_id;
        // Laws that lose their slot are kept with -1 and not erased, so the number of laws and
        // their indices do not change.
        law->trg_slot_id = old >= 0 && static_cast<size_t>(old) < map.size() ? map[static_cast<size_t>(old)] : -1;
    }
}

void MCArtistChainerPresetsTable::ResetLawStates(Law& law, int32_t numStates)
{
    // Clearing first makes each chunk a fresh one; a resize alone would keep the old contents of
    // the lower states.
    law.m_chunks.clear();
    // Zero or a negative count leaves the list empty, and the test also keeps a negative number
    // from the cast, where it would become huge. 8 states give 8 chunks, 70000 are cut to 65535.
    if (numStates >= 1)
        law.m_chunks.resize(std::min(static_cast<size_t>(numStates), Law::kMaxChunks));
}
