// HorizontalGroup: measuring and placing a row, wrapping into rows, alignment and its
// tie-breaks, fill and the child's limits, rounding, order, and lazy measuring.

#include "scene/ui/HorizontalGroup.hpp"

#include "scene/ui/LayoutTestSupport.hpp"
#include "utils/Align.hpp"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using uitest::CountingGroup;
using uitest::SizedWidget;

// A group of fixed-size children; the children live as long as the fixture.
class Row
{
public:
    // The fixture owns the widgets and the group receives plain pointers to them. The order of the
    // list becomes the child order, so index i in the children, in xs() and in ys() means the same
    // widget.
    explicit Row(std::initializer_list<float> widths, float height = 10)
    {
        for (float w : widths)
        {
            children.push_back(std::make_unique<SizedWidget>(w, height));
            group.addActor(children.back().get());
        }
    }
    // Positions are listed in the order the children were added, not from left to right. A
    // reversed group therefore gives falling numbers here.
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

    // Declared before the group, so the group is destroyed first, while the widgets it points to
    // still exist.
    std::vector<std::unique_ptr<SizedWidget>> children;
    HorizontalGroup group;
};

TEST(HorizontalGroup, anEmptyGroupMeasuresItsPaddingRoundedUp)
{
    // The padding goes in as top, left, bottom, right. The height is 1.2 + 0.1 = 1.3, raised to 2.
    // Without wrapping the width is 2.5 + 3 = 5.5, raised to 6.
    for (bool wrap : {false, true})
    {
        HorizontalGroup group;
        group.wrap(wrap).pad(1.2f, 2.5f, 0.1f, 3);
        EXPECT_EQ(group.getPrefHeight(), 2.0f);
        if (wrap)
        {
            // A wrapping group asks for no width, not even for its padding, because it breaks its
            // rows to the width it is given. With no children it still counts one row.
            EXPECT_EQ(group.getPrefWidth(), 0.0f);
            EXPECT_EQ(group.getRows(), 1);
        }
        else
        {
            EXPECT_EQ(group.getPrefWidth(), 6.0f);
        }
    }
}

struct PlaceCase
{
    const char* name;
    float groupWidth;
    int32_t align;
    std::vector<float> xs;
};

class HorizontalPlacing : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P(HorizontalPlacing, placesTheRowByItsAlignment)
{
    // The row measures 10 + 5 + 20 + 5 + 30 = 70, and a case differs from that by its group width.
    // The preferred width is read before any size is set, so it depends on the children and the
    // spacing alone.
    const PlaceCase& c = GetParam();
    Row row{10, 20, 30};
    row.group.space(5).align(c.align);
    EXPECT_EQ(row.group.getPrefWidth(), 70.0f);
    row.group.setSize(c.groupWidth, 10);
    row.group.validate();
    EXPECT_EQ(row.xs(), c.xs);
    EXPECT_EQ(row.children[2]->getWidth(), 30.0f); // widths are never changed
}

// Right alignment in 100 starts at 100 - 70 = 30, and centring starts at (100 - 70) / 2 = 15. In a
// group 60 wide the row is not squeezed: aligned left it runs on to 70, and centred it starts at
// (60 - 70) / 2 = -5. An alignment of 0 has neither the left nor the right bit, which means
// centred.
INSTANTIATE_TEST_SUITE_P(
    HorizontalGroup, HorizontalPlacing,
    ::testing::Values(PlaceCase{"left", 100, Align::left, {0, 15, 40}},
                      PlaceCase{"leftPastTheRightEdge", 60, Align::left, {0, 15, 40}},
                      PlaceCase{"right", 100, Align::right, {30, 45, 70}},
                      PlaceCase{"rightWinsOverLeft", 100, Align::left | Align::right, {30, 45, 70}},
                      PlaceCase{"centred", 100, Align::center, {15, 30, 55}},
                      PlaceCase{"centredOverflowingBothSides", 60, 0, {-5, 10, 35}}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return param.param.name; });

// align places the row in the group and rowAlign places a child in the row. The tie-breaks differ:
// bottom beats top for the row, top beats bottom for the children. A top row starts at 100 - 20 =
// 80, and the lower child centred in it sits at 80 + (20 - 10) / 2 = 85. Expanded, the row is 100
// high, so that child is centred at (100 - 10) / 2 = 45.
TEST(HorizontalGroup, verticalPlacementOfTheRowAndOfEachChild)
{
    struct Case
    {
        const char* name;
        int32_t align;
        int32_t rowAlign;
        bool expand;
        std::vector<float> ys;
    };
    // Children 10 and 20 high in a group 100 high: the row is 20 high unless expanded.
    for (const Case& c :
         {Case{"topRowCentredChildren", Align::top, 0, false, {85, 80}},
          Case{"bottomWinsForTheRow", Align::top | Align::bottom, 0, false, {5, 0}},
          Case{"centredRowTopChildren", 0, Align::top, false, {50, 40}},
          Case{"topWinsForTheChildren", Align::bottom, Align::top | Align::bottom, false, {10, 0}},
          Case{"expandedRowBottomChildren", 0, Align::bottom, true, {0, 0}},
          Case{"expandedRowCentredChildren", 0, 0, true, {45, 40}}})
    {
        SCOPED_TRACE(c.name);
        Row row{10, 10};
        // Changed before the group has measured anything, so the first measuring already sees a
        // row 20 high.
        row.children[1]->prefHeight = 20;
        row.group.align(c.align).rowAlign(c.rowAlign).expand(c.expand);
        row.group.setSize(100, 100);
        row.group.validate();
        EXPECT_EQ(row.ys(), c.ys);
    }
}

// The tallest child makes the row 40 high, and half of that offers 20 to a child. The limits then
// correct it: a minimum of 25 raises it, a maximum of 15 lowers it. The plain actor has no limits
// and takes 20 in place of its own 3.
TEST(HorizontalGroup, fillUsesTheRowHeightWithinTheChildLimits)
{
    SizedWidget withMin(10, 10);
    withMin.minHeight = 25;
    SizedWidget withMax(10, 10);
    withMax.maxHeight = 15;
    Actor plain;
    plain.setSize(10, 3);
    SizedWidget tall(10, 40);
    HorizontalGroup group;
    group.fill(0.5f);
    // The casts give the braced list one element type. Without them the loop could not deduce what
    // it runs over.
    for (Actor* child :
         {static_cast<Actor*>(&withMin), static_cast<Actor*>(&withMax), &plain, static_cast<Actor*>(&tall)})
    {
        group.addActor(child);
    }
    group.setSize(100, 40);
    group.validate();
    EXPECT_EQ(withMin.getHeight(), 25.0f);
    EXPECT_EQ(withMax.getHeight(), 15.0f);
    EXPECT_EQ(plain.getHeight(), 20.0f);
    EXPECT_EQ(tall.getHeight(), 40.0f); // its minimum, its preferred height
}

TEST(HorizontalGroup, roundingFloorsPositionsAndRaisesSizesFromUnroundedSums)
{
    Row row{10.7f, 20.2f, 5};
    row.group.left().space(0);
    row.group.setSize(100, 10);
    row.group.validate();
    EXPECT_EQ(row.xs(), (std::vector<float>{0, 10, 30}));
    EXPECT_EQ(row.children[1]->getWidth(), 21.0f);
    EXPECT_EQ(row.group.getPrefWidth(), 36.0f);

    row.group.setRound(false);
    // The earlier layout is still valid at this point, so the group has to be marked before
    // validate() works the places out again.
    row.group.invalidate();
    row.group.validate();
    EXPECT_FLOAT_EQ(row.children[2]->getX(), 30.9f);
    EXPECT_FLOAT_EQ(row.group.getPrefWidth(), 35.9f);
}

// The last child starts at 0, the middle one follows at 30 and the first one at 30 + 20 = 50. The
// child list itself keeps its order.
TEST(HorizontalGroup, reverseTakesTheLastChildFirst)
{
    Row row{10, 20, 30};
    row.group.reverse();
    row.group.setSize(100, 10);
    row.group.validate();
    EXPECT_EQ(row.xs(), (std::vector<float>{50, 30, 0}));
}

// Changing the spacing marks nothing. The second validate() has no work to do, and the preferred
// width stays at the cached 10 + 20 = 30. After the explicit mark the second child moves to 10 + 5
// = 15.
TEST(HorizontalGroup, settingsWaitForAnInvalidation)
{
    Row row{10, 20};
    row.group.setSize(100, 10);
    row.group.validate();
    row.group.space(5);
    row.group.validate();
    EXPECT_EQ(row.children[1]->getX(), 10.0f);
    EXPECT_EQ(row.group.getPrefWidth(), 30.0f);
    row.group.invalidate();
    row.group.validate();
    EXPECT_EQ(row.children[1]->getX(), 15.0f);
}

// Positions are in child order, and rows and prefHeight describe the whole wrapped block.
struct WrapCase
{
    const char* name;
    std::vector<float> widths;
    std::vector<float> xs;
    std::vector<float> ys;
    int32_t rows;
    float prefHeight;
};

class HorizontalWrapping : public ::testing::TestWithParam<WrapCase>
{
};

// Children 10 high in a group 40 wide (the limit) and 100 high, space 5, wrap space 2.
TEST_P(HorizontalWrapping, breaksTheChildrenIntoRowsThatFitTheWidth)
{
    const WrapCase& c = GetParam();
    // The widths are known only at run time, as a vector, and an initializer_list cannot be built
    // from one. The row starts empty and the loop fills it.
    Row row{std::initializer_list<float>{}};
    for (float w : c.widths)
    {
        row.children.push_back(std::make_unique<SizedWidget>(w, 10));
        // A widget's minimum otherwise follows its preferred width, and the child 60 wide could
        // then not be narrowed to 40.
        row.children.back()->minWidth = 0;
        row.group.addActor(row.children.back().get());
    }
    row.group.wrap().space(5).wrapSpace(2).top();
    // The size comes before the measuring because the preferred height of a wrapping group depends
    // on its width.
    row.group.setSize(40, 100);
    EXPECT_EQ(row.group.getPrefHeight(), c.prefHeight);
    row.group.validate();
    EXPECT_EQ(row.group.getRows(), c.rows);
    EXPECT_EQ(row.xs(), c.xs);
    EXPECT_EQ(row.ys(), c.ys);
    for (const auto& child : row.children)
    {
        EXPECT_EQ(child->getWidth(), std::min(child->prefWidth, 40.0f));
    }
}

// In the first case 20 + 5 + 15 = 40 just fits, and the 30 wide row is centred at (40 - 30) / 2 =
// 5. In the second, 30 + 5 + 10 = 45 is too wide although the children alone would fit; the block
// is as wide as its widest row, 30, so the last child sits at (30 - 10) / 2 = 10. Going down, a
// row starts 10 + 2 lower than the one before: 90, 78, 66. Three rows need 3 * 10 + 2 * 2 = 34.
INSTANTIATE_TEST_SUITE_P(HorizontalGroup, HorizontalWrapping,
                         ::testing::Values(
                             // A row may fill the limit exactly; the next row is centred in the block.
                             WrapCase{"fillsTheLimitExactly", {20, 15, 30}, {0, 25, 5}, {90, 90, 78}, 2, 22},
                             WrapCase{
                                 "overTheLimitByTheSpace", {30, 30, 10}, {0, 0, 10}, {90, 78, 66}, 3, 34},
                             // A child wider than the limit is narrowed to it and gets a row of its own.
                             WrapCase{"wideChildAlone", {10, 60, 10}, {15, 0, 15}, {90, 78, 66}, 3, 34}),
                         [](const ::testing::TestParamInfo<WrapCase>& param) { return param.param.name; });

// With the stacking reversed the first row lies on the bottom edge and the second at 10 + 2 = 12.
// The second row is 30 wide in a block of 40, so right alignment starts it at 10.
TEST(HorizontalGroup, wrappedRowsStackUpwardAndAlignInTheBlock)
{
    Row row{20, 15, 30};
    row.group.wrap().space(5).wrapSpace(2).wrapReverse().bottom().rowAlign(Align::right);
    row.group.setSize(40, 100);
    row.group.validate();
    EXPECT_EQ(row.ys(), (std::vector<float>{0, 0, 12}));
    EXPECT_EQ(row.xs(), (std::vector<float>{0, 25, 10}));
    EXPECT_EQ(row.children[1]->getWidth(), 15.0f);
}

TEST(HorizontalGroup, aWideChildKeepsItsMinimumWhenWrapping)
{
    SizedWidget wide(60, 10);
    // The limit of 40 would narrow the child, but its minimum wins, and it sticks out of the group
    // by 10.
    wide.minWidth = 50;
    HorizontalGroup group;
    group.wrap().addActor(&wide);
    group.setSize(40, 100);
    group.validate();
    EXPECT_EQ(wide.getWidth(), 50.0f);
}

// The height of a wrapping group is known only once its width is, after the parent may have been
// laid out. So its layout compares the new preferred height with the last one and marks the
// ancestors when they differ.
TEST(HorizontalGroup, aWrappingGroupMarksItsAncestryWhenItsHeightChanges)
{
    CountingGroup parent;
    Row row{20, 20, 20};
    parent.addActor(&row.group);
    row.group.wrap();
    row.group.setSize(100, 10);
    parent.validate();
    row.group.validate();
    EXPECT_EQ(row.group.getPrefHeight(), 10.0f);
    EXPECT_TRUE(parent.needsLayout()); // the first wrapped layout saw a new height
    // The second round finds the height of 10 again and leaves the parent unmarked, so the marking
    // comes to rest and does not go on for ever.
    parent.validate();
    row.group.validate();
    EXPECT_FALSE(parent.needsLayout());

    // Two children need 20 + 20 = 40, more than 30, so there are three rows of 10.
    row.group.setWidth(30); // one child per row now
    EXPECT_EQ(row.group.getPrefHeight(), 30.0f);
    row.group.validate();
    EXPECT_TRUE(parent.needsLayout());
    EXPECT_EQ(row.group.getPrefWidth(), 0.0f);
}

} // namespace
} // namespace zid
