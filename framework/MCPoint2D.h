#pragma once
// Two coordinates, horizontal first. MCPoint2D<short> is the 16-bit point of
// graph data and draw instructions (4 bytes, no padding).

#include <cstdint>

namespace mvMorvaV14_0_83_84 {

template <typename T>
struct MCPoint2D {
    T x{};
    T y{};

    constexpr MCPoint2D() noexcept = default;
    constexpr MCPoint2D(T inX, T inY) noexcept : x(inX), y(inY) {}

    friend constexpr MCPoint2D operator-(const MCPoint2D& a, const MCPoint2D& b) noexcept
    {
        return MCPoint2D(static_cast<T>(a.x - b.x), static_cast<T>(a.y - b.y));
    }
    friend constexpr bool operator==(const MCPoint2D&, const MCPoint2D&) noexcept = default;
};

static_assert(sizeof(MCPoint2D<short>) == 4);

}  // namespace mvMorvaV14_0_83_84
