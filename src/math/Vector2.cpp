/*
 * Computes a 2-D vector's length, unit form, distance, equality, hash and text; equality and hash
 * read the same floatToIntBits patterns, so equal vectors hash alike.
 */
#include "math/Vector2.hpp"

#include "utils/NumberUtils.hpp"
#include "utils/StringBuilder.hpp"

#include <cmath>

namespace zid
{

namespace
{

float rootOf(float sum) noexcept
{
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

} // namespace

float Vector2::len() const noexcept
{
    return rootOf(x * x + y * y);
}

Vector2& Vector2::nor() noexcept
{
    // Taken once, before x changes, so both components are divided by the same length: (3, 4) has
    // length 5 and becomes (0.6, 0.8).
    const float length = len();
    if (length != 0.0f)
    {
        x /= length;
        y /= length;
    }
    return *this;
}

float Vector2::dst(const Vector2& v) const noexcept
{
    const float dx = v.x - x;
    const float dy = v.y - y;
    return rootOf(dx * dx + dy * dy);
}

bool Vector2::equals(const Vector2& other) const noexcept
{
    return NumberUtils::floatToIntBits(x) == NumberUtils::floatToIntBits(other.x) &&
           NumberUtils::floatToIntBits(y) == NumberUtils::floatToIntBits(other.y);
}

int32_t Vector2::hashCode() const noexcept
{
    // x is multiplied by 31 and y is not, so their order counts; (0, 0) gives 31 * 31 = 961.
    int32_t h = wrapAdd(31, NumberUtils::floatToIntBits(x));
    return wrapAdd(wrapMul(31, h), NumberUtils::floatToIntBits(y));
}

std::u16string Vector2::toString() const
{
    StringBuilder out(24);
    out.append(u'(').append(x).append(u',').append(y).append(u')');
    return out.toString();
}

} // namespace zid
