// The process thread of a rack of eight children: across 1000 blocks it
// allocates nothing and takes no lock, and, where the kernel lets a thread
// install a seccomp filter that kills on any system call, it makes none.
// The blocks run in a forked copy of the test, so that a kill is a result.

#include <cmath>

#include "tests/RealTimeCheck.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
using namespace realtime_check;

TEST(RealTimeProcess, EightSlotsRunAThousandBlocksWithoutAllocationLockOrSystemCall)
{
    Instance rack;
    ASSERT_EQ(rack.CreateResult(), 0);
    for (int slot = 0; slot < 8; ++slot) {
        const std::string command = "{command: add-child-plugin, slot: " + std::to_string(slot) + ", subcomp: CFul}";
        ASSERT_EQ(rack.E().MP_TextCommand(rack.I(), command.c_str()), 0);
    }
    mv::ProcessCode::MCProcessSide* side = rack.Host().ProcessSide();
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->GetStats().entries, 8u);

    ExpectCleanStereoBlocks(side);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment());
    return RUN_ALL_TESTS();
}
