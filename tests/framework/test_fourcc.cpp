/*
 * Pins how a four-character code is built from text, single characters and integers, how it lies
 * in memory, and what the named startup constants hold. Text becomes a 32-bit number with its
 * first character in the highest byte, and text of any other length, or null, becomes 0x3F3F3F3F,
 * which is four question marks. The startup tests compare the constants with literal numbers and
 * texts, so a changed constant shows up here.
 */
#include "framework/MCFourCC.h"
#include "framework/StartupConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace mvMorvaV14_0_83_84;

namespace {

TEST(FourCC, FromTextNeedsExactlyFourCharacters)
{
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // M is 0x4D, o 0x6F, r 0x72 and v 0x76, which gives 0x4D6F7276. A sign-extended 0x80 would
    // spoil the bytes above it.
    const std::vector<Case> cases = {
        {"Morv", 0x4D6F7276u},     {"XPst", 0x58507374u}, {"\xFF\x80\x01\x7F", 0xFF80017Fu},  // bytes taken unsigned
        {"xml", 0x3F3F3F3Fu},      {"", 0x3F3F3F3Fu},     {nullptr, 0x3F3F3F3Fu},
        {"Morvx", 0x3F3F3F3Fu},  // the first four would form a code
        {"abcdefgh", 0x3F3F3F3Fu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(static_cast<uint32_t>(MCFourCC(c.text)), c.expected);
    }
}

TEST(FourCC, StoredLittleEndian)
{
    const MCFourCC code("XPst");
    char bytes[4];
    std::memcpy(bytes, &code, sizeof bytes);
    // The number is 0x58507374, so a little-endian machine stores 74 73 50 58, which reads tsPX.
    EXPECT_EQ(std::string(bytes, 4), "tsPX");
}

TEST(FourCC, ConstantFormsAgree)
{
    // Case labels must be distinct constant expressions, so this compiles only while both
    // constructors work at compile time.
    auto classify = [](MCFourCC code) {
        switch (code) {
        case MCFourCC("Morv"): return 1;
        case MCFourCC('X', 'P', 's', 't'): return 2;
        case MCFourCC::kUnknown: return 3;
        default: return 0;
        }
    };
    EXPECT_EQ(classify(MCFourCC(0x4D6F7276u)), 1);
    EXPECT_EQ(classify(MCFourCC("XPst")), 2);
    EXPECT_EQ(classify(MCFourCC("xml")), 3);
    EXPECT_EQ(classify(MCFourCC()), 0);
    // The cast makes a negative int; its top bit must survive the way back to unsigned.
    EXPECT_EQ(MCFourCC(static_cast<int>(0x80000001u)), 0x80000001u);
}

TEST(StartupConstants, CodesAndXMLFileType)
{
    EXPECT_EQ(kCreatorCode, MCFourCC("Morv"));
    EXPECT_EQ(kXMLTypeCode, 0x3F3F3F3Fu);
    EXPECT_STREQ(kXMLFileType.description, "XML files");
    EXPECT_STREQ(kXMLFileType.extension, "xml");
    EXPECT_EQ(kXMLFileType.type, 0x3F3F3F3Fu);
    EXPECT_EQ(kXMLFileType.creator, 0x4D6F7276u);
    // copying re-points the members at the copy's own buffers
    const MCFileTypeInfo copy = kXMLFileType;
    EXPECT_STREQ(copy.description, "XML files");
    EXPECT_NE(copy.description.c_str(), kXMLFileType.description.c_str());
}

TEST(StartupConstants, NamedTexts)
{
    struct Case {
        // A reference to the base lets strings of different capacities share one table without
        // copying only their base part.
        const MCFixedStringBase& value;
        const char* text;
        size_t capacity;
    };
    const std::vector<Case> cases = {
        {kMakerName, "Morva", 63},
        {kEmptyName, "", 63},
        {kSampleRateText44100, "44100", 63},
        {kSampleRateText48000, "48000", 63},
        {kSampleRateText88200, "88200", 63},
        {kSampleRateText96000, "96000", 63},
        {kSampleRateText192000, "192000", 63},
        {kGainElementName, "Gain", 63},
        {kDelayElementName, "Delay", 63},
        {kElementNameSeparator, "_", 63},
        {kInfoXMLResourceName, "InfoXML", 31},
        {kPageTableResourceType, "XPGT", 31},
        {kLinkByRealWorldNoEditText, "NO EDITING IS POSSIBLE IN \"LINK BY REAL WORLD\" MODE", 255},
        {kUnimportantString, "Unimportant String", 31},
        {kNoControlText, "NO CONTROL", 15},
        {kBypassText, "Bypass", 15},
        {kDelayText, "Delay", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.value, c.text);
        EXPECT_EQ(c.value.Length(), std::strlen(c.text));
        EXPECT_EQ(c.value.Capacity(), c.capacity);
    }
    EXPECT_TRUE(kDefaultID.IsDefault());
}

}  // namespace
