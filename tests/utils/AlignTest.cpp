/*
 * Checks the six axis tests of Align against a table of stored bit values. Each row carries one
 * alignment number and the six answers it must give, and a single test body runs once per row, so
 * a new combination needs only a new row. The static_assert pins two combined values before a test
 * can run.
 */
#include "utils/Align.hpp"

#include <string>

#include <gtest/gtest.h>

namespace
{

using zid::Align;

// 12 is 8 | 4, left with bottom, and 18 is 16 | 2, right with top.
static_assert(Align::bottomLeft == 12 && Align::topRight == 18, "combined bits keep their stored values");

struct Case
{
    const char* name;
    int32_t align;
    bool left;
    bool right;
    bool top;
    bool bottom;
    // An axis is centred when neither of its two edge bits is set: 8 (left) is centred vertically
    // but not horizontally.
    bool centerHorizontal;
    bool centerVertical;
};

class AlignTests : public ::testing::TestWithParam<Case>
{
};

TEST_P(AlignTests, testsEachAxisOnItsOwnBits)
{
    const Case& c = GetParam();
    EXPECT_EQ(Align::isLeft(c.align), c.left);
    EXPECT_EQ(Align::isRight(c.align), c.right);
    EXPECT_EQ(Align::isTop(c.align), c.top);
    EXPECT_EQ(Align::isBottom(c.align), c.bottom);
    EXPECT_EQ(Align::isCenterHorizontal(c.align), c.centerHorizontal);
    EXPECT_EQ(Align::isCenterVertical(c.align), c.centerVertical);
}

INSTANTIATE_TEST_SUITE_P(
    Align, AlignTests,
    ::testing::Values(Case{"center", 1, false, false, false, false, true, true},
                      Case{"top", 2, false, false, true, false, true, false},
                      Case{"bottom", 4, false, false, false, true, true, false},
                      Case{"left", 8, true, false, false, false, false, true},
                      Case{"right", 16, false, true, false, false, false, true},
                      Case{"bottomLeft", 12, true, false, false, true, false, false},
                      Case{"topRight", 18, false, true, true, false, false, false},
                      Case{"topLeft", Align::topLeft, true, false, true, false, false, false},
                      Case{"bottomRight", Align::bottomRight, false, true, false, true, false, false},
                      // No bits at all is centred on both axes, like `center`.
                      Case{"none", 0, false, false, false, false, true, true}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
