#pragma once
// Four-character code: first character in the most significant byte. In
// memory an ordinary little-endian uint32, so 'XPst' lies as the bytes "tsPX".

#include <cstdint>
#include <string>
#include <type_traits>

namespace mvMorvaV14_0_83_84 {

class MCFourCC {
public:
    static constexpr uint32_t kUnknown = 0x3F3F3F3Fu;  // '????'

    constexpr MCFourCC() noexcept = default;
    constexpr MCFourCC(uint32_t code) noexcept : fCode(code) {}
    // Multi-character literals ('Morv') are ints.
    constexpr MCFourCC(int code) noexcept : fCode(static_cast<uint32_t>(code)) {}
    constexpr MCFourCC(char c0, char c1, char c2, char c3) noexcept : fCode(Pack(c0, c1, c2, c3)) {}
    // Exactly four characters give their code; any other length (null
    // included) gives '????'. Usable in case labels: case MCFourCC("Morv"):
    constexpr MCFourCC(const char* text) noexcept : fCode(FromText(text)) {}

    constexpr operator uint32_t() const noexcept { return fCode; }
    constexpr uint32_t Code() const noexcept { return fCode; }

private:
    static constexpr uint32_t Pack(char c0, char c1, char c2, char c3) noexcept
    {
        return (uint32_t{static_cast<unsigned char>(c0)} << 24) | (uint32_t{static_cast<unsigned char>(c1)} << 16) |
               (uint32_t{static_cast<unsigned char>(c2)} << 8) | uint32_t{static_cast<unsigned char>(c3)};
    }

    static constexpr uint32_t FromText(const char* text) noexcept
    {
        if (text == nullptr)
            return kUnknown;
        for (int i = 0; i < 4; ++i)
            if (text[i] == '\0')
                return kUnknown;
        if (text[4] != '\0')
            return kUnknown;
        return Pack(text[0], text[1], text[2], text[3]);
    }

    uint32_t fCode = 0;
};

static_assert(sizeof(MCFourCC) == 4);
static_assert(std::is_trivially_copyable_v<MCFourCC>);
static_assert(MCFourCC("Morv") == 0x4D6F7276u);

// The text of a code, for logs, XML, JSON and cache file names: first
// character first; trailing NUL bytes are dropped (a short code such as 'ab\0\0'
// reads "ab", 0 reads ""), any other byte outside printable ASCII becomes '?',
// so that the text never cuts a C string short nor breaks an XML document.
inline std::string FourCCToText(uint32_t code)
{
    int length = 4;
    while (length > 0 && ((code >> (8 * (4 - length))) & 0xFFu) == 0)
        --length;
    std::string text;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(code >> (24 - 8 * i));
        text += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '?';
    }
    return text;
}

}  // namespace mvMorvaV14_0_83_84
