#pragma once
// The command language of mp-shell: one command in, one JSON object out
// ("cmd", "rc" and the command's own fields; "error" when it failed), and the
// shell's help, generated from the tables below.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/MCResultCodes.h"
#include "platform/shell/MShellEvents.h"
#include "platform/shell/MShellHost.h"

namespace mvMorvaV14_0_83_84 {

// One command of a script as Split cut it; an unbalanced one is refused
// without being run.
struct MShellCommandText {
    std::string text;
    bool balanced = true;

    bool operator==(const MShellCommandText&) const = default;
};

class MShellCommands {
public:
    // Result codes of the shell itself (and kNotOffered for an export the
    // module lacks); a module's own codes pass through.
    static constexpr int32_t kBadCommand = -1;         // unknown command, bad argument, wrong state
    static constexpr size_t kMaxTextRead = 16u << 20;  // longest text or file taken from a module or disk
    static constexpr size_t kReplyBufferSize = 64u << 10;
    static constexpr int kMaxIdleCalls = 1000000;
    static constexpr uint32_t kMaxMeters = 4096;

    // Exit codes of mp-shell.
    static constexpr int kExitOk = 0;
    static constexpr int kExitNoModule = 1;
    static constexpr int kExitBadUsage = 2;

    // A new command is one row of the command table (name, arguments,
    // description and its handler); help lists the rows in table order.
    struct Command {
        const char* name;
        const char* arguments;  // "" for none
        const char* description;
        nlohmann::json (MShellCommands::*run)(const std::string& name, const std::string& args);
    };
    struct Option {
        const char* name;
        const char* value;  // nullptr when the option takes none
        const char* description;
    };
    struct EnvironmentVariable {
        const char* name;
        const char* description;
    };
    struct ExitCode {
        int code;
        const char* meaning;
    };

    static std::span<const Command> Commands();
    static std::span<const Option> Options();
    static std::span<const EnvironmentVariable> Environment();
    static std::span<const ExitCode> ExitCodes();
    static const Option* FindOption(std::string_view name);

    // The text of mp-shell --help.
    static std::string HelpText();

    explicit MShellCommands(MShellHost& host) : m_host(host) {}

    // Never throws; an empty command gives a null json (nothing to print).
    nlohmann::json Run(std::string_view command);
    // An unbalanced command gives its error line and is not run.
    nlohmann::json Run(const MShellCommandText& command);

    // Commands of a script: split at every line end, and at ';' outside
    // brackets, braces and double quotes; blanks trimmed, empty ones dropped.
    // A command whose bracket or quote stays open at its line end is cut at
    // the first ';' after the opening and marked unbalanced, so that the
    // commands after it still run.
    static std::vector<MShellCommandText> Split(std::string_view script);

    // Compact, one line; bytes that are not UTF-8 become U+FFFD.
    static std::string Dump(const nlohmann::json& result);

private:
    static const Command kCommands[];

    nlohmann::json RunChecked(const std::string& name, const std::string& args);

    nlohmann::json Create(const std::string& name, const std::string& args);
    nlohmann::json Delete(const std::string& name, const std::string& args);
    nlohmann::json Init(const std::string& name, const std::string& args);
    nlohmann::json Rate(const std::string& name, const std::string& args);
    nlohmann::json Setup(const std::string& name, const std::string& args);
    nlohmann::json Bypass(const std::string& name, const std::string& args);
    nlohmann::json Idle(const std::string& name, const std::string& args);
    nlohmann::json Text(const std::string& name, const std::string& args);
    nlohmann::json TextReply(const std::string& name, const std::string& args);
    nlohmann::json Rpc(const std::string& name, const std::string& args);
    nlohmann::json Set(const std::string& name, const std::string& args);
    nlohmann::json Get(const std::string& name, const std::string& args);
    nlohmann::json ChunkGet(const std::string& name, const std::string& args);
    nlohmann::json ChunkSet(const std::string& name, const std::string& args);
    nlohmann::json Meters(const std::string& name, const std::string& args);
    nlohmann::json Process(const std::string& name, const std::string& args);
    nlohmann::json GuiCreate(const std::string& name, const std::string& args);
    nlohmann::json GuiDraw(const std::string& name, const std::string& args);
    nlohmann::json GuiDispose(const std::string& name, const std::string& args);
    nlohmann::json GuiEvent(const std::string& name, const std::string& args);
    nlohmann::json Alerts(const std::string& name, const std::string& args);
    nlohmann::json MenuAnswer(const std::string& name, const std::string& args);
    nlohmann::json Callbacks(const std::string& name, const std::string& args);
    nlohmann::json Info(const std::string& name, const std::string& args);
    nlohmann::json Exports(const std::string& name, const std::string& args);
    nlohmann::json Help(const std::string& name, const std::string& args);

    void NeedInstance() const;
    void NeedGui() const;

    MShellHost& m_host;
    MShellEvents m_events;
};

}  // namespace mvMorvaV14_0_83_84
