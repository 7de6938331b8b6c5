#pragma once
// mp-shell of the same build as the chainer test module, run over a script
// in roots of the test's own folder.

#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace shell_script {

namespace fs = std::filesystem;

inline const fs::path kBuild = fs::path(CHAINER_TEST_MODULE).parent_path().parent_path().parent_path();
inline const std::string kShell = (kBuild / "platform/shell/mp-shell").string();

// One shell word, whatever the text holds.
inline std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// "create; init; " + commands on the module (component CTst), MORVA_HOME and
// MORVA_CACHE under dir; one JSON object a line, create and init included.
// The shell's exit status must be 0.
inline std::vector<nlohmann::json> Run(const fs::path& dir, const fs::path& module, const std::string& plugins,
                                       const std::string& commands)
{
    const std::string line = "MORVA_HOME=" + Quote((dir / "home").string()) +
                             " MORVA_CACHE=" + Quote((dir / "cache").string()) + " " + kShell + " --module " +
                             module.string() + " --component CTst --plugins " + plugins + " -c " +
                             Quote("create; init; " + commands) + " 2>/dev/null";
    std::vector<nlohmann::json> out;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0) << text;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(nlohmann::json::parse(l, nullptr, false));
    return out;
}

}  // namespace shell_script
