// Racks of the artist test module whose utility elements sit on few buses,
// heard through the real mp-shell: a child into one summer, a mixer of both
// inputs into two summers, four children into a mixer read on their first
// chunk-set after create, and every factory flavor, each with no record left
// out of the chain. Also the meter slot's clip flag at, below and above 1.0.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/artist/ArtistModuleShell.h"
#include "tests/artist/RenderSupport.h"

using nlohmann::json;

namespace {

using namespace render_support;

constexpr size_t kFrames = kRate / 10;
// ChildFull's "Gain" at state 500 of -24 .. 12 dB.
const float kHalfGain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));

std::string Inputs(const std::vector<std::string>& inputs)
{
    std::string s = "<SlotArtistInputs>";
    for (const std::string& i : inputs)
        s += "<ArtistInput>" + i + "</ArtistInput>";
    return s + "</SlotArtistInputs>";
}

// ChildFull at -6 dB (kHalfGain).
std::string HalfGainChild(const std::vector<std::string>& inputs, bool bypassMark)
{
    return "<slot>" + Inputs(inputs) + (bypassMark ? "<slot_PrivateDataMap><Bypass/></slot_PrivateDataMap>" : "") +
           "<slot_data><plugin_preset><![CDATA[Gain=500\nMix=1000\n]]></plugin_preset>"
           "<plugin_name>ChildFull</plugin_name><plugin_id>CFul</plugin_id><plugin_vendor>Morva</plugin_vendor>"
           "</slot_data></slot>";
}

std::string Utility(const char* name, const char* code, const std::vector<std::string>& inputs, bool hidden = false)
{
    return std::string("<slot>") + (hidden ? "<HiddenUtilitySlot/>" : "") + Inputs(inputs) +
           "<slot_data><plugin_name>" + name + "</plugin_name><plugin_id>" + code + "</plugin_id></slot_data></slot>";
}

std::string Summer(const std::vector<std::string>& inputs)
{
    return Utility("MorvaSoundBuffSummer", "sbSm", inputs, true);
}

double Decibels(const std::vector<float>& out, const std::vector<float>& in)
{
    return 20.0 * std::log10(Rms(out) / Rms(in));
}

class RoutingRender : public ArtistModuleShell {
protected:
    void SetUp() override
    {
        ArtistModuleShell::SetUp();
        m_left = Sine(440.0, kFrames, 0.25f);
        m_right = Sine(660.0, kFrames, 0.125f);
        WriteWav(File("in.wav"), m_left, m_right);
    }
    std::string Process() const { return "process " + File("in.wav").string() + " " + File("out.wav").string(); }
    // The rack read by chunk-set, then processed; the process line.
    json Render(const std::string& rack)
    {
        Write(File("rack.chunk"), State(rack));
        const auto r = Shell("chunk-set " + File("rack.chunk").string() + "; " + Process());
        return r.size() == 2 ? r[1] : json();
    }
    std::vector<float> Out(int channel) const { return Channel(File("out.wav"), channel); }

    std::vector<float> m_left, m_right;
};

// Each rack needs only a few buses, so its channel space is small while its
// summers and mixers name twelve inputs from channel 0.
TEST_F(RoutingRender, UtilityElementsOnFewBusesAreHeard)
{
    // L + R of the input, as the mixer sums them.
    std::vector<float> sum(kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        sum[i] = m_left[i] + m_right[i];

    {
        SCOPED_TRACE("a -6 dB child and one summer of its left channel");
        const json r = Render(HalfGainChild({"-10,0", "-10,1"}, true) + Summer({"0,0"}));
        EXPECT_EQ(r["refused_records"], 0) << r.dump();
        EXPECT_EQ(r["entries"], 2) << r.dump();
        EXPECT_NEAR(Decibels(Out(0), m_left), -6.0, 0.01);
    }
    {
        SCOPED_TRACE("a mixer of L and R between two summers");
        const json r = Render(Utility("MatrixMixer", "utMx", {"-10,0", "-10,1"}) + Summer({"0,0"}) + Summer({"0,0"}));
        EXPECT_EQ(r["refused_records"], 0) << r.dump();
        EXPECT_EQ(r["entries"], 3) << r.dump();
        for (int c : {0, 1}) {
            const std::vector<float> out = Out(c);
            ASSERT_EQ(out.size(), kFrames);
            for (size_t i = 0; i < kFrames; i += 101)
                ASSERT_NEAR(out[i], sum[i], 1e-6) << "channel " << c << " frame " << i;
        }
    }
    {
        SCOPED_TRACE("a summer with no source beside one that has one");
        const json r = Render(HalfGainChild({"-10,0", "-10,1"}, true) + Summer({"0,0"}) + Summer({}));
        EXPECT_EQ(r["refused_records"], 0) << r.dump();
        EXPECT_NEAR(Decibels(Out(0), m_left), -6.0, 0.01);
        EXPECT_LT(Rms(Out(1)), 1e-7) << "a summer of nothing is silent, not the dry input";
    }
}

// Four -6 dB children, both channels of each into one mixer: eight buses at
// once, more than the rack of first creation used.
TEST_F(RoutingRender, ARackNeedingMoreBusesThanTheOneBeforeIsWholeOnItsFirstRead)
{
    std::string rack;
    std::vector<std::string> mixed;
    for (int s = 0; s < 4; ++s) {
        rack += HalfGainChild({"-10,0", "-10,1"}, s == 0);
        mixed.push_back(std::to_string(s) + ",0");
        mixed.push_back(std::to_string(s) + ",1");
    }
    rack += Utility("MatrixMixer", "utMx", mixed) + Summer({"4,0"}) + Summer({"4,0"});
    std::vector<float> expected(kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        expected[i] = 4.0f * kHalfGain * (m_left[i] + m_right[i]);
    // Read twice in one instance: the first read is as right as the second.
    Write(File("rack.chunk"), State(rack));
    const std::string read = "chunk-set " + File("rack.chunk").string() + "; process " + File("in.wav").string() + " ";
    const auto r = Shell(read + File("first.wav").string() + "; " + read + File("second.wav").string());
    ASSERT_EQ(r.size(), 4u);
    for (int n : {1, 3}) {
        SCOPED_TRACE("read " + std::to_string((n + 1) / 2));
        EXPECT_EQ(r[n]["refused_records"], 0) << r[n].dump();
        EXPECT_EQ(r[n]["entries"], 7) << r[n].dump();
        EXPECT_NEAR(Decibels(Channel(File(n == 1 ? "first.wav" : "second.wav"), 0), expected), 0.0, 0.01);
    }
}

TEST_F(RoutingRender, EveryFactoryFlavorReachesTheProcessSideWhole)
{
    for (const char* flavor : {"Initial", "Second", "Audible"}) {
        SCOPED_TRACE(flavor);
        const json r = Render(std::string("<CurrentFlavor>") + flavor + "</CurrentFlavor>");
        EXPECT_EQ(r["refused_records"], 0) << r.dump();
        EXPECT_GT(r["entries"].get<int>(), 0) << r.dump();
    }
}

// The meter slot reads the peak of each block; over means above 1.0.
TEST_F(RoutingRender, TheMeterClipsOnlyAboveFullScale)
{
    const std::string rack =
        Summer({"-10,0"}) + Summer({"-10,1"}) +
        Utility("MatrixVUs", "utVU", {}) +
        "<meter_laws_table><link_law src_param='0' trg_slot_id='2' left_meter_index='0'/></meter_laws_table>";
    struct Case {
        float peak;
        bool clip;
    };
    for (const Case c : {Case{0.5f, false}, Case{1.0f, false}, Case{1.0001f, true}}) {
        SCOPED_TRACE(c.peak);
        std::vector<float> left(kFrames, 0.0f);
        left[kFrames / 2] = c.peak;
        WriteWav(File("in.wav"), left, left);
        Write(File("rack.chunk"), State(rack));
        const auto r = Shell("chunk-set " + File("rack.chunk").string() + "; " + Process() + "; meters");
        ASSERT_EQ(r.size(), 3u);
        const json& meter = r[2]["values"][0];
        EXPECT_NEAR(meter["value"].get<double>(), c.peak, 1e-6) << r[2].dump();
        EXPECT_EQ(meter["clip"].get<bool>(), c.clip) << r[2].dump();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
