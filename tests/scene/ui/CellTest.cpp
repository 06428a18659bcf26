/*
 * Checks how a layout cell stores its constraints, takes them from the defaults or from another
 * cell, refuses bad arguments and hands its actor to the table. The tests read the cell's fields
 * directly, and valueFields lets them loop over the size, space and pad values by index. Two
 * parameterized suites run small functions from a case table on a new cell and compare the error
 * text or the resulting alignment. New cells copy Cell::defaults(), which depends on the global
 * Zid::files, so the tests that set that global share a fixture that nulls it afterwards.
 */
#include "scene/ui/Cell.hpp"

#include "Zid.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/TableTestWidgets.hpp"
#include "support/NoFiles.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::SizedWidget;

// The 14 Value constraints, for checks that walk all of them.
const ValuePtr* valueFields(const Cell& c, int i)
{
    // The loops below rely on this order: 0 to 5 are sizes, 6 to 9 spaces and 10 to 13 pads.
    // Moving an entry across those borders makes them check the wrong group.
    const ValuePtr* fields[] = {&c.minWidth_, &c.minHeight_, &c.prefWidth,  &c.prefHeight,   &c.maxWidth,
                                &c.maxHeight, &c.spaceTop_,  &c.spaceLeft_, &c.spaceBottom_, &c.spaceRight_,
                                &c.padTop_,   &c.padLeft_,   &c.padBottom_, &c.padRight_};
    // The array is local, but the pointer it yields leads into the cell, so it stays usable as
    // long as the cell lives.
    return fields[i];
}

TEST(Cell, pooledCellStartsWithTheBaseDefaults)
{
    Cell* cell = Table::cellPool.obtain();
    // Compares the value objects themselves rather than their get() results, so a different value
    // that happens to yield the same number would fail.
    EXPECT_EQ(cell->minWidth_, Value::minWidth);
    EXPECT_EQ(cell->minHeight_, Value::minHeight);
    EXPECT_EQ(cell->prefWidth, Value::prefWidth);
    EXPECT_EQ(cell->prefHeight, Value::prefHeight);
    EXPECT_EQ(cell->maxWidth, Value::maxWidth);
    EXPECT_EQ(cell->maxHeight, Value::maxHeight);
    for (int i = 6; i < 14; ++i)
    {
        EXPECT_EQ(*valueFields(*cell, i), Value::zero) << "space or pad field " << i;
    }
    // An unset field equals no number, so these lines also prove that the pooled cell has its
    // fill, align, expand and colspan set.
    EXPECT_EQ(cell->fillX_, 0.0f);
    EXPECT_EQ(cell->fillY_, 0.0f);
    EXPECT_EQ(cell->align_, Align::center);
    EXPECT_EQ(cell->expandX_, 0);
    EXPECT_EQ(cell->expandY_, 0);
    EXPECT_EQ(cell->colspan_, 1);
    EXPECT_EQ(cell->cellAboveIndex, -1);
    EXPECT_EQ(cell->getActor(), nullptr);
    EXPECT_EQ(cell->getTable(), nullptr);
    Table::cellPool.free(cell);
}

TEST(Cell, setCopiesUnsetConstraintsAndMergeSkipsThem)
{
    Cell cleared;
    cleared.clear();

    Cell cell;
    cell.pad(3.0f).colspan(2).fillX();
    // Nothing in the cleared cell is set and a null cell offers nothing, so both merges must leave
    // the pad of 3, the colspan of 2 and the fill in place.
    cell.merge(&cleared);
    cell.merge(nullptr);
    EXPECT_EQ(cell.padTop_->get(), 3.0f);
    EXPECT_EQ(cell.colspan_, 2);
    EXPECT_EQ(cell.fillX_, 1.0f);

    Cell partial;
    partial.clear();
    partial.padLeft(7.0f).align(Align::right);
    cell.merge(&partial);
    EXPECT_EQ(cell.padLeft_->get(), 7.0f);
    EXPECT_EQ(cell.padTop_->get(), 3.0f);
    EXPECT_EQ(cell.align_, Align::right);

    // Unlike merge, set copies the unset state too, wiping the values gathered above.
    cell.set(cleared);
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ(*valueFields(cell, i), nullptr) << "field " << i;
    }
    // Each operand asks whether the field holds a value, not whether that value is nonzero: a
    // stored 0 would count as true and fail here.
    EXPECT_FALSE(cell.fillX_ || cell.fillY_ || cell.align_ || cell.expandX_ || cell.expandY_ ||
                 cell.colspan_);
}

struct RefusalCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the case table cannot capture; the values they
    // share have to live at namespace scope.
    void (*act)(Cell&);
    const char* message;
};

class CellRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(CellRefusal, throwsTheExactMessageAndChangesNothing)
{
    Cell cell;
    // Pads, spaces and sizes get different amounts, so a refused call that still wrote one of its
    // valid arguments shows up in the loops below.
    cell.pad(1.0f).space(2.0f).size(3.0f);
    try
    {
        GetParam().act(cell);
        // FAIL returns from the test, so the field checks run only after the expected error was
        // caught.
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ((*valueFields(cell, i))->get(), 3.0f) << "size field " << i;
    }
    for (int i = 6; i < 10; ++i)
    {
        EXPECT_EQ((*valueFields(cell, i))->get(), 2.0f) << "space field " << i;
    }
    for (int i = 10; i < 14; ++i)
    {
        EXPECT_EQ((*valueFields(cell, i))->get(), 1.0f) << "pad field " << i;
    }
}

// A null value, the argument the setters must refuse.
const ValuePtr none;
const ValuePtr four = Value::Fixed::valueOf(4.0f);

// Where two arguments are bad, the message shows which is checked first: space(1, 2, -3, -4) names
// bottom, not right, and pad(four, none, none, four) names left. That space call also proves that
// checking comes before storing, since its valid top of 1 must not replace the 2 set earlier.
// Setters for one side use their full name, such as spaceTop, while those taking several values
// name just the side.
INSTANTIATE_TEST_SUITE_P(
    Messages, CellRefusal,
    ::testing::Values(
        RefusalCase{"spaceNegative", [](Cell& c) { c.space(-1.0f); }, "space cannot be < 0: -1.0"},
        RefusalCase{"spaceFourNumbers", [](Cell& c) { c.space(1.0f, 2.0f, -3.0f, -4.0f); },
                    "bottom cannot be < 0: -3.0"},
        RefusalCase{"spaceFourLeft", [](Cell& c) { c.space(1.0f, -0.5f, 1.0f, 1.0f); },
                    "left cannot be < 0: -0.5"},
        RefusalCase{"spaceTopNumber", [](Cell& c) { c.spaceTop(-2.0f); }, "spaceTop cannot be < 0: -2.0"},
        RefusalCase{"spaceLeftNumber", [](Cell& c) { c.spaceLeft(-1.0E-4f); },
                    "spaceLeft cannot be < 0: -1.0E-4"},
        RefusalCase{"spaceBottomNumber", [](Cell& c) { c.spaceBottom(-1.0f); },
                    "spaceBottom cannot be < 0: -1.0"},
        RefusalCase{"spaceRightNumber", [](Cell& c) { c.spaceRight(-1.0f); },
                    "spaceRight cannot be < 0: -1.0"},
        RefusalCase{"spaceValue", [](Cell& c) { c.space(none); }, "space cannot be null."},
        RefusalCase{"spaceFourValues", [](Cell& c) { c.space(four, four, four, none); },
                    "right cannot be null."},
        RefusalCase{"spaceBottomValue", [](Cell& c) { c.spaceBottom(none); }, "spaceBottom cannot be null."},
        RefusalCase{"spaceRightValue", [](Cell& c) { c.spaceRight(none); }, "spaceRight cannot be null."},
        RefusalCase{"padValue", [](Cell& c) { c.pad(none); }, "pad cannot be null."},
        RefusalCase{"padFourValues", [](Cell& c) { c.pad(none, four, four, four); }, "top cannot be null."},
        RefusalCase{"padFourLeft", [](Cell& c) { c.pad(four, none, none, four); }, "left cannot be null."},
        RefusalCase{"sizeValue", [](Cell& c) { c.size(none); }, "size cannot be null."},
        RefusalCase{"sizeHeight", [](Cell& c) { c.size(four, none); }, "height cannot be null."},
        RefusalCase{"width", [](Cell& c) { c.width(none); }, "width cannot be null."},
        RefusalCase{"height", [](Cell& c) { c.height(none); }, "height cannot be null."},
        RefusalCase{"minSizeWidth", [](Cell& c) { c.minSize(none, none); }, "width cannot be null."}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// Pads have no sign check. Spaces are refused only when less than 0, and that comparison is false
// for both -0.0 and NaN, so both are stored.
TEST(Cell, acceptsNegativePadsAndSignedZeroOrNaNSpaces)
{
    Cell cell;
    cell.pad(-5.0f);
    EXPECT_EQ(cell.padLeft_->get(), -5.0f);
    cell.space(-0.0f);
    EXPECT_EQ(cell.spaceTop_->get(), 0.0f);
    cell.spaceRight(std::nanf(""));
    // NaN is unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(cell.spaceRight_->get()));
}

TEST(Cell, sizeSettersFillTheirFields)
{
    Cell cell;
    cell.size(10.0f, 20.0f);
    EXPECT_EQ(cell.minWidth_->get(), 10.0f);
    EXPECT_EQ(cell.prefWidth->get(), 10.0f);
    EXPECT_EQ(cell.maxWidth->get(), 10.0f);
    EXPECT_EQ(cell.minHeight_->get(), 20.0f);
    EXPECT_EQ(cell.prefHeight->get(), 20.0f);
    EXPECT_EQ(cell.maxHeight->get(), 20.0f);
    // width overwrites the minimum of 1 with 30 but must leave the heights alone: the minimum
    // stays 2 and the maximum 20.
    cell.minSize(1.0f, 2.0f).width(30.0f);
    EXPECT_EQ(cell.minWidth_->get(), 30.0f);
    EXPECT_EQ(cell.minHeight_->get(), 2.0f);
    EXPECT_EQ(cell.maxHeight->get(), 20.0f);
}

TEST(Cell, fillExpandAndGrowStoreOnesAndZeros)
{
    Cell cell;
    cell.grow();
    EXPECT_EQ(cell.fillX_, 1.0f);
    EXPECT_EQ(cell.fillY_, 1.0f);
    EXPECT_EQ(cell.expandX_, 1);
    EXPECT_EQ(cell.expandY_, 1);
    // Starts from the ones left by grow, so a false argument has to write a zero; skipping the
    // field would leave the 1.
    cell.fill(false, true).expand(true, false);
    EXPECT_EQ(cell.fillX_, 0.0f);
    EXPECT_EQ(cell.fillY_, 1.0f);
    EXPECT_EQ(cell.expandX_, 1);
    EXPECT_EQ(cell.expandY_, 0);
}

struct AlignCase
{
    const char* name;
    // When true, the case begins with no alignment at all and start is ignored.
    bool unset;
    int32_t start;
    Cell& (*act)(Cell&);
    int32_t expected;
};

class CellAlign : public ::testing::TestWithParam<AlignCase>
{
};

TEST_P(CellAlign, setsItsBitAndClearsTheOpposite)
{
    Cell cell;
    if (GetParam().unset)
    {
        cell.align_.reset();
    }
    else
    {
        cell.align(GetParam().start);
    }
    GetParam().act(cell);
    EXPECT_EQ(cell.align_, GetParam().expected);
}

// Top and bottom exclude each other, as do left and right, but a setter leaves the other axis
// alone: right() on left and top gives right and top. The 11 is center combined with left and the
// 2 of top, so neither call drops center, whereas center() discards whatever was there.
INSTANTIATE_TEST_SUITE_P(
    Bits, CellAlign,
    ::testing::Values(
        AlignCase{"topOverBottom", false, Align::bottom, [](Cell& c) -> Cell& { return c.top(); }, 2},
        AlignCase{"topOnUnset", true, 0, [](Cell& c) -> Cell& { return c.top(); }, 2},
        AlignCase{"leftThenTopOnCenter", false, Align::center,
                  [](Cell& c) -> Cell& { return c.left().top(); }, 11},
        AlignCase{"rightOverLeft", false, Align::left | Align::top,
                  [](Cell& c) -> Cell& { return c.right(); }, Align::right | Align::top},
        AlignCase{"leftOverRight", false, Align::right, [](Cell& c) -> Cell& { return c.left(); },
                  Align::left},
        AlignCase{"rightOnUnset", true, 0, [](Cell& c) -> Cell& { return c.right(); }, Align::right},
        AlignCase{"centerReplacesAll", false, Align::bottomLeft, [](Cell& c) -> Cell& { return c.center(); },
                  Align::center}),
    [](const ::testing::TestParamInfo<AlignCase>& param) { return std::string(param.param.name); });

TEST(Cell, setActorReplacesTheTablesChild)
{
    Table table;
    SizedWidget a;
    SizedWidget b;
    Cell& cell = table.add(&a);

    // Setting the actor the cell already has must not add it to the table a second time.
    cell.setActor(&a);
    EXPECT_EQ(table.getChildren().size, 1);

    cell.setActor(&b);
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(b.getParent(), &table);
    EXPECT_EQ(cell.getActor(), &b);

    // An actor moved elsewhere meanwhile stays where it is.
    Group elsewhere;
    elsewhere.addActor(&b);
    EXPECT_EQ(cell.getActor(), nullptr) << "taking the actor from the table empties its cell";
    cell.setActor(&b);
    EXPECT_EQ(b.getParent(), &table);
    Group other;
    other.addActor(&a);
    // Written directly to bypass the table, so the cell names an actor whose parent is another
    // group. Clearing the cell must then leave that actor with its parent.
    cell.actor = &a;
    cell.setActor(nullptr);
    EXPECT_EQ(a.getParent(), &other);
    EXPECT_FALSE(cell.hasActor());

    cell.setActor(&b);
    cell.setActor(nullptr);
    EXPECT_EQ(b.getParent(), nullptr);
    EXPECT_EQ(table.getCells().size, 1) << "the emptied cell stays in the grid";
}

TEST(Cell, resetKeepsPlacementButDropsMembershipAndConstraints)
{
    Table table;
    SizedWidget a;
    Cell& cell = table.add(&a).pad(9.0f).colspan(3);
    table.row();
    cell.actorX = 12.0f;
    cell.column = 4;
    cell.row_ = 2;
    cell.cellAboveIndex = 7;

    // Goes back to the defaults, not to the unset state that clear leaves: the pad becomes
    // Value::zero and the colspan 1.
    cell.reset();
    EXPECT_EQ(cell.actor, nullptr);
    EXPECT_EQ(cell.getTable(), nullptr);
    EXPECT_FALSE(cell.endRow);
    EXPECT_EQ(cell.cellAboveIndex, -1);
    EXPECT_EQ(cell.padTop_, Value::zero);
    EXPECT_EQ(cell.colspan_, 1);
    EXPECT_EQ(cell.actorX, 12.0f);
    EXPECT_EQ(cell.column, 4);
    EXPECT_EQ(cell.row_, 2);
    EXPECT_EQ(a.getParent(), &table) << "reset does not touch the actor";
    // Back to the table's list for its destructor.
    cell.setTable(&table);
}

TEST(Cell, toStringNamesTheActorOrTheCell)
{
    Table table;
    SizedWidget a;
    a.setName(u"label");
    EXPECT_EQ(table.add(&a).toString(), u"label");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the text is left open.
    EXPECT_EQ(table.add().toString().rfind(u"Cell ", 0), 0u);
}

class CellDefaults : public ::testing::Test
{
protected:
    // The global may point at a member of this fixture, which is destroyed after the test, so it
    // must not outlast it.
    void TearDown() override { Zid::files = nullptr; }

    testing::NoFiles first;
    testing::NoFiles second;
};

TEST_F(CellDefaults, withoutAnApplicationEveryCallMakesANewDefaultCell)
{
    Zid::files = nullptr;
    // Would recurse without end if the nested call inside the new cell's constructor were not
    // guarded.
    Cell cell;
    EXPECT_EQ(cell.colspan_, 1);
    // Read before the next call to defaults(), which may free this cell.
    const Cell* one = Cell::defaults();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->align_, Align::center);
    // A new default cell each time; the first may be freed, so compare by behaviour.
    Cell::defaults()->colspan(5);
    EXPECT_EQ(Cell::defaults()->colspan_, 1);
}

TEST_F(CellDefaults, followTheFileServiceItWasMadeUnder)
{
    Zid::files = &first;
    Cell* made = Cell::defaults();
    // Under an unchanged file service the same cell comes back, which is why the pad set on it
    // next reaches cells built later.
    EXPECT_EQ(Cell::defaults(), made);

    made->padTop(4.0f);
    Cell before;
    EXPECT_EQ(before.padTop_->get(), 4.0f);

    Zid::files = &second;
    Cell* remade = Cell::defaults();
    // Checks the value and not just the address: the pad of 4 given to the earlier defaults must
    // not carry over to the new service.
    EXPECT_EQ(remade->padTop_, Value::zero);
    EXPECT_EQ(Cell::defaults(), remade);
    EXPECT_EQ(before.padTop_->get(), 4.0f) << "cells made earlier keep their values";
}

} // namespace
} // namespace zid
