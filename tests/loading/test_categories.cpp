/*
 * Checks how category values, display names and child-reported codes convert into one another. A
 * child's code becomes a category, a category becomes display text, and stepping walks the values
 * in order up to an end value. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "loading/PlugInCategory.h"

namespace {

TEST(PlugInCategories, NamesOfEveryValue)
{
    const char* names[] = {"None",        "Dynamics",        "EQ",
                           "Reverb",      "Modulation",      "Delay",
                           "Sound Field", "Pitch Shift",     "GTR",
                           "Harmonic",    "Noise Reduction", "Dither",
                           "Hardware",    "Instrument",      "Wrapped plug-ins",
                           "Effect",      "Other",           "Internal",
                           "VST3",        "Undefined"};
    // The position in names is the category's value, so a new category needs its name at the right
    // index and a larger bound here.
    for (int32_t v = 0; v < 20; ++v)
        EXPECT_STREQ(PlugInCategoryName(PlugInCategory(v)).c_str(), names[v]) << v;
    for (int32_t v : {20, 21, 1000, -1, INT_MIN})
        EXPECT_STREQ(PlugInCategoryName(PlugInCategory(v)).c_str(), "");
}

TEST(PlugInCategories, ChildCodesMapOntoCategories)
{
    // Each pair is {code, category}. Codes without a category of their own fall to 16, "Other".
    // 0x10001 does too, so the code is not cut to 16 bits first: its low half, 1, would give 2.
    const std::pair<int32_t, int32_t> cases[] = {{1, 2},   {2, 1},   {3, 7},        {4, 3},       {5, 5},   {6, 4},
                                                 {7, 9},   {8, 10},  {9, 11},       {10, 6},      {11, 12}, {12, 13},
                                                 {13, 14}, {14, 15}, {15, 18},      {16, 17},     {17, 19}, {0, 16},
                                                 {-1, 16}, {18, 16}, {INT_MAX, 16}, {0x10001, 16}};
    for (auto [code, category] : cases)
        EXPECT_EQ(PlugInCategoryFromCode(code), category) << code;
    // A VST3 child reports code 15 and is listed under "VST3".
    EXPECT_STREQ(PlugInCategoryName(PlugInCategoryFromCode(15)).c_str(), "VST3");
}

TEST(PlugInCategories, AdvancingStopsAtTheEnd)
{
    PlugInCategory c = kPlugInCategory_Undefined;
    // The argument itself is advanced, and at the end value it stays put.
    EXPECT_EQ(PlugInCategoryNext(c), kPlugInCategory_End);
    EXPECT_EQ(c, kPlugInCategory_End);
    EXPECT_EQ(PlugInCategoryNext(c), kPlugInCategory_End);
    PlugInCategory d = kPlugInCategory_None;
    EXPECT_EQ(&PlugInCategoryIncrement(d), &d);
    EXPECT_EQ(d, kPlugInCategory_Dynamics);

    // The chooser's walk over 1..18.
    std::string walked;
    for (PlugInCategory w = kPlugInCategory_Dynamics; w <= kPlugInCategory_VST3; PlugInCategoryIncrement(w))
        walked += std::string(PlugInCategoryName(w).c_str()) + ",";
    EXPECT_EQ(walked.substr(0, 9), "Dynamics,");
    EXPECT_EQ(walked.substr(walked.size() - 5), "VST3,");
}

TEST(PlugInCategories, ReportedValuesKeepTheirCodeInTheLow16Bits)
{
    // The low half of 0x00010002 is 2; 0xFFFF reads as a signed 16-bit value, giving -1.
    const uint32_t raw[] = {0x00010002u, 0xFFFFu, 15u};
    auto cats = mvMorvaV14_0_83_84::PlugInCategory_type::Convert(raw, 3);
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[0].Code(), 2);
    EXPECT_EQ(cats[1].Code(), -1);
    EXPECT_EQ(cats[2].Code(), 15);
    EXPECT_TRUE(mvMorvaV14_0_83_84::PlugInCategory_type::Convert(nullptr, 5).empty());
}

}  // namespace
