/*
 * Checks a table widget that lays out its children in a grid of cells: where cells land, how
 * default constraints are layered, what removal and destruction leave behind, how far a change
 * spreads its layout marks, what a hit test finds and which debug outlines appear. Tests build a
 * table, drive it through its methods and then compare values, addresses and counts. Order
 * matters, because a row has to be ended, and the table measured or validated, before counts,
 * sizes and outlines are up to date. The cell and rectangle pools are static and outlive a single
 * test, so their free counts are compared as differences. Refusals and background changes run as
 * parameterised suites, where a struct of inputs and expected results feeds one test body.
 */
#include "scene/ui/Table.hpp"

#include "scene/ui/LayoutTestSupport.hpp"
#include "scene/ui/Stack.hpp"
#include "scene/ui/TableTestWidgets.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "support/StageFixture.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::SizedWidget;
using uitest::CountingGroup;

// Reaches the table's bookkeeping that has no public getter.
class ProbeTable : public Table
{
public:
    using Table::columnDefaults_;
    using Table::implicitEndRow;
    using Table::rowDefaults;
    using Table::sizeInvalid;
};

// The expected place of one cell. The column comes first, then the row, then the index in the cell
// list of the cell directly above, with -1 where nothing lies above.
struct Placement
{
    int32_t column;
    int32_t row;
    int32_t cellAbove;
};

void expectPlacement(const Table& table, std::initializer_list<Placement> expected)
{
    Table& t = const_cast<Table&>(table);
    // The size check keeps items[i] in range below. A failed ASSERT only returns from this helper,
    // so the calling test still runs on after it.
    ASSERT_EQ(t.getCells().size, static_cast<int32_t>(expected.size()));
    int32_t i = 0;
    for (const Placement& p : expected)
    {
        const Cell& cell = *t.getCells().items[i];
        EXPECT_EQ(cell.column, p.column) << "cell " << i;
        EXPECT_EQ(cell.row_, p.row) << "cell " << i;
        EXPECT_EQ(cell.cellAboveIndex, p.cellAbove) << "cell " << i;
        ++i;
    }
}

// The third cell, {0, 1, 0}, starts the second row at column 0 and has cell 0 above it.
TEST(TableGrid, cellsFlowLeftToRightAndFindTheCellAbove)
{
    Table table;
    table.add();
    table.add();
    table.row();
    table.add();
    expectPlacement(table, {{0, 0, -1}, {1, 0, -1}, {0, 1, 0}});
    // Rows are counted when they end. The second row already holds a cell, but neither row() nor a
    // measurement has closed it, so the count is still 1.
    EXPECT_EQ(table.getRows(), 1);
    EXPECT_EQ(table.getColumns(), 2);
}

TEST(TableGrid, aSpanningCellCoversTheColumnsBelowIt)
{
    Table table;
    // The span has to be set before the next add(), which works out its column from the cell
    // before it: 0 + 2 puts the second cell at column 2.
    table.add().colspan(2);
    table.add();
    table.row();
    table.add();
    table.add();
    table.add();
    // Column 1 and column 0 of the second row both sit under the spanning cell.
    expectPlacement(table, {{0, 0, -1}, {2, 0, -1}, {0, 1, 0}, {1, 1, 0}, {2, 1, 1}});
}

TEST(TableGrid, theCellAboveIsFoundAcrossAShortRow)
{
    // The rows hold 3, 1 and 3 cells, so the indexes are 0 to 2, 3 and 4 to 6. Cell 4 finds cell 3
    // right above it, while cells 5 and 6 have to look one row further up and find cells 1 and 2.
    Table table;
    table.add();
    table.add();
    table.add();
    table.row();
    table.add();
    table.row();
    table.add();
    table.add();
    table.add();
    // Columns 1 and 2 of the third row have nothing in the second row: the first row covers them.
    expectPlacement(table, {{0, 0, -1}, {1, 0, -1}, {2, 0, -1}, {0, 1, 0}, {0, 2, 3}, {1, 2, 1}, {2, 2, 2}});
    EXPECT_EQ(table.getColumns(), 3);
}

// Measuring needs a finished last row, so it ends the row itself and notes that in implicitEndRow.
// A later add() takes that ending back and carries on in the same row, whereas row() turns it into
// a real ending.
TEST(TableGrid, measuringEndsTheLastRowAndAddReopensIt)
{
    ProbeTable table;
    table.add();
    table.getPrefWidth();
    EXPECT_TRUE(table.implicitEndRow);
    EXPECT_EQ(table.getRows(), 1);

    table.add();
    EXPECT_EQ(table.getRows(), 0) << "the implicitly ended row is open again";
    expectPlacement(table, {{0, 0, -1}, {1, 0, -1}});

    // An empty cell marks nothing: measuring again needs an invalidation.
    table.invalidate();
    table.getPrefWidth();
    EXPECT_EQ(table.getRows(), 1);
    table.row();
    EXPECT_FALSE(table.implicitEndRow);
    EXPECT_EQ(table.getRows(), 1) << "row() keeps the row ended without ending it twice";
    // After an explicit row() nothing is reopened: the new cell starts row 1 at column 0, below
    // cell 0.
    table.add();
    expectPlacement(table, {{0, 0, -1}, {1, 0, -1}, {0, 1, 0}});
}

TEST(TableGrid, rowTwiceReturnsTheSameDefaultsAndAnEmptyTableOnlyReplacesThem)
{
    ProbeTable table;
    // Clears the initial layout mark, so that the next check can tell whether row() sets it.
    table.validate();
    Cell& first = table.row();
    EXPECT_FALSE(table.needsLayout()) << "row() on a table without cells marks nothing";
    EXPECT_EQ(table.rowDefaults, &first);
    table.add();
    Cell& second = table.row();
    EXPECT_NE(table.rowDefaults, nullptr);
    // With no cell added in between, a second row() hands back the defaults it already made and
    // ends nothing, which is why the row count stays at 1.
    EXPECT_EQ(&table.row(), &second);
    EXPECT_EQ(table.getRows(), 1);
    EXPECT_EQ(second.getTable(), &table);
    EXPECT_EQ(second.padTop_, nullptr) << "row defaults start with every constraint unset";
}

// The list is indexed by column. Asking for column 3 first grows it to four entries, with null
// standing for a column without defaults. Asking for column 1 later fills its slot without growing
// the list, and asking for column 3 again returns the same cell.
TEST(TableGrid, columnDefaultsOnAFreshTableFillTheGapWithAbsentEntries)
{
    ProbeTable table;
    Cell& third = table.columnDefaults(3);
    ASSERT_EQ(table.columnDefaults_.size, 4);
    EXPECT_EQ(table.columnDefaults_.items[0], nullptr);
    EXPECT_EQ(table.columnDefaults_.items[1], nullptr);
    EXPECT_EQ(table.columnDefaults_.items[2], nullptr);
    EXPECT_EQ(table.columnDefaults_.items[3], &third);
    EXPECT_EQ(&table.columnDefaults(3), &third);
    Cell& first = table.columnDefaults(1);
    EXPECT_EQ(table.columnDefaults_.size, 4);
    EXPECT_EQ(table.columnDefaults_.items[1], &first);
}

// A later layer overrides only the constraints it sets itself. For column 0 the table gives 4, the
// column replaces all four sides with 6, and the row then replaces just the left with 2, so the
// cell ends up with 6, 2, 6, 6 for top, left, bottom and right.
TEST(TableGrid, defaultsLayerFromTableToColumnToRowToCell)
{
    Table table;
    table.defaults().pad(4.0f);
    table.columnDefaults(0).pad(6.0f);
    // Called before any cell exists, row() ends nothing and just supplies the defaults for the
    // first row.
    table.row().padLeft(2.0f);
    Cell& cell = table.add();
    EXPECT_EQ(cell.padTop_->get(), 6.0f);
    EXPECT_EQ(cell.padLeft_->get(), 2.0f);
    EXPECT_EQ(cell.padBottom_->get(), 6.0f);
    EXPECT_EQ(cell.padRight_->get(), 6.0f);
    cell.pad(10.0f);
    for (const ValuePtr* pad : {&cell.padTop_, &cell.padLeft_, &cell.padBottom_, &cell.padRight_})
    {
        EXPECT_EQ((*pad)->get(), 10.0f);
    }

    Cell& next = table.add();
    EXPECT_EQ(next.padTop_->get(), 4.0f) << "column 1 has no defaults; the row's reach it";
    EXPECT_EQ(next.padLeft_->get(), 2.0f);

    // Constraints are merged into a cell when it is added, so the existing cell keeps its 4 after
    // the table's value becomes 1.
    table.defaults().pad(1.0f);
    EXPECT_EQ(next.padTop_->get(), 4.0f) << "changed defaults do not reach cells already added";
}

// Covers removal by pointer, by index and by the child itself. The cells stay in the grid with a
// null actor, so code that walks the cell list has to expect empty ones.
TEST(TableRemoval, everyWayOfRemovingAChildEmptiesItsCell)
{
    Table table;
    SizedWidget a;
    SizedWidget b;
    SizedWidget c;
    SizedWidget stranger;
    table.add(&a);
    table.add(&b);
    table.add(&c);

    EXPECT_TRUE(table.removeActor(&a));
    // With a gone, b has moved to the front of the child list, so index 0 now names b. Child
    // indexes and cell indexes part ways after a removal.
    EXPECT_EQ(table.removeActorAt(0, true), &b);
    EXPECT_TRUE(c.remove());
    EXPECT_FALSE(table.removeActor(&stranger));

    ASSERT_EQ(table.getCells().size, 3);
    for (const Cell* cell : {table.getCells().items[0], table.getCells().items[1], table.getCells().items[2]})
    {
        EXPECT_EQ(cell->actor, nullptr);
    }
    EXPECT_FALSE(table.hasChildren());
}

// An actor has one parent at a time, so adding it to the second table takes it out of the first.
// The first table keeps the emptied cell, which is why the reference to it can still be read
// afterwards.
TEST(TableRemoval, takingAnActorIntoAnotherTableEmptiesTheFirstCell)
{
    Table first;
    Table second;
    SizedWidget a;
    Cell& cell = first.add(&a);
    second.add(&a);
    EXPECT_EQ(cell.actor, nullptr);
    EXPECT_EQ(a.getParent(), &second);
    EXPECT_EQ(first.getCell(&a), nullptr);
    EXPECT_EQ(second.getCell(&a)->actor, &a);
}

TEST(TableRemoval, aDestroyedChildEmptiesItsCellAndInvalidatesTheTable)
{
    CountingGroup parent;
    Table table;
    parent.addActor(&table);
    auto child = std::make_unique<SizedWidget>(0.0f, 0.0f, 40.0f, 10.0f);
    Cell& cell = table.add(child.get());
    table.add();
    EXPECT_EQ(table.getPrefWidth(), 40.0f);
    // Both marks are cleared before the child is destroyed, so whatever is marked afterwards comes
    // from the destruction alone.
    parent.validate();
    table.validate();
    ASSERT_FALSE(parent.needsLayout());

    child.reset();
    EXPECT_EQ(cell.actor, nullptr);
    EXPECT_TRUE(table.needsLayout());
    EXPECT_TRUE(parent.needsLayout());
    // The remaining width was 40 from the child and 0 from the empty cell. A cached measurement
    // would still say 40 here.
    EXPECT_EQ(table.getPrefWidth(), 0.0f) << "measured again without the destroyed actor";
    table.validate();
    parent.removeActor(&table);
}

// Clearing drops the cells and the defaults of the current row, but the table and column defaults
// survive. The cell added afterwards shows both: 3 on top from the table and 5 on the left from
// column 0.
TEST(TableRemoval, clearChildrenKeepsTheDefaultsButDropsTheRowDefaults)
{
    ProbeTable table;
    SizedWidget a;
    SizedWidget loose;
    table.defaults().pad(3.0f);
    table.columnDefaults(0).padLeft(5.0f);
    table.add(&a);
    table.row();
    // Added without a cell, so it is a plain child that the grid does not know. Clearing has to
    // release it as well.
    table.addActor(&loose);
    const int32_t freeBefore = Table::cellPool.getFree();

    table.clearChildren();
    EXPECT_EQ(Table::cellPool.getFree(), freeBefore + 2) << "the cell and the row defaults";
    EXPECT_EQ(table.getCells().size, 0);
    EXPECT_EQ(table.rowDefaults, nullptr);
    EXPECT_EQ(table.getRows(), 0);
    EXPECT_EQ(table.getColumns(), 0);
    EXPECT_FALSE(table.hasChildren());
    EXPECT_EQ(loose.getParent(), nullptr);

    Cell& cell = table.add();
    EXPECT_EQ(cell.padTop_->get(), 3.0f);
    EXPECT_EQ(cell.padLeft_->get(), 5.0f);
}

// A reset goes further than clearing: padding, alignment, debug mode, column defaults and cell
// defaults return to their initial state. The padding goes back to the values that read the
// background, not to a fixed number.
TEST(TableRemoval, resetRestoresTheTableButKeepsBackgroundAndClip)
{
    ProbeTable table;
    BaseDrawable background;
    table.setBackground(&background);
    table.clip();
    table.pad(7.0f).align(Align::topLeft).debugCell();
    table.defaults().pad(3.0f);
    table.columnDefaults(2);
    table.add();

    table.reset();
    EXPECT_EQ(table.getPadTopValue(), Table::backgroundTop);
    EXPECT_EQ(table.getPadRightValue(), Table::backgroundRight);
    EXPECT_EQ(table.getAlign(), Align::center);
    EXPECT_EQ(table.getTableDebug(), Table::Debug::none);
    EXPECT_FALSE(table.getDebug());
    EXPECT_EQ(table.columnDefaults_.size, 0);
    EXPECT_EQ(table.defaults().padTop_, Value::zero);
    EXPECT_EQ(table.getBackground(), &background);
    EXPECT_TRUE(table.getClip());

    // The cell defaults stay bound to the table: their row() ends this table's row.
    EXPECT_EQ(table.defaults().getTable(), &table);
    table.add();
    // Goes through the cell's link to its table, so this ends the row that the cell above was
    // added to. If the reset had cut the link, the row count would stay at 0.
    table.defaults().row();
    EXPECT_EQ(table.getRows(), 1);
}

TEST(TableLifetime, aDestroyedTableReturnsEverythingToThePools)
{
    int32_t cellsFree = 0;
    int32_t rectsFree = 0;
    // Declared outside the block so that it outlives the table and its parent can be checked
    // afterwards.
    SizedWidget a(0.0f, 0.0f, 10.0f, 10.0f);
    {
        Table table;
        table.columnDefaults(1);
        table.add(&a);
        table.add();
        table.row();
        // The mode has to be set before validate(), because the outlines are collected during
        // layout.
        table.debugAll();
        table.setSize(100.0f, 100.0f);
        table.validate();
        ASSERT_NE(table.getDebugRects(), nullptr);
        // Two table outlines, then an actor and a cell outline for each of the two cells.
        EXPECT_EQ(table.getDebugRects()->size, 6);
        // Both counts are read while the table still holds its cells and outlines, so the growth
        // after the block is what its destructor gave back.
        cellsFree = Table::cellPool.getFree();
        rectsFree = Table::DebugRect::pool().getFree();
    }
    // Two cells, the row defaults, one column default and the cell defaults.
    EXPECT_EQ(Table::cellPool.getFree(), cellsFree + 5);
    // The expected count is capped at 100 free rectangles. Starting from 97 it would be 100, not
    // 103.
    EXPECT_EQ(Table::DebugRect::pool().getFree(), std::min(100, rectsFree + 6));
    EXPECT_EQ(a.getParent(), nullptr);
}

// A stack made by the table belongs to the table, while the actors put into it belong to the
// caller. Clearing takes the stack out but keeps it alive until the next clear, so the pointer
// from a round can still be read right after that round's clear.
TEST(TableLifetime, madeStacksAreOwnedAndFreedOneClearLater)
{
    SizedWidget bottom(0.0f, 0.0f, 30.0f, 10.0f);
    SizedWidget top(0.0f, 0.0f, 10.0f, 20.0f);
    Table table;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // From the second round on, both actors still sit in the stack of the round before, so
        // this call also moves them over to the new one.
        Cell& cell = table.stack({&bottom, &top});
        auto* stack = dynamic_cast<Stack*>(cell.actor);
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->getParent(), &table);
        ASSERT_EQ(stack->getChildren().size, 2);
        EXPECT_EQ(stack->getChildren().items[0], &bottom);
        // The stack asks for the largest of its children in each direction: max(30, 10) = 30 wide
        // and max(10, 20) = 20 high.
        EXPECT_EQ(table.getPrefWidth(), 30.0f);
        EXPECT_EQ(table.getPrefHeight(), 20.0f);
        table.setSize(30.0f, 20.0f);
        table.validate();
        EXPECT_EQ(top.getWidth(), 30.0f) << "the stack gives every child its whole area";

        table.clearChildren();
        // Taken out but not yet freed: the caller's actors are still in it.
        EXPECT_EQ(stack->getParent(), nullptr);
        EXPECT_EQ(bottom.getParent(), stack);
    }
    Cell& empty = table.stack({});
    EXPECT_FALSE(dynamic_cast<Stack&>(*empty.actor).hasChildren());
    // An empty list still makes a stack, which gives this extra clear something to remove. It is
    // also the clear that frees the stack of the last round.
    table.clearChildren();
    // The stacks of the earlier rounds are gone, and with them the caller's actors' parent.
    EXPECT_EQ(bottom.getParent(), nullptr);
    EXPECT_EQ(top.getParent(), nullptr);
}

// The table dies while its stack still holds the caller's leaf. The leaf must be let go rather
// than destroyed, and the table must also leave the group it was in.
TEST(TableLifetime, aTableDestroyedWithAMadeStackInsideLeavesTheCallersActors)
{
    SizedWidget leaf;
    Group holder;
    {
        Table table;
        holder.addActor(&table);
        table.stack({&leaf});
    }
    EXPECT_EQ(leaf.getParent(), nullptr);
    EXPECT_FALSE(holder.hasChildren());
}

TEST(TableQueries, getCellRefusesANullActor)
{
    Table table;
    try
    {
        table.getCell(nullptr);
        // Reached only when nothing was thrown, and then it fails the test and returns.
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "actor cannot be null.");
    }
}

// One refused call. The name becomes part of the test name, so it has to be unique and made of
// letters and digits. The call is a plain function pointer, so the lambdas given for it cannot
// capture anything.
struct PadRefusal
{
    const char* name;
    void (*act)(Table&);
    const char* message;
};

class TablePadRefusal : public ::testing::TestWithParam<PadRefusal>
{
};

// Kept at namespace scope because lambdas without captures can still use them there. The
// default-constructed pointer plays the missing value.
const ValuePtr absent;
const ValuePtr two = Value::Fixed::valueOf(2.0f);

TEST_P(TablePadRefusal, throwsTheExactMessageAndChangesNothing)
{
    Table table;
    table.pad(1.0f);
    try
    {
        GetParam().act(table);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_EQ(table.getPadTop(), 1.0f);
    EXPECT_EQ(table.getPadLeft(), 1.0f);
    EXPECT_EQ(table.getPadBottom(), 1.0f);
    EXPECT_EQ(table.getPadRight(), 1.0f);
}

// padFourBottom passes 2 for the top and left and nothing for the other two. The message names the
// bottom, the first missing one in argument order, and the top must still read 1 afterwards, so
// every argument has to be checked before any is stored.
INSTANTIATE_TEST_SUITE_P(
    Messages, TablePadRefusal,
    ::testing::Values(
        PadRefusal{"pad", [](Table& subject) { subject.pad(absent); }, "pad cannot be null."},
        PadRefusal{"padFourTop", [](Table& subject) { subject.pad(absent, two, two, two); },
                   "top cannot be null."},
        PadRefusal{"padFourBottom", [](Table& subject) { subject.pad(two, two, absent, absent); },
                   "bottom cannot be null."},
        PadRefusal{"padTop", [](Table& subject) { subject.padTop(absent); }, "padTop cannot be null."},
        PadRefusal{"padLeft", [](Table& subject) { subject.padLeft(absent); }, "padLeft cannot be null."},
        PadRefusal{"padBottom", [](Table& subject) { subject.padBottom(absent); },
                   "padBottom cannot be null."},
        PadRefusal{"padRight", [](Table& subject) { subject.padRight(absent); }, "padRight cannot be null."}),
    [](const ::testing::TestParamInfo<PadRefusal>& param) { return std::string(param.param.name); });

// One getter with an index it must refuse. The messages contain the grid size, so they fit only
// the grid of two columns and one row that the test builds.
struct IndexCase
{
    const char* name;
    float (*get)(Table&, int32_t);
    int32_t index;
    const char* message;
};

class TableIndex : public ::testing::TestWithParam<IndexCase>
{
};

TEST_P(TableIndex, refusesIndexesOutsideTheGrid)
{
    // Two columns, one row.
    Table table;
    table.add();
    table.add();
    // Ends the row so that it counts. Without this the row messages would report 0 rows instead of
    // 1.
    table.row();
    try
    {
        GetParam().get(table, GetParam().index);
        FAIL() << "no error";
    }
    catch (const IndexError& e)
    {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// Valid indexes run from 0 to the count minus one. Column 2 of 2 and row 1 of 1 are therefore the
// smallest ones refused at the upper end, and -1 gets a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Getters, TableIndex,
    ::testing::Values(
        IndexCase{"columnMinWidth", [](Table& subject, int32_t i) { return subject.getColumnMinWidth(i); }, 2,
                  "column can't be >= columns: 2 >= 2"},
        IndexCase{"columnPrefWidth", [](Table& subject, int32_t i) { return subject.getColumnPrefWidth(i); },
                  5, "column can't be >= columns: 5 >= 2"},
        IndexCase{"columnWidth", [](Table& subject, int32_t i) { return subject.getColumnWidth(i); }, -1,
                  "column can't be < 0: -1"},
        IndexCase{"rowMinHeight", [](Table& subject, int32_t i) { return subject.getRowMinHeight(i); }, 1,
                  "row can't be >= rows: 1 >= 1"},
        IndexCase{"rowPrefHeight", [](Table& subject, int32_t i) { return subject.getRowPrefHeight(i); }, 1,
                  "row can't be >= rows: 1 >= 1"},
        IndexCase{"rowHeight", [](Table& subject, int32_t i) { return subject.getRowHeight(i); }, 3,
                  "row can't be >= rows: 3 >= 1"}),
    [](const ::testing::TestParamInfo<IndexCase>& param) { return std::string(param.param.name); });

// The default padding values look up the background of the table they are given. An actor that is
// not a table, or no actor at all, has none to offer and yields 0. The horizontal total is 4 + 6 =
// 10.
TEST(TableBackground, paddingFollowsTheInsetsAndOtherContextsGiveZero)
{
    Table table;
    BaseDrawable background;
    background.setTopHeight(3.0f);
    background.setLeftWidth(4.0f);
    background.setBottomHeight(5.0f);
    background.setRightWidth(6.0f);
    table.setBackground(&background);
    EXPECT_EQ(table.getPadTop(), 3.0f);
    EXPECT_EQ(table.getPadLeft(), 4.0f);
    EXPECT_EQ(table.getPadBottom(), 5.0f);
    EXPECT_EQ(table.getPadRight(), 6.0f);
    EXPECT_EQ(table.getPadX(), 10.0f);

    SizedWidget notATable;
    for (const ValuePtr* inset :
         {&Table::backgroundTop, &Table::backgroundLeft, &Table::backgroundBottom, &Table::backgroundRight})
    {
        EXPECT_EQ((*inset)->get(&notATable), 0.0f);
        EXPECT_EQ((*inset)->get(), 0.0f);
    }
}

// The insets of the new background, in the order top, left, bottom, right, and the marks expected
// after the change. The background being replaced has 2 on all four sides.
struct BackgroundCase
{
    const char* name;
    bool fixedPadding;
    float top, left, bottom, right;
    bool tableMarked;
    bool parentMarked;
};

class TableBackgroundChange : public ::testing::TestWithParam<BackgroundCase>
{
};

TEST_P(TableBackgroundChange, invalidatesAsFarAsThePaddingChanged)
{
    const BackgroundCase& c = GetParam();
    CountingGroup parent;
    Table table;
    parent.addActor(&table);
    BaseDrawable old;
    old.setTopHeight(2.0f);
    old.setLeftWidth(2.0f);
    old.setBottomHeight(2.0f);
    old.setRightWidth(2.0f);
    table.setBackground(&old);
    // Fixed numbers take the place of the values that read the background, so a later background
    // can no longer change the padding.
    if (c.fixedPadding)
    {
        table.pad(2.0f);
    }
    parent.validate();
    table.validate();

    BaseDrawable next;
    next.setTopHeight(c.top);
    next.setLeftWidth(c.left);
    next.setBottomHeight(c.bottom);
    next.setRightWidth(c.right);
    table.setBackground(&next);
    EXPECT_EQ(table.needsLayout(), c.tableMarked);
    EXPECT_EQ(parent.needsLayout(), c.parentMarked);
    parent.removeActor(&table);
}

// The old totals are 2 + 2 = 4 both ways. A right inset of 5 makes the width total 7, which
// changes the table's size and so concerns the parent. Insets 1, 3, 3, 1 still add up to 4 and 4:
// the content moves, but the parent has nothing to do.
INSTANTIATE_TEST_SUITE_P(Insets, TableBackgroundChange,
                         ::testing::Values(BackgroundCase{"totalsDiffer", false, 2, 2, 2, 5, true, true},
                                           BackgroundCase{"onlySidesDiffer", false, 1, 3, 3, 1, true, false},
                                           BackgroundCase{"sameInsets", false, 2, 2, 2, 2, false, false},
                                           BackgroundCase{"fixedPadding", true, 9, 9, 9, 9, false, false}),
                         [](const ::testing::TestParamInfo<BackgroundCase>& param)
                         { return std::string(param.param.name); });

TEST(TableSettings, paddingMarksOnlyTheMeasurementsAndAlignmentNothing)
{
    ProbeTable table;
    table.validate();
    table.pad(5.0f);
    EXPECT_TRUE(table.sizeInvalid);
    EXPECT_FALSE(table.needsLayout());
    // Twice 5. Reading the width measures again, which clears sizeInvalid and so lets the next
    // check show that alignment does not set it.
    EXPECT_EQ(table.getPrefWidth(), 10.0f);
    table.align(Align::bottom).left();
    EXPECT_FALSE(table.sizeInvalid);
    EXPECT_FALSE(table.needsLayout());
    EXPECT_EQ(table.getAlign(), Align::bottomLeft);
    // Setting one side drops the opposite one: top replaces bottom and right replaces left, so
    // nothing of bottomLeft remains.
    table.top().right();
    EXPECT_EQ(table.getAlign(), Align::topRight);
    table.clip();
    EXPECT_TRUE(table.isTransform());
    EXPECT_TRUE(table.needsLayout());
    table.setClip(false);
    EXPECT_FALSE(table.isTransform());
}

// The table covers 50 by 40 at (100, 100), and its single cell fills it with one child. The other
// child has no cell and spans x 60 to 80, beyond the table's right edge.
class TableHit : public testing::StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        stage->addActor(&table);
        table.setBounds(100.0f, 100.0f, 50.0f, 40.0f);
        table.add(&inside).size(50.0f, 40.0f);
        table.addActor(&outside);
        outside.setBounds(60.0f, 0.0f, 20.0f, 20.0f);
    }
    void TearDown() override
    {
        // The table is a member and outlives TearDown(), so it leaves the stage before the base
        // fixture finishes.
        table.remove();
        StageFixture::TearDown();
    }

    Table table;
    SizedWidget inside;
    SizedWidget outside;
};

// The bounds include 0 but not the far edge: x 49.9 is a hit and 50 is not, and the same goes for
// y 39.9 and 40. Stage points are the table's points plus 100, so (165, 105) is (65, 5) in the
// table.
TEST_F(TableHit, clipLimitsHitsToTheTablesOwnBounds)
{
    table.clip();
    EXPECT_EQ(table.hit(0.0f, 0.0f, true), &inside);
    EXPECT_EQ(table.hit(49.9f, 39.9f, true), &inside);
    EXPECT_EQ(table.hit(50.0f, 10.0f, true), nullptr);
    EXPECT_EQ(table.hit(10.0f, 40.0f, true), nullptr);
    EXPECT_EQ(table.hit(65.0f, 5.0f, true), nullptr);
    EXPECT_NE(stage->hit(165.0f, 105.0f, true), &outside);

    table.setClip(false);
    EXPECT_EQ(table.hit(65.0f, 5.0f, true), &outside) << "a child sticking out is hit outside the table";
    EXPECT_EQ(stage->hit(165.0f, 105.0f, true), &outside);
    EXPECT_EQ(stage->hit(125.0f, 120.0f, true), &inside);
}

TEST_F(TableHit, theTableItselfIsNeverTheTarget)
{
    inside.setTouchable(Touchable::disabled);
    // The last argument decides whether touchability counts. With it, the disabled child is passed
    // over and the result is null, not the table behind it.
    EXPECT_EQ(table.hit(10.0f, 10.0f, true), nullptr);
    EXPECT_EQ(table.hit(10.0f, 10.0f, false), &inside);
    table.clip();
    table.setTouchable(Touchable::disabled);
    EXPECT_EQ(table.hit(10.0f, 10.0f, true), nullptr);
}

TEST_F(TableHit, aStageHitValidatesTheTableFirst)
{
    EXPECT_EQ(stage->hit(101.0f, 101.0f, true), &inside);
    EXPECT_EQ(inside.getX(), 0.0f) << "validated by the hit test";
    EXPECT_EQ(inside.getWidth(), 50.0f);
}

TEST(TableDebug, modesCollectTheirOutlines)
{
    Table table;
    SizedWidget a(0.0f, 0.0f, 10.0f, 10.0f);
    SizedWidget b(0.0f, 0.0f, 10.0f, 10.0f);
    table.add(&a);
    table.add(&b);
    table.setSize(40.0f, 20.0f);

    table.debugCell();
    table.validate();
    ASSERT_NE(table.getDebugRects(), nullptr);
    ASSERT_EQ(table.getDebugRects()->size, 2);
    for (const Table::DebugRect* rect : {table.getDebugRects()->items[0], table.getDebugRects()->items[1]})
    {
        EXPECT_EQ(rect->color, &Table::debugCellColor);
    }
    // Cells drawn downwards from their top edge: the block of 20x10 is centred.
    EXPECT_EQ(table.getDebugRects()->items[0]->x, 10.0f);
    EXPECT_EQ(table.getDebugRects()->items[0]->y, 15.0f);
    EXPECT_EQ(table.getDebugRects()->items[0]->height, -10.0f);

    table.debug(Table::Debug::all);
    table.validate();
    const Array<Table::DebugRect*>& rects = *table.getDebugRects();
    ASSERT_EQ(rects.size, 6);
    Color* expected[] = {&Table::debugTableColor, &Table::debugTableColor, &Table::debugActorColor,
                         &Table::debugCellColor,  &Table::debugActorColor, &Table::debugCellColor};
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(rects.items[i]->color, expected[i]) << "rectangle " << i;
    }
    EXPECT_EQ(rects.items[0]->width, 40.0f);
    EXPECT_EQ(rects.items[2]->x, a.getX());

    const int32_t freeBefore = Table::DebugRect::pool().getFree();
    // Turning the mode off empties the list and returns the six rectangles at once, with no
    // validate() in between. The list itself stays, so getDebugRects() is not null.
    table.debug(Table::Debug::none);
    EXPECT_EQ(table.getDebugRects()->size, 0);
    EXPECT_EQ(Table::DebugRect::pool().getFree(), std::min(100, freeBefore + 6));
    EXPECT_FALSE(table.getDebug());
}

TEST(TableDebug, sameModeAgainDoesNotInvalidate)
{
    Table table;
    table.debugTable();
    EXPECT_TRUE(table.getDebug());
    table.validate();
    table.debugTable();
    EXPECT_FALSE(table.needsLayout());
    table.debugActor();
    EXPECT_TRUE(table.needsLayout());
    EXPECT_EQ(table.getTableDebug(), Table::Debug::actor);
}

// debugAll() passes down through nested tables to the leaf. debug() without an argument selects
// the mode for all outlines and returns the table, so calls can be chained.
TEST(TableDebug, debugAllReachesNestedTables)
{
    Table outer;
    Table inner;
    SizedWidget leaf;
    outer.add(&inner);
    inner.add(&leaf);
    outer.debugAll();
    EXPECT_EQ(outer.getTableDebug(), Table::Debug::all);
    EXPECT_EQ(inner.getTableDebug(), Table::Debug::all);
    EXPECT_TRUE(leaf.getDebug());
    outer.setDebug(false);
    EXPECT_EQ(outer.getTableDebug(), Table::Debug::none);
    EXPECT_EQ(&outer.debug(), &outer);
    EXPECT_EQ(outer.getTableDebug(), Table::Debug::all);
}

} // namespace
} // namespace zid
