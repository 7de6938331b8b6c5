// The product as a user meets it through mp-shell: a saved state restored
// into a fresh instance plays as the saved one did, presets set the controls
// they name and keep the setup, and the product's bypass is heard.

#include <stdio.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <nlohmann/json.hpp>
#include "tests/ShellLines.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using shell_lines::Quote;

class ProductRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("product_restore_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "home" / "Data");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string File(const std::string& name) const { return (m_dir / name).string(); }

    // "create; init" and the commands in a fresh shell; one JSON object a line.
    std::vector<json> Run(const std::string& component, const std::string& commands)
    {
        const std::string line = "MORVA_HOME=" + Quote((m_dir / "home").string()) +
                                 " MORVA_CACHE=" + Quote((m_dir / "cache").string()) + " " + SHELL_PROGRAM +
                                 " --module " + Quote(PRODUCT_MODULE) + " --component " + component + " --plugins " +
                                 PLUGINS_DIR + " -c " + Quote("create; init; " + commands) + " 2>/dev/null";
        std::vector<json> out = shell_lines::RunLines(line);
        for (const json& l : out)
            EXPECT_EQ(l.value("rc", -1), 0) << l.dump();
        return out;
    }

    std::string Process(const std::string& out) const { return "process " + File("in.wav") + " " + File(out) + "; "; }

    // A sine at 0.25 of full scale on every channel.
    void WriteInput(int channels)
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(File("in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        const size_t width = static_cast<size_t>(channels);
        std::vector<float> samples(width * 4800);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.25f * std::sin(0.05f * static_cast<float>(i / width));
        sf_writef_float(f, samples.data(), 4800);
        sf_close(f);
        m_channels = channels;
    }

    // The RMS of each channel.
    std::vector<double> Rms(const std::string& name)
    {
        SF_INFO info{};
        SNDFILE* f = sf_open(File(name).c_str(), SFM_READ, &info);
        EXPECT_NE(f, nullptr) << name;
        if (f == nullptr)
            return {};
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(f, samples.data(), info.frames);
        sf_close(f);
        std::vector<double> sum(static_cast<size_t>(info.channels), 0.0);
        for (size_t i = 0; i < samples.size(); ++i)
            sum[i % sum.size()] += double{samples[i]} * samples[i];
        for (double& s : sum)
            s = std::sqrt(s / static_cast<double>(info.frames));
        return sum;
    }

    // Each channel of a against b, in dB.
    void ExpectSameLevel(const std::string& a, const std::string& b, double toleranceDb, const char* what)
    {
        const std::vector<double> x = Rms(a), y = Rms(b);
        ASSERT_EQ(x.size(), y.size()) << what;
        ASSERT_EQ(x.size(), static_cast<size_t>(m_channels)) << what;
        for (size_t c = 0; c < x.size(); ++c)
            EXPECT_NEAR(20 * std::log10(x[c] / y[c]), 0.0, toleranceDb) << what << ", channel " << c;
    }

    double LevelDb(const std::string& name, size_t channel = 0)
    {
        return 20 * std::log10(Rms(name)[channel] / Rms("in.wav")[channel]);
    }

    std::string Bytes(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_dir;
    int m_channels = 2;
};

const json& Get(const std::vector<json>& r, size_t line)
{
    static const json none;
    return line < r.size() ? r[line] : none;
}

constexpr const char* kFullReset =
    "text {command: load-preset-mainThread, input: {type: FactoryPreset, name: Full Reset}}; ";

}  // namespace

// The README's example and more: after moves of the monitor, the level, the
// headphone model, its EQ and the ambience, in setup A or B, a state
// restored into a fresh instance reads the same, writes the same bytes and
// plays the same on every channel.
TEST_F(ProductRestore, ARestoredStatePlaysAsTheSavedOne)
{
    struct Case {
        const char* code;
        int channels;
        const char* moves;
    };
    // 130 at state 25 of 0 .. 400 % is -20 dB; 129 at 300 of -24 .. 12 is
    // -13.2 dB (the K family has no percent level); 40 is the headphone
    // model, 41 its EQ, 39 the ambience.
    const Case cases[] = {
        {"QHLS", 2, "set 56 1; set 130 25; set 40 5; set 41 1; set 39 250; "},
        {"QHLS", 2, "setup B; set 56 2; set 130 25; set 40 3; set 39 800; "},
        {"QKB8", 8, "set 56 2; set 129 300; set 40 7; set 39 250; "},
        {"QKB8", 8, "setup B; set 56 1; set 129 300; set 41 1; set 39 800; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + ": " + c.moves);
        WriteInput(c.channels);
        const auto saved = Run(c.code, std::string(c.moves) + "get 56; get 129; get 40; get 39; " +
                                           Process("saved.wav") + "chunk-get " + File("saved.chunk"));
        const auto restored = Run(c.code, "chunk-set " + File("saved.chunk") + "; get 56; get 129; get 40; get 39; " +
                                              Process("restored.wav") + "chunk-get " + File("again.chunk"));
        ASSERT_GE(saved.size(), 7u);
        ASSERT_EQ(restored.size(), 9u);
        const size_t firstGet = saved.size() - 6;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Get(restored, 3 + i)["text"], Get(saved, firstGet + i)["text"]) << "control of get " << i;
        EXPECT_FALSE(Bytes("saved.chunk").empty());
        EXPECT_EQ(Bytes("again.chunk"), Bytes("saved.chunk")) << "the same state";
        ExpectSameLevel("restored.wav", "saved.wav", 0.01, "the same sound");
        // The moves are heard at all: the saved render is not the input.
        EXPECT_LT(LevelDb("saved.wav"), -3.0);
    }
}

// After "create; init" control 56 names the monitor that plays: choosing
// it again changes nothing. "Full Reset" by name sets the level, the
// monitor and the headphone model back, and plays as a new instance.
TEST_F(ProductRestore, TheControlsReadWhatPlaysAfterCreationAndAFullReset)
{
    struct Case {
        const char* code;
        int channels;
        const char* monitor;
    };
    for (const Case& c : {Case{"QHLS", 2, "GA2"}, Case{"QKB8", 8, "Near"}, Case{"QKR6", 6, "Sides"}}) {
        SCOPED_TRACE(c.code);
        WriteInput(c.channels);
        const auto r = Run(c.code, "get 56; " + Process("created.wav") + "set 56 0; " + Process("chosen.wav") +
                                       "set 56 2; set 129 100; set 40 4; " + Process("moved.wav") + kFullReset +
                                       "get 56; get 129; get 40; " + Process("reset.wav"));
        ASSERT_EQ(r.size(), 15u);
        EXPECT_EQ(Get(r, 2)["text"], c.monitor);
        ExpectSameLevel("chosen.wav", "created.wav", 1e-4, "choosing the monitor that plays");
        EXPECT_LT(LevelDb("moved.wav"), LevelDb("created.wav") - 3.0);
        EXPECT_EQ(Get(r, 11)["text"], c.monitor);
        EXPECT_EQ(Get(r, 12)["text"], "0.0 dB");
        EXPECT_EQ(Get(r, 13)["text"], "- None -");
        ExpectSameLevel("reset.wav", "created.wav", 1e-4, "\"Full Reset\" plays as a new instance");
    }
}

// A monitor chosen in setup B is a preset load that stays in setup B: the
// state says so, and setup A keeps its own monitor.
TEST_F(ProductRestore, AMonitorChosenInSetupBKeepsSetupB)
{
    WriteInput(2);
    const auto r = Run("QHLS", "setup B; set 56 1; get 56; " + Process("b.wav") + "chunk-get " + File("b.chunk") +
                                   "; setup A; get 56; " + Process("a.wav"));
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(Get(r, 4)["text"], "NS-10M");
    EXPECT_NE(Bytes("b.chunk").find("active_setup=\"1\""), std::string::npos);
    EXPECT_EQ(Get(r, 8)["text"], "GA2");
    EXPECT_NEAR(LevelDb("b.wav"), -3.0, 0.05) << "\"NS-10M\" plays in B";
    EXPECT_NEAR(LevelDb("a.wav"), -6.0, 0.05) << "\"GA2\" plays in A";
}

// The product's bypass passes its input on every channel; the factory rack
// gives its chain's children the role that follows it.
TEST_F(ProductRestore, TheProductsBypassGivesTheInputBack)
{
    struct Case {
        const char* code;
        int channels;
    };
    for (const Case& c : {Case{"QHLS", 2}, Case{"QKB8", 8}}) {
        SCOPED_TRACE(c.code);
        WriteInput(c.channels);
        const auto r = Run(c.code, "set 129 300; " + Process("on.wav") + "bypass on; get 38; " +
                                       Process("bypassed.wav") + "bypass off; " + Process("off.wav"));
        ASSERT_EQ(r.size(), 9u);
        EXPECT_EQ(Get(r, 5)["state"], 1.0);
        ExpectSameLevel("bypassed.wav", "in.wav", 1e-4, "bypassed");
        ExpectSameLevel("off.wav", "on.wav", 1e-4, "back on");
        EXPECT_LT(LevelDb("on.wav"), -10.0);
    }
}

// The factory racks meter the product's inputs (meters 0, 1) and outputs
// (2, 3 and, past the first pair, 110 to 115): after a render they read its
// peaks; bypassed, the outputs read what the inputs read.
TEST_F(ProductRestore, MetersReadTheRenderedLevels)
{
    struct Case {
        const char* code;
        int channels;
        size_t meters;
    };
    for (const Case& c : {Case{"QHLS", 2, 4}, Case{"QKB8", 8, 116}}) {
        SCOPED_TRACE(c.code);
        WriteInput(c.channels);
        const auto r =
            Run(c.code, "meters; " + Process("out.wav") + "meters; bypass on; " + Process("bypassed.wav") + "meters");
        ASSERT_EQ(r.size(), 8u);
        ASSERT_EQ(Get(r, 2)["values"].size(), c.meters) << Get(r, 2).dump();
        EXPECT_EQ(Get(r, 2)["values"][0]["value"], 0.0) << "nothing rendered yet";
        const json& after = Get(r, 4)["values"];
        ASSERT_EQ(after.size(), c.meters);
        const double out = std::pow(10.0, LevelDb("out.wav") / 20.0) * 0.25;  // the input's peak is 0.25
        EXPECT_NEAR(after[0]["value"].get<double>(), 0.25, 0.005) << "input left";
        EXPECT_NEAR(after[1]["value"].get<double>(), 0.25, 0.005) << "input right";
        EXPECT_NEAR(after[2]["value"].get<double>(), out, 0.005) << "output left";
        EXPECT_NEAR(after[3]["value"].get<double>(), out, 0.005) << "output right";
        for (size_t m = 110; m < c.meters; ++m)
            EXPECT_NEAR(after[m]["value"].get<double>(), out, 0.005) << "output " << m - 108;
        const json& bypassed = Get(r, 7)["values"];
        ASSERT_EQ(bypassed.size(), c.meters);
        EXPECT_NEAR(bypassed[2]["value"].get<double>(), 0.25, 0.005) << "bypassed output left";
    }
}

// A law that reads its target on a preset load keeps the other laws of its
// control out of the full pass: restored, control 129 takes the headphone
// child's level and the gain child is left alone; moving 129 sends both.
TEST_F(ProductRestore, ALawThatReadsItsTargetKeepsItsControlsOtherLawsOutOfTheFullPass)
{
    WriteInput(2);
    Run("QHLS", "chunk-get " + File("plain.chunk"));
    std::string state = Bytes("plain.chunk");
    const std::string laws =
        "<link_laws_table><link_law src_param='129' trg_slot_id='1' trg_cntrl_name='Output' trg_lead_param='0' "
        "read_target_on_preset_load='1'><src_state_values>0,1000</src_state_values>"
        "<trg_state_values>0,1000</trg_state_values></link_law>"
        "<link_law src_param='129' trg_slot_id='0' trg_cntrl_name='Gain' trg_lead_param='0'>"
        "<src_state_values>0,1000</src_state_values><trg_state_values>0,1000</trg_state_values></link_law>"
        "</link_laws_table>";
    const size_t at = state.find("</alg_state>");
    ASSERT_NE(at, std::string::npos);
    state.insert(at, laws);
    std::ofstream(File("laws.chunk"), std::ios::binary) << state;
    // 129 at state 300 of -24 .. 12 dB is -13.2 dB.
    const auto r = Run("QHLS", "chunk-set " + File("laws.chunk") + "; get 129; " + Process("read.wav") +
                                   "set 129 300; " + Process("moved.wav"));
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(Get(r, 3)["text"], "-6.0 dB") << "the headphone child's level of \"GA2\"";
    EXPECT_NEAR(LevelDb("read.wav"), -6.0, 0.05) << "the gain child was not sent";
    EXPECT_NEAR(LevelDb("moved.wav"), -26.4, 0.05) << "both laws of 129 sent";
}
