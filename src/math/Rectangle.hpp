#pragma once

// An axis-aligned rectangle: (x, y) is the lower-left corner with y up. Mutable value; main
// thread only. Equality and hash use the raw float bit patterns, so NaNs with different payloads
// differ and 0.0 differs from -0.0. `tmp` is shared scratch for one operation at a time.

#include <cstdint>
#include <string>

namespace zid
{

class Rectangle
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    static Rectangle tmp;

    // All zero.
    constexpr Rectangle() noexcept = default;
    constexpr Rectangle(const Rectangle& r) noexcept = default;
    constexpr Rectangle& operator=(const Rectangle& r) noexcept = default;

    Rectangle& set(float x_, float y_, float width_, float height_) noexcept
    {
        x = x_;
        y = y_;
        width = width_;
        height = height_;
        return *this;
    }

    // All four edges count as inside; any comparison with NaN fails.
    bool contains(float px, float py) const noexcept
    {
        return x <= px && x + width >= px && y <= py && y + height >= py;
    }

    bool equals(const Rectangle& other) const noexcept;
    bool operator==(const Rectangle& other) const noexcept { return equals(other); }
    // 31 * (31 * (31 * (31 + raw(height)) + raw(width)) + raw(x)) + raw(y), wrapping.
    int32_t hashCode() const noexcept;
    // "[x,y,width,height]".
    std::u16string toString() const;
};

inline constinit Rectangle Rectangle::tmp{};

} // namespace zid
