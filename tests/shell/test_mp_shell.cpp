// The real mp-shell executable against the test modules: one JSON line per
// command, result codes, and what the shell keeps going through.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ShellLines.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using shell_lines::Quote;

// lines and results come from the same output and are indexed together: a failed check on
// results[i] prints lines[i] as its message. exitCode starts at -1, so a run that never filled it
// cannot pass for success.
struct ShellRun {
    int exitCode = -1;
    std::vector<std::string> lines;
    std::vector<json> results;  // one per line; null where a line is not JSON
};

// The redirection is appended to the end of the text, so in a pipeline such as "printf ... |
// mp-shell" it applies to the last program, which is the shell under test. Only standard output is
// left to be split into lines and parsed.
ShellRun RunCommandLine(const std::string& commandLine)
{
    ShellRun run;
    shell_lines::Printed printed = shell_lines::RunLine(commandLine + " 2>/dev/null");
    run.exitCode = printed.exitCode;
    std::istringstream in(printed.text);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    // nlohmann marks text it could not parse as discarded. Such a value becomes plain null here,
    // so the is_object() check in Results fails on it like on any other wrong type. The loop takes
    // a mutable reference because the parsed values are moved out of the local result.
    for (json& parsed : printed.lines)
        run.results.push_back(parsed.is_discarded() ? json() : std::move(parsed));
    return run;
}

// Gives each test a temporary directory of its own and two ways to run commands: Shell returns the
// raw run, while Results also checks its shape and returns the parsed lines only.
class MpShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/mp_shell_test_XXXXXX";
        // A fatal failure in SetUp makes gtest skip the test body, so no test writes files with an
        // empty m_dir.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A caller that passes options replaces the default completely and has to name the module
    // again. Quote keeps the command text one argument for the system shell, so its semicolons,
    // quotes and line breaks reach mp-shell instead of being interpreted on the way.
    ShellRun Shell(const std::string& commands, const std::string& options = "--module " SHELL_TEST_MODULE)
    {
        return RunCommandLine(std::string(MP_SHELL_PATH) + " " + options + " -c " + Quote(commands));
    }

    // Runs and checks the one-line-per-command rule.
    std::vector<json> Results(const std::string& commands, size_t expected,
                              const std::string& options = "--module " SHELL_TEST_MODULE)
    {
        ShellRun run = Shell(commands, options);
        EXPECT_EQ(run.exitCode, 0);
        // EXPECT is used and not ASSERT, because the fatal form returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(run.results.size(), expected) << commands;
        for (size_t i = 0; i < run.results.size(); ++i) {
            EXPECT_TRUE(run.results[i].is_object()) << run.lines[i];
            // contains() is false for a value that is not an object, so a null line fails this
            // check without throwing.
            EXPECT_TRUE(run.results[i].contains("cmd") && run.results[i].contains("rc")) << run.lines[i];
        }
        // After a wrong count has been reported, the vector is still brought to the expected
        // length: surplus results are dropped and absent ones become null. Callers can therefore
        // use r[i] for every i below expected without running off the end.
        run.results.resize(expected);
        return run.results;
    }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// Reads the module's dynamic symbols with nm, which gives the exports test a source that does not
// depend on the shell's own reader. The set is empty if the pipe cannot be opened; the caller's
// ASSERT catches that.
std::set<std::string> NmDefinedMPNames(const std::string& module)
{
    std::set<std::string> names;
    FILE* pipe = popen((std::string(SHELL_NM) + " -D --defined-only " + module).c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string address, kind, name;
        // A defined symbol is printed as address, kind and name, for example "0000000000001139 T
        // MP_Init". A line with fewer fields fails the extraction and is skipped. rfind with
        // position 0 matches only at the start, so it works as a prefix test.
        if (in >> address >> kind >> name && name.rfind("MP_", 0) == 0)
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST_F(MpShellTest, ExportsCountsTheDynamicSymbolsAndNamesTheMissingProductExports)
{
    const std::set<std::string> defined = NmDefinedMPNames(SHELL_TEST_MODULE);
    // This also stops the test when nm gave nothing. With an empty set the unsigned defined.size()
    // - 2 below would wrap around. With 12 defined names, 10 of them are on the product list, so
    // 104 - 10 = 94 must be reported missing.
    ASSERT_TRUE(defined.count("MP_TestOnlyExtra") && defined.count("MP_GetChildChunk"));

    const auto r = Results("exports", 1);
    EXPECT_EQ(r[0]["rc"], 0);
    EXPECT_EQ(r[0]["count"], defined.size());
    const std::vector<std::string> missing = r[0]["missing"];
    const std::set<std::string> missingSet(missing.begin(), missing.end());
    // A set drops duplicates, so equal sizes prove that no name is listed twice.
    EXPECT_EQ(missingSet.size(), missing.size());
    // The product list has 104 names; the module defines all but the two extras of it.
    EXPECT_EQ(missing.size(), 104u - (defined.size() - 2));
    for (const std::string& name : defined)
        EXPECT_EQ(missingSet.count(name), 0u) << name;
    EXPECT_TRUE(missingSet.count("MP_SetBypass"));
    EXPECT_TRUE(missingSet.count("MP_SetPluginInfo_double"));
    EXPECT_FALSE(missingSet.count("MP_SendAndFreeBufs"));  // chainer-only: never "missing"
}

TEST_F(MpShellTest, SessionDrivesTheExportsWithTheirArguments)
{
    // The line break after the second rpc separates commands just as a semicolon does, which makes
    // nine commands. The indexes below follow that order: r[3] is the get, r[4] the Ping and r[6]
    // the big request.
    const auto r = Results(
        "create; init; set 1 0.5; get 1; rpc {\"method\":\"Ping\",\"id\":7,\"s\":\"a;b\"}; rate 44100;"
        " rpc {\"big\":true}\n idle 3; delete",
        9, "--module " SHELL_TEST_MODULE " --rate 96000");
    for (const auto& line : r)
        EXPECT_EQ(line["rc"], 0) << line.dump();
    EXPECT_EQ(r[3]["state"], 0.5);
    EXPECT_EQ(r[3]["text"], "0.50 dB");
    EXPECT_EQ(r[3]["value"], "value 1");
    // The request reaches the module whole, ';' inside it included, and the
    // module saw the rate the shell runs at.
    const json echo = json::parse(r[4]["reply"].get<std::string>());
    // The reply is JSON text held in a JSON string, so it was parsed a second time to reach its
    // fields.
    EXPECT_EQ(echo["echo"]["s"], "a;b");
    EXPECT_EQ(echo["echo"]["id"], 7);
    // The "rate 44100" command comes after the Ping, so the echo still carries the rate given on
    // the command line.
    EXPECT_EQ(echo["rate"], 96000);
    // A reply too long for the buffer comes from the memory object.
    EXPECT_EQ(r[6]["reply"].get<std::string>(), std::string(100000, 'x'));
}

// The list covers the calls made during all the commands before "callbacks". The two calls with
// selector 35 match the count in "idle 2", and the last one with selector 50 follows the rate
// change.
TEST_F(MpShellTest, HostCallbacksAreRecordedAndAnswered)
{
    const auto r = Results("create; init; idle 2; rate 22050; callbacks", 5);
    const json& calls = r[4]["calls"];
    // Fatal, because the checks below index up to calls[4].
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0]["selector"], 50);
    EXPECT_EQ(calls[1]["selector"], 100);
    for (int i : {2, 3}) {
        EXPECT_EQ(calls[i]["selector"], 35);
        EXPECT_EQ(calls[i]["a1"], 1);
        EXPECT_EQ(calls[i]["a2"], 2);
        EXPECT_EQ(calls[i]["a3"], 3);
    }
    EXPECT_EQ(calls[4]["selector"], 50);
}

TEST_F(MpShellTest, UnknownCommandIsReportedAndTheScriptGoesOn)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it. The empty line yields no result and the last line yields
    // two, so four results are expected: create, frobnicate, set and get.
    std::ofstream(Path("script.txt")) << "create\nfrobnicate now\n\n  set 0 2 ; get 0\n";
    const ShellRun run =
        RunCommandLine(std::string(MP_SHELL_PATH) + " --module " SHELL_TEST_MODULE " " + Path("script.txt"));
    // A failed command shows up in its own line only; the exit code of the whole run stays 0.
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.results.size(), 4u);
    // cmd holds just the first word, without the argument "now".
    EXPECT_EQ(run.results[1]["cmd"], "frobnicate");
    EXPECT_EQ(run.results[1]["rc"], -1);
    EXPECT_TRUE(run.results[1]["error"].is_string());
    EXPECT_EQ(run.results[3]["state"], 2.0);

    // The same from standard input.
    const ShellRun piped = RunCommandLine("printf 'create\\nnope\\nget 0\\n' | " + std::string(MP_SHELL_PATH) +
                                          " --module " SHELL_TEST_MODULE);
    // The doubled backslashes in the C++ literal leave a backslash and n for printf to expand, so
    // three lines go down the pipe. With neither -c nor a script name, the shell takes its
    // commands from there.
    ASSERT_EQ(piped.results.size(), 3u);
    EXPECT_EQ(piped.results[1]["rc"], -1);
    EXPECT_EQ(piped.results[2]["rc"], 0);
}

TEST_F(MpShellTest, BadArgumentsGiveMinusOneAndAnError)
{
    // The entries have too few or too many arguments, values that are no number, or numbers out of
    // range. Some are well formed but come at the wrong time: gui-draw x.bin and gui-dispose have
    // no gui-create before them, and the final create finds an instance already there. No entry
    // contains a semicolon, so each stays one command.
    const std::vector<std::string> bad = {"set 1",      "set x 1",     "set 1 abc",   "set -1 0",       "set 1 nan",
                                          "get",        "get 1 2",     "rate 0",      "rate 12abc",     "bypass maybe",
                                          "setup C",    "idle 0",      "idle -1",     "idle 1 2",       "text",
                                          "text-reply", "rpc",         "create now",  "chunk-get",      "chunk-set",
                                          "gui-draw",   "menu-answer", "exports all", "gui-draw x.bin", "gui-dispose",
                                          "create"};
    // An instance exists before the bad commands run, so they cannot fail merely for lack of one.
    std::string script = "create";
    for (const auto& c : bad)
        script += "; " + c;
    const auto r = Results(script, bad.size() + 1);
    EXPECT_EQ(r[0]["rc"], 0);
    // r[0] belongs to the leading create, which shifts the answer to bad[i] to r[i + 1].
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(r[i + 1]["rc"], -1) << bad[i];
        EXPECT_TRUE(r[i + 1]["error"].is_string()) << bad[i];
    }
}

TEST_F(MpShellTest, CommandsNeedAnInstanceAndMissingExportsGiveMinus25)
{
    // Two kinds of failure are told apart. Without an instance, before create and again after
    // delete, a command gives -1. With an instance but without the export it needs, bypass gives
    // -25 and names that export in its error.
    const auto r = Results("get 0; create; bypass on; delete; set 0 1", 5);
    EXPECT_EQ(r[0]["rc"], -1);
    EXPECT_EQ(r[2]["rc"], -25);
    EXPECT_NE(r[2]["error"].get<std::string>().find("MP_SetBypass"), std::string::npos);
    EXPECT_EQ(r[4]["rc"], -1);

    // A failing create passes its code on and leaves no instance behind.
    const auto f = Results("create; set 0 1", 2, "--module " SHELL_TEST_MODULE " --component FAIL");
    // The code -77 differs from the shell's own -1 and -25, so seeing it here shows that it was
    // passed through. The set after it fails for want of an instance.
    EXPECT_EQ(f[0]["rc"], -77);
    EXPECT_EQ(f[1]["rc"], -1);
}

TEST_F(MpShellTest, ChunkRoundTripsThroughAFile)
{
    const std::string file = Path("state.chunk");
    // The value is changed to 0.9 between saving and loading. Without that step, get would return
    // 0.25 even if chunk-set did nothing.
    const auto r = Results("create; set 0 0.25; chunk-get " + file + "; set 0 0.9; chunk-set " + file +
                               "; get 0; chunk-set " + Path("absent.chunk"),
                           7);
    EXPECT_EQ(r[2]["rc"], 0);
    // The reported size and the size on disk are checked separately, so a short write cannot hide
    // behind a right number in the reply.
    EXPECT_EQ(r[2]["bytes"], 32);
    EXPECT_EQ(fs::file_size(file), 32u);
    EXPECT_EQ(r[4]["rc"], 0);
    EXPECT_EQ(r[5]["state"], 0.25);
    EXPECT_EQ(r[6]["rc"], -1);
}

TEST_F(MpShellTest, MetersAndGuiDrawing)
{
    const std::string file = Path("draw.bin");
    const auto r = Results("create; set 0 1.5; set 1 0.5; meters; gui-create; gui-draw " + file + "; gui-dispose", 7);
    ASSERT_EQ(r[3]["values"].size(), 2u);
    // Whole objects are compared, so an additional or renamed key fails as well. The value 1.5 has
    // to show as clipped and 0.5 as not clipped.
    EXPECT_EQ(r[3]["values"][0], (json{{"value", 1.5}, {"clip", true}}));
    EXPECT_EQ(r[3]["values"][1], (json{{"value", 0.5}, {"clip", false}}));
    // Four is the length of "DRAW", which the file must hold with nothing before or after it.
    EXPECT_EQ(r[5]["bytes"], 4);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "DRAW");
    EXPECT_EQ(r[6]["rc"], 0);
}

TEST_F(MpShellTest, AlertsAndQueuedMenuAnswers)
{
    // Each menu answer is queued before the "text popup" that uses it, and text-reply then shows
    // what was chosen. The first round ends at r[5] and the second at r[8], where cancel is seen
    // as 0.
    const auto r = Results(
        "create; text alert Preset missing; alerts; menu-answer 20; text popup; text-reply ?;"
        " menu-answer cancel; text popup; text-reply ?",
        9);
    // json::array makes the outer level an array explicitly. In a bare brace list nlohmann turns
    // pairs that start with a string into an object, which is what the inner level relies on.
    EXPECT_EQ(r[2]["alerts"], (json::array({{{"title", "Test module"}, {"message", "Preset missing"}}})));
    EXPECT_EQ(r[5]["reply"], "chosen=20");
    EXPECT_EQ(r[8]["reply"], "chosen=0");
}

TEST_F(MpShellTest, ARogueModuleCannotCrashTheShell)
{
    const auto r = Results("create; init; get 0; rpc {}; meters; set 0 1; idle; callbacks; delete", 9,
                           "--module " SHELL_ROGUE_MODULE);
    EXPECT_EQ(r[1]["rc"], 0);  // a null out-address is not written
    EXPECT_TRUE(r[2]["state"].is_null());
    EXPECT_EQ(r[2]["text"], std::string(255, 'A'));
    // These bytes are the UTF-8 form of U+FFFD, the replacement character, twice. A result line
    // has to be valid UTF-8 to be parsed as JSON.
    EXPECT_EQ(r[2]["value"], "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(r[3]["rc"], 3);
    // 64 << 10 is 65536, the length the reply is expected to be held to.
    EXPECT_EQ(r[3]["reply"].get<std::string>().size(), 64u << 10);
    EXPECT_EQ(r[4]["rc"], -1);
    EXPECT_EQ(r[5]["rc"], -25);
    EXPECT_EQ(r[6]["rc"], -1);  // a refcon the shell never gave is refused
    // Only one call is recorded; the refused one from idle is not in the list.
    EXPECT_EQ(r[7]["calls"].size(), 1u);
}

TEST_F(MpShellTest, AnUnbalancedCommandFailsAloneAndTheRestRun)
{
    // The split has to give create, the open rpc, get 0, the open text, set 0 1 and get 0: six
    // commands, with only numbers 1 and 3 unbalanced. The raw string keeps the quotes readable.
    const auto r = Results(R"(create; rpc {"method":"Ping"; get 0; text "open; set 0 1; get 0)", 6);
    EXPECT_EQ(r[0]["rc"], 0);
    for (size_t i : {1u, 3u}) {
        EXPECT_EQ(r[i]["rc"], -1) << r[i].dump();
        // value() supplies an empty string when the key is absent, so a missing error fails the
        // search instead of throwing.
        EXPECT_NE(r[i].value("error", std::string()).find("unbalanced"), std::string::npos) << r[i].dump();
    }
    EXPECT_EQ(r[1]["cmd"], "rpc");
    EXPECT_EQ(r[3]["cmd"], "text");
    EXPECT_EQ(r[2]["rc"], 0);
    EXPECT_EQ(r[4]["rc"], 0);
    EXPECT_EQ(r[5]["state"], 1.0);
}

TEST_F(MpShellTest, HelpListsOptionsEnvironmentCommandsAndExitCodes)
{
    // --help needs no module and prints plain text.
    const ShellRun text = RunCommandLine(std::string(MP_SHELL_PATH) + " --module /nonexistent/Nothing.so --help");
    // The exit code is 0 although the module path does not exist, so help has to be handled before
    // any loading.
    EXPECT_EQ(text.exitCode, 0);
    std::string help;
    for (const std::string& line : text.lines)
        help += line + "\n";
    for (const char* word :
         {"--module PATH", "--component CODE", "--rate HZ", "--plugins DIR", "-c COMMANDS", "SCRIPT", "MORVA_HOME",
          "MORVA_CACHE", "MORVA_PLUGINS", "MORVA_LOG_LEVEL", "MORVA_TRACE_LEVEL", "exit codes"})
        EXPECT_NE(help.find(word), std::string::npos) << word;

    // The help command is one line holding the same tables.
    const auto r = Results("help", 1);
    EXPECT_EQ(r[0]["rc"], 0);
    std::set<std::string> names;
    for (const json& c : r[0]["commands"]) {
        const std::string name = c["name"];
        const std::string arguments = c["arguments"];
        names.insert(name);
        // The two spaces in front and the one behind keep a short name from matching inside a
        // longer one: "  set " is not found in "  chunk-set ". The arguments must follow the name
        // exactly as the JSON gives them.
        EXPECT_NE(help.find("  " + name + (arguments.empty() ? "" : " " + arguments) + " "), std::string::npos) << name;
        EXPECT_FALSE(c["description"].get<std::string>().empty()) << name;
    }
    const std::set<std::string> expected = {
        "create",     "delete",      "init",   "rate",        "setup",     "bypass",    "idle",   "text",
        "text-reply", "rpc",         "set",    "get",         "chunk-get", "chunk-set", "meters", "gui-create",
        "gui-draw",   "gui-dispose", "alerts", "menu-answer", "callbacks", "exports",   "help"};
    // Tests for a subset only, so a new command does not break this loop. The exit codes below are
    // compared as a complete set.
    for (const std::string& name : expected)
        EXPECT_TRUE(names.count(name)) << name;
    std::set<std::string> exitCodes;
    for (const json& x : r[0]["exit_codes"])
        exitCodes.insert(std::to_string(x["code"].get<int>()));
    EXPECT_EQ(exitCodes, (std::set<std::string>{"0", "1", "2"}));
    for (const json& v : r[0]["environment"])
        EXPECT_NE(help.find(v["name"].get<std::string>()), std::string::npos);
    for (const json& o : r[0]["options"])
        EXPECT_NE(help.find(o["name"].get<std::string>()), std::string::npos);

    // Every command help lists is one the shell runs.
    std::string script;
    // The commands run in alphabetical order and without arguments, so many may fail. Only an
    // "unknown command" error counts against them. The trailing separator adds no command, which
    // keeps the line count equal to names.size().
    for (const std::string& name : names)
        script += name + "; ";
    for (const json& line : Results(script, names.size()))
        EXPECT_EQ(line.value("error", std::string()).find("unknown command"), std::string::npos) << line.dump();
}

TEST_F(MpShellTest, NothingRunsWithoutAModule)
{
    // Exit code 1 is expected for a module that cannot be loaded, and 2 for a command line or
    // script file that cannot be used.
    const struct {
        const char* args;
        int exitCode;
    } cases[] = {
        {"--module /nonexistent/Nothing.so -c exports", 1},
        {"--module " SHELL_TEST_MODULE " --component TOOLONG -c exports", 2},
        {"--module " SHELL_TEST_MODULE " --rate -5 -c exports", 2},
        {"--module " SHELL_TEST_MODULE " --bogus -c exports", 2},
        {"--module " SHELL_TEST_MODULE " /nonexistent/script.txt", 2},
        {"--module " SHELL_TEST_MODULE " -c", 2},
        {"--module", 2},
    };
    for (const auto& c : cases) {
        // Input is empty here, so a shell that wrongly went on to read commands would end at once
        // instead of waiting for a terminal.
        const ShellRun run = RunCommandLine(std::string(MP_SHELL_PATH) + " " + c.args + " </dev/null");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
        // Even a run that never starts prints one JSON line, so a reader of the output need not
        // treat it specially.
        ASSERT_EQ(run.results.size(), 1u) << c.args;
        EXPECT_EQ(run.results[0]["rc"], -1) << c.args;
        EXPECT_TRUE(run.results[0]["error"].is_string()) << c.args;
    }
    // The redirection added by RunCommandLine is taken by the system shell and does not count as
    // the value of -c.
    const ShellRun noValue = RunCommandLine(std::string(MP_SHELL_PATH) + " --module " SHELL_TEST_MODULE " -c");
    ASSERT_EQ(noValue.results.size(), 1u);
    EXPECT_EQ(noValue.results[0]["error"], "-c needs COMMANDS");
}

}  // namespace
