// The process code of the framework stand-in against hostile callers: a
// child may hand any pointer to a transfer, ask for any range, and a record
// or a coefficient block may name anything. Nothing outside what the owner
// holds is read or written, and the chain leaves such records out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/ProcessCode.h"
#include "tests/RecordBytes.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

namespace {

using record_bytes::Get;
using record_bytes::Put;

struct Side {
    pc::MCProcessSide side{2, 2};
    int32_t Call(int32_t selector, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0)
    {
        int32_t rc = 0;
        EXPECT_TRUE(side.AnswerSelector(selector, a1, a2, a3, rc)) << selector;
        return rc;
    }
    // Reserves coefficient (and state) words for owner; the result record.
    std::vector<uint8_t> Reserve(uint64_t owner, uint64_t coefs, uint64_t states = 0)
    {
        uint8_t request[144] = {};
        std::vector<uint8_t> result(160 + 16 * 48, 0);
        Put(request + 8, owner);
        Put(request + 16, coefs);
        Put(request + 24, states);
        EXPECT_EQ(Call(pc::kSelectorReserveMemory, reinterpret_cast<intptr_t>(request), 0,
                       reinterpret_cast<intptr_t>(result.data())),
                  0);
        return result;
    }
    void* Descriptor(uint64_t owner, int32_t space, uint32_t first, uint32_t count)
    {
        uint8_t record[56] = {};
        Put(record + 16, space);
        Put(record + 32, owner);
        Put(record + 48, first);
        Put(record + 52, count);
        void* d = reinterpret_cast<void*>(1);
        Call(pc::kSelectorDescriptor, static_cast<intptr_t>(owner), reinterpret_cast<intptr_t>(record),
             reinterpret_cast<intptr_t>(&d));
        return d;
    }
    // Writes words into the owner's coefficients (space 1) or states (space
    // 0) from word `first`.
    void Write(uint64_t owner, const std::vector<uint32_t>& words, int32_t space = 1, uint32_t first = 0)
    {
        void* d = Descriptor(owner, space, first, static_cast<uint32_t>(words.size()));
        ASSERT_NE(d, nullptr);
        std::memcpy(Get<void*>(static_cast<uint8_t*>(d)), words.data(), words.size() * 4);
        Call(pc::kSelectorTransfer, reinterpret_cast<intptr_t>(d));
        Call(pc::kSelectorEndTransfer, reinterpret_cast<intptr_t>(d));
    }
    // One record of function over the owner's memory as the result placed it.
    void SendRecord(const char* function, const std::vector<uint8_t>& result, uint32_t firstIn, uint32_t numIn,
                    uint32_t firstOut, uint32_t numOut, int64_t coefAddressShift = 0)
    {
        auto* records = mv::MPAPI_PROCESS_MEMORY::NewBuffer(100, 0, 0, 0, 17, nullptr);
        uint8_t* r = records->GetData();
        Put(r, reinterpret_cast<uint64_t>(pc::FindNativeProcessFunction(function)));
        Put(r + 8, Get<uint64_t>(result.data() + 32));
        Put(r + 16, Get<uint64_t>(result.data() + 40) + coefAddressShift);
        Put(r + 24, Get<uint64_t>(result.data() + 48));
        Put(r + 48, numIn);
        Put(r + 56, firstIn);
        Put(r + 60, numOut);
        Put(r + 64, firstOut);
        Call(pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(records));
        mv::MPAPI_PROCESS_MEMORY::FreeBuffers(records);
    }
    // The routing words of the algorithm: bus length, inputs, outputs, buses.
    void SendRouting(uint32_t busLength, uint32_t inputs, uint32_t outputs, uint32_t buses)
    {
        auto* coefs = mv::MPAPI_PROCESS_MEMORY::NewBuffer(1, 0, 1, 0, 5, nullptr);
        const uint32_t words[5] = {0, busLength, inputs, outputs, buses};
        std::memcpy(coefs->GetData(), words, sizeof words);
        Call(pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(coefs));
        mv::MPAPI_PROCESS_MEMORY::FreeBuffers(coefs);
    }
    // Records of one owner, in order: function, first input, inputs, first
    // output, outputs; each names all the owner's coefficient and state words.
    struct MSRecord {
        const void* function;
        uint32_t firstIn, numIn, firstOut, numOut;
        uint32_t firstState = 0;  // the record's states start this many words in
    };
    void SendRecords(const std::vector<uint8_t>& result, const std::vector<MSRecord>& list)
    {
        auto* records =
            mv::MPAPI_PROCESS_MEMORY::NewBuffer(100, 0, 0, 0, 17 * static_cast<uint32_t>(list.size()), nullptr);
        for (size_t i = 0; i < list.size(); ++i) {
            uint8_t* r = records->GetData() + 68 * i;
            Put(r, reinterpret_cast<uint64_t>(list[i].function));
            Put(r + 8, Get<uint64_t>(result.data() + 32));
            Put(r + 16, Get<uint64_t>(result.data() + 40));
            Put(r + 24, Get<uint64_t>(result.data() + 48));
            Put(r + 32, Get<uint64_t>(result.data() + 56) + 4u * list[i].firstState);
            Put(r + 40, Get<uint64_t>(result.data() + 72) - list[i].firstState);
            Put(r + 48, list[i].numIn);
            Put(r + 56, list[i].firstIn);
            Put(r + 60, list[i].numOut);
            Put(r + 64, list[i].firstOut);
        }
        Call(pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(records));
        mv::MPAPI_PROCESS_MEMORY::FreeBuffers(records);
    }
    // The owner's state word `index`, read back as a meter reads it.
    float ReadState(uint64_t owner, uint32_t index)
    {
        uint8_t record[56] = {};
        Put<int32_t>(record + 20, 2);
        Put(record + 32, owner);
        Put(record + 48, index);
        Put<uint32_t>(record + 52, 1);
        void* d = nullptr;
        Call(pc::kSelectorDescriptor, static_cast<intptr_t>(owner), reinterpret_cast<intptr_t>(record),
             reinterpret_cast<intptr_t>(&d));
        EXPECT_NE(d, nullptr);
        if (d == nullptr)
            return -1.0f;
        const float value = Get<float>(Get<uint8_t*>(static_cast<uint8_t*>(d)));
        Call(pc::kSelectorEndTransfer, reinterpret_cast<intptr_t>(d));
        return value;
    }
    std::vector<float> Render(float left, float right)
    {
        std::vector<float> l(32, left), r(32, right), ol(32), orr(32);
        const float* in[] = {l.data(), r.data()};
        float* out[] = {ol.data(), orr.data()};
        side.ProcessBlock(in, 2, out, 2, 32);
        return {ol[31], orr[31]};
    }
};

uint32_t F(float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

TEST(ProcessCode, RangesOutsideAnOwnersMemoryGetNoDescriptor)
{
    Side s;
    s.Reserve(7, 8);
    EXPECT_NE(s.Descriptor(7, 1, 0, 8), nullptr);
    EXPECT_EQ(s.Descriptor(7, 1, 1, 8), nullptr) << "one word past the end";
    EXPECT_EQ(s.Descriptor(7, 1, 0xFFFFFFFFu, 2), nullptr) << "first word wrapping round";
    EXPECT_EQ(s.Descriptor(7, 0, 0, 1), nullptr) << "no state words were reserved";
    EXPECT_EQ(s.Descriptor(8, 1, 0, 1), nullptr) << "unknown owner";
    EXPECT_EQ(s.Descriptor(7, 42, 0, 1), nullptr) << "unknown space";
    uint8_t request[144] = {};
    Put<uint64_t>(request + 8, 9);
    Put<uint64_t>(request + 16, uint64_t{1} << 40);
    std::vector<uint8_t> result(1000);
    EXPECT_EQ(s.Call(pc::kSelectorReserveMemory, reinterpret_cast<intptr_t>(request), 0,
                     reinterpret_cast<intptr_t>(result.data())),
              -1)
        << "a huge request is refused";
    EXPECT_EQ(s.Call(pc::kSelectorReleaseMemory, 12345), -1);
}

TEST(ProcessCode, ForeignPointersHandedToTransfersAreIgnored)
{
    Side s;
    s.Reserve(7, 8);
    uint8_t fake[64] = {};
    s.Call(pc::kSelectorTransfer, reinterpret_cast<intptr_t>(fake));
    s.Call(pc::kSelectorEndTransfer, reinterpret_cast<intptr_t>(fake));
    int64_t chained = -1;
    void* d = s.Descriptor(7, 1, 0, 2);
    s.Call(pc::kSelectorChainDescriptors, reinterpret_cast<intptr_t>(d), reinterpret_cast<intptr_t>(d),
           reinterpret_cast<intptr_t>(&chained));
    EXPECT_EQ(chained, reinterpret_cast<int64_t>(d)) << "a descriptor chained to itself does not loop";
    s.Call(pc::kSelectorEndTransfer, reinterpret_cast<intptr_t>(d));
    EXPECT_EQ(s.side.GetStats().liveDescriptors, 0u);
}

TEST(ProcessCode, RecordsNamingChannelsOrMemoryOutsideAreLeftOut)
{
    Side s;
    const auto result = s.Reserve(7, 8);
    s.Write(7, {1, 0, 2, F(0.5f)});
    struct Case {
        uint32_t firstIn, numIn, firstOut, numOut;
        int64_t shift;
        uint32_t entries;
    };
    const Case cases[] = {
        {0, 2, 0, 2, 0, 1},            // the four channels of the space
        {0, 2, 3, 2, 0, 0},            // outputs 3, 4: one past the space
        {0xFFFFFFFFu, 2, 0, 2, 0, 0},  // wrapping round
        {0, 2, 0, 2, 4, 0},            // one word further in: the count runs one word past
        {0, 2, 0, 2, 64, 0},           // past the owner's words
        {0, 2, 0, 2, -4, 0},           // before them
    };
    for (const Case& c : cases) {
        s.SendRecord("MatrixGain", result, c.firstIn, c.numIn, c.firstOut, c.numOut, c.shift);
        EXPECT_EQ(s.side.GetStats().entries, c.entries) << c.firstOut << " " << c.shift;
    }
}

// Coefficient words are outside input too: counts and channels that run past
// the block or the space are not followed.
TEST(ProcessCode, NativeFunctionsStayInsideTheirWords)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> words;
        std::vector<float> out;
    };
    const Case cases[] = {
        {"MatrixGain", {1, 0, 2, F(0.5f)}, {0.5f, 1.0f}},
        {"MatrixGain", {1000000, 0, 2, F(0.5f), 1, 3}, {0.5f, 1.0f}},
        {"MatrixGain", {1, 99, 2, F(0.5f)}, {1.0f, 1.0f}},
        {"MatrixGain", {1, 0, static_cast<uint32_t>(-7), F(0.5f)}, {1.0f, 1.0f}},
        {"MatrixCopy", {1, 1, 2}, {1.0f, 1.0f}},
        {"MatrixMixer", {1, F(1.0f), 2, 2, 0, F(0.5f), 1, F(0.25f)}, {0.75f, 1.0f}},
        {"MatrixMixer", {1, F(1.0f), 0x7FFFFFFF, 2, 0, F(0.5f)}, {1.0f, 1.0f}},
        {"MorvaSoundBuffSummer", {1, 2, 3, F(0.5f), 0, 1}, {1.0f, 1.0f}},
        {"MorvaSoundBuffSummer", {1, 2, 2, F(0.5f), 0, 1}, {1.0f, 1.0f}},
        {"MatrixSummer", {2, 2, 2, F(0.5f), 0, 1}, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Side s;
        const auto result = s.Reserve(7, static_cast<uint64_t>(c.words.size()));
        s.Write(7, c.words);
        s.SendRecord(c.function, result, 0, 2, 0, 2);
        EXPECT_EQ(s.Render(1.0f, 1.0f), c.out) << c.function << " " << c.words[0];
    }
}

}  // namespace

namespace {

// The external words are placed buffer after buffer when the request lists
// sizes that add up to them; any other list gets the one buffer.
TEST(ProcessCode, ExternalBuffersArePlacedOnlyFromAListThatAddsUp)
{
    struct Case {
        std::vector<uint64_t> listed;  // [count, sizes...]
        std::vector<int32_t> placements;
    };
    const Case cases[] = {
        {{3, 100, 200, 300}, {0, 100, 300}},
        {{1, 600}, {0}},
        {{2, 100, 200}, {0}},
        {{5, 100, 100, 100, 100}, {0}},
        {{2, uint64_t{1} << 40, 600}, {0}},
        {{2, 0xFFFFFFFFFFFFFF00ull, 0x2D8}, {0}},  // wraps to 600
        {{}, {0}},
    };
    for (const Case& c : cases) {
        Side s;
        uint8_t request[144] = {};
        std::vector<uint8_t> result(160 + 16 * 48, 0);
        Put<uint64_t>(request + 8, 77);
        Put<uint64_t>(request + 16 + 16, 600);
        for (size_t i = 0; i < c.listed.size(); ++i)
            Put<uint64_t>(request + 16 + 24 + 8 * i, c.listed[i]);
        ASSERT_EQ(s.Call(pc::kSelectorReserveMemory, reinterpret_cast<intptr_t>(request), 0,
                         reinterpret_cast<intptr_t>(result.data())),
                  0);
        ASSERT_EQ(Get<uint32_t>(result.data() + 152), c.placements.size()) << c.listed.size();
        int64_t words = 0;
        for (size_t i = 0; i < c.placements.size(); ++i) {
            EXPECT_EQ(Get<int32_t>(result.data() + 160 + 48 * i + 12), c.placements[i]);
            words += Get<int32_t>(result.data() + 160 + 48 * i + 4);
        }
        EXPECT_EQ(words, 600);
    }
}

}  // namespace

namespace {

// A block starts with every bus silent, whether the bus was named when the
// chain was built or by coefficient words sent later: the first record plays
// a bus that the second then fills, so the bus heard is always silence.
TEST(ProcessCode, EveryBusARecordNamesIsSilentAtEachBlockStart)
{
    const auto* mixer = pc::FindNativeProcessFunction("MatrixMixer");
    const uint8_t image[] = {'M', 'V', 'N', 'S', 'C', 'O', 'D', 'E', 'N', 'S', 'G', 'a', 'i', 'n', 'M', 'i', 'x', 0};
    const void* gain = pc::FindNSFunction(image, sizeof image, "NSGainMix");
    ASSERT_NE(gain, nullptr);
    // Mixer entries: out 2 = bus, then bus = in 0.
    auto bounce = [](uint32_t bus) {
        return std::vector<uint32_t>{2, F(1.0f), 1, 2, bus, F(1.0f), 1, bus, 0, F(1.0f)};
    };
    struct Case {
        const char* what;
        bool byRecordChannels;
        uint32_t busBuilt, busSentLater;
    };
    const Case cases[] = {
        {"a bus in the mixer's words", false, 9, 0},
        {"a bus the words name only after the chain was built", false, 5, 11},
        {"a bus in the records' channels", true, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Side s;
        s.SendRouting(32, 2, 2, 8);  // buses 4 .. 11
        if (c.byRecordChannels) {
            const auto result = s.Reserve(7, 3);
            s.Write(7, {F(1.0f), F(1.0f), 0});
            s.SendRecords(result, {{gain, c.busBuilt, 1, 2, 1}, {gain, 0, 1, c.busBuilt, 1}});
        } else {
            const auto result = s.Reserve(7, 10);
            s.Write(7, bounce(c.busBuilt));
            s.SendRecords(result, {{mixer, 0, 0, 0, 0}});
            if (c.busSentLater != 0)
                s.Write(7, bounce(c.busSentLater));
        }
        ASSERT_EQ(s.side.GetStats().entries, c.byRecordChannels ? 2u : 1u);
        for (int block = 0; block < 3; ++block)
            EXPECT_EQ(s.Render(0.5f, 0.25f), (std::vector<float>{0.0f, 0.25f})) << "block " << block;
    }
}

// The meter's level is the largest magnitude of the block, for every block
// length and wherever the peak lies; a NaN sample is passed over (before or
// after the peak) and an infinite one is the peak.
TEST(ProcessCode, MeterLevelIsTheLargestMagnitudeOfTheBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (uint32_t frames : {1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 511u, 512u}) {
        for (int form = 0; form < 6; ++form) {
            std::vector<float> block(frames);
            for (float& x : block)
                x = 0.5f * sample(random);
            const uint32_t at = static_cast<uint32_t>(random() % frames);
            float expected = 0.0f;
            switch (form) {
            case 0: block[at] = -0.875f; break;
            case 1: block[at] = 0.875f; break;
            case 2: block[at] = nan; break;
            case 3: block[at] = -inf; break;
            case 4: std::fill(block.begin(), block.end(), nan); break;
            default:
                // NaNs after the peak, every fourth sample: the peak stays.
                block[at / 2] = -0.875f;
                for (uint32_t i = at / 2 + 4; i < frames; i += 4)
                    block[i] = nan;
                break;
            }
            for (float x : block)
                if (!std::isnan(x))
                    expected = std::max(expected, std::fabs(x));
            Side s;
            const auto result = s.Reserve(7, 2, 1);
            s.Write(7, {1, 0});
            s.SendRecords(result, {{pc::FindNativeProcessFunction("MatrixVUs"), 0, 0, 0, 0}});
            const pc::MCProcessSide::MSStats stats = s.side.GetStats();
            ASSERT_EQ(stats.entries, 1u);
            std::vector<float> other(frames), out0(frames), out1(frames);
            const float* in[] = {block.data(), other.data()};
            float* out[] = {out0.data(), out1.data()};
            s.side.ProcessBlock(in, 2, out, 2, frames);
            EXPECT_EQ(s.ReadState(7, 0), expected) << frames << " frames, form " << form << " at " << at;
        }
    }
}

// A meter of many channels holds each channel's own peak: the channels are
// taken a group at a time, and each level lands in its own state.
TEST(ProcessCode, AMeterOfManyChannelsHoldsEachChannelsOwnPeak)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (uint32_t channels : {2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u, 16u, 17u})
        for (uint32_t frames : {1u, 7u, 8u, 15u, 16u, 17u, 64u, 100u, 512u}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(frames) + " frames");
            Side s;
            s.SendRouting(512, channels, 2, 0);
            std::vector<uint32_t> words = {channels};
            for (uint32_t c = 0; c < channels; ++c)
                words.push_back(c);
            const auto result = s.Reserve(7, words.size(), channels);
            s.Write(7, words);
            s.SendRecords(result, {{pc::FindNativeProcessFunction("MatrixVUs"), 0, 0, 0, 0}});
            ASSERT_EQ(s.side.GetStats().entries, 1u);
            // Channel c peaks at 0.5 + c / 64 somewhere, with a NaN in some.
            std::vector<std::vector<float>> blocks(channels, std::vector<float>(frames));
            std::vector<const float*> in;
            for (uint32_t c = 0; c < channels; ++c) {
                for (float& x : blocks[c])
                    x = sample(random);
                const float peak = 0.5f + static_cast<float>(c) / 64.0f;
                blocks[c][random() % frames] = c % 2 ? -peak : peak;
                if (c % 3 == 2 && frames > 1)
                    blocks[c][random() % frames] = nan;
                in.push_back(blocks[c].data());
            }
            std::vector<float> out0(frames), out1(frames);
            float* out[] = {out0.data(), out1.data()};
            s.side.ProcessBlock(in.data(), channels, out, 2, frames);
            for (uint32_t c = 0; c < channels; ++c) {
                float expected = 0.0f;
                for (float x : blocks[c])
                    if (!std::isnan(x))
                        expected = std::max(expected, std::fabs(x));
                EXPECT_EQ(s.ReadState(7, c), expected) << "channel " << c;
            }
        }
}

// The transport moves by the frames of a block while it plays; its bar
// offset wraps at the bar's length in quarters.
TEST(ProcessCode, APlayingTransportAdvancesByTheFramesOfABlock)
{
    struct Case {
        uint32_t flags;
        float numerator, denominator, barOffset;
        uint32_t frames;
        int32_t position;
        float quarters, offset;
    } cases[] = {
        {pc::kTransportPlaying, 4, 4, 3.5f, 24000, 24000, 1.0f, 0.5f},  // 120 a minute: 0.5 s is one quarter
        {pc::kTransportPlaying, 3, 8, 1.0f, 24000, 24000, 1.0f, 0.5f},  // a bar of 1.5 quarters
        {pc::kTransportPlaying, 0, 0, 1.0f, 24000, 24000, 1.0f, 2.0f},  // no time signature: no wrap
        {0, 4, 4, 3.5f, 24000, 0, 0.0f, 3.5f},                          // standing: nothing moves
    };
    for (const Case& c : cases) {
        pc::MSHostTransport t;
        t.m_sample_rate = 48000;
        t.m_flags = c.flags;
        t.m_tempo = 120.0f;
        t.m_time_sig_numerator = c.numerator;
        t.m_time_sig_denominator = c.denominator;
        t.m_bar_offset_quarters = c.barOffset;
        pc::AdvanceTransport(t, c.frames);
        EXPECT_EQ(t.m_sample_position, c.position) << c.numerator << "/" << c.denominator;
        EXPECT_FLOAT_EQ(t.m_position_quarters, c.quarters);
        EXPECT_FLOAT_EQ(t.m_bar_offset_quarters, c.offset);
    }
}

}  // namespace

namespace {

// A summer or mixer whose output is one of its inputs hears every input as
// it was before the write, on every frame of blocks of any length.
TEST(ProcessCode, ASumWrittenOverOneOfItsInputsUsesTheInputsBeforeTheWrite)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> words;  // channels: 0, 1 inputs, 2, 3 outputs
        float a, b;                   // out 2 = a * in 0 + b * (out 2 as it was: in 0)
    };
    const Case cases[] = {
        // out 2 = 0.5 * (in 1 + out 2), out 2 holding in 0 at the block start.
        {"MatrixSummer", {1, 2, 2, F(0.5f), 1, 2}, 0.5f, 0.5f},
        // out 2 = 0.5 * out 2: one term, over itself.
        {"MatrixSummer", {1, 1, 2, F(0.5f), 2}, 0.0f, 0.5f},
        // out 2 = 1 * (0.25 * out 2 + 2 * in 1).
        {"MatrixMixer", {1, F(1.0f), 2, 2, 2, F(0.25f), 1, F(2.0f)}, 2.0f, 0.25f},
    };
    for (const Case& c : cases)
        for (uint32_t frames : {1u, 63u, 64u, 100u, 512u}) {
            Side s;
            const auto result = s.Reserve(7, static_cast<uint64_t>(c.words.size()));
            s.Write(7, c.words);
            s.SendRecord(c.function, result, 0, 2, 0, 2);
            std::vector<float> left(frames), right(frames), out0(frames), out1(frames);
            for (uint32_t i = 0; i < frames; ++i) {
                left[i] = 0.001f * static_cast<float>(i);
                right[i] = -0.5f + 0.002f * static_cast<float>(i % 97);
            }
            const float* in[] = {left.data(), right.data()};
            float* out[] = {out0.data(), out1.data()};
            s.side.ProcessBlock(in, 2, out, 2, frames);
            for (uint32_t i = 0; i < frames; ++i)
                ASSERT_NEAR(out0[i], c.a * right[i] + c.b * left[i], 1e-6f)
                    << c.function << ", " << frames << " frames, at " << i;
        }
}

// The chainer outputs are written in the host's own buffers, and an output
// a summer writes whole before anything reads it gets no pass-through: what
// the host hands back is still each output as the records leave it, whatever
// its buffers held, however it gives them (twice the same, over its inputs,
// fewer than the chain has) and however long the block.
TEST(ProcessCode, TheHostGetsEachOutputAsTheRecordsLeaveItWhateverItsBuffersHeld)
{
    enum class Buffers { kOwn, kOneBufferTwice, kOverTheInputs, kOneOutput };
    struct Case {
        const char* what;
        std::vector<uint32_t> words;  // a summer's; channels 0, 1 inputs, 2, 3 outputs, 4 .. buses
        Buffers buffers;
        uint32_t frames;
        // Each output: from input 0 or 1.
        int from0, from1;
    };
    // out 2 = in 1; output 3 passes input 1 through.
    const std::vector<uint32_t> written = {1, 1, 2, F(1.0f), 1};
    // bus 4 = out 2 (the input 0 passed through), then out 2 = in 1, out 3 = bus 4.
    const std::vector<uint32_t> readFirst = {3, 1, 4, F(1.0f), 2, 1, 2, F(1.0f), 1, 1, 3, F(1.0f), 4};
    // out 2 = in 1, out 3 = in 0, then out 3 = out 2.
    const std::vector<uint32_t> crossed = {3, 1, 2, F(1.0f), 1, 1, 3, F(1.0f), 0, 1, 3, F(1.0f), 2};
    const Case cases[] = {
        {"an output written whole", written, Buffers::kOwn, 32, 1, 1},
        {"an output read before the summer writes it", readFirst, Buffers::kOwn, 32, 1, 0},
        {"blocks longer than the buses", readFirst, Buffers::kOwn, 100, 1, 0},
        {"one buffer for both outputs: it holds the last", crossed, Buffers::kOneBufferTwice, 32, 1, 1},
        {"outputs over the inputs", readFirst, Buffers::kOverTheInputs, 100, 1, 0},
        {"a host with one output", written, Buffers::kOneOutput, 100, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Side s;
        s.SendRouting(32, 2, 2, 8);
        const auto result = s.Reserve(7, static_cast<uint64_t>(c.words.size()));
        s.Write(7, c.words);
        s.SendRecord("MatrixSummer", result, 0, 0, 0, 0);
        for (int block = 0; block < 2; ++block) {
            std::vector<float> in0(c.frames), in1(c.frames), out0(c.frames, 7.0f), out1(c.frames, 7.0f);
            for (uint32_t i = 0; i < c.frames; ++i) {
                in0[i] = 0.001f * static_cast<float>(i + 1);
                in1[i] = -0.5f + 0.002f * static_cast<float>(i % 97);
            }
            const std::vector<float> inputs[] = {in0, in1};
            float* out[] = {out0.data(), out1.data()};
            if (c.buffers == Buffers::kOneBufferTwice)
                out[1] = out0.data();
            if (c.buffers == Buffers::kOverTheInputs) {
                out0 = in0;
                out1 = in1;
            }
            const float* in[] = {c.buffers == Buffers::kOverTheInputs ? out0.data() : in0.data(),
                                 c.buffers == Buffers::kOverTheInputs ? out1.data() : in1.data()};
            s.side.ProcessBlock(in, 2, out, c.buffers == Buffers::kOneOutput ? 1 : 2, c.frames);
            for (uint32_t i = 0; i < c.frames; ++i) {
                ASSERT_EQ(out[0][i], inputs[c.from0][i]) << "block " << block << ", output 0 at " << i;
                if (c.from1 >= 0) {
                    ASSERT_EQ(out[1][i], inputs[c.from1][i]) << "block " << block << ", output 1 at " << i;
                }
            }
        }
    }
}

// An input that no record uses goes from the host's buffer to its output
// without a stop in the chain's own channel: each output is still the input
// as the records leave it, however the host's buffers lie over each other.
TEST(ProcessCode, AnInputOnlyThePassThroughReadsReachesItsOutputWhateverTheBuffers)
{
    enum class Buffers { kOwn, kOverTheInputs, kCrossed, kOneBufferTwice, kOneOutput };
    // out 2 = out 2 * 0.5 (out 3 = out 3 * 1, twice): no word names an input.
    const std::vector<uint32_t> bothPassed = {3, 2, 2, F(0.5f), 3, 3, F(1.0f), 3, 3, F(1.0f)};
    // out 2 = out 2 * 0.5: the count word (1) could name input 1, which so
    // stops in the chain's channel; input 0 does not.
    const std::vector<uint32_t> onePassed = {1, 2, 2, F(0.5f)};
    struct Case {
        const char* what;
        const std::vector<uint32_t>& words;
        Buffers buffers;
        uint32_t frames;
    };
    const Case cases[] = {
        {"buffers of their own", bothPassed, Buffers::kOwn, 32},
        {"blocks longer than the buses", bothPassed, Buffers::kOwn, 100},
        {"each output over its input", bothPassed, Buffers::kOverTheInputs, 100},
        {"each output over the other input", bothPassed, Buffers::kCrossed, 100},
        {"one input passed, outputs crossed", onePassed, Buffers::kCrossed, 100},
        {"one buffer for both outputs", bothPassed, Buffers::kOneBufferTwice, 32},
        {"a host with one output", onePassed, Buffers::kOneOutput, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Side s;
        s.SendRouting(32, 2, 2, 8);
        const auto result = s.Reserve(7, c.words.size());
        s.Write(7, c.words);
        s.SendRecord("MatrixGain", result, 0, 0, 0, 0);
        for (int block = 0; block < 2; ++block) {
            std::vector<float> a(c.frames), b(c.frames);
            for (uint32_t i = 0; i < c.frames; ++i) {
                a[i] = 0.001f * static_cast<float>(i + 1 + block);
                b[i] = -0.5f + 0.002f * static_cast<float>(i % 97);
            }
            const std::vector<float> in0 = a, in1 = b;
            std::vector<float> out0(c.frames, 7.0f), out1(c.frames, 7.0f);
            const float* in[] = {a.data(), b.data()};
            float* out[] = {out0.data(), out1.data()};
            switch (c.buffers) {
            case Buffers::kOwn:
            case Buffers::kOneOutput: break;
            case Buffers::kOverTheInputs:
                out[0] = a.data();
                out[1] = b.data();
                break;
            case Buffers::kCrossed:
                out[0] = b.data();
                out[1] = a.data();
                break;
            case Buffers::kOneBufferTwice: out[1] = out0.data(); break;
            }
            s.side.ProcessBlock(in, 2, out, c.buffers == Buffers::kOneOutput ? 1 : 2, c.frames);
            for (uint32_t i = 0; i < c.frames; ++i) {
                if (c.buffers == Buffers::kOneBufferTwice) {
                    // The last output written is the one the host reads.
                    ASSERT_EQ(out[0][i], in1[i]) << "block " << block << " at " << i;
                    continue;
                }
                ASSERT_EQ(out[0][i], 0.5f * in0[i]) << "block " << block << ", output 0 at " << i;
                if (c.buffers != Buffers::kOneOutput) {
                    ASSERT_EQ(out[1][i], in1[i]) << "block " << block << ", output 1 at " << i;
                }
            }
        }
    }
}

// A child behind a wrapper: each output twice the input of the same index.
struct SeenChild {
    int calls = 0;
    uint32_t numCoefs = 0;
    const uint32_t* states = nullptr;
};
SeenChild gChild;
extern "C" void DoublingChild(const pc::MSProcessCall* call)
{
    ++gChild.calls;
    gChild.numCoefs = call->numCoefs;
    gChild.states = call->states;
    for (uint32_t c = 0; c < call->numOutputs && c < call->numInputs; ++c)
        for (uint32_t i = 0; i < call->frames; ++i)
            call->channels[call->firstOutput + c][i] = 2.0f * call->channels[call->firstInput + c][i];
}

// A chain decodes its wrappers when it is built, but a wrapper still runs as
// its block says at each block: a block whose magic word goes runs no child,
// one whose offset moves to other lists hands the child those, and one that
// names a channel outside the space never runs.
TEST(ProcessCode, AWrapperRunsAsItsBlockSaysAtEveryBlock)
{
    // Coefficients: the child's 3 words, then blocks at 3 and 15: function,
    // child states, 2 inputs, 0 side chains, 2 outputs, meters, the lists.
    // States: the child's 2, then the wrapper's magic, offset and 2 meters.
    Side s;
    s.SendRouting(32, 2, 2, 2);  // channels 0, 1 in, 2, 3 out, 4, 5 buses
    const auto result = s.Reserve(7, 27, 6);
    const auto states = Get<uint64_t>(result.data() + 56);
    auto block = [&](std::vector<uint32_t> lists) {
        const auto function = reinterpret_cast<uint64_t>(&DoublingChild);
        std::vector<uint32_t> w = {static_cast<uint32_t>(function), static_cast<uint32_t>(function >> 32),
                                   static_cast<uint32_t>(states), static_cast<uint32_t>(states >> 32), 2, 0, 2, 1};
        w.insert(w.end(), lists.begin(), lists.end());
        return w;
    };
    std::vector<uint32_t> coefs = {0, 0, 0};
    for (const auto& b : {block({0, 1, 2, 3}), block({1, 0, 2, 3})})
        coefs.insert(coefs.end(), b.begin(), b.end());
    s.Write(7, coefs);
    s.Write(7, {pc::kWrapperMagic, 3}, 0, 2);
    s.SendRecords(result, {{pc::FindNativeProcessFunction("WrapperUtilityFunc"), 0, 0, 0, 0, 2}});
    ASSERT_EQ(s.side.GetStats().entries, 1u);
    struct Step {
        const char* what;
        std::vector<uint32_t> words;  // state words 2 and 3 before the block
        bool runs;
        float out0, out1;  // for inputs 0.25 and -0.5
    };
    const Step steps[] = {
        {"as built", {pc::kWrapperMagic, 3}, true, 0.5f, -1.0f},
        {"no magic word", {0, 3}, false, 0.25f, -0.5f},
        {"the magic word back", {pc::kWrapperMagic, 3}, true, 0.5f, -1.0f},
        {"the lists at 15: inputs crossed", {pc::kWrapperMagic, 15}, true, -1.0f, 0.5f},
        {"an offset past the words", {pc::kWrapperMagic, 27}, false, 0.25f, -0.5f},
        {"as built again", {pc::kWrapperMagic, 3}, true, 0.5f, -1.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The meters left at -1, as an element leaves them after each read.
        s.Write(7, {step.words[0], step.words[1], F(-1.0f), F(-1.0f)}, 0, 2);
        gChild = {};
        EXPECT_EQ(s.Render(0.25f, -0.5f), (std::vector<float>{step.out0, step.out1}));
        EXPECT_EQ(gChild.calls, step.runs ? 1 : 0);
        if (!step.runs)
            continue;
        EXPECT_EQ(gChild.numCoefs, step.words[1]);
        EXPECT_EQ(reinterpret_cast<uint64_t>(gChild.states), states);
        // Each output's meter holds the peak of its block.
        EXPECT_EQ(s.ReadState(7, 4), std::fabs(step.out0));
        EXPECT_EQ(s.ReadState(7, 5), std::fabs(step.out1));
    }
    // A block built over a channel outside the space never runs.
    Side outside;
    outside.SendRouting(32, 2, 2, 2);
    const auto other = outside.Reserve(7, 27, 6);
    const auto otherStates = Get<uint64_t>(other.data() + 56);
    std::vector<uint32_t> words = coefs;
    words[5] = static_cast<uint32_t>(otherStates);
    words[6] = static_cast<uint32_t>(otherStates >> 32);
    words[3 + 8 + 3] = 6;
    outside.Write(7, words);
    outside.Write(7, {pc::kWrapperMagic, 3}, 0, 2);
    outside.SendRecords(other, {{pc::FindNativeProcessFunction("WrapperUtilityFunc"), 0, 0, 0, 0, 2}});
    gChild = {};
    EXPECT_EQ(outside.Render(0.25f, -0.5f), (std::vector<float>{0.25f, -0.5f}));
    EXPECT_EQ(gChild.calls, 0);
}

}  // namespace
