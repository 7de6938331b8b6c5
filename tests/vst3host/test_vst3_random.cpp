// Seeded random sequences of the kit's calls against the real bundles, ours,
// DPF's, JUCE's and the hostile one: whatever the order and the values, nothing
// crashes, nothing throws out of an entry and what comes out is finite (and,
// for our gain, never louder than twice the input).

#include <cmath>
#include <random>

#include "platform/morvalib/cALGORITHM.h"
#include "vst3_test_support.h"

using namespace vst3_test;

namespace {

// Runs `steps` calls on one prepared plug-in, each drawn from a generator seeded with `seed`; a
// failed check names the seed and step so the run can be repeated with the same build. An ASSERT
// leaves only this function, so the caller's loop goes on to its next seed. `bounded` adds the
// loudness check to the finiteness check.
void RunSequence(const MorvaComponentInfo& record, uint32_t seed, bool bounded, int steps = 600)
{
    PreparedGain hosted(record);
    ASSERT_TRUE(hosted.plugin);
    auto* p = hosted.plugin.get();
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int params = mvVSTKit::GetParamCount(p);
    // Both tables hold eight entries and are indexed with pick(0, 7), so a change of length needs
    // the matching change at each pick.
    const double wild[] = {-1e9, -1.0, 0.0, 0.5, 1.0, 1000.0, 1e12, std::nan("")};
    const char* texts[] = {"", "0.5", "-3", "1e400", "nan", "\xff\xfe", "Bypass", "99999999999999999999"};

    for (int step = 0; step < steps; ++step) {
        // Ten named cases out of twelve values: 10 and 11 fall to the default, so about a sixth of
        // the steps, some 100 of 600, run an audio block in whatever state the earlier calls left.
        switch (pick(0, 11)) {
        case 0: mvVSTKit::SetParamValue(p, pick(-2, params + 2), wild[pick(0, 7)]); break;
        case 1: mvVSTKit::SetParamValueFromText(p, pick(-1, params), texts[pick(0, 7)]); break;
        case 2: {
            // Hides the parameter of the same name inside these braces only, so the conversion
            // cannot change the loop's bound.
            double steps = 0;
            mvVSTKit::TextToParamValue(p, pick(-1, params), texts[pick(0, 7)], steps);
            break;
        }
        case 3: {
            mvVSTKit::MCControlDescription d;
            d.m_index = pick(-2, params + 2);
            mvVSTKit::FillParamInfo(p, d);
            break;
        }
        case 4: mvVSTKit::SetBypass(p, pick(0, 1) == 1); break;
        case 5: {
            mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent e;
            for (auto& b : e.m_bytes)
                b = static_cast<uint8_t>(pick(0, 255));
            mvVSTKit::ProcessMidiEvent(p, e);
            break;
        }
        case 6:
            // Two draws: a positive first one gives 48000, while zero, a negative or NaN (which
            // compares false) leads to a second draw that may be any of the eight values.
            mvVSTKit::PrepareProcessing(p, wild[pick(0, 7)] > 0 ? 48000.0 : wild[pick(0, 7)], pick(-1, 4096),
                                        pick(0, 3), pick(0, 3));
            break;
        case 7: mvVSTKit::StopProcessing(p); break;
        case 8: mvVSTKit::SetSampleRate(p, pick(0, 1) ? 44100.0 : wild[pick(0, 7)]); break;
        case 9:
            mvVSTKit::Idle(p);
            mvVSTKit::GetLatency(p);
            break;
        default: {
            const int nIn = pick(0, 2);
            const int nOut = pick(0, 2);
            // Cut to the inputs in play: none, {0} or {0, 1}. The outputs stay at buffers 2 and 3
            // even when nOut is smaller.
            std::vector<int32_t> ins = {0, 1};
            ins.resize(static_cast<size_t>(nIn));
            hosted.SetIndices(ins, {2, 3});
            for (int c = 0; c < 2; ++c)
                for (auto& v : hosted.samples[c])
                    v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
            // The check below reads both buffers whole, so they start at zero: frames or channels
            // the block does not write still count as finite.
            hosted.samples[2].assign(PreparedGain::kFrames, 0.0f);
            hosted.samples[3].assign(PreparedGain::kFrames, 0.0f);
            const int frames = pick(0, PreparedGain::kFrames);
            hosted.transport.m_flags = static_cast<uint32_t>(pick(0, 7));
            hosted.transport.m_sample_position = pick(-5, 5);
            // The state block holds no side-chain indices: outputs follow the inputs.
            hosted.transport.m_channel_count = mvVSTKit::GetAuxInputChannelCount(p);
            hosted.Run(frames, nIn, nOut);
            for (int c = 2; c < 4; ++c)
                for (float v : hosted.samples[c]) {
                    ASSERT_TRUE(std::isfinite(v)) << "seed " << seed << " step " << step;
                    if (bounded) {
                        // Inputs lie within one, so twice the input is at most 2; the small margin
                        // allows for float rounding.
                        ASSERT_LE(std::fabs(v), 2.0f + 1e-5f) << "seed " << seed << " step " << step;
                    }
                }
            break;
        }
        }
    }
}

TEST(VST3Random, OurGainTakesAnyOrderOfCalls)
{
    for (uint32_t seed = 1; seed <= 6; ++seed)
        RunSequence(GainRecord(), seed, true);
}

TEST(VST3Random, TheDPFGainTakesAnyOrderOfCalls)
{
    const MorvaComponentInfo record = FirstAudioClassRecord("MorvaDPFGain");
    for (uint32_t seed = 1; seed <= 6; ++seed)
        RunSequence(record, seed, false);
}

#ifdef MORVA_JUCE_TESTS
TEST(VST3Random, TheJUCEGainTakesAnyOrderOfCalls)
{
    const MorvaComponentInfo record = FirstAudioClassRecord("MorvaJuceGain");
    for (uint32_t seed = 1; seed <= 3; ++seed)
        RunSequence(record, seed, false);
}
#endif

// Two seeds of 120 steps make 240 calls, against 3600 for our own gain. Only finite output is
// asked for.
TEST(VST3Random, TheHostilePluginTakesAnyOrderOfCalls)
{
    // Each preparation asks it about a million parameters: fewer steps.
    for (uint32_t seed = 1; seed <= 2; ++seed)
        RunSequence(GainRecord("MorvaGainHostile"), seed, false, 120);
}

}  // namespace
