#pragma once
// Colour as four bytes: red, green, blue, alpha.

#include <cstdint>

namespace mvMorvaV14_0_83_84 {

struct MCRGBAColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    friend constexpr bool operator==(const MCRGBAColor&, const MCRGBAColor&) noexcept = default;
};

static_assert(sizeof(MCRGBAColor) == 4);

}  // namespace mvMorvaV14_0_83_84
