// A chain of every utility kind (gain, both copies, mixer, summer, delays,
// meter, smoothed gain, multiplexer, fade): across 1000 blocks of 256 frames
// and of 1500 (three bus lengths) its process thread allocates nothing,
// takes no lock and makes no system call, and the chain keeps every record.

#include <gtest/gtest.h>

#include "slots/CMatrixDelayElements.h"
#include "slots/CMatrixLevelElements.h"
#include "slots/CMatrixUtilityElement.h"
#include "tests/RealTimeCheck.h"
#include "tests/slots/UtilityRig.h"

namespace {

using namespace realtime_check;
using namespace utility_rig;

// Each type gets its InitComponentInfo and RequestResources calls before the rack sees it.
// Parameters are set as the elements are added, Install then hands the whole chain over, and only
// after that do blocks run.
TEST(RealTimeUtility, EveryKindRunsAThousandBlocksWithoutAllocationLockOrSystemCall)
{
    CMatrixSmoothDelayType delay;
    delay.InitComponentInfo(0);
    delay.RequestResources(2, 8192);
    CMatrixMixerWithDelayType mixerDelay;
    mixerDelay.InitComponentInfo(0);
    mixerDelay.RequestResources(2, 2, 1024, 512);
    CMatrixMixerDelaySmoothedGainsType smoothedMixer;
    smoothedMixer.InitComponentInfo(0);
    smoothedMixer.RequestResources(2, 1, 1024, 512);
    CMatrixVUType meter;
    meter.InitComponentInfo(0);
    meter.RequestResources(2);
    CMatrixSmoothGainType gain;
    gain.InitComponentInfo(1);
    gain.RequestResources(2);
    CMatrixMuxWithSmoothedGainType mux;
    mux.InitComponentInfo(0);
    mux.RequestResources(2, 512);
    CMatrixFadeInOutType fade;
    fade.InitComponentInfo(0);
    fade.RequestResources(2, 96000);

    CMatrixGainType plainGain;
    plainGain.InitComponentInfo(1);
    plainGain.RequestResources(2);
    CMatrixCopyType copy, bufferCopy;
    copy.InitComponentInfo(0);
    copy.RequestResources(2);
    bufferCopy.InitComponentInfo(2);
    bufferCopy.RequestResources(2);
    CMatrixMixerType mixer;
    mixer.InitComponentInfo(0);
    mixer.RequestResources(2, 1, 512);
    CMatrixSummerType summer;
    summer.InitComponentInfo(2);
    summer.RequestResources(2, 1, 512);

    // The rack is declared after the types, so it is destroyed before them. The order of the Add
    // calls matters: channels 2 and 3 are written by one element and read by the next, as when the
    // copy swaps them through {2, 3} to {3, 2}.
    Rack rack;
    rack.Add(plainGain, {0, 1}, {2, 3});
    rack.Add(copy, {2, 3}, {3, 2});
    rack.Add(bufferCopy, {2, 3}, {2, 3});
    rack.Add(mixer, {2, 3}, {2});
    rack.Add(summer, {2, 3}, {3});
    rack.Add(delay, {0, 1}, {2, 3})->SetParameterByName("Delay", 300);
    rack.Add(mixerDelay, {0, 1, 2, 3}, {2, 3});
    rack.Add(smoothedMixer, {2, 3}, {2})->SetParameterByName("Delay_02", 50);
    rack.Add(gain, {2, 3}, {2, 3})->SetParameterByName("Gain 1", -6);
    rack.Add(mux, {0, 1, 2, 3}, {2, 3})->SetParameterByName("Mix", 0.5);
    rack.Add(fade, {2, 3}, {2, 3})->SetParameterByName("FadeInLen(ms) 0", 500);
    rack.Add(meter, {2, 3}, {});
    ASSERT_EQ(rack.elements.size(), 12u);
    rack.Install();
    pc::MCProcessSide* side = &rack.host.side;
    // Twelve entries and no refusal are required before the timing-critical run, because a chain
    // that had lost a record could pass the checks below without running every kind.
    ASSERT_EQ(side->GetStats().entries, 12u);
    ASSERT_EQ(side->GetStats().refusedRecords, 0u);

    ExpectCleanStereoBlocks(side);
    ExpectCleanStereoBlocks(side, 1500);
    // The meter heard the chain.
    std::vector<float> tone(4096), outL, outR;
    // At 0.05 radians a sample one cycle takes about 126 samples, so the 4096 samples hold some 32
    // full cycles and the meter cannot miss the signal.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::sin(0.05f * static_cast<float>(i));
    const float* in[] = {tone.data(), tone.data()};
    outL.resize(4096);
    outR.resize(4096);
    float* out[] = {outL.data(), outR.data()};
    side->ProcessBlock(in, 2, out, 2, 4096);
    // The cast relies on the meter having been added last; an element added after it would make
    // back() the wrong type.
    auto* levels = static_cast<CMatrixVUInstance*>(rack.elements.back().get());
    // The levels are fetched from the process side first, since GetChannels is read straight
    // afterwards. Index 1 is the meter's second input, channel 3.
    levels->MetersReadFromDSP();
    EXPECT_GT(levels->GetChannels()[1].level, 0.0);
}

}  // namespace
