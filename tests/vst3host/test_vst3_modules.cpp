// Module loading and the hosted plug-in object, with the real test bundles.

#include <cstring>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/cALGORITHM.h"
#include "vst3_test_support.h"
#include "vst3host/MCVSTHostClasses.h"
#include "vst3host/MCVSTModule.h"

using namespace vst3_test;

namespace {

// Makes plug-ins from real test bundles and checks what is left of their modules afterwards.
// CreatePlugin takes a record of bundle, class name and class id; on success the returned object
// holds a share of the loaded module, and dropping the last such object runs the module's exit and
// unloads the binary. The lifetime tests open a journal before the first creation, because it
// collects what the module writes on entry and exit, and compare its text with whether the binary
// is still loaded. Failed attempts are also checked through the log and the failure record, and
// the closing test calls the kit's entries with a null plug-in.
TEST(VST3Modules, TwoPluginsOfOneModuleShareOneLoadAndTheLastUnloadsIt)
{
    Journal journal;
    const std::string path = BundleBinary("MorvaGain");
    mvVSTKit::MCVSTPluginPtr first(mvVSTKit::CreatePlugin(GainRecord()));
    mvVSTKit::MCVSTPluginPtr second(mvVSTKit::CreatePlugin(GainRecord()));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetModule(), second->GetModule());
    // The registry counts users by binary path, so two objects from one bundle are two users of
    // one load, and the module's entry ran once.
    EXPECT_EQ(mvVSTKit::MCVSTModuleRegistry::Instance().UserCount(path.c_str()), 2);
    EXPECT_EQ(journal.Text(), "entry\n");

    // One user is left, so the binary must stay loaded and the journal must not show an exit yet.
    first.reset();
    ASSERT_TRUE(IsLoaded(path));
    EXPECT_EQ(journal.Text(), "entry\n");
    // A separate controller class: both halves were terminated.
    MorvaVST3Probe* probe = Probe();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->component_terminates, 1);
    EXPECT_EQ(probe->controller_terminates, 1);

    second.reset();
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_EQ(journal.Text(), "entry\nexit\n");
}

// An entry that answers false has started nothing, so there is no exit to pair with it, yet the
// binary must still be released.
TEST(VST3Modules, AModuleWhoseEntryFailsIsFreedWithoutModuleExit)
{
    Journal journal;
    const MorvaComponentInfo record = GainRecord("MorvaGainEntryFails");
    EXPECT_EQ(mvVSTKit::CreatePlugin(record), nullptr);
    EXPECT_FALSE(IsLoaded(BundleBinary("MorvaGainEntryFails")));
    EXPECT_EQ(journal.Text(), "entry-failed\n");
}

TEST(VST3Modules, ARecordWithoutAMatchingAudioClassYieldsNoPluginAndNoLoadedModule)
{
    struct Case {
        const char* what;
        // A std::string, so that the comparison with "MorvaGain" below compares text and not
        // pointers.
        std::string bundle;
        const char* name;
        const char* id;
    } cases[] = {
        {"another name", "MorvaGain", "Morva Gain 2", "4D6F7276614761696E50726F63000001"},
        {"another id", "MorvaGain", "Morva Gain", "4D6F7276614761696E50726F63000009"},
        {"the controller class", "MorvaGain", "Morva Gain Controller", "4D6F7276614761696E436F6E74000002"},
        {"no such file", "NoSuchBundle", "Morva Gain", "4D6F7276614761696E50726F63000001"},
    };
    for (const Case& c : cases) {
        // A fresh journal for each row, so the text compared further down comes from this attempt
        // alone.
        Journal journal;
        EXPECT_EQ(mvVSTKit::CreatePlugin(GainRecord(c.bundle, c.name, c.id)), nullptr) << c.what;
        EXPECT_FALSE(IsLoaded(BundleBinary(c.bundle))) << c.what;
        // The missing bundle has no module to enter, so entry and exit are expected just for the
        // real one, which is loaded for the class lookup and then let go.
        if (c.bundle == "MorvaGain") {
            EXPECT_EQ(journal.Text(), "entry\nexit\n") << c.what;
        }
    }
}

// The failure comes after the audio class was found, so whatever was made up to then must be
// released too, or the module would stay loaded.
TEST(VST3Modules, AControllerClassTheFactoryCannotMakeYieldsNoPlugin)
{
    Journal journal;
    EXPECT_EQ(mvVSTKit::CreatePlugin(GainRecord("MorvaGainNoController")), nullptr);
    EXPECT_FALSE(IsLoaded(BundleBinary("MorvaGainNoController")));
    EXPECT_EQ(journal.Text(), "entry\nexit\n");
}

// Why a plug-in was not made is logged: the step, the plug-in's path and the
// SDK's answer.
TEST(VST3Modules, EachFailureToMakeAPluginLogsItsStepAndPath)
{
    struct Case {
        std::string bundle;
        const char* name;
        const char* says;
        const char* step;
        // True where an SDK call answered with a result code; a failed load or class lookup has
        // none to report.
        bool hasCode;
    } cases[] = {
        {"MorvaGainEntryFails", "Morva Gain", "did not load: \"ModuleEntry\" answered false", "ModuleEntry", false},
        {"NoSuchBundle", "Morva Gain", "did not load: dlopen failed", "dlopen", false},
        {"MorvaGain", "Morva Gain 2", "has no audio class of that name", "class lookup", false},
        {"MorvaGainNoController", "Morva Gain", "createInstance of the controller answered 0x",
         "createInstance of the controller", true},
        {"MorvaGainInitFails", "Morva Gain", "the component's initialize answered 0x00000001",
         "the component's initialize", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        mvMorvaV14_0_83_84::MCLogCapture log;
        EXPECT_EQ(mvVSTKit::CreatePlugin(GainRecord(c.bundle, c.name)), nullptr);
        std::string all;
        for (const auto& r : log.Records())
            all += std::string(r.text.c_str()) + "\n";
        EXPECT_NE(all.find(c.says), std::string::npos) << all;
        EXPECT_NE(all.find(BundleBinary(c.bundle)), std::string::npos) << all;
        // Counted before the second creation below, whose own records could otherwise add to the
        // number.
        EXPECT_EQ(log.Records().size(), 1u) << "logged once: " << all;

        mvVSTKit::MCVSTFailure failure;
        // The overload with a failure argument gives the same reason as separate fields, so a
        // caller need not parse the log text.
        EXPECT_EQ(mvVSTKit::CreatePlugin(GainRecord(c.bundle, c.name), failure), nullptr);
        EXPECT_EQ(failure.step, c.step);
        EXPECT_EQ(failure.path, BundleBinary(c.bundle));
        EXPECT_EQ(failure.className, c.name);
        EXPECT_EQ(failure.hasCode, c.hasCode);
    }
}

// The hostile bundle's controller keeps the kit's component handler until
// the module exits, after the hosted object is gone.
TEST(VST3Modules, AHandlerThePluginKeepsOutlivesTheHostedObject)
{
    Journal journal;
    mvVSTKit::MCVSTPluginPtr plugin(mvVSTKit::CreatePlugin(GainRecord("MorvaGainHostile")));
    ASSERT_TRUE(plugin);
    // The hosted object goes first and the module's exit follows. A handler that was merely a part
    // of the hosted object would be released here after its memory was gone.
    plugin.reset();
    EXPECT_FALSE(IsLoaded(BundleBinary("MorvaGainHostile")));
    EXPECT_EQ(journal.Text(), "entry\nexit\n");
}

TEST(VST3Modules, TheHostContextIsCalledMorvaBencholt)
{
    // Zeroed, so the copying loop below ends at the terminator; the narrowing cast there suits a
    // plain ASCII name.
    Steinberg::Vst::String128 name{};
    EXPECT_EQ(mvVSTKit::MCVSTHostClasses::Shared().getName(name), Steinberg::kResultOk);
    std::string text;
    for (int i = 0; name[i] != 0; ++i)
        text += static_cast<char>(name[i]);
    EXPECT_EQ(text, "Morva Bencholt");
}

// With a null plug-in, calls that act answer -4, while queries give a neutral 0, 0.0 or false.
TEST(VST3Modules, EntriesWithoutAPluginAnswerTheirFallbacks)
{
    mvVSTKit::MCVSTPlugin* none = nullptr;
    mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent midi;
    double steps = 7.0;
    EXPECT_EQ(mvVSTKit::DestroyPlugin(none), -4);
    EXPECT_EQ(mvVSTKit::PrepareProcessing(none, 48000, 512, 2, 2), -4);
    EXPECT_EQ(mvVSTKit::StopProcessing(none), -4);
    EXPECT_EQ(mvVSTKit::SetSampleRate(none, 48000), -4);
    EXPECT_EQ(mvVSTKit::Process(none, nullptr, 0, 0, 0, nullptr, nullptr), -4);
    EXPECT_EQ(mvVSTKit::ProcessMidiEvent(none, midi), -4);
    EXPECT_EQ(mvVSTKit::GetAuxInputChannelCount(none), 0);
    EXPECT_EQ(mvVSTKit::GetParamCount(none), 0);
    // A 0 means that no value was converted, and the caller's variable must keep its 7.0.
    EXPECT_EQ(mvVSTKit::TextToParamValue(none, 0, "1", steps), 0);
    EXPECT_EQ(steps, 7.0);
    EXPECT_EQ(mvVSTKit::SetBypass(none, true), -4);
    EXPECT_FALSE(mvVSTKit::GetBypass(none));
    EXPECT_EQ(mvVSTKit::GetLatency(none), 0);
    EXPECT_EQ(mvVSTKit::GetGainReductionDb(none), 0.0);
}

}  // namespace
