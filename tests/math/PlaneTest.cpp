/*
 * Checks that a plane keeps a unit normal and the offset d, given directly or derived from three
 * points as minus the normal's dot product with a point.
 */
#include "math/Plane.hpp"

#include <bit>

#include <gtest/gtest.h>

namespace
{

using zid::Plane;
using zid::Vector3;

TEST(Plane, constructorCopiesAndNormalisesTheNormal)
{
    Vector3 given(0, 0, 2);
    const Plane plane(given, 5);
    EXPECT_EQ(plane.normal, Vector3(0, 0, 1));
    EXPECT_EQ(plane.d, 5.0f);
    EXPECT_EQ(given, Vector3(0, 0, 2));
    EXPECT_EQ(plane.toString(), u"(0.0,0.0,1.0), 5.0");
}

TEST(Plane, setThroughThreePoints)
{
    Plane plane(Vector3(), 0);
    // The plane z = 3, normal (p1 - p2) x (p2 - p3).
    plane.set(Vector3(0, 0, 3), Vector3(1, 0, 3), Vector3(1, 1, 3));
    EXPECT_EQ(plane.normal, Vector3(0, 0, 1));
    EXPECT_EQ(plane.d, -3.0f);
    // Reversed order flips the normal.
    plane.set(Vector3(1, 1, 3), Vector3(1, 0, 3), Vector3(0, 0, 3));
    EXPECT_EQ(plane.normal, Vector3(0, 0, -1));
    EXPECT_EQ(plane.d, 3.0f);
}

TEST(Plane, collinearPointsGiveAZeroNormal)
{
    Plane plane(Vector3(1, 0, 0), 7);
    // Both edge vectors are (-1,-1,-1), so their cross product is zero. Normalising must leave it
    // zero rather than NaN, and the old d of 7 must be replaced.
    plane.set(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
    EXPECT_EQ(plane.normal.len2(), 0.0f);
    EXPECT_EQ(plane.d, 0.0f); // 0 or -0
}

} // namespace
