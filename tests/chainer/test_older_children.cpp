// Children of an older shell in the plain matrix chainer, driven through the
// real mp-shell against ChainerTest.so with a plug-ins folder holding the
// older shell of children/: found by discovery, created by the text command,
// processing a WAV, saved in the rack state and restored.

#include <stdio.h>
#include <sys/wait.h>

#include <cmath>

#include <sndfile.h>
#include <nlohmann/json.hpp>

#include "tests/chainer/cmds_test_support.h"
#include "tests/chainer/shell_script_support.h"

using namespace cmds_test;
using nlohmann::json;

namespace {

using shell_script::kBuild;

using shell_script::Quote;

std::vector<float> ReadWav(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

double Rms(const std::vector<float>& s)
{
    double sum = 0.0;
    for (float v : s)
        sum += double{v} * v;
    return s.empty() ? 0.0 : std::sqrt(sum / s.size());
}

class OlderChildren : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_older_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_module = m_dir / "module" / "ChainerTest.so";
        fs::create_directories(m_module.parent_path());
        fs::copy_file(CHAINER_TEST_MODULE, m_module);
        WriteFile(m_dir / "module" / "ChainerTest.res" / "InfoXML" / "1000",
                  "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"CTst\" "
                  "Name=\"ChainerTest\" ManufacturerName=\"Morva\"/></MorvaInfo>");
        fs::create_directories(m_dir / "plugins");
        fs::copy_file(kBuild / "children" / "OlderShell.so", m_dir / "plugins" / "OlderShell.so");
        fs::copy(kBuild / "children" / "OlderShell.res", m_dir / "plugins" / "OlderShell.res",
                 fs::copy_options::recursive);
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        std::vector<float> samples(4800 * 2);
        for (size_t i = 0; i < 4800; ++i)
            samples[2 * i] = samples[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
        SNDFILE* f = sf_open(File("in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_float(f, samples.data(), 4800);
        sf_close(f);
        m_input = ReadWav(File("in.wav"));
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::vector<json> Shell(const std::string& commands)
    {
        std::vector<json> out = shell_script::Run(m_dir, m_module, (m_dir / "plugins").string(), commands);
        if (out.size() >= 2)
            out.erase(out.begin(), out.begin() + 2);
        for (const json& j : out)
            EXPECT_EQ(j["rc"], 0) << j.dump();
        return out;
    }
    fs::path File(const char* name) const { return m_dir / name; }

    fs::path m_dir;
    fs::path m_module;
    std::vector<float> m_input;
};

TEST_F(OlderChildren, AnOlderChildInSlotZeroHalvesTheLevelAndItsRackStateRoundTrips)
{
    Shell("text {command: add-child-plugin, slot: 0, subcomp: OldB}; chunk-get " + File("plain.chunk").string());
    std::string chunk = ReadFile(File("plain.chunk"));
    ASSERT_NE(chunk.find("<plugin_id>OldB</plugin_id>"), std::string::npos) << chunk;
    // Both setups routed to the chainer's outputs; the child's own chunk (its
    // three control values as doubles) set to 0.25, 0.75, 1.0.
    Replace(chunk, "<inputs_routing>-1,-1</inputs_routing><outputs_routing>-1,-1</outputs_routing>",
            "<inputs_routing>0,1</inputs_routing><outputs_routing>2,3</outputs_routing>");
    ASSERT_NE(chunk.find("AAAAAAAA4D8AAAAAAADgPwAAAAAAAAAA"), std::string::npos);
    Replace(chunk, "AAAAAAAA4D8AAAAAAADgPwAAAAAAAAAA", "AAAAAAAA0D8AAAAAAADoPwAAAAAAAPA/");
    WriteFile(File("routed.chunk"), chunk);

    Shell("chunk-set " + File("routed.chunk").string() + "; process " + File("in.wav").string() + " " +
          File("out.wav").string() + "; chunk-get " + File("back.chunk").string());
    const std::vector<float> out = ReadWav(File("out.wav"));
    ASSERT_EQ(out.size(), m_input.size());
    EXPECT_NEAR(Rms(out) / Rms(m_input), 0.5, 1e-3);
    EXPECT_EQ(ReadFile(File("back.chunk")), chunk);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
