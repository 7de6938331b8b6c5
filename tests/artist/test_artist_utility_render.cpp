// The matrix utility kinds in racks of the artist test module, heard through
// the real mp-shell: each rack is a chunk-set state, its settings reach the
// elements through link laws on control 4 ("Mode"), and the output WAV is
// checked sample by sample. Also a smooth delay copied to another slot
// through the clipboard, and the meter slot read by `meters` through a
// meter law.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sndfile.h>
#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/artist/ArtistModuleShell.h"
#include "tests/artist/RenderSupport.h"
#include "tests/chainer/shell_script_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace render_support;

constexpr size_t kFrames = kRate / 5;
// Every smoothing of these racks has settled well before this frame.
constexpr size_t kSettled = 4000;

std::string Inputs(const std::vector<std::string>& inputs)
{
    std::string s = "<SlotArtistInputs>";
    for (const std::string& i : inputs)
        s += "<ArtistInput>" + i + "</ArtistInput>";
    return s + "</SlotArtistInputs>";
}

const std::vector<std::string> kMain = {"-10,0", "-10,1"};

// The first slot of a rack carries the bypass mark: without one the last
// slot is the rack's bypass path and reads the main inputs.
std::string Element(const char* name, const char* id, const std::vector<std::string>& inputs,
                    const std::string& preset = "", bool first = true)
{
    return "<slot>" + Inputs(inputs) + (first ? "<slot_PrivateDataMap><Bypass/></slot_PrivateDataMap>" : "") +
           "<slot_data>" + (preset.empty() ? "" : "<plugin_preset><![CDATA[" + preset + "]]></plugin_preset>") +
           "<plugin_name>" + name + "</plugin_name><plugin_id>" + id + "</plugin_id></slot_data></slot>";
}

std::string Summers(int source)
{
    std::string s;
    for (int c : {0, 1})
        s += "<slot><HiddenUtilitySlot/>" + Inputs({std::to_string(source) + "," + std::to_string(c)}) +
             "<slot_data><plugin_name>MorvaSoundBuffSummer</plugin_name><plugin_id>sbSm</plugin_id></slot_data>"
             "</slot>";
    return s;
}

std::string DelayPairs(int delay)
{
    return "<SmoothDelayPerSampleRateTree><pair key=\"48000\" value=\"" + std::to_string(delay) +
           "\"/></SmoothDelayPerSampleRateTree>";
}

// Sets `control` of `slot` to `value` whatever state control 4 is moved to.
struct Setting {
    int slot;
    const char* control;
    double value;
};

std::string Laws(const std::vector<Setting>& settings)
{
    std::string s = "<link_laws_table>";
    for (const Setting& t : settings) {
        char value[64];
        std::snprintf(value, sizeof value, "%.9g", t.value);
        s += "<link_law src_param='4' trg_slot_id='" + std::to_string(t.slot) + "' trg_cntrl_name='" + t.control +
             "' link_by_realworld='0'><src_state_values>0,2</src_state_values><trg_state_values>" + value + "," +
             value + "</trg_state_values></link_law>";
    }
    return s + "</link_laws_table>";
}

class UtilityRender : public ArtistModuleShell {
protected:
    // The rack, its laws applied, then `in.wav` processed into `out.wav`.
    std::vector<json> Render(const std::string& rack, const std::string& more = "")
    {
        Write(File("rack.chunk"), State(rack));
        return Shell("chunk-set " + File("rack.chunk").string() + "; set 4 1; " + more + "process " +
                     File("in.wav").string() + " " + File("out.wav").string());
    }
};

TEST_F(UtilityRender, EachKindIsHeardAtItsSettings)
{
    std::vector<float> click(kFrames, 0.0f);
    click[100] = 0.5f;
    const std::vector<float> left = Sine(440.0, kFrames, 0.5f), right = Sine(660.0, kFrames, 0.25f);
    using Check = std::function<void(const std::vector<float>& in, const std::vector<float>& out)>;
    // out = factor * in once settled.
    auto scaled = [](double factor) -> Check {
        return [factor](const std::vector<float>& in, const std::vector<float>& out) {
            for (size_t i = kSettled; i < out.size(); i += 97)
                ASSERT_NEAR(out[i], factor * in[i], 1e-4) << "frame " << i;
        };
    };
    const std::string phaseInverted =
        Element("MatrixSmoothGainV256", "utSG", kMain) +
        Element("MatrixMuxWithSmoothedGainV", "utMp", {"-10,0", "-10,1", "0,0", "0,1"}, "", false);
    struct Case {
        const char* name;
        std::string rack;
        bool clicks;
        Check check;
    };
    const Case cases[] = {
        {"smooth delay of its per-rate word", Element("MatrixSmoothDelay", "utSD", kMain, DelayPairs(480)) + Summers(0),
         true,
         [](const std::vector<float>&, const std::vector<float>& out) {
             EXPECT_EQ(Peak(out), 580u);
             EXPECT_FLOAT_EQ(out[580], 0.5f) << "a whole-sample delay passes the click unchanged";
         }},
        {"fade-in over 10 ms",
         Element("MatrixFadeInOut", "utFD", kMain) + Summers(0) + Laws({{0, "FadeInLen(ms)", 10.0}}), false,
         [](const std::vector<float>& in, const std::vector<float>& out) {
             // 480 frames, linear: in * t / 479.
             for (size_t t : {0u, 100u, 240u, 479u, 1000u, 5000u})
                 EXPECT_NEAR(out[t], in[t] * std::min(1.0, static_cast<double>(t) / 479.0), 1e-5) << "frame " << t;
         }},
        {"smoothed gain at -6.0206 dB",
         Element("MatrixSmoothGainV256", "utSG", kMain) + Summers(0) +
             Laws({{0, "Gain 0", -6.0206}, {0, "Gain 1", -6.0206}}),
         false,
         [&](const std::vector<float>& in, const std::vector<float>& out) {
             scaled(0.5)(in, out);
             // From 1 towards 0.5: no frame's gain moves by more than a
             // hundredth of the distance left.
             double largest = 0.0;
             for (size_t i = 1; i < kSettled; ++i)
                 if (std::fabs(in[i]) > 0.05 && std::fabs(in[i - 1]) > 0.05)
                     largest = std::max(largest, double{std::fabs(out[i] / in[i] - out[i - 1] / in[i - 1])});
             EXPECT_GT(largest, 0.0) << "the gain moved";
             EXPECT_LT(largest, 0.0052) << "a step, not a glide";
             EXPECT_GT(out[1] / in[1], 0.98) << "it starts from unity";
         }},
        {"smoothed gain muted",
         Element("MatrixSmoothGainV256", "utSG", kMain) + Summers(0) + Laws({{0, "Mute 0", 1}, {0, "Mute 1", 1}}),
         false, scaled(0.0)},
        {"smoothed gain phase-inverted",
         Element("MatrixSmoothGainV256", "utSG", kMain) + Summers(0) + Laws({{0, "Phase 0", 1}, {0, "Phase 1", 1}}),
         false, scaled(-1.0)},
        // A through, B the phase-inverted copy: a + (b - a) * mix.
        {"multiplexer at Mix 0.25",
         phaseInverted + Summers(1) + Laws({{0, "Phase 0", 1}, {0, "Phase 1", 1}, {1, "Mix", 0.25}}), false,
         scaled(0.5)},
        {"multiplexer at Mix 1.5 keeps its mix of 1",
         phaseInverted + Summers(1) + Laws({{0, "Phase 0", 1}, {0, "Phase 1", 1}, {1, "Mix", 1.5}}), false,
         scaled(-1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float>& inLeft = c.clicks ? click : left;
        const std::vector<float>& inRight = c.clicks ? click : right;
        WriteWav(File("in.wav"), inLeft, inRight);
        const auto r = Render(c.rack);
        ASSERT_EQ(r.size(), 3u);
        const std::vector<float> outLeft = Channel(File("out.wav"), 0), outRight = Channel(File("out.wav"), 1);
        ASSERT_EQ(outLeft.size(), kFrames);
        ASSERT_EQ(outRight.size(), kFrames);
        {
            SCOPED_TRACE("left");
            c.check(inLeft, outLeft);
        }
        {
            SCOPED_TRACE("right");
            c.check(inRight, outRight);
        }
    }
}

// Slot 1 follows slot 0: a pasted copy of slot 0 doubles the delay.
TEST_F(UtilityRender, APastedSmoothDelayKeepsItsDelay)
{
    std::vector<float> click(4000, 0.0f);
    click[100] = 0.5f;
    WriteWav(File("in.wav"), click, click);
    const std::string rack = Element("MatrixSmoothDelay", "utSD", kMain, DelayPairs(480)) +
                             Element("MatrixSmoothDelay", "utSD", {"0,0", "0,1"}, "", false) + Summers(1);
    Render(rack);
    EXPECT_EQ(Peak(Channel(File("out.wav"), 0)), 580u) << "slot 1 does not delay before the paste";

    const auto r =
        Render(rack, "text {command: copy-child-plugin, slot: 0}; text {command: paste-child-plugin, slot: 1}; ");
    ASSERT_EQ(r.size(), 5u);
    for (int c : {0, 1}) {
        const std::vector<float> out = Channel(File("out.wav"), c);
        ASSERT_EQ(out.size(), click.size());
        EXPECT_EQ(Peak(out), 100u + 960u) << "channel " << c;
        EXPECT_FLOAT_EQ(out[1060], 0.5f) << "channel " << c;
    }
    const YAML::Node clip = YAML::LoadFile((m_dir / "home" / "Data" / "Preset-Clipboard.yps").string());
    EXPECT_EQ(clip["PluginSubComp"].as<std::string>(), "utSD");
    EXPECT_EQ(clip["GenericType"].as<std::string>(), "????");
    const std::string data = clip["ChunkData"].as<std::string>();
    EXPECT_NE(data.find("key=\"48000\""), std::string::npos) << data;
    EXPECT_NE(data.find("value=\"480\""), std::string::npos) << data;
}

// The meter slot sits on the chainer's outputs; a meter law makes chainer
// meter 0 its channel 0 and meter 1 its channel 1.
TEST_F(UtilityRender, MetersAfterProcessReadTheMeterSlot)
{
    const std::vector<float> left = Sine(440.0, kRate / 10, 0.5f), right = Sine(440.0, kRate / 10, 0.25f);
    WriteWav(File("in.wav"), left, right);
    const std::string meterLaws =
        "<meter_laws_table><link_law src_param='0' trg_slot_id='2' left_meter_index='0'/>"
        "<link_law src_param='1' trg_slot_id='2' left_meter_index='1'/>"
        // An id no meter is made for.
        "<link_law src_param='100000' trg_slot_id='2' left_meter_index='0'/>"
        "</meter_laws_table>";
    Write(File("rack.chunk"),
          State(Summers(-10) +
                "<slot><slot_data><plugin_name>MatrixVUs</plugin_name><plugin_id>utVU</plugin_id></slot_data></slot>" +
                meterLaws));
    const auto after = Shell("chunk-set " + File("rack.chunk").string() + "; meters; process " +
                             File("in.wav").string() + " " + File("out.wav").string() + "; meters");
    ASSERT_EQ(after.size(), 4u);
    ASSERT_EQ(after[1]["values"].size(), 2u) << after[1].dump();
    EXPECT_EQ(after[1]["values"][0]["value"], 0.0) << "nothing processed yet";
    const json& values = after[3]["values"];
    ASSERT_EQ(values.size(), 2u) << after[3].dump();
    EXPECT_NEAR(values[0]["value"].get<double>(), 0.5, 0.01) << "-6 dBFS";
    EXPECT_NEAR(values[1]["value"].get<double>(), 0.25, 0.01) << "-12 dBFS";
    EXPECT_FALSE(values[0]["clip"].get<bool>());
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
