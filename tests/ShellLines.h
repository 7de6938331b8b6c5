#pragma once
// A command line run through /bin/sh and what it printed, read as mp-shell
// prints it: one JSON object a line. The tests that drive the real mp-shell
// share it.

#include <stdio.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace shell_lines {

// One shell word, whatever the text holds.
inline std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Printed {
    int exitCode = -1;  // -1 when the command did not start or did not exit (a signal)
    std::string text;
    std::vector<nlohmann::json> lines;  // one a line; a discarded value where a line is no JSON
};

inline Printed RunLine(const std::string& commandLine)
{
    Printed printed;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return printed;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        printed.text.append(buffer, n);
    const int status = ::pclose(pipe);
    printed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(printed.text);
    for (std::string l; std::getline(in, l);)
        printed.lines.push_back(nlohmann::json::parse(l, nullptr, false));
    return printed;
}

// The lines printed; the command must exit with 0.
inline std::vector<nlohmann::json> RunLines(const std::string& commandLine)
{
    Printed printed = RunLine(commandLine);
    EXPECT_EQ(printed.exitCode, 0) << printed.text;
    return std::move(printed.lines);
}

}  // namespace shell_lines
