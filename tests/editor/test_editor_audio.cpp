// A rack built in an editor session, saved with chunk-get, renders the same
// audio in a fresh instance of the module: through the shell's commands and
// its process code.

#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/shell/MShellCommands.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;

namespace {

struct Shell {
    Shell()
    {
        std::string error;
        EXPECT_TRUE(host.Load(CHAINER_TEST_MODULE, mv::MCFourCC("CTst"), error)) << error;
        mv::MorvaComponentInfo& component = host.Instance().m_component_info;
        component.m_type_code = mv::MCFourCC("raPI");
        component.m_proc_code_desc.m_num_inputs = 2;
        component.m_proc_code_desc.m_num_outputs = 2;
        for (const char* c : {"create", "init"})
            EXPECT_EQ(commands.Run(c)["rc"], 0) << c;
    }
    ~Shell() { commands.Run("delete"); }
    nlohmann::json Run(const std::string& c) { return commands.Run(c); }
    Artist_Editor2Alg& Editor() { return *static_cast<Artist_Editor2Alg*>(host.Instance().m_algorithm); }

    mv::MShellHost host;
    mv::MShellCommands commands{host};
};

std::vector<float> ReadWav(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<float> out(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, out.data(), info.frames);
    sf_close(f);
    return out;
}

double Rms(const std::vector<float>& s)
{
    double sum = 0;
    for (float v : s)
        sum += double{v} * v;
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

}  // namespace

TEST(EditorAudio, ASavedEditorRackRendersTheSameInAFreshInstance)
{
    char pattern[] = "/tmp/editor_audio_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> samples(9600 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(0.03 * static_cast<double>(i / 2)));
    SNDFILE* f = sf_open((dir + "/in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, samples.data(), 9600);
    sf_close(f);
    {
        std::ofstream rack(dir + "/rack.xml");
        // The first child's "Gain" all the way down: -24 dB.
        std::string full = Slot("ChildFull", "CFul");
        full.insert(full.find("<slot_data>") + 11, "<plugin_preset><![CDATA[Gain=0\nMix=1000\n]]></plugin_preset>");
        rack << Chunk(full + Slot("ChildMinimal", "CMin", "0,0|0,1") + Slot("ChildMinimal", "CMin", "0,1|0,0") +
                      Slot("ChildMinimal", "CMin") + Control("Trim", 41, 1, "<ControlRange>-24,12</ControlRange>"));
    }

    Shell a;
    ASSERT_EQ(a.Run("gui-create")["rc"], 0);
    a.Editor().CreateSecondaryGUI();
    ASSERT_NE(a.Editor().GetSecondaryGUI(), nullptr);
    ASSERT_EQ(a.Run("chunk-set " + dir + "/rack.xml")["rc"], 0);
    ASSERT_EQ(a.Editor().GetDynamicControls().size(), 1u);
    // A law from the knob to the first child's "Gain" travels with the rack.
    ASSERT_EQ(a.Editor().CreateLinkLaw(41, 0, 0, 0, 0), 0);
    ASSERT_EQ(a.Run("process " + dir + "/in.wav " + dir + "/a.wav")["rc"], 0);
    a.Editor().GetSecondaryGUI()->MarkEditorStateRequested();
    ASSERT_EQ(a.Run("chunk-get " + dir + "/saved.xml")["rc"], 0);

    Shell b;
    ASSERT_EQ(b.Run("chunk-set " + dir + "/saved.xml")["rc"], 0);
    ASSERT_EQ(b.Editor().GetNumSlots(), 4u);
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(ChildName(b.Editor(), n), ChildName(a.Editor(), n));
    EXPECT_EQ(b.Editor().GetSlot(2)->GetArtistInputs(), a.Editor().GetSlot(2)->GetArtistInputs());
    ASSERT_EQ(b.Editor().GetLinkLawTable().GetNumLaws(), 1u);
    ASSERT_EQ(b.Run("process " + dir + "/in.wav " + dir + "/b.wav")["rc"], 0);

    const std::vector<float> in = ReadWav(dir + "/in.wav");
    const std::vector<float> outA = ReadWav(dir + "/a.wav");
    const std::vector<float> outB = ReadWav(dir + "/b.wav");
    ASSERT_EQ(outA.size(), in.size());
    ASSERT_EQ(outB.size(), in.size());
    EXPECT_GT(Rms(outA), 0.1);
    for (size_t i = 0; i < outA.size(); ++i)
        ASSERT_NEAR(outA[i], outB[i], 1e-6) << "sample " << i;
    std::filesystem::remove_all(dir);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
