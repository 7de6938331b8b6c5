#pragma once
// Rectangle in the order top, left, bottom, right. A point (x, y) lies inside
// when left <= x < right and top <= y < bottom. MURect<short> is four 16-bit
// values and crosses module boundaries (MP_GetViewRect).

#include <cstdint>

namespace mvMorvaV14_0_83_84 {

template <typename T>
struct MURect {
    T top{};
    T left{};
    T bottom{};
    T right{};

    constexpr MURect() noexcept = default;
    constexpr MURect(T inTop, T inLeft, T inBottom, T inRight) noexcept
        : top(inTop), left(inLeft), bottom(inBottom), right(inRight)
    {}

    constexpr T Width() const noexcept { return static_cast<T>(right - left); }
    constexpr T Height() const noexcept { return static_cast<T>(bottom - top); }
    constexpr bool Contains(T x, T y) const noexcept { return left <= x && x < right && top <= y && y < bottom; }

    friend constexpr bool operator==(const MURect&, const MURect&) noexcept = default;
};

static_assert(sizeof(MURect<short>) == 8);

}  // namespace mvMorvaV14_0_83_84
