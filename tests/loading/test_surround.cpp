/*
 * Checks how a channel index in one surround format is turned into the index of the same channel
 * in another. A format id can come from a channel count, and a pair of ids then selects a row of
 * converted indices, an unchanged order or no common order at all. A pair that is not known leaves
 * the index as it is. When two channel counts are passed too, the source format may be replaced
 * before the lookup.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "loading/SurroundFormats.h"

namespace {

// Only the counts 1, 2, 4, 5, 6 and 8 have a default format; the others tried here, negative and
// huge ones included, give 0.
TEST(SurroundFormats, DefaultFormatPerChannelCount)
{
    const std::pair<int32_t, SurroundFormatId> cases[] = {{1, 100}, {2, 101}, {4, 103}, {5, 105},
                                                          {6, 106}, {8, 110}, {0, 0},   {3, 0},
                                                          {7, 0},   {9, 0},   {-1, 0},  {INT_MAX, 0}};
    for (auto [count, id] : cases)
        EXPECT_EQ(SurroundFormatForChannelCount(count), id) << count;
}

// The position in the row is the source index and the value there is the target index. For 105 to
// 111 the row {0, 2, 1, 3, 4} swaps channels 1 and 2 and leaves the rest.
struct RowCase {
    SurroundFormatId source, target;
    std::vector<int32_t> row;  // converted index of 0, 1, 2, ...
    int32_t beyond;            // result for the index just past the row (-2: the index itself)
};

TEST(SurroundFormats, EveryMappedPairConvertsItsRow)
{
    const RowCase cases[] = {
        {105, 111, {0, 2, 1, 3, 4}, -2},          {105, 121, {0, 4, 1, 2, 3}, -2},
        {106, 112, {0, 2, 1, 3, 4, 5}, -2},       {106, 122, {0, 4, 1, 2, 3, 5}, -2},
        {106, 123, {0, 2, 1, 4, 5, 3}, -2},       {110, 116, {0, 5, 2, 6, 1, 3, 4, 7}, -2},
        {110, 124, {0, 2, 1, 4, 5, 6, 7, 3}, -2}, {110, 132, {0, 6, 2, 7, 1, 4, 5, 3}, -1},
        {111, 105, {0, 2, 1, 3, 4}, -2},          {111, 121, {0, 1, 4, 2, 3}, -2},
        {112, 106, {0, 2, 1, 3, 4, 5}, -2},       {112, 122, {0, 1, 4, 2, 3, 5}, -2},
        {112, 123, {0, 1, 2, 4, 5, 3}, -2},       {116, 110, {0, 4, 2, 5, 6, 1, 3, 7}, -2},
        {121, 105, {0, 2, 3, 4, 1}, -2},          {121, 111, {0, 1, 3, 4, 2}, -2},
        {122, 106, {0, 2, 3, 4, 1, 5}, -2},       {122, 112, {0, 1, 3, 4, 2, 5}, -2},
        {122, 123, {0, 1, 4, 5, 2, 3}, -2},       {123, 106, {0, 2, 1, 5, 3, 4}, -2},
        {123, 112, {0, 1, 2, 5, 3, 4}, -2},       {123, 122, {0, 1, 4, 5, 2, 3}, -2},
        {124, 110, {0, 4, 2, 7, 5, 6, 1, 3}, -2}, {124, 116, {0, 1, 2, 7, 3, 4, 5, 6}, -2},
        {132, 110, {0, 4, 2, 7, 5, 6, 1, 3}, -1},
    };
    // The counts are passed as -1 for the conversions in this loop, so the source format is used
    // as given.
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
        EXPECT_TRUE(HasChannelIndexMapping(c.source, c.target));
        for (size_t i = 0; i < c.row.size(); ++i)
            EXPECT_EQ(ConvertChannelIndexBetweenFormats(c.source, c.target, int32_t(i), -1, -1), c.row[i]) << i;
        // The first index that the row doesn't cover. Most pairs return such an index unchanged,
        // but 110 to 132 and back answer -1.
        int32_t past = int32_t(c.row.size());
        EXPECT_EQ(MapChannelIndex(c.source, c.target, past), c.beyond == -2 ? past : c.beyond);
        // An index below the row follows the same rule as one past its end.
        EXPECT_EQ(MapChannelIndex(c.source, c.target, -3), c.beyond == -2 ? -3 : -1);
    }
}

// These pairs are known to the lookup but need no row, since one answer fits each index.
TEST(SurroundFormats, PairsWithoutRows)
{
    // Same order under another name: every index unchanged.
    for (auto [s, t] :
         {std::pair{107, 117}, {117, 107}, {108, 118}, {118, 108}, {115, 119}, {119, 115}, {120, 116}, {135, 138}}) {
        EXPECT_TRUE(HasChannelIndexMapping(s, t));
        for (int32_t i : {0, 3, 11, -1})
            EXPECT_EQ(ConvertChannelIndexBetweenFormats(s, t, i), i) << s << "->" << t;
    }
    // No common order: nothing carries over.
    for (auto [s, t] : {std::pair{116, 120}, {116, 124}, {120, 124}, {124, 120}}) {
        // A known pair does not mean that a channel can be carried over: the lookup says true
        // here, yet each conversion gives -1.
        EXPECT_TRUE(HasChannelIndexMapping(s, t));
        for (int32_t i : {0, 7, 8, -1})
            EXPECT_EQ(ConvertChannelIndexBetweenFormats(s, t, i), -1) << s << "->" << t;
    }
}

TEST(SurroundFormats, UnmappedPairsAndEqualIdsKeepTheIndex)
{
    EXPECT_FALSE(HasChannelIndexMapping(122, 111));
    // Direction matters: 135 to 138 is mapped in the test above, while the way back is not.
    EXPECT_FALSE(HasChannelIndexMapping(138, 135));
    EXPECT_FALSE(HasChannelIndexMapping(0, 101));
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(122, 111, 4), 4);
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(0, 106, 2), 2);
    // Equal ids return the index at once whatever the id is, even for ids that name no format in
    // these tests.
    for (SurroundFormatId id : {0, 105, 110, 999, -100, INT_MIN, INT_MAX})
        for (int32_t i : {0, 5, -7, INT_MAX})
            EXPECT_EQ(ConvertChannelIndexBetweenFormats(id, id, i), i);
    // Ids far outside the table must not confuse the pair lookup.
    EXPECT_FALSE(HasChannelIndexMapping(INT_MAX, INT_MIN));
    // Guards against joining the ids into one number: 106 * 1000 - 889 is 105111, the same as for
    // the mapped pair 105 and 111.
    EXPECT_FALSE(HasChannelIndexMapping(106, -889));
}

// With the counts 6 and 5 the source moves up by one, so 105 is treated as 106 and index 3 becomes
// 4 by the row for 106 to 123. The pair 105 and 123 itself has no mapping, which is why the index
// stays 3 when the counts are equal or one is below 5.
TEST(SurroundFormats, SourceIsReDerivedOnlyForTwoDifferentCountsOfFiveOrMore)
{
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(105, 123, 3, 6, 5), 4);   // as 106 -> 123
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(105, 123, 3, 6, 6), 3);   // equal counts
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(105, 123, 3, 4, 6), 3);   // one below 5
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(111, 106, 2, 6, 5), 1);   // as 112 -> 106
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(121, 106, 4, 6, 5), 1);   // as 122 -> 106
    // With the source left at 110 the row would turn index 1 into 6, so the 1 shows that the
    // replaced source was used.
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(110, 132, 1, 6, 5), 1);   // becomes -100: no mapping
    EXPECT_EQ(ConvertChannelIndexBetweenFormats(110, -100, 9, 6, 5), 9);  // -100 equals the target
}

}  // namespace
