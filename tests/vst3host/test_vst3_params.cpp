// Parameters of a hosted plug-in in steps, its bypass parameter and the
// edits that come back from it, against the SDK test plug-in.

#include <atomic>
#include <cmath>
#include <thread>

#include "vst3_test_support.h"

using namespace vst3_test;
using namespace Steinberg;

namespace {

// Parameter indexes of the gain, in its controller's order.
enum { kGain = 0, kBypass = 1, kMode = 2, kBypass2 = 3, kEcho = 4, kBroken = 5 };

mvVSTKit::MCControlDescription Describe(mvVSTKit::MCVSTPlugin* plugin, int32_t index)
{
    mvVSTKit::MCControlDescription d;
    d.m_index = index;
    mvVSTKit::FillParamInfo(plugin, d);
    return d;
}

double Normalized(mvVSTKit::MCVSTPlugin* plugin, Vst::ParamID id)
{
    return plugin->GetController()->getParamNormalized(id);
}

// A controller whose own start differs from its processor's shows what the
// processor plays from the moment the plug-in is made.
TEST(VST3Params, ANewPluginsControllerShowsWhatItsProcessorPlays)
{
    mvVSTKit::MCVSTPluginPtr plugin(mvVSTKit::CreatePlugin(GainRecord("MorvaGainStaleController")));
    ASSERT_TRUE(plugin);
    const auto gain = Describe(plugin.get(), kGain);
    EXPECT_DOUBLE_EQ(gain.m_current_steps, 500.0) << "the processor's 0.5, not the controller's own 0.05";
    EXPECT_DOUBLE_EQ(gain.m_default_steps, 50.0) << "the controller's default stays its own";
}

TEST(VST3Params, StepCountsBecomeValuesAndStates)
{
    PreparedGain gain;
    ASSERT_TRUE(gain.plugin);
    auto* p = gain.plugin.get();
    EXPECT_EQ(mvVSTKit::GetParamCount(p), 6);

    const auto continuous = Describe(p, kGain);
    EXPECT_EQ(continuous.m_num_values, 1001);
    EXPECT_EQ(continuous.m_num_states, 0);
    EXPECT_DOUBLE_EQ(continuous.m_default_steps, 500.0);
    EXPECT_STREQ(continuous.m_name.c_str(), "Gain");
    EXPECT_STREQ(continuous.m_short_name.c_str(), "Gn");
    EXPECT_STREQ(continuous.m_units.c_str(), "x2");
    EXPECT_TRUE(continuous.m_automatable);
    mvVSTKit::SetParamValue(p, kGain, 500);
    EXPECT_DOUBLE_EQ(Normalized(p, kMorvaGainParam), 0.5);
    mvVSTKit::SetParamValue(p, kGain, 250);
    EXPECT_DOUBLE_EQ(Normalized(p, kMorvaGainParam), 0.25);

    // Steps beyond the range reach neither side beyond 0..1; no number reaches nothing.
    gain.FillInputs(1.0f, 1.0f);
    mvVSTKit::SetParamValue(p, kGain, 1e9);
    EXPECT_DOUBLE_EQ(Normalized(p, kMorvaGainParam), 1.0);
    mvVSTKit::SetParamValue(p, kGain, std::nan(""));
    gain.Run(64);
    EXPECT_DOUBLE_EQ(Probe()->gain_point_value, 1.0);
    mvVSTKit::SetParamValue(p, kGain, -5);
    gain.Run(64);
    EXPECT_DOUBLE_EQ(Probe()->gain_point_value, 0.0);
    mvVSTKit::SetParamValue(p, kGain, 250);

    const auto stepped = Describe(p, kMode);
    EXPECT_EQ(stepped.m_num_values, 4);
    EXPECT_EQ(stepped.m_num_states, 4);
    mvVSTKit::SetParamValue(p, kMode, 2);
    EXPECT_DOUBLE_EQ(Normalized(p, kMorvaModeParam), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(Describe(p, kMode).m_current_steps, 2.0);

    mvMorvaV14_0_83_84::MCFixedString<63> text;
    mvVSTKit::GetParamValueText(p, kGain, 1000, text);
    EXPECT_STREQ(text.c_str(), "1.0000");
    double steps = -1;
    EXPECT_EQ(mvVSTKit::TextToParamValue(p, kGain, "0.75", steps), 1);
    EXPECT_DOUBLE_EQ(steps, 750.0);
}

TEST(VST3Params, ANegativeStepCountIsRefusedByEveryMember)
{
    PreparedGain gain;
    ASSERT_TRUE(gain.plugin);
    auto* p = gain.plugin.get();
    const double before = Normalized(p, kMorvaBrokenParam);
    const auto d = Describe(p, kBroken);
    EXPECT_EQ(d.m_num_values, 0);
    EXPECT_TRUE(d.m_name.IsEmpty());
    EXPECT_EQ(p->ParamIndexOfId(kMorvaBrokenParam), -1);
    mvVSTKit::SetParamValue(p, kBroken, 1);
    EXPECT_EQ(Normalized(p, kMorvaBrokenParam), before);
    double steps = 3.0;
    EXPECT_EQ(mvVSTKit::TextToParamValue(p, kBroken, "0.5", steps), 0);
    EXPECT_EQ(steps, 3.0);
    // Out of range indexes likewise.
    EXPECT_EQ(Describe(p, 6).m_num_values, 0);
    EXPECT_EQ(Describe(p, -1).m_num_values, 0);
}

TEST(VST3Params, TheFirstBypassParameterIsTakenAndFollowsTheBypass)
{
    PreparedGain gain;
    ASSERT_TRUE(gain.plugin);
    auto* p = gain.plugin.get();
    mvVSTKit::SetBypass(p, true);  // before the parameter is known: only stored
    EXPECT_EQ(p->GetBypassParamIndex(), -1);
    EXPECT_EQ(Normalized(p, kMorvaBypassParam), 0.0);

    gain.DescribeAll();
    EXPECT_EQ(p->GetBypassParamIndex(), kBypass);  // "Bypass 2" is ignored
    EXPECT_EQ(Normalized(p, kMorvaBypassParam), 1.0);
    EXPECT_EQ(Normalized(p, kMorvaBypass2Param), 0.0);

    mvVSTKit::SetBypass(p, false);
    EXPECT_EQ(Normalized(p, kMorvaBypassParam), 0.0);
    EXPECT_EQ(gain.callback.Count(87), 0);  // the kit's own changes are no news
}

TEST(VST3Params, ThePluginsOwnEditsAreAcceptedAndReported)
{
    PreparedGain gain;
    ASSERT_TRUE(gain.plugin);
    auto* p = gain.plugin.get();
    gain.DescribeAll();
    mvVSTKit::SetAutomationRefCon(p, kGain, 41);
    mvVSTKit::SetAutomationRefCon(p, kMode, 42);
    gain.callback.calls.clear();

    EXPECT_EQ(PluginEdit(kMorvaGainParam, 0.25), kResultOk);
    ASSERT_EQ(gain.callback.calls.size(), 3u);
    EXPECT_EQ(gain.callback.calls[0].selector, 17);
    EXPECT_EQ(gain.callback.calls[0].a, 41);
    EXPECT_EQ(gain.callback.calls[1].selector, 16);
    EXPECT_DOUBLE_EQ(gain.callback.calls[1].value, 250.0);
    EXPECT_EQ(gain.callback.calls[2].selector, 18);

    gain.callback.calls.clear();
    EXPECT_EQ(PluginEdit(kMorvaModeParam, 0.4), kResultOk);
    ASSERT_EQ(gain.callback.Count(16), 1);
    EXPECT_DOUBLE_EQ(gain.callback.calls[1].value, 1.0);  // 1.2 steps, rounded

    // The plug-in moving its own bypass is news; an edit without a refcon is not.
    gain.callback.calls.clear();
    EXPECT_EQ(PluginEdit(kMorvaBypassParam, 1.0), kResultOk);
    ASSERT_EQ(gain.callback.Count(87), 1);
    EXPECT_EQ(gain.callback.calls.back().a, 121336);
    EXPECT_EQ(gain.callback.Count(16), 0);
    // An id the controller does not list still answers as taken.
    EXPECT_EQ(PluginEdit(999, 0.5), kResultOk);
}

TEST(VST3Params, ARestartForLatencyIsTakenAndOthersAreNot)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    EXPECT_EQ(PluginRestart(Vst::kLatencyChanged), kResultOk);
    ASSERT_EQ(gain.callback.Count(43), 1);  // -1 at first, 0 now
    EXPECT_EQ(gain.callback.calls.back().a, 0);
    EXPECT_EQ(PluginRestart(Vst::kLatencyChanged), kResultOk);
    EXPECT_EQ(gain.callback.Count(43), 1);  // unchanged: no news
    EXPECT_EQ(PluginRestart(Vst::kParamValuesChanged), kNotImplemented);
}

// A restart asked for on another thread waits for the main thread's idle; one
// asked for on the main thread while blocks run never meets a block.
TEST(VST3Params, ARestartRunsOnTheMainThreadAndNeverDuringABlock)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    gain.FillInputs(0.25f, 0.25f);
    std::thread([] { EXPECT_EQ(PluginRestart(Vst::kLatencyChanged), kResultOk); }).join();
    EXPECT_EQ(gain.callback.Count(43), 0) << "not on the plug-in's thread";
    EXPECT_TRUE(gain.plugin->IsRestartPending());
    EXPECT_EQ(mvVSTKit::Idle(gain.plugin.get()), 0);
    EXPECT_EQ(gain.callback.Count(43), 1);
    EXPECT_FALSE(gain.plugin->IsRestartPending());

    MorvaVST3Probe* probe = Probe();
    ASSERT_NE(probe, nullptr);
    probe->blocks_while_stopped = 0;
    std::atomic<bool> stop{false};
    std::thread process([&] {
        while (!stop.load())
            gain.Run(64);
    });
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(PluginRestart(Vst::kLatencyChanged), kResultOk);
    stop.store(true);
    process.join();
    EXPECT_EQ(probe->blocks_while_stopped, 0) << "a block ran while the restart had processing off";
    gain.Run(64);
    EXPECT_FLOAT_EQ(gain.samples[2][63], 0.25f) << "still playing after the restarts";
}

}  // namespace
