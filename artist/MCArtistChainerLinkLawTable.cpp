// The link-law table's passes, finders and bookkeeping (the evaluation of one
// law is in MCArtistChainerLinkLaw.cpp, the XML in MCArtistChainerLawXML.cpp).

#include <algorithm>
#include <cstring>
#include <string>

#include "artist/ArtistChainerBaseAlg.h"
#include "artist/MCArtistChainerLinkLaw.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/ControllerAutomationInfo.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {
// A null name matches nothing, not even a law whose own name is empty, so callers can pass on a
// possibly null name unchecked. The comparison is exact and case-sensitive.
bool SameName(const mv::MCFixedString<63>& a, const char* b) { return b != nullptr && std::strcmp(a.c_str(), b) == 0; }
}  // namespace

// ---- passes ----

void MCArtistChainerLinkLawTable::ApplyAllLaws(const CodeList* codes)
{
    // Laws run in table order, and each takes one of three routes: bypass, reading the source from
    // the child, or writing the child from the source.
    for (auto& law : m_laws) {
        cPluginSlot* slot = SlotOf(*law);
        // A law whose slot does not resolve, such as one remapped to -1, stays in the table but is
        // passed over here.
        if (slot == nullptr)
            continue;
        // An empty list is not the same as null: it matches no component code, so no law runs.
        if (codes != nullptr && std::find(codes->begin(), codes->end(), slot->GetComponentCode()) == codes->end())
            continue;
        // Tested first, so the two marks set for preset loading have no effect on a bypass law.
        if (law->IsBypassLaw()) {
            UpdateSlotBypassFromSource(*law);
        } else if (law->read_target_on_preset_load) {
            double value = 0.0;
            if (law->link_by_realworld == Law::kModeRealWorld) {
                // The source is written only when the child's value could be turned into a real
                // value; after a non-zero code the chainer's control keeps what it had.
                if (GetSourceRealFromTarget(*law, value) == 0)
                    ReadIntoSourceQuietly(law->src_param, value, true);
            } else {
                GetSourceStateFromTarget(*law, value);
                ReadIntoSourceQuietly(law->src_param, value, false);
            }
        } else if (!law->m_skip_in_full_pass) {
            // A skipped law shares its source with a law that reads its target, so here it does
            // not send the source's value to its own target.
            UpdateTargetFromSource(*law);
        }
    }
}

// Unlike the full pass, this looks at neither read_target_on_preset_load nor m_skip_in_full_pass:
// when a control is set, each law of that control passes the value on.
void MCArtistChainerLinkLawTable::ApplyLawsOfControl(int32_t source)
{
    for (auto& law : m_laws) {
        if (law->src_param != source)
            continue;
        if (law->IsBypassLaw())
            UpdateSlotBypassFromSource(*law);
        else
            UpdateTargetFromSource(*law);
    }
}

void MCArtistChainerLinkLawTable::ApplyLawsOfControlToSlot(int32_t slot, int32_t source)
{
    for (auto& law : m_laws)
        if (law->trg_slot_id == slot && law->src_param == source)
            UpdateTargetFromSource(*law);
}

// The opposite direction of the passes above: the child's values in one slot set the chainer's
// controls. The result is the code of the last law read, or 0 when the slot has none.
int32_t MCArtistChainerLinkLawTable::ReadTargetsOfSlot(int32_t slot)
{
    int32_t rc = 0;
    for (auto& law : m_laws)
        if (law->trg_slot_id == slot && !SameName(law->trg_cntrl_name, Law::kBypassName))
            rc = UpdateSourceFromTarget(*law);
    return rc;
}

// Finds laws whose stored control name the child no longer knows and takes the name anew from the
// child's record for trg_lead_param. The return value is always 0; what happened is told by the
// lines added to the report.
int32_t MCArtistChainerLinkLawTable::RepairTargetControlNames(Report& report)
{
    for (auto& law : m_laws) {
        cPluginSlot* slot = SlotOf(*law);
        // The bypass name is the chainer's own label and not a control of the child, so looking it
        // up there would report a false loss.
        if (slot == nullptr || SameName(law->trg_cntrl_name, Law::kBypassName))
            continue;
        CElementInstance* element = slot->GetElement();
        // An index of 0 or more means the child still knows the name, and the law is left as it
        // is.
        if (element == nullptr || ChildControlIndex(*element, law->trg_cntrl_name.c_str()) >= 0)
            continue;
        mv::MCFixedString<255> line("Slot ");
        // The old name goes into the line before it is overwritten below, so a repaired law reads
        // "Slot 2: Child", then "Old ---> New" on the next line.
        line << std::to_string(law->trg_slot_id).c_str() << ": " << element->GetName().c_str() << "\n"
             << law->trg_cntrl_name.c_str();
        if (law->link_by_realworld == Law::kModeRealCurve)
            continue;
        auto record = mv::ControllerAutomationInfoVer11::Request(-1, law->trg_lead_param);
        // If the request fails or the record is not present, the law keeps its old name and is
        // only reported.
        if (element->GetChildInfoCaui(record.m_bytes, sizeof record.m_bytes) != 0 || !record.IsPresent()) {
            line << " - NOT FOUND";
        } else {
            char name[mv::ControllerAutomationInfoVer11::kNameSize];
            record.GetName(name, sizeof name);
            law->trg_cntrl_name = name;
            line << " ---> " << law->trg_cntrl_name.c_str();
        }
        report.push_back(line);
    }
    return 0;
}

// ---- finding ----

MCArtistChainerLinkLaw* MCArtistChainerLinkLawTable::GetLaw(size_t index)
{
    // The table keeps ownership. Each law is allocated on its own, so the pointer survives growth
    // of the vector, but not the removal of the law.
    return index < m_laws.size() ? m_laws[index].get() : nullptr;
}

MCArtistChainerLinkLaw* MCArtistChainerLinkLawTable::FindLawBySlotAndControlName(int32_t slot, const char* name)
{
    for (auto& law : m_laws)
        if (law->trg_slot_id == slot && SameName(law->trg_cntrl_name, name))
            return law.get();
    return nullptr;
}

// Passing kBypassParam as leadParam finds the slot's bypass law, as that value is stored in
// trg_lead_param like any other.
MCArtistChainerLinkLaw* MCArtistChainerLinkLawTable::FindLawBySlotAndTargetParam(int32_t slot, int32_t leadParam)
{
    for (auto& law : m_laws)
        if (law->trg_slot_id == slot && law->trg_lead_param == leadParam)
            return law.get();
    return nullptr;
}

MCArtistChainerLinkLaw* MCArtistChainerLinkLawTable::FindLawBySlotAndSourceParam(int32_t slot, int32_t source)
{
    for (auto& law : m_laws)
        if (law->trg_slot_id == slot && law->src_param == source)
            return law.get();
    return nullptr;
}

// One source may drive laws in several slots; this gives the first in table order.
MCArtistChainerLinkLaw* MCArtistChainerLinkLawTable::FindLawBySourceParam(int32_t source)
{
    for (auto& law : m_laws)
        if (law->src_param == source)
            return law.get();
    return nullptr;
}

// ---- creating and removing ----

int32_t MCArtistChainerLinkLawTable::CreateLaw(int32_t source, int32_t slot, int32_t leadParam, const char* name,
                                               bool stepped, float x, float y, uint64_t userValue)
{
    // Slot and control name together act as the key: an existing law for the same pair is dropped,
    // so pointers to it become invalid. A null name counts as an empty one.
    RemoveLawBySlotAndControlName(slot, name != nullptr ? name : "");
    std::unique_ptr<Law> law = MakeLaw();
    law->src_param = source;
    law->trg_slot_id = slot;
    law->trg_lead_param = leadParam;
    law->trg_cntrl_name = name != nullptr ? name : "";
    law->m_position_x = x;
    law->m_position_y = y;
    law->m_user_value = userValue;
    // Must follow the assignment of src_param, since -1 asks for the number of states of that
    // source control.
    ResetLawPoints(*law, stepped, -1);
    m_laws.push_back(std::move(law));
    return 0;
}

void MCArtistChainerLinkLawTable::RemoveAllLaws() { m_laws.clear(); }

// Removes each match, not just the first one that the finder would return.
void MCArtistChainerLinkLawTable::RemoveLawBySlotAndControlName(int32_t slot, const char* name)
{
    std::erase_if(m_laws, [&](const std::unique_ptr<Law>& l) {
        return l->trg_slot_id == slot && SameName(l->trg_cntrl_name, name);
    });
}

void MCArtistChainerLinkLawTable::RemoveLawsOfSlot(int32_t slot)
{
    std::erase_if(m_laws, [&](const std::unique_ptr<Law>& l) { return l->trg_slot_id == slot; });
}

void MCArtistChainerLinkLawTable::RemoveLawsOfSourceParam(int32_t source)
{
    std::erase_if(m_laws, [&](const std::unique_ptr<Law>& l) { return l->src_param == source; });
}

int32_t MCArtistChainerLinkLawTable::SwapSlotIds(int32_t a, int32_t b)
{
    for (auto& law : m_laws) {
        if (law->trg_slot_id == a)
            law->trg_slot_id = b;
        else if (law->trg_slot_id == b)
            law->trg_slot_id = a;
    }
    return 0;
}

void MCArtistChainerLinkLawTable::RemapSlotIds(const std::vector<int32_t>& map)
{
    for (auto& law : m_laws) {
        const int32_t old = law->trg_slot_id;
        // With the map {2, 0, 1}, a law of slot 0 moves to slot 2, while slot 5 and a law already
        // at -1 both give -1. The sign is tested before the cast, which would turn -1 into a huge
        // index.
        law->trg_slot_id = old >= 0 && static_cast<size_t>(old) < map.size() ? map[static_cast<size_t>(old)] : -1;
    }
}

void MCArtistChainerLinkLawTable::ResetPointsOfSourceParam(int32_t source, bool stepped, int32_t numStates)
{
    for (auto& law : m_laws)
        if (law->src_param == source)
            ResetLawPoints(*law, stepped, numStates);
}

// Settles which laws act in the full pass when several share a source. If A reads its target and B
// and C are plain laws of the same source, A keeps reading and B and C are marked to be skipped.
void MCArtistChainerLinkLawTable::MarkLawsReadOnPresetLoad(const std::vector<Law*>& reading)
{
    for (Law* l : reading)
        for (auto& m : m_laws) {
            if (m.get() == l || m->src_param != l->src_param)
                continue;
            if (m->read_target_on_preset_load)
                m->read_target_on_preset_load = false;
            else
                m->m_skip_in_full_pass = true;
        }
}

// ---- the meter table ----

MCArtistChainerMeterLaw* MCArtistChainerMeterTable::FindMeterLawBySourceParam(int32_t meter)
{
    for (auto& law : m_laws)
        if (law->src_param == meter)
            if (auto* m = dynamic_cast<MCArtistChainerMeterLaw*>(law.get()))
                return m;
    return nullptr;
}

void MCArtistChainerMeterTable::RemoveMeterLawsOfSourceParam(int32_t meter) { RemoveLawsOfSourceParam(meter); }

void MCArtistChainerMeterTable::AddMeterLaw(std::unique_ptr<MCArtistChainerMeterLaw> law)
{
    if (law == nullptr)
        return;
    // Done before the push, as the removal goes by source and would otherwise take the new law
    // too.
    RemoveMeterLawsOfSourceParam(law->src_param);
    m_laws.push_back(std::move(law));
}

// Changes an existing law only; when the meter has none, nothing is created and the values are
// dropped.
void MCArtistChainerMeterTable::SetLeftMeter(int32_t meter, int32_t childMeter, float x, float y)
{
    if (MCArtistChainerMeterLaw* law = FindMeterLawBySourceParam(meter)) {
        law->left_meter_index = childMeter;
        law->m_position_x = x;
        law->m_position_y = y;
    }
}

void MCArtistChainerMeterTable::SetRightMeter(int32_t meter, int32_t childMeter, float x, float y)
{
    // The right meter has its own position pair, so placing it leaves the left one where it was.
    if (MCArtistChainerMeterLaw* law = FindMeterLawBySourceParam(meter)) {
        law->right_meter_index = childMeter;
        law->m_position2_x = x;
        law->m_position2_y = y;
    }
}

void MCArtistChainerMeterLaw::Clear()
{
    // The base resets the shared fields; the lines after it cover just what a meter law adds.
    MCArtistChainerLinkLaw::Clear();
    m_right_param = -1;
    left_meter_index = -1;
    right_meter_index = -1;
    m_position2_x = kNoPosition;
    m_position2_y = kNoPosition;
}
