/*
 * Checks a three-component float vector: its text, normalising, chained arithmetic, products, and
 * its transformation by a Matrix4. nor, sub, scl, crs, mul and prj write their result into the
 * vector they are called on. mul ignores the matrix's bottom row, while prj uses it to form w and
 * divides by it. Equality and hash treat different NaNs as one value but keep 0 and -0 apart.
 */
#include "math/Vector3.hpp"

#include "math/Matrix4.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace
{

using zid::Matrix4;
using zid::Vector3;

TEST(Vector3, writesComponentsWithoutBlanks)
{
    EXPECT_EQ(Vector3(0, 0, -1).toString(), u"(0.0,0.0,-1.0)");
}

struct NorCase
{
    const char* name;
    Vector3 in;
    Vector3 out;
};

class Vector3Nor : public testing::TestWithParam<NorCase>
{
};

// Allows a few units in the last place, because 0.6 and 0.8 are reached through a rounded
// reciprocal.
TEST_P(Vector3Nor, scalesToUnitLengthUnlessZeroOrUnit)
{
    Vector3 v = GetParam().in;
    EXPECT_EQ(&v.nor(), &v);
    EXPECT_FLOAT_EQ(v.x, GetParam().out.x);
    EXPECT_FLOAT_EQ(v.y, GetParam().out.y);
    EXPECT_FLOAT_EQ(v.z, GetParam().out.z);
}

INSTANTIATE_TEST_SUITE_P(Cases, Vector3Nor,
                         testing::Values(NorCase{"zero", Vector3(0, 0, 0), Vector3(0, 0, 0)},
                                         NorCase{"unit", Vector3(1, 0, 0), Vector3(1, 0, 0)},
                                         NorCase{"threeFour", Vector3(0, 3, 4), Vector3(0, 0.6f, 0.8f)},
                                         NorCase{"negative", Vector3(-2, 0, 0), Vector3(-1, 0, 0)}),
                         [](const testing::TestParamInfo<NorCase>& param)
                         { return std::string(param.param.name); });

TEST(Vector3, zeroStaysExactlyZeroAfterNor)
{
    Vector3 v;
    v.nor();
    // Looks at the bits because == would also accept -0.
    EXPECT_EQ(std::bit_cast<uint32_t>(v.x), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(v.z), 0u);
}

// Pins down the order of rounding: root in double, rounding to float, reciprocal, then one product
// per component. Another order may differ in the last bit, which the exact comparison would
// report.
TEST(Vector3, norScalesByTheRoundedDoubleRoot)
{
    // The reciprocal of sqrt(len2) with the root taken in double and rounded to float.
    uint32_t bits = 0x3A000000u;
    // The odd step varies exponent and mantissa together. The pattern passes 0x80000000 before the
    // end, where the mask below starts it again from tiny values.
    for (int i = 0; i < 20000; ++i, bits += 0x00012345u)
    {
        const float x = std::bit_cast<float>(bits & 0x7FFFFFFFu);
        if (!std::isfinite(x))
        {
            continue;
        }
        Vector3 v(x, 0.5f, 0);
        const float length2 = v.len2();
        // Lengths of 0 and 1 are left as they are by nor, and for large x the square overflows to
        // infinity; the formula is not compared for these.
        if (length2 == 0.0f || length2 == 1.0f || !std::isfinite(length2))
        {
            continue;
        }
        const float scale = 1.0f / static_cast<float>(std::sqrt(static_cast<double>(length2)));
        v.nor();
        ASSERT_EQ(v.x, x * scale) << x;
        ASSERT_EQ(v.y, 0.5f * scale) << x;
    }
}

TEST(Vector3, arithmeticChains)
{
    Vector3 v(1, 2, 3);
    // (1,2,3) minus (1,1,1) is (0,1,2), doubled to (0,2,4).
    v.sub(1, 1, 1).scl(2);
    EXPECT_EQ(v, Vector3(0, 2, 4));
    v.sub(Vector3(0, 2, 4));
    EXPECT_EQ(v, Vector3(0, 0, 0));
    EXPECT_EQ(Vector3(1, 2, 3).dot(Vector3(4, -5, 6)), 12.0f);
    EXPECT_EQ(Vector3(1, 2, 3).len2(), 14.0f);
}

TEST(Vector3, crossProductIsRightHanded)
{
    EXPECT_EQ(Vector3(1, 0, 0).crs(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(0, 1, 0).crs(1, 0, 0), Vector3(0, 0, -1));
    EXPECT_EQ(Vector3(2, 3, 4).crs(Vector3(5, 6, 7)), Vector3(3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5));
}

TEST(Vector3, mulTranslatesWithoutDivision)
{
    Matrix4 m;
    m.val[Matrix4::M03] = 5;
    m.val[Matrix4::M33] = 2; // ignored by mul
    EXPECT_EQ(Vector3(1, 1, 1).mul(m), Vector3(6, 1, 1));
}

TEST(Vector3, prjDividesByW)
{
    const Matrix4 identity;
    EXPECT_EQ(Vector3(1.5f, -2, 3).prj(identity), Vector3(1.5f, -2, 3));

    Matrix4 m;
    m.val[Matrix4::M33] = 2;
    m.val[Matrix4::M32] = 1; // w = z + 2
    // w is 2 + 2 = 4, so (4,8,2) becomes (1,2,0.5).
    EXPECT_EQ(Vector3(4, 8, 2).prj(m), Vector3(1, 2, 0.5f));

    Matrix4 flat;
    flat.val[Matrix4::M33] = 0;
    // w is 0 here. Nothing guards the division, so infinities and NaNs reach the caller.
    const Vector3 v = Vector3(1, 0, 0).prj(flat);
    EXPECT_TRUE(std::isinf(v.x));
    EXPECT_TRUE(std::isnan(v.y)); // 0 * infinity
}

TEST(Vector3, equalityComparesCanonicalBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float otherNan = std::bit_cast<float>(0x7FC01234u);
    // Both NaNs are folded to one bit pattern before comparing and hashing, which keeps equal
    // vectors on equal hashes.
    EXPECT_EQ(Vector3(nan, 1, 2), Vector3(otherNan, 1, 2));
    EXPECT_EQ(Vector3(nan, 1, 2).hashCode(), Vector3(otherNan, 1, 2).hashCode());
    EXPECT_FALSE(Vector3(0, 0, 0).equals(Vector3(0, 0, -0.0f)));
    EXPECT_NE(Vector3(0, 0, 0).hashCode(), Vector3(0, 0, -0.0f).hashCode());
    EXPECT_FALSE(Vector3(1, 2, 3).equals(Vector3(3, 2, 1)));
    const uint32_t expected = 31u * (31u * (31u + 0x3F800000u) + 0x40000000u) + 0x40400000u;
    EXPECT_EQ(Vector3(1, 2, 3).hashCode(), static_cast<int32_t>(expected));
}

} // namespace
