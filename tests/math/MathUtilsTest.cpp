/*
 * Checks the math helpers: table-driven sine and cosine, clamping, tolerant comparison, floor and
 * round, powers of two, and the shared random generator. The trigonometry is tested in layers: the
 * constants, then the table entries, then the entry chosen for given angles, then closeness to the
 * true functions, and last a sweep against a reference lookup. The random tests share one
 * generator whose state carries over between calls, so those that depend on a sequence reseed it
 * first and compare it with a separate twin given the same seed.
 */
#include "math/MathUtils.hpp"

#include "math/RandomXS128.hpp"
#include "utils/Errors.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::MathUtils;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// The trailing underscores keep these names apart from the standard macros INT_MAX and INT_MIN,
// which the preprocessor would otherwise replace inside the declarations.
constexpr int32_t INT_MAX_ = std::numeric_limits<int32_t>::max();
constexpr int32_t INT_MIN_ = std::numeric_limits<int32_t>::min();

// These checks fail at compile time. The types matter because a float constant rounds products to
// float, while a double one would carry more digits and could move a lookup to a neighbouring
// entry.
static_assert(std::is_same_v<decltype(MathUtils::SIN_BITS), const int32_t>);
static_assert(std::is_same_v<decltype(MathUtils::SIN_COUNT), const int32_t>);
static_assert(std::is_same_v<decltype(MathUtils::SIN_MASK), const int32_t>);
static_assert(std::is_same_v<decltype(MathUtils::PI), const float>);
static_assert(std::is_same_v<decltype(MathUtils::PI2), const float>);
static_assert(std::is_same_v<decltype(MathUtils::HALF_PI), const float>);
static_assert(std::is_same_v<decltype(MathUtils::radFull), const float>);
static_assert(std::is_same_v<decltype(MathUtils::degFull), const float>);
static_assert(std::is_same_v<decltype(MathUtils::radToIndex), const float>);
static_assert(std::is_same_v<decltype(MathUtils::degToIndex), const float>);
static_assert(std::is_same_v<decltype(MathUtils::BIG_ENOUGH_INT), const int32_t>);
static_assert(std::is_same_v<decltype(MathUtils::BIG_ENOUGH_FLOOR), const double>);
static_assert(std::is_same_v<decltype(MathUtils::BIG_ENOUGH_ROUND), const double>);

TEST(MathUtils, constantsHoldTheirFloatRoundedValues)
{
    EXPECT_EQ(MathUtils::SIN_BITS, 14);
    EXPECT_EQ(MathUtils::SIN_COUNT, 16384);
    EXPECT_EQ(MathUtils::SIN_MASK, 16383);
    EXPECT_EQ(MathUtils::PI, static_cast<float>(std::numbers::pi));
    EXPECT_EQ(MathUtils::PI2, static_cast<float>(2.0 * std::numbers::pi));
    EXPECT_EQ(MathUtils::HALF_PI, static_cast<float>(std::numbers::pi / 2.0));
    EXPECT_EQ(MathUtils::radFull, MathUtils::PI2);
    EXPECT_EQ(MathUtils::degFull, 360.0f);
    // Widening a float to double is exact, so this pins the precise float value; comparing with a
    // rounded literal would hide a difference in the last bit.
    EXPECT_EQ(static_cast<double>(MathUtils::radToIndex), 2607.594482421875);
    EXPECT_EQ(static_cast<double>(MathUtils::degToIndex), 45.511112213134766);
    EXPECT_EQ(MathUtils::BIG_ENOUGH_INT, 16384);
    EXPECT_EQ(MathUtils::BIG_ENOUGH_FLOOR, 16384.0);
    EXPECT_EQ(MathUtils::BIG_ENOUGH_ROUND, 16384.5);
}

TEST(MathUtils, tableHoldsTheDoubleSineOfEachStepMiddleRoundedToFloat)
{
    ASSERT_EQ(MathUtils::Sin::table.size(), 16384u);
    int mismatches = 0;
    for (int i = 0; i < 16384; ++i)
    {
        // Entries 0, 4096, 8192 and 12288 hold exact quarter-turn values instead of the sine of
        // their step's middle; the next test covers them.
        if (i % 4096 == 0)
        {
            continue;
        }
        // Worked out in float on purpose: the table depends on the rounding of each operation, so
        // reordering the factors or using double could change the last bit of some entries.
        const float angle = (static_cast<float>(i) + 0.5f) / 16384.0f * 6.2831855f;
        // The sine itself is taken in double and rounded to float only once.
        const auto expected = static_cast<float>(std::sin(static_cast<double>(angle)));
        if (MathUtils::Sin::table[static_cast<size_t>(i)] != expected)
        {
            ADD_FAILURE() << "entry " << i << ": " << MathUtils::Sin::table[static_cast<size_t>(i)]
                          << " != " << expected;
            // Stops after the eleventh mismatch, so a wrong formula does not print thousands of
            // failures.
            if (++mismatches > 10)
            {
                break;
            }
        }
    }
}

// These entries stand for 0, 90, 180 and 270 degrees. Under the step-middle rule entry 0 would
// hold about 0.00019, and a turn by 0 degrees would no longer be exact.
TEST(MathUtils, quarterPointsOfTheTableAreExact)
{
    EXPECT_EQ(MathUtils::Sin::table[0], 0.0f);
    EXPECT_EQ(MathUtils::Sin::table[4096], 1.0f);
    EXPECT_EQ(MathUtils::Sin::table[8192], 0.0f);
    EXPECT_EQ(MathUtils::Sin::table[12288], -1.0f);
}

// Lets a table row or a loop pick one of the four lookups by value.
enum class Lookup
{
    sin,
    cos,
    sinDeg,
    cosDeg
};

float lookup(Lookup which, float angle)
{
    switch (which)
    {
    case Lookup::sin:
        return MathUtils::sin(angle);
    case Lookup::cos:
        return MathUtils::cos(angle);
    case Lookup::sinDeg:
        return MathUtils::sinDeg(angle);
    case Lookup::cosDeg:
        return MathUtils::cosDeg(angle);
    }
    // Reached only if which holds none of the four enumerators. NaN compares unequal to
    // everything, so an exact comparison would then fail.
    return NaN;
}

struct LookupCase
{
    const char* name;
    Lookup which;
    float angle;
    // Index expected after scaling, truncating toward zero and masking to 0..16383.
    int entry;
};

class TableLookup : public testing::TestWithParam<LookupCase>
{
};

// Comparing with the table entry instead of a literal sine separates choosing the index from
// filling the table. 30 degrees scale to 1365.33 and read entry 1365; 810 degrees scale to 36864,
// and masking drops two whole turns of 16384, leaving 4096.
TEST_P(TableLookup, readsTheTruncatedMaskedEntry)
{
    const LookupCase& c = GetParam();
    EXPECT_EQ(lookup(c.which, c.angle), MathUtils::Sin::table[static_cast<size_t>(c.entry)]);
}

// Negative indices wrap through the mask in two's complement: -4096 & 16383 is 12288. Truncation
// goes toward zero, so -0.01 degrees, scaled to -0.46, still reads entry 0. For cosDeg the quarter
// turn is added before truncating, so the same angle gives 4095.54 and reads 4095. Saturated
// values are masked as well: the largest int gives 16383 and the smallest gives 0.
INSTANTIATE_TEST_SUITE_P(
    MathUtils, TableLookup,
    testing::Values(LookupCase{"sinDegZero", Lookup::sinDeg, 0.0f, 0},
                    LookupCase{"sinDegNinety", Lookup::sinDeg, 90.0f, 4096},
                    LookupCase{"sinDegHalfTurn", Lookup::sinDeg, 180.0f, 8192},
                    LookupCase{"sinDegThreeQuarters", Lookup::sinDeg, 270.0f, 12288},
                    LookupCase{"sinDegFullTurnWraps", Lookup::sinDeg, 360.0f, 0},
                    LookupCase{"sinDegNegativeQuarterWraps", Lookup::sinDeg, -90.0f, 12288},
                    LookupCase{"sinDegFortyFive", Lookup::sinDeg, 45.0f, 2048},
                    LookupCase{"sinDegThirty", Lookup::sinDeg, 30.0f, 1365},
                    LookupCase{"sinDegBelowOneStepTruncatesToZero", Lookup::sinDeg, 0.01f, 0},
                    LookupCase{"sinDegTinyNegativeTruncatesToZero", Lookup::sinDeg, -0.01f, 0},
                    LookupCase{"sinDegMinusOneStep", Lookup::sinDeg, -360.0f / 16384.0f, 16383},
                    LookupCase{"sinDegTwoTurnsAndAQuarter", Lookup::sinDeg, 810.0f, 4096},
                    LookupCase{"cosDegZero", Lookup::cosDeg, 0.0f, 4096},
                    LookupCase{"cosDegTinyNegative", Lookup::cosDeg, -0.01f, 4095},
                    LookupCase{"cosDegNinety", Lookup::cosDeg, 90.0f, 8192},
                    LookupCase{"sinZero", Lookup::sin, 0.0f, 0},
                    LookupCase{"sinPi", Lookup::sin, MathUtils::PI, 8192},
                    LookupCase{"sinHalfPi", Lookup::sin, MathUtils::HALF_PI, 4096},
                    LookupCase{"sinMinusHalfPi", Lookup::sin, -MathUtils::HALF_PI, 12288},
                    LookupCase{"sinOneRadian", Lookup::sin, 1.0f, 2607},
                    LookupCase{"cosZero", Lookup::cos, 0.0f, 4096},
                    LookupCase{"cosPi", Lookup::cos, MathUtils::PI, 12288},
                    LookupCase{"sinNaNReadsEntryZero", Lookup::sin, NaN, 0},
                    LookupCase{"cosNaNReadsEntryZero", Lookup::cos, NaN, 0},
                    LookupCase{"sinDegNaNReadsEntryZero", Lookup::sinDeg, NaN, 0},
                    LookupCase{"cosDegNaNReadsEntryZero", Lookup::cosDeg, NaN, 0},
                    LookupCase{"sinDegHugeSaturatesToLargestInt", Lookup::sinDeg, 1e20f, 16383},
                    LookupCase{"sinInfinitySaturatesToLargestInt", Lookup::sin, INF, 16383},
                    LookupCase{"sinMinusInfinitySaturatesToSmallestInt", Lookup::sin, -INF, 0}),
    [](const testing::TestParamInfo<LookupCase>& p) { return std::string(p.param.name); });

TEST(MathUtils, quarterPointLookupsAreExact)
{
    EXPECT_EQ(MathUtils::sinDeg(90.0f), 1.0f);
    EXPECT_EQ(MathUtils::sinDeg(180.0f), 0.0f);
    EXPECT_EQ(MathUtils::sinDeg(270.0f), -1.0f);
    EXPECT_EQ(MathUtils::sinDeg(360.0f), 0.0f);
    EXPECT_EQ(MathUtils::sinDeg(-90.0f), -1.0f);
    EXPECT_EQ(MathUtils::cosDeg(0.0f), 1.0f);
    // Depends on the float product reaching 8192. Entry 8191, just below it, holds about 0.0002
    // rather than 0.
    EXPECT_EQ(MathUtils::sin(MathUtils::PI), 0.0f);
    EXPECT_EQ(MathUtils::cos(0.0f), 1.0f);
}

TEST(MathUtils, lookupsReadTheStepMiddleNotTheExactAngle)
{
    // 45 degrees reads entry 2048, whose middle lies at about 45.011 degrees, hence 0.70724
    // instead of 0.70711.
    EXPECT_NEAR(MathUtils::sinDeg(45.0f), 0.70724f, 1e-5f);
    EXPECT_GT(std::fabs(MathUtils::sinDeg(45.0f) - std::sqrt(0.5f)), 1e-4f);
    EXPECT_NEAR(MathUtils::sinDeg(30.0f), 0.500055f, 1e-6f);
    // One step is 360 / 16384, about 0.022 degrees, so this angle is still in the first step and
    // reads the exact 0.
    EXPECT_EQ(MathUtils::sinDeg(0.01f), 0.0f);
}

// How far a lookup may be from the true function: an entry holds the sine of its step's middle
// (the exact quarter points are half a step further off), so an argument that truncates down to
// its entry is at most one step away; a negative argument truncates toward zero, one more step
// away. The rest covers float rounding of the argument. The exact entries are checked elsewhere;
// this sweep catches wrong factors, offsets and signs.
double lookupTolerance(float tableArgument)
{
    const double step = 2.0 * std::numbers::pi / 16384.0;
    // An error in the angle bounds the error in the value because the slope of sine and cosine
    // never exceeds 1 in size. The step is about 0.000383, so the limits are about 0.00039 and
    // 0.00078.
    return (tableArgument >= 0.0f ? 1.0 : 2.0) * step + 1e-5;
}

TEST(MathUtils, lookupsStayWithinTheirStepOfTheTrueFunctions)
{
    // Spans about 4.6 turns in each direction. Both factors are uneven fractions of a step, so the
    // samples fall at varying places within the steps.
    for (int k = -4000; k <= 4000; ++k)
    {
        const float radians = static_cast<float>(k) * 0.00731f;
        const float degrees = static_cast<float>(k) * 0.419f;
        const double r = radians;
        const double d = static_cast<double>(degrees) * std::numbers::pi / 180.0;
        ASSERT_NEAR(MathUtils::sin(radians), std::sin(r), lookupTolerance(radians)) << radians;
        // The shifted angle is passed because its sign decides which way truncation goes: cos(-1)
        // is looked up at about 0.57, which is positive and gets the tighter limit.
        ASSERT_NEAR(MathUtils::cos(radians), std::cos(r), lookupTolerance(radians + MathUtils::HALF_PI))
            << radians;
        ASSERT_NEAR(MathUtils::sinDeg(degrees), std::sin(d), lookupTolerance(degrees)) << degrees;
        ASSERT_NEAR(MathUtils::cosDeg(degrees), std::cos(d), lookupTolerance(degrees + 90.0f)) << degrees;
    }
}

struct ClampCase
{
    const char* name;
    float value;
    float min;
    float max;
    float expected;
};

class ClampFloat : public testing::TestWithParam<ClampCase>
{
};

// The order of the two tests only shows when min is above max. With bounds 5 and 1, the value 0 is
// below min and gives 5, while 7 passes the first test and is then cut to 1.
TEST_P(ClampFloat, testsTheLowerBoundFirst)
{
    const ClampCase& c = GetParam();
    EXPECT_EQ(MathUtils::clamp(c.value, c.min, c.max), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    MathUtils, ClampFloat,
    testing::Values(ClampCase{"inside", 0.25f, 0.0f, 1.0f, 0.25f},
                    ClampCase{"below", -3.0f, 0.0f, 1.0f, 0.0f}, ClampCase{"above", 7.0f, 0.0f, 1.0f, 1.0f},
                    ClampCase{"onMin", 0.0f, 0.0f, 1.0f, 0.0f}, ClampCase{"onMax", 1.0f, 0.0f, 1.0f, 1.0f},
                    ClampCase{"minAboveMaxBelowMin", 0.0f, 5.0f, 1.0f, 5.0f},
                    ClampCase{"minAboveMaxAtOrAboveMin", 7.0f, 5.0f, 1.0f, 1.0f},
                    ClampCase{"minusInfinity", -INF, 0.0f, 1.0f, 0.0f},
                    ClampCase{"infinity", INF, 0.0f, 1.0f, 1.0f}),
    [](const testing::TestParamInfo<ClampCase>& p) { return std::string(p.param.name); });

TEST(MathUtils, clampPassesNaNThrough)
{
    // Both comparisons with NaN are false, so neither bound is applied.
    EXPECT_TRUE(std::isnan(MathUtils::clamp(NaN, 0.0f, 1.0f)));
}

struct IntClampCase
{
    const char* name;
    int32_t value;
    int32_t min;
    int32_t max;
    int32_t expected;
};

class ClampInt : public testing::TestWithParam<IntClampCase>
{
};

TEST_P(ClampInt, testsTheLowerBoundFirst)
{
    const IntClampCase& c = GetParam();
    // The int32_t fields select the integer overload. In minAboveMaxAtOrAboveMin the value 5 is
    // not below min 5, so the upper test applies and gives 1.
    EXPECT_EQ(MathUtils::clamp(c.value, c.min, c.max), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    MathUtils, ClampInt,
    testing::Values(IntClampCase{"inside", 5, 0, 10, 5}, IntClampCase{"below", -1, 0, 10, 0},
                    IntClampCase{"above", 11, 0, 10, 10}, IntClampCase{"onMin", 0, 0, 10, 0},
                    IntClampCase{"onMax", 10, 0, 10, 10}, IntClampCase{"minAboveMaxBelowMin", 2, 5, 1, 5},
                    IntClampCase{"minAboveMaxAtOrAboveMin", 5, 5, 1, 1},
                    IntClampCase{"extremes", INT_MIN_, INT_MIN_, INT_MAX_, INT_MIN_}),
    [](const testing::TestParamInfo<IntClampCase>& p) { return std::string(p.param.name); });

TEST(MathUtils, isEqualIncludesTheTolerance)
{
    EXPECT_TRUE(MathUtils::isEqual(1.0f, 1.5f, 0.5f));
    // Swapping the operands must not matter: the size of the difference is compared, not its sign.
    EXPECT_TRUE(MathUtils::isEqual(1.5f, 1.0f, 0.5f));
    EXPECT_FALSE(MathUtils::isEqual(1.0f, 1.5f, 0.25f));
    EXPECT_FALSE(MathUtils::isEqual(-1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(MathUtils::isEqual(2.0f, 2.0f, 0.0f));
    // A difference or tolerance of NaN makes the comparison false, so NaN does not even equal
    // itself.
    EXPECT_FALSE(MathUtils::isEqual(NaN, NaN, 1.0f));
    EXPECT_FALSE(MathUtils::isEqual(1.0f, 2.0f, NaN));
}

struct FloorRoundCase
{
    const char* name;
    float value;
    int32_t floor;
    int32_t round;
};

class FloorRound : public testing::TestWithParam<FloorRoundCase>
{
};

// Both add an offset in double, truncate to int and take 16384 off again; floor adds 16384 and
// round adds 16384.5. For -2.5, floor truncates 16381.5 to 16381 and gives -3, while round gets
// exactly 16382 and gives -2, so halves round up.
TEST_P(FloorRound, truncatesAfterTheOffset)
{
    const FloorRoundCase& c = GetParam();
    EXPECT_EQ(MathUtils::floor(c.value), c.floor);
    EXPECT_EQ(MathUtils::round(c.value), c.round);
}

// The offset keeps the sum from going negative for values down to -16384, where truncating and
// flooring agree. nearLowerEdge sits just inside that limit: -16383.5 + 16384 is 0.5, which
// truncates to 0 and gives -16384.
INSTANTIATE_TEST_SUITE_P(
    MathUtils, FloorRound,
    testing::Values(FloorRoundCase{"zero", 0.0f, 0, 0}, FloorRoundCase{"negativeZero", -0.0f, 0, 0},
                    FloorRoundCase{"one", 1.0f, 1, 1}, FloorRoundCase{"minusHalf", -0.5f, -1, 0},
                    FloorRoundCase{"minusOne", -1.0f, -1, -1}, FloorRoundCase{"justBelowOne", 0.99f, 0, 1},
                    FloorRoundCase{"twoAndHalf", 2.5f, 2, 3},
                    FloorRoundCase{"minusTwoAndHalf", -2.5f, -3, -2},
                    FloorRoundCase{"minusTwoPointSix", -2.6f, -3, -3},
                    FloorRoundCase{"justBelowHalf", 0.49f, 0, 0},
                    FloorRoundCase{"nearLowerEdge", -16383.5f, -16384, -16383},
                    FloorRoundCase{"large", 1000000.25f, 1000000, 1000000},
                    // NaN plus the offset is NaN, which truncates to 0.
                    FloorRoundCase{"nan", NaN, -16384, -16384},
                    // The truncation saturates at the largest int before the offset comes off.
                    FloorRoundCase{"huge", 1e20f, INT_MAX_ - 16384, INT_MAX_ - 16384},
                    // Below the range the smallest int minus the offset wraps around.
                    FloorRoundCase{"hugeNegativeWraps", -1e20f, INT_MAX_ - 16383, INT_MAX_ - 16383}),
    [](const testing::TestParamInfo<FloorRoundCase>& p) { return std::string(p.param.name); });

struct PowerCase
{
    const char* name;
    int32_t value;
    bool isPower;
    // Smallest power of two not below value for 0 to 2^30; outside that range the wrapped result
    // is pinned instead.
    int32_t next;
};

class PowerOfTwo : public testing::TestWithParam<PowerCase>
{
};

// The expected results match subtracting 1, filling all bits below the highest set one, then
// adding 1: 65 becomes 64, then 127, then 128. For -1 all bits end up set and adding 1 gives 0.
// Zero would end the same way, so its result of 1 has to be a case of its own.
TEST_P(PowerOfTwo, testsAndRoundsUp)
{
    const PowerCase& c = GetParam();
    EXPECT_EQ(MathUtils::isPowerOfTwo(c.value), c.isPower);
    EXPECT_EQ(MathUtils::nextPowerOfTwo(c.value), c.next);
}

// The smallest int counts as a power of two because it has a single bit set. Above 2^30 the next
// power, 2^31, does not fit in int32_t and appears as the smallest int.
INSTANTIATE_TEST_SUITE_P(
    MathUtils, PowerOfTwo,
    testing::Values(PowerCase{"zero", 0, false, 1}, PowerCase{"one", 1, true, 1},
                    PowerCase{"two", 2, true, 2}, PowerCase{"three", 3, false, 4},
                    PowerCase{"five", 5, false, 8}, PowerCase{"sixtyFour", 64, true, 64},
                    PowerCase{"sixtyFive", 65, false, 128}, PowerCase{"twoToThirty", 1 << 30, true, 1 << 30},
                    PowerCase{"aboveTwoToThirtyWraps", (1 << 30) + 1, false, INT_MIN_},
                    PowerCase{"largestInt", INT_MAX_, false, INT_MIN_}, PowerCase{"minusOne", -1, false, 0},
                    PowerCase{"minusTwo", -2, false, 0}, PowerCase{"minusFive", -5, false, 0},
                    // value - 1 wraps to the largest int, which rounds up to the smallest.
                    PowerCase{"smallestInt", INT_MIN_, true, INT_MIN_}),
    [](const testing::TestParamInfo<PowerCase>& p) { return std::string(p.param.name); });

TEST(MathUtils, sharedGeneratorIsOneSeededObject)
{
    zid::RandomXS128& first = MathUtils::random_();
    EXPECT_EQ(&first, &MathUtils::random_());
    // A xorshift generator whose whole state is zero would stay at zero, so at least one half must
    // be set.
    EXPECT_FALSE(first.seed0 == 0 && first.seed1 == 0);
}

TEST(MathUtils, randomDrawsFromTheSharedGeneratorWithBoundRangePlusOne)
{
    // INT_MAX_ - 1 is the largest range whose bound, range + 1, still fits in int32_t.
    for (const int32_t range : {0, 1, 3, 99, INT_MAX_ - 1})
    {
        MathUtils::random_().setSeed(12345);
        zid::RandomXS128 twin(12345);
        for (int i = 0; i < 200; ++i)
        {
            // Drawing in lockstep also catches an extra or missing draw: from then on the two
            // sequences would no longer line up.
            ASSERT_EQ(MathUtils::random(range), twin.nextInt(range + 1)) << range;
        }
    }
}

TEST(MathUtils, randomCoversZeroToRangeInclusive)
{
    MathUtils::random_().setSeed(7);
    for (int i = 0; i < 100; ++i)
    {
        // The bound is 0 + 1 = 1, and 0 is the only value below it.
        ASSERT_EQ(MathUtils::random(0), 0);
    }
    std::set<int32_t> seen;
    // With four possible values, 400 draws make a missing one practically impossible, and the
    // fixed seed makes each run repeat the same draws.
    for (int i = 0; i < 400; ++i)
    {
        const int32_t v = MathUtils::random(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3}));
}

TEST(MathUtils, randomOfTheLargestIntUsesA64BitBound)
{
    MathUtils::random_().setSeed(99);
    zid::RandomXS128 twin(99);
    for (int i = 0; i < 1000; ++i)
    {
        const int32_t v = MathUtils::random(INT_MAX_);
        ASSERT_GE(v, 0);
        // The bound 2^31 exceeds int32_t, so it must be formed and drawn in 64 bits. The results
        // still fit because the bound is exclusive, making 2^31 - 1 the largest.
        ASSERT_EQ(static_cast<int64_t>(v), twin.nextLong(int64_t{1} << 31));
    }
}

TEST(MathUtils, randomOfANegativeRangeFailsAndLeavesTheGeneratorAlone)
{
    MathUtils::random_().setSeed(5);
    // Adding 1 turns these into 0, -1 and the smallest int plus one, none of which is a positive
    // bound; -1 is the edge case that gives exactly 0.
    for (const int32_t range : {-1, -2, INT_MIN_})
    {
        try
        {
            MathUtils::random(range);
            ADD_FAILURE() << "no error for range " << range;
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "n must be positive");
        }
    }
    // A new twin with the same seed still has the starting state, so equal halves show that none
    // of the three failed calls consumed a draw.
    zid::RandomXS128 twin(5);
    EXPECT_EQ(MathUtils::random_().seed0, twin.seed0);
    EXPECT_EQ(MathUtils::random_().seed1, twin.seed1);
}

// The lookup index as it was first written: the scaled angle widened to double, then the
// saturating conversion (NaN to 0, beyond the int range to its nearest bound), then the mask.
// The lookups must read the same entry for every float.
int32_t saturatingToInt(double v)
{
    // Only NaN differs from itself. It has to be caught here: it would fail both range tests below
    // and reach the cast, which is undefined for NaN.
    if (v != v)
    {
        return 0;
    }
    // Both int bounds are exact in double. Values at or beyond them must return before the cast,
    // since converting an out-of-range double to int is undefined in C++.
    if (v >= 2147483647.0)
    {
        return INT_MAX_;
    }
    if (v <= -2147483648.0)
    {
        return INT_MIN_;
    }
    // What remains lies strictly between the bounds and is cut toward zero, so -0.9 becomes 0.
    return static_cast<int32_t>(v);
}

float referenceLookup(Lookup which, float angle)
{
    // Kept in float so that the sum and product round to float before widening. Scaling in double
    // could put an angle near a step boundary into the neighbouring entry.
    float scaled = 0.0f;
    switch (which)
    {
    case Lookup::sin:
        scaled = angle * MathUtils::radToIndex;
        break;
    case Lookup::cos:
        scaled = (angle + MathUtils::HALF_PI) * MathUtils::radToIndex;
        break;
    case Lookup::sinDeg:
        scaled = angle * MathUtils::degToIndex;
        break;
    case Lookup::cosDeg:
        scaled = (angle + 90.0f) * MathUtils::degToIndex;
        break;
    }
    // Masking also makes negative numbers valid indices: -1 & 16383 is 16383, the last entry.
    const int32_t entry = saturatingToInt(static_cast<double>(scaled)) & MathUtils::SIN_MASK;
    return MathUtils::Sin::table[static_cast<size_t>(entry)];
}

// A million angles: any bit pattern (NaN, infinities, subnormals, huge values), angles of a few
// turns, and angles whose scaled value lies near either end of the int range, where the
// saturating rule takes over.
std::vector<float> sweepAngles()
{
    // A fixed seed keeps the sweep repeatable, so a reported angle can be found again in the next
    // run.
    std::mt19937 random(20261218u);
    std::vector<float> angles = {0.0f,
                                 -0.0f,
                                 NaN,
                                 -NaN,
                                 INF,
                                 -INF,
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min()};
    // Angles at which the scaled value reaches 2^31: about 47.2 million degrees and 823,550
    // radians.
    const float degreeBound = 2147483648.0f / MathUtils::degToIndex;
    const float radianBound = 2147483648.0f / MathUtils::radToIndex;
    std::uniform_real_distribution<float> turns(-1440.0f, 1440.0f);
    // Spreads samples 0.1 percent to either side of the bound, so some convert normally and others
    // saturate.
    std::uniform_real_distribution<float> nearOne(0.999f, 1.001f);
    while (angles.size() < 1000000)
    {
        // The vector's own size picks the kind of angle, so the four kinds take turns. The ten
        // special values come first, so the first generated angle falls under case 2.
        switch (angles.size() % 4)
        {
        case 0:
            // Reinterprets 32 random bits as a float, which reaches NaN patterns and subnormals
            // that a range-based distribution would not produce.
            angles.push_back(std::bit_cast<float>(static_cast<uint32_t>(random())));
            break;
        case 1:
            angles.push_back(turns(random));
            break;
        case 2:
            angles.push_back(degreeBound * nearOne(random) * (random() % 2 == 0 ? 1.0f : -1.0f));
            break;
        default:
            angles.push_back(radianBound * nearOne(random) * (random() % 2 == 0 ? 1.0f : -1.0f));
            break;
        }
    }
    return angles;
}

TEST(MathUtils, lookupsReadTheEntryOfTheSaturatingConversionThroughDouble)
{
    const std::vector<float> angles = sweepAngles();
    for (const Lookup which : {Lookup::sin, Lookup::cos, Lookup::sinDeg, Lookup::cosDeg})
    {
        int mismatches = 0;
        for (const float angle : angles)
        {
            const float got = lookup(which, angle);
            const float expected = referenceLookup(which, angle);
            // Comparing bits is stricter than ==: it tells 0.0 from -0.0.
            if (std::bit_cast<uint32_t>(got) != std::bit_cast<uint32_t>(expected))
            {
                ADD_FAILURE() << "lookup " << static_cast<int>(which) << " of " << angle << " (bits 0x"
                              << std::hex << std::bit_cast<uint32_t>(angle) << std::dec << "): " << got
                              << " != " << expected;
                if (++mismatches > 10)
                {
                    // Leaves only the loop over the angles, so the remaining lookups are still
                    // checked.
                    break;
                }
            }
        }
    }
}

} // namespace
