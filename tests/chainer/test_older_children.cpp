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

// Returns the samples interleaved, frames times channels of them: 4800 stereo frames give 9600
// floats. A file that cannot be opened gives an empty vector.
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

// Replaces every occurrence and continues behind the inserted text, so a replacement that contains
// the searched text is not replaced again. The searched text must not be empty. When nothing
// matches, the text stays as it is without any sign of it.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Taken over both channels together and summed in double. An empty vector gives 0 and avoids the
// division by zero; a sine of amplitude 0.5 gives about 0.354.
double Rms(const std::vector<float>& s)
{
    double sum = 0.0;
    for (float v : s)
        sum += double{v} * v;
    return s.empty() ? 0.0 : std::sqrt(sum / s.size());
}

// Each test gets its own temporary directory with a copy of the chainer module, a plug-ins folder
// and an input file. The shell's runs share nothing in the fixture but the files in that
// directory.
class OlderChildren : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_older_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_module = m_dir / "module" / "ChainerTest.so";
        fs::create_directories(m_module.parent_path());
        // The module is copied so that the description written next to it is the one that goes
        // with it; the other fixture gives the same module another TypeCode in this way.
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
        // 4800 frames at 48 kHz last 0.1 s, which is exactly 44 periods of 440 Hz, so the level is
        // not skewed by a partial period.
        std::vector<float> samples(4800 * 2);
        for (size_t i = 0; i < 4800; ++i)
            samples[2 * i] = samples[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
        SNDFILE* f = sf_open(File("in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_float(f, samples.data(), 4800);
        sf_close(f);
        // Read back from the file, so that input and output are compared through the same reader.
        m_input = ReadWav(File("in.wav"));
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed removal cannot disturb the
        // test's result.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Runs the commands in the shell and returns one reply for each. The two replies that precede
    // those of the commands are dropped, so index 0 belongs to the first command, and each
    // remaining reply must report rc 0.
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
    // The first run only produces a saved state with the child in it, which is then edited as text
    // and loaded by the second run.
    Shell("text {command: add-child-plugin, slot: 0, subcomp: OldB}; chunk-get " + File("plain.chunk").string());
    std::string chunk = ReadFile(File("plain.chunk"));
    ASSERT_NE(chunk.find("<plugin_id>OldB</plugin_id>"), std::string::npos) << chunk;
    // Both setups routed to the chainer's outputs; the child's own chunk (its
    // three control values as doubles) set to 0.25, 0.75, 1.0.
    Replace(chunk, "<inputs_routing>-1,-1</inputs_routing><outputs_routing>-1,-1</outputs_routing>",
            "<inputs_routing>0,1</inputs_routing><outputs_routing>2,3</outputs_routing>");
    // Replace would pass over a missing text silently, and the test would go on with the old
    // control values, so the text's presence is asserted first.
    ASSERT_NE(chunk.find("AAAAAAAA4D8AAAAAAADgPwAAAAAAAAAA"), std::string::npos);
    Replace(chunk, "AAAAAAAA4D8AAAAAAADgPwAAAAAAAAAA", "AAAAAAAA0D8AAAAAAADoPwAAAAAAAPA/");
    WriteFile(File("routed.chunk"), chunk);

    // A new run, in which no child is added by command: the child that processes the file comes
    // from the loaded state alone.
    Shell("chunk-set " + File("routed.chunk").string() + "; process " + File("in.wav").string() + " " +
          File("out.wav").string() + "; chunk-get " + File("back.chunk").string());
    const std::vector<float> out = ReadWav(File("out.wav"));
    ASSERT_EQ(out.size(), m_input.size());
    // A ratio of the two levels, so the input's own level cancels out: about 0.354 in and 0.177
    // out.
    EXPECT_NEAR(Rms(out) / Rms(m_input), 0.5, 1e-3);
    // The state saved again must equal the edited one character for character, which covers the
    // routing, the child's own values and everything around them.
    EXPECT_EQ(ReadFile(File("back.chunk")), chunk);
}

TEST_F(OlderChildren, TheShellsCategoriesReachTheCacheAsTwoAndFive)
{
    // Creating a child of the shell probes every component of it; the matrix one is cached.
    Shell("text {command: add-child-plugin, slot: 0, subcomp: OldB}");
    // The cache is searched by content, so the test does not depend on the names or the layout of
    // its files.
    std::string cached;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "cache"))
        if (entry.is_regular_file()) {
            const std::string text = ReadFile(entry.path());
            if (text.find("Older A") != std::string::npos)
                cached = text;
        }
    // Stops here if no cached file names the component, since the searches below would have
    // nothing to look at.
    ASSERT_FALSE(cached.empty());
    EXPECT_NE(cached.find("<GetDetailsOK>true</GetDetailsOK>"), std::string::npos) << cached;
    // The whole element is matched as one text, which fixes the order of the two categories and
    // rules out a third.
    EXPECT_NE(cached.find("<Categories><Category>2</Category><Category>5</Category></Categories>"), std::string::npos)
        << cached;
}

// The shell of children/ that is written to the records' byte offsets, hosted
// by a chainer of its NS kind ('mxNS') at 48 kHz.
class OlderRecordChildren : public ::testing::Test {
protected:
    // Builds the same kind of directory as the other fixture, but with TypeCode mxNS in the
    // description and with the path of a journal, handed over in an environment variable, where
    // the older shell's calls can be read afterwards.
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_records_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_module = m_dir / "module" / "ChainerTest.so";
        fs::create_directories(m_module.parent_path());
        fs::copy_file(CHAINER_TEST_MODULE, m_module);
        WriteFile(m_dir / "module" / "ChainerTest.res" / "InfoXML" / "1000",
                  "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"mxNS\" ComponentCode=\"CTst\" "
                  "Name=\"ChainerTest\" ManufacturerName=\"Morva\"/></MorvaInfo>");
        fs::create_directories(m_dir / "plugins");
        fs::copy_file(kBuild / "children" / "OlderRecordShell.so", m_dir / "plugins" / "OlderRecordShell.so");
        fs::copy(kBuild / "children" / "OlderRecordShell.res", m_dir / "plugins" / "OlderRecordShell.res",
                 fs::copy_options::recursive);
        ::setenv("OLDER_RECORD_SHELL_JOURNAL", (m_dir / "journal.txt").c_str(), 1);
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        std::vector<float> samples(4800 * 2);
        for (size_t i = 0; i < 4800; ++i)
            samples[2 * i] = samples[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
        SNDFILE* f = sf_open((m_dir / "in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_float(f, samples.data(), 4800);
        sf_close(f);
    }
    // The variable is cleared so that it does not reach tests that run later in the same process.
    void TearDown() override
    {
        ::unsetenv("OLDER_RECORD_SHELL_JOURNAL");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Keeps the two replies that come before those of the commands, unlike the other fixture's
    // Shell, and checks their rc too. The first command's reply is therefore at index 2.
    std::vector<json> Shell(const std::string& commands)
    {
        std::vector<json> out = shell_script::Run(m_dir, m_module, (m_dir / "plugins").string(), commands);
        EXPECT_GE(out.size(), 2u);
        for (const json& j : out)
            EXPECT_EQ(j["rc"], 0) << j.dump();
        return out;
    }
    // Reads the file anew on each call, so a text obtained before a further run does not contain
    // that run's lines.
    std::string Journal() const { return ReadFile(m_dir / "journal.txt"); }

    fs::path m_dir;
    fs::path m_module;
};

TEST_F(OlderRecordChildren, AComponentRefusedAt44100IsHostedAt48000AndCreatedWithItsFlag)
{
    const std::string chunk = (m_dir / "rack.chunk").string();
    // The shortName given here is the component's identity text, which for this one differs from
    // the name that is saved with the rack.
    const std::vector<json> out = Shell(
        "text {command: add-child-plugin, slot: 0, subcomp: RcNS, shortName: RecordNS, vendorName: Record Works}; "
        "process " +
        (m_dir / "in.wav").string() + " " + (m_dir / "out.wav").string() + "; chunk-get " + chunk);
    const std::string rack = ReadFile(chunk);
    EXPECT_NE(rack.find("<plugin_id>RcNS</plugin_id>"), std::string::npos) << rack;
    EXPECT_NE(rack.find("<io_plugin_routing_table index=\"0\">"), std::string::npos) << "the slot holds its child";
    // The texts searched for below span two lines of the journal, so they also require that the
    // initialisation directly follows its creation, with nothing written between them.
    const std::string journal = Journal();
    EXPECT_NE(journal.find("GetInfoAboutScannedPlugins nulls=1 text=1 size=254"), std::string::npos) << journal;
    // The probe at 44.1 kHz is created afresh and refused.
    EXPECT_NE(journal.find("CreateInstance mxNS RcNS flag=1\nInitAlgToHardware 44100"), std::string::npos) << journal;
    // The rack's child: creation value 7 asks for no first-creation flag, at the host's rate.
    EXPECT_NE(journal.find("CreateInstance mxNS RcNS flag=0\nInitAlgToHardware 48000"), std::string::npos) << journal;
    // Two replies ahead and three commands make five; index 3 is that of the process command,
    // which reports the rate.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[3]["rate"], 48000);
    // The child may change the samples but not their number.
    EXPECT_EQ(ReadWav(m_dir / "out.wav").size(), ReadWav(m_dir / "in.wav").size());
}

// The rack state keeps a family child's vendor and name, not its identity
// text: both come back whole.
TEST_F(OlderRecordChildren, AChildWhoseIdentityAndVendorFillSixtyThreeCharactersIsAddedAndSavedByThem)
{
    const std::string id63 = "Record shell component whose identity fills sixty-three chars!!";
    const std::string vendor63 = "Record shell vendor whose name fills exactly sixty-three chars!";
    // These check the test's own literals: an edit that changed their length would quietly take
    // away the limit being tested. With a terminator each text needs 64 bytes.
    ASSERT_EQ(id63.size(), 63u);
    ASSERT_EQ(vendor63.size(), 63u);
    const std::string chunk = (m_dir / "rack.chunk").string();
    // Uses slot 1 and leaves slot 0 empty, so the routing table looked for below has index 1.
    Shell("text {command: add-child-plugin, slot: 1, subcomp: RcLg, shortName: \"" + id63 + "\", vendorName: \"" +
          vendor63 + "\"}; chunk-get " + chunk);
    const std::string rack = ReadFile(chunk);
    EXPECT_NE(rack.find("<plugin_id>RcLg</plugin_id>"), std::string::npos) << rack;
    EXPECT_NE(rack.find("<io_plugin_routing_table index=\"1\">"), std::string::npos) << "the slot holds its child";
    // The closing tag is part of the searched text, so a value that lost its last characters or
    // gained some would not match.
    EXPECT_NE(rack.find("<plugin_vendor>" + vendor63 + "</plugin_vendor>"), std::string::npos) << rack;
    EXPECT_NE(rack.find("<plugin_name>" + id63 + "</plugin_name>"), std::string::npos) << rack;
    // This component is created with flag=1 at the host's rate, where the rack's RcNS child had
    // flag=0.
    EXPECT_NE(Journal().find("CreateInstance mxNS RcLg flag=1\nInitAlgToHardware 48000"), std::string::npos);
}

// The rack keeps the component's name ("Record NS"), which is not its
// identity text ("RecordNS"): a fresh instance finds the child by it and
// plays what the saved one played.
TEST_F(OlderRecordChildren, ARestoredRackFindsAComponentWhoseIdentityTextIsNotItsName)
{
    const std::string chunk = (m_dir / "rack.chunk").string(), again = (m_dir / "again.chunk").string();
    const std::string out = (m_dir / "out.wav").string(), restored = (m_dir / "restored.wav").string();
    const std::string in = (m_dir / "in.wav").string();
    // The first run plays the input with a child added by command and saves the rack; its output
    // is the reference for the restored one.
    Shell(
        "text {command: add-child-plugin, slot: 0, subcomp: RcNS, shortName: RecordNS, vendorName: Record Works}; "
        "process " +
        in + " " + out + "; chunk-get " + chunk);
    EXPECT_NE(ReadFile(chunk).find("<plugin_name>Record NS</plugin_name>"), std::string::npos) << ReadFile(chunk);
    // The length of the journal after the first run. Later lines are appended behind it, so a
    // search from here sees only what the second run wrote.
    const size_t created = Journal().size();
    // The state is loaded before anything is processed, and no command adds a child.
    Shell("chunk-set " + chunk + "; process " + in + " " + restored + "; chunk-get " + again);
    EXPECT_NE(Journal().find("CreateInstance mxNS RcNS flag=0", created), std::string::npos)
        << "the restored rack creates its child: " << Journal().substr(created);
    // Saving the restored rack gives the same text again, so the name by which the child was found
    // is kept.
    EXPECT_EQ(ReadFile(again), ReadFile(chunk));
    // Compared sample by sample without a tolerance: the restored child must play exactly what the
    // saved one did.
    EXPECT_EQ(ReadWav(restored), ReadWav(out));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No global environment is registered here, because each fixture builds and removes its own
    // directories for every test.
    return RUN_ALL_TESTS();
}
