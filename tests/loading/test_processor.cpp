/*
 * Checks the translation between processor names and the number pairs held in SProcessorSpec, in
 * both directions. A family has to be resolved first, because a model name has a meaning only
 * within its family. Unknown names give family 0 and model -1, and the last test follows written
 * names back through the readers to show which descriptors survive the trip.
 */
#include <gtest/gtest.h>

#include <string>

#include "loading/ProcessorDescriptor.h"

namespace {

// Only an exact match counts: other case, a trailing blank, an empty or overlong name and null all
// give 0.
TEST(ProcessorDescriptors, FamilyNamesAreWholeAndCaseSensitive)
{
    const std::pair<const char*, int32_t> cases[] = {{"56k", 1},  {"PPC", 2}, {"x86", 3}, {"X86", 0},
                                                     {"x86 ", 0}, {"", 0},    {"56K", 0}, {"ppc", 0}};
    for (auto [name, family] : cases)
        EXPECT_EQ(ProcessorFamilyFromName(name), family) << '"' << name << '"';
    EXPECT_EQ(ProcessorFamilyFromName(nullptr), 0);
    EXPECT_EQ(ProcessorFamilyFromName(std::string(200, 'x').c_str()), 0);
}

// The same model name can differ by family: "601" is model 1 in family 2 but unknown, -1, in
// family 1. "Generic" is 0 in the three known families and still -1 in family 0.
TEST(ProcessorDescriptors, ModelNamesPerFamily)
{
    struct Case {
        int32_t family;
        const char* name;
        int32_t model;
    };
    const Case cases[] = {
        {1, "Generic", 0},    {1, "Any56k", 0},   {1, "56000", 1}, {1, "56300", 2},    {1, "601", -1},
        {2, "Generic", 0},    {2, "AnyPPC", 0},   {2, "601", 1},   {2, "603", 2},      {2, "603e", 3},
        {2, "604", 4},        {2, "604e", 5},     {2, "750", 6},   {2, "Pentium", -1}, {2, "Anyx86", -1},
        {3, "Generic", 0},    {3, "Anyx86", 0},   {3, "386", 1},   {3, "486", 2},      {3, "Pentium", 3},
        {3, "PentiumPro", 4}, {3, "pentium", -1}, {3, "", -1},     {0, "Generic", -1}, {4, "386", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessorModelFromName(c.family, c.name), c.model) << c.family << c.name;
    EXPECT_EQ(ProcessorModelFromName(3, nullptr), -1);
}

// Numbers without a name don't survive: {2, 7} is written as "PPC" and "Unknown" and comes back as
// {2, -1}, and {9, 2} loses its family as well and comes back as {0, -1}.
TEST(ProcessorDescriptors, WrittenNamesReadBackToTheSameDescriptor)
{
    struct Case {
        SProcessorSpec spec;
        const char* family;
        const char* model;
        SProcessorSpec readBack;
    };
    const Case cases[] = {
        {{1, 1}, "56k", "56000", {1, 1}},
        {{2, 6}, "PPC", "750", {2, 6}},
        {{3, 4}, "x86", "PentiumPro", {3, 4}},
        {{3, 0}, "x86", "Generic", {3, 0}},
        {{3, -1}, "x86", "Unknown", {3, -1}},
        {{2, 7}, "PPC", "Unknown", {2, -1}},
        {{0, 0}, "Unknown Processor family", "Unknown Processor family", {0, -1}},
        {{9, 2}, "Unknown Processor family", "Unknown Processor family", {0, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ProcessorFamilyName(c.spec.family), c.family);
        EXPECT_STREQ(ProcessorModelName(c.spec), c.model);
        // The family is read first since the model lookup needs its result.
        int32_t family = ProcessorFamilyFromName(c.family);
        SProcessorSpec back(family, ProcessorModelFromName(family, c.model));
        EXPECT_EQ(back, c.readBack) << c.family << "/" << c.model;
    }
    // "Anyx86" reads as the generic model and is written back as "Generic".
    EXPECT_STREQ(ProcessorModelName(SProcessorSpec(3, ProcessorModelFromName(3, "Anyx86"))), "Generic");
}

}  // namespace
