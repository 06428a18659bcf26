/*
 * Builds a ray with a unit direction and gives it comparison, hashing and text.
 */
#include "math/Ray.hpp"

#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

namespace zid
{

Ray::Ray(const Vector3& origin_, const Vector3& direction_) noexcept : origin(origin_), direction(direction_)
{
    direction.nor();
}

bool Ray::equals(const Ray& other) const noexcept
{
    // The identity test makes a ray equal to itself whatever its components hold.
    return this == &other || (direction.equals(other.direction) && origin.equals(other.origin));
}

int32_t Ray::hashCode() const noexcept
{
    // The factor 73 makes the hash depend on which vector is the direction.
    return wrapAdd(wrapMul(73, wrapAdd(73, direction.hashCode())), origin.hashCode());
}

std::u16string Ray::toString() const
{
    StringBuilder out(64);
    out.append(u"ray [").append(origin.toString()).append(u':').append(direction.toString()).append(u']');
    return out.toString();
}

} // namespace zid
