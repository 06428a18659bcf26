/*
 * Compares, hashes and formats rectangles by their four floats.
 */
#include "math/Rectangle.hpp"

#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

namespace zid
{

bool Rectangle::equals(const Rectangle& other) const noexcept
{
    // Bit patterns are compared, not values: 0 and -0 differ, while a NaN equals a NaN with the
    // same bits.
    return floatToRawIntBits(height) == floatToRawIntBits(other.height) &&
           floatToRawIntBits(width) == floatToRawIntBits(other.width) &&
           floatToRawIntBits(x) == floatToRawIntBits(other.x) &&
           floatToRawIntBits(y) == floatToRawIntBits(other.y);
}

int32_t Rectangle::hashCode() const noexcept
{
    // Hashes the same bits that equals compares, so equal rectangles get equal hashes; both must
    // change together.
    int32_t h = wrapAdd(31, floatToRawIntBits(height));
    h = wrapAdd(wrapMul(31, h), floatToRawIntBits(width));
    h = wrapAdd(wrapMul(31, h), floatToRawIntBits(x));
    return wrapAdd(wrapMul(31, h), floatToRawIntBits(y));
}

std::u16string Rectangle::toString() const
{
    StringBuilder out(48);
    out.append(u'[').append(x).append(u',').append(y).append(u',').append(width).append(u',').append(height);
    out.append(u']');
    return out.toString();
}

} // namespace zid
