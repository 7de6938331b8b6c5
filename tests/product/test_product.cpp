// The product: its layout tables, and the module driven through mp-shell:
// control changes, value texts, monitors heard in rendered audio, state.

#include <dlfcn.h>
#include <stdio.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "chainer/DynamicChainerBaseAlg.h"
#include "framework/MCFourCC.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/cALGORITHM.h"
#include "platform/shell/MShellHost.h"
#include "product/Corvane3Tables.h"
#include "tests/ShellLines.h"

namespace fs = std::filesystem;
using mvMorvaV14_0_83_84::MCFourCC;
using nlohmann::json;

namespace {

uint32_t Code(const char* c) { return MCFourCC(c).Code(); }

// Controls 0 .. 150 of the product; 129 is the level.
constexpr int kProductControls = 151;
// Used as an offset as well as a control number: the last test finds the level's name lookup at
// answer 3 + kLevel, so the number must match the level's place in the parameter list.
constexpr int kLevel = 129;

using shell_lines::Quote;

// Each Run starts the shell program as a process of its own, so nothing carries over from one Run
// to the next but the files in m_dir. That is why a test can write a state in one Run and load it
// in another as a fresh instance.
class ProductShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name and the process id together keep tests that run side by side in
        // different processes out of each other's directories.
        m_dir = fs::temp_directory_path() /
                ("product_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(::getpid()));
        // A directory left by an earlier process with the same id would bring old files and
        // settings into this test, so it goes first. Removing a path that does not exist is no
        // error.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "home" / "Data");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Gives a path inside this test's directory; it neither creates the file nor checks that it
    // exists.
    fs::path File(const std::string& name) const { return m_dir / name; }

    // create, "init" and the commands; one JSON object a line.
    // create: the create command, with the preset the host says it loads.
    std::vector<json> Run(const std::string& component, const std::string& commands, int rate = 48000,
                          const std::string& env = "", const std::string& module = PRODUCT_MODULE,
                          const std::string& create = "create")
    {
        const std::string line = env + " MORVA_HOME=" + Quote((m_dir / "home").string()) +
                                 " MORVA_CACHE=" + Quote((m_dir / "cache").string()) + " " + SHELL_PROGRAM +
                                 " --module " + Quote(module) + " --component " + component + " --rate " +
                                 std::to_string(rate) + " --plugins " + PLUGINS_DIR + " -c " +
                                 Quote(create + "; init; " + commands) + " 2>/dev/null";
        return shell_lines::RunLines(line);
    }

    // A sine at 0.25 of full scale on every channel.
    void WriteInput(const std::string& name, int channels = 2)
    {
        // The samples are interleaved and i / width is the frame number, so each channel of a
        // frame holds the same value. With 8 channels samples 16 to 23 are all frame 2, 0.25 *
        // sin(0.1). Hence one channel's level can later serve as the reference for the others.
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(File(name).c_str(), SFM_WRITE, &info);
        // A failed assertion leaves only this helper; the calling test goes on and then fails
        // where it reads the missing file.
        ASSERT_NE(f, nullptr);
        const size_t width = static_cast<size_t>(channels);
        // 4800 frames are 0.1 s at 48000 Hz. At 0.05 rad a frame that is about 38 periods, enough
        // for the RMS to depend little on where the sine is cut.
        std::vector<float> samples(width * 4800);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.25f * std::sin(0.05f * static_cast<float>(i / width));
        sf_writef_float(f, samples.data(), 4800);
        sf_close(f);
    }

    // Of every channel, or of one.
    double Rms(const std::string& name, int channel = -1)
    {
        SF_INFO info{};
        SNDFILE* f = sf_open(File(name).c_str(), SFM_READ, &info);
        EXPECT_NE(f, nullptr);
        // The negative result makes a failure visible further on too: the logarithm of a negative
        // ratio is not a number, and EXPECT_NEAR fails on that.
        if (f == nullptr)
            return -1.0;
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(f, samples.data(), info.frames);
        sf_close(f);
        double sum = 0.0;
        size_t count = 0;
        // With a channel given, only the samples whose index modulo the channel count equals it
        // are summed: channel 1 of 6 takes samples 1, 7, 13 and so on. The default of -1 takes
        // them all.
        for (size_t i = 0; i < samples.size(); ++i)
            if (channel < 0 || static_cast<int>(i % static_cast<size_t>(info.channels)) == channel) {
                sum += double{samples[i]} * samples[i];
                ++count;
            }
        // An empty file, or a channel the file does not have, leaves count at 0 and gives 0.0
        // rather than a division by zero.
        return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
    }

    // A file that cannot be opened reads as an empty string, so a test that compares two files
    // must also check that one of them is not empty.
    std::string Bytes(const std::string& name)
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_dir;
};

// The answer of the first "get" after the line at index from.
const json* FindGet(const std::vector<json>& r, size_t from)
{
    // Callers pass 2 to skip the answers of create and init, or a later index to skip an earlier
    // get. The pointer leads into r and is valid only as long as that vector is. The default in
    // value() lets lines without a "cmd" pass by.
    for (size_t i = from; i < r.size(); ++i)
        if (r[i].value("cmd", "") == "get")
            return &r[i];
    return nullptr;
}

}  // namespace

TEST(ProductTables, LayoutMonitorsVariantAndLatencyFollowTheCode)
{
    struct Case {
        const char* code;
        uint32_t inputs, outputs;
        int32_t inFormat, outFormat;
        const char* names[3];
        int32_t variant;
        bool kFamily;
    };
    // An empty name marks a place in the group of three that the layout does not fill. The last
    // two rows have more inputs than outputs, so a lookup that mixed up the two counts or formats
    // would show.
    const Case cases[] = {
        {"QKR6", 6, 6, 106, 106, {"Sides", "Rear", "Dummy"}, 0, true},
        {"QKB8", 8, 8, 124, 124, {"Near", "Mid", "Far"}, 1, true},
        {"QYBS", 2, 2, 101, 101, {"HR1", "HR5", ""}, 1, false},
        {"QULD", 10, 2, 135, 101, {"7.1.2", "", ""}, 0, false},
        {"QKLE", 6, 2, 106, 101, {"Sides", "Rear", "Dummy"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Corvane3::Layout layout{};
        ASSERT_TRUE(Corvane3::FindLayout(Code(c.code), layout));
        EXPECT_EQ(layout.inputs, c.inputs);
        EXPECT_EQ(layout.outputs, c.outputs);
        EXPECT_EQ(layout.input_format, c.inFormat);
        EXPECT_EQ(layout.output_format, c.outFormat);
        const Corvane3::MonitorGroup* group = Corvane3::FindMonitorGroup(Code(c.code));
        ASSERT_NE(group, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ((*group)[i], c.names[i]);
        EXPECT_EQ(Corvane3::ComponentVariant(Code(c.code)), c.variant);
        EXPECT_EQ(Corvane3::IsKFamily(Code(c.code)), c.kFamily);
    }
    // A lookup of an unknown code must return false and leave the caller's layout as it was; the
    // ones put in beforehand show that nothing was written, not even zeros.
    Corvane3::Layout untouched{1, 1, 1, 1};
    EXPECT_FALSE(Corvane3::FindLayout(Code("ZZZZ"), untouched));
    EXPECT_EQ(untouched.inputs, 1u);
    EXPECT_EQ(Corvane3::FindMonitorGroup(Code("ZZZZ")), nullptr);
    const Corvane3::MonitorGroup& group = *Corvane3::FindMonitorGroup(Code("QHLS"));
    // A fractional value is cut, not rounded: 1.9 gives entry 1. Rounding would give entry 2,
    // which is another monitor.
    EXPECT_STREQ(Corvane3::MonitorName(group, 1.9), "NS-10M");
    // Negative, one past the last entry, huge, and not a number: each must give an empty name. The
    // range has to be tested on the double itself, because converting 1e300 or NaN to an integer
    // is undefined in C++.
    for (double outside : {-1.0, 3.0, 1e300, std::nan("")})
        EXPECT_STREQ(Corvane3::MonitorName(group, outside), "") << outside;
}

TEST(ProductTables, LatencyHasNoEntryAboveTheLastRateClass)
{
    // -1 is no latency the table gives, so a value still at -1 shows that the call wrote nothing.
    int32_t samples = -1;
    ASSERT_TRUE(Corvane3::TableLatency(Code("QYBS"), 88200, samples));
    EXPECT_EQ(samples, 1172);
    ASSERT_TRUE(Corvane3::TableLatency(Code("QJES"), 96000, samples));
    EXPECT_EQ(samples, 1182);
    // Set back to -1 after the two successful lookups; otherwise the check after the failing one
    // would see 1182 and prove nothing.
    samples = -1;
    EXPECT_FALSE(Corvane3::TableLatency(Code("QYBS"), 384000, samples)) << "no read past the table";
    EXPECT_EQ(samples, -1);
    EXPECT_FALSE(Corvane3::TableLatency(Code("QKBS"), 48000, samples)) << "the K family has no row";
    EXPECT_TRUE(Corvane3::HasDelayCompensation(Code("QURT")));
    EXPECT_FALSE(Corvane3::HasDelayCompensation(Code("QKR6")));
}

// What a host learns of each module through its exports: channels and
// stream formats, the monitor group's names, the latency at 88200 Hz.
TEST_F(ProductShell, EachLayoutCodeAnswersItsChannelsFormatsMonitorsAndLatency)
{
    struct Case {
        const char* code;
        int channels[2];
        int formats[2];
        const char* monitors[3];
        int latency;  // reported at 88200 Hz after init
    };
    // The two K codes have no row in the latency table, yet 1 is what the host is told for them;
    // QYBS reports its table value for 88200 Hz.
    const Case cases[] = {
        {"QKB8", {8, 8}, {124, 124}, {"Near", "Mid", "Far"}, 1},
        {"QKR6", {6, 6}, {106, 106}, {"Sides", "Rear", "Dummy"}, 1},
        {"QYBS", {2, 2}, {101, 101}, {"HR1", "HR5", ""}, 1172},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Thirteen answers: create, init, callbacks, four infos at 3 to 6, then three pairs of set
        // and get. The get of monitor m is therefore at 8 + 2 * m, that is 8, 10 and 12.
        const auto r = Run(c.code,
                           "callbacks; info inpu; info outp; info istm; info ostm; set 56 0; get 56; set 56 1; get 56; "
                           "set 56 2; get 56",
                           88200);
        ASSERT_EQ(r.size(), 13u);
        // The loop does not stop at the first match, so a latency reported early in creation is
        // replaced by a later one. -1 remains if selector 43 was never called.
        int reported = -1;
        for (const json& call : r[2]["calls"])
            if (call["selector"] == 43)
                reported = call["a1"];
        EXPECT_EQ(reported, c.latency) << "the last latency selector 43 told";
        EXPECT_EQ(r[3]["value"], c.channels[0]);
        EXPECT_EQ(r[4]["value"], c.channels[1]);
        EXPECT_EQ(r[5]["value"], c.formats[0]);
        EXPECT_EQ(r[6]["value"], c.formats[1]);
        for (int m = 0; m < 3; ++m)
            EXPECT_EQ(r[8 + 2 * m]["text"], c.monitors[m]) << m;
    }
}

TEST_F(ProductShell, LatencyOfTheLayoutGoesToTheHostOnAMonitorChange)
{
    const auto r = Run("QYBS", "set 56 0; callbacks", 88200);
    ASSERT_EQ(r.size(), 4u);
    // Any matching call is enough here, unlike the test above, which takes the last one.
    bool reported = false;
    for (const json& call : r[3]["calls"])
        reported |= call["selector"] == 43 && call["a1"] == 1172;
    EXPECT_TRUE(reported) << r[3].dump();
}

TEST_F(ProductShell, TheRackMadeAtCreationReservesItsMemoryOnceTheHostCallbackExists)
{
    WriteInput("in.wav");
    const auto r = Run("QHLS", "callbacks; process " + File("in.wav").string() + " " + File("out.wav").string());
    ASSERT_EQ(r.size(), 4u);
    // Three children, the summers of the two outputs, the input and output meters.
    EXPECT_EQ(r[3]["entries"], 7) << "the rack runs without a control change";
    // Each comparison adds 1 or 0, so this counts the calls. The callback list is asked for before
    // process, so the requests must have been made during create and init, not on the first block
    // of audio.
    int reservations = 0;
    for (const json& call : r[2]["calls"])
        reservations += call["selector"] == 38;
    EXPECT_EQ(reservations, 7) << "one process-memory request per slot of the rack";
}

TEST_F(ProductShell, ControlChangesReachTheirPartnersAndTexts)
{
    struct Case {
        const char* commands;
        const char* text;  // the text of the get at the end
        double state;
    };
    // Each row runs in a new instance, so no row depends on another. The rows pin both the text
    // and the raw state: 725 reads "145 %", five steps to a percent. Setting 146 puts key 118 back
    // to 0, as one key gives way to another. Setting 46 hands the 375 of control 44 to 47 and then
    // reads 0 itself, like a push button.
    const Case cases[] = {
        {"set 118 1; get 71", "0.00", 0.0},
        {"set 118 1; get 35", "1.00", 1000.0},
        {"set 118 1; get 150", "1.00", 1000.0},
        {"set 118 1; get 116", "0", 0.0},
        {"set 118 1; set 146 500; get 118", "0", 0.0},
        {"set 118 1; set 118 0; get 37", "0.00", 0.0},
        {"set 44 375; set 48 1; set 46 1; get 47", "19.69 in", 375.0},
        {"set 44 375; set 48 1; set 46 1; get 46", "0", 0.0},
        {"set 131 1; get 56", "Exigy", 2.0},
        {"set 131 1; get 39", "145 %", 725.0},
        {"set 131 1; set 56 0; get 131", "0", 0.0},
        {"set 40 12; get 40", "Sony MDR-7506", 12.0},
        {"set 40 0; get 40", "- None -", 0.0},
        {"set 41 1; get 41", "On", 1.0},
        {"set 130 0; get 129", "-24.0 dB", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        const auto r = Run("QHLS", c.commands);
        const json* got = FindGet(r, 2);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ((*got)["text"], c.text);
        EXPECT_NEAR((*got)["state"].get<double>(), c.state, 1e-6);
    }
}

TEST_F(ProductShell, PercentLevelLeavesTheKFamilyAlone)
{
    // State 125 of 0 .. 400 % is 50 %.
    const auto k = Run("QKRS", "set 130 125; get 129");
    // Half the amplitude is 20 * log10(0.5), about -6.02 dB, shown as -6.0. On the K code the same
    // command leaves control 129 at its initial 0.0 dB.
    const auto h = Run("QHLS", "set 130 125; get 129");
    EXPECT_EQ((*FindGet(k, 2))["text"], "0.0 dB");
    EXPECT_EQ((*FindGet(h, 2))["text"], "-6.0 dB");
}

// The monitor's rack sets its own level (the headphone model's output); the
// level in percent drives control 129 and through its law the gain child, on
// top of the monitor, and stays across a monitor change.
TEST_F(ProductShell, MonitorsAndTheLevelAreHeardInTheOutput)
{
    WriteInput("in.wav");
    const std::string in = File("in.wav").string();
    // Each piece ends in "; " so that the commands can be joined with plain +.
    auto process = [&](const char* out) { return "process " + in + " " + File(out).string() + "; "; };
    // State 62.5 of 0 .. 400 % is 25 %: -12 dB.
    const auto r = Run("QHLS", process("reset.wav") + "set 56 1; " + process("mid.wav") + "set 130 62.5; " +
                                   process("low.wav") + "set 56 2; " + process("far.wav"));
    for (const json& line : r)
        EXPECT_EQ(line["rc"], 0) << line.dump();
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[2]["entries"], 7) << "three children, the summers of the two outputs and two meters";
    // Levels are taken relative to the input, so the sine's own amplitude and the cut at its end
    // drop out of the result.
    const double input = Rms("in.wav");
    auto db = [&](const char* name) { return 20 * std::log10(Rms(name) / input); };
    EXPECT_NEAR(db("reset.wav"), -6.0, 0.05) << "after creation monitor 0, \"GA2\", plays";
    EXPECT_NEAR(db("mid.wav"), -3.0, 0.05) << "the monitor \"NS-10M\"";
    // The decibels of the two children add: -3 - 12 = -15, and for the next file -9 - 12 = -21. 25
    // % is strictly -12.04 dB, which the tolerance of 0.05 has to cover.
    EXPECT_NEAR(db("low.wav"), -15.0, 0.05) << "the level at -12 dB on top";
    EXPECT_NEAR(db("far.wav"), -21.0, 0.05) << "\"Exigy\" at -9 dB, the level kept";
}

// Eight (or six) channels in and out, every one through the chain's
// children: the monitor's headphone model and the gain child's level are
// heard on all of them, and "Full Reset" passes them all again.
TEST_F(ProductShell, AMultichannelMonitorAndTheLevelAreHeardOnEveryChannel)
{
    struct Case {
        const char* code;
        int channels;
    };
    // Monitor 1 ("Mid 7.1", "Rear 5.1") is -3 dB, monitor 0 ("Near 7.1", "Sides 5.1") -6 dB.
    for (const Case& c : {Case{"QKB8", 8}, Case{"QKR6", 6}}) {
        SCOPED_TRACE(c.code);
        // Written anew for each code, since the file must have as many channels as the layout has
        // inputs.
        WriteInput("in.wav", c.channels);
        const std::string in = File("in.wav").string();
        auto process = [&](const char* out) { return "process " + in + " " + File(out).string() + "; "; };
        // The reset runs between two renders of the same instance. "monitor.wav" has just shown
        // monitor 1, so the return to -6 dB in "reset.wav" can only come from this command.
        const std::string fullReset =
            "text {command: load-preset-mainThread, input: {type: FactoryPreset, name: Full Reset}}; ";
        // Control 129 at state 250 of -24 .. 12 dB is -15 dB.
        const auto r = Run(c.code, process("created.wav") + "set 56 1; " + process("monitor.wav") + fullReset +
                                       process("reset.wav") + "set 56 0; set 129 250; " + process("low.wav"));
        for (const json& line : r)
            EXPECT_EQ(line["rc"], 0) << line.dump();
        ASSERT_EQ(r.size(), 10u);
        EXPECT_EQ(r[2]["channels"], c.channels) << r[2].dump();
        // Channel 0 is the reference for each output channel because WriteInput puts the same sine
        // on all of them.
        const double input = Rms("in.wav", 0);
        auto db = [&](const char* name, int ch) { return 20 * std::log10(Rms(name, ch) / input); };
        // Measured channel by channel, as an RMS over the whole file could hide one silent or
        // unprocessed channel among eight.
        for (int ch = 0; ch < c.channels; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_NEAR(db("created.wav", ch), -6.0, 0.05) << "\"Full Reset\" selects monitor 0";
            EXPECT_NEAR(db("monitor.wav", ch), -3.0, 0.05) << "the headphone child of monitor 1";
            EXPECT_NEAR(db("reset.wav", ch), -6.0, 0.05) << "\"Full Reset\" brings monitor 0 back on every channel";
            EXPECT_NEAR(db("low.wav", ch), -21.0, 0.05) << "the gain child at -15 dB on top of monitor 0";
        }
    }
}

// At creation the variant's monitor loads and "Full Reset" follows, unless
// the host says it is loading the user's default preset: then the monitor's
// rack stays for that preset to take over.
TEST_F(ProductShell, CreatingWhileTheUsersDefaultPresetLoadsLoadsNoFullReset)
{
    WriteInput("in.wav", 8);
    struct Case {
        const char* code;
        const char* create;
        double db;  // every channel
    };
    // The third row shows that the name counts, not merely that a preset is given: another name
    // still ends in "Full Reset". Both codes have variant 1 in the layout table, and the -3 dB
    // rows are monitor 1 staying in place. Without "Full Reset" and its monitor 0 the output is 3
    // dB louder.
    const Case cases[] = {
        {"QYBS", "create", -6.0},                    // "Full Reset": monitor 0, "HR1 Stereo"
        {"QYBS", "create My Default Preset", -3.0},  // "HR5 Stereo"
        {"QYBS", "create My Other Preset", -6.0},
        {"QKB8", "create My Default Preset", -3.0},  // "Mid 7.1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.create);
        // The rate, environment and module are written out with their default values only to reach
        // the last argument, the create command.
        const auto r = Run(c.code, "process " + File("in.wav").string() + " " + File("out.wav").string(), 48000, "",
                           PRODUCT_MODULE, c.create);
        ASSERT_EQ(r.size(), 3u);
        ASSERT_EQ(r[0]["rc"], 0);
        // The input file has eight channels in each case, but the stereo code writes two, so only
        // those can be compared.
        const int channels = std::strcmp(c.code, "QKB8") == 0 ? 8 : 2;
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_NEAR(20 * std::log10(Rms("out.wav", ch) / Rms("in.wav", ch)), c.db, 0.05) << ch;
    }
}

// A monitor is a factory preset, but the setup keeps the name the user gave.
TEST_F(ProductShell, LoadingAMonitorKeepsTheSetupsName)
{
    // Sent twice, before the rename and after the monitor change, so that the answers at 2 and 6
    // frame the whole sequence.
    const std::string ask = R"(rpc {"method": "GetCurrentPresetInfoHack"}; )";
    const auto r =
        Run("QKR6", ask + R"(rpc {"method": "SetCurrentPresetInfoHack", "params": {"preset_name": "Mix A"}}; )" +
                        "set 56 1; get 56; " + ask);
    ASSERT_EQ(r.size(), 7u);
    // The reply is JSON text inside a JSON line and is parsed a second time here, with exceptions
    // off for text that does not parse. The lambda returns by value, so the result outlives the
    // parsed document it was taken from.
    auto result = [&](size_t line) { return json::parse(r[line].value("reply", ""), nullptr, false)["result"]; };
    EXPECT_EQ(result(2)["setup_name"], "Full Reset") << "a factory load names the setup";
    EXPECT_EQ(r[5]["text"], "Rear");
    EXPECT_EQ(result(6)["setup_name"], "Mix A") << r[6].dump();
    EXPECT_EQ(result(6)["preset_name"], "Mix A");
}

// A user's preset loaded after creation selects the monitor it holds (its
// rack is heard) and leaves the head measurements as they are.
TEST_F(ProductShell, AUserPresetSelectsItsMonitorAndKeepsTheHeadMeasurements)
{
    WriteInput("in.wav");
    // Makes the user's preset with both values away from those of the second run: monitor 2 and a
    // head width of 400.
    Run("QHLS", "set 56 2; set 44 400; chunk-get " + File("Far Away.xps").string());
    // The second instance sets 44 to 100 before it loads the file. If the preset took the head
    // width along, the get would answer 400. The path is quoted inside the command because the
    // file's name has a space.
    const auto r = Run("QHLS", "set 44 100; text {command: load-preset-mainThread, input: {path: '" +
                                   File("Far Away.xps").string() + "'}}; get 56; get 44; process " +
                                   File("in.wav").string() + " " + File("out.wav").string());
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[3]["rc"], 0) << r[3].dump();
    EXPECT_EQ(r[4]["text"], "Exigy");
    EXPECT_EQ(r[5]["state"], 100.0) << "the head width is the listener's, not the preset's";
    EXPECT_NEAR(20 * std::log10(Rms("out.wav") / Rms("in.wav")), -9.0, 0.05) << "the rack of \"Exigy\"";
}

// Switching between setups that hold the same monitor loads no preset: the
// module makes no host call at all; a setup of another monitor loads its rack
// (its children are made anew through the host).
TEST_F(ProductShell, SwitchingToASetupOfTheSameMonitorLoadsNoPreset)
{
    const auto r = Run("QHLS",
                       "set 56 1; setup B; set 56 1; callbacks; setup A; callbacks; set 56 2; callbacks; "
                       "setup B; callbacks");
    ASSERT_EQ(r.size(), 12u);
    // Counts the host calls listed by one callbacks command. Between answers 5 and 7 only the
    // switch to A happens, and between 9 and 11 only the switch to B, so a difference in the
    // counts belongs to that switch.
    const auto calls = [&](size_t line) { return r[line]["calls"].size(); };
    // Makes sure the four indices really are callbacks answers before they are counted; a command
    // added to the list would shift them.
    for (size_t line : {5u, 7u, 9u, 11u})
        ASSERT_EQ(r[line]["cmd"], "callbacks");
    EXPECT_EQ(calls(7), calls(5)) << "B to A on the same monitor";
    EXPECT_GT(calls(11), calls(9)) << "A on monitor 2 to B on monitor 1";
}

// The editor's slot replacement needs a type with the slot's channels. The
// product's children carry eight, so neither a stereo VST3 plug-in, nor the
// gain whose every layout has a stereo side chain, nor a class the scan does
// not know replaces slot 0: the rack plays on as it did. (The plain
// matrix chainer hosts the same plug-ins in its slots.)
TEST_F(ProductShell, AVST3PluginWithoutTheSlotsChannelsReplacesNoChild)
{
    WriteInput("in.wav");
    fs::create_directories(File("vst3"));
    // The links give the search path a directory with just these two bundles, whatever else is in
    // the build's own plug-in directory.
    for (const char* bundle : {"MorvaGain.vst3", "MorvaDPFGain.vst3"})
        fs::create_symlink(std::string(MORVA_VST3_DIR) + "/" + bundle, File("vst3") / bundle);
    const std::string env = "MORVA_VST3_TEST_GAIN=0.5 MORVA_VST3_PATH=" + Quote(File("vst3").string());
    struct Case {
        const char* subcomp;
        const char* classId;
        const char* shortName;
        double ratio;
        int32_t rc;  // of add-child-plugin: a class no type matches is an error
    };
    // The rack of monitor 0 ("GA2", -6 dB) plays on.
    const double monitor0 = std::pow(10.0, -6.0 / 20.0);
    // The first two classes match a type and are answered with 0 although the rack stays the same,
    // so the return code alone does not tell whether a slot was replaced. Only the class that
    // matches nothing gives an error.
    const Case cases[] = {{"VS0S", "2046504473616C636E47444D00000000", "Morva DPF Gain", monitor0, 0},
                          {"VS2S", "4D6F7276614761696E50726F63000001", "Morva Gain", monitor0, 0},
                          {"VS0S", "00000000000000000000000000000001", "Morva DPF Gain", monitor0,
                           mvMorvaV14_0_83_84::kNoMatchingPluginType}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subcomp) + " " + c.classId);
        const auto r =
            Run("QHLS",
                std::string("text {command: add-child-plugin, slot: 0, subcomp: ") + c.subcomp +
                    ", VSTclassID: " + c.classId + ", shortName: " + c.shortName +
                    ", vendorName: Morva Labs}; process " + File("in.wav").string() + " " + File("out.wav").string(),
                48000, env);
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[2]["rc"], c.rc) << r[2].dump();
        EXPECT_EQ(r[3]["rc"], 0) << r[3].dump();
        // Holds for the failing command as well: after the error the rack must still render
        // monitor 0 at its old level.
        EXPECT_NEAR(Rms("out.wav") / Rms("in.wav"), c.ratio, 1e-4);
    }
}

TEST_F(ProductShell, StateRoundTripsIntoAFreshInstance)
{
    // Three controls away from their initial values, so a state that was not taken over could not
    // produce the same bytes in the second instance.
    Run("QHLS", "set 56 2; set 129 400; set 40 5; chunk-get " + File("a.chunk").string());
    const auto r =
        Run("QHLS", "chunk-set " + File("a.chunk").string() + "; chunk-get " + File("b.chunk").string() + "; get 40");
    EXPECT_EQ(r[2]["rc"], 0);
    // Two unreadable files would compare as equal empty strings; this rules that out.
    EXPECT_FALSE(Bytes("a.chunk").empty());
    EXPECT_EQ(Bytes("a.chunk"), Bytes("b.chunk"));
    EXPECT_EQ((*FindGet(r, 2))["text"], "AKG K-702");
}

TEST_F(ProductShell, HostileStatesChangeNothingAndCrashNothing)
{
    Run("QHLS", "chunk-get " + File("good.chunk").string());
    const std::string good = Bytes("good.chunk");
    // The inserts go directly behind this tag, ahead of the valid content. A missing tag has to
    // end the test here, as npos plus the tag's length would be a meaningless position.
    const size_t at = good.find("<alg_state>");
    ASSERT_NE(at, std::string::npos);
    // 5000 nested elements that are never closed. The text is then not well formed, and a reader
    // that recurses once per level would go 5000 levels deep.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<slot index=\"0\">";
    // In order: a slot index far beyond the rack; a negative one, a word for a number and an
    // unknown tag; a link law between a control and a slot that do not exist; and the deep
    // nesting.
    const std::vector<std::string> inserts = {
        "<slot index=\"70000\"><slot_data><plugin_id>GNDM</plugin_id></slot_data></slot>",
        "<slot index=\"-1\"/><slot index=\"not a number\"/><slotXYZ index=\"2\"/>",
        "<link_laws_table><link_law src_param='99999' trg_slot_id='65535'/></link_laws_table>",
        deep,
    };
    for (size_t i = 0; i < inserts.size(); ++i) {
        SCOPED_TRACE(i);
        std::string bad = good;
        bad.insert(at + std::strlen("<alg_state>"), inserts[i]);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the shell reads it.
        std::ofstream(File("bad.chunk"), std::ios::binary) << bad;
        const auto r = Run("QHLS", "chunk-set " + File("bad.chunk").string() + "; set 129 500; get 129");
        // Five answers mean the process lived through chunk-set and the two commands after it. The
        // return code of chunk-set is left open: refusing the state and ignoring the bad part both
        // pass. Level 500 is the middle of -24 .. 12 dB, so -6.0 shows that controls still work.
        ASSERT_EQ(r.size(), 5u);
        EXPECT_EQ((*FindGet(r, 2))["text"], "-6.0 dB");
    }
}

TEST_F(ProductShell, TrackerTextStopsAfterTheTimerRunsOut)
{
    // State 100 of -180 .. 180 degrees is -180 + 36 = -144. The 300 idle rounds let the timer run
    // out, so the later 900, which would be 144 degrees, must not reach the text.
    const auto r = Run("QYBS", "set 125 100; idle; get 125; idle 300; set 125 900; idle; get 125");
    const json* first = FindGet(r, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)["value"], "-144.0 deg") << "the tracker child's text";
    // Starting at 6, the second set, passes over the first get at answer 4 and finds the one at 8.
    const json* last = FindGet(r, 6);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ((*last)["value"], "-144.0 deg") << "no change after the timer stopped";
}

namespace {

namespace mv = mvMorvaV14_0_83_84;
using BackEnd = mv::cALGORITHM::EChunkXMLBackEnd;

// One product instance in this process, its state written and read by one
// XML back-end.
class InProcessProduct {
public:
    // The order matters: the module is loaded, then the instance made, and only then is there an
    // algorithm to give a back-end to. The checks are EXPECT because gtest's ASSERT returns from
    // the function, which a constructor does not allow.
    explicit InProcessProduct(BackEnd backEnd)
    {
        std::string error;
        EXPECT_TRUE(m_host.Load(PRODUCT_MODULE, MCFourCC("QHLS").Code(), error)) << error;
        EXPECT_EQ(m_host.Exports().MP_CreateInstance(m_host.Instance()), 0);
        m_host.Instance().m_algorithm->SetChunkXMLBackEnd(backEnd);
    }
    // The instance is deleted in the destructor's body, while m_host and its exports still exist;
    // members are destroyed after it.
    ~InProcessProduct() { m_host.Exports().MP_DeleteInstance(m_host.Instance()); }
    std::string Chunk()
    {
        // The bytes are copied into a string, so the result stays valid after the memory object is
        // gone.
        mv::Utils::MCStMemObj out;
        EXPECT_EQ(m_host.Exports().MP_GetChunk(m_host.Instance(), MCFourCC("XPst").Code(), out, false), 0);
        return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
    }
    int32_t SetChunk(const std::string& bytes)
    {
        const mv::Utils::MCStConstMemObj in(bytes.data(), bytes.size());
        return m_host.Exports().MP_SetChunk(m_host.Instance(), MCFourCC("XPst").Code(), in);
    }
    int32_t Set(uint32_t control, double state)
    {
        return m_host.Exports().MP_SetControllerValue(m_host.Instance(), control, state);
    }
    // The reference ends with the instance and must not be kept beyond the InProcessProduct it
    // came from.
    mv::cALGORITHM& Alg() { return *m_host.Instance().m_algorithm; }

private:
    mv::MShellHost m_host;
};

// These tests load the module into the test program itself, so the directories are passed through
// the program's own environment instead of a command line. That is done once for a suite, and the
// tests of a suite share one directory.
class ProductBackEnds : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the six X in place, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/product_backends_XXXXXX";
        s_root = ::mkdtemp(pattern);
        fs::create_directories(fs::path(s_root) / "home" / "Data");
        ::setenv("MORVA_HOME", (s_root + "/home").c_str(), 1);
        ::setenv("MORVA_CACHE", (s_root + "/cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    }
    static void TearDownTestSuite() { fs::remove_all(s_root); }
    static std::string s_root;
};
std::string ProductBackEnds::s_root;

using ProductInProcess = ProductBackEnds;

}  // namespace

// Control 132 holds and lets go of the ambience (39) as the user's gesture;
// a meter control clears the clip and the peak of every meter.
TEST_F(ProductInProcess, TheAmbienceTouchHoldsControl39AndAMeterControlClearsTheMeters)
{
    InProcessProduct product(BackEnd::kPugiXML);
    mv::cALGORITHM& alg = product.Alg();
    auto* meter = dynamic_cast<mv::MCParamExtensionMeterWithClip*>(alg.GetParamExtension(110));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(alg.GetParamExtension(40), nullptr) << "not a meter";
    // Peak, clip and state are set to values that clearing must change; fresh meters would pass
    // the checks below without any clearing.
    meter->SetPeak(0.8);
    meter->SetClip(true);
    alg.GetParam(110)->m_meter_state[0] = 7;

    ASSERT_EQ(product.Set(132, 1), 0);
    EXPECT_TRUE(alg.IsParamTouched(39));
    ASSERT_EQ(product.Set(132, 0), 0);
    EXPECT_FALSE(alg.IsParamTouched(39));
    EXPECT_TRUE(meter->IsClipped()) << "the touch leaves the meters alone";

    // Control 1 is not the meter looked at, which is 110: that one being cleared shows that the
    // effect goes beyond the control that was set.
    ASSERT_EQ(product.Set(1, 0), 0);
    EXPECT_FALSE(meter->IsClipped());
    EXPECT_EQ(meter->GetPeak(), 0.0);
    EXPECT_EQ(alg.GetParam(110)->m_meter_state[0], 0);
    EXPECT_EQ(alg.GetParam(110)->m_meter_state[1], -1);
}

// The framework's reset of a control: a key or partner of the pairs puts
// every pair at 0; any other control goes to its default.
TEST_F(ProductInProcess, ResettingAPairedControlResetsEveryPair)
{
    InProcessProduct product(BackEnd::kPugiXML);
    mv::cALGORITHM& alg = product.Alg();
    ASSERT_EQ(product.Set(118, 1), 0);
    // Confirms that a partner of 118 really is at 1 before the reset of 146; otherwise the zeros
    // found afterwards would say nothing.
    ASSERT_EQ(alg.GetParamRealWorld(35), 1.0) << "a partner of another key";
    ASSERT_EQ(product.Set(129, 300), 0);
    // Handed to both resets. The pairs must leave it at -1, while the reset of 129 writes the
    // default it used, 0, into it.
    double reset = -1.0;
    // SetParamResetState returns buffers that have to be passed on to SendAndFreeBuffers; both
    // resets in this test do so in one expression.
    alg.SendAndFreeBuffers(alg.SetParamResetState(146, reset), 0, true);
    for (const auto& [key, partner] : Corvane3::LinkedPairs()) {
        EXPECT_EQ(alg.GetParamRealWorld(key), 0.0) << key;
        EXPECT_EQ(alg.GetParamRealWorld(partner), 0.0) << partner;
    }
    EXPECT_EQ(reset, -1.0) << "the default is not read for the pairs";
    alg.SendAndFreeBuffers(alg.SetParamResetState(129, reset), 0, true);
    EXPECT_EQ(reset, 0.0);
    EXPECT_EQ(alg.GetParamRealWorld(129), 0.0) << "the level's default, 0 dB";
}

// A child made while the product's window is open learns the window's
// show-text flag ('stxt') as it is created.
TEST_F(ProductInProcess, AChildMadeWithThePrimaryWindowOpenLearnsItsShowTextFlag)
{
    InProcessProduct product(BackEnd::kPugiXML);
    mv::cALGORITHM& alg = product.Alg();
    ASSERT_EQ(alg.CreateGuiAndAddToMap(alg.GetResContainer(), "Primary", "GUIXML", 1000), 0);
    // RTLD_NOLOAD opens nothing new: it yields a handle only if the library is already in the
    // process. So the journal read here is the one the product's own gain child writes to. The
    // handle still counts as a reference and is closed at the end.
    void* gain = ::dlopen((std::string(PLUGINS_DIR) + "/ProductGain.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(gain, nullptr);
    auto clear = reinterpret_cast<void (*)()>(::dlsym(gain, "ChildTest_Clear"));
    auto journal = reinterpret_cast<size_t (*)(char*, size_t)>(::dlsym(gain, "ChildTest_GetJournal"));
    ASSERT_TRUE(clear != nullptr && journal != nullptr);
    // Empties the journal of what the children did at creation and when the window opened, so the
    // entries found below come from the new child alone.
    clear();
    ASSERT_EQ(alg.TextCommand("{command: add-child-plugin, slot: 1, subcomp: GNDM}", nullptr), 0);
    // The first call, without a buffer, only asks for the length; one more byte leaves room for
    // the terminating zero.
    std::string text(journal(nullptr, 0) + 1, '\0');
    journal(text.data(), text.size());
    EXPECT_NE(text.find("MP_CreateInstance"), std::string::npos) << "a new gain child";
    EXPECT_NE(text.find("MP_SetPluginInfo_bool stxt 0 0"), std::string::npos) << text;
    ::dlclose(gain);
}

TEST_F(ProductBackEnds, EachBackEndReadsBackWhatEitherWrote)
{
    // Indexed by the back-end's enum value, so this relies on kDOM and kPugiXML being 0 and 1.
    std::string written[2];
    for (BackEnd b : {BackEnd::kDOM, BackEnd::kPugiXML}) {
        InProcessProduct source(b);
        ASSERT_EQ(source.Set(40, 5), 0) << "a headphone model, kept in the linked child's chunk";
        written[static_cast<int>(b)] = source.Chunk();
        InProcessProduct fresh(b);
        ASSERT_EQ(fresh.SetChunk(written[static_cast<int>(b)]), 0);
        // Bytes are compared only where the same back-end wrote both chunks. Across the back-ends,
        // below, just the headphone value is looked for, so the two may lay out their text
        // differently.
        EXPECT_EQ(fresh.Chunk(), written[static_cast<int>(b)]) << "byte-identical through one back-end";
    }
    EXPECT_NE(written[0].find("Headphone=5"), std::string::npos) << written[0];
    for (BackEnd reader : {BackEnd::kDOM, BackEnd::kPugiXML}) {
        const BackEnd writer = reader == BackEnd::kDOM ? BackEnd::kPugiXML : BackEnd::kDOM;
        InProcessProduct fresh(reader);
        ASSERT_EQ(fresh.SetChunk(written[static_cast<int>(writer)]), 0);
        EXPECT_NE(fresh.Chunk().find("Headphone=5"), std::string::npos) << "the slot's child state crossed over";
    }
}

// The developer's build (the editor on) writes the product's parameter
// description with "Generate Param XML"; the product module with that file
// as its ParamXML 1000 answers every control as the shipped one does.
TEST_F(ProductShell, AModuleBuiltFromTheGeneratedParameterFileAnswersTheSameControls)
{
    const fs::path generated = File("generated");
    fs::create_directories(generated);
    ::setenv("MORVA_HOME", File("home").c_str(), 1);
    ::setenv("MORVA_CACHE", File("cache").c_str(), 1);
    ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
    {
        mv::MShellHost host;
        std::string error;
        ASSERT_TRUE(host.Load(PRODUCT_EDITOR_MODULE, MCFourCC("QHLS").Code(), error)) << error;
        ASSERT_EQ(host.Exports().MP_CreateInstance(host.Instance()), 0);
        host.SetCreated(true);
        mv::cALGORITHM* alg = host.Instance().m_algorithm;
        ASSERT_EQ(alg->CreateGuiAndAddToMap(alg->GetResContainer(), "Primary", "GUIXML", 1000), 0);
        // The answers are queued before the command, because the command asks its questions while
        // it runs: first the choice, then the directory. What is left over is cleared afterwards
        // so that it cannot answer a later dialog.
        mv::PluginViewManager::PushAnswerValue(1);  // "Generate Param XML"
        mv::PluginViewManager::PushAnswerText(generated.c_str());
        static_cast<DynamicChainerBaseAlg*>(alg)->HandleMenuCommand("Generate");
        mv::PluginViewManager::ClearAnswers();
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(generated))
        files.push_back(e.path());
    // The name of the file is not fixed here, so exactly one must be there for files[0] to be the
    // description.
    ASSERT_EQ(files.size(), 1u);
    const std::string description = Bytes("generated/" + files[0].filename().string());
    ASSERT_NE(description.find("<Parameter_List"), std::string::npos);

    const fs::path module = File("module");
    fs::create_directories(module);
    fs::create_symlink(PRODUCT_MODULE, module / "Corvane3.so");
    // The module is only linked, but the resources are copied: the next statement overwrites one
    // of them, and through a link that would change the shipped product's own file.
    fs::copy(PRODUCT_RESOURCES, module / "Corvane3.res", fs::copy_options::recursive);
    std::ofstream(module / "Corvane3.res" / "ParamXML" / "1000", std::ios::binary | std::ios::trunc) << description;

    // Each name finds its index; each control's text at its default, its
    // top and its bottom.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(description.c_str()));
    // This get takes answer 2, so the name lookups start at 3 and the lookup of parameter n is at
    // 3 + n.
    std::string commands = "get 0";
    size_t names = 0;
    for (pugi::xml_node p : doc.child("Parameter_List").children("Parameter")) {
        const json ask = {{"method", "GetAutomationControlIndexByName"},
                          {"params", {{"control_name", p.attribute("Name").value()}}}};
        commands += "; rpc " + ask.dump();
        ++names;
    }
    EXPECT_EQ(names, size_t{kProductControls});
    for (int c = 0; c < kProductControls; ++c)
        commands += "; get " + std::to_string(c);
    for (const char* state : {"1000", "0"})
        for (int c = 0; c < kProductControls; ++c)
            commands += "; set " + std::to_string(c) + " " + state + "; get " + std::to_string(c);
    const auto shipped = Run("QHLS", commands);
    const auto rebuilt = Run("QHLS", commands, 48000, "", (module / "Corvane3.so").string());
    ASSERT_EQ(shipped.size(), 3u + names + 5u * kProductControls);
    ASSERT_EQ(rebuilt.size(), shipped.size());
    // Guards the comparison below: two modules that both failed each lookup would agree with each
    // other as well.
    EXPECT_NE(shipped[3 + kLevel].value("reply", "").find("\"control_index\":129"), std::string::npos)
        << shipped[3 + kLevel].dump();
    // Whole answers are compared, so a difference in the return code, state or reply counts as
    // much as one in the text.
    for (size_t i = 0; i < shipped.size(); ++i)
        EXPECT_EQ(rebuilt[i], shipped[i]) << i;
}
