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

    for (const bool seccomp : {false, true}) {
        const MSResult r = RunForked(seccomp, [side] {
            constexpr uint32_t kFrames = 256;
            static float in[2][kFrames], out[2][kFrames];
            for (uint32_t i = 0; i < kFrames; ++i)
                in[0][i] = in[1][i] = std::sin(0.05f * static_cast<float>(i));
            const float* inputs[] = {in[0], in[1]};
            float* outputs[] = {out[0], out[1]};
            for (int block = 0; block < 1000; ++block)
                side->ProcessBlock(inputs, 2, outputs, 2, kFrames);
        });
        ASSERT_FALSE(r.signalled) << "the process thread made a system call";
        EXPECT_EQ(r.code, kClean) << (seccomp ? "with" : "without") << " the filter";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment());
    return RUN_ALL_TESTS();
}
