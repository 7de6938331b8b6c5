// The process thread of a rack of eight children and the resampling child:
// across 1000 blocks of 256 frames and of 1500 (longer than a bus) it
// allocates nothing and takes no lock, and under a seccomp filter that kills
// on any system call it makes none (a kernel that refuses the filter fails
// the test). The blocks run in a forked copy of the test, so that a kill is
// a result.

#include <cmath>

#include "tests/RealTimeCheck.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
using namespace realtime_check;

TEST(RealTimeProcess, NineSlotsRunAThousandBlocksWithoutAllocationLockOrSystemCall)
{
    Instance rack;
    ASSERT_EQ(rack.CreateResult(), 0);
    const char* children[] = {"CFul", "CFul", "CFul", "CFul", "CFul", "CFul", "CFul", "CFul", "UDSR"};
    for (int slot = 0; slot < 9; ++slot) {
        const std::string command =
            "{command: add-child-plugin, slot: " + std::to_string(slot) + ", subcomp: " + children[slot] + "}";
        ASSERT_EQ(rack.E().MP_TextCommand(rack.I(), command.c_str()), 0) << children[slot];
    }
    // The resampler takes the lower rate (control 0 "UpDown Active", state 1).
    cPluginSlot* resampler = rack.Alg().GetSlot(8);
    ASSERT_NE(resampler, nullptr);
    ASSERT_NE(resampler->GetElement(), nullptr);
    ASSERT_EQ(resampler->GetElement()->SetControllerValue(0, 1.0), 0);
    mv::ProcessCode::MCProcessSide* side = rack.Host().ProcessSide();
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->GetStats().entries, 9u);

    ExpectCleanStereoBlocks(side);
    ExpectCleanStereoBlocks(side, 1500);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment());
    return RUN_ALL_TESTS();
}
