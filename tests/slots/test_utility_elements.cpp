// The gain, copy, mixer and summer elements in a real slot, bound through the
// chainer's callback object to the framework stand-in's process code: the
// words each block hands over, the hostile answers a host may give, and the
// block rendered by the native process function.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "hosting/MCCallbackNativeDynamicChainerCommon.h"
#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/ProcessCode.h"
#include "slots/CMatrixUtilityElement.h"
#include "slots/cPluginSlot.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

namespace {

uint32_t I(int32_t v) { return static_cast<uint32_t>(v); }
uint32_t R(float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

// The host: the real process side, with every transfer's words kept. A test
// may answer the descriptor selector itself (a hostile host).
struct TestHost {
    pc::MCProcessSide side{2, 2};
    // One entry for each transfer, copied, so it stays valid after the sender reuses its memory.
    std::vector<std::vector<uint32_t>> transfers;
    int descriptorCalls = 0;
    std::function<bool(intptr_t a3)> descriptorOverride;

    // Static because the host callback is a plain function pointer; refcon carries the address of
    // the TestHost.
    static int32_t Callback(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
    {
        auto* host = reinterpret_cast<TestHost*>(refcon);
        if (selector == pc::kSelectorDescriptor) {
            // Counted before the override is asked, so answered and passed-on requests both show
            // up. When the override returns true, the process side never sees the request.
            ++host->descriptorCalls;
            if (host->descriptorOverride && host->descriptorOverride(a3))
                return 0;
        }
        // The descriptor holds the pointer to the words at byte 0 and their count at byte 52. Both
        // are read with memcpy, and the words are saved before the process side handles the call.
        if (selector == pc::kSelectorTransfer && a1 != 0) {
            const auto* d = reinterpret_cast<const uint8_t*>(a1);
            const uint32_t* words = nullptr;
            uint32_t count = 0;
            std::memcpy(&words, d, 8);
            std::memcpy(&count, d + 52, 4);
            if (words != nullptr)
                host->transfers.emplace_back(words, words + count);
        }
        int32_t rc = 0;
        host->side.AnswerSelector(selector, a1, a2, a3, rc);
        return rc;
    }
};

// A chainer without a set of its own runs the framework's native set.
struct ElementCallback : MCCallbackNativeDynamicChainerCommon {
    int32_t GetNativeProcessFunction(const char* name, void** function) override
    {
        *function = pc::FindNativeProcessFunction(name);
        return 0;
    }
};

// One element in one slot, bound as the chainer binds it.
struct Rig {
    // The first member is destroyed last, so the host outlives the element that calls it. Its
    // address is handed out as refcon, so a Rig must stay where it was built and not be copied or
    // moved.
    TestHost host;
    cPluginSlot slot;
    CMatrixUtilityFuncInstance* element = nullptr;

    // The callback knows its host before the element gets it, and the process memory is allocated
    // only after the binding. A type that makes no instance leaves element null, which the tests
    // check before use.
    explicit Rig(CChainerElementType& type, bool allocate = true)
    {
        // The cast is unchecked: a type given to the Rig must make a CMatrixUtilityFuncInstance.
        element = static_cast<CMatrixUtilityFuncInstance*>(type.CreateInstance(0, 0));
        if (element == nullptr)
            return;
        auto* callback = new ElementCallback();
        callback->SetHostCallback(&TestHost::Callback, reinterpret_cast<int64_t>(&host));
        element->SetMemoryObject(callback);
        element->InitAlgToHardware(nullptr, 0, 48000, nullptr);
        element->ReadChildFlags();
        if (allocate)
            element->AllocateProcessMemory();
        slot.SetElement(element);
    }
    ~Rig()
    {
        // The slot is cleared before the delete, so it never holds a pointer to a dead element.
        // Both steps also work when element is null.
        slot.SetElement(nullptr);
        delete element;
    }
    // Channels beyond the end of a list are not touched, so in a new slot they remain unrouted. An
    // explicit -1 says the same and is passed as 0xFFFFFFFF.
    void Route(const std::vector<int32_t>& inputs, const std::vector<int32_t>& outputs)
    {
        for (uint32_t i = 0; i < inputs.size(); ++i)
            slot.SetInputChannel(i, static_cast<uint32_t>(inputs[i]));
        for (uint32_t i = 0; i < outputs.size(); ++i)
            slot.SetOutputChannel(i, static_cast<uint32_t>(outputs[i]));
    }
    // Transfers made while building or routing are dropped first, so the result belongs to this
    // UpdateAlg alone. An empty vector means nothing was sent, which differs from a block whose
    // only word is a zero count.
    std::vector<uint32_t> Sent()
    {
        host.transfers.clear();
        element->UpdateAlg();
        return host.transfers.empty() ? std::vector<uint32_t>{} : host.transfers.back();
    }
};

std::vector<int32_t> Channels(int32_t first, int32_t count)
{
    std::vector<int32_t> c;
    for (int32_t i = 0; i < count; ++i)
        c.push_back(first + i);
    return c;
}

struct BlockCase {
    const char* name;
    // A factory and not a finished type, so each run gets its own and a case may alter it before
    // the element is made.
    std::function<std::unique_ptr<CChainerElementType>()> type;
    std::vector<int32_t> inputs, outputs;
    std::vector<uint32_t> words;
};

// A gain block is a count followed by input, output and gain for each routed pair: 1 + 3n words,
// or 7 for two channels.
std::unique_ptr<CChainerElementType> Gain(uint32_t n)
{
    auto t = std::make_unique<CMatrixGainType>();
    t->InitComponentInfo(1);
    t->RequestResources(n);
    return t;
}
// A copy block has no gain word, so it takes 1 + 2n words, or 5 for two channels.
std::unique_ptr<CChainerElementType> Copy(uint32_t n)
{
    auto t = std::make_unique<CMatrixCopyType>();
    t->InitComponentInfo(0);
    t->RequestResources(n);
    return t;
}
// Here p is the number of inputs per output. The block has two leading words, then for each output
// an input count, the output channel and a channel and gain per input: 2 + o * (2 + 2p), which is
// 28 for 12 to 1.
std::unique_ptr<CChainerElementType> Mixer(uint32_t p, uint32_t o)
{
    auto t = std::make_unique<CMatrixMixerType>();
    t->InitComponentInfo(0);
    t->RequestResources(p, o, 512);
    return t;
}
// Each summer record is an input count, the output channel, one gain and then the bare input
// channels, so the gain is shared by all inputs of that output.
std::unique_ptr<CChainerElementType> Summer(uint32_t p, uint32_t o)
{
    auto t = std::make_unique<CMatrixSummerType>();
    t->InitComponentInfo(2);
    t->RequestResources(p, o, 512);
    return t;
}

// Four leading words and twelve pairs make 28. The channels 4 to 15 and output 20 match the
// routing in the table row that uses this.
std::vector<uint32_t> FullMixerBlock()
{
    std::vector<uint32_t> w = {I(1), R(1.0f), I(12), I(20)};
    for (int32_t i = 0; i < 12; ++i) {
        w.push_back(I(4 + i));
        w.push_back(R(1.0f));
    }
    return w;
}

// Inputs and outputs of gain and copy pair up by index, and a pair with either end unrouted is
// dropped and later ones move up. A mixer with no records still sends its second word, 1.0, while
// the other kinds shrink to a lone zero.
const BlockCase kBlocks[] = {
    {"gain 0,1 to 2,3", [] { return Gain(2); }, {0, 1}, {2, 3}, {I(2), I(0), I(2), R(1), I(1), I(3), R(1)}},
    {"gain with input 1 unrouted", [] { return Gain(2); }, {0, -1}, {2, 3}, {I(1), I(0), I(2), R(1)}},
    {"gain with output 0 unrouted", [] { return Gain(2); }, {0, 1}, {-1, 3}, {I(1), I(1), I(3), R(1)}},
    {"gain unrouted", [] { return Gain(2); }, {}, {}, {I(0)}},
    {"copy 0,1 to 2,3", [] { return Copy(2); }, {0, 1}, {2, 3}, {I(2), I(0), I(2), I(1), I(3)}},
    {"copy with output 1 unrouted", [] { return Copy(2); }, {0, 1}, {2, -1}, {I(1), I(0), I(2)}},
    {"mixer 12 to 1, all routed: 28 words", [] { return Mixer(12, 1); }, Channels(4, 12), {20}, FullMixerBlock()},
    {"mixer unrouted", [] { return Mixer(12, 1); }, {}, {}, {I(0), R(1)}},
    {"mixer output unrouted, inputs routed", [] { return Mixer(12, 1); }, Channels(4, 12), {}, {I(0), R(1)}},
    {"mixer 13 inputs to 2: input 12 in no record",
     [] {
         auto t = Mixer(6, 2);
         // Thirteen inputs over two outputs give six each by whole division, so inputs 0 to 5 go
         // to channel 30, 6 to 11 to channel 31, and the last is left over.
         t->GetDSPResourcesReqForUpdate().NumInputs = 13;
         return t;
     },
     Channels(0, 13),
     {30, 31},
     {I(2), R(1), I(6),  I(30), I(0), R(1), I(1), R(1), I(2), R(1), I(3), R(1),  I(4), R(1),  I(5),
      R(1), I(6), I(31), I(6),  R(1), I(7), R(1), I(8), R(1), I(9), R(1), I(10), R(1), I(11), R(1)}},
    {"summer with two of 12 inputs", [] { return Summer(12, 1); }, {0, 1}, {3}, {I(1), I(2), I(3), R(1), I(0), I(1)}},
    {"summer unrouted", [] { return Summer(12, 1); }, {}, {}, {I(0)}},
};

TEST(UtilityElements, EachBlockHandsOverItsActiveWordsOnly)
{
    for (const BlockCase& c : kBlocks) {
        auto type = c.type();
        Rig rig(*type);
        ASSERT_NE(rig.element, nullptr) << c.name;
        rig.Route(c.inputs, c.outputs);
        EXPECT_EQ(rig.Sent(), c.words) << c.name;
    }
}

TEST(UtilityElements, FullyRoutedBlocksFillTheirRequestExactly)
{
    std::vector<std::unique_ptr<CChainerElementType>> types;
    types.push_back(Gain(5));
    types.push_back(Copy(5));
    types.push_back(Mixer(12, 1));
    types.push_back(Summer(4, 3));
    for (auto& type : types) {
        Rig rig(*type);
        const uint32_t in = type->GetNumInputs(), out = type->GetNumOutputs();
        // Outputs are numbered on from the last input, so every channel is routed and none is used
        // twice. For five gain channels that is 0 to 4 and 5 to 9, and the block must fill its 1 +
        // 3 * 5 = 16 words.
        rig.Route(Channels(0, static_cast<int32_t>(in)), Channels(static_cast<int32_t>(in), static_cast<int32_t>(out)));
        EXPECT_EQ(rig.Sent().size(), static_cast<size_t>(type->GetDSPResourcesReq().internalY))
            << type->GetName().c_str();
    }
}

// A variant number without an entry gives an empty name and a zero subtype and does not fail; the
// summer's variant 2 shows the filled-in counterpart.
TEST(UtilityElements, IdentityOfVariantsWithoutAnEntryIsEmpty)
{
    CMatrixCopyType copy;
    copy.InitComponentInfo(1);
    EXPECT_TRUE(copy.GetName().IsEmpty());
    EXPECT_EQ(copy.GetComponentSubType(), 0u);
    CMatrixSummerType summer;
    summer.InitComponentInfo(2);
    EXPECT_STREQ(summer.GetName().c_str(), "MorvaSoundBuffSummer");
    EXPECT_EQ(summer.GetComponentSubType(), mv::MCFourCC("sbSm").Code());
    EXPECT_EQ(summer.GetComponentInfo().m_manufacturer_code, mv::MCFourCC("Util").Code());
    ASSERT_EQ(summer.GetCategories().size(), 1u);
    EXPECT_EQ(summer.GetCategories()[0].value, 16u);
}

// The inputs are shared out among the outputs, so zero outputs is the edge case. The element must
// still be made and send a valid empty block.
TEST(UtilityElements, AMixerOrSummerWithoutOutputsIsMadeWithoutDividingByZero)
{
    CMatrixMixerType mixer;
    mixer.InitComponentInfo(0);
    mixer.RequestResources(4, 0, 0);
    Rig mixerRig(mixer);
    ASSERT_NE(mixerRig.element, nullptr);
    EXPECT_EQ(mixerRig.Sent(), (std::vector<uint32_t>{I(0), R(1)}));
    CMatrixSummerType summer;
    summer.InitComponentInfo(0);
    summer.RequestResources(4, 0, 0);
    Rig summerRig(summer);
    ASSERT_NE(summerRig.element, nullptr);
    EXPECT_EQ(summerRig.Sent(), (std::vector<uint32_t>{I(0)}));
}

TEST(UtilityElements, ABlockIsNotSentBeforeItsMemoryExists)
{
    auto type = Gain(2);
    Rig rig(*type, /*allocate=*/false);
    rig.Route({0, 1}, {2, 3});
    EXPECT_TRUE(rig.Sent().empty());
    EXPECT_EQ(rig.host.descriptorCalls, 0) << "an unsized image with first word -1 asks for nothing";
}

// The length copied must be the smaller of the two sizes. The buffer is a 56-byte header with the
// words behind it, filled with 0xAB so that any word written past the image shows.
TEST(UtilityElements, ADescriptorLargerThanTheImageGetsOnlyWhatTheImageHolds)
{
    auto type = Gain(2);  // 7 words
    Rig rig(*type);
    rig.Route({0, 1}, {2, 3});
    // A host that answers with room for 1000 words, all marked.
    std::vector<uint8_t> descriptor(56 + 1000 * 4, 0xAB);
    // The answer is the address of the buffer itself, with the pointer to its words at byte 0 and
    // the count at byte 52, the layout the callback above also reads.
    rig.host.descriptorOverride = [&](intptr_t out) {
        uint8_t* words = descriptor.data() + 56;
        const uint32_t count = 1000;
        std::memcpy(descriptor.data(), &words, 8);
        std::memcpy(descriptor.data() + 52, &count, 4);
        uint8_t* d = descriptor.data();
        std::memcpy(reinterpret_cast<void*>(out), &d, sizeof d);
        return true;
    };
    rig.element->UpdateAlg();
    uint32_t first = 0, eighth = 0;
    std::memcpy(&first, descriptor.data() + 56, 4);
    // Word index 7 is the first one past the seven-word image, at byte 56 + 28 = 84.
    std::memcpy(&eighth, descriptor.data() + 56 + 7 * 4, 4);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(eighth, 0xABABABABu) << "nothing past the 7-word image was copied";
    // The override refers to the local buffer, which is destroyed before the rig, so it is removed
    // while both still exist.
    rig.host.descriptorOverride = nullptr;
}

// The element's record through the process code: input 0 at half, input 1
// at a quarter, into the chainer's outputs.
TEST(UtilityElements, TheGainBlockRendersThroughItsNativeFunction)
{
    auto type = Gain(2);
    Rig rig(*type);
    rig.Route({0, 1}, {2, 3});
    auto* gain = static_cast<CMatrixGainInstance*>(rig.element);
    gain->SetGain(0.5, 0);
    gain->SetGain(0.25, 1);
    gain->SetGain(9.0, 2);  // past the inputs: no change, no harm
    int32_t unused = 0;
    const SElementIOSummary* summary = rig.element->GetIOSummary(&unused);
    ASSERT_NE(summary, nullptr);
    // The address is copied into the record below and called when the block runs, so it must not
    // be null.
    ASSERT_NE(summary->ProcessFunction, 0u);
    mv::MPAPI_PROCESS_MEMORY::BUFFER_HEADER* records = mv::MPAPI_PROCESS_MEMORY::NewBuffer(100, 0, 0, 0, 17, nullptr);
    uint8_t* r = records->GetData();
    const auto& result = rig.element->GetProcessMemoryResult();
    // The record is laid out by hand at fixed byte offsets: the function address, five 8-byte
    // values from the memory result, then the input and output counts at 48 and 60. Words[8] is
    // skipped, so the indices do not run on evenly with the offsets.
    std::memcpy(r, &summary->ProcessFunction, 8);
    std::memcpy(r + 8, &result.Words[4], 8);
    std::memcpy(r + 16, &result.Words[5], 8);
    std::memcpy(r + 24, &result.Words[6], 8);
    std::memcpy(r + 32, &result.Words[7], 8);
    std::memcpy(r + 40, &result.Words[9], 8);
    std::memcpy(r + 48, &summary->NumInputs, 4);
    std::memcpy(r + 60, &summary->NumOutputs, 4);
    int32_t rc = 0;
    rig.host.side.AnswerSelector(pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(records), 0, 0, rc);
    // The buffer is freed before any block is rendered, so ProcessBlock must work from what the
    // process side took over when it answered the selector.
    mv::MPAPI_PROCESS_MEMORY::FreeBuffers(records);
    EXPECT_EQ(rig.host.side.GetStats().entries, 1u);

    std::vector<float> left(64), right(64), outL(64), outR(64);
    // Sine and cosine differ from the first sample, 0 against 1, so swapped channels or swapped
    // gains cannot pass. The first right output, for example, must be 0.25.
    for (size_t i = 0; i < 64; ++i) {
        left[i] = std::sin(0.1f * i);
        right[i] = std::cos(0.1f * i);
    }
    const float* in[] = {left.data(), right.data()};
    float* out[] = {outL.data(), outR.data()};
    rig.host.side.ProcessBlock(in, 2, out, 2, 64);
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_FLOAT_EQ(outL[i], 0.5f * left[i]);
        EXPECT_FLOAT_EQ(outR[i], 0.25f * right[i]);
    }
}

}  // namespace
