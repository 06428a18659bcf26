/*
 * Checks a two-component float vector: text, length, distance, in-place setters, equality and
 * hash. Operations such as nor and set return the vector they changed, which lets calls be
 * chained. Equality is bitwise with NaNs made alike, and the hash has to agree with it.
 */
#include "math/Vector2.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace
{

using zid::Vector2;

// Sets payload bits in a quiet NaN; payload 0 gives the plain pattern. Only the low 22 bits are
// free.
float nanWithPayload(uint32_t payload)
{
    return std::bit_cast<float>(0x7FC00000u | payload);
}

TEST(Vector2, writesComponentsWithoutBlanks)
{
    EXPECT_EQ(Vector2(1, 2).toString(), u"(1.0,2.0)");
    EXPECT_EQ(Vector2(-0.5f, 1e7f).toString(), u"(-0.5,1.0E7)");
}

TEST(Vector2, lengthNormaliseAndDistance)
{
    Vector2 v(3, 4);
    EXPECT_EQ(v.len(), 5.0f);
    EXPECT_EQ(&v.nor(), &v);
    EXPECT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0.8f);

    Vector2 zero;
    // Dividing by a length of zero would give NaN, so nor leaves a zero vector unchanged.
    zero.nor();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_FALSE(std::isnan(zero.x));

    // The differences are 3 and 4, hence 5 from either end.
    EXPECT_EQ(Vector2(1, 1).dst(Vector2(4, 5)), 5.0f);
    EXPECT_EQ(Vector2(4, 5).dst(Vector2(1, 1)), 5.0f);
}

TEST(Vector2, settersChainAndSubtract)
{
    Vector2 v;
    v.set(7, 9).sub(Vector2(2, 4));
    EXPECT_EQ(v, Vector2(5, 5));
    v.set(Vector2(1, -1));
    EXPECT_EQ(v, Vector2(1, -1));
    v.setZero();
    EXPECT_EQ(v, Vector2::Zero);
}

struct EqualityCase
{
    const char* name;
    Vector2 a;
    Vector2 b;
    bool equal;
};

class Vector2Equality : public testing::TestWithParam<EqualityCase>
{
};

// Checks equality from both sides and ties the hash to it. Equal vectors must share a hash; that
// the unequal pairs differ holds for these values and is no general rule.
TEST_P(Vector2Equality, comparesCanonicalBitPatterns)
{
    const EqualityCase& c = GetParam();
    EXPECT_EQ(c.a.equals(c.b), c.equal);
    EXPECT_EQ(c.b.equals(c.a), c.equal);
    EXPECT_EQ(c.a.hashCode() == c.b.hashCode(), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Vector2Equality,
    testing::Values(EqualityCase{"same", Vector2(1, 2), Vector2(1, 2), true},
                    EqualityCase{"swapped", Vector2(1, 2), Vector2(2, 1), false},
                    EqualityCase{"nanX", Vector2(std::numeric_limits<float>::quiet_NaN(), 0),
                                 Vector2(std::numeric_limits<float>::quiet_NaN(), 0), true},
                    EqualityCase{"nanPayloads", Vector2(nanWithPayload(1), 0), Vector2(nanWithPayload(77), 0),
                                 true},
                    EqualityCase{"zeroAndNegativeZero", Vector2(0, 0), Vector2(-0.0f, 0), false},
                    EqualityCase{"negativeZeroY", Vector2(0, 0), Vector2(0, -0.0f), false}),
    [](const testing::TestParamInfo<EqualityCase>& param) { return std::string(param.param.name); });

TEST(Vector2, hashFollowsThirtyOneRule)
{
    // 31 * (31 + 0x3F800000) + 0x40000000, wrapped to 32 bits.
    const uint32_t expected = 31u * (31u + 0x3F800000u) + 0x40000000u;
    // The constants are the bit patterns of 1.0f and 2.0f; swapping x and y would give another
    // sum.
    EXPECT_EQ(Vector2(1, 2).hashCode(), static_cast<int32_t>(expected));
}

} // namespace
