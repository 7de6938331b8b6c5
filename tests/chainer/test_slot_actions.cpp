// Slot actions on a rack of real children: moving, making room, removing,
// disabling and enabling with the stored state, selection and bypass, and
// the insert commands' range checks.

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/chainer/cmds_test_support.h"

using namespace cmds_test;

namespace {

// The tests compare element pointers taken before and after an action. An equal pointer shows that
// the child itself moved and was not created anew, while the gain set by Fill identifies a child's
// state where no element exists, as in a disabled slot.
class SlotActions : public RackTest {
protected:
    // Slots 0..n-1 hold CFul with its gain set to 10 * (index + 1), so every
    // child can be told apart after a move.
    void Fill(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            // A failed assertion leaves only Fill, not the test that called it. Fill(5) gives the
            // gains 10, 20, 30, 40 and 50 to slots 0 to 4.
            ASSERT_EQ(R().Add(i, "CFul"), 0);
            R().SetChildGain(i, int(10 * (i + 1)));
        }
    }
    std::vector<CElementInstance*> Elements(uint32_t n)
    {
        std::vector<CElementInstance*> out;
        // Free slots get an entry too, so out[i] belongs to slot i.
        for (uint32_t i = 0; i < n; ++i)
            out.push_back(R().Element(i));
        return out;
    }
};

TEST_F(SlotActions, MoveCountsTheDestinationAsThePlaceBeforeWhichTheSlotGoes)
{
    struct Case {
        uint32_t from, to;
        std::vector<int> order;  // the former index now at 0..4
    };
    // 3 to 1 puts the child before slot 1. 1 to 4 puts it before the former slot 4, and since its
    // own place closes up it ends at index 3. 2 to 3 and 2 to 2 therefore change nothing, and 0 to
    // 5 goes behind the last of the five, to index 4.
    const Case cases[] = {
        {3, 1, {0, 3, 1, 2, 4}}, {1, 4, {0, 2, 3, 1, 4}}, {2, 3, {0, 1, 2, 3, 4}},
        {2, 2, {0, 1, 2, 3, 4}}, {0, 5, {1, 2, 3, 4, 0}},
    };
    Fill(5);
    for (const Case& c : cases) {
        const std::vector<CElementInstance*> before = Elements(5);
        EXPECT_EQ(R().Alg().MoveChildPlugin(c.from, c.to), 0);
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(R().Element(i), before[c.order[i]]) << c.from << "->" << c.to << " at " << i;
        // Back to the start order for the next case: slots below i are in place.
        for (uint32_t i = 0; i < 5; ++i) {
            // Slots below i are already right, so the child is found at i or later and moving it
            // before i disturbs none of them. After 1 to 4 the order is 0, 2, 3, 1, 4: for i = 1
            // the child is found at 3, and moving 3 to 1 restores everything. The search relies on
            // a move keeping all five children in the rack.
            uint32_t at = 0;
            while (R().Element(at) != before[i])
                ++at;
            R().Alg().MoveChildPlugin(at, i);
        }
    }
    const std::vector<CElementInstance*> before = Elements(5);
    // The slots run from 0 to 87. A destination may also be 88, the place after the last one, so
    // 89 is the first destination refused, while a source or a swap partner is refused from 88 on.
    EXPECT_EQ(R().Alg().MoveChildPlugin(0, 89), -1);
    EXPECT_EQ(R().Alg().MoveChildPlugin(88, 0), -1);
    EXPECT_EQ(R().Alg().SwapSlots(0, 88), -1);
    EXPECT_EQ(Elements(5), before);
}

TEST_F(SlotActions, MakeRoomShiftsUpToTheFirstFreeSlotOrRefuses)
{
    Fill(5);
    // The free slot 1 lies below the ranges asked for next, so it must not count as room for them.
    ASSERT_EQ(R().Alg().RemoveChildPlugin(1), 0);
    const std::vector<CElementInstance*> before = Elements(5);
    EXPECT_EQ(R().Alg().MakeRoomAtSlot(2, 4), -1) << "2..4 are all used";
    EXPECT_EQ(Elements(5), before);
    // Slot 5 is free because Fill stopped at 4. The children of 4, 3 and 2 each go up by one,
    // which leaves slot 2 free.
    EXPECT_EQ(R().Alg().MakeRoomAtSlot(2, 5), 0);
    EXPECT_TRUE(R().Slot(2).IsFree());
    EXPECT_EQ(R().Element(3), before[2]);
    EXPECT_EQ(R().Element(4), before[3]);
    EXPECT_EQ(R().Element(5), before[4]);
    // A range that ends before it starts is refused, and so is kNoSlot as the start.
    EXPECT_EQ(R().Alg().MakeRoomAtSlot(3, 2), -1);
    EXPECT_EQ(R().Alg().MakeRoomAtSlot(DynamicChainerBaseAlg::kNoSlot, 2), -1);
}

TEST_F(SlotActions, RemovedChildrenWaitForReleaseAndAreReusedWhenTheyComeBack)
{
    Fill(1);
    CElementInstance* child = R().Element(0);
    // ClearSlot only makes the child pending, so adding the same plug-in can take it back.
    // RemoveChildPlugin below goes one stage further: the pending count is 0 and the child is
    // counted among those to release.
    ASSERT_EQ(R().Alg().ClearSlot(0, 0), 0);
    EXPECT_TRUE(R().Slot(0).IsFree());
    EXPECT_EQ(R().Alg().GetNumPendingChildren(), 1u);
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    EXPECT_EQ(R().Element(0), child) << "the pending child of that plug-in comes back";

    ASSERT_EQ(R().Alg().RemoveChildPlugin(0), 0);
    EXPECT_EQ(R().Alg().GetNumPendingChildren(), 0u);
    EXPECT_EQ(R().Alg().GetNumChildrenToRelease(), 1u);
    // Removing from a free slot counts as done and answers 0. Only a slot number outside the list
    // is an error.
    EXPECT_EQ(R().Alg().RemoveChildPlugin(0), 0) << "a free slot";
    EXPECT_EQ(R().Alg().RemoveChildPlugin(88), -1);
    EXPECT_EQ(R().Alg().ClearSlot(88, 0), -1);
}

TEST_F(SlotActions, DisablingKeepsTheChildsStateForEnabling)
{
    Fill(2);
    ASSERT_EQ(R().Alg().DisableChildPlugin(1), 0);
    // A disabled slot is a third state: it has no element and yet is not free, so code that looks
    // for room must ask IsFree and not HasElement.
    EXPECT_FALSE(R().Slot(1).HasElement());
    EXPECT_TRUE(R().Slot(1).IsDisabled());
    EXPECT_FALSE(R().Slot(1).IsFree());
    // No element exists now, so this chunk can only come from what the slot stored. Slot 1 had
    // gain 10 * (1 + 1) = 20.
    EXPECT_NE(R().ChildChunk(1).find("Gain=20"), std::string::npos) << R().ChildChunk(1);

    ASSERT_EQ(R().Alg().EnableChildPlugin(1), 0);
    ASSERT_TRUE(R().Slot(1).HasElement());
    EXPECT_FALSE(R().Slot(1).IsDisabled());
    EXPECT_NE(R().ChildChunk(1).find("Gain=20"), std::string::npos) << R().ChildChunk(1);
    EXPECT_EQ(R().Alg().EnableChildPlugin(1), 0) << "enabled already: nothing to do";

    EXPECT_EQ(R().Alg().DisableChildPlugin(5), 0);
    EXPECT_TRUE(R().Slot(5).IsFree()) << "a free slot has nothing to disable";

    R().Slot(0).SetStatusText("could not be loaded due to insufficient memory");
    // The answer is 0 although nothing is toggled, so the element still being there is what tells
    // the two outcomes apart.
    EXPECT_EQ(R().Alg().ToggleChildPluginEnabled(0, 0), 0);
    EXPECT_TRUE(R().Slot(0).HasElement()) << "a slot with a status text is left alone";
}

TEST_F(SlotActions, SelectionFollowsTheChildAndNeedsOne)
{
    Fill(3);
    DynamicChainerBaseAlg& alg = R().Alg();
    EXPECT_EQ(alg.GetSelectedSlotIndex(), DynamicChainerBaseAlg::kNoSlot);
    alg.SelectSlot(7, true);
    EXPECT_EQ(alg.GetSelectedSlotIndex(), DynamicChainerBaseAlg::kNoSlot) << "no child in slot 7";
    alg.SelectSlot(1, true);
    EXPECT_EQ(alg.GetSelectedSlotIndex(), 1u);
    // Mode 1 selects the slot and takes the selection from the one before. Mode 3, used further
    // down, deselects it.
    alg.SelectSlotWithMode(2, 1);
    EXPECT_EQ(alg.GetSelectedSlotIndex(), 2u);
    // The element carries a mark of its own besides the rack's index, and both must change
    // together.
    EXPECT_EQ(R().Element(1)->GetFlagC(), 0) << "one selected slot at a time";
    // The selected child goes from slot 2 to slot 0, and the reported index has to go with it.
    alg.MoveChildPlugin(2, 0);
    EXPECT_EQ(alg.GetSelectedSlotIndex(), 0u);
    alg.SelectSlotWithMode(0, 3);
    EXPECT_EQ(alg.GetSelectedSlotIndex(), DynamicChainerBaseAlg::kNoSlot);
    alg.SelectSlot(1, false);
    alg.RemoveChildPlugin(1);
    EXPECT_EQ(alg.GetSelectedSlotIndex(), DynamicChainerBaseAlg::kNoSlot) << "removal deselects";
}

TEST_F(SlotActions, BypassReachesTheChildAndIsStoredWithTheSlot)
{
    Fill(1);
    ChildModule child("ChildFull");
    ASSERT_TRUE(child.IsLoaded());
    // The journal already holds calls made while the child was added. Clearing it makes sure that
    // a bypass call found later comes from SetBypass.
    child.Clear();
    R().Alg().SetBypass(0, true);
    EXPECT_EQ(R().Element(0)->GetBypass(), 1);
    // Bypass has to arrive in three places: the element, the slot's stored record and the child
    // module itself, whose journal is read next.
    EXPECT_EQ(R().Slot(0).GetStoredChunk().fBypass, 1);
    EXPECT_NE(child.Journal().find("MP_SetBypass 1"), std::string::npos) << child.Journal();
    R().Alg().ToggleBypass(0);
    EXPECT_EQ(R().Element(0)->GetBypass(), 0);
    R().Alg().ToggleBypass(3);  // no child: nothing
    R().Alg().SetBypass(88, true);
}

TEST_F(SlotActions, AddAndInsertRefuseWhatTheyCannotPlace)
{
    DynamicChainerBaseAlg& alg = R().Alg();
    EXPECT_EQ(alg.AddChildPlugin(0, mv::MCPluginUniqueID(), nullptr), -7);
    EXPECT_TRUE(R().Slot(0).IsFree());
    EXPECT_EQ(alg.AddChildPlugin(88, ChildId("CFul"), nullptr), -1);
    // Child types are counted from 100. 99 lies just below the first, and 100 plus the size of the
    // list just past the last, so both ends of the range are tried.
    EXPECT_EQ(alg.InsertAfterFirstChildPlugin(0, 99), -19);
    EXPECT_EQ(alg.InsertAfterFirstChildPlugin(0, 100 + uint32_t(alg.GetChildPluginsTypeList().size())), -19);
    EXPECT_EQ(alg.InsertAfterFirstInternalPlugin(0, 5899), -19);
    EXPECT_EQ(alg.InsertAfterFirstInternalPlugin(0, 5900), -19) << "no internal types in a plain chainer";
    EXPECT_EQ(alg.CountUsedSlots(), 0u);

    Fill(1);
    CElementInstance* first = R().Element(0);
    // 100 is the first type in the list. The new child takes slot 0, and the one already there
    // goes to slot 1.
    ASSERT_EQ(alg.InsertAfterFirstChildPlugin(0, 100), 0);
    EXPECT_TRUE(R().Slot(0).HasElement());
    EXPECT_EQ(R().Element(1), first) << "the slot moved up to make room";
}

TEST_F(SlotActions, CompactingMovesTheUsedSlotsOfTheRangeToItsStartInTheirOrder)
{
    Fill(5);
    DynamicChainerBaseAlg& alg = R().Alg();
    // After these three steps slots 0, 2 and 4 are in use and 1 and 3 are free. Compacting 0 to 4
    // must give the old 0, 2 and 4 in slots 0, 1 and 2.
    ASSERT_EQ(alg.RemoveChildPlugin(1), 0);
    ASSERT_EQ(alg.RemoveChildPlugin(3), 0);
    ASSERT_EQ(alg.DisableChildPlugin(4), 0);  // used, though without child
    const std::vector<CElementInstance*> before = Elements(5);

    // A reversed range answers 0, and so does the successful call below, so the answer alone does
    // not show a refusal. The unchanged elements do.
    EXPECT_EQ(alg.CompactSlots(3, 1), 0u);
    EXPECT_EQ(alg.CompactSlots(DynamicChainerBaseAlg::kNoSlot, 4), DynamicChainerBaseAlg::kNoSlot);
    EXPECT_EQ(alg.CompactSlots(0, DynamicChainerBaseAlg::kNoSlot), DynamicChainerBaseAlg::kNoSlot);
    EXPECT_EQ(Elements(5), before) << "refused ranges change nothing";

    EXPECT_EQ(alg.CompactSlots(0, 4), 0u);
    EXPECT_EQ(R().Element(0), before[0]);
    EXPECT_EQ(R().Element(1), before[2]);
    // The slot that came from 4 has no element to compare, so its disabled state and its gain of
    // 10 * 5 = 50 identify it.
    EXPECT_TRUE(R().Slot(2).IsDisabled());
    EXPECT_NE(R().ChildChunk(2).find("Gain=50"), std::string::npos) << "the disabled slot keeps its state";
    EXPECT_TRUE(R().Slot(3).IsFree());
    EXPECT_TRUE(R().Slot(4).IsFree());
}

// ClearSlot nests its locks as the law evaluation does: while another thread
// holds the law lock, ClearSlot waits for it before it takes the rack-view
// lock, so the two orders can never meet.
TEST_F(SlotActions, ClearSlotTakesTheLawLockBeforeTheRackViewLock)
{
    using namespace std::chrono_literals;
    Fill(1);
    DynamicChainerBaseAlg& alg = R().Alg();
    std::atomic<bool> lawHeld{false}, releaseLaw{false};
    std::thread laws([&] {
        alg.GetLawLock().obtain();
        lawHeld = true;
        while (!releaseLaw)
            std::this_thread::sleep_for(1ms);
        alg.GetLawLock().release();
    });
    // ClearSlot may start only once the law lock is really held. Otherwise it could run through
    // before there is anything to wait for.
    while (!lawHeld)
        std::this_thread::sleep_for(1ms);
    std::thread clear([&] { alg.ClearSlot(0, 0); });

    // A lock that is obtained here is released at once, so the probe does not hold up ClearSlot. A
    // failed try means that another thread holds it.
    auto busy = [](mv::mvThread::ThreadMutexInited& lock) {
        if (!lock.tryobtain())
            return true;
        lock.release();
        return false;
    };
    const auto start = std::chrono::steady_clock::now();
    // A busy slot lock shows that ClearSlot is under way. The wait ends after two seconds in any
    // case, so the test cannot hang here.
    while (!busy(alg.GetSlotLock()) && std::chrono::steady_clock::now() - start < 2s)
        std::this_thread::sleep_for(1ms);
    bool rackViewTaken = false;
    // Up to 300 probes with at least 1 ms between them watch for about a third of a second and
    // stop at the first hit.
    for (int i = 0; i < 300 && !rackViewTaken; ++i) {
        rackViewTaken = busy(alg.GetRackViewLock());
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(rackViewTaken) << "the rack-view lock was held while waiting for the law lock";
    // The flag must be set before the joins: the first thread ends only after seeing it, and
    // ClearSlot can go on only when that thread has released the law lock.
    releaseLaw = true;
    laws.join();
    clear.join();
    EXPECT_TRUE(R().Slot(0).IsFree());
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
