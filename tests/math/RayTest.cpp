/*
 * Checks that a ray copies its origin, keeps a normalised copy of its direction, and bases
 * equality, hash and text on both vectors.
 */
#include "math/Ray.hpp"

#include <cstdint>

#include <gtest/gtest.h>

namespace
{

using zid::Ray;
using zid::Vector3;

TEST(Ray, copiesAndNormalisesTheDirection)
{
    const Vector3 origin(1, 2, 3);
    const Vector3 direction(0, 0, -4);
    const Ray ray(origin, direction);
    EXPECT_EQ(ray.origin, origin);
    EXPECT_EQ(ray.direction, Vector3(0, 0, -1));
    EXPECT_EQ(direction, Vector3(0, 0, -4));

    // A zero direction has no unit vector; it must stay zero instead of turning into NaN.
    const Ray zero{Vector3(), Vector3()};
    EXPECT_EQ(zero.direction, Vector3(0, 0, 0));
}

TEST(Ray, printsOriginAndDirection)
{
    EXPECT_EQ(Ray(Vector3(), Vector3(0, 0, -1)).toString(), u"ray [(0.0,0.0,0.0):(0.0,0.0,-1.0)]");
}

TEST(Ray, equalityAndHashCombineBothVectors)
{
    const Ray a(Vector3(1, 2, 3), Vector3(0, 1, 0));
    // Equal because (0,5,0) is normalised to (0,1,0) on construction.
    EXPECT_EQ(a, Ray(Vector3(1, 2, 3), Vector3(0, 5, 0)));
    EXPECT_FALSE(a.equals(Ray(Vector3(1, 2, 4), Vector3(0, 1, 0))));
    EXPECT_FALSE(a.equals(Ray(Vector3(1, 2, 3), Vector3(1, 0, 0))));
    // Built in unsigned arithmetic, where wrap-around is defined. The direction's hash gets the
    // factor 73, the origin's is added last.
    const uint32_t expected = 73u * (73u + static_cast<uint32_t>(a.direction.hashCode())) +
                              static_cast<uint32_t>(a.origin.hashCode());
    EXPECT_EQ(a.hashCode(), static_cast<int32_t>(expected));
    // Swapping the roles of the two vectors changes the hash.
    EXPECT_NE(Ray(Vector3(0, 1, 0), Vector3(0, 0, 1)).hashCode(),
              Ray(Vector3(0, 0, 1), Vector3(0, 1, 0)).hashCode());
}

} // namespace
