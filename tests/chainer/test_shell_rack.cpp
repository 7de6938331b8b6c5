// The rack through the real mp-shell against ChainerTest.so: text commands
// build it, chunk-get and chunk-set carry it to a fresh instance, copy and
// paste go through the clipboard file, and bad input leaves it running.

#include <stdio.h>
#include <sys/wait.h>

#include <yaml-cpp/yaml.h>
#include <nlohmann/json.hpp>

#include "framework/MCResultCodes.h"
#include "tests/chainer/cmds_test_support.h"
#include "tests/chainer/shell_script_support.h"

using namespace cmds_test;
using nlohmann::json;

namespace {

using shell_script::Quote;

// Each test works in its own temporary folder, which holds the copied module, the clipboard and
// the chunk files. Shell runs one command script through shell_script::Run and returns the parsed
// answers. A test that needs a second instance calls Shell again and hands the rack over in a
// chunk file from the same folder.
class ShellRack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array. m_dir may copy it only after the call.
        char pattern[] = "/tmp/chainer_shell_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The test module beside the information record a host reads first:
        // a chainer of the family's type lists the family's children.
        m_module = m_dir / "module" / "ChainerTest.so";
        // copy_file does not create missing folders, so the module's folder has to exist first.
        fs::create_directories(m_module.parent_path());
        fs::copy_file(CHAINER_TEST_MODULE, m_module);
        WriteFile(m_dir / "module" / "ChainerTest.res" / "InfoXML" / "1000",
                  "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"CTst\" "
                  "Name=\"ChainerTest\" ManufacturerName=\"Morva\"/></MorvaInfo>");
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a file system error there instead of throwing, so
        // a folder that cannot be emptied does not turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // One JSON object per command.
    std::vector<json> Shell(const std::string& commands)
    {
        std::vector<json> out = shell_script::Run(m_dir, m_module, PLUGINS_DIR, commands);
        EXPECT_GE(out.size(), 2u);
        // The first two answers come before those of the script, and the first of them is the
        // creation of the instance. Dropping both lets a caller count from its own first command:
        // a script of two commands gives four answers here and returns two, at index 0 and 1.
        if (out.size() >= 2) {
            EXPECT_EQ(out[0]["rc"], 0) << "create";
            out.erase(out.begin(), out.begin() + 2);
        }
        return out;
    }
    fs::path File(const char* name) const { return m_dir / name; }

    fs::path m_dir;
    fs::path m_module;
};

TEST_F(ShellRack, ARackBuiltByTextCommandsTravelsInItsChunk)
{
    const auto r =
        Shell("text {command: add-child-plugin, slot: 0, subcomp: CFul}; chunk-get " + File("a.chunk").string());
    // The assertion ends the test before r[0] and r[1] are read from a list that is too short.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]["rc"], 0);
    EXPECT_EQ(r[1]["rc"], 0);
    const std::string chunk = ReadFile(File("a.chunk"));
    for (const char* part : {"<slot index=\"0\">", "<slot_data>", "<plugin_preset", "<plugin_id>CFul</plugin_id>",
                             "<slot_floating_window>"})
        EXPECT_NE(chunk.find(part), std::string::npos) << part << " in " << chunk;

    // This call starts another instance in the same folder, where a.chunk still lies. The
    // comparison below is byte for byte, so setting a chunk and getting it back must not change
    // even its layout.
    const auto back = Shell("chunk-set " + File("a.chunk").string() + "; chunk-get " + File("b.chunk").string());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]["rc"], 0);
    EXPECT_EQ(ReadFile(File("b.chunk")), chunk) << "the fresh instance holds the same child with the same chunk";
}

TEST_F(ShellRack, CopyAndPasteGoThroughTheClipboardFile)
{
    // The order matters: copy needs the child in slot 0, paste needs the file that copy wrote, and
    // chunk-get comes last to see both slots.
    const auto r = Shell(
        "text {command: add-child-plugin, slot: 0, subcomp: CFul}; "
        "text {command: copy-child-plugin, slot: 0}; "
        "text {command: paste-child-plugin, slot: 1}; chunk-get " +
        File("a.chunk").string());
    ASSERT_EQ(r.size(), 4u);
    for (const json& j : r)
        EXPECT_EQ(j["rc"], 0) << j.dump();
    const YAML::Node clip = YAML::LoadFile((m_dir / "home" / "Data" / "Preset-Clipboard.yps").string());
    // yaml-cpp keeps the keys of a map in file order, so begin() checks that GenericType is the
    // first key and not merely present.
    EXPECT_EQ(clip.begin()->first.as<std::string>(), "GenericType");
    EXPECT_EQ(clip["PluginSubComp"].as<std::string>(), "CFul");
    const std::string chunk = ReadFile(File("a.chunk"));
    // The chunk data is taken as text, just as it stands in the clipboard, because the same text
    // is searched for in the rack's chunk.
    const std::string data = clip["ChunkData"].as<std::string>();
    EXPECT_NE(chunk.find("<slot index=\"1\">"), std::string::npos);
    size_t copies = 0;
    for (size_t at = chunk.find(data); at != std::string::npos; at = chunk.find(data, at + 1))
        ++copies;
    EXPECT_EQ(copies, 4u) << "slots 0 and 1, in both setups, hold the same chunk";
}

TEST_F(ShellRack, RefusedCommandsAnswerTheirCodeAndTheInstanceKeepsRunning)
{
    // Ten commands give ten answers: r[0] to r[5] have exact codes, r[6] to r[8] are documents
    // that cannot be carried out, and r[9] is the closing chunk-get.
    const auto r = Shell(
        "text {command: add-child-plugin, slot: 0, subcomp: CFul}; "
        "text {command: bypass-child-plugin, slot: 0, status: TOGGLE}; "
        "text {command: bypass-child-plugin, slot: 0}; "
        "text {command: bypass-child-plugin, slot: 0, status: sideways}; "
        "text {command: move-child-plugin, src_slot: 0, dst_slot: 100000}; "
        "text {command: add-child-plugin, slot: 1, subcomp: abc}; "
        "text command: add: x; text {slot: 0}; text {command: remove-child-plugin, slot: x}; "
        "chunk-get " +
        File("a.chunk").string());
    ASSERT_EQ(r.size(), 10u);
    // "abc" names no type: an error, not a silent success.
    const int expected[] = {0, 0, -1, -1, -1, mvMorvaV14_0_83_84::kNoMatchingPluginType};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(r[i]["rc"], expected[i]) << i;
    // A text without braces, a document without a command and a slot that is no number: only the
    // sign of their answers is fixed here.
    for (size_t i = 6; i < 9; ++i)
        EXPECT_LT(r[i]["rc"].get<int>(), 0) << i;
    EXPECT_EQ(r[9]["rc"], 0);
    // The chunk is fetched after all the refusals, so one look shows what the whole script left
    // behind.
    const std::string chunk = ReadFile(File("a.chunk"));
    EXPECT_NE(chunk.find("<slot index=\"0\">"), std::string::npos) << "nothing moved";
    EXPECT_EQ(chunk.find("<slot index=\"1\">"), std::string::npos) << "\"abc\" created nothing";
    EXPECT_NE(chunk.find("<plugin_bypass>true</plugin_bypass>"), std::string::npos) << "TOGGLE flipped it";
}

TEST_F(ShellRack, AClipboardWhoseBinaryIsNoBase64PastesNothingAndTheShellGoesOn)
{
    fs::create_directories(m_dir / "home" / "Data");
    // The file is in place before the shell starts, and the script has no copy command, so paste
    // meets exactly this content. The binary value is 40 bytes of 0xFF, which are outside the
    // base64 alphabet, followed by AAAA, which is a valid group.
    WriteFile(m_dir / "home" / "Data" / "Preset-Clipboard.yps",
              "GenericType: b}\nPluginSubComp: CFul\nChunkData: !!binary \"" + std::string(40, '\xff') + "AAAA\"\n");
    const auto r = Shell(
        "text {command: add-child-plugin, slot: 0, subcomp: CFul}; "
        "text {command: paste-child-plugin, slot: 1}; chunk-get " +
        File("a.chunk").string());
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0]["rc"], 0);
    EXPECT_EQ(r[1]["rc"], 0) << "paste answers 0 and logs why it stopped";
    EXPECT_EQ(r[2]["rc"], 0) << "the instance still answers";
    // Because paste answers 0 here, its code cannot show that it stopped. The absent slot 1 in the
    // chunk is the proof.
    EXPECT_EQ(ReadFile(File("a.chunk")).find("<slot index=\"1\">"), std::string::npos) << "nothing was pasted";
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The result is 0 only when the tests passed, and it becomes the exit code that a test runner
    // looks at.
    return RUN_ALL_TESTS();
}
