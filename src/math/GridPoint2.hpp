#pragma once

// An integer point (the centred window position of the desktop backend). Plain value.

#include <cstdint>
#include <string>

namespace zid
{

class GridPoint2
{
public:
    int32_t x = 0;
    int32_t y = 0;

    constexpr GridPoint2(int32_t x_, int32_t y_) noexcept : x(x_), y(y_) {}

    bool equals(const GridPoint2& other) const noexcept { return x == other.x && y == other.y; }
    bool operator==(const GridPoint2& other) const noexcept { return equals(other); }
    // 53 * (53 + x) + y, wrapping.
    int32_t hashCode() const noexcept;
    // "(x, y)".
    std::u16string toString() const;
};

} // namespace zid
