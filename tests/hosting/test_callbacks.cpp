// The host callback protocol (DispatchSelector and MCCallBackCommon) and the
// chainer's callback answers, with a recording host, a chainer stand-in over
// a real framework algorithm, and one real child calling back.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MCCallbackNativeDynamicChainerCommon.h"
#include "hosting/MIChainerCallbackHost.h"
#include "hosting/NSLoadProcessFunctionThroughProxy.h"
#include "hosting_test_support.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// One call as RecordingHost saw it. The raw arguments are kept as they came, but the values behind
// them are copied while the call runs. The tests look at the record after Dispatch has returned,
// when an address made for the call may no longer hold anything.
struct HostCall {
    int32_t selector;
    int64_t refcon;
    intptr_t a1, a2, a3;
    // Values read behind the addresses while the call ran.
    double d1 = 0, d2 = 0;
    // Filled only for selector 92, as w1 is only for 109. In the records of other selectors a zero
    // means that nothing was read.
    int32_t i2 = 0;
    int64_t w1 = 0;
};

// The host callback is a plain function, so its record lives at namespace scope and outlasts a
// test. CallbackTest::SetUp empties it.
std::vector<HostCall> g_calls;
// SetUp makes this 77, which differs from both 0 and -1, so a test can tell the host's own answer
// from one that the dispatcher made.
int32_t g_host_answer = 0;

// Reads through an argument only for the selectors listed here, because the tests pass small plain
// numbers for others, and following those as addresses would crash. Null arguments are skipped and
// leave the field at zero.
int32_t RecordingHost(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    HostCall c{selector, refcon, a1, a2, a3};
    if ((selector == 16 || selector == 102 || selector == 106) && a2)
        std::memcpy(&c.d2, reinterpret_cast<void*>(a2), 8);
    if ((selector == 22 || selector == 23) && a1)
        std::memcpy(&c.d1, reinterpret_cast<void*>(a1), 8);
    if (selector == 23 && a2)
        std::memcpy(&c.d2, reinterpret_cast<void*>(a2), 8);
    if (selector == 92 && a2)
        std::memcpy(&c.i2, reinterpret_cast<void*>(a2), 4);
    if (selector == 109 && a1)
        std::memcpy(&c.w1, reinterpret_cast<void*>(a1), 8);
    // Selector 3 uses its third argument for output. The value needs more than 32 bits, so a copy
    // that went through an int32_t would not compare equal in the test.
    if (selector == 3 && a3)
        *reinterpret_cast<int64_t*>(a3) = 0x1234567890LL;
    g_calls.push_back(c);
    return g_host_answer;
}

// Puts RecordingHost behind an MCCallBackCommon and enters through DispatchSelector, as a child
// would. The child's refcon is the address of the callback object, while the host must see its own
// refcon, 555.
class CallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_host_answer = 77;
        callback.SetHostCallback(RecordingHost, 555);
    }
    int32_t Dispatch(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3)
    {
        return DispatchSelector(selector, reinterpret_cast<int64_t>(&callback), a1, a2, a3);
    }
    MCCallBackCommon callback;
};

// Each row holds the arguments as the child passes them, the arguments the host must receive, and
// the answer that goes back. For {17, big + 5} the host gets 5, since the upper half is dropped,
// and the child gets 0 although the host answered 77.
TEST_F(CallbackTest, SelectorsReachTheHostInTheirArgumentForms)
{
    struct Case {
        int32_t selector;
        intptr_t a1, a2, a3;
        intptr_t h1, h2, h3;  // as the host receives them
        int32_t toChild;
    };
    // Only bit 32 is set, so the low 32 bits are zero. That separates two ways of making a flag:
    // selector 24 gives 0 for it, having looked at the low half only, while 74 gives 1 from the
    // whole word. Selector 37 is stricter still, as 2 becomes 0 there. The shift needs a 64-bit
    // intptr_t.
    const intptr_t big = intptr_t{1} << 32;
    const Case cases[] = {
        {115, 1, 2, 3, 1, 2, 3, 77},  // beyond the table: unchanged, host's answer
        {-1, 1, 2, 3, 1, 2, 3, 77},
        {28, 4, 5, 6, 4, 5, 6, 77},  // a gap in the table
        {5, 9, 8, 7, 9, 0, 7, 0},
        {17, big + 5, 0, 0, 5, 0, 0, 0},  // i32: the low 32 bits, sign-extended
        {17, 0xFFFFFFFF, 0, 0, -1, 0, 0, 0},
        {51, 0xFFFFFFFF, 3, 0, 0xFFFFFFFF, 3, 0, 0},  // u32: zero-extended
        {24, 2, 0, 0, 1, 0, 0, 0},
        {24, big, 0, 0, 0, 0, 0, 0},
        {37, 2, 0, 0, 0, 0, 0, 0},
        {37, 1, 0, 0, 1, 0, 0, 0},
        {74, big, 0, 0, 1, 0, 0, 0},
        {64, 11, 22, 33, 11, 22, 22, 0},   // the third repeats the second
        {69, big + 6, 8, 9, 6, 8, 0, 77},  // the host's answer goes back
        {99, 1, 2, 3, 1, 2, 3, 0},
        {63, 1, 2, 3, 0, 2, 0, 0},
        {7, 1, 2, 3, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so that a size of one proves exactly one host call per dispatch.
        g_calls.clear();
        EXPECT_EQ(Dispatch(c.selector, c.a1, c.a2, c.a3), c.toChild) << c.selector;
        ASSERT_EQ(g_calls.size(), 1u) << c.selector;
        const HostCall& h = g_calls[0];
        EXPECT_EQ(h.selector, c.selector);
        EXPECT_EQ(h.refcon, 555);
        EXPECT_EQ(h.a1, c.h1) << c.selector;
        EXPECT_EQ(h.a2, c.h2) << c.selector;
        EXPECT_EQ(h.a3, c.h3) << c.selector;
    }
}

TEST_F(CallbackTest, ValuesBehindAddressesAreCopiedForTheHost)
{
    double d1 = 1.5, d2 = -2.25;
    int32_t i = -7;
    Dispatch(23, reinterpret_cast<intptr_t>(&d1), reinterpret_cast<intptr_t>(&d2), 0);
    Dispatch(109, reinterpret_cast<intptr_t>(&i), 0, 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].d1, 1.5);
    EXPECT_EQ(g_calls[0].d2, -2.25);
    // The host is handed the address of a copy, not of the child's own variable.
    EXPECT_NE(g_calls[0].a1, reinterpret_cast<intptr_t>(&d1));
    // The child passes the address of a 32-bit integer, yet the host reads eight bytes. The value
    // therefore has to be widened with its sign first, or the read would take in four bytes beyond
    // i.
    EXPECT_EQ(g_calls[1].w1, -7);

    int64_t word = 0;
    // The value written by the host comes through to the child's word, but the host's 77 does not:
    // the child is answered 0.
    EXPECT_EQ(Dispatch(3, 1, 2, reinterpret_cast<intptr_t>(&word)), 0);
    EXPECT_EQ(word, 0x1234567890LL);
}

// Converting NaN or a double outside the range of uint64_t is undefined in C++, so the limits must
// be applied first. 2.9 is cut to 2, -3.5 and NaN give 0, and 1e30, far above 2^64 (about 1.8e19),
// gives UINT64_MAX.
TEST_F(CallbackTest, Selector92ClampsItsDoubleBeforeTheConversion)
{
    struct Case {
        double x;
        uint64_t sent;
    };
    const Case cases[] = {{2.9, 2},
                          {-3.5, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0},
                          {1e30, UINT64_MAX},
                          {std::numeric_limits<double>::infinity(), UINT64_MAX}};
    for (const Case& c : cases) {
        g_calls.clear();
        double x = c.x;
        // The forms are swapped for this selector. The child's plain 5 reaches the host behind an
        // address, while the double behind the child's third argument arrives as an integer in a3
        // itself.
        EXPECT_EQ(Dispatch(92, 10, 5, reinterpret_cast<intptr_t>(&x)), 0);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].a1, 10);
        EXPECT_EQ(g_calls[0].i2, 5);
        // a3 is signed, so UINT64_MAX arrives as -1 and has to be cast back before comparing.
        EXPECT_EQ(static_cast<uint64_t>(g_calls[0].a3), c.sent) << c.x;
    }
}

TEST_F(CallbackTest, NullAddressesFromAChildAreRefused)
{
    // {selector, which argument is null}; the others point at a valid double.
    double d = 1.0;
    const intptr_t p = reinterpret_cast<intptr_t>(&d);
    struct Case {
        int32_t selector;
        intptr_t a1, a2, a3;
    };
    // Selector 23 has two rows because it takes two addresses and either one may be null. A
    // refusal is -1, and it must come before the host is called.
    const Case cases[] = {{3, 1, 2, 0},   {16, 1, 0, 0},  {22, 0, 0, 0},  {23, 0, p, 0},     {23, p, 0, 0},
                          {88, 0, 0, 0},  {92, 1, 2, 0},  {100, 0, 0, 0}, {102, 1, 0, 0},    {103, 0, 0, 0},
                          {105, 0, 0, 0}, {106, 1, 0, 3}, {109, 0, 0, 0}, {87, 121313, 0, 0}};
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(Dispatch(c.selector, c.a1, c.a2, c.a3), -1) << c.selector;
        EXPECT_TRUE(g_calls.empty()) << c.selector;
    }
    // The same rows must be refused without a host too, so the null check may not depend on one
    // being set.
    MCCallBackCommon hostless;
    for (const Case& c : cases)
        EXPECT_EQ(DispatchSelector(c.selector, reinterpret_cast<int64_t>(&hostless), c.a1, c.a2, c.a3), -1);
}

// Without a host, selectors 100, 103, 105, 88 and 3 write a default through the third argument,
// and each variable starts at another value so that the write shows. Selectors 50 and 200 have no
// default: they answer 0 and write nothing.
TEST(CallbackWithoutHost, TheDefaultsAreWrittenAndNothingElse)
{
    MCCallBackCommon callback;
    const int64_t refcon = reinterpret_cast<int64_t>(&callback);
    int32_t v = -9;
    bool flag = false;
    int64_t word = 5;
    EXPECT_EQ(DispatchSelector(100, refcon, 0, 0, reinterpret_cast<intptr_t>(&v)), 0);
    EXPECT_EQ(v, 11);
    EXPECT_EQ(DispatchSelector(103, refcon, 0, 0, reinterpret_cast<intptr_t>(&v)), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(DispatchSelector(105, refcon, 0, 0, reinterpret_cast<intptr_t>(&v)), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(DispatchSelector(88, refcon, 0, 0, reinterpret_cast<intptr_t>(&flag)), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(DispatchSelector(3, refcon, 1, 2, reinterpret_cast<intptr_t>(&word)), 0);
    EXPECT_EQ(word, 0);
    // Set again because selector 105 left 2 in it, and an untouched variable must be recognisable.
    v = -9;
    EXPECT_EQ(DispatchSelector(50, refcon, 0, 0, reinterpret_cast<intptr_t>(&v)), 0);
    EXPECT_EQ(v, -9);
    // The 3 is not a usable address, so this also shows that nothing is written through it.
    EXPECT_EQ(DispatchSelector(200, refcon, 1, 2, 3), 0);
}

// --- the chainer's answers ---

class TestAlgorithm : public cALGORITHM {
public:
    explicit TestAlgorithm(const MorvaComponentInfo& info) : cALGORITHM(info, nullptr) {}
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

// Handlers for window requests append their selector to handled, so a test can check which ones
// ran and in what order. The queries answer from alg or with fixed values.
class ChainerStandIn : public MIChainerCallbackHost {
public:
    explicit ChainerStandIn(const MorvaComponentInfo& info) : alg(info) {}
    cALGORITHM* GetChainerAlgorithm() override { return &alg; }
    MCNativeProcessFunc* GetNativeProcessFunctionSet() override { return nullptr; }
    bool IsChildCallbackHandlingEnabled() override { return true; }
    // Keeps the double as well, to show that the value behind the child's address arrives here and
    // not the address.
    void HandleChildNotifyHost16(int32_t, double w) override { handled.push_back(16), last_double = w; }
    void HandleChildNotifyHost17(int32_t) override { handled.push_back(17); }
    void HandleChildNotifyHost18(int32_t) override { handled.push_back(18); }
    // False declines the request, which sends selector 36 on to the host.
    bool HandleChildNotifyHost36(MCCallBackCommon*, int32_t, int32_t) override { return false; }
    void HandleChildNotifyHost43(int32_t) override { handled.push_back(43); }
    // Leaves no entry in handled, so 79 is absent from the list that the window test expects.
    int32_t HandleChildNotifyHost79(int32_t, int32_t, int64_t) override { return -25; }
    void HandleChildNotifyHost107(int64_t) override { handled.push_back(107); }
    void HandleChildPassEventToHost(int32_t, PluginViewManager::MCEventData*, int64_t) override
    {
        handled.push_back(80);
    }
    void HandleChildOpenGUIWindow(const char*, void*, CElementInstance*) override { handled.push_back(93); }
    void HandleChildCloseGUIWindow(const char*, CElementInstance*) override { handled.push_back(94); }
    void HandleChildNotifyHost97(int64_t, int64_t, CElementInstance*) override { handled.push_back(97); }
    void HandleChildSetGUIWindowTitle(const char*, const char*, CElementInstance*) override { handled.push_back(98); }
    bool IsPluginGUIDocked(CElementInstance* e) override { return e == docked; }
    // Answers id 121313 itself with 2. Any other id goes on through the algorithm as selector 87,
    // with id and arg as the first two arguments and the answer's address as the third.
    int32_t HandleChildHostCall(int64_t id, int64_t arg, CElementInstance*, int32_t* answer) override
    {
        if (id == 121313) {
            *answer = 2;
            return 0;
        }
        return alg.CallHost(87, static_cast<intptr_t>(id), static_cast<intptr_t>(arg),
                            reinterpret_cast<intptr_t>(answer));
    }
    int32_t CallHostSelector37(bool v, int64_t) override { return alg.CallHost(37, v ? 1 : 0); }
    void RefreshFloatingWindows(int64_t, int64_t, MCCallBackCommon*) override { handled.push_back(52); }
    void ForwardToDelegate(int64_t v) override { delegated = v; }

    TestAlgorithm alg;
    std::vector<int32_t> handled;
    double last_double = 0;
    int64_t delegated = 0;
    CElementInstance* docked = nullptr;
};

// Repeats the setup with a chainer between child and host. The algorithm and the callback object
// get the same recording host, so a call passed on by either one lands in g_calls.
class ChainerCallbackTest : public CallbackTest {
protected:
    void SetUp() override
    {
        // Needed first, since these tests also rely on the emptied record and the answer 77.
        CallbackTest::SetUp();
        MorvaComponentInfo info;
        info.SetPluginName("Corvane3 Chainer Long Name");
        info.m_type_code = MCFourCC("raPI");
        info.m_component_code = MCFourCC("QHLS");
        chainer = std::make_unique<ChainerStandIn>(info);
        chainer->alg.SetExecCallBack(RecordingHost, 555);
        chainer->alg.SetSampleRate(44100);
        // Not a real object, only a value to compare. It must equal the context set below, or the
        // docked query would answer false.
        chainer->docked = reinterpret_cast<CElementInstance*>(0x40);
        object.SetChainerAlg(chainer.get());
        object.SetChainerContext(0x40);
        object.SetHostCallback(RecordingHost, 555);
    }
    // Hides the method of the base fixture, which would dispatch to the plain callback object
    // instead.
    int32_t Dispatch(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3)
    {
        return DispatchSelector(selector, reinterpret_cast<int64_t>(&object), a1, a2, a3);
    }
    // Declared before object and so destroyed after it, because object is given a bare pointer to
    // the chainer.
    std::unique_ptr<ChainerStandIn> chainer;
    MCCallbackNativeDynamicChainerCommon object;
};

// Each answer is written through the third argument, and the host must not be called at all.
TEST_F(ChainerCallbackTest, QueriesAboutTheAlgorithmAreAnsweredWithTheChainersData)
{
    int32_t rate = 0;
    uint32_t type = 0, subType = 0;
    bool docked = false, native = false;
    MCFixedString<15> shortName("preset");
    EXPECT_EQ(Dispatch(50, 0, 0, reinterpret_cast<intptr_t>(&rate)), 0);
    EXPECT_EQ(Dispatch(47, 0, 0, reinterpret_cast<intptr_t>(&type)), 0);
    EXPECT_EQ(Dispatch(46, 0, 0, reinterpret_cast<intptr_t>(&subType)), 0);
    EXPECT_EQ(Dispatch(86, 0, 0, reinterpret_cast<intptr_t>(&docked)), 0);
    EXPECT_EQ(Dispatch(44, 0, 0, reinterpret_cast<intptr_t>(&native)), 0);
    // A null address is accepted here with 0, unlike the selectors that refuse one with -1.
    EXPECT_EQ(Dispatch(44, 0, 0, 0), 0);
    // The plugin name set in SetUp has 26 characters and the child's string holds 15, so the
    // answer has to be cut. The checks want a full string that is a prefix of the algorithm's
    // name.
    EXPECT_EQ(Dispatch(48, 0, 0, reinterpret_cast<intptr_t>(&shortName)), 0);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(type, MCFourCC("raPI").Code());
    EXPECT_EQ(subType, MCFourCC("QHLS").Code());
    EXPECT_TRUE(docked);
    EXPECT_EQ(native, chainer->alg.IsNative());
    EXPECT_EQ(shortName.Length(), 15u);
    EXPECT_TRUE(chainer->alg.GetAlgName().StartsWith(shortName.c_str()));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ChainerCallbackTest, WindowRequestsEndInTheChainerAndTheRestGoesOn)
{
    // Every selector gets the address of a real double as its second argument, because 16 reads a
    // value there. 78 and 79 also answer 0 but leave no entry in handled.
    for (int32_t s : {16, 17, 18, 43, 52, 78, 79, 80, 93, 94, 97, 98, 107}) {
        double d = 0.5;
        EXPECT_EQ(Dispatch(s, 1, reinterpret_cast<intptr_t>(&d), 0), 0) << s;
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(chainer->handled, (std::vector<int32_t>{16, 17, 18, 43, 52, 80, 93, 94, 97, 98, 107}));
    EXPECT_EQ(chainer->last_double, 0.5);

    Dispatch(108, 9, 0, 0);
    EXPECT_EQ(chainer->delegated, 9);

    Dispatch(36, 1, 2, 0);  // declined by the chainer: the shell gets it
    // Selector 5 reaches the host as selector 40. The word at index 4, here 7, becomes the first
    // argument, followed by the record's address and the child's third argument.
    int64_t record[5] = {0, 0, 0, 0, 7};
    Dispatch(5, reinterpret_cast<intptr_t>(record), 0, 33);
    Dispatch(5, 0, 0, 33);  // no record: nothing sent
    int32_t presetLoad = 0;
    Dispatch(87, 121313, 0, reinterpret_cast<intptr_t>(&presetLoad));
    // The recording host writes nothing for 87, so presetLoad still holds the 2 that the chainer
    // gave for id 121313.
    Dispatch(87, 1, 4, reinterpret_cast<intptr_t>(&presetLoad));
    // The three come from 36, from the first 5 and from the second 87. The null record and id
    // 121313 add none.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].selector, 36);
    EXPECT_EQ(g_calls[1].selector, 40);
    EXPECT_EQ(g_calls[1].a1, 7);
    EXPECT_EQ(g_calls[1].a2, reinterpret_cast<intptr_t>(record));
    EXPECT_EQ(g_calls[1].a3, 33);
    EXPECT_EQ(presetLoad, 2);
    EXPECT_EQ(g_calls[2].selector, 87);
    EXPECT_EQ(g_calls[2].a1, 1);
    EXPECT_EQ(g_calls[2].a2, 4);
}

// Selector 61 asks the host twice, with 64 and then 65. The recording host returns 77 but supplies
// no data, so the three bytes already in the object must survive.
TEST_F(ChainerCallbackTest, NSCodeIsLeftAloneWhenTheShellDoesNotAnswer)
{
    Utils::MCStMemObj code("abc", 3);
    EXPECT_EQ(Dispatch(61, 0, 0, reinterpret_cast<intptr_t>(&code)), 0);
    EXPECT_EQ(code.Size(), 3u);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].selector, 64);
    EXPECT_EQ(g_calls[1].selector, 65);
}

TEST_F(ChainerCallbackTest, ARealChildCallsBackThroughItsProxy)
{
    hosting_test::OpenedChild child(hosting_test::ChildPath("ChildFull"));
    ASSERT_EQ(child.create_rc, 0);
    // Hands the child the dispatcher and the address of object. From here on its host calls take
    // the same way as Dispatch above.
    ASSERT_EQ(child.proxy.InitAlgToHardware(DispatchSelector, reinterpret_cast<int64_t>(&object), 44100), 0);
    // A test export of the child that makes one host call. The host's answer comes back through
    // the last pointer, apart from the function's own return code.
    auto callHost = child.module->Sym<int32_t(PluginInstance*, int32_t, intptr_t, intptr_t, intptr_t, int32_t*)>(
        "ChildTest_CallHost");
    ASSERT_NE(callHost, nullptr);
    int32_t rate = 0, hostResult = -5;
    ASSERT_EQ(callHost(child.proxy.GetInstanceRecord(), 50, 0, 0, reinterpret_cast<intptr_t>(&rate), &hostResult), 0);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(hostResult, 0);
    // Drops whatever start-up and the first call recorded, so that the count below belongs to
    // selector 300 alone.
    g_calls.clear();
    ASSERT_EQ(callHost(child.proxy.GetInstanceRecord(), 300, 1, 2, 3, &hostResult), 0);
    EXPECT_EQ(hostResult, 77);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].selector, 300);
}

// --- process functions through a proxy ---

class NSHost : public MCCallBackCommon {
public:
    int32_t QueryNSLoadMode(void*, int32_t* mode) override
    {
        // Returns 0 in both cases. Leaving mode unwritten is how this host gives no answer.
        if (answer_mode)
            *mode = mode_value;
        return 0;
    }
    int32_t LoadFunctionThroughProxy(void* proxy, int64_t* result) override
    {
        auto* p = static_cast<MCPluginInstanceProxy*>(proxy);
        size_t size = 0;
        size_rc = p->GetNSProcessSize(kProcessorX86, kOSLinux, &size);
        seen_size = size;
        name_rc = p->GetPluginInfo_MCFixedString(MCFourCC("sPFN"), name, 0);
        other_rc = p->GetPluginInfo_MCFixedString(MCFourCC("sPTP"), name_other, 0);
        if (write_result)
            *result = 0xABC;
        return 0;
    }
    int32_t SendDataBlock(Utils::MCStMemObj*, const char*, int64_t*) override
    {
        ++sent_blocks;
        return 0;
    }

    bool answer_mode = true;
    int32_t mode_value = 1;
    bool write_result = true;
    // The three codes start at values other than those expected from a proxy load, so a callback
    // that never ran cannot pass. A name_rc still at -1 shows that the proxy was not used.
    int32_t size_rc = 0, name_rc = -1, other_rc = 0, sent_blocks = 0;
    size_t seen_size = 0;
    MCFixedString<63> name{"unchanged"}, name_other;
};

TEST(NSLoadThroughProxy, TheStackProxyServesTheNameAndTheCodeSize)
{
    MorvaComponentInfo info;
    NSHost host;
    EXPECT_EQ(LoadNSProcessFunctionThroughProxyByName("Child_Alloc", info, host), 0xABC);
    // The size query answers 9999 and leaves a size of 0, while the name is served normally. Of
    // the two string keys only sPFN is known; sPTP gives -25.
    EXPECT_EQ(host.size_rc, 9999);
    EXPECT_EQ(host.seen_size, 0u);
    EXPECT_EQ(host.name_rc, 0);
    EXPECT_EQ(host.name, "Child_Alloc");
    EXPECT_EQ(host.other_rc, -25);

    // A null name is served as an empty string with code 0, and the initial text "unchanged"
    // proves the write. This host supplies no result, so the load returns 0.
    NSHost nameless;
    nameless.write_result = false;
    EXPECT_EQ(LoadNSProcessFunctionThroughProxyByName(nullptr, info, nameless), 0);
    EXPECT_EQ(nameless.name_rc, 0);
    EXPECT_TRUE(nameless.name.IsEmpty());

    NSHost silent;  // no mode answered: the code and name go directly
    silent.answer_mode = false;
    EXPECT_EQ(LoadNSProcessFunctionThroughProxyByName("F", info, silent), 0);
    EXPECT_EQ(silent.sent_blocks, 1);
    EXPECT_EQ(silent.name_rc, -1);
}

}  // namespace
