// Every rack the product's factory presets build, for each channel layout
// and monitor, reaches the process side whole: mp-shell's `process` counts
// no refused record.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "tests/ShellLines.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Each call starts a fresh shell process, while home and cache under dir are shared by all calls
// of the test. Paths and commands are put between plain single quotes, so none of them may contain
// one.
std::vector<json> RunShell(const fs::path& dir, const std::string& component, const std::string& commands)
{
    const std::string line = "MORVA_HOME='" + (dir / "home").string() + "' MORVA_CACHE='" + (dir / "cache").string() +
                             "' " + SHELL_PROGRAM + " --module " + PRODUCT_MODULE + " --component " + component +
                             " --plugins " + PLUGINS_DIR + " -c 'create; init; " + commands + "' 2>/dev/null";
    return shell_lines::RunLines(line);
}

void WriteSilence(const fs::path& path, int channels)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // Every sample is 0.1, not zero. The vector holds 1024 frames interleaved, so six channels
    // take 6144 floats.
    std::vector<float> samples(static_cast<size_t>(channels) * 1024, 0.1f);
    sf_writef_float(f, samples.data(), 1024);
    sf_close(f);
}

TEST(ProductRecords, EveryLayoutAndMonitorKeepsEveryRecord)
{
    char pattern[] = "/tmp/product_records_XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern is the real path only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    struct Layout {
        const char* code;
        int inputs;
    };
    for (const Layout& l : {Layout{"QHLS", 2}, Layout{"QYBS", 2}, Layout{"QKLE", 6}, Layout{"QKR6", 6},
                            Layout{"QKB8", 8}, Layout{"QULD", 10}}) {
        SCOPED_TRACE(l.code);
        const fs::path in = dir / (std::string(l.code) + ".wav");
        WriteSilence(in, l.inputs);
        std::string commands;
        // One shell run renders all three monitors: "set 56 0; process ...; set 56 1; process ..."
        // and so on. Each render overwrites out.wav, since only the JSON lines are checked.
        for (int monitor = 0; monitor < 3; ++monitor)
            commands += "set 56 " + std::to_string(monitor) + "; process " + in.string() + " " +
                        (dir / "out.wav").string() + "; ";
        const std::vector<json> r = RunShell(dir, l.code, commands);
        int processed = 0;
        // Replies to create, init and set are skipped. The defaults are failing values, so a
        // process line that lacks a field fails too.
        for (const json& line : r) {
            if (line.value("cmd", "") != "process")
                continue;
            ++processed;
            EXPECT_EQ(line.value("rc", -1), 0) << line.dump();
            EXPECT_EQ(line.value("refused_records", -1), 0) << line.dump();
            EXPECT_GT(line.value("entries", 0), 0) << line.dump();
        }
        // Without this count, a shell that died early and printed nothing would pass the loop
        // above.
        EXPECT_EQ(processed, 3);
    }
    fs::remove_all(dir);
}

}  // namespace
