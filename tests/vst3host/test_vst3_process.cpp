// Audio through a hosted plug-in by the kit's own process path, on real
// float buffers: gain, bypass, layouts, long blocks, parameter queues,
// events and the transport.

#include <cmath>
#include <string_view>
#include <thread>

#include "platform/morvalib/cALGORITHM.h"
#include "vst3_test_support.h"
#include "vst3host/MCVSTAudioProcessor.h"
#include "vst3host/MCVSTParamsList.h"

using namespace vst3_test;

namespace {

// Sends float buffers through hosted plug-ins and compares the output samples, and the counters
// the test plug-in keeps in its probe, with worked values. PreparedGain makes and prepares the
// plug-in; its prepare_rc has to be 0 before blocks are run. Channels 0 and 1 are the inputs and 2
// and 3 the outputs, unless SetIndices maps them otherwise. Parameter edits and MIDI events are
// handed over between blocks and take effect in the next Run, while changes made by the processor
// return to the controller through Idle. kGain is a parameter index, not an id, and its 1000 steps
// cover factors from 0 to 2.
enum { kGain = 0 };

// Describing a parameter also lets the plug-in object find its bypass parameter, which the JUCE
// test relies on when it loops over the indexes. An index that is refused leaves m_num_values at
// 0.
mvVSTKit::MCControlDescription Describe(mvVSTKit::MCVSTPlugin* plugin, int32_t index)
{
    mvVSTKit::MCControlDescription d;
    d.m_index = index;
    mvVSTKit::FillParamInfo(plugin, d);
    return d;
}

// Compares the first `frames` samples with a tolerance of 1e-6; the channel must hold at least
// that many.
void ExpectChannel(const std::vector<float>& channel, int frames, float expected, const char* what)
{
    for (int s = 0; s < frames; ++s)
        if (std::fabs(channel[static_cast<size_t>(s)] - expected) > 1e-6f) {
            ADD_FAILURE() << what << ": sample " << s << " is " << channel[static_cast<size_t>(s)] << ", not "
                          << expected;
            // One report is enough: a wrong gain would otherwise add a failure for each of 256
            // samples.
            return;
        }
}

mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent Midi(uint8_t status, uint8_t d1, uint8_t d2)
{
    mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent e;
    e.m_bytes[0] = status;
    e.m_bytes[1] = d1;
    e.m_bytes[2] = d2;
    // Three bytes also for channel pressure, which carries its value in the first data byte; the
    // caller passes 0 for the second.
    e.m_length = 3;
    return e;
}

TEST(VST3Process, TheGainIsHeardAndItsBypassParameterBypassesIt)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    // Different values left and right, so swapped or doubled channels would show.
    gain.FillInputs(0.5f, -0.25f);
    ASSERT_EQ(gain.Run(256), 0);
    ExpectChannel(gain.samples[2], 256, 0.5f, "unity by default, left");
    ExpectChannel(gain.samples[3], 256, -0.25f, "unity by default, right");

    // Makes the bypass parameter known. Without this the SetBypass below would make the kit copy
    // the input itself, as in the next test.
    gain.DescribeAll();
    // 250 of 1000 steps is 0.25 normalized, and twice that is the factor 0.5, so an input of 0.5
    // leaves as 0.25.
    mvVSTKit::SetParamValue(gain.plugin.get(), kGain, 250);  // factor 0.5
    gain.Run(256);
    ExpectChannel(gain.samples[2], 256, 0.25f, "gain 0.5, left");
    ExpectChannel(gain.samples[3], 256, -0.125f, "gain 0.5, right");

    MorvaVST3Probe* probe = Probe();
    const int blocks = probe->blocks;
    mvVSTKit::SetBypass(gain.plugin.get(), true);  // through the plug-in's bypass parameter
    // This entry answers with the number of frames, where Run answers 0.
    EXPECT_EQ(gain.RunAsElement(256), 256);
    // The block count rises although the sound is bypassed: the plug-in still runs and does the
    // bypass itself.
    EXPECT_EQ(probe->blocks, blocks + 1);
    ExpectChannel(gain.samples[2], 256, 0.5f, "bypassed by the plug-in, left");
    ExpectChannel(gain.samples[3], 256, -0.25f, "bypassed by the plug-in, right");
}

TEST(VST3Process, WithoutAKnownBypassParameterTheKitBypassesByCopying)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    gain.FillInputs(0.5f, -0.25f);
    mvVSTKit::SetParamValue(gain.plugin.get(), kGain, 250);
    // No parameter has been described yet, so the bypass is just stored in the kit, which then
    // copies input to output without calling the plug-in. The gain of 0.5 set above must not be
    // heard.
    mvVSTKit::SetBypass(gain.plugin.get(), true);
    MorvaVST3Probe* probe = Probe();
    const int blocks = probe->blocks;
    gain.Run(256);
    EXPECT_EQ(probe->blocks, blocks);
    ExpectChannel(gain.samples[2], 256, 0.5f, "copied, left");
    ExpectChannel(gain.samples[3], 256, -0.25f, "copied, right");

    // A mono slot: both outputs take its one input.
    gain.SetIndices({0}, {2, 3});
    // The right output held -0.25 from the stereo run, so 0.5 there shows that input 0 was copied
    // to it.
    gain.Run(256, 1, 2);
    ExpectChannel(gain.samples[3], 256, 0.5f, "copied from the one input");
}

TEST(VST3Process, AStereoPluginInAMonoSlotGetsTheMonoInputOnBothChannels)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    // The second input is silent, so a right output of 0.5 can come just from the one mapped
    // input.
    gain.FillInputs(0.5f, 0.0f);
    gain.SetIndices({0}, {2, 3});
    gain.Run(256, 1, 2);
    ExpectChannel(gain.samples[2], 256, 0.5f, "left");
    ExpectChannel(gain.samples[3], 256, 0.5f, "right");
}

TEST(VST3Process, ASlotWithoutInputsFeedsNothingAndReadsNoInput)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    gain.FillInputs(0.5f, 0.5f);
    // The old 9.0 would remain if the output were not written, and the 0.5 in the input buffers
    // would be heard if they were read by mistake.
    gain.samples[2].assign(PreparedGain::kFrames, 9.0f);
    gain.SetIndices({}, {2, 3});
    gain.Run(256, 0, 2);
    ExpectChannel(gain.samples[2], 256, 0.0f, "processed silence");
    mvVSTKit::SetBypass(gain.plugin.get(), true);
    // Filled again because the run before left silence, which would hide a bypass that writes
    // nothing.
    gain.samples[2].assign(PreparedGain::kFrames, 9.0f);
    gain.Run(256, 0, 2);
    ExpectChannel(gain.samples[2], 256, 0.0f, "bypassed without inputs");
}

TEST(VST3Process, ABlockLongerThanThePluginsBuffersIsProcessedWhole)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    mvVSTKit::SetParamValue(gain.plugin.get(), kGain, 250);
    // A ramp whose value is the sample's own index, so a piece read from or written to the wrong
    // offset gives a wrong number.
    for (int s = 0; s < PreparedGain::kFrames; ++s)
        gain.samples[0][static_cast<size_t>(s)] = static_cast<float>(s);
    // Split by the prepared size of 512 into pieces of 512, 512 and 476.
    gain.Run(1500);
    MorvaVST3Probe* probe = Probe();
    EXPECT_EQ(probe->max_block, 512);
    // Both sides of each seam between pieces, and the first and last samples of the block.
    for (int s : {0, 511, 512, 1023, 1024, 1499})
        EXPECT_FLOAT_EQ(gain.samples[2][static_cast<size_t>(s)], 0.5f * static_cast<float>(s)) << s;
    // The sample after the block stays zero: the last piece must stop at 476 frames and not fill
    // up to 512.
    EXPECT_EQ(gain.samples[2][1500], 0.0f);
}

TEST(VST3Process, TwoEditsInOneBlockReachTheProcessorAsOnePointWithTheLaterValue)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    gain.FillInputs(1.0f, 1.0f);
    mvVSTKit::SetParamValue(gain.plugin.get(), kGain, 100);
    // Replaces the 100 that still waits for the block. 300 steps arrive as the single value 0.3
    // and sound as the factor 0.6.
    mvVSTKit::SetParamValue(gain.plugin.get(), kGain, 300);
    gain.Run(64);
    MorvaVST3Probe* probe = Probe();
    EXPECT_EQ(probe->gain_points, 1);
    EXPECT_DOUBLE_EQ(probe->gain_point_value, 0.3);
    ExpectChannel(gain.samples[2], 64, 0.6f, "the later gain");
}

TEST(VST3Process, AChangeForAnIdAlreadyListedAppendsToItsQueue)
{
    // `owned` takes over the reference that `new` starts with, so the list is released at the end
    // of the test. The 2 is the number of queues it can hand out.
    Steinberg::IPtr<mvVSTKit::MCVSTParamsList> list = Steinberg::owned(new mvVSTKit::MCVSTParamsList(2));
    Steinberg::int32 index = -1;
    Steinberg::Vst::IParamValueQueue* first = list->addParameterData(7, index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 0);
    // `index` now receives the position of the new point, no longer that of the queue.
    first->addPoint(10, 0.25, index);
    EXPECT_EQ(list->addParameterData(7, index), first);
    first->addPoint(5, 0.75, index);  // appended as given, not sorted
    EXPECT_EQ(first->getPointCount(), 2);
    Steinberg::int32 offset = 0;
    Steinberg::Vst::ParamValue value = 0;
    ASSERT_EQ(first->getPoint(1, offset, value), Steinberg::kResultOk);
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(value, 0.75);
    // Past the last point the outputs are overwritten with -1 and 0, so a caller that ignores the
    // result does not go on with the earlier 5 and 0.75.
    EXPECT_EQ(first->getPoint(2, offset, value), Steinberg::kResultFalse);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(value, 0.0);

    // Every queue in use: a third id is refused, and the first keeps its address.
    ASSERT_NE(list->addParameterData(8, index), nullptr);
    EXPECT_EQ(list->addParameterData(9, index), nullptr);
    EXPECT_EQ(list->getParameterCount(), 2);
    EXPECT_EQ(list->getParameterData(0), first);
    EXPECT_EQ(list->getParameterData(2), nullptr);
    // Clearing resets the count but keeps the queue objects. Id 9 then gets the queue that served
    // id 7, emptied of its points, so a queue pointer held across Clear may come to stand for
    // another id.
    list->Clear();
    EXPECT_EQ(list->getParameterCount(), 0);
    EXPECT_EQ(list->addParameterData(9, index), first);  // kept and reused
    EXPECT_EQ(first->getPointCount(), 0);
}

TEST(VST3Process, The101stEventOfABlockIsRefused)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    MorvaVST3Probe* probe = Probe();
    const int seen = probe->events_seen;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(mvVSTKit::ProcessMidiEvent(gain.plugin.get(), Midi(0x90, 60, 127)), 0) << i;
    // The note is dropped and the caller told with -1; the hundred accepted before it still
    // arrive.
    EXPECT_EQ(mvVSTKit::ProcessMidiEvent(gain.plugin.get(), Midi(0x90, 61, 127)), -1);
    gain.Run(64);
    EXPECT_EQ(probe->events_seen, seen + 100);
    // MIDI velocity 127 becomes 127 / 127 = 1.0.
    EXPECT_FLOAT_EQ(probe->last_velocity, 1.0f);
    // The next block has room again.
    EXPECT_EQ(mvVSTKit::ProcessMidiEvent(gain.plugin.get(), Midi(0x90, 62, 127)), 0);
}

TEST(VST3Process, MappedControllersAndChannelPressureCarryTheirValues)
{
    struct Case {
        const char* what;
        uint8_t status, d1, d2;
        // A mapped value of 127 is 1.0 normalized, hence the factor 2. In the last row the value
        // is 0, so a wrongly mapped controller would silence the output instead of leaving it at
        // unity.
        float factor;
    } cases[] = {
        {"control change 7", 0xB0, 7, 127, 2.0f},
        {"channel pressure, value in data byte 1", 0xD0, 127, 0, 2.0f},
        {"an unmapped controller", 0xB0, 8, 0, 1.0f},
    };
    for (const Case& c : cases) {
        // A new plug-in for each row, since the doubled gain of one row would otherwise carry over
        // into the next.
        PreparedGain gain;
        ASSERT_EQ(gain.prepare_rc, 0);
        gain.FillInputs(0.5f, 0.5f);
        EXPECT_EQ(mvVSTKit::ProcessMidiEvent(gain.plugin.get(), Midi(c.status, c.d1, c.d2)), 0) << c.what;
        gain.Run(64);
        ExpectChannel(gain.samples[2], 64, 0.5f * c.factor, c.what);
    }
}

TEST(VST3Process, TheProcessorsOwnChangesReachTheControllerOnTheMainThread)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    MorvaVST3Probe* probe = Probe();
    const int sets = probe->echo_sets;
    mvVSTKit::SetParamValue(gain.plugin.get(), kGain, 400);
    std::thread process([&] { gain.Run(64); });
    // Joined before the probe is read, so the counters are not read while the block still runs.
    process.join();
    // The block alone must not touch the controller; the change waits until Idle passes it on from
    // the main thread, where the 400 steps arrive as 0.4.
    EXPECT_EQ(probe->echo_sets, sets);
    EXPECT_EQ(mvVSTKit::Idle(gain.plugin.get()), 0);
    EXPECT_EQ(probe->echo_sets, sets + 1);
    EXPECT_EQ(probe->echo_sets_off_main, 0);
    EXPECT_DOUBLE_EQ(probe->echo_value, 0.4);
}

TEST(VST3Process, AStandingTransportAdvancesByTheLengthOfTheLastBlock)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    MorvaVST3Probe* probe = Probe();
    // The position is set once and then left alone. As long as the host's number does not change,
    // the kit adds the frames it has played: 1000, then 1000 + 256 = 1256, then 1256 + 128 = 1384.
    gain.transport.m_flags = mvVSTKit::kTransportPlaying;
    gain.transport.m_sample_position = 1000;
    gain.transport.m_tempo = 120.0f;
    gain.Run(256);
    EXPECT_EQ(probe->project_time_samples, 1000);
    gain.Run(128);
    EXPECT_EQ(probe->project_time_samples, 1256);
    gain.Run(700);  // two pieces: 512 then 188
    // The probe shows the start of the latest piece, here the second one, at 1384 + 512 = 1896.
    // The block after it starts at 1384 + 700 = 2084.
    EXPECT_EQ(probe->project_time_samples, 1384 + 512);
    gain.Run(64);
    EXPECT_EQ(probe->project_time_samples, 1384 + 700);
    // A changed position takes over from the running count, which would have given 2148.
    gain.transport.m_sample_position = 5000;
    gain.Run(64);
    EXPECT_EQ(probe->project_time_samples, 5000);

    const auto& context = gain.plugin->GetAudioProcessor()->GetProcessContext();
    EXPECT_TRUE(context.state & Steinberg::Vst::ProcessContext::kPlaying);
    EXPECT_TRUE(context.state & Steinberg::Vst::ProcessContext::kTempoValid);
    // The transport was given no time signature, so its flag stays clear while playing and tempo
    // are marked.
    EXPECT_FALSE(context.state & Steinberg::Vst::ProcessContext::kTimeSigValid);
}

// A DPF plug-in reading the time position divides by the time signature it
// is told is valid: without a transport nothing is marked valid, and it plays.
TEST(VST3Process, WithoutATransportNoFieldOfTheContextIsMarkedValid)
{
    PreparedGain time(FirstAudioClassRecord("MorvaDPFTime"));
    ASSERT_TRUE(time.plugin);
    ASSERT_EQ(time.prepare_rc, 0);
    // A reference, so the checks after the blocks see the context as those blocks left it.
    const auto& context = time.plugin->GetAudioProcessor()->GetProcessContext();
    EXPECT_EQ(context.state, 0u);
    for (int block = 0; block < 3; ++block)
        EXPECT_EQ(mvVSTKit::Process(time.plugin.get(), time.channels, 2, 256, 2, time.state.data(), nullptr), 0);
    EXPECT_EQ(context.state, 0u);
    // Three blocks of 256 were played and the context holds the start of the last one, 2 * 256 =
    // 512.
    EXPECT_EQ(context.projectTimeSamples, 512) << "the running count still moves";
    EXPECT_EQ(time.samples[2][0], -1.0f) << "no valid bar position: no tempo";
    EXPECT_EQ(time.samples[3][255], -1.0f) << "not playing";

    // The host's transport, once given, is heard.
    time.transport.m_flags = mvVSTKit::kTransportPlaying;
    time.transport.m_tempo = 90.0f;
    time.transport.m_time_sig_numerator = 3.0f;
    time.transport.m_time_sig_denominator = 4.0f;
    time.transport.m_sample_position = 4800;
    time.transport.m_position_quarters = 3.0f;
    EXPECT_EQ(time.Run(256), 0);
    // This plug-in writes what it reads as samples: the tempo in thousandths on the left, 90 as
    // 0.09, and the running position in millionths on the right, 4800 + 10 as 0.00481.
    EXPECT_FLOAT_EQ(time.samples[2][0], 0.09f);
    EXPECT_FLOAT_EQ(time.samples[3][10], 4810 / 1e6f);
}

TEST(VST3Process, ASampleRateOfZeroIsRefused)
{
    PreparedGain gain;
    ASSERT_EQ(gain.prepare_rc, 0);
    // Refusing a rate leaves the plug-in prepared, as the 96000 accepted next shows.
    EXPECT_EQ(mvVSTKit::SetSampleRate(gain.plugin.get(), 0.0), -1);
    EXPECT_EQ(mvVSTKit::SetSampleRate(gain.plugin.get(), 96000.0), 0);
    EXPECT_EQ(mvVSTKit::PrepareProcessing(gain.plugin.get(), 0.0, 512, 2, 2), -1);
    // NaN gets its own case because every ordered comparison with it is false, so a plain test for
    // zero or less would let it through.
    EXPECT_EQ(mvVSTKit::PrepareProcessing(gain.plugin.get(), std::nan(""), 512, 2, 2), -1);
    EXPECT_EQ(mvVSTKit::PrepareProcessing(gain.plugin.get(), 44100.0, 512, 2, 2), 0);
}

TEST(VST3Process, AnArrangementTheBusDoesNotReportBackFailsPreparation)
{
    mvVSTKit::MCVSTPluginPtr honest(mvVSTKit::CreatePlugin(GainRecord()));
    mvVSTKit::MCVSTPluginPtr liar(mvVSTKit::CreatePlugin(GainRecord("MorvaGainLies")));
    ASSERT_TRUE(honest && liar);
    // Shows that mono as such can be prepared, so the refusal below is due to the other bundle's
    // answer.
    EXPECT_EQ(mvVSTKit::PrepareProcessing(honest.get(), 48000, 512, 1, 1), 0);
    EXPECT_EQ(mvVSTKit::PrepareProcessing(liar.get(), 48000, 512, 2, 2), 0);  // stereo is what it keeps
    EXPECT_EQ(mvVSTKit::PrepareProcessing(liar.get(), 48000, 512, 1, 1), -1);
    // The stereo preparation that succeeded before must not remain in force after the failed one.
    EXPECT_FALSE(liar->GetAudioProcessor()->IsPrepared());
}

TEST(VST3Process, AnUnpreparedPluginTakesNoEventsAndStopsCleanly)
{
    mvVSTKit::MCVSTPluginPtr plugin(mvVSTKit::CreatePlugin(GainRecord()));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(mvVSTKit::StopProcessing(plugin.get()), 0);
    // Events to an unprepared plug-in answer -1, but setting the rate answers -4, the same as with
    // no plug-in at all.
    EXPECT_EQ(mvVSTKit::ProcessMidiEvent(plugin.get(), Midi(0x90, 60, 100)), -1);
    EXPECT_EQ(mvVSTKit::SetSampleRate(plugin.get(), 48000), -4);
}

// A plug-in that counts two billion classes, a million parameters and throws
// from `process`: the kit lists what it can, and nothing reaches the caller.
TEST(VST3Process, AHostilePluginIsHostedAndItsThrowStopsAtTheEntry)
{
    PreparedGain hostile(GainRecord("MorvaGainHostile"));
    ASSERT_TRUE(hostile.plugin);
    ASSERT_EQ(hostile.prepare_rc, 0);
    EXPECT_EQ(mvVSTKit::GetParamCount(hostile.plugin.get()), 1 << 20);
    // An index within the reported count may still have no usable description; it comes back with
    // no values.
    EXPECT_EQ(Describe(hostile.plugin.get(), 1 << 19).m_num_values, 0);
    hostile.FillInputs(0.5f, 0.5f);
    mvVSTKit::SetParamValue(hostile.plugin.get(), kGain, 300);
    EXPECT_EQ(hostile.Run(256), -4);
    // Run twice to show that the first throw left nothing behind that blocks or changes the next
    // call; stopping afterwards works as usual.
    EXPECT_EQ(hostile.Run(256), -4);
    EXPECT_EQ(mvVSTKit::StopProcessing(hostile.plugin.get()), 0);
}

// The same gain and bypass through an independent implementation of the
// interfaces.
TEST(VST3Process, TheDPFGainIsHeardAndBypassedAndTakesAMonoSlot)
{
    // The record is taken from the bundle's own factory, so the test needs no class id for it.
    const MorvaComponentInfo record = FirstAudioClassRecord("MorvaDPFGain");
    char name[64];
    record.GetPluginName(name, sizeof name);
    EXPECT_STREQ(name, "Morva DPF Gain");
    PreparedGain dpf(record);
    ASSERT_TRUE(dpf.plugin);
    ASSERT_EQ(dpf.prepare_rc, 0);
    dpf.FillInputs(0.5f, -0.25f);
    dpf.DescribeAll();
    EXPECT_GE(dpf.plugin->GetBypassParamIndex(), 0);
    dpf.Run(256);
    ExpectChannel(dpf.samples[2], 256, 0.5f, "unity by default");

    mvVSTKit::SetParamValue(dpf.plugin.get(), 0, 250);  // 0.5 of its 0..2
    dpf.Run(256);
    ExpectChannel(dpf.samples[2], 256, 0.25f, "gain 0.5, left");
    ExpectChannel(dpf.samples[3], 256, -0.125f, "gain 0.5, right");

    dpf.SetIndices({0}, {2, 3});
    dpf.Run(256, 1, 2);
    // The right output was -0.125 in the stereo run; 0.25 is input 0 at 0.5 times the factor 0.5.
    ExpectChannel(dpf.samples[3], 256, 0.25f, "the mono input on the right");

    mvVSTKit::SetBypass(dpf.plugin.get(), true);
    // Back to stereo. The gain is still at 0.5, so hearing the inputs unchanged proves the bypass
    // and not a unity gain.
    dpf.SetIndices({0, 1}, {2, 3});
    dpf.Run(256);
    ExpectChannel(dpf.samples[2], 256, 0.5f, "bypassed, left");
    ExpectChannel(dpf.samples[3], 256, -0.25f, "bypassed, right");
}

#ifdef MORVA_JUCE_TESTS
// And through JUCE's own VST3 wrapper.
TEST(VST3Process, TheJUCEGainIsHeardAndBypassedAndTakesAMonoSlot)
{
    const MorvaComponentInfo record = FirstAudioClassRecord("MorvaJuceGain");
    char name[64];
    record.GetPluginName(name, sizeof name);
    EXPECT_STREQ(name, "Morva JUCE Gain");
    PreparedGain juce(record);
    ASSERT_TRUE(juce.plugin);
    ASSERT_EQ(juce.prepare_rc, 0);
    int32_t gainIndex = -1;
    // Finds the gain by name, because its place in the wrapper's parameter order is not assumed.
    // Describing the whole list here also makes the bypass parameter known, which is checked right
    // after.
    for (int32_t i = 0; i < mvVSTKit::GetParamCount(juce.plugin.get()); ++i)
        if (std::string_view(Describe(juce.plugin.get(), i).m_name.c_str()) == "Gain")
            gainIndex = i;
    ASSERT_GE(gainIndex, 0);
    EXPECT_GE(juce.plugin->GetBypassParamIndex(), 0);
    juce.FillInputs(0.5f, -0.25f);
    juce.Run(256);
    ExpectChannel(juce.samples[2], 256, 0.5f, "unity by default");

    mvVSTKit::SetParamValue(juce.plugin.get(), gainIndex, 250);  // 0.5 of its 0..2
    juce.Run(256);
    ExpectChannel(juce.samples[2], 256, 0.25f, "gain 0.5, left");
    ExpectChannel(juce.samples[3], 256, -0.125f, "gain 0.5, right");

    // One input feeds both outputs, so the right one changes from -0.125 to 0.25, as with the DPF
    // plug-in.
    juce.SetIndices({0}, {2, 3});
    juce.Run(256, 1, 2);
    ExpectChannel(juce.samples[3], 256, 0.25f, "the mono input on the right");

    mvVSTKit::SetBypass(juce.plugin.get(), true);
    juce.SetIndices({0, 1}, {2, 3});
    juce.Run(256);
    ExpectChannel(juce.samples[2], 256, 0.5f, "bypassed, left");
    ExpectChannel(juce.samples[3], 256, -0.25f, "bypassed, right");
}
#endif

}  // namespace
