/*
 * Constructs a plane with a unit normal and formats it as text.
 */
#include "math/Plane.hpp"

#include "utils/StringBuilder.hpp"

namespace zid
{

Plane::Plane(const Vector3& normal_, float d_) noexcept : normal(normal_), d(d_)
{
    // d is stored unscaled, so it applies to the unit normal.
    normal.nor();
}

std::u16string Plane::toString() const
{
    StringBuilder out(48);
    out.append(normal.toString()).append(u", ").append(d);
    return out.toString();
}

} // namespace zid
