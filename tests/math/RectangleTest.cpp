/*
 * Checks a rectangle given by corner and size: its text, the containment of points, and equality
 * and hash over the bits of its four floats. The rect helper builds the values, and the
 * containment cases run as a parameterised table.
 */
#include "math/Rectangle.hpp"

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace
{

using zid::Rectangle;

Rectangle rect(float x, float y, float w, float h)
{
    Rectangle r;
    r.set(x, y, w, h);
    return r;
}

TEST(Rectangle, constructsZeroOrAsCopyAndPrints)
{
    const Rectangle zero;
    EXPECT_EQ(zero.toString(), u"[0.0,0.0,0.0,0.0]");
    const Rectangle screen = rect(0, 0, 640, 480);
    EXPECT_EQ(screen.toString(), u"[0.0,0.0,640.0,480.0]");
    const Rectangle copy(screen);
    EXPECT_EQ(copy, screen);
    EXPECT_EQ(rect(1.5f, -2, 3, 4).toString(), u"[1.5,-2.0,3.0,4.0]");
}

struct ContainsCase
{
    const char* name;
    float px;
    float py;
    bool inside;
};

class RectangleContains : public testing::TestWithParam<ContainsCase>
{
};

// The test is inclusive on both ends, so two rectangles sharing an edge both contain the points on
// it.
TEST_P(RectangleContains, countsAllFourEdgesAsInside)
{
    const ContainsCase& c = GetParam();
    EXPECT_EQ(rect(0, 0, 10, 10).contains(c.px, c.py), c.inside);
}

// A NaN coordinate makes each ordered comparison false, so such a point counts as outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectangleContains,
    testing::Values(ContainsCase{"lowerLeft", 0, 0, true}, ContainsCase{"upperRight", 10, 10, true},
                    ContainsCase{"lowerRight", 10, 0, true}, ContainsCase{"upperLeft", 0, 10, true},
                    ContainsCase{"centre", 5, 5, true}, ContainsCase{"rightOfEdge", 10.001f, 5, false},
                    ContainsCase{"belowEdge", 5, -0.001f, false},
                    ContainsCase{"aboveEdge", 5, 10.001f, false},
                    ContainsCase{"leftOfEdge", -0.001f, 5, false},
                    ContainsCase{"nanX", std::numeric_limits<float>::quiet_NaN(), 5, false},
                    ContainsCase{"nanY", 5, std::numeric_limits<float>::quiet_NaN(), false}),
    [](const testing::TestParamInfo<ContainsCase>& param) { return std::string(param.param.name); });

TEST(Rectangle, containsWithNegativeSizeIsEmpty)
{
    // The range would run from 10 up to 10 - 5 = 5, which no x satisfies; the corners are not
    // swapped.
    EXPECT_FALSE(rect(10, 10, -5, -5).contains(7, 7));
}

TEST(Rectangle, equalityUsesRawBitPatterns)
{
    // Two NaNs that differ only in their payload. Raw comparison tells them apart, and a NaN
    // equals itself here, unlike with ==.
    const float nanA = std::bit_cast<float>(0x7FC00001u);
    const float nanB = std::bit_cast<float>(0x7FC00002u);
    EXPECT_FALSE(rect(nanA, 0, 1, 1).equals(rect(nanB, 0, 1, 1)));
    EXPECT_TRUE(rect(nanA, 0, 1, 1).equals(rect(nanA, 0, 1, 1)));
    EXPECT_EQ(rect(nanA, 0, 1, 1).hashCode(), rect(nanA, 0, 1, 1).hashCode());
    EXPECT_FALSE(rect(0, 0, 1, 1).equals(rect(-0.0f, 0, 1, 1)));
    EXPECT_FALSE(rect(1, 2, 3, 4).equals(rect(1, 2, 4, 3)));
    EXPECT_TRUE(rect(1, 2, 3, 4) == rect(1, 2, 3, 4));
}

TEST(Rectangle, hashStartsWithHeight)
{
    // 31 * (31 * (31 * (31 + raw(height)) + raw(width)) + raw(x)) + raw(y), wrapping.
    const uint32_t height = 0x40800000u; // 4
    const uint32_t width = 0x40400000u;  // 3
    const uint32_t x = 0x3F800000u;      // 1
    const uint32_t y = 0x40000000u;      // 2
    // Unsigned arithmetic makes the wrap-around defined. The constants are the IEEE bit patterns
    // of 4, 3, 1 and 2, folded in that order, y last.
    const uint32_t expected = 31u * (31u * (31u * (31u + height) + width) + x) + y;
    EXPECT_EQ(rect(1, 2, 3, 4).hashCode(), static_cast<int32_t>(expected));
    EXPECT_NE(rect(1, 2, 3, 4).hashCode(), rect(2, 1, 3, 4).hashCode());
}

TEST(Rectangle, sharedScratchIsWritable)
{
    // tmp is one object shared by its users, so its content lasts only until the next writer.
    Rectangle::tmp.set(1, 2, 3, 4);
    EXPECT_EQ(Rectangle::tmp, rect(1, 2, 3, 4));
}

} // namespace
