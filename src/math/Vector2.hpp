#pragma once

// A mutable 2-D point or direction. Operations change the vector in place and return it so that
// calls chain; nothing allocates except toString.
//
// Equality and hash compare float bit patterns with NaNs made canonical: every NaN equals every
// NaN, while 0.0 and -0.0 differ. Owned by whoever holds it; main thread only. `Zero` is shared
// and read-only.

#include <cstdint>
#include <string>

namespace zid
{

class Vector2
{
public:
    float x = 0.0f;
    float y = 0.0f;

    // The shared (0, 0).
    static const Vector2 Zero;

    constexpr Vector2() noexcept = default;
    constexpr Vector2(float x_, float y_) noexcept : x(x_), y(y_) {}

    Vector2& set(float x_, float y_) noexcept
    {
        x = x_;
        y = y_;
        return *this;
    }
    Vector2& set(const Vector2& v) noexcept { return set(v.x, v.y); }
    Vector2& setZero() noexcept { return set(0.0f, 0.0f); }
    Vector2& sub(const Vector2& v) noexcept
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }

    // sqrt(x*x + y*y): the sum in float, the root in double rounded to float.
    float len() const noexcept;
    // Divides both components by len(); a zero vector stays zero.
    Vector2& nor() noexcept;
    // Distance to v, computed like len().
    float dst(const Vector2& v) const noexcept;

    bool equals(const Vector2& other) const noexcept;
    bool operator==(const Vector2& other) const noexcept { return equals(other); }
    // 31 * (31 + bits(x)) + bits(y), wrapping.
    int32_t hashCode() const noexcept;
    // "(x,y)".
    std::u16string toString() const;
};

inline constexpr Vector2 Vector2::Zero{};

} // namespace zid
