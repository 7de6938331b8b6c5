#pragma once
// 16-byte identifier (a VST3 class id among others). Plain aggregate: it is
// embedded in records that cross module boundaries, so no virtuals, no
// constructors beyond the implicit ones.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace mvMorvaV14_0_83_84 {

struct MC16BytesID {
    uint8_t bytes[16] = {};

    static constexpr size_t kTextLength = 32;  // upper-case hex digits, no separators

    constexpr bool IsDefault() const noexcept
    {
        for (uint8_t b : bytes)
            if (b != 0)
                return false;
        return true;
    }

    friend constexpr bool operator==(const MC16BytesID&, const MC16BytesID&) noexcept = default;
    friend constexpr auto operator<=>(const MC16BytesID&, const MC16BytesID&) noexcept = default;

    // Writes 32 upper-case hex digits and a NUL. `out` holds at least
    // `outSize` bytes; with fewer than 33 it receives the empty text.
    // Returns false when the room was too small.
    bool Encode(char* out, size_t outSize) const noexcept
    {
        if (out == nullptr || outSize == 0)
            return false;
        if (outSize < kTextLength + 1) {
            out[0] = '\0';
            return false;
        }
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < 16; ++i) {
            out[2 * i] = kDigits[bytes[i] >> 4];
            out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
        }
        out[kTextLength] = '\0';
        return true;
    }

    // Reads exactly 32 hex digits (either case) followed by the end of the
    // text. Anything else leaves the default id and returns false.
    bool Decode(const char* text) noexcept
    {
        *this = MC16BytesID{};
        if (text == nullptr)
            return false;
        MC16BytesID parsed;
        for (size_t i = 0; i < kTextLength; ++i) {
            int v = HexValue(text[i]);
            if (v < 0)
                return false;  // also stops at an early NUL
            parsed.bytes[i / 2] = static_cast<uint8_t>((parsed.bytes[i / 2] << 4) | v);
        }
        if (text[kTextLength] != '\0')
            return false;
        *this = parsed;
        return true;
    }

private:
    static constexpr int HexValue(char c) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }
};

static_assert(sizeof(MC16BytesID) == 16);
static_assert(std::is_trivially_copyable_v<MC16BytesID>);
static_assert(std::is_standard_layout_v<MC16BytesID>);

}  // namespace mvMorvaV14_0_83_84
