// The process code of the framework stand-in against hostile callers: a
// child may hand any pointer to a transfer, ask for any range, and a record
// or a coefficient block may name anything. Nothing outside what the owner
// holds is read or written, and the chain leaves such records out.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/ProcessCode.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

namespace {

template <typename T>
void Put(uint8_t* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}
template <typename T>
T Get(const uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

struct Side {
    pc::MCProcessSide side{2, 2};
    int32_t Call(int32_t selector, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0)
    {
        int32_t rc = 0;
        EXPECT_TRUE(side.AnswerSelector(selector, a1, a2, a3, rc)) << selector;
        return rc;
    }
    // Reserves coefficient words for owner; the result record.
    std::vector<uint8_t> Reserve(uint64_t owner, uint64_t coefs)
    {
        uint8_t request[144] = {};
        std::vector<uint8_t> result(160 + 16 * 48, 0);
        Put(request + 8, owner);
        Put(request + 16, coefs);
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
    // Writes words into the owner's coefficients from word 0.
    void Write(uint64_t owner, const std::vector<uint32_t>& words)
    {
        void* d = Descriptor(owner, 1, 0, static_cast<uint32_t>(words.size()));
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
