/*
 * Checks the text form, equality and hash code of an integer grid point, including values at the
 * ends of the int range.
 */
#include "math/GridPoint2.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace
{

using zid::GridPoint2;

TEST(GridPoint2, printsWithABlankAfterTheComma)
{
    EXPECT_EQ(GridPoint2(3, -4).toString(), u"(3, -4)");
    EXPECT_EQ(GridPoint2(std::numeric_limits<int32_t>::min(), 0).toString(), u"(-2147483648, 0)");
}

TEST(GridPoint2, equalityAndHash)
{
    EXPECT_EQ(GridPoint2(3, -4), GridPoint2(3, -4));
    EXPECT_FALSE(GridPoint2(3, -4).equals(GridPoint2(-4, 3)));
    // The order of x and y matters to the hash: 53 * 56 - 4 = 2964.
    EXPECT_EQ(GridPoint2(3, -4).hashCode(), 53 * (53 + 3) - 4);
    EXPECT_NE(GridPoint2(1, 0).hashCode(), GridPoint2(0, 1).hashCode());
    // Wraps instead of overflowing.
    const int32_t max = std::numeric_limits<int32_t>::max();
    // Computed in unsigned arithmetic, which wraps modulo 2^32; the same sum in int32_t would be
    // undefined behaviour.
    const uint32_t expected = 53u * (53u + static_cast<uint32_t>(max)) + static_cast<uint32_t>(max);
    EXPECT_EQ(GridPoint2(max, max).hashCode(), static_cast<int32_t>(expected));
}

} // namespace
