// The artist chainer's set-up with its three law tables, the applying
// of a preset law, and the chainer's meters read through its meter laws.

#include "artist/ArtistChainerBaseAlg.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/MCFourCC.h"
#include "platform/morvalib/MUDecibels.h"

using namespace mvMorvaV14_0_83_84;

ArtistChainerBaseAlg::ArtistChainerBaseAlg(const MorvaComponentInfo& info, MTResContainerType* resources)
    : MatrixChainerALG(info, resources)
{
    m_link_laws.SetAlgorithm(this);
    m_meter_laws.SetAlgorithm(this);
    m_preset_laws.SetAlgorithm(this);
    InitScanTypes();
    // The framework's meter read of each chainer meter goes to its law.
    GetMeterManager().SetReader(
        [this](uint32_t index, double& value) { return ReadMeterByID(static_cast<int32_t>(index), 0, value); });
}

ArtistChainerBaseAlg::~ArtistChainerBaseAlg()
{
    GetMeterManager().SetReader({});
    // The chainer core releases them with its other waiting children.
    for (auto& [identity, child] : m_reuse_map)
        AddPendingChild(std::unique_ptr<CElementInstance>(child));
    m_reuse_map.clear();
}

void ArtistChainerBaseAlg::ApplyPresetLaw(MCArtistChainerPresetLaw& law, bool fullPass)
{
    const double state = law.src_param >= 0 ? GetParamState(static_cast<size_t>(law.src_param)) : -1.0;
    cPluginSlot* slot = nullptr;
    if (law.trg_slot_id >= 0 && static_cast<uint64_t>(law.trg_slot_id) < GetNumSlots()) {
        const uint32_t index = static_cast<uint32_t>(law.trg_slot_id);
        slot = GetSlot(index);
    }
    CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
    if (element == nullptr)
        return;
    // The state, truncated, picks the chunk; a state outside the list loads nothing.
    if (state >= 0.0 && state < static_cast<double>(law.m_chunks.size())) {
        slot->SetPresetChunk(law.m_chunks[static_cast<size_t>(state)], IsRackBypassed() ? 1 : 0);
        element->UpdateAlg();
    }
    if (fullPass)
        m_link_laws.ApplyAllLaws(nullptr);
}

double ArtistChainerBaseAlg::GetMeterLawValue(const MCArtistChainerMeterLaw* law)
{
    if (law == nullptr || law->trg_slot_id < 0 || static_cast<uint64_t>(law->trg_slot_id) >= GetNumSlots())
        return 0.0;
    const uint32_t index = static_cast<uint32_t>(law->trg_slot_id);
    cPluginSlot* slot = GetSlot(index);
    CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
    if (element == nullptr)
        return 0.0;
    if (!m_meters_read_through_send)
        element->MetersReadFromDSP();
    // A child that tells its meter count is asked for no meter past it; an
    // element that tells none (the matrix meter) is asked as the law says.
    constexpr uint32_t kCountUnknown = 0xFFFFFFFFu;
    uint32_t count = kCountUnknown;
    if (element->GetPluginInfoUInt32ByCode(MCFourCC("Metr").Code(), count, 0) != 0)
        count = kCountUnknown;
    auto exists = [count](int32_t meter) { return meter >= 0 && static_cast<uint32_t>(meter) < count; };
    // A meter index that names no meter of the child reads 0.0.
    auto meterValue = [element, &exists](int32_t meter) {
        double value = 0.0;
        int32_t hold = 0;
        if (!exists(meter) || element->MetersGetValue(static_cast<uint32_t>(meter), &value, &hold) != 0)
            value = 0.0;
        return value;
    };
    double v = meterValue(law->left_meter_index);
    MorvaMeterInfo info;
    info.m_kind = 5;
    if (exists(law->left_meter_index))
        element->MetersGetInfo(static_cast<uint32_t>(law->left_meter_index), info);
    if (exists(law->right_meter_index)) {
        const double w = meterValue(law->right_meter_index);
        const uint32_t type = info.m_kind;
        const bool smaller = (type >= 2 && type <= 4) || type > 5;
        v = smaller ? std::min(v, w) : std::max(v, w);
    }
    if (!law->trg_real_values.empty() && !law->src_real_values.empty())
        v = dbToGain(InterpolateBreakpoints(GainTodb(v), law->trg_real_values, law->src_real_values));
    return v;
}

void ArtistChainerBaseAlg::RegisterLawMeters()
{
    // Ids are meter numbers; a law naming a number past the bound gets no meter.
    int32_t highest = -1;
    for (int32_t id = 0; id < kMaxLawMeters; ++id)
        if (m_meter_laws.FindMeterLawBySourceParam(id) != nullptr)
            highest = id;
    MCMeterManager& meters = GetMeterManager();
    while (static_cast<int32_t>(meters.GetNumMeters()) <= highest) {
        const uint32_t n = meters.GetNumMeters();
        meters.AddMeter(("Meter " + std::to_string(n)).c_str(), n);
    }
}

int32_t ArtistChainerBaseAlg::ReadMeterByID(int32_t id, int32_t /*ignored*/, double& out)
{
    if (!m_law_lock.tryobtain())
        return kLawLockBusy;
    if (const MCArtistChainerMeterLaw* law = m_meter_laws.FindMeterLawBySourceParam(id))
        out = GetMeterLawValue(law);
    m_law_lock.release();
    return 0;
}
