// The product driven by the real mp-shell: one JSON line per command.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/TemporaryRoots.h"

using nlohmann::json;

namespace {

// Runs the whole script in one shell process and returns its JSON replies in output order, so a
// test can index them by command position. A pipe that cannot be opened also gives an empty
// result, which is why the tests assert the size before they index.
std::vector<json> RunShell(const std::string& script)
{
    // The single quotes keep sh away from the double quotes and braces of the JSON, so a script
    // must not contain a single quote itself.
    const std::string command =
        std::string("'") + MORVA_SHELL + "' --module '" + MORVA_PRODUCT_MODULE + "' -c '" + script + "' 2>/dev/null";
    std::vector<json> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    std::string line;
    char chunk[4096];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
        line += chunk;
        // fgets returns at most 4095 characters here, so a longer reply arrives in pieces that are
        // joined until its newline.
        if (line.back() != '\n')
            continue;
        // The entry prints its own diagnostics on stdout; they are not JSON objects.
        if (line.front() == '{')
            lines.push_back(json::parse(line));
        line.clear();
    }
    ::pclose(pipe);
    return lines;
}

TEST(EntryShell, ExportsAreCompleteAndPingAnswersExactly)
{
    const auto lines = RunShell(R"(exports; create; rpc {"method":"Ping","id":7}; delete)");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["rc"], 0);
    EXPECT_EQ(lines[0]["count"], 104);
    EXPECT_EQ(lines[0]["missing"], json::array());
    EXPECT_EQ(lines[1]["rc"], 0);
    EXPECT_EQ(lines[2]["rc"], 0);
    // The reply is a string compared as exact text, so key order and spacing count.
    EXPECT_EQ(lines[2]["reply"], R"({"id":7,"method":"Ping","result":{"ping":"pong"}})");
    EXPECT_EQ(lines[3]["rc"], 0);
}

TEST(EntryShell, ErrorsAnswerThroughTheShell)
{
    const auto lines = RunShell(
        R"(create; rpc {"method":"Nope","id":1}; rpc {"method":"TranslateTextToControlState","id":2}; gui-create; gui-dispose; delete)");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1]["rc"], -32601);
    EXPECT_EQ(lines[1]["reply"],
              R"({"error":{"code":-32601,"message":"method Nope is not implemented"},"id":1,"method":"Nope"})");
    EXPECT_EQ(lines[2]["rc"], -32700);
    EXPECT_EQ(lines[3]["rc"], 0);
    EXPECT_EQ(lines[4]["rc"], 0);
    EXPECT_EQ(lines[5]["rc"], 0);
}

}  // namespace
