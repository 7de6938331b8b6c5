// Breakpoint lookups and the link-law table's bookkeeping, without a rack.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "artist/MCArtistChainerLinkLaw.h"
#include "artist/MCArtistChainerMeterLaw.h"
#include "artist/MCArtistChainerPresetLaw.h"

namespace {

using V = std::vector<double>;

// Pins the results of the two breakpoint lookup functions and the way the law tables keep,
// replace, renumber and drop their laws. The curve cases call the lookups directly. The link-law
// tests share a fixture with one table: laws go in through CreateLaw and are then edited in place
// through the reference handed back. Slot ids listed in table order show which laws are left and
// where. The meter and preset tables are built inside their own tests, because they treat a second
// law for the same source differently.
TEST(LawCurves, LookupsFollowTheirCurves)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        bool rising;  // InterpolateRisingBreakpoints, else InterpolateBreakpoints
        double v;
        // Source points and target points, paired by index. The lengths may differ, and then the
        // surplus points of the longer list are ignored.
        V x, y;
        double want;
    } cases[] = {
        {"inside a rising curve", true, 250, {0, 1000}, {0, 500}, 125},
        {"above its end", true, 1200, {0, 1000}, {0, 500}, 500},
        {"below its start", true, -5, {0, 1000}, {0, 500}, 0},
        {"back through the same curve", false, 125, {0, 500}, {0, 1000}, 250},
        {"a falling list inside", false, 250, {1000, 0}, {0, 1000}, 750},
        {"a falling list above", false, 1200, {1000, 0}, {0, 1000}, 0},
        {"a falling list below", false, -10, {1000, 0}, {0, 1000}, 1000},
        {"equal x values take the first (rising)", true, 500, {0, 500, 500, 1000}, {0, 100, 200, 300}, 100},
        {"equal x values take the first", false, 500, {0, 500, 500, 1000}, {0, 100, 200, 300}, 100},
        {"a point exactly", true, 500, {0, 500, 1000}, {0, 7, 9}, 7},
        {"one point", true, 42, {10}, {3}, 3},
        {"unequal lists use the shorter (x)", true, 250, {0, 1000, 2000}, {0, 500}, 125},
        {"unequal lists use the shorter (y)", false, 250, {0, 1000}, {0, 500, 900}, 125},
        {"no points give the value back", true, 250, {}, {}, 250},
        {"no y points give the value back", false, 250, {0, 1000}, {}, 250},
        {"a first x above the last gives the first y", true, 250, {1000, 0}, {4, 8}, 4},
        {"not a number gives the first y", true, nan, {0, 1000}, {3, 8}, 3},
        {"not a number gives the first y (any list)", false, nan, {1000, 0}, {3, 8}, 3},
    };
    for (const Case& c : cases) {
        // The two functions differ on falling lists. With x {1000, 0}, the rising lookup sees 250
        // below its first x and gives the first y, while the general one interpolates: 250 lies
        // three quarters of the way from 1000 to 0, so y {0, 1000} gives 750.
        const double got =
            c.rising ? InterpolateRisingBreakpoints(c.v, c.x, c.y) : InterpolateBreakpoints(c.v, c.x, c.y);
        EXPECT_DOUBLE_EQ(got, c.want) << c.what;
    }
}

// A table of no rack: laws are kept, found, renumbered and removed.
class LawTable : public ::testing::Test {
protected:
    // The new law is always the last one, even when it takes the place of an earlier law for the
    // same slot and control. Tests hold a reference over a further Add, so laws must keep their
    // address when another is added.
    MCArtistChainerLinkLaw& Add(int32_t source, int32_t slot, const char* name)
    {
        EXPECT_EQ(m_table.CreateLaw(source, slot, 0, name, false, 1.0f, 2.0f, 9), 0);
        return *m_table.GetLaw(m_table.GetNumLaws() - 1);
    }
    // Compares count and order in one go, since each law contributes its slot id in table order.
    std::vector<int32_t> Slots()
    {
        std::vector<int32_t> out;
        for (size_t i = 0; i < m_table.GetNumLaws(); ++i)
            out.push_back(m_table.GetLaw(i)->trg_slot_id);
        return out;
    }
    MCArtistChainerLinkLawTable m_table;
};

TEST_F(LawTable, CreateLawKeepsOneLawPerSlotAndControl)
{
    // These odd values mark the first law: if they showed up again below, the old law would have
    // been reused instead of replaced.
    Add(4, 0, "Gain").src_state_values = {1, 2, 3};
    Add(5, 0, "Mix");
    MCArtistChainerLinkLaw& again = Add(6, 0, "Gain");
    ASSERT_EQ(m_table.GetNumLaws(), 2u);
    EXPECT_EQ(m_table.FindLawBySlotAndControlName(0, "Gain"), &again);
    EXPECT_EQ(again.src_param, 6);
    // A target without a child has no states: the default diagonal.
    EXPECT_EQ(again.src_state_values, (V{0, 1000}));
    EXPECT_EQ(again.trg_state_values, (V{0, 1000}));
    // An index equal to the count gives null, so a loop may test the pointer instead of the count.
    EXPECT_EQ(m_table.GetLaw(m_table.GetNumLaws()), nullptr);
}

TEST_F(LawTable, SlotIdsAreSwappedAndRemapped)
{
    for (int32_t slot : {2, 5, 3, 5, 0}) {
        // Slot 5 is used twice, so every law gets a name of its own (c0, c1 and so on); with equal
        // names the second would replace the first.
        std::string name(1, 'c');
        name += std::to_string(m_table.GetNumLaws());
        Add(1, slot, name.c_str());
    }
    m_table.SwapSlotIds(2, 5);
    EXPECT_EQ(Slots(), (std::vector<int32_t>{5, 2, 3, 2, 0}));
    // The map covers slots 0..3 only: the laws of slot 5 point nowhere, and
    // nothing past the map is read.
    m_table.RemapSlotIds({7, 8, 9, 10});
    // Traced from 5, 2, 3, 2, 0: slot 5 is past the map and becomes -1, 2 becomes 9, 3 becomes 10
    // and 0 becomes 7.
    EXPECT_EQ(Slots(), (std::vector<int32_t>{-1, 9, 10, 9, 7}));
    m_table.RemapSlotIds({});
    EXPECT_EQ(Slots(), (std::vector<int32_t>{-1, -1, -1, -1, -1}));
}

TEST_F(LawTable, RemovalsKeepTheOrderOfTheRest)
{
    Add(1, 0, "a");
    Add(2, 1, "b");
    Add(1, 2, "c");
    Add(3, 1, "d");
    m_table.RemoveLawsOfSourceParam(1);
    EXPECT_EQ(Slots(), (std::vector<int32_t>{1, 1}));
    // Laws "b" and "d" both sit in slot 1, so this removal must match the name as well as the
    // slot.
    m_table.RemoveLawBySlotAndControlName(1, "d");
    EXPECT_EQ(m_table.GetLaw(0)->trg_cntrl_name, mvMorvaV14_0_83_84::MCFixedString<63>("b"));
    m_table.RemoveLawsOfSlot(1);
    EXPECT_EQ(m_table.GetNumLaws(), 0u);
}

TEST_F(LawTable, PointsAreSetAtTheCurrentSource)
{
    // Without a chainer every source reads state 0.
    MCArtistChainerLinkLaw& below = Add(1, 0, "Gain");
    below.src_state_values = {-20, -10};
    below.trg_state_values = {1, 2};
    MCArtistChainerLinkLaw& taker = Add(1, 0, "Mix");
    // The law is renamed after it was created, because creating a second "Gain" in slot 0 would
    // have replaced the first one.
    taker.trg_cntrl_name = "Gain";
    taker.src_state_values = {-5, 10};
    taker.trg_state_values = {1, 2};
    // The source reads 0. The first law ends at -10 and is passed over; the second spans -5 to 10,
    // so the point (0, 7) is inserted between its two points.
    EXPECT_EQ(m_table.SetPointAtCurrentSource(0, 7, "Gain"), 0);
    EXPECT_EQ(below.src_state_values, (V{-20, -10})) << "its points all lie below the source";
    EXPECT_EQ(taker.src_state_values, (V{-5, 0, 10}));
    EXPECT_EQ(taker.trg_state_values, (V{1, 7, 2}));
    EXPECT_EQ(m_table.SetPointAtCurrentSource(0, 9, "Gain"), 0);
    EXPECT_EQ(taker.trg_state_values, (V{1, 9, 2})) << "an equal source point takes the value";
    EXPECT_EQ(m_table.SetPointAtCurrentSource(3, 9, "Gain"), MCArtistChainerLinkLawTable::kNoLawTookPoint);
}

TEST_F(LawTable, ACopiedCurveTakesTheStateListsOnly)
{
    MCArtistChainerLinkLaw& from = Add(1, 0, "a");
    MCArtistChainerLinkLaw& to = Add(1, 1, "b");
    from.src_state_values = {0, 3};
    from.trg_state_values = {5, 6};
    // Only the source of the copy has real values, so a copy that took more than the state lists
    // would show in the last check.
    from.trg_real_values = {8};
    m_table.CopyLawCurve(from, to);
    EXPECT_EQ(to.src_state_values, from.src_state_values);
    EXPECT_EQ(to.trg_state_values, from.trg_state_values);
    EXPECT_TRUE(to.trg_real_values.empty());
}

TEST(MeterTable, AMeterHasAtMostOneLaw)
{
    MCArtistChainerMeterTable table;
    auto first = std::make_unique<MCArtistChainerMeterLaw>();
    first->src_param = 7;
    table.AddMeterLaw(std::move(first));
    auto second = std::make_unique<MCArtistChainerMeterLaw>();
    second->src_param = 7;
    // The plain pointer is taken before the move, because the unique_ptr is null afterwards and
    // the table owns the law.
    MCArtistChainerMeterLaw* kept = second.get();
    table.AddMeterLaw(std::move(second));
    EXPECT_EQ(table.GetNumLaws(), 1u);
    EXPECT_EQ(table.FindMeterLawBySourceParam(7), kept);
    table.SetLeftMeter(7, 1, 3.0f, 4.0f);
    table.SetRightMeter(7, 0, 5.0f, 6.0f);
    // No law has source 8, so this call must leave the table and the law of source 7 as they are.
    table.SetRightMeter(8, 9, 0.0f, 0.0f);
    EXPECT_EQ(kept->left_meter_index, 1);
    EXPECT_EQ(kept->right_meter_index, 0);
    EXPECT_EQ(kept->m_position2_x, 5.0f);
    kept->Clear();
    EXPECT_EQ(kept->left_meter_index, -1);
    EXPECT_EQ(kept->m_position2_y, MCArtistChainerLinkLaw::kNoPosition);
}

TEST(PresetsTable, RemovesOnlyTheFirstMatchAndRemaps)
{
    MCArtistChainerPresetsTable table;
    // Unlike link laws, two preset laws may share source and slot, and both stay in the table.
    for (int32_t slot : {1, 1, 2})
        table.CreateLaw(3, slot, 0);
    // Only the first law gets chunks, which tells the two equal laws apart after the removal.
    table.ResetLawStates(*table.GetLaw(0), 3);
    EXPECT_EQ(table.GetLaw(0)->m_chunks.size(), 3u);
    table.RemoveLawBySlotAndSourceParam(1, 3);
    ASSERT_EQ(table.GetNumLaws(), 2u);
    EXPECT_EQ(table.GetLaw(0)->trg_slot_id, 1);
    EXPECT_TRUE(table.GetLaw(0)->m_chunks.empty()) << "the second law, which never had states";
    // Slot 1 maps to 4; slot 2 is past the end of the map and becomes -1.
    table.RemapSlotIds({0, 4});
    EXPECT_EQ(table.GetLaw(0)->trg_slot_id, 4);
    EXPECT_EQ(table.GetLaw(1)->trg_slot_id, -1);
}

}  // namespace
