// An NS child and a wrapped child of children/ in the plain matrix chainer,
// driven through the real mp-shell against ChainerTest.so: created by the
// text command, routed with crossed outputs through the rack state, and
// heard through `process`.

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <nlohmann/json.hpp>

#include "tests/chainer/shell_script_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell_script::kBuild;

// Returns the samples interleaved, frame by frame. A file that cannot be opened gives an empty
// vector.
std::vector<float> ReadWav(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    // The count is in frames, not samples, which is why the buffer above is frames * channels
    // long.
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ChildCase {
    const char* code;
    const char* chainerType;  // the chainer lists the children of its own type
};

// Each test gets a temporary directory of its own with the chainer module, both children and a
// stereo input file, so that nothing in the build tree is changed and runs do not meet.
class MatrixChildrenShell : public ::testing::TestWithParam<ChildCase> {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/slots_matrix_shell_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_module = m_dir / "module" / "ChainerTest.so";
        // Also creates the module's own directory, which the copy below needs.
        fs::create_directories(m_module.parent_path() / "ChainerTest.res" / "InfoXML");
        fs::copy_file(CHAINER_TEST_MODULE, m_module);
        // The type code comes from the test case, because it decides which children the chainer
        // lists. The temporary stream is closed at the end of the statement, so the file is
        // complete before the shell runs.
        std::ofstream(m_module.parent_path() / "ChainerTest.res" / "InfoXML" / "1000")
            << "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"" << GetParam().chainerType
            << "\" ComponentCode=\"CTst\" Name=\"ChainerTest\" ManufacturerName=\"Morva\"/></MorvaInfo>";
        fs::create_directories(m_dir / "plugins");
        for (const char* child : {"ChildNS", "ChildFull"}) {
            fs::copy_file(kBuild / "children" / (std::string(child) + ".so"),
                          m_dir / "plugins" / (std::string(child) + ".so"));
            fs::copy(kBuild / "children" / (std::string(child) + ".res"),
                     m_dir / "plugins" / (std::string(child) + ".res"), fs::copy_options::recursive);
        }
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        // Float samples keep the file free of integer quantisation, which the 1e-5 comparison
        // would otherwise notice.
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        std::vector<float> samples(4800 * 2);
        for (size_t i = 0; i < 4800; ++i) {
            // Left and right differ in level and frequency, so a child heard on uncrossed outputs
            // cannot pass for a crossed one.
            samples[2 * i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
            samples[2 * i + 1] = 0.1f * static_cast<float>(std::sin(0.11 * static_cast<double>(i)));
        }
        SNDFILE* f = sf_open((m_dir / "in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_float(f, samples.data(), 4800);
        sf_close(f);
        m_input = ReadWav(m_dir / "in.wav");
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed clean-up does not end the
        // test run.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Runs the commands and expects rc 0 in each answer, so callers only look at the fields they
    // care about. The chunk files in m_dir carry state from one call to the next.
    std::vector<json> Shell(const std::string& commands)
    {
        std::vector<json> out = shell_script::Run(m_dir, m_module, (m_dir / "plugins").string(), commands);
        for (const json& j : out)
            EXPECT_EQ(j["rc"], 0) << j.dump();
        return out;
    }

    fs::path m_dir, m_module;
    std::vector<float> m_input;
};

TEST_P(MatrixChildrenShell, TheChildIsHeardOnItsCrossedOutputs)
{
    const std::string code = GetParam().code;
    Shell("text {command: add-child-plugin, slot: 0, subcomp: " + code + "}; chunk-get " +
          (m_dir / "plain.chunk").string());
    std::string chunk = ReadText(m_dir / "plain.chunk");
    // Checked before the text is edited: without the child in the saved state, the routing below
    // would be changed for an empty slot.
    ASSERT_NE(chunk.find("<plugin_id>" + code + "</plugin_id>"), std::string::npos) << chunk;
    const std::string unrouted = "<inputs_routing>-1,-1</inputs_routing><outputs_routing>-1,-1</outputs_routing>";
    // Child output 0 goes to chainer channel 3, the right output, and output 1 to channel 2, the
    // left one, while the inputs stay in order.
    const std::string crossed = "<inputs_routing>0,1</inputs_routing><outputs_routing>3,2</outputs_routing>";
    size_t replaced = 0;
    // The search resumes at the replaced text, which no longer contains the unrouted string, so
    // the loop moves on and ends.
    for (size_t at = chunk.find(unrouted); at != std::string::npos; at = chunk.find(unrouted, at), ++replaced)
        chunk.replace(at, unrouted.size(), crossed);
    ASSERT_EQ(replaced, 2u);  // both setups
    std::ofstream(m_dir / "crossed.chunk") << chunk;

    const auto out = Shell("chunk-set " + (m_dir / "crossed.chunk").string() + "; process " +
                           (m_dir / "in.wav").string() + " " + (m_dir / "out.wav").string());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3]["entries"], 1);
    EXPECT_EQ(out[3]["refused_records"], 0);
    const std::vector<float> result = ReadWav(m_dir / "out.wav");
    ASSERT_EQ(result.size(), m_input.size());
    // Each step is one stereo frame. The left result has to match the right input and the other
    // way round, at unchanged level, as no gain was set.
    for (size_t i = 0; i + 1 < result.size(); i += 2) {
        ASSERT_NEAR(result[i], m_input[i + 1], 1e-5) << "frame " << i / 2;
        ASSERT_NEAR(result[i + 1], m_input[i], 1e-5) << "frame " << i / 2;
    }
}

// 'CNSc': the NS child, wrapped with NS process code; 'CFul': a child of the
// family, wrapped.
INSTANTIATE_TEST_SUITE_P(Children, MatrixChildrenShell,
                         ::testing::Values(ChildCase{"CNSc", "nsPI"}, ChildCase{"CFul", "raPI"}));

}  // namespace
