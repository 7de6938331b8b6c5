// Audio through the chain, rendered by the real mp-shell against
// ChainerTest.so: a sine WAV in, the chain's WAV out, compared sample by
// sample or by RMS. The child's "Gain" and the slot's routing come in
// through the rack state, as a host would restore them.

#include <stdio.h>
#include <sys/wait.h>

#include <cmath>

#include <sndfile.h>
#include <nlohmann/json.hpp>

#include "tests/artist/RenderSupport.h"
#include "tests/chainer/cmds_test_support.h"
#include "tests/chainer/shell_script_support.h"

using namespace cmds_test;
using nlohmann::json;

namespace {

using shell_script::Quote;

// Replaces each occurrence in place. The search resumes behind the inserted text, so a replacement
// that contains the searched text isn't matched again. An absent text leaves the string unchanged
// without notice, and `from` must not be empty, because an empty string is found at every position
// and the loop would not end.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Every test gets a temporary folder with its own copy of the module, the resource file beside it
// and a known input file. Tests build command scripts, run them through Shell, and compare the WAV
// and chunk files these leave in the folder.
class ProcessAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/chainer_audio_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_module = m_dir / "module" / "ChainerTest.so";
        fs::create_directories(m_module.parent_path());
        fs::copy_file(CHAINER_TEST_MODULE, m_module);
        // The resource folder stands beside the copied module and carries the module's name, which
        // is why the module is copied into a folder of its own first.
        WriteFile(m_dir / "module" / "ChainerTest.res" / "InfoXML" / "1000",
                  "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"CTst\" "
                  "Name=\"ChainerTest\" ManufacturerName=\"Morva\"/></MorvaInfo>");
        // One second of a 16-bit stereo sine, the right channel a third lower.
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        std::vector<float> samples(48000 * 2);
        // The channels differ in frequency and level, so an output with the channels swapped or
        // mixed can't match the input.
        for (size_t i = 0; i < 48000; ++i) {
            samples[2 * i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
            samples[2 * i + 1] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 660.0 * i / 48000.0));
        }
        SNDFILE* f = sf_open(File("in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        // The count is in frames, not samples: 48000 frames take all 96000 floats.
        sf_writef_float(f, samples.data(), 48000);
        // Closing completes the file, so it must happen before the file is read back below.
        sf_close(f);
        int channels = 0;
        // Reading the file back gives the samples after rounding to 16 bits. That is what the
        // shell receives, and it lets tests compare for exact equality.
        m_input = render_support::Interleaved(File("in.wav"), channels);  // as 16 bits hold it
        ASSERT_EQ(channels, 2);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(m_dir, ec);
    }

    // Runs a script and returns one JSON reply per command. Two replies come ahead of those for
    // the caller's commands and are dropped, so index 0 belongs to the first command given. With
    // expectSuccess each remaining reply must have rc 0; tests of refusals pass false and check rc
    // themselves.
    std::vector<json> Shell(const std::string& commands, bool expectSuccess = true)
    {
        std::vector<json> out = shell_script::Run(m_dir, m_module, PLUGINS_DIR, commands);
        if (out.size() >= 2)
            out.erase(out.begin(), out.begin() + 2);
        if (expectSuccess) {
            for (const json& j : out)
                EXPECT_EQ(j["rc"], 0) << j.dump();
        }
        return out;
    }
    // Builds one "process" command on the fixture's input. An empty `frames` leaves the argument
    // out, so the shell uses its own block size.
    std::string Process(const char* out, const char* frames = "")
    {
        return "process " + File("in.wav").string() + " " + File(out).string() + " " + frames;
    }
    std::vector<float> Output(const char* name)
    {
        int channels = 0;
        std::vector<float> s = render_support::Interleaved(File(name), channels);
        EXPECT_EQ(channels, 2);
        return s;
    }
    // The rack of one ChildFull in slot 0 with its "Gain" at state (text
    // form of the child's chunk) and its inputs 0, 1 routed to the chainer's
    // outputs (channels 2, 3).
    fs::path RackWithGain(const std::string& gainState, const std::string& mixState = "1000")
    {
        // A first run saves the rack as the module itself writes it, and only the values under
        // test are then edited. Both files have fixed names, so a second call overwrites the rack
        // of the first.
        Shell("text {command: add-child-plugin, slot: 0, subcomp: CFul}; chunk-get " + File("plain.chunk").string());
        std::string chunk = ReadFile(File("plain.chunk"));
        const size_t gain = chunk.find("Gain=");
        EXPECT_NE(gain, std::string::npos);
        // The text from "Gain=" up to the line end is replaced whole, so the old value need not be
        // known.
        Replace(chunk, chunk.substr(gain, chunk.find('\n', gain) - gain), "Gain=" + gainState);
        // The line end is part of the match so that only the complete value 1000 is hit. With the
        // default mixState the text stays as it was.
        Replace(chunk, "Mix=1000\n", "Mix=" + mixState + "\n");
        // This works only on a child that is still unrouted; the -1 entries are what a newly added
        // child has.
        Replace(chunk, "<inputs_routing>-1,-1</inputs_routing><outputs_routing>-1,-1</outputs_routing>",
                "<inputs_routing>0,1</inputs_routing><outputs_routing>2,3</outputs_routing>");
        WriteFile(File("gain.chunk"), chunk);
        return File("gain.chunk");
    }
    fs::path File(const char* name) const { return m_dir / name; }

    fs::path m_dir;
    fs::path m_module;
    std::vector<float> m_input;
};

TEST_F(ProcessAudio, AnEmptyRackPassesTheInputThroughSampleForSample)
{
    // 48000 frames divide evenly by both sizes: 750 blocks of 64 and 48 blocks of 1000.
    for (const char* frames : {"", "64", "1000"}) {
        const auto r = Shell(Process("out.wav", frames));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0]["frames"], 48000);
        EXPECT_EQ(Output("out.wav"), m_input) << "frames per block " << frames;
    }
}

TEST_F(ProcessAudio, ChildGainHalvesTheLevelBypassRestoresItAndAMoveKeepsIt)
{
    // "Gain" runs -24 .. 12 dB over states 0 .. 1000: state 500 is -6 dB.
    const fs::path rack = RackWithGain("500");
    // All three renders run in one script on the same rack, so each depends on the commands before
    // it: bypass must be taken off again before the move, or the last render would equal the
    // input.
    const auto r = Shell("chunk-set " + rack.string() + "; " + Process("gain.wav") +
                         "; text {command: bypass-child-plugin, slot: 0, status: bypass}; " + Process("bypass.wav") +
                         "; text {command: bypass-child-plugin, slot: 0, status: not-bypass}; "
                         "text {command: move-child-plugin, src_slot: 0, dst_slot: 4}; " +
                         Process("moved.wav", "100") + "; chunk-get " + File("moved.chunk").string());
    const double ratioDb = 20.0 * std::log10(render_support::Rms(Output("gain.wav")) / render_support::Rms(m_input));
    // State 500 gives 10^(-6/20) = 0.501, while a factor of 0.5 is -6.02 dB, so the tolerance of
    // 0.1 dB covers the difference.
    EXPECT_NEAR(ratioDb, 20.0 * std::log10(0.5), 0.1);
    EXPECT_EQ(Output("bypass.wav"), m_input);
    // The moved child is rendered in blocks of 100, so exact equality also shows that the block
    // size doesn't affect the sound.
    EXPECT_EQ(Output("moved.wav"), Output("gain.wav"));
    // The move named slot 4, yet the child is listed at index 3. That fits a destination counted
    // before the child leaves slot 0 and the slots behind it move down by one.
    EXPECT_NE(ReadFile(File("moved.chunk")).find("<io_plugin_routing_table index=\"3\">"), std::string::npos);
}

// "Mix" is the wet share: out = in x ((1 - mix) + mix x gain).
TEST_F(ProcessAudio, ChildMixBlendsTheDryInputWithTheGainedOne)
{
    struct Case {
        const char* gain;
        const char* mix;
        double factor;
    };
    // In the first case the factor is 0.5 + 0.5 x 0.501 = 0.75. The last is 3.98, which lifts the
    // left peak of 0.5 to about 1.99, so the output has to keep samples above 1.0 unclipped.
    const Case cases[] = {{"500", "500", 0.5 + 0.5 * std::pow(10.0, -6.0 / 20.0)},
                          {"500", "0", 1.0},
                          {"1000", "1000", std::pow(10.0, 12.0 / 20.0)}};
    for (const Case& c : cases) {
        const fs::path rack = RackWithGain(c.gain, c.mix);
        Shell("chunk-set " + rack.string() + "; " + Process("mix.wav"));
        const std::vector<float> out = Output("mix.wav");
        ASSERT_EQ(out.size(), m_input.size());
        // The step is odd, so the checks alternate between the interleaved channels: 0 is left,
        // 997 right, 1994 left.
        for (size_t i = 0; i < out.size(); i += 997)
            EXPECT_NEAR(out[i], m_input[i] * c.factor, 1e-5) << c.gain << " " << c.mix << " at " << i;
    }
}

TEST_F(ProcessAudio, RackBypassMuteAndRoutingTableRoundTripByteForByte)
{
    const fs::path rack = RackWithGain("500");
    // a.chunk is taken before the bypass goes on, so the two files show the same rack in both
    // states.
    Shell("chunk-set " + rack.string() + "; chunk-get " + File("a.chunk").string() + "; bypass on; chunk-get " +
          File("bypassed.chunk").string());
    const std::string a = ReadFile(File("a.chunk"));
    for (const char* part :
         {"<rack_bypass>false</rack_bypass>", "<rack_mute>false</rack_mute>",
          "<io_routing_table><io_plugin_routing_table index=\"0\"><inputs_routing>0,1</inputs_routing>"
          "<outputs_routing>2,3</outputs_routing></io_plugin_routing_table></io_routing_table>"})
        EXPECT_NE(a.find(part), std::string::npos) << part;
    // The rack bypass is written; no reader takes it back (the host's bypass does).
    EXPECT_NE(ReadFile(File("bypassed.chunk")).find("<rack_bypass>true</rack_bypass>"), std::string::npos);
    // The input here is a chunk the module wrote, not the edited one, so loading and saving it
    // again must reproduce each byte.
    Shell("chunk-set " + File("a.chunk").string() + "; chunk-get " + File("back.chunk").string());
    EXPECT_EQ(ReadFile(File("back.chunk")), a);
}

// Routing values from the rack state outside -1 .. the channel space (2 + 2 +
// 40 channels here) are not routed; those inside are kept.
TEST_F(ProcessAudio, RoutingValuesOutsideTheChannelSpaceBecomeUnrouted)
{
    std::string chunk = ReadFile(RackWithGain("500"));
    // The 44 channels are numbered 0 to 43. So 44 is one too high, -2 is below the unrouted mark,
    // 43 is the last valid channel and 2147483647 is the largest 32-bit value.
    Replace(chunk, "<inputs_routing>0,1</inputs_routing><outputs_routing>2,3</outputs_routing>",
            "<inputs_routing>44,-2</inputs_routing><outputs_routing>43,2147483647</outputs_routing>");
    WriteFile(File("bad.chunk"), chunk);
    const auto r = Shell("chunk-set " + File("bad.chunk").string() + "; chunk-get " + File("back.chunk").string() +
                         "; " + Process("out.wav"));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NE(ReadFile(File("back.chunk"))
                  .find("<inputs_routing>-1,-1</inputs_routing><outputs_routing>43,-1</outputs_routing>"),
              std::string::npos);
    // The child is wrapped: only output 0 has a channel (43, inside the
    // space), and the wrapper hands the child that channel alone.
    EXPECT_EQ(r[2]["refused_records"], 0);
    EXPECT_EQ(r[2]["entries"], 1);
    // The child's only output goes to channel 43, and nothing routes that to the chainer's
    // outputs, which therefore still carry the input.
    EXPECT_EQ(Output("out.wav"), m_input);
}

TEST_F(ProcessAudio, UnreadableFilesAndBadBlockSizesAreRefused)
{
    // The size field after RIFF claims 0x7fffffff bytes, far more than the file holds.
    WriteFile(File("garbage.wav"), "RIFF\xff\xff\xff\x7fWAVEfmt junk that is not a sound file");
    std::string truncated = ReadFile(File("in.wav"));
    // 60 bytes are the 44-byte header and 16 bytes of audio: 4 frames of two 16-bit samples, the
    // count expected at the end.
    truncated.resize(60);
    WriteFile(File("short.wav"), truncated);
    const auto r =
        Shell("process " + File("garbage.wav").string() + " " + File("o1.wav").string() + "; process " +
                  File("missing.wav").string() + " " + File("o2.wav").string() + "; " + Process("o3.wav", "0") + "; " +
                  Process("o4.wav", "99999999") + "; process " + File("in.wav").string() + "; " + Process("o5.wav") +
                  "; process " + File("short.wav").string() + " " + File("o6.wav").string(),
              false);
    ASSERT_EQ(r.size(), 7u) << json(r).dump();
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(r[i]["rc"], -1) << r[i].dump();
    EXPECT_EQ(r[5]["rc"], 0) << "the instance still runs";
    EXPECT_EQ(Output("o5.wav"), m_input);
    EXPECT_EQ(r[6]["rc"], 0) << "a cut file gives the frames it holds";
    EXPECT_EQ(r[6]["frames"], 4);
}

// Two children meet on matrix buses 4, 5. Played before the child that
// fills them, the buses are silent in every block (a bus kept from the block
// before would be heard one block late); played after it, they carry that
// child's output.
TEST_F(ProcessAudio, BusesAreSilentAtEachBlockStartAndCarryWhatAChildWroteInTheBlock)
{
    Shell("text {command: add-child-plugin, slot: 0, subcomp: CFul}; "
          "text {command: add-child-plugin, slot: 1, subcomp: CFul}; chunk-get " +
          File("two.chunk").string());
    const std::string plain = ReadFile(File("two.chunk"));
    // This text occurs once for each of the two new children, and the edits below rely on that.
    const std::string unrouted = "<inputs_routing>-1,-1</inputs_routing><outputs_routing>-1,-1</outputs_routing>";
    auto route = [](const std::string& in, const std::string& out) {
        return "<inputs_routing>" + in + "</inputs_routing><outputs_routing>" + out + "</outputs_routing>";
    };
    struct Case {
        const char* what;
        std::string first, second;
        double factor;
    };
    // Channels 0, 1 are the inputs and 2, 3 the outputs, so 4, 5 are the first buses. In the
    // second case the signal passes both children: 0.501 x 0.501 = 0.251, taken as 0.25.
    const Case cases[] = {
        {"the bus read before it is filled", route("4,5", "2,3"), route("0,1", "4,5"), 0.0},
        {"the bus read after it is filled", route("0,1", "4,5"), route("4,5", "2,3"), 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string chunk = plain;
        const size_t first = chunk.find(unrouted);
        ASSERT_NE(first, std::string::npos);
        chunk.replace(first, unrouted.size(), c.first);
        // The first child's routing has already been overwritten, so the same search now finds the
        // second child's. Searching for both before replacing would find the first one twice.
        const size_t second = chunk.find(unrouted);
        ASSERT_NE(second, std::string::npos);
        chunk.replace(second, unrouted.size(), c.second);
        // Both children at -6 dB (state 500 of -24 .. 12 dB).
        for (size_t at = chunk.find("Gain="); at != std::string::npos; at = chunk.find("Gain=", at + 1))
            chunk.replace(at, chunk.find('\n', at) - at, "Gain=500");
        WriteFile(File("rack.chunk"), chunk);
        // At 256 frames the file takes 188 blocks, the last one half full, so a bus kept from an
        // earlier block would have many chances to be heard.
        const auto r = Shell("chunk-set " + File("rack.chunk").string() + "; " + Process("buses.wav", "256"));
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[1]["entries"], 2);
        EXPECT_EQ(r[1]["refused_records"], 0);
        const std::vector<float> out = Output("buses.wav");
        ASSERT_EQ(out.size(), m_input.size());
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::fabs(out[i] - m_input[i] * c.factor));
        // The rounded factor of 0.25 is off by 0.0012, which at a peak of 0.5 comes to 0.0006. The
        // limit has to stay above that.
        EXPECT_LT(worst, 1e-3);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
