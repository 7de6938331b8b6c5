#pragma once
// A version as text "major.minor.build.extra": up to four decimal numbers,
// missing ones 0. Text after the numbers is ignored; a number that does not
// fit 32 bits reads as 0xFFFFFFFF. Ordered number by number.

#include <array>
#include <cstdint>

namespace mvMorvaV14_0_83_84 {

class MCVersion {
public:
    MCVersion() = default;
    explicit MCVersion(const char* text) noexcept
    {
        if (text == nullptr)
            return;
        const char* p = text;
        for (size_t i = 0; i < m_numbers.size(); ++i) {
            if (*p < '0' || *p > '9')
                break;
            uint64_t v = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                v = v > 0xFFFFFFFFull ? v : v * 10 + static_cast<uint64_t>(*p - '0');
            m_numbers[i] = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
            if (*p != '.')
                break;
            ++p;
        }
    }

    uint32_t GetNumber(size_t index) const noexcept { return index < m_numbers.size() ? m_numbers[index] : 0; }
    bool operator<(const MCVersion& other) const noexcept { return m_numbers < other.m_numbers; }
    bool operator==(const MCVersion& other) const noexcept { return m_numbers == other.m_numbers; }

private:
    std::array<uint32_t, 4> m_numbers{};
};

}  // namespace mvMorvaV14_0_83_84
