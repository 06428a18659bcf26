/*
 * Checks a 2D affine transform: how it is built from translation, rotation and scale, how it
 * prints, and how it composes with others. The helper apply pushes a point through the matrix, so
 * a wrong composition order shows up as a wrong position, while expectRows compares the six fields
 * one by one. Results are compared exactly; the turned cases allow this because a quarter turn
 * yields a sine and cosine of exactly 0, 1 or -1.
 */
#include "math/Affine2.hpp"

#include "math/MathUtils.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace
{

using zid::Affine2;
using zid::MathUtils;

struct Point
{
    float x;
    float y;
};

// Treats the point as the column (x, y, 1), so m02 and m12 are added unscaled and the fixed third
// row needs no computing.
Point apply(const Affine2& t, float x, float y)
{
    return {t.m00 * x + t.m01 * y + t.m02, t.m10 * x + t.m11 * y + t.m12};
}

void expectRows(const Affine2& t, float m00, float m01, float m02, float m10, float m11, float m12)
{
    EXPECT_EQ(t.m00, m00);
    EXPECT_EQ(t.m01, m01);
    EXPECT_EQ(t.m02, m02);
    EXPECT_EQ(t.m10, m10);
    EXPECT_EQ(t.m11, m11);
    EXPECT_EQ(t.m12, m12);
}

TEST(Affine2, startsAsIdentityAndPrintsThreeRows)
{
    const Affine2 t;
    expectRows(t, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(t.toString(), u"[1.0|0.0|0.0]\n[0.0|1.0|0.0]\n[0.0|0.0|1.0]");
    Affine2 u;
    u.setToTrnRotScl(-3, 0.5f, 0, 2, 1);
    EXPECT_EQ(u.toString(), u"[2.0|0.0|-3.0]\n[0.0|1.0|0.5]\n[0.0|0.0|1.0]");
}

TEST(Affine2, trnRotSclWithoutRotation)
{
    Affine2 t;
    // A leftover value that setToTrnRotScl must overwrite with 0 even when there is no rotation.
    t.m01 = 9;
    EXPECT_EQ(&t.setToTrnRotScl(10, 20, 0, 2, 3), &t);
    expectRows(t, 2, 0, 10, 0, 3, 20);
}

TEST(Affine2, trnRotSclQuarterTurnIsExact)
{
    Affine2 t;
    t.setToTrnRotScl(0, 0, 90, 1, 1);
    expectRows(t, 0, -1, 0, 1, 0, 0);
    // Counter-clockwise with y up: the x axis turns into the y axis.
    const Point p = apply(t, 1, 0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 1.0f);
}

TEST(Affine2, trnRotSclReadsTheSineTable)
{
    Affine2 t;
    t.setToTrnRotScl(0, 0, 45, 2, 3);
    EXPECT_EQ(t.m10, MathUtils::sinDeg(45) * 2);
    EXPECT_EQ(t.m01, -MathUtils::sinDeg(45) * 3);
    EXPECT_EQ(t.m00, MathUtils::cosDeg(45) * 2);
    // The table value differs from the exact sine of 45 degrees.
    EXPECT_NEAR(t.m10 / 2, 0.70724f, 1e-5f);
    EXPECT_NE(t.m10 / 2, static_cast<float>(std::sqrt(0.5)));
}

TEST(Affine2, translateComposesOnTheRight)
{
    Affine2 t;
    t.setToTrnRotScl(5, 6, 90, 2, 2);
    // The offset grows by the linear part times (1, 0): 5 + 0 = 5 and 6 + 2 = 8.
    t.translate(1, 0);
    // Local x is turned to world y and scaled by 2.
    expectRows(t, 0, -2, 5, 2, 0, 8);
}

TEST(Affine2, preMulComposesOnTheLeft)
{
    Affine2 shift;
    shift.m02 = 5;
    Affine2 t;
    t.setToTrnRotScl(1, 2, 0, 2, 3);
    t.m01 = 0.5f;
    EXPECT_EQ(&t.preMul(shift), &t);
    expectRows(t, 2, 0.5f, 6, 0, 3, 2);

    // scale x (then) shift: other x this means this is applied first.
    Affine2 scale;
    scale.setToTrnRotScl(0, 0, 0, 2, 2);
    Affine2 onlyShift;
    onlyShift.m02 = 5;
    Affine2 shiftThenScale = onlyShift;
    shiftThenScale.preMul(scale);
    // Shifted first, then scaled: (1 + 5) * 2 = 12.
    EXPECT_EQ(apply(shiftThenScale, 1, 0).x, 12.0f);
    Affine2 scaleThenShift = scale;
    scaleThenShift.preMul(onlyShift);
    // Scaled first, then shifted: 1 * 2 + 5 = 7.
    EXPECT_EQ(apply(scaleThenShift, 1, 0).x, 7.0f);
}

TEST(Affine2, groupTransformTurnsAboutItsOrigin)
{
    // A group at (100, 50) with origin (10, 0), turned a quarter: its origin stays in place.
    const float x = 100, y = 50, originX = 10, originY = 0;
    Affine2 local;
    local.setToTrnRotScl(x + originX, y + originY, 90, 1, 1).translate(-originX, -originY);
    const Point origin = apply(local, originX, originY);
    EXPECT_EQ(origin.x, x + originX);
    EXPECT_EQ(origin.y, y + originY);
    // (0, 0) moves to (-10, 0), turns to (0, -10), then lands at (110, 50 - 10).
    const Point corner = apply(local, 0, 0);
    EXPECT_EQ(corner.x, 110.0f);
    EXPECT_EQ(corner.y, 40.0f);

    Affine2 parent;
    parent.setToTrnRotScl(1000, 0, 0, 2, 2);
    local.preMul(parent);
    const Point world = apply(local, 0, 0);
    // The parent acts last: 110 * 2 + 1000 = 1220 and 40 * 2 = 80.
    EXPECT_EQ(world.x, 1220.0f);
    EXPECT_EQ(world.y, 80.0f);
}

} // namespace
