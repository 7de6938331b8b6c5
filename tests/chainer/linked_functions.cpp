// The chainer's free functions, linked into the test program.

#include <gtest/gtest.h>

#include "chainer/MatrixChainerALG.h"

namespace {

// The class edges: 176000 (not 176400) closes class 4, and 6 is never given.
TEST(SampleRateClassIndex, EachRateFallsIntoTheClassOfItsUpperEdge)
{
    const struct {
        double rate;
        int index;
    } cases[] = {
        {0, 0},     {44100, 0},  {44100.5, 1}, {48000, 1},  {88200, 2},  {96000, 3},
        {96001, 4}, {176000, 4}, {176400, 5},  {192000, 5}, {192001, 7}, {384000, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleRateClassIndex(c.rate), c.index) << c.rate;
}

}  // namespace
