// The shell library on its own: splitting scripts, the host callback and the
// reading of a module's dynamic symbols.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/shell/MShellCommands.h"
#include "platform/shell/MShellHost.h"

using namespace mvMorvaV14_0_83_84;
namespace fs = std::filesystem;

namespace {

TEST(ShellSplit, CutsAtSemicolonsAndLineEndsOutsideJson)
{
    // Builds an expected entry whose second member is false, the mark of a command with an open
    // bracket or string. Entries written with the text alone keep that member's default.
    auto unbalanced = [](const char* text) { return MShellCommandText{text, false}; };
    // A closed string protects its semicolon even when the bracket around it stays open:
    // {"a":"x;y"; idle is cut after the string. In {"a":"x; get 0 the string itself is open, so
    // the cut falls inside it. A closing bracket with no opening one, as in "x }; y", does not
    // make a command unbalanced.
    const struct {
        const char* script;
        std::vector<MShellCommandText> commands;
    } cases[] = {
        {"create; init ;delete", {{"create"}, {"init"}, {"delete"}}},
        {"a\nb\r\n\n;;c", {{"a"}, {"b"}, {"c"}}},
        {R"(rpc {"method":"Ping","x":";"}; idle)", {{R"(rpc {"method":"Ping","x":";"})"}, {"idle"}}},
        {R"(rpc {"a":[1;2]}; b)", {{R"(rpc {"a":[1;2]})"}, {"b"}}},
        {R"(text "quoted ; \" still"; b)", {{R"(text "quoted ; \" still")"}, {"b"}}},
        {"x }; y", {{"x }"}, {"y"}}},
        {"  \n ; \t", {}},
        // Left open at the line end: cut at the first ';' after the opening,
        // and what follows is split again.
        {"rpc {\"open\": 1\nnext", {unbalanced("rpc {\"open\": 1"), {"next"}}},
        {R"(rpc {"method":"Ping"; get 0; idle)", {unbalanced(R"(rpc {"method":"Ping")"), {"get 0"}, {"idle"}}},
        {R"(rpc {"a":"x;y"; idle)", {unbalanced(R"(rpc {"a":"x;y")"), {"idle"}}},
        {R"(rpc [1, {2]; idle)", {unbalanced("rpc [1, {2]"), {"idle"}}},
        {R"(create; text "open; idle)", {{"create"}, unbalanced(R"(text "open)"), {"idle"}}},
        {R"(rpc {"a":"x; get 0)", {unbalanced(R"(rpc {"a":"x)"), {"get 0"}}},
        {"rpc [[", {unbalanced("rpc [[")}},
    };
    // Comparing whole vectors checks the texts, the flags, the number of commands and their order
    // at once.
    for (const auto& c : cases)
        EXPECT_EQ(MShellCommands::Split(c.script), c.commands) << c.script;
}

TEST(ShellHostCallback, AnswersTheValueSelectorsAndRecordsEveryCall)
{
    MShellHost host;
    host.SetSampleRate(44100);
    // The starting values differ from the expected answers, so each check proves that a write took
    // place. word starts at 99 because its answer is 0.
    int32_t rate = 0, v100 = 0, v103 = 0, v105 = 0;
    uint8_t flag = 0;
    int64_t word = 99;
    // The variables differ in width to match what each selector writes: one byte for 88, eight for
    // 3, four for the others. The last two entries give no usable address. Selector 50 with 0 has
    // nowhere to write, and for the unknown 777 the value 5 must not be followed as a pointer;
    // both still return 0.
    const struct {
        int32_t selector;
        intptr_t a3;
    } calls[] = {
        {50, reinterpret_cast<intptr_t>(&rate)},
        {100, reinterpret_cast<intptr_t>(&v100)},
        {103, reinterpret_cast<intptr_t>(&v103)},
        {105, reinterpret_cast<intptr_t>(&v105)},
        {88, reinterpret_cast<intptr_t>(&flag)},
        {3, reinterpret_cast<intptr_t>(&word)},
        {50, 0},
        {777, 5},
    };
    for (const auto& c : calls)
        EXPECT_EQ(MShellHost::HostCallback(c.selector, host.Refcon(), 1, 2, c.a3), 0);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(v100, 11);
    EXPECT_EQ(v103, 3);
    EXPECT_EQ(v105, 2);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(word, 0);

    // A refcon that is no live host is refused and not recorded.
    EXPECT_EQ(MShellHost::HostCallback(50, host.Refcon() + 8, 0, 0, reinterpret_cast<intptr_t>(&rate)), -1);
    // Zero is refused in the same way as a number that is merely close to a real refcon.
    EXPECT_EQ(MShellHost::HostCallback(50, 0, 0, 0, 0), -1);

    const auto recorded = host.RecordedCalls();
    // The two refused calls were made before this point, so an equal size also shows that they
    // left no record.
    ASSERT_EQ(recorded.size(), std::size(calls));
    for (size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(recorded[i].selector, calls[i].selector);
        EXPECT_EQ(recorded[i].refcon, host.Refcon());
        EXPECT_EQ(recorded[i].a1, 1);
        EXPECT_EQ(recorded[i].a2, 2);
        // The third argument is recorded as it was passed, including the 0 and the 5 that are no
        // addresses.
        EXPECT_EQ(recorded[i].a3, calls[i].a3);
    }
}

// The refcon is kept as a plain number after its host is gone. The callback has to recognise it as
// dead without reading the memory it once named.
TEST(ShellHostCallback, ADestroyedHostIsNoLongerCalled)
{
    int64_t refcon = 0;
    {
        MShellHost host;
        refcon = host.Refcon();
    }
    EXPECT_EQ(MShellHost::HostCallback(35, refcon, 0, 0, 0), -1);
}

// Provides a temporary directory for the damaged copies and removes it with everything in it
// afterwards.
class ShellSymbols : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/shell_symbols_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(ShellSymbols, ReadsTheModulesDefinedNamesAndRefusesDamagedFiles)
{
    std::set<std::string> names;
    std::string error;
    // Fatal, because the name checks below mean nothing if the intact module cannot be read.
    ASSERT_TRUE(ReadDefinedMPSymbols(SHELL_TEST_MODULE, names, error)) << error;
    EXPECT_TRUE(names.count("MP_CreateInstance"));
    EXPECT_TRUE(names.count("MP_TestOnlyExtra"));
    EXPECT_FALSE(names.count("MP_SetBypass"));
    for (const auto& n : names)
        EXPECT_EQ(n.rfind("MP_", 0), 0u) << n;

    // Truncated copies at several lengths, and a text file: refused, no crash.
    std::ifstream in(SHELL_TEST_MODULE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The lengths run from an empty file to one that lacks only its last byte, so a reader that
    // checks just the beginning would not pass. Writing size_t for the constants gives the list
    // one element type, as the loop requires.
    for (size_t length : {size_t{0}, size_t{10}, size_t{64}, bytes.size() / 2, bytes.size() - 1}) {
        const fs::path cut = m_dir / "cut.so";
        // The temporary stream closes at the end of the statement, so the copy is complete on disk
        // before it is read. Opening it again for the next length discards the earlier content.
        std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(length));
        // A fresh set for each length keeps names from the intact module out of these attempts.
        std::set<std::string> partial;
        EXPECT_FALSE(ReadDefinedMPSymbols(cut.string(), partial, error)) << length;
    }
    EXPECT_FALSE(ReadDefinedMPSymbols((m_dir / "missing.so").string(), names, error));
}

TEST(ShellHostLoad, PreparesTheRecordAndResolvesOnlyWhatTheModuleDefines)
{
    MShellHost host;
    std::string error;
    ASSERT_TRUE(host.Load(SHELL_TEST_MODULE, MCFourCC("QHLS"), error)) << error;
    const PluginInstance& record = host.Instance();
    // The component code given to Load ends up in the record, while the manufacturer code is one
    // the caller did not supply.
    EXPECT_EQ(record.m_component_info.m_component_code, MCFourCC("QHLS"));
    EXPECT_EQ(record.m_component_info.m_manufacturer_code, MCFourCC("Morv"));
    char path[1024];
    record.m_component_info.GetFilePath(path, sizeof path);
    // The stored path is the canonical one, with links and relative parts resolved. The resource
    // source must hold the same string.
    EXPECT_EQ(fs::path(path), fs::canonical(SHELL_TEST_MODULE));
    ASSERT_NE(record.m_resource_source, nullptr);
    EXPECT_STREQ(record.m_resource_source->m_module_path, path);
    EXPECT_NE(record.m_resource_source->m_handle, nullptr);
    // Loading alone creates no instance; m_algorithm stays null until the create command below.
    EXPECT_EQ(record.m_algorithm, nullptr);

    // An export that the module does not define stays a null pointer and does not make Load fail,
    // so a caller has to test the pointer before using it.
    EXPECT_NE(host.Exports().MP_CreateInstance, nullptr);
    EXPECT_NE(host.Exports().MP_GetChildChunk, nullptr);
    EXPECT_EQ(host.Exports().MP_SetBypass, nullptr);

    // The commands work on this same host, so the effect of create can be read back from
    // host.Instance().
    MShellCommands commands(host);
    EXPECT_EQ(commands.Run("create")["rc"], 0);
    EXPECT_NE(host.Instance().m_algorithm, nullptr);
    host.Shutdown();  // deletes the instance the script left
    EXPECT_EQ(host.Instance().m_algorithm, nullptr);
}

}  // namespace
