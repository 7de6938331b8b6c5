// cALGORITHM: controls and setups, process buffers, the process semaphore,
// meters, plug-in values and information, the GUI registry and the host
// callback.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PluginInstance.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;
using MPAPI_PROCESS_MEMORY::BUFFER_HEADER;
using EEvent = MPAPI_PROCESS_MEMORY::MSBufferJournalEntry::EEvent;

namespace {

// Controls: 0 linear dB with units, 1 toggle with names, 2 logarithmic Hz.
// Every control change answers one coefficient buffer holding the index.
class TestAlg : public cALGORITHM {
public:
    // Sets up one parameter of each scale. The tests rely on the order of the AddParam calls,
    // because a control is addressed by its position.
    TestAlg() : cALGORITHM(MorvaComponentInfo{}, nullptr)
    {
        sCONTROL_PARAM gain;
        gain.m_name = "Gain";
        gain.m_units = "dB";
        // The state runs from 0 to 1000 over this range, and real-world values snap to steps of
        // 0.5.
        gain.SetScaleLin(-60.0, 12.0, 0.5);
        AddParam(gain);
        sCONTROL_PARAM mode;
        mode.m_name = "Mode";
        // A toggle with three positions uses the position itself, 0 to 2, as its state, and the
        // names below are indexed by it.
        mode.SetScaleToggle(3);
        mode.m_state_names = {"Off", "On", "Auto"};
        mode.m_display_function = "DisplayRealWorldString";
        // The default is given as a real-world value, here the position named "On".
        mode.m_default_real = 1.0;
        AddParam(mode);
        sCONTROL_PARAM freq;
        freq.m_name = "Freq";
        freq.SetScaleLog(20.0, 20000.0);
        freq.m_default_real = 1000.0;
        AddParam(freq);
    }

    // Indices passed to ControlChangedSelf in the order of the calls, so a test can see which
    // changes were run and that a refused one was not.
    std::vector<size_t> m_changed;
    // The result BuildSlotLayout will give, which lets a test make FinishCreate fail.
    int32_t m_layout_result = 0;

protected:
    // Answers each change with one buffer that identifies its control twice: the offset is the
    // index and the only data word is the index plus 100. The buffer is handed on to the caller,
    // which has to send and free it.
    BUFFER_HEADER* ControlChangedSelf(size_t index) override
    {
        m_changed.push_back(index);
        BUFFER_HEADER* b = NewBuffer(1, 7, 1, static_cast<uint32_t>(index), 1, nullptr);
        // NewBuffer can answer null, which is passed on as an empty chain.
        if (b != nullptr) {
            const uint32_t word = static_cast<uint32_t>(index) + 100;
            std::memcpy(b->GetData(), &word, sizeof word);
        }
        return b;
    }
    int32_t BuildSlotLayout() override { return m_layout_result; }
};

// One conversion in each direction. The way back starts from the computed state, so back differs
// from real where the value was snapped or clamped.
struct Conversion {
    size_t param;
    double real;
    double state;  // expected
    double back;   // real-world value read back from the state
};

// On the linear scale -24 lies 36 dB above -60 in a range of 72, which gives the state 500. On the
// logarithmic scale the middle is the geometric mean of 20 and 20000, about 632.46 Hz. A NaN ends
// at the lowest value instead of spreading into the state.
TEST(AlgorithmParams, RealWorldAndStateConvertBothWays)
{
    TestAlg alg;
    const std::vector<Conversion> cases = {
        {0, -60.0, 0.0, -60.0},
        {0, 12.0, 1000.0, 12.0},
        {0, -24.0, 500.0, -24.0},
        {0, -23.8, 500.0, -24.0},  // snapped to the 0.5 step
        {0, 40.0, 1000.0, 12.0},   // clamped
        {0, NAN, 0.0, -60.0},
        {1, 2.0, 2.0, 2.0},
        {1, 1.4, 1.0, 1.0},
        {1, 9.0, 2.0, 2.0},
        {2, 20.0, 0.0, 20.0},
        {2, std::sqrt(20.0 * 20000.0), 500.0, std::sqrt(20.0 * 20000.0)},
        {2, 20000.0, 1000.0, 20000.0},
    };
    for (const Conversion& c : cases) {
        const double state = alg.RealWorldToState(c.param, c.real);
        EXPECT_NEAR(state, c.state, 1e-9) << c.param << " " << c.real;
        EXPECT_NEAR(alg.StateToRealWorld(c.param, state), c.back, 1e-9) << c.param << " " << c.real;
    }
    // Ranges that can't be converted are refused: one without width, a logarithmic one that starts
    // at zero and a toggle without positions.
    EXPECT_FALSE(MCParam_Base().SetScaleLin(1.0, 1.0));
    EXPECT_FALSE(MCParam_Base().SetScaleLog(0.0, 10.0));
    EXPECT_FALSE(MCParam_Base().SetScaleToggle(0));
    EXPECT_DOUBLE_EQ(alg.GetParamRealWorld(1), 1.0) << "default";
    // An index past the last parameter reads as 0.0 and raises no error.
    EXPECT_DOUBLE_EQ(alg.GetParamRealWorld(99), 0.0);
}

// Each parameter has one value per setup, and reads and updates go to the active one. Setup A gets
// -12 and setup B gets 6, and switching back must bring out -12 again.
TEST(AlgorithmParams, SetupsKeepTheirOwnValues)
{
    TestAlg alg;
    // The update returns a chain of buffers that belongs to the caller, so it is passed straight
    // on to be sent and freed.
    alg.SendAndFreeBuffers(alg.UpdateParamRealWorld(0, -12.0), 0, true);
    ASSERT_EQ(alg.ChangeActiveSetup(kSetupB), 0);
    EXPECT_EQ(alg.GetPassiveSetup(), kSetupA);
    EXPECT_DOUBLE_EQ(alg.GetParamRealWorld(0), 0.0) << "setup B still has the default";
    alg.SendAndFreeBuffers(alg.UpdateParamRealWorld(0, 6.0), 0, true);
    ASSERT_EQ(alg.ChangeActiveSetup(kSetupA), 0);
    EXPECT_DOUBLE_EQ(alg.GetParamRealWorld(0), -12.0);

    // A setup number other than the two known ones is refused and leaves the active setup alone.
    EXPECT_EQ(alg.ChangeActiveSetup(-1), cALGORITHM::kBadArgument);
    EXPECT_EQ(alg.ChangeActiveSetup(2), cALGORITHM::kBadArgument);
    EXPECT_EQ(alg.GetActiveSetup(), kSetupA);

    // Clears the flag for setup B first, so that finding it set afterwards proves that CopySetup
    // marked the parameter as changed.
    alg.ClearParamChanged(0, kSetupB);
    // Copies from the active setup A to the passive setup B, where -12 replaces the 6 set earlier.
    alg.CopySetup();
    EXPECT_TRUE(alg.IsParamChanged(0, kSetupB));
    ASSERT_EQ(alg.ChangeActiveSetup(kSetupB), 0);
    EXPECT_DOUBLE_EQ(alg.GetParamRealWorld(0), -12.0);
    EXPECT_DOUBLE_EQ(alg.GetParamState(0), alg.RealWorldToState(0, -12.0));
}

// One call does the whole work here: it stores the state, runs ControlChangedSelf, sends the
// buffer that it answers and frees it.
TEST(AlgorithmParams, SetControllerValueRunsTheChangeAndSendsItsBuffers)
{
    TestAlg alg;
    // The count covers buffers beyond this algorithm, so the test compares against the value at
    // the start and not against zero.
    const int64_t live = MPAPI_PROCESS_MEMORY::GetLiveBufferCount();
    EXPECT_EQ(alg.SetControllerValue(2, 250.0), 0);
    EXPECT_EQ(alg.m_changed, std::vector<size_t>{2});
    // SetControllerValue takes a state, not a value in Hz, so 250 is read back unchanged from the
    // state.
    EXPECT_NEAR(alg.GetParamState(2), 250.0, 1e-9);
    EXPECT_TRUE(alg.IsParamChanged(2, kSetupA));

    const auto entries = alg.GetBufferJournal().Entries();
    // The single buffer leaves three entries, in the order of its life: made, sent, freed.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].m_event, EEvent::kNew);
    EXPECT_EQ(entries[1].m_event, EEvent::kSent);
    EXPECT_EQ(entries[2].m_event, EEvent::kFreed);
    uint32_t word = 0;
    ASSERT_EQ(entries[1].m_bytes.size(), 4u);
    // The journal keeps its own bytes, so the data can still be read after the buffer is gone. The
    // word is 2 + 100 for control 2.
    std::memcpy(&word, entries[1].m_bytes.data(), 4);
    EXPECT_EQ(word, 102u);
    EXPECT_EQ(MPAPI_PROCESS_MEMORY::GetLiveBufferCount(), live);

    EXPECT_EQ(alg.SetControllerValue(3, 1.0), cALGORITHM::kParamOutOfRange);
    EXPECT_EQ(alg.SetControllerValue(0, NAN), cALGORITHM::kBadArgument);
    // Neither of the refused calls reached ControlChangedSelf.
    EXPECT_EQ(alg.m_changed.size(), 1u);
    double state = -5.0;
    EXPECT_EQ(alg.GetControlState(-1, state), cALGORITHM::kParamOutOfRange);
    // On failure the output keeps the value it had before the call.
    EXPECT_EQ(state, -5.0);
}

// Covers both directions between states and texts. Going to text, a stored value string comes
// first, then the display function of the parameter.
TEST(AlgorithmParams, ValueTextsAndTextsToStates)
{
    TestAlg alg;
    MCFixedString<127> text;
    EXPECT_EQ(alg.GetParamValueString(1, text), 0);
    EXPECT_STREQ(text.c_str(), "On");
    EXPECT_EQ(alg.TranslateController(1, 2.0, text), 0);
    EXPECT_STREQ(text.c_str(), "Auto");
    // State 500 is the middle of the gain range, -24, and the units are added after the number.
    EXPECT_EQ(alg.TranslateParam(0, 500.0, text), 0);
    EXPECT_STREQ(text.c_str(), "-24.00 dB");

    // The gain parameter names no display function of its own and uses the one under this name, so
    // registering it changes the gain text from here on.
    alg.RegisterDisplayFunction("DisplayRealWorldValue",
                                [](const sCONTROL_PARAM& p, double real, MCFixedStringBase& out) {
                                    out << p.m_name << "=" << static_cast<int>(real);
                                });
    EXPECT_EQ(alg.TranslateParam(0, 1000.0, text), 0);
    EXPECT_STREQ(text.c_str(), "Gain=12");
    // The text kept for setup A now wins over the function registered above.
    alg.GetParam(0)->SetValueString(kSetupA, "kept");
    EXPECT_EQ(alg.GetParamValueString(0, text), 0);
    EXPECT_STREQ(text.c_str(), "kept");
    EXPECT_EQ(alg.GetParamValueString(9, text), cALGORITHM::kParamOutOfRange);
    // A failed call clears the text, so the "kept" from the previous call is gone.
    EXPECT_TRUE(text.IsEmpty());

    // Each case starts with the state -1, which no valid text gives, so an expected -1 means that
    // the output was not touched.
    struct FromText {
        int32_t control;
        const char* text;
        int32_t result;
        double state;
    };
    const std::vector<FromText> cases = {
        {1, "Auto", 0, 2.0},
        {0, "-24", 0, 500.0},
        {0, "-24 dB", 0, 500.0},
        {0, "-24 Hz", cALGORITHM::kBadArgument, -1.0},
        {0, "loud", cALGORITHM::kBadArgument, -1.0},
        {0, "", cALGORITHM::kBadArgument, -1.0},
        {0, nullptr, cALGORITHM::kBadArgument, -1.0},
        {-1, "1", cALGORITHM::kParamOutOfRange, -1.0},
    };
    // Units after the number are accepted only if they are the parameter's own: "-24 dB" gives 500
    // like "-24", while "-24 Hz" is refused.
    for (const FromText& c : cases) {
        double state = -1.0;
        EXPECT_EQ(alg.TranslateTextToControlState(c.control, c.text, state, "Primary"), c.result)
            << (c.text ? c.text : "null");
        EXPECT_DOUBLE_EQ(state, c.state) << (c.text ? c.text : "null");
    }

    char name[6];
    // The filling makes it visible that the two bytes after "Gain" are written as zeros.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(alg.GetControlNameOfLength(0, 6, name), 0);
    EXPECT_EQ(std::string(name, 6), std::string("Gain\0\0", 6));
    EXPECT_EQ(alg.GetControlNameOfLength(0, 2, name), 0);
    // The second call writes only "Ga"; the "i" is left from the first call. A terminator after
    // two characters would have overwritten it.
    EXPECT_EQ(std::string(name, 3), "Gai") << "not terminated when the name fills the buffer";
}

// Follows three buffers from creation through one chain to their release, using the journal and
// the live count to show that each is sent once and freed once.
TEST(ProcessBuffers, MakeChainSendAndFree)
{
    TestAlg alg;
    const int64_t live = MPAPI_PROCESS_MEMORY::GetLiveBufferCount();
    // A buffer of zero words and one above the largest size both give null, and neither appears in
    // the journal counts below.
    EXPECT_EQ(alg.NewBuffer(1, 1, 1, 0, 0, nullptr), nullptr);
    EXPECT_EQ(alg.NewBuffer(1, 1, 1, 0, MPAPI_PROCESS_MEMORY::kMaxBufferWords + 1, nullptr), nullptr);

    BUFFER_HEADER* a = alg.NewBuffer(100, 3, 0, 8, 2, nullptr);
    BUFFER_HEADER* b = alg.NewBuffer(1, 3, 1, 0, 5, nullptr);
    BUFFER_HEADER* c = alg.NewBuffer(0, 3, 0, 16, 1, nullptr);
    ASSERT_TRUE(a && b && c);
    // Sizes are given in 32-bit words, so five words make 20 bytes, and new data starts as zeros.
    EXPECT_EQ(std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetByteSize()), std::vector<uint8_t>(20, 0));
    EXPECT_EQ(cALGORITHM::ChainBufs(nullptr, nullptr), nullptr);
    EXPECT_EQ(cALGORITHM::ChainBufs(nullptr, a), a);
    // Null on either side returns the other chain, so a caller can build a chain without a special
    // case for its first buffer.
    BUFFER_HEADER* chain = cALGORITHM::ChainBufs(cALGORITHM::ChainBufs(a, nullptr), b);
    chain = cALGORITHM::ChainBufs(chain, c);
    chain = cALGORITHM::ChainBufs(chain, b);  // already inside: no loop
    EXPECT_EQ(MPAPI_PROCESS_MEMORY::CountBuffers(chain), 3u);
    EXPECT_EQ(MPAPI_PROCESS_MEMORY::GetLiveBufferCount(), live + 3);

    alg.SendAndFreeBuffers(chain, 0, true);
    // An empty chain is allowed and adds nothing to the journal.
    alg.SendAndFreeBuffers(nullptr, 0, true);
    EXPECT_EQ(MPAPI_PROCESS_MEMORY::GetLiveBufferCount(), live);
    const auto& journal = alg.GetBufferJournal();
    EXPECT_EQ(journal.Count(EEvent::kNew), 3u);
    EXPECT_EQ(journal.Count(EEvent::kSent), 3u);
    EXPECT_EQ(journal.Count(EEvent::kFreed), 3u);
    const auto entries = journal.Entries();
    // Entries 0 to 2 are the three creations, so 3 to 5 are the sends in chain order: a with
    // offset 8, b with five words and c with offset 16.
    EXPECT_EQ(entries[3].m_kind, 100);
    EXPECT_EQ(entries[3].m_offset, 8u);
    EXPECT_EQ(entries[4].m_count, 5u);
    EXPECT_EQ(entries[5].m_offset, 16u);
}

// Unlike SetControllerValue, this call sends nothing. The caller owns the returned chain and has
// to pass it to SendAndFreeBuffers, or the buffer stays alive.
TEST(ProcessBuffers, UpdateParamStateHandsTheChainToTheCaller)
{
    TestAlg alg;
    BUFFER_HEADER* chain = alg.UpdateParamState(0, 1000.0, false);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(alg.GetBufferJournal().Count(EEvent::kSent), 0u);
    EXPECT_EQ(alg.UpdateParamState(42, 1.0, false), nullptr);
    alg.SendAndFreeBuffers(chain, 0, true);
}

// The thread that holds the semaphore may obtain it again, but it must release it as often.
// Another thread can neither obtain nor release it meanwhile.
TEST(ProcessSemaphore, ReentrantAndDeafToOtherThreads)
{
    TestAlg alg;
    mvThread::ThreadMutexInited* sem = alg.GetProcessSemaphoreIDPtr();
    ASSERT_EQ(sem, alg.GetProcessSemaphoreIDPtr());
    ASSERT_EQ(sem->obtain(), 0);
    ASSERT_EQ(sem->obtain(), 0);
    // Both start with the opposite of what is expected, so the checks fail if the thread never
    // sets them.
    int32_t foreignRelease = 0;
    bool foreignTry = true;
    // The join makes it valid to read the two local variables right afterwards.
    std::thread([&] {
        foreignRelease = sem->release();
        foreignTry = sem->tryobtain();
    }).join();
    EXPECT_LT(foreignRelease, 0);
    EXPECT_FALSE(foreignTry) << "still held by this thread";
    EXPECT_EQ(sem->release(), 0);
    EXPECT_EQ(sem->release(), 0);
    std::thread([&] {
        foreignTry = sem->tryobtain();
        // Only the thread that obtained the semaphore can release it, so this has to happen inside
        // the thread.
        if (foreignTry)
            sem->release();
    }).join();
    EXPECT_TRUE(foreignTry);
}

// A clip flag is set when a value goes over the meter's level and stays set when later values are
// lower. Only ResetClip clears it, and only for the meter named.
TEST(Meters, ValuesAndClipFlags)
{
    TestAlg alg;
    MCMeterManager& meters = alg.GetMeterManager();
    const uint32_t left = meters.AddMeter("Left", 0);
    // The last argument is the clip level, so this meter clips above 0.5 while the left one uses
    // the default level.
    const uint32_t right = meters.AddMeter("Right", 1, 0, 0.5);
    EXPECT_EQ(meters.SetMeterValue(left, 0.25), 0);
    EXPECT_EQ(meters.SetMeterValue(right, 0.5), 0);
    double value = 0.0;
    // Neither 0 nor 1, so the first check shows that the flag was written.
    int32_t clip = -1;
    EXPECT_EQ(meters.GetMeterValue(left, &value, &clip), 0);
    EXPECT_DOUBLE_EQ(value, 0.25);
    EXPECT_EQ(clip, 0);
    // The value pointer may be null when only the flag is wanted.
    EXPECT_EQ(meters.GetMeterValue(right, nullptr, &clip), 0);
    EXPECT_EQ(clip, 0) << "exactly the clip level is not over";
    EXPECT_EQ(meters.SetMeterValue(right, 0.5001), 0);
    EXPECT_EQ(meters.SetMeterValue(left, 1.0001), 0);
    // The low value comes after the one that clipped, so the flag read next can't come from the
    // current value.
    EXPECT_EQ(meters.SetMeterValue(left, 0.1), 0);
    EXPECT_EQ(meters.GetMeterValue(left, &value, &clip), 0);
    EXPECT_EQ(clip, 1) << "the clip flag stays until reset";
    EXPECT_EQ(meters.ResetClip(left), 0);
    EXPECT_EQ(meters.GetMeterValue(left, nullptr, &clip), 0);
    EXPECT_EQ(clip, 0);
    // The right meter still has its flag, since the reset was for the left one.
    EXPECT_EQ(meters.GetMeterValue(right, nullptr, &clip), 0);
    EXPECT_EQ(clip, 1);

    MorvaMeterInfo info;
    EXPECT_EQ(meters.GetMeterInfo(right, info), 0);
    EXPECT_STREQ(info.m_name, "Right");
    EXPECT_EQ(info.m_channel, 1u);
    // The two meters have the numbers 0 and 1, so 2 is the first that is not valid.
    EXPECT_EQ(meters.GetMeterValue(2, &value, &clip), MCMeterManager::kBadMeter);
    EXPECT_EQ(meters.SetMeterValue(0, NAN), MCMeterManager::kBadArgument);
    EXPECT_EQ(meters.ResetClip(9), MCMeterManager::kBadMeter);
}

// Values are stored under a text key and converted on reading where the stored one fits the
// requested type. Scalar reads fall back to the caller's default; text and binary reads report an
// error code instead.
TEST(PluginValues, TypedValuesByKey)
{
    TestAlg alg;
    // The default is true, so the answer can only come from the argument.
    EXPECT_TRUE(alg.GetPluginValue_bool("missing", true));
    EXPECT_EQ(alg.SetPluginValue_bool("NotifyPresetLoadedToHost", false), 0);
    EXPECT_FALSE(alg.GetPluginValue_bool("NotifyPresetLoadedToHost", true));
    EXPECT_EQ(alg.SetPluginValue_int32_t("count", -3), 0);
    EXPECT_EQ(alg.GetPluginValue_int32_t("count", 0), -3);
    // The key was stored as an integer, and reading it as a double converts it.
    EXPECT_DOUBLE_EQ(alg.GetPluginValue_double("count", 0.0), -3.0);
    EXPECT_EQ(alg.SetPluginValue_uint64_t("big", UINT64_MAX), 0);
    EXPECT_EQ(alg.GetPluginValue_int32_t("big", 7), 7) << "out of range gives the default";
    EXPECT_EQ(alg.SetPluginValue_c_str(nullptr, "x"), cALGORITHM::kBadArgument);
    EXPECT_EQ(alg.SetPluginValue_c_str("k", nullptr), cALGORITHM::kBadArgument);

    EXPECT_EQ(alg.SetPluginValueStr("name", "Corvane"), 0);
    // The target holds three characters, and a longer text is cut without an error.
    MCFixedString<3> cut;
    EXPECT_EQ(alg.GetPluginValueStr("name", cut), 0);
    EXPECT_STREQ(cut.c_str(), "Cor");
    EXPECT_EQ(alg.GetPluginValueStr("count", cut), cALGORITHM::kBadArgument) << "not a text";

    // The zeros inside the data show that the length comes from the size argument and not from a
    // terminator.
    const uint8_t blob[5] = {0, 1, 2, 0, 4};
    EXPECT_EQ(alg.SetPluginValueBinary("blob", blob, sizeof blob), 0);
    uint8_t out[8] = {};
    EXPECT_EQ(alg.GetPluginValueBinary("blob", out, sizeof out), 0);
    EXPECT_EQ(std::memcmp(out, blob, sizeof blob), 0);
    uint8_t small[4] = {9, 9, 9, 9};
    // Five bytes don't fit into four. Binary data is refused as a whole and not cut as a text is.
    EXPECT_EQ(alg.GetPluginValueBinary("blob", small, sizeof small), cALGORITHM::kBadArgument);
    EXPECT_EQ(small[0], 9) << "nothing written into a buffer that is too small";
    EXPECT_EQ(alg.GetPluginValueBinary("missing", out, sizeof out), cALGORITHM::kBadArgument);
}

// The free functions look up the algorithm in the instance for each call, so the same call fails
// before one is attached and works afterwards. A selector that the algorithm doesn't answer gives
// kNotOffered, which differs from the error for a bad argument.
TEST(PluginInfo, FreeFunctionsReachTheAlgorithm)
{
    PluginInstance instance;
    int32_t i = 0;
    EXPECT_EQ(GetPluginInfo_int32_t(instance, MCFourCC("cont"), i, 0), cALGORITHM::kBadArgument);

    auto* alg = new TestAlg;
    instance.m_algorithm = alg;
    alg->GetMeterManager().AddMeter("L");
    uint32_t u = 0;
    // The answer is the number of controls, which is three for TestAlg.
    EXPECT_EQ(GetPluginInfo_uint32_t(instance, MCFourCC("cont"), u, 0), 0);
    EXPECT_EQ(u, 3u);
    EXPECT_EQ(GetPluginInfo_uint32_t(instance, MCFourCC("Metr"), u, 0), 0);
    EXPECT_EQ(u, 1u);
    const char* name = "Freq";
    // For this selector the last argument is not a number but the address of a name, passed as an
    // integer; the answer is the index of the control with that name.
    EXPECT_EQ(GetPluginInfo_int32_t(instance, MCFourCC("IfrN"), i, reinterpret_cast<intptr_t>(name)), 0);
    EXPECT_EQ(i, 2);
    // Here 0 means a null name, which is refused.
    EXPECT_EQ(GetPluginInfo_int32_t(instance, MCFourCC("IfrN"), i, 0), cALGORITHM::kBadArgument);

    EXPECT_EQ(SetPluginInfo_c_str(instance, MCFourCC("stxt"), "status", 4), 0);
    MCFixedString<31> text;
    EXPECT_EQ(GetPluginInfo_MCFixedString(instance, MCFourCC("stxt"), text, 4), 0);
    EXPECT_STREQ(text.c_str(), "status");
    // The text was stored for index 4 only, so the neighbouring index has none.
    EXPECT_EQ(GetPluginInfo_MCFixedString(instance, MCFourCC("stxt"), text, 5), cALGORITHM::kNotOffered);
    EXPECT_EQ(SetPluginInfo_bool(instance, MCFourCC("selc"), true, 0), 0);
    bool b = false;
    EXPECT_EQ(GetPluginInfo_bool(instance, MCFourCC("selc"), b, 0), 0);
    EXPECT_TRUE(b);
    double d = 0.0;
    EXPECT_EQ(GetPluginInfo_double(instance, MCFourCC("prwv"), d, 0), cALGORITHM::kNotOffered);
    EXPECT_EQ(GetPluginInfo_struct(instance, MCFourCC("grda"), &d, 0), cALGORITHM::kNotOffered);
    delete alg;
}

// Counts destructor calls across all CountedGUI objects, the only trace left once a GUI has been
// deleted.
int gGuisDestroyed = 0;
class CountedGUI : public CStandardGUI_X {
public:
    explicit CountedGUI(const char* name) : CStandardGUI_X(nullptr, name) {}
    ~CountedGUI() override { ++gGuisDestroyed; }
};

// The registry owns what it is given: a GUI is destroyed when it is replaced, disposed of by name
// or still present at the end of the algorithm. The running count goes 0, 1, 3, 4, 5 along these
// steps.
TEST(GUIRegistry, OwnsItsGUIsByName)
{
    gGuisDestroyed = 0;
    {
        // Lives in an inner block so that its destructor has run before the last check.
        TestAlg alg;
        EXPECT_EQ(alg.GetGUIPtr("Primary"), nullptr);
        EXPECT_EQ(alg.GetGUIPtr(nullptr), nullptr);
        auto* first = new CountedGUI("Primary");
        alg.SetGUIPointer("Primary", first);
        EXPECT_EQ(alg.GetGUIPtr("Primary"), first);
        alg.SetGUIPointer("Primary", first);  // same object again: kept
        EXPECT_EQ(gGuisDestroyed, 0);
        auto* second = new CountedGUI("Primary");
        alg.SetGUIPointer("Primary", second);
        EXPECT_EQ(gGuisDestroyed, 1) << "the replaced GUI is destroyed";
        alg.SetGUIPointer("Secondary", new CountedGUI("Secondary"));
        alg.SetGUIPointer("Third", new CountedGUI("Third"));
        // Removes the two GUIs under other names and leaves "Primary" in place.
        EXPECT_EQ(alg.DisposeAdditionalGUIs(), 0);
        EXPECT_EQ(gGuisDestroyed, 3);
        EXPECT_EQ(alg.GetGUINames(), std::vector<std::string>{"Primary"});
        // An unknown name is ignored: the count rises only by the one for the next call.
        alg.DisposeGuiAndRemoveFromMap("nothing");
        alg.DisposeGuiAndRemoveFromMap("Primary");
        EXPECT_EQ(gGuisDestroyed, 4);
        EXPECT_EQ(alg.GetGUIPtr("Primary"), nullptr);
        alg.SetGUIPointer("Primary", new CountedGUI("Primary"));
    }
    EXPECT_EQ(gGuisDestroyed, 5) << "the algorithm destroys what it still holds";
}

// Packs the arguments into one number at different decimal places. Selector 35 with refcon 4 and
// the arguments 1, 2 and 3 gives 35415, so the test can tell that the stored refcon was passed
// along.
int32_t RecordingCallback(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    return static_cast<int32_t>(selector * 1000 + refcon * 100 + a1 * 10 + a2 + a3);
}

TEST(AlgorithmBase, HostCallbackAndDefaults)
{
    TestAlg alg;
    EXPECT_EQ(alg.CallHost(35, 1, 2, 3), 0) << "no callback yet";
    alg.SetExecCallBack(RecordingCallback, 4);
    EXPECT_EQ(alg.GetExecRefCon(), 4);
    EXPECT_EQ(alg.CallHost(35, 1, 2, 3), 35000 + 400 + 10 + 2 + 3);

    EXPECT_FALSE(alg.IsLinkGroupsEnabled());
    MCLinkGroups* groups = alg.CreateLinkGroups();
    ASSERT_NE(groups, nullptr);
    // The groups are made for the parameters present at that moment, three here. Creating them
    // does not switch them on; that takes the separate call below.
    EXPECT_EQ(groups->GetNumParams(), 3u);
    EXPECT_FALSE(alg.IsLinkGroupsEnabled());
    alg.SetLinkGroupsEnabled(true);
    EXPECT_TRUE(alg.IsLinkGroupsEnabled());
    EXPECT_TRUE(alg.GetInternalPresetsName().IsEmpty());
    EXPECT_FALSE(alg.IsPendingFlagMarked());
    alg.MarkPendingFlag();
    EXPECT_TRUE(alg.IsPendingFlagMarked());
    EXPECT_EQ(alg.CreateAdditionalGUIs(), 0);
    alg.SetNumOfSideChainChannels(2);
    EXPECT_EQ(alg.GetNumOfSideChainChannels(), 2u);
    EXPECT_EQ(alg.GetNSProcessSize(kProcessorX86, kOSLinux), 0u);

    // A rate of zero is refused.
    EXPECT_EQ(alg.ChangeSampleRate(0), cALGORITHM::kBadArgument);
    EXPECT_EQ(alg.ChangeSampleRate(96000), 0);
    EXPECT_EQ(alg.GetSampleRate(), 96000u);

    alg.SetNumCoefs(4);
    ASSERT_NE(alg.GetPointerToCoef(kSetupB, 3), nullptr);
    // With four coefficients the valid indices are 0 to 3, and both a wrong index and a wrong
    // setup give null.
    EXPECT_EQ(alg.GetPointerToCoef(kSetupB, 4), nullptr);
    EXPECT_EQ(alg.GetPointerToCoef(2, 0), nullptr);
    // Each setup has its own storage, so writing a coefficient for one doesn't touch the other.
    EXPECT_NE(alg.GetPointerToCoef(kSetupA, 0), alg.GetPointerToCoef(kSetupB, 0));

    // FinishCreate passes on the result of BuildSlotLayout, and a failed attempt doesn't prevent a
    // later one from succeeding.
    alg.m_layout_result = -7;
    EXPECT_EQ(alg.FinishCreate(), -7);
    alg.m_layout_result = 0;
    EXPECT_EQ(alg.FinishCreate(), 0);
    alg.Dispose();
    // Dispose may be called again, and the destructor still runs after it at the end of the test.
    alg.Dispose();
}

}  // namespace
