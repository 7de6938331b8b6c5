/*
 * Checks the conversion of a 16-byte identifier to 32 hexadecimal digits and back, and what a
 * failed conversion leaves behind. Sequence makes patterned identifiers, and Encoded turns an
 * identifier into text while checking that Encode reports success. The decoding checks start from
 * a value other than the expected one, so a Decode that writes nothing cannot pass.
 */
#include "framework/MC16BytesID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace mvMorvaV14_0_83_84;

namespace {

// The step of 17 changes both hexadecimal digits from byte to byte, and the cast wraps modulo 256:
// Sequence(0xF0) begins F0, 01, 12. All sixteen bytes differ, so bytes in the wrong order show up
// in a comparison.
MC16BytesID Sequence(uint8_t first)
{
    MC16BytesID id;
    for (int i = 0; i < 16; ++i)
        id.bytes[i] = static_cast<uint8_t>(first + i * 17);
    return id;
}

std::string Encoded(const MC16BytesID& id)
{
    char text[MC16BytesID::kTextLength + 1];
    EXPECT_TRUE(id.Encode(text, sizeof text));
    return text;
}

TEST(SixteenBytesID, DefaultIsAllZero)
{
    const MC16BytesID id;
    EXPECT_TRUE(id.IsDefault());
    EXPECT_EQ(Encoded(id), std::string(32, '0'));
    // A difference in byte 15 alone shows that the comparisons reach the last byte.
    MC16BytesID last;
    last.bytes[15] = 1;
    EXPECT_FALSE(last.IsDefault());
    EXPECT_NE(last, id);
    EXPECT_LT(id, last);
}

TEST(SixteenBytesID, EncodeDecodeRoundTrip)
{
    const std::vector<MC16BytesID> ids = {MC16BytesID{}, Sequence(0x01), Sequence(0xF0), Sequence(0x80)};
    for (const auto& id : ids) {
        const std::string text = Encoded(id);
        SCOPED_TRACE(text);
        ASSERT_EQ(text.size(), 32u);
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        MC16BytesID back = Sequence(0x33);
        EXPECT_TRUE(back.Decode(text.c_str()));
        EXPECT_EQ(back, id);
    }
    MC16BytesID first;
    first.bytes[0] = 0xAB;
    first.bytes[15] = 0x0C;
    EXPECT_EQ(Encoded(first), "AB00000000000000000000000000000C");  // byte 0 first
}

TEST(SixteenBytesID, DecodeAcceptsLowerCase)
{
    MC16BytesID id;
    EXPECT_TRUE(id.Decode("abcdef0123456789ABCDEF0123456789"));
    EXPECT_EQ(Encoded(id), "ABCDEF0123456789ABCDEF0123456789");
}

TEST(SixteenBytesID, BadTextsLeaveTheDefault)
{
    const std::vector<const char*> bad = {
        nullptr,
        "",
        "ABCDEF0123456789ABCDEF012345678",    // 31 digits
        "ABCDEF0123456789ABCDEF01234567890",  // 33 digits
        "ABCDEF0123456789ABCDEF012345678G",
        "ABCDEF01-23456789ABCDEF012345678",
        " BCDEF0123456789ABCDEF0123456789",
        "0xCDEF0123456789ABCDEF0123456789",
        "{ABCDEF01-2345-6789-ABCD-EF0123456789}",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text ? text : "(null)");
        MC16BytesID id = Sequence(0x11);
        EXPECT_FALSE(id.Decode(text));
        EXPECT_TRUE(id.IsDefault());
    }
}

TEST(SixteenBytesID, EncodeIntoTooSmallBufferGivesEmptyText)
{
    // 32 bytes hold the digits but not the terminator, so Encode has to refuse and leave an empty
    // text rather than a cut one.
    char text[32];
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(Sequence(1).Encode(text, sizeof text));
    EXPECT_EQ(text[0], '\0');
    EXPECT_FALSE(Sequence(1).Encode(nullptr, 40));
}

}  // namespace
