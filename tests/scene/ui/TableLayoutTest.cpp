/*
 * Checks the sizes and positions that a table gives its columns, rows and actors, with numbers
 * small enough to work out by hand and no stage involved. The tests add cells, read measured sizes
 * straight from the getters, then call setSize and validate and read back what placing did.
 * Validate lays out only a table marked as stale, so a test that changes a cell at an unchanged
 * size calls invalidate first. Where one rule has several outcomes, a struct of inputs and
 * expected values drives a parameterised test.
 */
#include "scene/ui/Table.hpp"
#include "scene/ui/TableTestWidgets.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "utils/Align.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::SizedWidget;

// Two cells in one row: minimum widths 10 and 20, preferred 30 and 20.
struct TwoCells
{
    TwoCells()
    {
        // No row() comes between the two adds, so both cells land in row 0, in columns 0 and 1.
        table.add(&a);
        table.add(&b);
    }

    // The arguments are minimum width and height, then preferred width and height. Here the width
    // can grow by 20, while the equal widths of b leave it nothing to grow by.
    SizedWidget a{10.0f, 10.0f, 30.0f, 10.0f};
    SizedWidget b{20.0f, 10.0f, 20.0f, 10.0f};
    Table table;
};

struct WidthCase
{
    // Becomes part of the generated test name, so within a suite it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    float width;
    float column0;
    float column1;
    // Also the left edge of the whole block, because in these cases the first actor is exactly as
    // wide as its column.
    float actorAX;
    float actorAWidth;
};

class TableWidths : public ::testing::TestWithParam<WidthCase>
{
};

// Space above the minimum of 30 goes to each column by its share of the total growth from minimum
// to preferred. At width 40 the spare 10 is split 20 to 0, so the first column becomes 20 and the
// second stays at 20.
TEST_P(TableWidths, columnsGrowInProportionToWhatTheyCanGrow)
{
    const WidthCase& c = GetParam();
    TwoCells two;
    EXPECT_EQ(two.table.getMinWidth(), 30.0f);
    EXPECT_EQ(two.table.getPrefWidth(), 50.0f);
    two.table.setSize(c.width, 10.0f);
    two.table.validate();
    EXPECT_EQ(two.table.getColumnWidth(0), c.column0);
    EXPECT_EQ(two.table.getColumnWidth(1), c.column1);
    EXPECT_EQ(two.a.getX(), c.actorAX);
    EXPECT_EQ(two.a.getWidth(), c.actorAWidth);
    EXPECT_EQ(two.b.getX(), c.actorAX + c.column0);
}

// Neither column expands, so growth stops at the preferred 50 and the rest becomes margin: (100 -
// 50) / 2 = 25. The same formula gives (20 - 30) / 2 = -5 when the table is too narrow, since
// columns do not shrink below their minimums.
INSTANTIATE_TEST_SUITE_P(WorkedNumbers, TableWidths,
                         ::testing::Values(WidthCase{"atMinimum", 30.0f, 10.0f, 20.0f, 0.0f, 10.0f},
                                           // Only the first column can grow: it takes all 10 units.
                                           WidthCase{"between", 40.0f, 20.0f, 20.0f, 0.0f, 20.0f},
                                           // The 50-unit block is centred.
                                           WidthCase{"wide", 100.0f, 30.0f, 20.0f, 25.0f, 30.0f},
                                           // Below the minimum the block overflows on both sides.
                                           WidthCase{"narrow", 20.0f, 10.0f, 20.0f, -5.0f, 10.0f}),
                         [](const ::testing::TestParamInfo<WidthCase>& param)
                         { return std::string(param.param.name); });

TEST(TableLayout, anExpandingColumnTakesTheRestAndFillDecidesTheActorsWidth)
{
    TwoCells two;
    two.table.getCells().items[0]->expandX();
    two.table.setSize(100.0f, 10.0f);
    two.table.validate();
    // The other column keeps its 20, so this one takes 100 - 20 = 80. Without fill the actor stays
    // at its preferred 30 and is centred: (80 - 30) / 2 = 25.
    EXPECT_EQ(two.table.getColumnWidth(0), 80.0f);
    EXPECT_EQ(two.a.getWidth(), 30.0f);
    EXPECT_EQ(two.a.getX(), 25.0f);

    two.table.getCells().items[0]->fillX();
    // The size stays at 100, so the test marks the table stale itself; otherwise validate could
    // keep the earlier placement.
    two.table.invalidate();
    two.table.validate();
    EXPECT_EQ(two.a.getWidth(), 80.0f);
    EXPECT_EQ(two.a.getX(), 0.0f);
    EXPECT_EQ(two.b.getX(), 80.0f);
}

TEST(TableLayout, extraWidthIsSharedByWeight)
{
    Table table;
    SizedWidget widgets[3];
    const int32_t weights[] = {1, 1, 2};
    for (int32_t i = 0; i < 3; ++i)
    {
        // The weight is written straight to the field to get a value of 2. The fixed size gives
        // each column a base of 10.
        table.add(&widgets[i]).size(10.0f).expandX_ = weights[i];
    }
    table.setSize(130.0f, 10.0f);
    table.validate();
    // The base widths use 30 of 130, and the remaining 100 is split 1:1:2 into 25, 25 and 50.
    EXPECT_EQ(table.getColumnWidth(0), 35.0f);
    EXPECT_EQ(table.getColumnWidth(1), 35.0f);
    EXPECT_EQ(table.getColumnWidth(2), 60.0f);

    // Thirds do not add up in floats: the last expanding column takes the remainder.
    table.getCells().items[2]->expandX_ = 1;
    // The new width also triggers the next layout, so no explicit invalidate is needed after the
    // weight change.
    table.setSize(131.0f, 10.0f);
    table.validate();
    // The spare 101 is split three ways and is not exact in floats, so these checks allow rounding
    // error, unlike the exact comparisons above.
    EXPECT_FLOAT_EQ(table.getColumnWidth(0), 10.0f + 101.0f / 3.0f);
    EXPECT_FLOAT_EQ(table.getColumnWidth(0) + table.getColumnWidth(1) + table.getColumnWidth(2), 131.0f);
}

struct SpanCase
{
    const char* name;
    int32_t weight0;
    int32_t weight1;
    float min0;
    float min1;
};

class TableSpan : public ::testing::TestWithParam<SpanCase>
{
};

// The spanning cell needs 100 but its columns offer 60, so the missing 40 is handed out. With no
// weights each column gets 20, giving 50 and 50; weights 1 and 3 give 10 and 30, hence 40 and 60.
TEST_P(TableSpan, aSpanningCellRaisesItsColumnsMinimums)
{
    const SpanCase& c = GetParam();
    Table table;
    table.add().minWidth(30.0f).prefWidth = Value::Fixed::valueOf(30.0f);
    table.getCells().items[0]->expandX_ = c.weight0;
    table.add().minWidth(30.0f).prefWidth = Value::Fixed::valueOf(30.0f);
    table.getCells().items[1]->expandX_ = c.weight1;
    table.row();
    table.add().colspan(2).minWidth(100.0f);
    // Nothing has been sized or validated here: the getter measures the cells when asked.
    EXPECT_EQ(table.getColumnMinWidth(0), c.min0);
    EXPECT_EQ(table.getColumnMinWidth(1), c.min1);
    EXPECT_EQ(table.getMinWidth(), 100.0f);
}

INSTANTIATE_TEST_SUITE_P(WorkedNumbers, TableSpan,
                         ::testing::Values(SpanCase{"evenly", 0, 0, 50.0f, 50.0f},
                                           SpanCase{"byWeight", 1, 3, 40.0f, 60.0f}),
                         [](const ::testing::TestParamInfo<SpanCase>& param)
                         { return std::string(param.param.name); });

// The two columns use 60 of 200, leaving 140. If neither expands by itself, the spanning cell
// makes both expand and each gets 70, reaching 100. If the second already expands, it takes all
// 140 and reaches 170, while the first stays at 30.
TEST(TableLayout, aSpanningExpandingCellMakesItsColumnsExpandUnlessOneAlreadyDoes)
{
    for (const bool secondExpands : {false, true})
    {
        SCOPED_TRACE(secondExpands ? "second column expands" : "no column expands");
        Table table;
        table.add().width(30.0f);
        Cell& second = table.add().width(30.0f);
        if (secondExpands)
        {
            second.expandX();
        }
        table.row();
        table.add().colspan(2).expandX();
        table.setSize(200.0f, 10.0f);
        table.validate();
        EXPECT_EQ(table.getColumnWidth(0), secondExpands ? 30.0f : 100.0f);
        EXPECT_EQ(table.getColumnWidth(1), secondExpands ? 170.0f : 100.0f);
    }
}

struct GapCase
{
    const char* name;
    float leftCellRightSpace;
    float rightCellLeftSpace;
    float gap;
};

class TableGap : public ::testing::TestWithParam<GapCase>
{
};

TEST_P(TableGap, neighboursShareTheLargerOfTheirFacingSpaces)
{
    const GapCase& c = GetParam();
    Table table;
    // Spaces on the outer edges never count.
    table.add().size(10.0f).space(4.0f, 4.0f, 4.0f, c.leftCellRightSpace);
    // The second argument is the left space and the fourth the right, so the facing sides are the
    // fourth of the first cell and the second of this one. The outer 6 must not show up in the
    // preferred width.
    table.add().size(10.0f).space(4.0f, c.rightCellLeftSpace, 4.0f, 6.0f);
    EXPECT_EQ(table.getPrefWidth(), 20.0f + c.gap);
    EXPECT_EQ(table.getPrefHeight(), 10.0f);
    table.setSize(table.getPrefWidth(), 10.0f);
    table.validate();
    const Cell& left = *table.getCells().items[0];
    const Cell& right = *table.getCells().items[1];
    EXPECT_EQ(left.computedPadLeft, 0.0f);
    EXPECT_EQ(right.computedPadRight, 0.0f);
    // These cells hold no actor, yet placing still fills in their actorX and actorWidth, so the
    // gap can be read from the cells.
    EXPECT_EQ(right.actorX - (left.actorX + left.actorWidth), c.gap);
}

INSTANTIATE_TEST_SUITE_P(WorkedNumbers, TableGap,
                         ::testing::Values(GapCase{"leftSpaceWins", 5.0f, 8.0f, 8.0f},
                                           GapCase{"rightSpaceWins", 5.0f, 3.0f, 5.0f}),
                         [](const ::testing::TestParamInfo<GapCase>& param)
                         { return std::string(param.param.name); });

// Facing spaces are not added together: 10 + max(5, 8) + 10 = 28. Once the top space drops to 2,
// the bottom space of 5 wins and the total is 25.
TEST(TableLayout, rowsShareTheLargerOfTheBottomAndTopSpaces)
{
    Table table;
    table.add().size(10.0f).spaceBottom(5.0f);
    table.row();
    table.add().size(10.0f).spaceTop(8.0f).spaceBottom(9.0f);
    EXPECT_EQ(table.getPrefHeight(), 28.0f) << "8 between the rows, nothing below the last";
    table.getCells().items[1]->spaceTop(2.0f);
    table.invalidate();
    EXPECT_EQ(table.getPrefHeight(), 25.0f);
}

struct RoundCase
{
    const char* name;
    bool round;
    float columnMin;
};

class TableRound : public ::testing::TestWithParam<RoundCase>
{
};

// With rounding on, 10.2 is taken up to 11 while measuring, and the centred position 4.5 is taken
// down to 4. With it off, the width stays at 10.2 and the position is (20 - 10.2) / 2 = 4.9.
TEST_P(TableRound, roundingTakesSizesUpAndPositionsDown)
{
    Table table;
    table.setRound(GetParam().round);
    SizedWidget a(10.2f, 10.0f, 10.2f, 10.0f);
    table.add(&a);
    EXPECT_EQ(table.getColumnMinWidth(0), GetParam().columnMin);
    table.setSize(20.0f, 10.0f);
    table.validate();
    if (GetParam().round)
    {
        EXPECT_EQ(a.getWidth(), 11.0f);
        EXPECT_EQ(a.getX(), 4.0f) << "(20 - 11) / 2 taken down";
    }
    else
    {
        EXPECT_FLOAT_EQ(a.getWidth(), 10.2f);
        EXPECT_FLOAT_EQ(a.getX(), 4.9f);
    }
}

INSTANTIATE_TEST_SUITE_P(WorkedNumbers, TableRound,
                         ::testing::Values(RoundCase{"on", true, 11.0f}, RoundCase{"off", false, 10.2f}),
                         [](const ::testing::TestParamInfo<RoundCase>& param)
                         { return std::string(param.param.name); });

TEST(TableLayout, aMaximumBelowTheMinimumCapsThePreferredSizeOnly)
{
    Table table;
    // The fifth argument is the maximum width, set below the minimum of 20 on purpose.
    SizedWidget a(20.0f, 10.0f, 30.0f, 10.0f, 15.0f);
    table.add(&a);
    EXPECT_EQ(table.getColumnPrefWidth(0), 15.0f);
    EXPECT_EQ(table.getColumnMinWidth(0), 20.0f);
    // The table never prefers less than its minimum, so the answer is the larger of 20 and the
    // capped 15. When placed, the actor still gets only 15.
    EXPECT_EQ(table.getPrefWidth(), 20.0f);
    table.setSize(20.0f, 10.0f);
    table.validate();
    EXPECT_EQ(a.getWidth(), 15.0f);
}

TEST(TableLayout, columnWidthsAreZeroAfterMeasuringUntilPlaced)
{
    TwoCells two;
    two.table.row();
    EXPECT_EQ(two.table.getColumnWidth(0), 0.0f) << "never measured";
    two.table.setSize(100.0f, 10.0f);
    two.table.validate();
    EXPECT_EQ(two.table.getColumnWidth(0), 30.0f);
    two.table.invalidate();
    // Called for its side effect: measuring again resets the widths and heights left by the last
    // placement, and they stay zero until the next layout.
    two.table.getPrefWidth();
    EXPECT_EQ(two.table.getColumnWidth(0), 0.0f);
    EXPECT_EQ(two.table.getRowHeight(0), 0.0f);
}

struct AlignCase
{
    const char* name;
    int32_t tableAlign;
    int32_t cellAlign;
    float actorX;
    float actorY;
};

class TableAlign : public ::testing::TestWithParam<AlignCase>
{
};

// The table's alignment moves the 30-wide cell inside the padded area, and the cell's alignment
// moves the actor within its 20 spare units. For bottomRight the cell starts at 100 - 5 - 30 = 65
// and centring adds 10, giving 75. The cell is only as tall as the actor, so y depends on the
// table's alignment alone.
TEST_P(TableAlign, placesTheBlockAndTheActor)
{
    const AlignCase& c = GetParam();
    Table table;
    table.pad(5.0f).align(c.tableAlign);
    SizedWidget a(10.0f, 10.0f, 10.0f, 10.0f);
    // A 30-wide cell holding a 10-wide actor.
    table.add(&a).minWidth(30.0f).align(c.cellAlign);
    table.getCells().items[0]->prefWidth = Value::Fixed::valueOf(30.0f);
    // The maximum caps the actor at 10 but does not lower the minimum, which keeps the column at
    // 30.
    table.getCells().items[0]->maxWidth = Value::Fixed::valueOf(10.0f);
    table.setSize(100.0f, 100.0f);
    table.validate();
    EXPECT_EQ(a.getX(), c.actorX);
    EXPECT_EQ(a.getY(), c.actorY);
}

INSTANTIATE_TEST_SUITE_P(Bits, TableAlign,
                         ::testing::Values(AlignCase{"topLeft", Align::topLeft, Align::center, 15.0f, 85.0f},
                                           AlignCase{"bottomRight", Align::bottomRight, Align::center, 75.0f,
                                                     5.0f},
                                           // Right wins for the table, left for the cell.
                                           AlignCase{"bothSides", Align::left | Align::right | Align::top,
                                                     Align::left | Align::right, 65.0f, 85.0f},
                                           AlignCase{"centred", Align::center, Align::right, 55.0f, 45.0f}),
                         [](const ::testing::TestParamInfo<AlignCase>& param)
                         { return std::string(param.param.name); });

TEST(TableLayout, anEmptyTableWithABackgroundPrefersTheBackgroundsMinimum)
{
    Table table;
    BaseDrawable background;
    background.setMinSize(40.0f, 30.0f);
    background.setLeftWidth(3.0f);
    background.setRightWidth(4.0f);
    table.setBackground(&background);
    EXPECT_EQ(table.getPrefWidth(), 40.0f);
    EXPECT_EQ(table.getPrefHeight(), 30.0f);
    // With no cells the minimum is just the padding, taken from the background's side widths: 3 +
    // 4.
    EXPECT_EQ(table.getMinWidth(), 7.0f);
    // Explicit padding replaces the background's side widths, and 25 + 25 exceeds the background's
    // minimum of 40.
    table.pad(25.0f);
    EXPECT_EQ(table.getPrefWidth(), 50.0f) << "the padding when larger";
}

TEST(TableLayout, rowLookupWalksThePlacedCells)
{
    Table table;
    table.add().size(10.0f);
    table.add().size(10.0f);
    table.row();
    table.add().size(10.0f);
    table.setSize(20.0f, 20.0f);
    table.validate();
    // Rows count from the top while y grows upward, so row 0 covers the upper half. A y of 0 lies
    // on the bottom edge of the last row, not above it, and finds no row.
    EXPECT_EQ(table.getRow(15.0f), 0);
    EXPECT_EQ(table.getRow(5.0f), 1);
    EXPECT_EQ(table.getRow(0.0f), -1);
    Table empty;
    EXPECT_EQ(empty.getRow(5.0f), -1);
}

TEST(TableLayout, nestedTablesAreMeasuredAndLaidOutWithTheirParent)
{
    Table outer;
    Table inner;
    SizedWidget leaf(0.0f, 0.0f, 12.0f, 8.0f);
    inner.add(&leaf).pad(2.0f);
    outer.add(&inner).grow();
    outer.add().size(10.0f);
    // The leaf's 12 plus 2 of padding on each side makes the inner table 16 wide, and the second
    // cell adds 10.
    EXPECT_EQ(outer.getPrefWidth(), 26.0f);
    EXPECT_EQ(outer.getPrefHeight(), 12.0f);
    outer.setSize(100.0f, 50.0f);
    outer.validate();
    EXPECT_EQ(inner.getWidth(), 90.0f);
    EXPECT_EQ(inner.getHeight(), 50.0f);
    // Validating the outer table also laid out the inner one, so the leaf's position can be read
    // without another call.
    EXPECT_FALSE(inner.needsLayout());
    EXPECT_EQ(leaf.getX(), 39.0f) << "centred in the inner table: (90 - 12) / 2";
    EXPECT_EQ(leaf.getY(), 21.0f);
}

// Appends its name to a shared log at each layout.
class LoggingGroup : public WidgetGroup
{
public:
    // Keeps a reference to the log, so the vector must outlive the group.
    LoggingGroup(std::vector<char>& log_, char name_) : log(log_), name(name_) {}
    void layout() override { log.push_back(name); }

    std::vector<char>& log;
    char name;
};

TEST(TableLayout, placingValidatesEveryLayoutChildInChildOrderAfterReordering)
{
    std::vector<char> log;
    Table table;
    LoggingGroup inCell(log, 'c');
    LoggingGroup loose(log, 'l');
    Actor plain;
    table.add(&inCell);
    table.addActor(&plain);
    table.addActor(&loose);
    table.setSize(50.0f, 50.0f);
    table.validate();
    EXPECT_EQ(log, (std::vector<char>{'c', 'l'})) << "children in no cell are validated too";

    // Swapping reorders the children without a membership change.
    table.swapActor(&inCell, &loose);
    // A group that is still valid would log nothing, so both are marked along with the table. The
    // log is cleared last, so it holds only what the next validate adds.
    inCell.invalidate();
    loose.invalidate();
    table.invalidate();
    log.clear();
    table.validate();
    EXPECT_EQ(log, (std::vector<char>{'l', 'c'}));

    // The child order is now loose, inCell, plain. Only inCell is marked afterwards, so it alone
    // logs although loose comes before it.
    table.swapActor(&plain, &inCell);
    inCell.invalidate();
    table.invalidate();
    log.clear();
    table.validate();
    EXPECT_EQ(log, (std::vector<char>{'c'}));
}

TEST(TableLayout, anEmptyCellAddedAfterMeasuringIsMeasuredBeforePlacing)
{
    Table table;
    table.add().size(10.0f);
    table.setSize(40.0f, 10.0f);
    table.validate();
    table.add().size(10.0f);
    // A direct placing pass: the new cell marks nothing, yet must not read past the arrays.
    table.layout();
    EXPECT_EQ(table.getColumns(), 2);
    // Two columns of 10 form a block of 20, centred in 40 from x = 10, so the second cell starts
    // at 20.
    EXPECT_EQ(table.getCells().items[1]->actorX, 20.0f);
}

} // namespace
} // namespace zid
