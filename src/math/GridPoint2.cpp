/*
 * Gives an integer point its hash and text form.
 */
#include "math/GridPoint2.hpp"

#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

namespace zid
{

int32_t GridPoint2::hashCode() const noexcept
{
    // For (1, 2): 53 * 54 + 2 = 2864.
    return wrapAdd(wrapMul(53, wrapAdd(53, x)), y);
}

std::u16string GridPoint2::toString() const
{
    StringBuilder out(28);
    out.append(u'(').append(x).append(u", ").append(y).append(u')');
    return out.toString();
}

} // namespace zid
