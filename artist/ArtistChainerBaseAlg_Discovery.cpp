// Discovery of the child components, the artist chainer's scan filter and
// the rates of up/down sampling. Main thread.

#include <algorithm>
#include <memory>

#include "artist/ArtistChainerBaseAlg.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/MCLogger.h"
#include "slots/CMatrixDelayElements.h"
#include "slots/CMatrixLevelElements.h"
#include "slots/CMatrixUtilityElement.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kFamilyType = MCFourCC("raPI").Code();
constexpr uint32_t kNSType = MCFourCC("nsPI").Code();

}  // namespace

void ArtistChainerBaseAlg::InitScanTypes()
{
    const uint32_t own = GetCD().m_type_code;
    // The chainer's own type comes first. If that is 'raPI', the list is 'raPI', 'nsPI'; a type
    // that is neither gives three entries.
    m_scan_types.assign(1, own);
    for (uint32_t code : {kFamilyType, kNSType})
        if (code != own)
            m_scan_types.push_back(code);
    for (uint32_t code : m_scan_types) {
        m_scan_component_types.insert(code);
        m_listed_component_types.insert(code);
    }
}

int32_t ArtistChainerBaseAlg::DiscoverChildComponents()
{
    if (m_discovery_registered)
        return 0;
    // The native elements enter the catalogue before the scan and so are there even if the scan
    // throws. A nonzero scan result replaces this one.
    int32_t result = InitNativeProcessing();
    try {
        const int32_t scan = MatrixChainerALG::DiscoverChildComponents();
        if (scan != 0)
            result = scan;
    } catch (...) {
        // The exception ends here, and the caller gets the result of the native set-up.
        MORVA_LOG(warning, "child discovery failed; the catalogue stays as it was");
    }
    return result;
}

int32_t ArtistChainerBaseAlg::InitNativeProcessing()
{
    if (!IsNative() || m_native_setup_done)
        return 0;
    // Marked before the types are added, so a later call cannot list them a second time.
    m_native_setup_done = 1;
    // Sizes never fall below two channels. With 1 input and 6 outputs, a is 2, b is 6 and c is 6.
    const uint32_t a = std::max<uint32_t>(GetNumNonSideChainInputs(), 2);
    const uint32_t b = std::max<uint32_t>(GetChainerNumOutputs(), 2);
    const uint32_t c = std::max(a, b);
    // The catalogue owns each type once it is added.
    auto add = [this](auto type, int32_t variant, auto request) {
        type->InitComponentInfo(variant);
        request(*type);
        // The type is initialised and has its resources requested before the list takes ownership
        // of it.
        m_InternalPlugInTypeList.push_back(type.release());
    };
    add(std::make_unique<CMatrixGainType>(), 1, [c](CMatrixGainType& t) { t.RequestResources(c); });
    add(std::make_unique<CMatrixSummerType>(), 2, [](CMatrixSummerType& t) { t.RequestResources(12, 1, 512); });
    add(std::make_unique<CMatrixMixerType>(), 0, [](CMatrixMixerType& t) { t.RequestResources(12, 1, 512); });
    add(std::make_unique<CMatrixCopyType>(), 0, [](CMatrixCopyType& t) { t.RequestResources(12); });
    // The same type is listed twice on purpose of its variant: 0 above and 2 here are separate
    // entries.
    add(std::make_unique<CMatrixCopyType>(), 2, [](CMatrixCopyType& t) { t.RequestResources(12); });
    // This mixer takes the input and output counts separately, where the elements sized by c take
    // the larger of the two.
    add(std::make_unique<CMatrixMixerWithDelayType>(), 0,
        [a, b](CMatrixMixerWithDelayType& t) { t.RequestResources(a, b, 1024, 512); });
    add(std::make_unique<CMatrixVUType>(), 0, [c](CMatrixVUType& t) { t.RequestResources(c); });
    add(std::make_unique<CMatrixMuxWithSmoothedGainType>(), 0,
        [c](CMatrixMuxWithSmoothedGainType& t) { t.RequestResources(c, 512); });
    add(std::make_unique<CMatrixSmoothGainType>(), 1, [c](CMatrixSmoothGainType& t) {
        t.RequestResources(c);
        t.SetStartFlag(1);
    });
    add(std::make_unique<CMatrixSmoothDelayType>(), 0, [c](CMatrixSmoothDelayType& t) { t.RequestResources(c, 8192); });
    add(std::make_unique<CMatrixMixerDelaySmoothedGainsType>(), 0, [](CMatrixMixerDelaySmoothedGainsType& t) {
        t.RequestResources(12, 1, 1, 512);
        t.SetStartFlag(0);
    });
    add(std::make_unique<CMatrixFadeInOutType>(), 0, [c](CMatrixFadeInOutType& t) { t.RequestResources(c, 960000); });
    return 0;
}

int32_t ArtistChainerBaseAlg::GetSlotRateLevel(uint32_t index) const
{
    // Both bounds are needed, since the level list can be shorter or longer than the slot list
    // after slots change.
    return index < m_rate_levels.size() && index < GetNumSlots() ? m_rate_levels[index] : kNoRateLevel;
}

void ArtistChainerBaseAlg::SetSlotRateLevel(uint32_t index, int32_t level)
{
    if (index >= GetNumSlots())
        return;
    // Growing the list marks the added slots as not visited, so only the slot written below gets a
    // level.
    if (m_rate_levels.size() < GetNumSlots())
        m_rate_levels.resize(GetNumSlots(), kNoRateLevel);
    m_rate_levels[index] = level;
}

// Although const, this walks the chain again and rewrites the mutable levels when the chain runs
// at two rates. Callers holding a level from before the call must read it again.
int32_t ArtistChainerBaseAlg::GetRateFactor() const
{
    if (m_up_down_step_limit == 0 || m_rate_factor == 1)
        return 1;
    // A structure that does not run at two rates leaves the levels as they were.
    const std::vector<int32_t> before = m_rate_levels;
    if (const_cast<ArtistChainerBaseAlg*>(this)->EvaluateUpDownSampling() != 0) {
        m_rate_levels = before;
        return 1;
    }
    int32_t deepest = 0;
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        // Only levels below 0 count, as the factor tells how far the slowest part lies under the
        // chainer's rate.
        const int32_t level = GetSlotRateLevel(i);
        if (level != kNoRateLevel)
            deepest = std::max(deepest, -level);
    }
    // Past 30 halvings the limits below decide anyway.
    const int32_t steps = std::min({deepest, m_up_down_step_limit, 30});
    // A deepest level of -2 with a step limit of 2 and a rate-factor limit of 4 gives 4; a step
    // limit of 1 makes it 2.
    return std::min(int32_t{1} << steps, m_rate_factor);
}

uint32_t ArtistChainerBaseAlg::GetSlotSampleRate(uint32_t index)
{
    const uint32_t rate = GetSampleRate();
    const int32_t level = GetSlotRateLevel(index);
    if (index >= GetNumSlots() || level == kNoRateLevel || level == 0)
        return rate;
    // At 96000 Hz level 1 gives 192000. Shifting a 32-bit value by 32 or more is undefined, so
    // such levels return 0.
    if (level > 0)
        return level < 32 ? rate << level : 0;
    // At 96000 Hz level -1 gives 48000.
    return -level < 32 ? rate >> -level : 0;
}

// This is the factor less one, not the number of halvings: a factor of 4 gives 3. A net shell
// reports 0 without walking the chain.
int32_t ArtistChainerBaseAlg::GetOversamplingSteps() const { return IsNetShell() ? 0 : GetRateFactor() - 1; }

bool ArtistChainerBaseAlg::IsSlotEffectivelyBypassed(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
    const bool bypassed = element != nullptr && element->IsGlobalBypass();
    // A slot in the toggled set reports the opposite of its child's bypass, which lets a walk see
    // a change before the child has it.
    return m_toggled_slots.count(index) != 0 ? !bypassed : bypassed;
}

bool ArtistChainerBaseAlg::HasBypassControl(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    // Only the presence of the "Bypass" entry counts, not its content. BypassChangedSelf relies on
    // the slot and child tests here and uses both without checking again.
    return slot != nullptr && slot->HasElement() && slot->FindPrivateData("Bypass") != nullptr;
}

bool ArtistChainerBaseAlg::IsDelayUtilitySlot(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    // The child is tested first, so an empty slot answers false without its component code being
    // read.
    return slot != nullptr && slot->HasElement() && slot->GetComponentCode() == MCFourCC("utSD").Code();
}
