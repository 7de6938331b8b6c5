#pragma once
// mp-shell of the same build as the chainer test module, run over a script
// in roots of the test's own folder.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ShellLines.h"

namespace shell_script {

namespace fs = std::filesystem;

inline const fs::path kBuild = fs::path(CHAINER_TEST_MODULE).parent_path().parent_path().parent_path();
inline const std::string kShell = (kBuild / "platform/shell/mp-shell").string();

using shell_lines::Quote;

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
    return shell_lines::RunLines(line);
}

}  // namespace shell_script
