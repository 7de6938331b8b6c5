// The matrix, wrapped and NS variants of the hosted child element on real
// children of the family (ChildFull, ChildNS), bound through the chainer's
// callback object to the stand-in's process code and heard through it; and
// the wrapper function of the process code on hostile blocks.

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MCPageTable.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/MeterManager.h"
#include "slots/CMatrixPlugInElements.h"
#include "tests/RealTimeCheck.h"
#include "tests/loading/test_details_support.h"
#include "tests/slots/UtilityRig.h"

namespace {

using namespace details_test;
using utility_rig::ElementCallback;
using utility_rig::TestHost;
namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

// "Gain" state for a gain in dB (the family child's -24 .. 12 dB over 0 .. 1000).
double GainState(double dB) { return (dB + 24.0) / 36.0 * 1000.0; }

// A behaviour of the loaded copy of a child module.
void SetBehaviour(const fs::path& module, const char* key, const char* value)
{
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto set = reinterpret_cast<int32_t (*)(const char*, const char*)>(::dlsym(handle, "ChildTest_SetBehaviour"));
    ASSERT_NE(set, nullptr);
    set(key, value);
    ::dlclose(handle);
}

// One hosted element of a real type in a slot, its record in the chain of
// one process side; chainer inputs 0, 1, outputs 2, 3.
class Rig {
public:
    Rig(CChainerElementType& type, const std::vector<int32_t>& inputs, const std::vector<int32_t>& outputs)
    {
        m_element.reset(dynamic_cast<CPlugInInstanceInfo*>(type.CreateInstance(0, 0)));
        if (m_element == nullptr)
            return;
        auto* callback = new ElementCallback();
        callback->SetHostCallback(&TestHost::Callback, reinterpret_cast<int64_t>(&m_host));
        m_element->SetMemoryObject(callback);
        m_element->InitAlgToHardware(&TestHost::Callback, reinterpret_cast<int64_t>(&m_host), 48000, nullptr);
        m_ready = m_element->ReadChildFlags() == 0 && m_element->AllocateProcessMemory() == 0;
        m_slot.SetElement(m_element.get());
        for (uint32_t i = 0; i < inputs.size(); ++i)
            m_slot.SetInputChannel(i, static_cast<uint32_t>(inputs[i]));
        for (uint32_t i = 0; i < outputs.size(); ++i)
            m_slot.SetOutputChannel(i, static_cast<uint32_t>(outputs[i]));
        m_element->SetProcessActive(true);
    }
    ~Rig() { m_slot.SetElement(nullptr); }

    bool Ready() const { return m_element != nullptr && m_ready; }
    CPlugInInstanceInfo& Element() { return *m_element; }
    template <class T>
    T* As()
    {
        return dynamic_cast<T*>(m_element.get());
    }
    cPluginSlot& Slot() { return m_slot; }
    TestHost& Host() { return m_host; }

    // The element's record, filled as the chainer fills it, sent to the chain.
    const SElementIOSummary& Install()
    {
        int32_t unused = 0;
        m_summary = *m_element->GetIOSummary(&unused);
        auto* records = mv::MPAPI_PROCESS_MEMORY::NewBuffer(100, 0, 0, 0, 17, nullptr);
        uint8_t* r = records->GetData();
        const auto& result = m_element->GetProcessMemoryResult();
        std::memcpy(r, &m_summary.ProcessFunction, 8);
        std::memcpy(r + 8, &result.Words[4], 8);
        std::memcpy(r + 16, &result.Words[5], 8);
        std::memcpy(r + 24, &result.Words[6], 8);
        std::memcpy(r + 32, &result.Words[7], 8);
        std::memcpy(r + 40, &result.Words[9], 8);
        std::memcpy(r + 48, &m_summary.NumInputs, 4);
        std::memcpy(r + 52, &m_summary.NumSideChainInputs, 4);
        std::memcpy(r + 56, &m_summary.FirstInputChannel, 4);
        std::memcpy(r + 60, &m_summary.NumOutputs, 4);
        std::memcpy(r + 64, &m_summary.FirstOutputChannel, 4);
        int32_t rc = 0;
        m_host.side.AnswerSelector(pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(records), 0, 0, rc);
        mv::MPAPI_PROCESS_MEMORY::FreeBuffers(records);
        return m_summary;
    }
    // Left and right rendered through the chain in blocks of 64.
    void Render(const std::vector<float>& left, const std::vector<float>& right, std::vector<float>& outL,
                std::vector<float>& outR)
    {
        outL.assign(left.size(), 0.0f);
        outR.assign(left.size(), 0.0f);
        for (size_t at = 0; at < left.size(); at += 64) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(64, left.size() - at));
            const float* in[] = {left.data() + at, right.data() + at};
            float* out[] = {outL.data() + at, outR.data() + at};
            m_host.side.ProcessBlock(in, 2, out, 2, n);
        }
    }

private:
    TestHost m_host;
    cPluginSlot m_slot;
    std::unique_ptr<CPlugInInstanceInfo> m_element;
    SElementIOSummary m_summary;
    bool m_ready = false;
};

std::vector<float> Ramp(size_t n, float scale)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = scale * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    return v;
}

void ExpectScaled(const std::vector<float>& out, const std::vector<float>& in, float factor)
{
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i] * factor, 1e-5) << "frame " << i;
}

class MatrixPlugInElements : public RootsFixture {
protected:
    fs::path Install(const char* variant)
    {
        const fs::path module = m_plugins / (std::string(variant) + ".so");
        fs::copy_file(kChildren / (std::string(variant) + ".so"), module);
        fs::copy(kChildren / (std::string(variant) + ".res"), m_plugins / (std::string(variant) + ".res"),
                 fs::copy_options::recursive);
        return module;
    }
};

TEST_F(MatrixPlugInElements, TheWrappedTypeAddsTheWrappersWordsToTheChildsRequest)
{
    const fs::path module = Install("ChildFull");
    CMatrixWrapedPlugInType type;
    ASSERT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);
    // 2 in, 2 out: states + (2 - 1) + 3, coefficients 3 + (2 + 2 - 1) + 9.
    EXPECT_EQ(type.GetDSPResourcesReq().internalX, 4);
    EXPECT_EQ(type.GetDSPResourcesReq().internalY, 15);
    EXPECT_EQ(type.GetWrapperProcessFunc(), nullptr);
    CNSMatrixWrapedPlugInType ns(InfoOf(module));
    ASSERT_NE(ns.GetWrapperProcessFunc(), nullptr);
}

// A family child routed with its outputs crossed is wrapped: output j of the
// child reaches the channel listed for it, whatever the order, and the
// wrapper supplies the output meters the child lacks.
TEST_F(MatrixPlugInElements, AWrappedChildIsHeardOnItsListedChannelsAndMeteredByTheWrapper)
{
    const fs::path module = Install("ChildFull");
    CMatrixWrapedPlugInType type;
    ASSERT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);
    Rig rig(type, {0, 1}, {3, 2});
    ASSERT_TRUE(rig.Ready());
    auto* wrapped = rig.As<CMatrixWrapedPlugInInstance>();
    ASSERT_NE(wrapped, nullptr);
    ASSERT_EQ(rig.Element().SetControllerValue(0, GainState(-6.0206)), 0);
    const SElementIOSummary& summary = rig.Install();
    EXPECT_TRUE(wrapped->IsWrapperInUse());
    EXPECT_EQ(summary.ProcessFunction, reinterpret_cast<uint64_t>(pc::FindNativeProcessFunction("WrapperUtilityFunc")));
    EXPECT_EQ(summary.FirstOutputChannel, 0u);
    EXPECT_EQ(rig.Host().side.GetStats().entries, 1u);

    const std::vector<float> left = Ramp(512, 0.8f), right = Ramp(512, -0.4f);
    std::vector<float> outL, outR;
    rig.Render(left, right, outL, outR);
    ExpectScaled(outR, left, 0.5f);  // child output 0 -> chainer channel 3
    ExpectScaled(outL, right, 0.5f);

    // Two meters of the child, then one per output of the wrapper.
    EXPECT_TRUE(wrapped->HasOwnMeters());
    uint32_t meters = 0;
    EXPECT_EQ(rig.Element().GetNumMeters(&meters), 0);
    EXPECT_EQ(meters, 4u);
    ASSERT_EQ(rig.Element().MetersReadFromDSP(), 0);
    double level = 0.0;
    int32_t clip = 1;
    struct Case {
        uint32_t meter;
        double level;
        const char* name;
    };
    for (const Case& c : {Case{2, 0.4, "Left"}, Case{3, 0.2, "Right"}}) {
        SCOPED_TRACE(c.meter);
        ASSERT_EQ(rig.Element().MetersGetValue(c.meter, &level, &clip), 0);
        EXPECT_NEAR(level, c.level, 1e-3);
        EXPECT_EQ(clip, 0);
        mv::MorvaMeterInfo info;
        ASSERT_EQ(rig.Element().MetersGetInfo(c.meter, info), 0);
        EXPECT_EQ(info.m_kind, 1u);
        EXPECT_STREQ(info.m_name, c.name);
    }
    // Beyond the wrapper's meters: refused, the out-values untouched.
    level = 7.0;
    EXPECT_EQ(rig.Element().MetersGetValue(4, &level, &clip), -1);
    EXPECT_EQ(level, 7.0);
    mv::MorvaMeterInfo info;
    EXPECT_EQ(rig.Element().MetersGetInfo(4, info), -1);
}

// Channels in order and an output meter per output: no wrapper.
TEST_F(MatrixPlugInElements, AContiguousChildWithItsOwnOutputMetersRunsItsOwnFunction)
{
    const fs::path module = Install("ChildFull");
    CMatrixWrapedPlugInType type;
    ASSERT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);  // computed: the module stays loaded
    SetBehaviour(module, "meter_kind", "1");
    Rig rig(type, {0, 1}, {2, 3});
    ASSERT_TRUE(rig.Ready());
    auto* wrapped = rig.As<CMatrixWrapedPlugInInstance>();
    EXPECT_FALSE(wrapped->HasOwnMeters());
    const SElementIOSummary& summary = rig.Install();
    EXPECT_FALSE(wrapped->IsWrapperInUse());
    EXPECT_EQ(summary.ProcessFunction, reinterpret_cast<uint64_t>(rig.Element().LoadProcessFunction()));
    EXPECT_EQ(summary.FirstOutputChannel, 2u);
    uint32_t meters = 0;
    rig.Element().GetNumMeters(&meters);
    EXPECT_EQ(meters, 2u);
    SetBehaviour(module, "meter_kind", "");
}

// A child claiming 2^32 - 1 meters is asked about 1024 of them; the
// wrapper's meters follow those.
TEST_F(MatrixPlugInElements, AHugeMeterCountOfTheChildIsReadFor1024)
{
    const fs::path module = Install("ChildFull");
    CMatrixWrapedPlugInType type;
    ASSERT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);  // computed: the module stays loaded
    SetBehaviour(module, "count:Metr", "4294967295");
    Rig rig(type, {0, 1}, {2, 3});
    ASSERT_TRUE(rig.Ready());
    auto* wrapped = rig.As<CMatrixWrapedPlugInInstance>();
    EXPECT_EQ(wrapped->GetChildMeterCount(), 1024u);
    EXPECT_TRUE(wrapped->HasOwnMeters());
    uint32_t meters = 0;
    EXPECT_EQ(rig.Element().GetNumMeters(&meters), 0);
    EXPECT_EQ(meters, 1026u);
    double level = 7.0;
    int32_t clip = 0;
    EXPECT_EQ(rig.Element().MetersGetValue(1025, &level, &clip), 0);
    EXPECT_EQ(rig.Element().MetersGetValue(1026, &level, &clip), -1);
    SetBehaviour(module, "count:Metr", "");
}

// The NS child's process function and memory functions are the process
// code's NS programs, found in the code image the child hands over.
TEST_F(MatrixPlugInElements, AnNSChildIsHeardThroughItsNSProgram)
{
    const fs::path module = Install("ChildNS");
    CNSPlugInTypeInfo type;
    ASSERT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);
    Rig rig(type, {0, 1}, {2, 3});
    ASSERT_TRUE(rig.Ready());
    ASSERT_NE(rig.As<CNSPlugInInstanceInfo>(), nullptr);
    ASSERT_EQ(rig.Element().SetControllerValue(0, GainState(-6.0206)), 0);
    const SElementIOSummary& summary = rig.Install();
    const auto* image = reinterpret_cast<const uint8_t*>("MVNSCODENSGainMix");
    EXPECT_EQ(summary.ProcessFunction, reinterpret_cast<uint64_t>(pc::FindNSFunction(image, 18, "NSGainMix")));
    const std::vector<float> left = Ramp(256, 0.6f), right = Ramp(256, 0.3f);
    std::vector<float> outL, outR;
    rig.Render(left, right, outL, outR);
    ExpectScaled(outL, left, 0.5f);
    ExpectScaled(outR, right, 0.5f);

    rig.Element().AllocProcessMemory(0, 0, 0);
    rig.Element().DeallocProcessMemory(0, 0, 0);
    EXPECT_EQ(rig.Host().side.GetStats().nsMemoryCalls, 2u);
}

TEST_F(MatrixPlugInElements, AnNSWrappedChildFindsTheWrapperInTheHostsOwnCode)
{
    const fs::path module = Install("ChildNS");
    CNSMatrixWrapedPlugInType type(InfoOf(module));
    ASSERT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);
    Rig rig(type, {1, 0}, {2, 3});
    ASSERT_TRUE(rig.Ready());
    auto* ns = rig.As<CNSMatrixWrapedPlugInInstance>();
    ASSERT_NE(ns, nullptr);
    EXPECT_TRUE(ns->IsNSElement());
    ASSERT_EQ(rig.Element().SetControllerValue(0, GainState(-6.0206)), 0);
    rig.Install();
    EXPECT_TRUE(ns->IsWrapperInUse());
    const std::vector<float> left = Ramp(256, 0.6f), right = Ramp(256, -0.3f);
    std::vector<float> outL, outR;
    rig.Render(left, right, outL, outR);
    ExpectScaled(outL, right, 0.5f);  // child input 0 <- chainer channel 1
    ExpectScaled(outR, left, 0.5f);
}

// The wrapped family child and the NS wrapped child: across 1000 blocks the
// process thread allocates nothing, takes no lock and makes no system call.
TEST_F(MatrixPlugInElements, WrappedChildrenRunWithoutAllocationLockOrSystemCall)
{
    using namespace realtime_check;
    for (const char* variant : {"ChildFull", "ChildNS"}) {
        SCOPED_TRACE(variant);
        const fs::path module = Install(variant);
        const bool ns = std::string(variant) == "ChildNS";
        std::unique_ptr<CMatrixWrapedPlugInType> type = ns ? std::make_unique<CNSMatrixWrapedPlugInType>(InfoOf(module))
                                                           : std::make_unique<CMatrixWrapedPlugInType>();
        ASSERT_EQ(type->Init(InfoOf(module), nullptr, 0), 0);
        Rig rig(*type, {1, 0}, {3, 2});
        ASSERT_TRUE(rig.Ready());
        rig.Install();
        ASSERT_TRUE(rig.As<CMatrixWrapedPlugInInstance>()->IsWrapperInUse());
        pc::MCProcessSide* side = &rig.Host().side;
        ASSERT_EQ(side->GetStats().entries, 1u);
        ExpectCleanStereoBlocks(side);
        fs::remove(module);
        fs::remove_all(m_plugins / (std::string(variant) + ".res"));
    }
}

TEST(NSCodeImages, AFunctionIsFoundOnlyWhereTheImageNamesIt)
{
    struct Case {
        std::string image;
        const char* name;
        bool found;
    };
    const std::string tag = "MVNSCODE";
    const Case cases[] = {
        {tag + "NSGainMix", "NSGainMix", true},
        {tag + std::string("NSGainMix\0NSGainMix_Alloc", 25), "NSGainMix_Alloc", true},
        {tag + "NSGainMi", "NSGainMix", false},     // a shorter name is another
        {tag + "Unknown", "Unknown", false},        // named, but no such program
        {"XXNSCODENSGainMix", "NSGainMix", false},  // not an image
        {"", "WrapperUtilityFunc", true},           // the host's own code
        {"", "NSGainMix", false},                   // a child's program needs its image
        {tag + "WrapperUtilityFunc", "WrapperUtilityFunc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image + " / " + c.name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.image.data());
        // Every name of an image ends with its NUL; an empty block stays empty.
        const size_t size = c.image.empty() ? 0 : c.image.size() + 1;
        EXPECT_EQ(pc::FindNSFunction(bytes, size, c.name) != nullptr, c.found);
    }
    const std::string unended = tag + "NSGainMix";
    EXPECT_EQ(pc::FindNSFunction(reinterpret_cast<const uint8_t*>(unended.data()), unended.size(), "NSGainMix"),
              nullptr);
}

// The wrapper function on blocks of every shape: the child's function runs
// only for a block whose magic word, offsets, counts and channels hold.
struct SeenCall {
    int calls = 0;
    pc::MSProcessCall call;
};
SeenCall gSeen;
extern "C" void RecordingChild(const pc::MSProcessCall* call)
{
    ++gSeen.calls;
    gSeen.call = *call;
}

TEST(WrapperFunction, TheChildRunsOnlyForATrustedBlock)
{
    struct Case {
        const char* what;
        uint32_t magic;
        uint32_t offset;
        int32_t nIn, nSideChain, nOut;
        uint32_t channelOut;
        int64_t childStatesShift;  // words before the wrapper's block
        bool runs;
    };
    const Case cases[] = {
        {"trusted", pc::kWrapperMagic, 3, 2, 0, 2, 5, 2, true},
        {"no magic word", 0, 3, 2, 0, 2, 5, 2, false},
        {"offset past the coefficients", pc::kWrapperMagic, 40, 2, 0, 2, 5, 2, false},
        {"negative count", pc::kWrapperMagic, 3, -1, 0, 2, 5, 2, false},
        {"more side chains than inputs", pc::kWrapperMagic, 3, 2, 3, 2, 5, 2, false},
        {"lists past the words", pc::kWrapperMagic, 3, 30, 0, 30, 5, 2, false},
        {"channel outside the space", pc::kWrapperMagic, 3, 2, 0, 2, 99, 2, false},
        {"child states outside the owner", pc::kWrapperMagic, 3, 2, 0, 2, 5, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> samples(6 * 16, 0.5f);
        float* channels[6];
        for (int i = 0; i < 6; ++i)
            channels[i] = samples.data() + 16 * i;
        std::vector<uint32_t> coefs(3 + 12, 0u), states(2 + 4, 0u);  // child: 3 coefs, 2 states
        uint32_t* w = coefs.data() + 3;
        const auto function = reinterpret_cast<uint64_t>(&RecordingChild);
        const auto childStates = reinterpret_cast<uint64_t>(states.data() + 2 - c.childStatesShift);
        std::memcpy(w, &function, 8);
        std::memcpy(w + 2, &childStates, 8);
        w[4] = static_cast<uint32_t>(c.nIn);
        w[5] = static_cast<uint32_t>(c.nSideChain);
        w[6] = static_cast<uint32_t>(c.nOut);
        w[7] = 1;
        const uint32_t lists[] = {1, 0, c.channelOut, 4};
        std::memcpy(w + 8, lists, sizeof lists);
        states[2] = c.magic;
        states[3] = c.offset;
        pc::MSProcessCall call;
        call.channels = channels;
        call.numChannels = 6;
        call.frames = 16;
        call.coefs = coefs.data();
        call.numCoefs = static_cast<uint32_t>(coefs.size());
        call.states = states.data() + 2;
        call.numStates = 4;
        call.ownerStates = states.data();
        call.numOwnerStates = static_cast<uint32_t>(states.size());
        gSeen = {};
        reinterpret_cast<pc::ProcessFunction>(pc::FindNativeProcessFunction("WrapperUtilityFunc"))(&call);
        EXPECT_EQ(gSeen.calls, c.runs ? 1 : 0);
        if (!c.runs || gSeen.calls == 0)
            continue;
        // The child sees its own words and the listed channels in order.
        EXPECT_EQ(gSeen.call.numCoefs, 3u);
        EXPECT_EQ(gSeen.call.states, states.data());
        EXPECT_EQ(gSeen.call.numStates, 2u);
        EXPECT_EQ(gSeen.call.numChannels, 4u);
        EXPECT_EQ(gSeen.call.channels[0], channels[1]);
        EXPECT_EQ(gSeen.call.channels[2], channels[5]);
        EXPECT_EQ(gSeen.call.firstOutput, 2u);
        float level;
        std::memcpy(&level, &states[4], 4);
        EXPECT_FLOAT_EQ(level, 0.5f);  // the output meter of output 0
    }
}

// A slot holds its page table: the element binds it to its own child.
TEST_F(MatrixPlugInElements, ASlotsPageTableReachesItsHostedChild)
{
    const fs::path module = Install("ChildFull");
    RegisterHostedChildElement();
    CPlugInTypeInfo type;
    ASSERT_EQ(type.Init(InfoOf(module), nullptr, 0), 0);
    cPluginSlot empty;
    MCPcTLPage page;
    EXPECT_EQ(empty.UpdatePageTable(0, &page), CElementInstance::kNoPageTable);
    Rig rig(type, {0, 1}, {2, 3});
    ASSERT_TRUE(rig.Ready());
    MCPageTableForPluginProxy direct;
    direct.SetPluginProxy(rig.Element().GetInstanceProxy());
    MCPcTLPage expected;
    const int32_t rc = direct.GetPage(0, expected);
    EXPECT_NE(rc, CElementInstance::kNoPageTable);
    EXPECT_EQ(rig.Slot().UpdatePageTable(0, &page), rc);
    EXPECT_EQ(rig.Slot().UpdatePageTable(0, nullptr), -1);
}

}  // namespace
