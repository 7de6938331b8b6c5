// The meter, smoothed gain, multiplexer and fade elements: their blocks,
// the meter's reads and ballistics on a clock of the test's, and their
// levels heard through the native process functions.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/MCResultCodes.h"
#include "slots/CMatrixLevelElements.h"
#include "tests/slots/UtilityRig.h"

using namespace utility_rig;

namespace {

// The meter on a clock the test moves.
struct ClockedMeter : CMatrixVUInstance {
    // Static, so a test can move the time without holding the element; it is shared by all
    // instances and outlives each test. Times are in ms.
    static inline double now = 0.0;
    double Now() const override { return now; }
};
// Exists so that a Rig, which gets its element from a type, ends up with the meter whose Now() the
// test controls.
struct ClockedMeterType : CMatrixVUType {
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override
    {
        return CreateUtilityInstance<ClockedMeter>(a1, a2);
    }
};

std::vector<float> Constant(size_t n, float v) { return std::vector<float>(n, v); }

// The type is declared before the rig, so it is destroyed after the rig whose element it created.
struct MeterRig {
    ClockedMeterType type;
    std::unique_ptr<Rig> rig;
    MeterRig()
    {
        // Set before the element exists, so that it never sees the time an earlier test left in
        // the shared clock.
        ClockedMeter::now = 1000.0;
        type.InitComponentInfo(0);
        type.RequestResources(2);
        rig = std::make_unique<Rig>(type);
        rig->Route({0, 1}, {});
        rig->Install();
    }
    CMatrixVUInstance* Meter() { return rig->As<CMatrixVUInstance>(); }
    // One block of these levels, then a read `after` ms later.
    void Play(float left, float right, double after)
    {
        std::vector<float> l, r;
        rig->Render(Constant(64, left), Constant(64, right), l, r);
        ClockedMeter::now += after;
        Meter()->MetersReadFromDSP();
    }
    double Shown(uint32_t i)
    {
        // -5 is no possible level, so a read that writes nothing shows up in the comparison
        // instead of passing as silence.
        double v = -5.0;
        int32_t over = -5;
        Meter()->MetersGetValue(i, &v, &over);
        return v;
    }
    int32_t Over(uint32_t i)
    {
        double v = 0.0;
        int32_t over = -5;
        Meter()->MetersGetValue(i, &v, &over);
        return over;
    }
};

TEST(MeterElement, LevelsRiseAtOnceAndFallByTheirBase)
{
    MeterRig m;
    // The words are the number of metered inputs, 2, followed by their channels, 0 and 1.
    EXPECT_EQ(m.rig->Sent(), (std::vector<uint32_t>{I(2), I(0), I(1)}));
    // No time passes here, yet both levels arrive in full: a rise does not wait for the clock. The
    // right level is the magnitude of -0.25.
    m.Play(0.5f, -0.25f, 0.0);
    EXPECT_DOUBLE_EQ(m.Shown(0), 0.5);
    EXPECT_DOUBLE_EQ(m.Shown(1), 0.25);
    m.Play(0.2f, 0.25f, 10.0);
    // Falling, the distance to the new level shrinks by 0.95 per ms. From 0.5 towards 0.2 it is
    // 0.3; after 10 ms 0.95^10 = 0.598737 of it is left, 0.179621, which gives 0.379621. The next
    // line pins that number apart from the formula.
    EXPECT_NEAR(m.Shown(0), 0.2 + std::pow(0.95, 10) * 0.3, 1e-6);
    EXPECT_NEAR(m.Shown(0), 0.379621, 1e-6);
    // A clock that went back gives no time: the shown level holds.
    const double held = m.Shown(0);
    m.Play(0.1f, 0.25f, -100.0);
    EXPECT_NEAR(m.Shown(0), held, 1e-6);
}

TEST(MeterElement, OverIsAboveOneAndStaysUntilReset)
{
    MeterRig m;
    // Full scale itself is not an over: 1.0 leaves the flag at 0, 1.0001 sets it.
    m.Play(1.0f, 1.0001f, 1.0);
    EXPECT_EQ(m.Over(0), 0);
    EXPECT_EQ(m.Over(1), 1);
    EXPECT_EQ(m.Meter()->MetersResetClip(1), 0);
    EXPECT_EQ(m.Over(1), 0);
    // With two channels, index 2 is the first one refused; -1 turns into the largest uint32_t and
    // has to be refused by the same bound.
    EXPECT_EQ(m.Meter()->MetersResetClip(2), mv::kMissingChannel);
    EXPECT_EQ(m.Meter()->MetersResetClip(static_cast<uint32_t>(-1)), mv::kMissingChannel);
    double v = -5;
    int32_t over = -5;
    // Unlike the reset, reading a missing channel succeeds and writes zeros over both out-values,
    // so the -5 must be gone.
    EXPECT_EQ(m.Meter()->MetersGetValue(7, &v, &over), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(over, 0);
}

TEST(MeterElement, ReadsThroughSendAndReceiveLeaveNoFreshValue)
{
    MeterRig m;
    std::vector<float> l, r;
    m.rig->Render(Constant(64, 0.5f), Constant(64, 0.75f), l, r);
    // Here the two halves of a meter read are driven apart: the send half hands out a descriptor,
    // the process side fills it on the transfer selector, and the receive half takes the levels
    // from it. The order matters, as the receive half only sees what the transfer left there.
    auto* sent = static_cast<CMatrixVUInstance*>(m.Meter())->ReadMetersSend();
    ASSERT_NE(sent, nullptr);
    int32_t rc = 0;
    m.rig->host.side.AnswerSelector(pc::kSelectorTransfer, reinterpret_cast<intptr_t>(sent), 0, 0, rc);
    m.Meter()->ReadMetersReceive();
    EXPECT_DOUBLE_EQ(m.Shown(1), 0.75);
    // Without a new block the states hold -1: no fresh value, nothing moves.
    ClockedMeter::now += 50.0;
    EXPECT_EQ(m.Meter()->ReadMetersSend(), sent) << "the same descriptor while k holds";
    m.rig->host.side.AnswerSelector(pc::kSelectorTransfer, reinterpret_cast<intptr_t>(sent), 0, 0, rc);
    m.Meter()->ReadMetersReceive();
    EXPECT_DOUBLE_EQ(m.Shown(1), 0.75);
    // The negative level marks "nothing new" in the channel's raw state, while the shown value
    // above stays at 0.75 even though 50 ms have passed.
    EXPECT_LT(m.Meter()->GetChannels()[0].level, 0.0);
}

TEST(MeterElement, AHostAnsweringMoreWordsThanMeteredIsReadNoFurther)
{
    MeterRig m;
    // Input 0 is left unconnected, so channel 1 is the only one metered and the single word
    // belongs to it, not to channel 0.
    m.rig->Route({-1, 1}, {});
    m.rig->Sent();  // k = 1
    // A host answering 1000 words of 0.5: one is read, into channel 1.
    std::vector<uint8_t> descriptor(56 + 4000);
    // The four bytes are 0.5f in little-endian order. The words start at byte 56, behind the
    // header.
    for (size_t i = 0; i < 1000; ++i)
        std::memcpy(descriptor.data() + 56 + 4 * i, "\0\0\0\x3f", 4);
    // The header as the element reads it: the address of the words at byte 0 and their count at
    // byte 52. The count claims 1000 although the element asked for one.
    uint8_t* words = descriptor.data() + 56;
    const uint32_t count = 1000;
    std::memcpy(descriptor.data(), &words, 8);
    std::memcpy(descriptor.data() + 52, &count, 4);
    int32_t calls = 0;
    struct Hostile : ElementCallback {
        uint8_t* d = nullptr;
        int32_t* calls = nullptr;
        int32_t NotifyHost5(intptr_t, intptr_t out) override
        {
            ++*calls;
            // The answer is the address of the prepared descriptor, written where the caller wants
            // its result, so the element reads the test's memory instead of the process side's.
            std::memcpy(reinterpret_cast<void*>(out), &d, sizeof d);
            return 0;
        }
        int32_t NotifyHost0(intptr_t) override { return 0; }
        int32_t NotifyHost4(intptr_t) override { return 0; }
        int64_t QueryHost3(intptr_t a, intptr_t b) override { return a != 0 ? a : b; }
    };
    auto* hostile = new Hostile();
    hostile->d = descriptor.data();
    hostile->calls = &calls;
    m.Meter()->SetMemoryObject(hostile);
    m.Meter()->InitAlgToHardware(nullptr, 0, 48000, nullptr);
    m.Meter()->MetersReadFromDSP();
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(m.Meter()->GetChannels()[1].level, -1.0) << "the one word, as the element left it";
    EXPECT_DOUBLE_EQ(m.Meter()->GetChannels()[0].level, 0.0) << "the unconnected channel is not read";
    float second;
    std::memcpy(&second, descriptor.data() + 56 + 4, 4);
    EXPECT_EQ(second, 0.5f) << "only the one metered word was cleared";
    m.Meter()->ReadMetersSend();
    m.Meter()->ReadMetersReceive();
    // The descriptor and the call counter are locals that die before the rig, so the callback
    // pointing at them is detached while they still exist.
    m.Meter()->SetMemoryObject(nullptr);
}

// Two choices matter to the tests: n is the number of channels, and the start flag decides whether
// the gain begins at 1 or at 0. The caller keeps the returned type alive for as long as its Rig.
std::unique_ptr<CMatrixSmoothGainType> SmoothGain(uint32_t n, uint8_t start = 1)
{
    auto t = std::make_unique<CMatrixSmoothGainType>();
    t->InitComponentInfo(1);
    t->RequestResources(n);
    t->SetStartFlag(start);
    return t;
}

TEST(SmoothGainElement, ParametersGiveTheirFactors)
{
    struct Case {
        const char* name;
        double value;
        bool bypass;
        double factor1;  // the factor of channel 1; NaN: nothing sent
    };
    // NaN cannot be a real factor, so it can stand for "no words sent"; it needs isnan below,
    // since NaN never equals itself.
    const double none = std::nan("");
    // -6.0206 dB is 10^(-6.0206 / 20) = 0.5. "Gain 2" is past the last of two channels, as they
    // count from 0. "Gain -1" does send words, but leaves channel 1 at factor 1.
    const Case cases[] = {
        {"Gain 1", -6.0206, false, 0.5}, {"Gain 1", 0.0, false, 1.0},     {"Mute 1", 1.0, false, 0.0},
        {"Mute 1", 0.0, false, 1.0},     {"Phase 1", 1.005, false, -1.0}, {"Phase 1", 0.5, false, 1.0},
        {"Phase 1", 1.005, true, 1.0},   {"Gain 2", -6.0, false, none},   {"Gai", 1.0, false, none},
        {"Level 1", 1.0, false, none},   {"Gain -1", -6.0, false, 1.0},
    };
    for (const Case& c : cases) {
        // A new type and element for each case, so that no mute, phase or bypass carries over into
        // the next one.
        auto type = SmoothGain(2);
        Rig rig(*type);
        rig.Route({0, 1}, {2, 3});
        if (c.bypass)
            rig.element->SetBypass(1, 0);
        const std::vector<uint32_t> words = rig.Last([&] { rig.element->SetParameterByName(c.name, c.value); });
        if (std::isnan(c.factor1)) {
            EXPECT_TRUE(words.empty()) << c.name;
            continue;
        }
        // For two channels, word 24 holds the count and three words per channel follow: input,
        // output, factor. Channel 1 therefore has words 28 to 30, and the total is 25 + 2 * 3 =
        // 31.
        ASSERT_EQ(words.size(), 31u) << c.name;
        EXPECT_EQ(words[0], R(0.99));
        EXPECT_EQ(words[16], R(std::pow(0.99, 4)));
        EXPECT_EQ(words[24], I(2));
        EXPECT_EQ(words[28], I(1));
        EXPECT_EQ(words[29], I(3));
        EXPECT_NEAR(F(words[30]), c.factor1, 1e-6) << c.name << " " << c.value;
    }
    auto type = SmoothGain(2);
    Rig rig(*type);
    uint8_t record[305] = {};
    // The record carries the index asked for at byte 4 and returns the name at byte 40. Gain, mute
    // and phase for two channels make six parameters, so index 6 is the first out of range.
    int32_t index = 4;
    std::memcpy(record + 4, &index, 4);
    EXPECT_EQ(rig.element->GetChildInfoCaui(record, sizeof record), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(record + 40), "Phase 1");
    index = 6;
    std::memcpy(record + 4, &index, 4);
    EXPECT_EQ(rig.element->GetChildInfoCaui(record, sizeof record), mv::kParamOutOfRange);
}

TEST(SmoothGainElement, TheGainGlidesToItsTarget)
{
    for (uint8_t start : {uint8_t{0}, uint8_t{1}}) {
        auto type = SmoothGain(2, start);
        Rig rig(*type);
        rig.Route({0, 1}, {2, 3});
        rig.Install();
        std::vector<float> outL, outR;
        rig.Render(Constant(64, 1.0f), Constant(64, 1.0f), outL, outR);
        // With start flag 0 the gain goes from 0 towards 1 by 0.01 of the distance, so the first
        // sample is already 0.01 and not 0.
        EXPECT_NEAR(outL[0], start != 0 ? 1.0f : 0.01f, 1e-6) << "from the start value, one step taken";
        rig.element->SetParameterByName("Gain 0", -6.0206);
        rig.Render(Constant(4096, 1.0f), Constant(4096, 1.0f), outL, outR);
        float largest = 0.0f;
        // With start flag 0 the gain is still on its way up after 64 samples, at about 1 - 0.99^64
        // = 0.47, and that end value has been overwritten; the comparison therefore begins at the
        // first new sample.
        float previous = start != 0 ? 1.0f : outL[0];
        for (float v : outL) {
            largest = std::max(largest, std::fabs(v - previous));
            previous = v;
        }
        // After 4096 samples 0.99^4096 of the distance is left, about 1e-18, far below what a
        // float can show, so the target can be compared as reached.
        EXPECT_FLOAT_EQ(outL.back(), 0.5f);
        EXPECT_LE(largest, 0.01f * 1.0f + 1e-6f) << "no step larger than 1 - f of the distance";
        EXPECT_FLOAT_EQ(outR.back(), 1.0f);
    }
}

// n counts the outputs; the element takes two sets of n inputs, so a route for it lists 2 * n
// inputs, set a first.
std::unique_ptr<CMatrixMuxWithSmoothedGainType> Mux(uint32_t n)
{
    auto t = std::make_unique<CMatrixMuxWithSmoothedGainType>();
    t->InitComponentInfo(0);
    t->RequestResources(n, 512);
    return t;
}

TEST(MuxElement, MixAndBypassSetTheTarget)
{
    auto type = Mux(2);
    Rig rig(*type);
    rig.Route({0, 1, 4, 5}, {2, 3});
    rig.Sent();  // the routing part carries the mix part as last written
    // Five mix words, the number of outputs, then for each output its channel in set a, its
    // channel in set b and its own channel. The fifth word is the target, mix + 0.001: 1.001 for
    // the initial mix of 1.
    EXPECT_EQ(rig.Sent(), (std::vector<uint32_t>{R(1.001), R(1.0 / double{1.001f}), R(1.001), R(0.001), R(1.001), I(2),
                                                 I(0), I(4), I(2), I(1), I(5), I(3)}))
        << "output 0 pairs inputs 0 and 2, output 1 inputs 1 and 3";
    // A change of the mix sends the five mix words alone, without the routing.
    EXPECT_EQ(rig.Last([&] { rig.element->SetParameterByName("Mix", 0.25); }),
              (std::vector<uint32_t>{R(1.001), R(1.0 / double{1.001f}), R(1.001), R(0.001), R(0.251)}));
    // The mix is accepted from 0 to 1. NaN compares false with both bounds, so it needs a case of
    // its own.
    for (double refused : {1.5, -0.1, std::nan("")})
        EXPECT_TRUE(rig.Last([&] { rig.element->SetParameterByName("Mix", refused); }).empty()) << refused;
    EXPECT_TRUE(rig.Last([&] { rig.element->SetParameterByName("mix", 0.5); }).empty());
    // Bypass moves the target to mix 0, which is 0.001 as a word, but keeps the mix that was set:
    // switching it off brings back 0.251.
    EXPECT_EQ(rig.Last([&] { rig.element->SetBypass(0, 1); })[4], R(0.001));
    EXPECT_EQ(rig.Last([&] { rig.element->SetBypass(0, 0); })[4], R(0.251));
}

TEST(MuxElement, TheMixGlidesBetweenTheTwoSets)
{
    auto type = Mux(1);
    Rig rig(*type);
    rig.Route({0, 1}, {2});
    rig.Install();
    // Set after the install, so the element starts at its initial mix of 1 and has a distance to
    // glide.
    rig.element->SetParameterByName("Mix", 0.25);
    std::vector<float> outL, outR;
    rig.Render(Constant(48000, 0.2f), Constant(48000, 0.8f), outL, outR);
    EXPECT_NEAR(outL[0], 0.8f, 1e-3) << "starts at mix 1, set b";
    EXPECT_NEAR(outL.back(), 0.2f + 0.6f * 0.25f, 1e-4);
    // The output may only fall, from 0.8 to 0.2 + 0.6 * 0.25 = 0.35; the 1e-6 allows for float
    // rounding.
    for (size_t i = 1; i < outL.size(); ++i)
        ASSERT_LE(outL[i], outL[i - 1] + 1e-6f) << i;
}

std::unique_ptr<CMatrixFadeInOutType> Fade(uint32_t n, uint32_t m)
{
    auto t = std::make_unique<CMatrixFadeInOutType>();
    t->InitComponentInfo(0);
    t->RequestResources(n, m);
    return t;
}

TEST(FadeElement, WordsFromTheParameters)
{
    struct Case {
        std::vector<std::pair<const char*, double>> set;
        std::vector<int32_t> words;  // words 0 to 3
    };
    // Word 0 is the fade-in start, word 1 the fade-out start, words 2 and 3 the lengths in
    // samples. First case at 48 kHz: 100 ms are 4800, 1000 ms are 48000, and the fade-out starts
    // at 480000 - 48000 + 64 = 432064. Later cases hit the limits: a fade-out no longer than the
    // track, sums held at INT32_MAX, negatives raised to 0.
    const Case cases[] = {
        {{{"FadeInLen(ms) 0", 100},
          {"TrackLenSamples 0", 480000},
          {"FadeOutLen(ms) 0", 1000},
          {"ChainerLatency 0", 64}},
         {64, 432064, 4800, 48000}},
        {{{"FadeInLen(ms) 0", 1e9}}, {0, 480000, 960000, 0}},
        {{{"FadeOutLen(ms) 0", 20000}, {"ChainerLatency 0", 7}}, {7, 7, 0, 480000}},
        {{{"FadeInStart 0", 1e12}}, {INT32_MAX, 480000, 0, 0}},
        {{{"ChainerLatency 0", 2e9}, {"TrackLenSamples 0", 2e9}}, {2000000000, INT32_MAX, 0, 0}},
        {{{"TrackLenSamples 0", -5}, {"FadeInLen(ms) 0", -3}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto type = Fade(2, 960000);
        Rig rig(*type);
        rig.Route({0, 1}, {2, 3});
        for (auto [name, value] : c.set)
            rig.element->SetParameterByName(name, value);
        // UpdateAlg sends the words once more after the last parameter, so the check sees the
        // combined result of the case.
        const std::vector<uint32_t> words = rig.Last([&] { rig.element->UpdateAlg(); });
        ASSERT_GE(words.size(), 9u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(static_cast<int32_t>(words[i]), c.words[i]) << c.set[0].first << " " << i;
        EXPECT_EQ(words[4], I(2));
    }
    auto type = Fade(1, 960000);
    Rig rig(*type);
    EXPECT_TRUE(rig.Last([&] { rig.element->SetParameterByName("FadeLen", 10); }).empty());
    EXPECT_TRUE(rig.Last([&] { rig.element->SetParameterByName("FadeInLen(ms)", std::nan("")); }).empty());
}

TEST(FadeElement, CurvesBendAsTheirParameterSays)
{
    // Whatever the curve, both ends are exact; otherwise a fade would begin or end with a jump.
    for (double curve : {-1.0, -0.3, 0.0, 0.3, 1.0}) {
        EXPECT_DOUBLE_EQ(CMatrixFadeInOutInstance::FadeInValue(0.0, curve), 0.0);
        EXPECT_DOUBLE_EQ(CMatrixFadeInOutInstance::FadeInValue(1.0, curve), 1.0);
        EXPECT_DOUBLE_EQ(CMatrixFadeInOutInstance::FadeOutValue(0.0, curve), 1.0);
        EXPECT_DOUBLE_EQ(CMatrixFadeInOutInstance::FadeOutValue(1.0, curve), 0.0);
    }
    // Curve 0 is the straight line; a negative curve runs below it and a positive one above.
    EXPECT_DOUBLE_EQ(CMatrixFadeInOutInstance::FadeInValue(0.25, 0.0), 0.25);
    EXPECT_LT(CMatrixFadeInOutInstance::FadeInValue(0.5, -0.5), 0.5);
    EXPECT_GT(CMatrixFadeInOutInstance::FadeInValue(0.5, 0.5), 0.5);
}

TEST(FadeElement, AFadeInRampsOverItsLengthAndTheFadeOutEndsInSilence)
{
    auto type = Fade(2, 48000);
    Rig rig(*type);
    rig.Route({0, 1}, {2, 3});
    rig.element->SetParameterByName("TrackLenSamples 0", 4800);
    rig.element->SetParameterByName("FadeInLen(ms) 0", 10);   // 480 samples
    rig.element->SetParameterByName("FadeOutLen(ms) 0", 20);  // 960 samples from 3840
    rig.Install();
    std::vector<float> outL, outR;
    // 6000 samples run past the track's end at 4800, so the silence after the fade-out is rendered
    // too.
    rig.Render(Constant(6000, 1.0f), Constant(6000, 0.5f), outL, outR);
    EXPECT_FLOAT_EQ(outL[0], 0.0f);
    // The ramp divides by length - 1, so that sample 0 is exactly 0 and the last one, 479, exactly
    // 1. The fade-out does the same with 959.
    EXPECT_NEAR(outL[240], 240.0f / 479.0f, 1e-6);
    EXPECT_FLOAT_EQ(outL[479], 1.0f);
    EXPECT_FLOAT_EQ(outL[2000], 1.0f);
    EXPECT_NEAR(outL[3840 + 480], 1.0f - 480.0f / 959.0f, 1e-6);
    EXPECT_FLOAT_EQ(outL[4800], 0.0f);
    EXPECT_FLOAT_EQ(outR[2000], 0.5f);
    for (size_t i = 1; i < 480; ++i)
        ASSERT_GT(outL[i], outL[i - 1]) << i;
}

}  // namespace

namespace {

// Words a process function is handed come from the image, states and
// external memory from the process side; whatever they hold, each function
// stays inside its call (the sanitizer build sees any step outside).
TEST(NativeFunctions, RandomWordsStayInsideTheirCall)
{
    const char* names[] = {"MatrixSmoothDelay", "MatrixMixerWithDelay",       "MatrixMixerDelaySmoothedGains",
                           "MatrixSmoothGain",  "MatrixMuxWithSmoothedGainV", "MatrixFadeInOut",
                           "MatrixVUs"};
    // A fixed seed gives the same words on each run, so a round that fails can be repeated. The
    // unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (const char* name : names) {
        auto* function = reinterpret_cast<pc::ProcessFunction>(pc::FindNativeProcessFunction(name));
        ASSERT_NE(function, nullptr) << name;
        for (int round = 0; round < 3000; ++round) {
            // Each size can be 0, so empty blocks are part of the test, as are blocks shorter than
            // the function's own layout.
            const uint32_t numCoefs = next() % 64, numStates = next() % 16, numScratch = next() % 128;
            std::vector<uint32_t> coefs(numCoefs), states(numStates);
            std::vector<float> scratch(numScratch);
            // Small numbers often, so that counts, channels and masks are plausible.
            for (uint32_t& w : coefs)
                w = next() % 3 == 0 ? next() : next() % 40;
            // Half of the states are arbitrary bits, which may be NaN, infinity or huge values;
            // the others are floats from 0 to 4.
            for (uint32_t& w : states)
                w = next() % 2 == 0 ? next() : R(static_cast<float>(next() % 5));
            // Each channel is an allocation of exactly 32 frames, so a write past its end leaves
            // the block instead of landing in the next channel.
            std::vector<std::vector<float>> space(4, std::vector<float>(32, 0.5f));
            float* channels[] = {space[0].data(), space[1].data(), space[2].data(), space[3].data()};
            pc::MSProcessCall call;
            call.channels = channels;
            call.numChannels = 4;
            call.frames = 32;
            call.coefs = coefs.data();
            call.numCoefs = numCoefs;
            call.states = numStates != 0 ? states.data() : nullptr;
            call.numStates = numStates;
            call.scratch = numScratch != 0 ? scratch.data() : nullptr;
            call.numScratch = numScratch;
            // Nothing is expected of the output; the round passes if the call returns without
            // touching memory outside what it was given.
            function(&call);
        }
    }
}

}  // namespace
