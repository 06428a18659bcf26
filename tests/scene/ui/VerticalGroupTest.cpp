// VerticalGroup: measuring and placing a column, wrapping into columns, alignment and its
// tie-breaks, fill and the child's limits, order, and lazy measuring.

#include "scene/ui/VerticalGroup.hpp"

#include "scene/ui/LayoutTestSupport.hpp"
#include "utils/Align.hpp"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using uitest::CountingGroup;
using uitest::SizedWidget;

// A group of children of the given widths and heights; the children live as long as the fixture.
class Column
{
public:
    // The group gets raw pointers. Each child is a separate heap object, so its address stays
    // valid while the vector grows.
    explicit Column(std::initializer_list<std::pair<float, float>> sizes)
    {
        for (const auto& [w, h] : sizes)
        {
            children.push_back(std::make_unique<SizedWidget>(w, h));
            // With no minimum height a child can be cut below its preferred height, which the
            // wrapping cases rely on.
            children.back()->minHeight = 0;
            group.addActor(children.back().get());
        }
    }
    // Positions come in the order the children were added, whatever order the group lays them out
    // in.
    std::vector<float> xs() const
    {
        std::vector<float> out;
        for (const auto& child : children)
        {
            out.push_back(child->getX());
        }
        return out;
    }
    std::vector<float> ys() const
    {
        std::vector<float> out;
        for (const auto& child : children)
        {
            out.push_back(child->getY());
        }
        return out;
    }

    // Declared before the group, so the group is destroyed first, while the children it points to
    // still exist.
    std::vector<std::unique_ptr<SizedWidget>> children;
    VerticalGroup group;
};

// The padding order is top, left, bottom, right: the width is 2.5 + 3 = 5.5, rounded up to 6, and
// the height 1.2 + 0.1 = 1.3, rounded up to 2. With wrapping on, the preferred height is 0
// whatever the padding.
TEST(VerticalGroup, anEmptyGroupMeasuresItsPaddingRoundedUp)
{
    for (bool wrap : {false, true})
    {
        VerticalGroup group;
        group.wrap(wrap).pad(1.2f, 2.5f, 0.1f, 3);
        EXPECT_EQ(group.getPrefWidth(), 6.0f);
        EXPECT_EQ(group.getPrefHeight(), wrap ? 0.0f : 2.0f);
        EXPECT_EQ(group.getColumns(), 1);
    }
}

// align places the whole column in the group; columnAlign places each child within the column's
// width.
struct PlaceCase
{
    const char* name;
    int32_t align;
    int32_t columnAlign;
    std::vector<float> xs;
    std::vector<float> ys;
};

class VerticalPlacing : public ::testing::TestWithParam<PlaceCase>
{
};

// Children 10, 20 and 30 wide and as high, space 5, in a group 100 by 100.
TEST_P(VerticalPlacing, placesTheColumnAndEachChildByTheirAlignments)
{
    const PlaceCase& c = GetParam();
    Column column{{10, 10}, {20, 20}, {30, 30}};
    column.group.space(5).align(c.align).columnAlign(c.columnAlign);
    // 10 + 20 + 30 plus two spaces of 5 make 70, which leaves 30 of the group's height to
    // distribute.
    EXPECT_EQ(column.group.getPrefHeight(), 70.0f);
    EXPECT_EQ(column.group.getPrefWidth(), 30.0f);
    column.group.setSize(100, 100);
    column.group.validate();
    EXPECT_EQ(column.xs(), c.xs);
    EXPECT_EQ(column.ys(), c.ys);
}

// At the top the first child starts at 100 - 10 = 90, the next at 90 - 5 - 20 = 65, the last at 65
// - 5 - 30 = 30. Centring lowers each by half of the spare 30, bottom by all of it. The horizontal
// tie-breaks are opposite: left wins in align, right wins in columnAlign. A column at the left is
// 30 wide, so its centred children start at 10, 5 and 0.
INSTANTIATE_TEST_SUITE_P(
    VerticalGroup, VerticalPlacing,
    ::testing::Values(
        PlaceCase{"initialTopCentresHorizontally", Align::top, 0, {45, 40, 35}, {90, 65, 30}},
        PlaceCase{"topWinsOverBottom", Align::top | Align::bottom, 0, {45, 40, 35}, {90, 65, 30}},
        PlaceCase{"bottom", Align::bottom, 0, {45, 40, 35}, {60, 35, 0}},
        PlaceCase{"centred", Align::center, 0, {45, 40, 35}, {75, 50, 15}},
        PlaceCase{"leftWinsForTheColumn", Align::left | Align::right, 0, {10, 5, 0}, {75, 50, 15}},
        PlaceCase{"rightColumn", Align::topRight, 0, {80, 75, 70}, {90, 65, 30}},
        PlaceCase{
            "rightWinsForTheChildren", Align::topLeft, Align::left | Align::right, {20, 10, 0}, {90, 65, 30}},
        PlaceCase{"childrenLeft", Align::topLeft, Align::left, {0, 0, 0}, {90, 65, 30}}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return param.param.name; });

TEST(VerticalGroup, fillWithExpandTakesTheWholeWidthWithinTheChildLimits)
{
    SizedWidget plainWidget(10, 10);
    SizedWidget withMin(10, 10);
    withMin.minWidth = 250;
    SizedWidget withMax(10, 10);
    withMax.maxWidth = 120;
    VerticalGroup group;
    group.grow();
    for (SizedWidget* child : {&plainWidget, &withMin, &withMax})
    {
        child->minHeight = 0;
        group.addActor(child);
    }
    group.setSize(200, 100);
    group.validate();
    EXPECT_EQ(plainWidget.getWidth(), 200.0f);
    // The child's minimum wins over the available width, so it sticks out of the group, which is
    // only 200 wide.
    EXPECT_EQ(withMin.getWidth(), 250.0f);
    EXPECT_EQ(withMax.getWidth(), 120.0f);
    EXPECT_EQ(plainWidget.getX(), 0.0f);
}

TEST(VerticalGroup, reversePutsTheLastChildOnTop)
{
    Column column{{10, 10}, {10, 20}};
    column.group.setSize(10, 30);
    column.group.reverse().validate();
    // The first child added now lies at the bottom, at 0, and the second stands on its height of
    // 10.
    EXPECT_EQ(column.ys(), (std::vector<float>{0, 10}));
}

// Changing the spacing does not mark the layout as outdated, so the validate right after it leaves
// the children where they were. Only after invalidate does the new space count: 10 + 5 + 10 = 25.
TEST(VerticalGroup, settingsWaitForAnInvalidation)
{
    Column column{{10, 10}, {10, 10}};
    column.group.setSize(10, 20);
    column.group.validate();
    column.group.space(5).validate();
    EXPECT_EQ(column.ys(), (std::vector<float>{10, 0}));
    column.group.invalidate();
    column.group.validate();
    EXPECT_EQ(column.group.getPrefHeight(), 25.0f);
}

// Only the heights vary; columns, prefWidth and the positions are what the wrapped layout must
// produce.
struct WrapCase
{
    const char* name;
    std::vector<float> heights;
    int32_t columnAlign;
    int32_t columns;
    float prefWidth;
    std::vector<float> xs;
    std::vector<float> ys;
};

class VerticalWrapping : public ::testing::TestWithParam<WrapCase>
{
};

// Children 10 wide in a group 100 wide and 40 high (the limit), space 5, wrap space 2.
TEST_P(VerticalWrapping, breaksTheChildrenIntoColumnsThatFitTheHeight)
{
    const WrapCase& c = GetParam();
    Column column{};
    for (float h : c.heights)
    {
        column.children.push_back(std::make_unique<SizedWidget>(10, h));
        column.children.back()->minHeight = 0;
        column.group.addActor(column.children.back().get());
    }
    column.group.wrap().space(5).wrapSpace(2).columnAlign(c.columnAlign);
    // The height must be set before measuring, since it decides where columns break and so how
    // wide the group wants to be.
    column.group.setSize(100, 40);
    EXPECT_EQ(column.group.getPrefHeight(), 0.0f);
    EXPECT_EQ(column.group.getPrefWidth(), c.prefWidth);
    column.group.validate();
    EXPECT_EQ(column.group.getColumns(), c.columns);
    EXPECT_EQ(column.xs(), c.xs);
    EXPECT_EQ(column.ys(), c.ys);
    for (const auto& child : column.children)
    {
        // A child taller than the group is cut to the group's height; the others keep their
        // preferred height.
        EXPECT_EQ(child->getHeight(), std::min(child->prefHeight, 40.0f));
    }
}

// In the first case 20 + 5 + 15 = 40 just fits and 30 opens a second column. The width is 10 + 2 +
// 10 = 22, so the block starts at (100 - 22) / 2 = 39 and the next column at 39 + 12 = 51. In
// overTheLimitByTheSpace 30 and 10 would fit, but the space makes 45, hence three columns. That
// block is 30 high and sits at the top, from 10 to 40, so its child of 10 is centred at 20.
INSTANTIATE_TEST_SUITE_P(
    VerticalGroup, VerticalWrapping,
    ::testing::Values(
        // [20, 15] is exactly 40 high; the column of 30 is centred in the block.
        WrapCase{"fillsTheLimitExactly", {20, 15, 30}, 0, 2, 22, {39, 39, 51}, {20, 0, 5}},
        WrapCase{"bottomWinsInTheBlock",
                 {20, 15, 30},
                 Align::top | Align::bottom,
                 2,
                 22,
                 {39, 39, 51},
                 {20, 0, 0}},
        WrapCase{"columnsAtTheTop", {20, 15, 30}, Align::top, 2, 22, {39, 39, 51}, {20, 0, 10}},
        WrapCase{"overTheLimitByTheSpace", {30, 30, 10}, 0, 3, 34, {33, 45, 57}, {10, 10, 20}},
        // A child taller than the limit is cut to it and gets a column of its own.
        WrapCase{"tallChildAlone", {10, 60, 10}, 0, 3, 34, {33, 45, 57}, {15, 0, 15}}),
    [](const ::testing::TestParamInfo<WrapCase>& param) { return param.param.name; });

// The minimum is stronger than the limit: the preferred 60 is cut towards 40 but stops at 50.
TEST(VerticalGroup, aTallChildKeepsItsMinimumWhenWrapping)
{
    SizedWidget tall(10, 60);
    tall.minHeight = 50;
    VerticalGroup group;
    group.wrap().addActor(&tall);
    group.setSize(100, 40);
    group.validate();
    EXPECT_EQ(tall.getHeight(), 50.0f);
}

// When wrapping changes the group's width, its parent has to lay out again. Each step therefore
// validates the parent first, to clear its flag, and then the group, to see whether the flag comes
// back.
TEST(VerticalGroup, aWrappingGroupMarksItsAncestryWhenItsWidthChanges)
{
    CountingGroup parent;
    Column column{{10, 20}, {10, 20}, {10, 20}};
    parent.addActor(&column.group);
    column.group.wrap();
    column.group.setSize(100, 100);
    parent.validate();
    column.group.validate();
    // Three children of 20 make 60, which fits in 100, so one column of width 10 is enough.
    EXPECT_EQ(column.group.getPrefWidth(), 10.0f);
    EXPECT_TRUE(parent.needsLayout());
    parent.validate();
    column.group.validate();
    // The second round finds the same width as before, so the parent is left alone; otherwise the
    // two would keep invalidating each other.
    EXPECT_FALSE(parent.needsLayout());

    column.group.setHeight(30); // one child per column now
    // Two children need 40, more than the 30 available, so there are three columns of 10 with no
    // wrap space between them.
    EXPECT_EQ(column.group.getPrefWidth(), 30.0f);
    column.group.validate();
    EXPECT_TRUE(parent.needsLayout());
}

} // namespace
} // namespace zid
