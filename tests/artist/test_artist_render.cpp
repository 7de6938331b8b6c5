// The artist test module's racks heard through the real mp-shell: the rack
// of first creation reaches the process side, a factory flavor with summer
// slots is heard at its child's gain, a click through two 'UDSR' children
// comes out their latency later (reported to the host by selector 43), and
// a sine through them keeps its frequency while they resample.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/artist/ArtistModuleShell.h"
#include "tests/artist/RenderSupport.h"
#include "tests/chainer/shell_script_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace render_support;

// Root mean square over the samples from `from` to the end, summed in double. A range with nothing
// in it gives 0 rather than a division by zero. A silent output also gives 0, so the decibel
// checks below get minus infinity and fail.
double Rms(const std::vector<float>& s, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double{s[i]} * s[i];
    return s.size() > from ? std::sqrt(sum / static_cast<double>(s.size() - from)) : 0.0;
}

// Cycles per second, from the sign changes after `from`.
double Frequency(const std::vector<float>& s, size_t from)
{
    size_t changes = 0;
    // Starts one past `from` so that each pair lies inside the measured range. Zero counts as
    // positive, so a sample of exactly 0 between a negative and a positive one adds one change,
    // not two.
    for (size_t i = from + 1; i < s.size(); ++i)
        changes += (s[i - 1] < 0.0f) != (s[i] < 0.0f) ? 1 : 0;
    // A cycle has two sign changes: 880 changes over kRate samples give 880 / 2 * kRate / kRate =
    // 440. `s` must be longer than `from`, and the result is right only for audio at kRate; other
    // rates have to be scaled by the caller.
    return static_cast<double>(changes) / 2.0 * kRate / static_cast<double>(s.size() - from);
}

// Builds one stereo slot as text. `source` is "-10" for the main input or the position of an
// earlier slot, and channels 0 and 1 are both taken from it. `latency` and `active` travel in the
// child's preset.
std::string Resampler(const char* source, int latency, bool active, bool bypassMark)
{
    // The copy makes the + below join strings; a literal and a bare char pointer cannot be added.
    const std::string s(source);
    // The preset is one setting per line inside CDATA, so its line breaks are part of the data.
    // Resampler("0", 32, false, false) reads inputs 0,0 and 0,1 and holds "UpDown Active=0",
    // "Factor=0" and "Latency=32".
    return "<slot><SlotArtistInputs><ArtistInput>" + s + ",0</ArtistInput><ArtistInput>" + s +
           ",1</ArtistInput></SlotArtistInputs>" +
           (bypassMark ? "<slot_PrivateDataMap><Bypass/></slot_PrivateDataMap>" : "") +
           "<slot_data><plugin_preset><![CDATA[UpDown Active=" + (active ? "1" : "0") +
           "\nFactor=0\nLatency=" + std::to_string(latency) +
           "\n]]></plugin_preset><plugin_name>UpDownResampler</plugin_name><plugin_id>UDSR</plugin_id>"
           "<plugin_vendor>Morva</plugin_vendor></slot_data></slot>";
}

// The slot feeding chainer output `channel`, summing channel `channel` of slot `source`.
std::string Summer(int source, int channel)
{
    // The output channel is not written here: it follows from the order of the summers in the
    // rack, the first feeding output 0 and the second output 1.
    return "<slot><HiddenUtilitySlot/><SlotArtistInputs><ArtistInput>" + std::to_string(source) + "," +
           std::to_string(channel) +
           "</ArtistInput></SlotArtistInputs><slot_data><plugin_name>MorvaSoundBuffSummer</plugin_name>"
           "<plugin_id>sbSm</plugin_id></slot_data></slot>";
}

// main input -> 'UDSR' (64) -> 'UDSR' (32) -> the summers of outputs 0 and 1.
std::string LatencyRack(bool active)
{
    // Sources are slot positions counted from 0, so the second resampler reads slot 0 and both
    // summers read slot 1. Inserting or moving a slot means renumbering them. The latencies add up
    // to 64 + 32 = 96 samples.
    return State(Resampler("-10", 64, active, true) + Resampler("0", 32, active, false) + Summer(1, 0) + Summer(1, 1));
}

class ArtistRender : public ArtistModuleShell {
protected:
    // Only builds the command text; nothing runs until the test hands it to Shell, usually joined
    // to other commands with "; ".
    std::string Process(const char* in, const char* out) const
    {
        return "process " + File(in).string() + " " + File(out).string();
    }
};

TEST_F(ArtistRender, TheRackOfFirstCreationReachesTheProcessSide)
{
    const std::vector<float> sine = Sine(440.0, kRate / 10, 0.5f);
    WriteWav(File("in.wav"), sine, sine);
    const auto r = Shell(Process("in.wav", "out.wav"));
    // One result comes back per command, in order. The count is asserted first because the checks
    // after it index into the results.
    ASSERT_EQ(r.size(), 1u);
    // ChildFull and ChildMinimal: neither is left out of the chain.
    EXPECT_EQ(r[0]["entries"], 2) << r[0].dump();
    EXPECT_EQ(r[0]["refused_records"], 0);
}

TEST_F(ArtistRender, AFlavorWithSummerSlotsIsHeardAtItsChildsGain)
{
    // The two channels differ in frequency and level, so swapped or mixed channels would fail the
    // comparison below.
    const std::vector<float> left = Sine(440.0, kRate / 2, 0.5f), right = Sine(660.0, kRate / 2, 0.3f);
    WriteWav(File("in.wav"), left, right);
    // The state names only a flavor and lists no slots, so the slots heard have to come from the
    // flavor itself.
    Write(File("audible.chunk"), State("<CurrentFlavor>Audible</CurrentFlavor>"));
    const auto r = Shell("chunk-set " + File("audible.chunk").string() + "; " + Process("in.wav", "out.wav"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1]["entries"], 3) << r[1].dump();
    // "Gain" at state 500 of -24 .. 12 dB: -6 dB on both channels.
    const std::vector<float> outLeft = Channel(File("out.wav"), 0), outRight = Channel(File("out.wav"), 1);
    // The middle of -24 .. 12 is -6 dB, a factor of about 0.501, so a sample of 0.5 comes out near
    // 0.2506. Comparing equal indexes also requires that the rack adds no delay.
    for (size_t i = 0; i < left.size(); i += 499) {
        EXPECT_NEAR(outLeft[i], left[i] * std::pow(10.0, -6.0 / 20.0), 1e-5) << i;
        EXPECT_NEAR(outRight[i], right[i] * std::pow(10.0, -6.0 / 20.0), 1e-5) << i;
    }
}

// A state read between create and init leaves ChildMinimal of the first
// rack waiting for reuse; once the host is known, a later rack taking it
// must hear it like any child made with the host.
TEST_F(ArtistRender, AChildWaitingFromBeforeTheHostIsNotReusedWithoutIt)
{
    const std::vector<float> sine = Sine(440.0, kRate / 4, 0.5f);
    WriteWav(File("in.wav"), sine, sine);
    Write(File("audible.chunk"), State("<CurrentFlavor>Audible</CurrentFlavor>"));
    Write(File("minimal.chunk"),
          State("<slot><SlotArtistInputs><ArtistInput>-10,0</ArtistInput><ArtistInput>-10,1</ArtistInput>"
                "</SlotArtistInputs><slot_PrivateDataMap><Bypass/></slot_PrivateDataMap><slot_data>"
                "<plugin_preset><![CDATA[Gain=500\n]]></plugin_preset><plugin_name>ChildMinimal</plugin_name>"
                "<plugin_id>CMin</plugin_id><plugin_vendor>Morva</plugin_vendor></slot_data></slot>" +
                Summer(0, 0) + Summer(0, 1)));
    // The order is the test: the first chunk-set falls between create and init, the second comes
    // after init and brings the rack that wants ChildMinimal. Six commands, hence six results.
    const auto r = Shell("delete; create; chunk-set " + File("audible.chunk").string() + "; init; chunk-set " +
                         File("minimal.chunk").string() + "; " + Process("in.wav", "out.wav"));
    ASSERT_EQ(r.size(), 6u);
    const std::vector<float> out = Channel(File("out.wav"), 0);
    ASSERT_EQ(out.size(), sine.size());
    // The level is taken over the whole file. A child that passed the sine unchanged would give 0
    // dB and a silent one minus infinity; both miss -6.
    EXPECT_NEAR(20.0 * std::log10(Rms(out, 0) / Rms(sine, 0)), -6.0, 0.1);
}

TEST_F(ArtistRender, AClickComesOutTheChainsLatencyLaterAndTheHostIsTold)
{
    // The click sits at 100 and the rest is silence, which leaves ample room for it to come out at
    // 196 within the 2000 samples.
    std::vector<float> click(2000, 0.0f);
    click[100] = 0.5f;
    WriteWav(File("click.wav"), click, click);
    for (bool active : {false, true}) {
        Write(File("rack.chunk"), LatencyRack(active));
        const auto r =
            Shell("chunk-set " + File("rack.chunk").string() + "; " + Process("click.wav", "out.wav") + "; callbacks");
        ASSERT_EQ(r.size(), 3u);
        // 64 + 32 through the two children; no oversampling steps.
        for (int c : {0, 1}) {
            const std::vector<float> out = Channel(File("out.wav"), c);
            ASSERT_EQ(out.size(), click.size());
            EXPECT_EQ(Peak(out), 100u + 96u) << "active " << active << ", channel " << c;
        }
        // The exact value is checked only without resampling, since the filters of a rate change
        // spread a click over neighbouring samples and lower its peak.
        if (!active) {
            EXPECT_FLOAT_EQ(Channel(File("out.wav"), 0)[196], 0.5f) << "a delay line, sample for sample";
        }
        // Starts at -1 so that a missing report cannot pass for a latency. If selector 43 was
        // called several times, the last value counts.
        int64_t reported = -1;
        for (const json& call : r[2]["calls"])
            if (call["selector"] == 43)
                reported = call["a1"].get<int64_t>();
        EXPECT_EQ(reported, 96) << r[2].dump();
    }
}

// Output 0 through a 'UDSR' of 64, output 1 straight from the main input
// through the smooth delay marked "Delay": the chain's latency goes to it.
TEST_F(ArtistRender, TheDelaySlotLinesADryPathUpWithTheChainsLatency)
{
    std::vector<float> click(2000, 0.0f);
    click[100] = 0.5f;
    WriteWav(File("click.wav"), click, click);
    // The slot carries no preset and so no delay length of its own; the 64 samples it must add
    // have to come from the chain.
    const std::string delay =
        "<slot><SlotArtistInputs><ArtistInput>-10,0</ArtistInput><ArtistInput>-10,1</ArtistInput>"
        "</SlotArtistInputs><slot_PrivateDataMap><Delay/></slot_PrivateDataMap><slot_data>"
        "<plugin_name>MatrixSmoothDelay</plugin_name><plugin_id>utSD</plugin_id></slot_data></slot>";
    // The resampler is slot 0 and the delay slot 1. Output 0 takes channel 0 of the former, output
    // 1 channel 1 of the latter, so each output hears a different path.
    Write(File("rack.chunk"), State(Resampler("-10", 64, false, true) + delay + Summer(0, 0) + Summer(1, 1)));
    const auto r = Shell("chunk-set " + File("rack.chunk").string() + "; " + Process("click.wav", "out.wav"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1]["entries"], 4) << r[1].dump();
    for (int c : {0, 1}) {
        const std::vector<float> out = Channel(File("out.wav"), c);
        ASSERT_EQ(out.size(), click.size());
        // Both paths must peak at 164. Without the delay, the dry one on output 1 would still peak
        // at 100.
        EXPECT_EQ(Peak(out), 100u + 64u) << "channel " << c;
        EXPECT_FLOAT_EQ(out[164], 0.5f) << "channel " << c;
    }
}

TEST_F(ArtistRender, ResamplingKeepsTheFrequencyAndTakesAwayWhatTheLowerRateCannotHold)
{
    // Factor 2: the lower rate holds up to 12 kHz.
    const std::vector<float> low = Sine(440.0, kRate, 0.5f), high = Sine(15000.0, kRate, 0.5f);
    WriteWav(File("in.wav"), low, high);
    Write(File("rack.chunk"), LatencyRack(true));
    Shell("chunk-set " + File("rack.chunk").string() + "; " + Process("in.wav", "out.wav"));
    const std::vector<float> left = Channel(File("out.wav"), 0), right = Channel(File("out.wav"), 1);
    ASSERT_EQ(left.size(), low.size());
    // Skips the 96 samples of latency and the filters' onset, which would otherwise pull the
    // measured level and frequency off.
    const size_t settled = 2000;
    EXPECT_NEAR(Frequency(left, settled), 440.0, 1.0);
    EXPECT_NEAR(20.0 * std::log10(Rms(left, settled) / Rms(low, settled)), 0.0, 0.1);
    // A factor of 0.01 means at least 40 dB down.
    EXPECT_LT(Rms(right, settled), Rms(high, settled) * 0.01) << "15 kHz above the lower rate's limit";

    // Not active: both pass whole, only later.
    Write(File("plain.chunk"), LatencyRack(false));
    Shell("chunk-set " + File("plain.chunk").string() + "; " + Process("in.wav", "plain.wav"));
    const std::vector<float> plain = Channel(File("plain.wav"), 1);
    // Starts at 96 because the index is unsigned and i - 96 would wrap below that. Each output
    // sample must equal the input 96 samples earlier.
    for (size_t i = 96; i < plain.size(); i += 997)
        EXPECT_FLOAT_EQ(plain[i], high[i - 96]) << i;
}

// DNS6 -> ChildMinimal at -6 dB -> UPSS: at 96 kHz the middle runs at 48 kHz.
TEST_F(ArtistRender, ATwoRateRackAt96kHzIsHeardAtItsChildsGain)
{
    constexpr int kHigh = 96000;
    // Zeroed first, then the three fields libsndfile needs to open a file for writing. The float
    // format keeps the samples free of integer rounding.
    SF_INFO info{};
    info.samplerate = kHigh;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // `sine` keeps one channel for the later comparison, while `frames` holds the same samples
    // interleaved left and right, as libsndfile expects them.
    std::vector<float> sine(kHigh / 4), frames;
    for (size_t i = 0; i < sine.size(); ++i) {
        sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kHigh));
        frames.push_back(sine[i]);
        frames.push_back(sine[i]);
    }
    SNDFILE* f = sf_open(File("in96.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // The count is in frames, not floats: 24000 here, though the buffer holds 48000 values.
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(sine.size()));
    // Closing finishes the header and writes out the data, so it has to come before the shell
    // reads the file.
    sf_close(f);
    const std::string pair0 = "<ArtistInput>0,0</ArtistInput><ArtistInput>0,1</ArtistInput>";
    const std::string pair1 = "<ArtistInput>1,0</ArtistInput><ArtistInput>1,1</ArtistInput>";
    // Slot 0 lowers the rate, slot 1 applies the gain, slot 2 raises the rate again, and the
    // summers read slot 2.
    Write(File("rack.chunk"),
          State("<slot><SlotArtistInputs><ArtistInput>-10,0</ArtistInput><ArtistInput>-10,1</ArtistInput>"
                "</SlotArtistInputs><slot_PrivateDataMap><Bypass/></slot_PrivateDataMap><slot_data>"
                "<plugin_name>DownSampler</plugin_name><plugin_id>DNS6</plugin_id><plugin_vendor>Morva</plugin_vendor>"
                "</slot_data></slot><slot><SlotArtistInputs>" +
                pair0 +
                "</SlotArtistInputs><slot_data><plugin_preset><![CDATA[Gain=500\n]]></plugin_preset>"
                "<plugin_name>ChildMinimal</plugin_name><plugin_id>CMin</plugin_id><plugin_vendor>Morva"
                "</plugin_vendor></slot_data></slot><slot><SlotArtistInputs>" +
                pair1 +
                "</SlotArtistInputs><slot_data><plugin_name>UpSampler</plugin_name><plugin_id>UPSS</plugin_id>"
                "<plugin_vendor>Morva</plugin_vendor></slot_data></slot>" +
                Summer(2, 0) + Summer(2, 1)));
    // The rate command comes first and takes result 0, so the process result is r[2] and the
    // callbacks are r[3].
    const auto r = Shell("rate 96000; chunk-set " + File("rack.chunk").string() + "; " +
                         Process("in96.wav", "out.wav") + "; callbacks");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[2]["rate"], kHigh) << r[2].dump();
    EXPECT_EQ(r[2]["refused_records"], 0) << r[2].dump();
    const std::vector<float> out = Channel(File("out.wav"), 0);
    ASSERT_EQ(out.size(), sine.size());
    const size_t settled = 2000;
    EXPECT_NEAR(20.0 * std::log10(Rms(out, settled) / Rms(sine, settled)), -6.0, 0.05);
    // Frequency assumes kRate, so its result is scaled by kHigh / kRate to fit this file.
    EXPECT_NEAR(Frequency(out, settled) * kHigh / kRate, 1000.0, 2.0);
    int64_t reported = -1;
    for (const json& call : r[3]["calls"])
        if (call["selector"] == 43)
            reported = call["a1"].get<int64_t>();
    // 16 samples for each of the two rate changers plus 1 gives 33.
    EXPECT_EQ(reported, 2 * 16 + 1) << "both rate changers' delays and one oversampling step";
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Returns nonzero when a test fails, which is how a test runner sees the failure.
    return RUN_ALL_TESTS();
}
