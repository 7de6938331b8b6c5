// The text of a four-character code, as logs, XML, JSON-RPC parameters and
// cache file names show it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/MCFourCC.h"

using namespace mvMorvaV14_0_83_84;

namespace {

TEST(FourCCToText, PrintableBytesAsTheyAreOthersAsQuestionMarks)
{
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {MCFourCC("Morv"), "Morv"},   {MCFourCC("XPst"), "XPst"},
        {MCFourCC("xml "), "xml "},                         // a trailing blank is part of the code
        {MCFourCC::kUnknown, "????"}, {0x2E2E0000u, ".."},  // trailing NULs dropped: a short code
        {0x61620000u, "ab"},          {0u, ""},
        {0x61006263u, "a?bc"},                                // an inner NUL must not cut the text short
        {0x00616263u, "?abc"},        {0x7F202180u, "? !?"},  // DEL and a high byte
        {0x0A0D0962u, "???b"},                                // line ends and tab would break a log line
        {0xFFFFFFFFu, "????"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FourCCToText(c.code), c.text) << std::hex << c.code;
}

TEST(FourCCToText, ReadsBackToTheSameCodeWhenPrintable)
{
    for (const char* text : {"Morv", "QHLS", "setA", "~~~~", "    "})
        EXPECT_EQ(MCFourCC(FourCCToText(MCFourCC(text)).c_str()).Code(), MCFourCC(text).Code()) << text;
}

}  // namespace
