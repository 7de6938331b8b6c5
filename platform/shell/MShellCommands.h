#pragma once
// The command language of mp-shell: one command in, one JSON object out
// ("cmd", "rc" and the command's own fields; "error" when it failed).

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/MShellHost.h"

namespace mvMorvaV14_0_83_84 {

class MShellCommands {
public:
    // Result codes of the shell itself; a module's own codes pass through.
    static constexpr int32_t kBadCommand = -1;       // unknown command, bad argument, wrong state
    static constexpr int32_t kNotExported = -25;     // the module lacks an export the command calls
    static constexpr size_t kMaxTextRead = 16u << 20;  // longest text or file taken from a module or disk
    static constexpr size_t kReplyBufferSize = 64u << 10;
    static constexpr int kMaxIdleCalls = 1000000;
    static constexpr uint32_t kMaxMeters = 4096;

    explicit MShellCommands(MShellHost& host) : m_host(host) {}

    // Never throws; an empty command gives a null json (nothing to print).
    nlohmann::json Run(std::string_view command);

    // Commands of a script: split at every line end, and at ';' outside
    // braces, brackets and double quotes; blanks trimmed, empty ones dropped.
    static std::vector<std::string> Split(std::string_view script);

    // Compact, one line; bytes that are not UTF-8 become U+FFFD.
    static std::string Dump(const nlohmann::json& result);

private:
    nlohmann::json RunChecked(const std::string& name, const std::string& args);

    MShellHost& m_host;
};

}  // namespace mvMorvaV14_0_83_84
