// Class ids from TUID bytes and from text, and back to text.

#include "vst3host/sdk/VST3UID.h"

#include <cstring>

namespace VST3 {

// Converts ids between 16 raw bytes and hex text, keeping byte order, so fromString reverses
// toString exactly. The tuid argument is really a pointer and must have 16 readable bytes.
UID UID::fromTUID(const TUID tuid) noexcept
{
    UID uid;
    std::memcpy(uid.m_data, tuid, sizeof(TUID));
    return uid;
}

static int HexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<UID> UID::fromString(const std::string& text) noexcept
{
    // The exact length keeps index 31, the last one read, in range.
    if (text.size() != 32)
        return std::nullopt;
    UID uid;
    for (size_t i = 0; i < 16; ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "A5" gives (10 << 4) | 5 = 165.
        uid.m_data[i] = static_cast<char>((hi << 4) | lo);
    }
    return uid;
}

std::string UID::toString() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(32, '0');
    for (size_t i = 0; i < 16; ++i) {
        // Unsigned first, since a negative char would index before kDigits.
        const auto b = static_cast<uint8_t>(m_data[i]);
        text[2 * i] = kDigits[b >> 4];
        text[2 * i + 1] = kDigits[b & 0x0F];
    }
    return text;
}

// False only for all zero bytes, which fromString still accepts.
bool UID::isValid() const noexcept
{
    for (char c : m_data)
        if (c != 0)
            return true;
    return false;
}

bool operator==(const UID& a, const UID& b) noexcept { return std::memcmp(a.m_data, b.m_data, sizeof(UID::TUID)) == 0; }
// memcmp compares unsigned bytes, so ids sort like their toString texts.
bool operator<(const UID& a, const UID& b) noexcept { return std::memcmp(a.m_data, b.m_data, sizeof(UID::TUID)) < 0; }

}  // namespace VST3
