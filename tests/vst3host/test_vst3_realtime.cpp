// The process thread of a rack with VST3 slots (the SDK gain and the DPF
// gain): across 1000 blocks it allocates nothing and takes no lock, and,
// where the kernel lets a thread install a seccomp filter that kills on any
// system call, it makes none. The blocks run in a forked copy of the test.

#include <atomic>
#include <cmath>
#include <thread>

#include "tests/RealTimeCheck.h"
#include "tests/chainer/ChainerTestHost.h"
#include "vst3_test_support.h"
#include "vst3host/MCVSTScan.h"

namespace {

using namespace ChainerTest;
using namespace realtime_check;
namespace fs = std::filesystem;

// Builds a private folder tree, scans two linked bundles into it, loads both into a rack by text
// commands and hands the rack's process side to the block check. Scan comes before load, as the
// commands name plug-ins by class ID and not by path.
TEST(VST3RealTimeProcess, VST3SlotsRunAThousandBlocksWithoutAllocationLockOrSystemCall)
{
    char pattern[] = "/tmp/vst3rt-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    fs::create_directories(root / "vst3");
    fs::create_directories(root / "plugins");
    // Set before the scan and the rack, so code that reads these variables finds this tree and not
    // the user's own folders.
    setenv("MORVA_VST3_PATH", (root / "vst3").c_str(), 1);
    setenv("MORVA_HOME", (root / "home").c_str(), 1);
    setenv("MORVA_CACHE", (root / "cache").c_str(), 1);
    setenv("MORVA_PLUGINS", (root / "plugins").c_str(), 1);
    mv::mvThread::SetMainThread();
    for (const char* bundle : {"MorvaGain", "MorvaDPFGain"}) {
        const fs::path link = root / "vst3" / (std::string(bundle) + ".vst3");
        fs::create_symlink(std::string(MORVA_VST3_DIR) + "/" + bundle + ".vst3", link);
        ASSERT_EQ(mvVSTKit::RequestScan(link.c_str(), MP_SCAN), 0);
    }
    {
        // The inner scope destroys the rack before the folders it was pointed at are removed.
        Instance rack;
        ASSERT_EQ(rack.CreateResult(), 0);
        const std::string commands[] = {
            "{command: add-child-plugin, slot: 0, subcomp: VS2S, VSTclassID: 4D6F7276614761696E50726F63000001, "
            "shortName: Morva Gain, vendorName: Morva Labs}",
            "{command: add-child-plugin, slot: 1, subcomp: VS0S, VSTclassID: " +
                [] {
                    // Sixteen bytes written as hex take 32 characters and a terminator, so 64 is
                    // ample. The ID is read from the bundle's own factory, while the first command
                    // spells its ID out.
                    char id[64] = {};
                    vst3_test::FirstAudioClassRecord("MorvaDPFGain").m_id.Encode(id, sizeof id);
                    return std::string(id);
                }() +
                ", shortName: Morva DPF Gain, vendorName: Morva Labs}"};
        for (const std::string& command : commands)
            ASSERT_EQ(rack.E().MP_TextCommand(rack.I(), command.c_str()), 0) << command;
        mv::ProcessCode::MCProcessSide* side = rack.Host().ProcessSide();
        ASSERT_NE(side, nullptr);
        // Two entries show that both commands put a plug-in on the process side; without this the
        // block check could pass on an empty rack.
        ASSERT_EQ(side->GetStats().entries, 2u);

        ExpectCleanStereoBlocks(side);
    }
    fs::remove_all(root);
}

// Slots added and removed while the process thread runs blocks: a block
// never runs on a plug-in that has been released (the sanitizer watches).
TEST(VST3RealTimeProcess, ReleasingAVST3ChildWhileBlocksRunLeavesNoBlockOnIt)
{
    char pattern[] = "/tmp/vst3rel-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    fs::create_directories(root / "vst3");
    fs::create_directories(root / "plugins");
    setenv("MORVA_VST3_PATH", (root / "vst3").c_str(), 1);
    setenv("MORVA_HOME", (root / "home").c_str(), 1);
    setenv("MORVA_CACHE", (root / "cache").c_str(), 1);
    setenv("MORVA_PLUGINS", (root / "plugins").c_str(), 1);
    mv::mvThread::SetMainThread();
    const fs::path link = root / "vst3" / "MorvaGain.vst3";
    fs::create_symlink(std::string(MORVA_VST3_DIR) + "/MorvaGain.vst3", link);
    ASSERT_EQ(mvVSTKit::RequestScan(link.c_str(), MP_SCAN), 0);
    {
        Instance rack;
        ASSERT_EQ(rack.CreateResult(), 0);
        mv::ProcessCode::MCProcessSide* side = rack.Host().ProcessSide();
        ASSERT_NE(side, nullptr);
        // The only data shared directly between the two threads: `stop` ends the loop, and
        // `blocks` shows afterwards that it ran.
        std::atomic<bool> stop{false};
        std::atomic<long> blocks{0};
        std::thread process([&] {
            // Static buffers start at zero and are used by this one thread alone. The loop has no
            // pause, so the adds and removes below can fall at any point of a block.
            constexpr uint32_t kFrames = 64;
            static float in[2][kFrames], out[2][kFrames];
            const float* inputs[] = {in[0], in[1]};
            float* outputs[] = {out[0], out[1]};
            while (!stop.load()) {
                side->ProcessBlock(inputs, 2, outputs, 2, kFrames);
                blocks.fetch_add(1);
            }
        });
        // Twenty rounds of three slots give 60 loads and 60 releases under running blocks. Each
        // round starts from an empty rack, which the closing count of zero confirms.
        for (int round = 0; round < 20; ++round) {
            for (int slot = 0; slot < 3; ++slot) {
                const std::string add = "{command: add-child-plugin, slot: " + std::to_string(slot) +
                                        ", subcomp: VS2S, VSTclassID: 4D6F7276614761696E50726F63000001, "
                                        "shortName: Morva Gain, vendorName: Morva Labs}";
                ASSERT_EQ(rack.E().MP_TextCommand(rack.I(), add.c_str()), 0);
            }
            EXPECT_EQ(side->GetStats().entries, 3u);
            for (int slot = 0; slot < 3; ++slot) {
                const std::string remove = "{command: remove-child-plugin, slot: " + std::to_string(slot) + "}";
                ASSERT_EQ(rack.E().MP_TextCommand(rack.I(), remove.c_str()), 0);
            }
            // The count is taken after an idle call, by which time no entry of the round may be
            // left.
            rack.E().MP_DoIdleAlg(rack.I());
            EXPECT_EQ(side->GetStats().entries, 0u);
        }
        // The thread uses `side` and captures locals by reference, so it must be joined before the
        // rack and those locals leave scope.
        stop = true;
        process.join();
        // Without a single finished block the rounds above would have proved nothing.
        EXPECT_GT(blocks.load(), 0);
    }
    fs::remove_all(root);
}

}  // namespace
