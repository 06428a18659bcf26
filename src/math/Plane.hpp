#pragma once

// A plane: a point p lies on it when normal . p + d = 0. The plane owns its normal. Planes are
// compared only by identity (the engine never compares them by value). Main thread only.

#include "math/Vector3.hpp"

#include <string>

namespace zid
{

class Plane
{
public:
    Vector3 normal;
    float d = 0.0f;

    // Copies the normal and normalises it (a zero normal stays zero).
    Plane(const Vector3& normal_, float d_) noexcept;

    // The plane through three points: normal = (p1 - p2) x (p2 - p3), normalised;
    // d = -(p1 . normal). Collinear points leave a zero normal and a d of 0 (or -0).
    void set(const Vector3& p1, const Vector3& p2, const Vector3& p3) noexcept
    {
        normal.set(p1).sub(p2).crs(p2.x - p3.x, p2.y - p3.y, p2.z - p3.z).nor();
        d = -p1.dot(normal);
    }

    // Normal text, ", ", then d.
    std::u16string toString() const;
};

} // namespace zid
