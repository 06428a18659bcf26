/*
 * Checks easing curves, both as plain functions of a and as mappings from start to end. Most
 * checks are table driven: a struct holds one row, an empty fixture class carries it as the test
 * parameter, and one test body runs for each row. The shared curve objects are called through base
 * pointers, so these rows also exercise the dispatch to the concrete curve. Inputs outside 0 to 1
 * are included because the curves do not clamp them.
 */
#include "math/Interpolation.hpp"

#include "math/MathUtils.hpp"

#include <string>

#include <gtest/gtest.h>

namespace
{

using zid::Interpolation;

struct CurveCase
{
    // Becomes part of the generated test's name, so it has to be unique within its table and made
    // of letters, digits or underscores.
    const char* name;
    const Interpolation* curve;
    float a;
    float expected;
};

class SharedCurve : public testing::TestWithParam<CurveCase>
{
};

// The expected numbers can be worked by hand. For smoother at 0.25, a³ * (a * (6a - 15) + 10) is
// 0.015625 * 6.625 = 0.103515625. For pow3Out at 0.5, (a - 1)³ + 1 is -0.125 + 1 = 0.875, and at
// -1 it is -8 + 1 = -7.
TEST_P(SharedCurve, givesItsValueExactly)
{
    const CurveCase& c = GetParam();
    EXPECT_EQ(c.curve->apply(c.a), c.expected);
}

// All expected values are exact in float arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Interpolation, SharedCurve,
    testing::Values(CurveCase{"linearZero", &Interpolation::linear, 0.0f, 0.0f},
                    CurveCase{"linearHalf", &Interpolation::linear, 0.5f, 0.5f},
                    CurveCase{"linearExtrapolates", &Interpolation::linear, 2.0f, 2.0f},
                    CurveCase{"smootherZero", &Interpolation::smoother, 0.0f, 0.0f},
                    CurveCase{"smootherQuarter", &Interpolation::smoother, 0.25f, 0.103515625f},
                    CurveCase{"smootherHalf", &Interpolation::smoother, 0.5f, 0.5f},
                    CurveCase{"smootherOne", &Interpolation::smoother, 1.0f, 1.0f},
                    CurveCase{"smootherExtrapolatesBelow", &Interpolation::smoother, -1.0f, -31.0f},
                    CurveCase{"fadeHalf", &Interpolation::fade, 0.5f, 0.5f},
                    CurveCase{"sineOutZero", &Interpolation::sineOut, 0.0f, 0.0f},
                    CurveCase{"sineOutOne", &Interpolation::sineOut, 1.0f, 1.0f},
                    CurveCase{"pow3OutZero", &Interpolation::pow3Out, 0.0f, 0.0f},
                    CurveCase{"pow3OutHalf", &Interpolation::pow3Out, 0.5f, 0.875f},
                    CurveCase{"pow3OutOne", &Interpolation::pow3Out, 1.0f, 1.0f},
                    CurveCase{"pow3OutExtrapolatesAbove", &Interpolation::pow3Out, 2.0f, 2.0f},
                    CurveCase{"pow3OutExtrapolatesBelow", &Interpolation::pow3Out, -1.0f, -7.0f}),
    [](const testing::TestParamInfo<CurveCase>& p) { return std::string(p.param.name); });

TEST(Interpolation, fadeIsTheSmootherObject)
{
    // Comparing addresses shows that both names refer to one object, not to two equal curves.
    EXPECT_EQ(&Interpolation::fade, &Interpolation::smoother);
}

TEST(Interpolation, sineOutReadsTheSineTable)
{
    // 0.5 * HALF_PI * radToIndex is 2048.0003: entry 2048, not the exact sine of pi/4.
    EXPECT_EQ(Interpolation::sineOut.apply(0.5f), zid::MathUtils::Sin::table[2048]);
    // Covers a from -1 to 2, so the table lookup is also checked for negative and overshooting
    // input.
    for (int i = -20; i <= 40; ++i)
    {
        const float a = static_cast<float>(i) * 0.05f;
        ASSERT_EQ(Interpolation::sineOut.apply(a), zid::MathUtils::sin(a * zid::MathUtils::HALF_PI)) << a;
    }
}

struct RangeCase
{
    const char* name;
    const Interpolation* curve;
    float start;
    float end;
    float a;
    float expected;
};

class CurveRange : public testing::TestWithParam<RangeCase>
{
};

// The three-argument form gives start + (end - start) * curve(a). For pow3OutMiddle that is 10 +
// 10 * 0.875 = 18.75; a descending range needs no special case, as 20 - 10 * 0.25 = 17.5 shows.
TEST_P(CurveRange, mapsTheCurveOntoStartToEnd)
{
    const RangeCase& c = GetParam();
    EXPECT_EQ(c.curve->apply(c.start, c.end, c.a), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Interpolation, CurveRange,
    testing::Values(RangeCase{"linearMiddle", &Interpolation::linear, 10.0f, 20.0f, 0.5f, 15.0f},
                    RangeCase{"linearStart", &Interpolation::linear, 10.0f, 20.0f, 0.0f, 10.0f},
                    RangeCase{"linearDescending", &Interpolation::linear, 20.0f, 10.0f, 0.25f, 17.5f},
                    RangeCase{"pow3OutMiddle", &Interpolation::pow3Out, 10.0f, 20.0f, 0.5f, 18.75f},
                    RangeCase{"smootherEnd", &Interpolation::smoother, -4.0f, 4.0f, 1.0f, 4.0f}),
    [](const testing::TestParamInfo<RangeCase>& p) { return std::string(p.param.name); });

struct PowCase
{
    const char* name;
    int32_t power;
    float a;
    float expected;
};

class PowOutCurve : public testing::TestWithParam<PowCase>
{
};

// An even power loses the sign of a - 1, so the result has to be subtracted from 1: for power 2 at
// 0.5, 1 - 0.25 = 0.75. An odd power keeps the sign and is added to 1: for power 3 at 0.25, 1 -
// 0.421875 = 0.578125.
TEST_P(PowOutCurve, easesOutForEvenAndOddPowers)
{
    const PowCase& c = GetParam();
    const Interpolation::PowOut curve(c.power);
    EXPECT_EQ(curve.power, c.power);
    EXPECT_EQ(curve.apply(c.a), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Interpolation, PowOutCurve,
    testing::Values(PowCase{"squareZero", 2, 0.0f, 0.0f}, PowCase{"squareHalf", 2, 0.5f, 0.75f},
                    PowCase{"squareOne", 2, 1.0f, 1.0f}, PowCase{"squareExtrapolates", 2, 2.0f, 0.0f},
                    PowCase{"cubeQuarter", 3, 0.25f, 0.578125f}, PowCase{"fourthHalf", 4, 0.5f, 0.9375f},
                    PowCase{"fifthHalf", 5, 0.5f, 0.96875f}, PowCase{"firstIsLinear", 1, 0.3f, 0.3f}),
    [](const testing::TestParamInfo<PowCase>& p) { return std::string(p.param.name); });

TEST(Interpolation, powBaseIsThePlainPower)
{
    const Interpolation::Pow square(2);
    const Interpolation::Pow cube(3);
    EXPECT_EQ(square.apply(0.5f), 0.25f);
    EXPECT_EQ(cube.apply(0.5f), 0.125f);
    // The range form uses the cubed value: 0 + 8 * 0.125 = 1.
    EXPECT_EQ(cube.apply(0.0f, 8.0f, 0.5f), 1.0f);
}

TEST(Interpolation, powOutDispatchesThroughTheBase)
{
    const Interpolation::PowOut out(2);
    const Interpolation::Pow& asPow = out;
    const Interpolation& asCurve = out;
    // Plain squaring would give 0.25 here, so 0.75 proves that the override runs even through a
    // Pow reference.
    EXPECT_EQ(asPow.apply(0.5f), 0.75f);
    EXPECT_EQ(asCurve.apply(0.0f, 4.0f, 0.5f), 3.0f);
}

} // namespace
