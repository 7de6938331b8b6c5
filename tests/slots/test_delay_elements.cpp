// The delay elements: the words their blocks hand over, the per-rate delays
// in the slot's chunk, the parameter names of the smoothed-gain mixer, and
// the delays heard through their native process functions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "slots/CMatrixDelayElements.h"
#include "slots/ChunkDataStruct.h"
#include "tests/slots/UtilityRig.h"

using namespace utility_rig;

namespace {

// InitComponentInfo comes before RequestResources in all three makers. The n channels each get a
// line of m samples. The caller must keep the returned type alive for as long as the Rig built on
// it; the tests do so by declaring the type first.
std::unique_ptr<CMatrixSmoothDelayType> SmoothDelay(uint32_t n, uint32_t m)
{
    auto t = std::make_unique<CMatrixSmoothDelayType>();
    t->InitComponentInfo(0);
    t->RequestResources(n, m);
    return t;
}
// p inputs and o outputs give p * o paths, and m is the longest delay asked for. The line can come
// out longer than m, as 1000 becomes 1024 in the resource test.
std::unique_ptr<CMatrixMixerWithDelayType> MixerWithDelay(uint32_t p, uint32_t o, uint32_t m)
{
    auto t = std::make_unique<CMatrixMixerWithDelayType>();
    t->InitComponentInfo(0);
    t->RequestResources(p, o, m, 512);
    return t;
}
// Same order of arguments as MixerWithDelay, but here both the delay limit and the line length can
// exceed m: asking for 1 gives a limit of 8 and a line of 16.
std::unique_ptr<CMatrixMixerDelaySmoothedGainsType> SmoothedMixer(uint32_t p, uint32_t o, uint32_t m)
{
    auto t = std::make_unique<CMatrixMixerDelaySmoothedGainsType>();
    t->InitComponentInfo(0);
    t->RequestResources(p, o, m, 512);
    return t;
}

// Takes any text, well-formed or not, so the tests can also hand over chunks that do not parse.
ChunkDataStruct Chunk(const char* xml)
{
    ChunkDataStruct c;
    c.fChunk.AssignText(xml);
    return c;
}

// Silence with a single sample of 1 at frame "at", which must be below frames because the index is
// not checked.
std::vector<float> Click(size_t frames, size_t at = 0)
{
    std::vector<float> s(frames, 0.0f);
    s[at] = 1.0f;
    return s;
}

// Index of the largest magnitude, which is where a click came out. The comparison is strict, so
// the first of equal peaks wins and pure silence gives 0.
size_t Loudest(const std::vector<float>& s)
{
    size_t best = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[best]))
            best = i;
    return best;
}

TEST(DelayElements, NextPowerOfTwo)
{
    // Zero becomes 1, a power of two stays as it is, and 65 goes up to 128. Above 0x80000000 no
    // larger power fits into 32 bits, so the result stops there.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 1}, {1, 1}, {64, 64}, {65, 128}, {8192, 8192}, {0x80000000u, 0x80000000u}, {0xFFFFFFFFu, 0x80000000u}};
    for (auto [in, out] : cases)
        EXPECT_EQ(NextPowerOfTwo(in), out) << in;
}

TEST(DelayElements, ResourceRequestsAndIdentity)
{
    auto sd = SmoothDelay(2, 8192);
    const auto& q = sd->GetDSPResourcesReq();
    // The 12 words are a header of 6 and 3 more for each of the 2 channels. The external buffer
    // holds one line of 8192 samples per channel.
    EXPECT_EQ(q.internalX, 4);
    EXPECT_EQ(q.internalY, 12);
    ASSERT_EQ(q.NumExternBuffers(), 1u);
    EXPECT_EQ(q.externalBuffers[0].Count, 2 * 8192);
    EXPECT_EQ(q.externalBuffers[0].lNumAccessesPerSample, 4);
    EXPECT_STREQ(sd->GetName().c_str(), "MatrixSmoothDelay");
    EXPECT_EQ(sd->GetComponentSubType(), mv::MCFourCC("utSD").Code());

    // A delay of 1000 is rounded up to 1024. In the sum for internalY the 7 is the header, the
    // whole block when no channel is connected.
    auto md = MixerWithDelay(2, 2, 1000);  // L = 1024
    EXPECT_EQ(md->GetDSPResourcesReq().internalY, 4 * 4 + 4 + 7);
    ASSERT_EQ(md->GetDSPResourcesReq().NumExternBuffers(), 3u);
    EXPECT_EQ(md->GetDSPResourcesReq().externalBuffers[0].Count, 3 * 1024 * 2);
    EXPECT_EQ(md->GetDSPResourcesReq().externalBuffers[2].Count, 516);

    // The request for a delay of 1 is raised to 8, the limit GetExtension reports. The 22 in
    // internalY is the header, and 24 * 12 is 16 + 8 samples for each of the 12 paths.
    auto ms = SmoothedMixer(12, 1, 1);  // L' = 16, D = 8
    EXPECT_EQ(ms->GetExtension(), 8u);
    EXPECT_EQ(ms->GetDSPResourcesReq().internalX, 4 * 12 + 4);
    EXPECT_EQ(ms->GetDSPResourcesReq().internalY, 62 + 22);
    EXPECT_EQ(ms->GetDSPResourcesReq().externalBuffers[0].Count, 24 * 12);

    CMatrixSmoothDelayType none;
    // An index other than 0 describes no component here: the name stays empty and the subtype 0.
    none.InitComponentInfo(3);
    EXPECT_TRUE(none.GetName().IsEmpty());
    EXPECT_EQ(none.GetComponentSubType(), 0u);
}

TEST(DelayElements, TheSmoothDelayTakesItsPerRateDelayAtThatRate)
{
    auto type = SmoothDelay(2, 8192);
    Rig rig(*type);
    rig.Route({0, 1}, {2, 3});
    auto* delay = rig.As<CMatrixSmoothDelayInstance>();
    delay->SetPresetChunk(Chunk("<SmoothDelayPerSampleRateTree><pair key=\"48000\" value=\"480\"/>"
                                "</SmoothDelayPerSampleRateTree>"),
                          0);
    // Six header words come first: 2 channels, the mask 8191 for a line of 8192, the delay of 480,
    // and three factors. Then come three words per channel: input, output and the start of its
    // line. The second line starts at 8192, right behind the first.
    EXPECT_EQ(rig.Sent(), (std::vector<uint32_t>{I(2), I(8191), I(480), R(1.05), R(0.0001), R(1.0001), I(0), I(2), I(0),
                                                 I(1), I(3), I(8192)}));
    // At a rate without a value the delay stays; at 44100 it takes its value.
    rig.callback->rate = 44100;
    // A block is asked for after each change of rate or value and before GetDelay is read, so the
    // checks see the delay that goes with that block.
    rig.Sent();
    EXPECT_EQ(delay->GetDelay(), 480);
    // 44100 is the current rate, so the value applies at once, but cut from 100000 to the 8192
    // samples the line holds.
    delay->SetDelayForRate("44100", 100000);
    rig.Sent();
    EXPECT_EQ(delay->GetDelay(), 8192) << "limited to the line";
    delay->SetDelayForRate("44100", 0xFFFFFFF0u);  // negative as a signed number
    rig.Sent();
    EXPECT_EQ(delay->GetDelay(), 0);
    rig.callback->rate = 22050;
    // A value given for 22050 is not taken up, even though that is the current rate; the 0 from
    // the step before stays.
    delay->SetDelayForRate("22050", 5);
    rig.Sent();
    EXPECT_EQ(delay->GetDelay(), 0);
}

TEST(DelayElements, TheDelayParameterIsHeldInsideTheLine)
{
    // One call of SetParameterByName: the delay expected after it, and whether a block goes out. A
    // refused name must do neither.
    struct Case {
        const char* name;
        double value;
        int32_t delay;
        bool sent;
    };
    // The values cover a fraction cut off (10.9 gives 10), both ends of the range, and numbers
    // that no integer can hold: NaN gives 0 and 1e300 the full line. Names must match exactly, so
    // "delay" and "Delay " leave the 7 set beforehand.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"Delay", 10.9, 10, true}, {"Delay", 8192.0, 8192, true}, {"Delay", 9000.0, 8192, true},
        {"Delay", -5.0, 0, true},  {"Delay", nan, 0, true},       {"Delay", 1e300, 8192, true},
        {"delay", 20.0, 7, false}, {"Delay ", 20.0, 7, false},
    };
    for (const Case& c : cases) {
        auto type = SmoothDelay(1, 8192);
        Rig rig(*type);
        rig.Route({0}, {2});
        auto* delay = rig.As<CMatrixSmoothDelayInstance>();
        // Starts from 7, which none of the accepted values leads to, so an ignored call can be
        // told from one that set 0.
        delay->SetParameterByName("Delay", 7);
        const std::vector<uint32_t> words = rig.Last([&] { delay->SetParameterByName(c.name, c.value); });
        EXPECT_EQ(delay->GetDelay(), c.delay) << c.name << " " << c.value;
        EXPECT_EQ(!words.empty(), c.sent) << c.name << " " << c.value;
        if (!words.empty()) {
            // Word 2 of the header is the delay, so the value sent is checked as well as the value
            // kept.
            EXPECT_EQ(words[2], I(c.delay));
        }
    }
}

TEST(DelayElements, PerRateDelaysTravelInTheChunk)
{
    auto type = SmoothDelay(1, 8192);
    Rig rig(*type);
    auto* delay = rig.As<CMatrixSmoothDelayInstance>();
    ChunkDataStruct empty;
    // With no delay set, the chunk still has its root element, but no pairs in it.
    delay->GetPresetChunk(empty);
    const std::string emptyText(reinterpret_cast<const char*>(empty.fChunk.Data()), empty.fChunk.Size());
    EXPECT_EQ(emptyText.find("pair"), std::string::npos) << emptyText;
    EXPECT_NE(emptyText.find("SmoothDelayPerSampleRateTree"), std::string::npos);

    // Set in falling order, while the text below expects 48000 first: pairs are written by rate,
    // not in the order they were set. The expected string also fixes the line break and the one
    // space of indentation.
    delay->SetDelayForRate("96000", 9);
    delay->SetDelayForRate("48000", 480);
    ChunkDataStruct chunk;
    delay->GetPresetChunk(chunk);
    const std::string text(reinterpret_cast<const char*>(chunk.fChunk.Data()), chunk.fChunk.Size());
    EXPECT_NE(text.find("<pair key=\"48000\" value=\"480\" />\n <pair key=\"96000\" value=\"9\" />"), std::string::npos)
        << text;

    auto otherType = SmoothDelay(1, 8192);
    Rig other(*otherType);
    auto* copy = other.As<CMatrixSmoothDelayInstance>();
    // The chunk has no pair for 44100. Loading it must leave this 3 alone, so loading merges into
    // the present values and does not reset them first.
    copy->SetDelayForRate("44100", 3);
    copy->SetPresetChunk(chunk, 0);
    // Indexes follow the rates: 0 is 44100, 1 is 48000 and 3 is 96000.
    EXPECT_EQ(copy->GetDelayForRate(0), 3u) << "a rate without a pair keeps its value";
    EXPECT_EQ(copy->GetDelayForRate(1), 480u);
    EXPECT_EQ(copy->GetDelayForRate(3), 9u);
    // Hostile or foreign chunks change nothing.
    for (const char* xml :
         {"", "not xml", "<a><pair key=\"48000.0\" value=\"1\"/><pair key=\"48000 \" value=\"1\"/></a>",
          "<a><pair key=\"12345\" value=\"1\"/></a>"}) {
        // Keys are compared as whole strings: "48000.0" and "48000 " name no rate although they
        // would convert to 48000. Text that does not parse is passed over as well, so 480 stays.
        copy->SetPresetChunk(Chunk(xml), 0);
        EXPECT_EQ(copy->GetDelayForRate(1), 480u) << xml;
    }
    // Differs from a pair that is absent: this one is there without a value and sets the delay to
    // 0.
    copy->SetPresetChunk(Chunk("<Other><pair key=\"48000\"/></Other>"), 0);
    EXPECT_EQ(copy->GetDelayForRate(1), 0u) << "any root; a missing value reads as 0";
}

TEST(DelayElements, BlocksWithoutConnectedChannelsAreTheirHeaders)
{
    // Without a Route call there are no channel records, so what is left is the fixed part of each
    // block: 6, 7 and 22 words.
    auto sd = SmoothDelay(2, 64);
    Rig a(*sd);
    EXPECT_EQ(a.Sent().size(), 6u);
    auto md = MixerWithDelay(2, 1, 64);
    Rig b(*md);
    // 63 is the mask of the line of 64 samples, one less than its length.
    EXPECT_EQ(b.Sent(), (std::vector<uint32_t>{I(0), R(1), I(0), I(63), R(1.05), R(1), R(1)}));
    auto ms = SmoothedMixer(2, 1, 64);  // L' = 128
    Rig c(*ms);
    const std::vector<uint32_t> words = c.Sent();
    ASSERT_EQ(words.size(), 22u);
    EXPECT_EQ(words[0], R(0.99));
    // The eighth power of 0.99, about 0.923, and so the factor for eight steps at once.
    EXPECT_EQ(words[7], R(std::pow(0.99, 8)));
    EXPECT_EQ(words[15], R(std::pow(0.99, 8)));
    // Mask of a line of 128. The 64 asked for is a power of two already, so the line is more than
    // the request rounded up.
    EXPECT_EQ(words[18], I(127));
    EXPECT_EQ(words[21], R(1.0001));
}

TEST(DelayElements, FullMixerBlocksRecordTheirPaths)
{
    auto md = MixerWithDelay(2, 2, 64);
    Rig rig(*md);
    // This mixer takes one input channel per path, 2 x 2 = 4, ordered by output: channels 0 and 1
    // go to the first output, 4 and 5 to the second.
    rig.Route({0, 1, 4, 5}, {2, 3});
    const std::vector<uint32_t> words = rig.Sent();
    // With every path connected, the block fills exactly the internalY words that were asked for,
    // so one word more in a record would need a larger request.
    EXPECT_EQ(words.size(), static_cast<size_t>(md->GetDSPResourcesReq().internalY));
    // Output 1's second input: path 3, line (1 * 2 + 1) * 64.
    const auto& path = rig.As<CMatrixMixerWithDelayInstance>()->GetPaths()[3];
    EXPECT_EQ(path.offset, 192);
    // path.word is where the path's record starts in the block. Its first word is the input
    // channel and the next the start of its line.
    EXPECT_EQ(words[path.word], I(5));
    EXPECT_EQ(words[path.word + 1], I(192));
}

TEST(DelayElements, SmoothedMixerNamesAndTheirRecords)
{
    auto type = SmoothedMixer(2, 2, 64);
    Rig rig(*type);
    auto* mixer = rig.As<CMatrixMixerDelaySmoothedGainsInstance>();
    uint32_t count = 0;
    mixer->GetNumControls(&count);
    // Two parameters, gain and delay, for each of the 2 x 2 paths.
    EXPECT_EQ(count, 8u);
    // Gain and delay alternate, the input counts fastest, and the output follows behind "_n".
    // Index 4 is therefore the first parameter of the second output.
    const char* names[] = {"Gain_01_n1", "Delay_01_n1", "Gain_02_n1", "Delay_02_n1", "Gain_01_n2"};
    for (int32_t i = 0; i < 5; ++i) {
        uint8_t record[305] = {};
        // The caller puts the index at byte 4 of the record, and the reply writes the name twice,
        // at bytes 40 and 177. memcpy is used because the record is a plain byte array.
        std::memcpy(record + 4, &i, 4);
        ASSERT_EQ(mixer->GetChildInfoCaui(record, sizeof record), 0);
        EXPECT_STREQ(reinterpret_cast<char*>(record + 40), names[i]);
        EXPECT_STREQ(reinterpret_cast<char*>(record + 177), names[i]);
    }
    // The valid indexes are 0 to 7, so these are the nearest ones outside on either side.
    for (int32_t i : {-1, 8}) {
        uint8_t record[305] = {};
        std::memcpy(record + 4, &i, 4);
        EXPECT_EQ(mixer->GetChildInfoCaui(record, sizeof record), mv::kParamOutOfRange) << i;
    }
    // The index in this record is 0 and valid, so only the size, 200 bytes where the calls above
    // pass 305, can be the reason for the refusal.
    uint8_t small[200] = {};
    EXPECT_EQ(mixer->GetChildInfoCaui(small, sizeof small), mv::kReplyDoesNotFit);

    // With a single output the "_n" part is dropped. Index 5 is 2 * 2 + 1, the delay of the third
    // input.
    auto single = SmoothedMixer(3, 1, 64);
    Rig one(*single);
    uint8_t record[305] = {};
    int32_t index = 5;
    std::memcpy(record + 4, &index, 4);
    one.element->GetChildInfoCaui(record, sizeof record);
    EXPECT_STREQ(reinterpret_cast<char*>(record + 40), "Delay_03");
}

TEST(DelayElements, SmoothedMixerParametersReachTheirPaths)
{
    // path is the one path expected to change, and gain tells which of its two values. sent is
    // kept apart from path because "Gain_x" sends a block although no path changes.
    struct Case {
        uint32_t p, o;
        const char* name;
        double value;
        int32_t path;  // -1: nothing changes
        bool sent;
        bool gain;
    };
    // A path's number is (output - 1) * p + (input - 1). "Delay_02_n2" with 12 inputs is 1 * 12 +
    // 1 = 13, and "Gain_01_n12" with 2 inputs is 11 * 2 + 0 = 22.
    const Case cases[] = {
        {12, 1, "Gain_03", 0.5, 2, true, true},
        {12, 1, "Gain_13", 0.5, -1, false, true},
        {12, 2, "Delay_02_n2", 40.7, 13, true, false},
        {2, 12, "Gain_01_n12", 0.25, 22, true, true},  // "_n" splits input 1 from output 12
        {2, 12, "Gain_02_n13", 0.25, -1, false, true},
        {12, 1, "Delay_01", 1e9, 0, true, false},
        {12, 1, "Level_01", 0.5, -1, false, true},
        {12, 1, "Gain_x", 0.5, -1, true, true},  // recognised, no channel: the block still goes
    };
    for (const Case& c : cases) {
        auto type = SmoothedMixer(c.p, c.o, 64);
        Rig rig(*type);
        // One input channel for each path, and the outputs from 100 on, clear of the inputs, as 24
        // paths are the most used here.
        rig.Route(Channels(0, static_cast<int32_t>(c.p * c.o)), Channels(100, static_cast<int32_t>(c.o)));
        auto* mixer = rig.As<CMatrixMixerDelaySmoothedGainsInstance>();
        const std::vector<uint32_t> words = rig.Last([&] { mixer->SetParameterByName(c.name, c.value); });
        EXPECT_EQ(!words.empty(), c.sent) << c.name;
        const auto& paths = mixer->GetPaths();
        // Looks at the whole list and not just the expected path, so a value that lands on a
        // neighbour fails too. Untouched paths keep gain 1 and delay 0.
        for (size_t i = 0; i < paths.size(); ++i) {
            const bool changed = static_cast<int32_t>(i) == c.path;
            EXPECT_EQ(paths[i].gain, changed && c.gain ? c.value : 1.0) << c.name << " path " << i;
            // The expected delay drops the fraction (40.7 gives 40) and stops at the extension.
            // The value is held to 1e9 before the cast, because converting a double beyond the
            // range of uint32_t is undefined.
            const uint32_t delay =
                std::min<uint32_t>(static_cast<uint32_t>(std::min(c.value, 1e9)), type->GetExtension());
            EXPECT_EQ(paths[i].delay, changed && !c.gain ? delay : 0u) << c.name << " path " << i;
        }
        if (c.path >= 0 && !words.empty()) {
            const auto& path = paths[static_cast<size_t>(c.path)];
            // The fifth word of the record must carry the path's number, which shows that
            // path.word points at the right record.
            EXPECT_EQ(words[path.word + 4], I(c.path));
        }
    }
}

TEST(DelayElements, AClickThroughTheSmoothDelayComesOutItsDelayLater)
{
    auto type = SmoothDelay(2, 8192);
    Rig rig(*type);
    rig.Route({0, 1}, {2, 3});
    auto* delay = rig.As<CMatrixSmoothDelayInstance>();
    // Set before Install, so the delay is in place from the first frame and no glide blurs the
    // click.
    delay->SetDelayForRate("48000", 480);
    rig.Install();
    // One entry and no refused record: if the installation fails, that shows here and not just as
    // silence in the output.
    EXPECT_EQ(rig.host.side.GetStats().entries, 1u);
    EXPECT_EQ(rig.host.side.GetStats().refusedRecords, 0u);
    std::vector<float> outL, outR;
    // The clicks start at different frames, 3 and 10, so exchanged channels would show. With a
    // delay of 480 they come out at 483 and 490.
    rig.Render(Click(2048, 3), Click(2048, 10), outL, outR);
    EXPECT_EQ(Loudest(outL), 483u);
    EXPECT_FLOAT_EQ(outL[483], 1.0f);
    EXPECT_EQ(Loudest(outR), 490u);
    // A later change glides: no sample of a steady tone jumps by more than
    // the glide lets the read point move.
    std::vector<float> tone(4800), silence(4800, 0.0f);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(std::sin(0.01 * i));
    // Goes from 480 down to 400. At 5% per frame those 80 samples take about 1600 frames, well
    // inside the 4800 rendered.
    delay->SetParameterByName("Delay", 400);
    rig.Render(tone, silence, outL, outR);
    float largest = 0.0f;
    // Starts behind the longer of the two delays, when the tone has filled the output, and while
    // the glide is still under way.
    for (size_t i = 600; i < outL.size(); ++i)
        largest = std::max(largest, std::fabs(outL[i] - outL[i - 1]));
    // The steepest step is about 0.01 * 1.05 = 0.0105. The limit sits a little above that and far
    // below what a skip of many samples would cause.
    EXPECT_LT(largest, 0.0125f) << "a step of the tone is at most 0.01, the glide adds 5% of it";
}

TEST(DelayElements, TheSmoothedGainMixerDelaysAndSumsItsPaths)
{
    auto type = SmoothedMixer(2, 1, 512);
    type->SetStartFlag(1);
    Rig rig(*type);
    rig.Route({0, 1}, {2});
    auto* mixer = rig.As<CMatrixMixerDelaySmoothedGainsInstance>();
    // Only the first path is delayed and only the second is turned down, so each click tests one
    // of the two settings.
    mixer->SetParameterByName("Delay_01", 100);
    mixer->SetParameterByName("Gain_02", 0.5);
    rig.Install();
    std::vector<float> outL, outR;
    // The first click moves from 0 to 100 and stays at 1. The second comes at 600 without delay,
    // late enough for its gain to have moved from 1 to 0.5; the tolerance there is wider to allow
    // for a small rest.
    rig.Render(Click(1024, 0), Click(1024, 600), outL, outR);
    EXPECT_EQ(Loudest(outL), 100u);
    EXPECT_NEAR(outL[100], 1.0f, 1e-3);
    EXPECT_NEAR(outL[600], 0.5f, 5e-3) << "the gain has settled from its start of 1";
}

TEST(DelayElements, TheMixerWithDelaySumsItsInputs)
{
    auto type = MixerWithDelay(2, 1, 64);
    Rig rig(*type);
    rig.Route({0, 1}, {2});
    rig.Install();
    // Constant inputs, so the sum no longer depends on a delay once the line has filled. Frame 200
    // is well past the 64 samples asked for, and 0.25 + 0.5 gives 0.75.
    std::vector<float> l(256, 0.25f), r(256, 0.5f), outL, outR;
    rig.Render(l, r, outL, outR);
    EXPECT_FLOAT_EQ(outL[200], 0.75f);
}

// The words come from the image, but a process function must hold any
// words it is given inside its line and its memory.
TEST(DelayElements, TheDelayFunctionHoldsHostileWordsInsideItsLine)
{
    // The function is found by name and called directly, so the limits the element puts on its
    // values do not help here and the function has to hold its own.
    auto* function = reinterpret_cast<pc::ProcessFunction>(pc::FindNativeProcessFunction("MatrixSmoothDelay"));
    ASSERT_NE(function, nullptr);
    // The three words that decide where the function reads and writes, and the frame at which the
    // click must appear.
    struct Case {
        int32_t mask, delay, offset;
        float expectAt;  // frame where the click comes out, -1 for untouched
    };
    // A mask of 15 means a line of 16: a delay of -9 is held to 0 and 1 << 30 to 16. The last
    // three must leave the output alone: 20 + 16 = 36 runs past the 32 samples of memory, and
    // neither 14 nor -1 is the mask of a usable line.
    const Case cases[] = {
        {15, 4, 0, 4}, {15, -9, 0, 0}, {15, 1 << 30, 0, 16}, {15, 4, 20, -1}, {14, 4, 0, -1}, {-1, 4, 0, -1},
    };
    for (const Case& c : cases) {
        // The output starts at -7, a value the click cannot produce, so an untouched frame is easy
        // to recognise.
        std::vector<float> in(32, 0.0f), out(32, -7.0f), line(32, 0.0f);
        in[0] = 1.0f;
        float* channels[] = {in.data(), out.data()};
        // Six header words for one channel, then its record: input 0, output 1 and the start of
        // the line.
        uint32_t words[] = {I(1), I(c.mask), I(c.delay), R(1.05), R(0), R(0), I(0), I(1), I(c.offset)};
        uint32_t states[4] = {};
        pc::MSProcessCall call;
        call.channels = channels;
        call.numChannels = 2;
        call.frames = 32;
        call.coefs = words;
        call.numCoefs = 9;
        call.states = states;
        call.numStates = 4;
        call.scratch = line.data();
        call.numScratch = 32;
        function(&call);
        if (c.expectAt < 0) {
            EXPECT_EQ(out[0], -7.0f) << c.mask << " " << c.offset;
        } else {
            EXPECT_EQ(Loudest(out), static_cast<size_t>(c.expectAt)) << c.delay;
        }
    }
}

}  // namespace
