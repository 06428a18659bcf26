#pragma once

// A half-line from `origin` along `direction`; the ray owns both vectors. Main thread only.

#include "math/Vector3.hpp"

#include <cstdint>
#include <string>

namespace zid
{

class Ray
{
public:
    Vector3 origin;
    Vector3 direction;

    // Copies both and normalises the direction (a zero direction stays zero).
    Ray(const Vector3& origin_, const Vector3& direction_) noexcept;

    // Direction equal, then origin equal, by vector equality.
    bool equals(const Ray& other) const noexcept;
    bool operator==(const Ray& other) const noexcept { return equals(other); }
    // 73 * (73 + direction hash) + origin hash, wrapping.
    int32_t hashCode() const noexcept;
    // "ray [origin:direction]".
    std::u16string toString() const;
};

} // namespace zid
