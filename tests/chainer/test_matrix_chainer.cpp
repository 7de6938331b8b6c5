// The plain matrix chainer of ChainerTest.so: its slot navigation, its
// summer-relative index, and its serial routing rendered through the
// process code over the matrix buses.

#include <cmath>

#include "chainer/MatrixChainerALG.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
constexpr uint32_t kNone = MatrixChainerALG::kNoSlot;

// GoogleTest builds a new fixture for each test, so every test starts with a rack whose slots are
// empty.
class MatrixChainer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_rack.CreateResult(), 0); }
    // An unchecked cast: it relies on the instance's algorithm being a MatrixChainerALG.
    MatrixChainerALG& M() { return static_cast<MatrixChainerALG&>(m_rack.Alg()); }
    // Goes through the exported text command and not the class, as a host would. A failed ASSERT
    // here leaves only this helper, and the test itself goes on.
    void Add(uint32_t slot)
    {
        const std::string command = "{command: add-child-plugin, slot: " + std::to_string(slot) + ", subcomp: CFul}";
        ASSERT_EQ(m_rack.E().MP_TextCommand(m_rack.I(), command.c_str()), 0);
    }
    Instance m_rack;
};

TEST_F(MatrixChainer, NavigationSkipsEmptySlots)
{
    ASSERT_EQ(M().GetNumSlots(), 88u);
    // Leaves gaps at 1, 3 and 4, so each search has at least one empty slot to step over.
    for (uint32_t slot : {0u, 2u, 5u})
        Add(slot);
    M().SelectSlot(2, false);
    ASSERT_EQ(M().GetSelectedSlotIndex(), 2u);
    EXPECT_EQ(M().FindNextUsedSlot(), 5u);
    EXPECT_EQ(M().FindPrevUsedSlot(), 0u);
    M().SelectSlot(5, false);
    EXPECT_EQ(M().FindNextUsedSlot(), 5u) << "nothing after: the selection";
    M().SelectSlot(0, false);
    EXPECT_EQ(M().FindPrevUsedSlot(), 0u);
    // These take their starting slot as an argument and answer kNoSlot when nothing is found,
    // whereas the two searches above start at the selection and fall back to it.
    EXPECT_EQ(M().FindNextInstantiatedSlot(0), 2u);
    EXPECT_EQ(M().FindNextInstantiatedSlot(5), kNone);
    EXPECT_EQ(M().FindPrevInstantiatedSlot(5), 2u);
    EXPECT_EQ(M().FindPrevInstantiatedSlot(0), kNone);
    uint32_t meters = 0;
    EXPECT_EQ(M().GetMeterCount(meters), 0);
    EXPECT_EQ(meters, 4u);
}

TEST_F(MatrixChainer, WithoutASummerSlotsCountFromTheEndOfTheList)
{
    // The index is added to the list's length of 88: 0 gives 88, one past the end, -1 gives 87,
    // the last slot, and -89 gives -1, before the start.
    EXPECT_EQ(M().GetSlotIndexRelativeToSummer(0), kNone);
    EXPECT_EQ(M().GetSlotIndexRelativeToSummer(-1), 87u);
    EXPECT_EQ(M().GetSlotIndexRelativeToSummer(-89), kNone);
}

// Children in slots 1 and 4, each at -6 dB: the first reads the chainer's
// inputs and writes buses, the second reads those and writes the outputs.
TEST_F(MatrixChainer, SerialRoutingRunsTheChildrenOneAfterAnotherOverTheBuses)
{
    Add(1);
    Add(4);
    M().UpdateSlotRouting();
    // Channels are numbered with the two inputs first (0 and 1), then the two outputs (2 and 3),
    // then the buses from 4 up. Slot 1 therefore reads 0 and writes up to bus 5, and slot 4 reads
    // bus 4 and writes output 2.
    EXPECT_EQ(M().GetSlot(1)->GetInputChannel(0), 0);
    EXPECT_EQ(M().GetSlot(1)->GetOutputChannel(1), 5);
    EXPECT_EQ(M().GetSlot(4)->GetInputChannel(0), 4);
    EXPECT_EQ(M().GetSlot(4)->GetOutputChannel(0), 2);
    for (uint32_t slot : {1u, 4u})
        M().GetSlot(slot)->GetElement()->SetControllerValue(0, 500.0);
    // The routing and levels set above have to be handed over before the process side is inspected
    // and run.
    M().UpdateProcessBuffers();
    mv::ProcessCode::MCProcessSide* side = m_rack.Host().ProcessSide();
    // Only the two slots that hold a child count as entries, not the empty ones between them.
    ASSERT_EQ(side->GetStats().entries, 2u);
    ASSERT_EQ(side->GetStats().channels, 2u + 2u + MatrixChainerALG::kMatrixSize);

    std::vector<float> left(128), right(128), outL(128), outR(128);
    for (size_t i = 0; i < 128; ++i)
        left[i] = right[i] = std::sin(0.07f * static_cast<float>(i));
    const float* in[] = {left.data(), right.data()};
    float* out[] = {outL.data(), outR.data()};
    side->ProcessBlock(in, 2, out, 2, 128);
    // Two children in series add their levels: -6 and -6 make -12 dB, a factor of about 0.251. A
    // child that was skipped would leave about 0.5.
    const float quarter = static_cast<float>(std::pow(10.0, -12.0 / 20.0));
    for (size_t i = 0; i < 128; ++i) {
        EXPECT_NEAR(outL[i], left[i] * quarter, 1e-6f);
        EXPECT_NEAR(outR[i], right[i] * quarter, 1e-6f);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ChainerTest::Environment());
    return RUN_ALL_TESTS();
}
