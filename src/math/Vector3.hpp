#pragma once

// A mutable 3-D point or direction. Operations change the vector in place and return it so that
// calls chain; nothing allocates except toString.
//
// Equality and hash compare float bit patterns with NaNs made canonical (NaN equals NaN, 0.0 and
// -0.0 differ). Owned by whoever holds it; main thread only.

#include <cmath>
#include <cstdint>
#include <string>

namespace zid
{

class Matrix4;

class Vector3
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() noexcept = default;
    constexpr Vector3(float x_, float y_, float z_) noexcept : x(x_), y(y_), z(z_) {}

    Vector3& set(float x_, float y_, float z_) noexcept
    {
        x = x_;
        y = y_;
        z = z_;
        return *this;
    }
    Vector3& set(const Vector3& v) noexcept { return set(v.x, v.y, v.z); }
    Vector3& sub(float x_, float y_, float z_) noexcept { return set(x - x_, y - y_, z - z_); }
    Vector3& sub(const Vector3& v) noexcept { return sub(v.x, v.y, v.z); }
    Vector3& scl(float s) noexcept { return set(x * s, y * s, z * s); }
    // x*v.x + y*v.y + z*v.z, added left to right.
    float dot(const Vector3& v) const noexcept { return x * v.x + y * v.y + z * v.z; }
    // this = this x v.
    Vector3& crs(float vx, float vy, float vz) noexcept
    {
        return set(y * vz - z * vy, z * vx - x * vz, x * vy - y * vx);
    }
    Vector3& crs(const Vector3& v) noexcept { return crs(v.x, v.y, v.z); }
    float len2() const noexcept { return x * x + y * y + z * z; }
    // Scales by 1 / sqrt(len2()) (reciprocal in float) unless len2() is 0 or 1, in which case the
    // vector is left as it is. The float root is the double root of the float rounded to float:
    // both are correctly rounded, and a double holds more than twice a float's digits.
    Vector3& nor() noexcept
    {
        const float length2 = len2();
        if (length2 == 0.0f || length2 == 1.0f)
        {
            return *this;
        }
        return scl(1.0f / std::sqrt(length2));
    }

    // Transforms the point with w = 1 and no division.
    Vector3& mul(const Matrix4& m) noexcept;
    // Transforms the point and divides by its w term (reciprocal computed once from the old
    // components). A w of 0 gives infinite or NaN components.
    Vector3& prj(const Matrix4& m) noexcept;

    bool equals(const Vector3& other) const noexcept;
    bool operator==(const Vector3& other) const noexcept { return equals(other); }
    // 31 * (31 * (31 + bits(x)) + bits(y)) + bits(z), wrapping.
    int32_t hashCode() const noexcept;
    // "(x,y,z)".
    std::u16string toString() const;
};

} // namespace zid
