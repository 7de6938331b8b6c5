// mp-shell: drives one plug-in module through its exports.
//
//   mp-shell [--module PATH] [--component CODE] [--rate HZ] [--plugins DIR]
//            [-c 'CMD; CMD' | SCRIPT]
//   mp-shell --help
//
// Commands come from -c, a script file or standard input; each prints one
// compact JSON line. The exit code is 0 unless nothing could run (bad options,
// an unreadable script, a module that does not load).

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "framework/MCFourCC.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellCommands.h"
#include "platform/shell/MShellHost.h"

using namespace mvMorvaV14_0_83_84;
using nlohmann::json;

namespace {

constexpr int kExitBadUsage = MShellCommands::kExitBadUsage;
constexpr int kExitNoModule = MShellCommands::kExitNoModule;

// The shell's own lines go to a private copy of standard output; whatever a
// module prints itself (diagnostics) is sent to standard error, so that every
// command still reads as exactly one line.
FILE* ShellOutput()
{
    // The lambda runs once, on the first call. The flush comes first so that text already buffered
    // still goes to the real output. Standard output is pointed at standard error only if the copy
    // could be opened; otherwise the lines go to plain stdout.
    static FILE* out = [] {
        std::fflush(stdout);
        const int fd = dup(STDOUT_FILENO);
        FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (f)
            dup2(STDERR_FILENO, STDOUT_FILENO);
        return f ? f : stdout;
    }();
    return out;
}

// The text is written by length and flushed at once, so a program reading through a pipe gets each
// answer before it sends its next command.
void Print(const json& line)
{
    FILE* out = ShellOutput();
    const std::string text = MShellCommands::Dump(line);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Hands back exitCode after printing, so that a caller can report and leave in one return
// statement.
int Refuse(const std::string& error, int exitCode)
{
    Print({{"cmd", "mp-shell"}, {"rc", MShellCommands::kBadCommand}, {"error", error}});
    return exitCode;
}

// <build>/platform/shell/mp-shell -> <build>/product/Corvane3.so
std::string DefaultModulePath()
{
    std::error_code ec;
    // For /b/platform/shell/mp-shell the three parent_path calls give /b. If the link cannot be
    // read, the fallback path is relative to the working directory.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "product/Corvane3.so";
    return (exe.parent_path().parent_path().parent_path() / "product" / "Corvane3.so").lexically_normal().string();
}

// Checks all options and reads the whole script before the module is loaded, so a usage error has
// no effect on a module.
int Main(int argc, char** argv)
{
    std::string modulePath;
    std::string component = "QHLS";
    std::string rateText = "48000";
    std::optional<std::string> pluginsDir;
    std::optional<std::string> inlineCommands;
    std::optional<std::string> scriptPath;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes effect as soon as the loop reaches it; a bad option further left is refused first.
        if (arg == "--help") {
            std::fputs(MShellCommands::HelpText().c_str(), ShellOutput());
            std::fflush(ShellOutput());
            return MShellCommands::kExitOk;
        }
        const MShellCommands::Option* option = MShellCommands::FindOption(arg);
        if (option == nullptr) {
            // The first argument without a dash is the script. A second one, an empty one or an
            // unknown dash option is refused below.
            if (!arg.empty() && arg[0] != '-' && !scriptPath) {
                scriptPath = arg;
                continue;
            }
            return Refuse("bad option " + arg + " (mp-shell --help lists the options)", kExitBadUsage);
        }
        if (i + 1 >= argc)
            return Refuse(arg + " needs " + option->value, kExitBadUsage);
        // The next argument is taken whatever it looks like: `--rate --help` makes the rate text
        // "--help", which the number check refuses later. A repeated option keeps its last value.
        const std::string v = argv[++i];
        // An option that FindOption accepts but that is not named in this chain ends up as inline
        // commands, so a new option needs its own branch.
        if (arg == "--module")
            modulePath = v;
        else if (arg == "--component")
            component = v;
        else if (arg == "--rate")
            rateText = v;
        else if (arg == "--plugins")
            pluginsDir = v;
        else
            inlineCommands = v;
    }
    if (inlineCommands && scriptPath)
        return Refuse("give -c or a SCRIPT, not both", kExitBadUsage);

    const MCFourCC code(component.c_str());
    if (component.size() != 4)
        return Refuse("bad component code " + component + ": it takes four characters", kExitBadUsage);
    char* end = nullptr;
    // strtol does not clear errno itself, and ERANGE is tested below. The test on end refuses
    // trailing text such as "48000x", and the INT32_MAX limit keeps the later cast from losing
    // digits.
    errno = 0;
    const long rate = std::strtol(rateText.c_str(), &end, 10);
    if (rateText.empty() || *end != '\0' || errno == ERANGE || rate <= 0 || rate > INT32_MAX)
        return Refuse("bad rate " + rateText, kExitBadUsage);

    std::string script;
    if (inlineCommands) {
        script = *inlineCommands;
    } else if (scriptPath) {
        std::ifstream in(*scriptPath, std::ios::binary);
        if (!in)
            return Refuse("cannot read script " + *scriptPath, kExitBadUsage);
        std::ostringstream text;
        text << in.rdbuf();
        script = text.str();
    }

    // Has to be set before Load for the module to find it in the environment while it loads.
    if (pluginsDir)
        setenv("MORVA_PLUGINS", pluginsDir->c_str(), 1);
    if (modulePath.empty())
        modulePath = DefaultModulePath();

    mvThread::SetMainThread();
    MShellHost host;
    host.SetSampleRate(static_cast<int32_t>(rate));
    std::string error;
    if (!host.Load(modulePath, code, error)) {
        Print({{"cmd", "load"}, {"rc", MShellCommands::kBadCommand}, {"module", modulePath}, {"error", error}});
        return kExitNoModule;
    }

    MShellCommands commands(host);
    // A null result prints nothing. The loop does not look at a result's rc, so a failed command
    // does not keep the next ones from running.
    auto runAll = [&](const std::string& text) {
        for (const MShellCommandText& command : MShellCommands::Split(text)) {
            const json result = commands.Run(command);
            if (!result.is_null())
                Print(result);
        }
    };
    if (inlineCommands || scriptPath) {
        runAll(script);
    } else {
        // Standard input is run line by line, so an answer appears before the next line is read.
        for (std::string line; std::getline(std::cin, line);)
            runAll(line);
    }
    host.Shutdown();
    return MShellCommands::kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    // Turns an exception from anywhere in Main into the usual single JSON line and the bad-usage
    // exit code.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        return Refuse(std::string("shell error: ") + e.what(), kExitBadUsage);
    } catch (...) {
        return Refuse("shell error", kExitBadUsage);
    }
}
