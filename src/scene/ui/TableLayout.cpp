// The table's two layout passes: measuring (columns, rows, expand weights, the table's sizes)
// and placing (column widths and row heights for the table's size, actor bounds, debug outlines).
// Sizes are floats; y is measured downwards from the table's top edge while placing and turned
// into the scene graph's upward y per actor.

#include "scene/ui/Table.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace zid
{

namespace
{

// Zero-filled to `size`; an array long enough keeps its storage (entries past `size` are stale
// and never read).
void ensureSize(std::vector<float>& array, int32_t size)
{
    // A negative count is treated as 0, so the conversion to the unsigned size_t can't wrap to a
    // huge number.
    const auto count = static_cast<size_t>(std::max(size, 0));
    if (array.size() < count)
    {
        // Growing replaces the storage, so pointers taken from this array's data() before the call
        // no longer hold.
        array.assign(count, 0.0f);
    }
    else
    {
        std::fill_n(array.begin(), count, 0.0f);
    }
}

// The sizes of the columns (or rows) between the table's minimum and preferred size: each gets
// a share of the room in proportion to how much it can grow. The minimum sizes themselves when
// nothing can grow, else `weighted`, filled here.
const float* weightedSizes(std::vector<float>& weighted, const std::vector<float>& minSizes,
                           const std::vector<float>& prefSizes, int32_t count, float tableMin,
                           float tablePref, float room)
{
    // Both totals carry the table's own padding, so it cancels out here. The same holds for `room
    // - tableMin` below, which is why the callers pass the table's full size as `room`.
    const float grow = tablePref - tableMin;
    // Guards the division by `grow` in the loop. The returned pointer then refers to the caller's
    // minimum sizes, so it must be treated as read-only and used before that array is resized.
    if (grow == 0.0f)
    {
        return minSizes.data();
    }
    ensureSize(weighted, count);
    // Held between 0 and `grow`: a table smaller than its minimum still gets the minimum sizes,
    // and one larger than its preferred size stops at the preferred sizes. What is left over is
    // dealt out by shareExpansion().
    const float extra = std::min(grow, std::max(0.0f, room - tableMin));
    for (int32_t i = 0; i < count; ++i)
    {
        // Example without padding: minimums 50 and 30, preferred 100 and 40, room 110. `grow` is
        // 140 - 80 = 60 and `extra` is 30, so the sizes become 50 + 30 * 50/60 = 75 and 30 + 30 *
        // 10/60 = 35, which fill the 110.
        const float growth = prefSizes[i] - minSizes[i];
        weighted[static_cast<size_t>(i)] = minSizes[i] + extra * (growth / grow);
    }
    return weighted.data();
}

// Extra room goes to the expanding columns (or rows) by weight; the rounding remainder to the
// last one. `room` is the table's size less its padding.
void shareExpansion(std::vector<float>& sizes, const std::vector<float>& expand, int32_t count, float room)
{
    float totalExpand = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        totalExpand += expand[i];
    }
    // Without any weight there is nobody to give room to, and the division by the total below
    // would be by zero. The negated comparison also returns for NaN.
    if (!(totalExpand > 0.0f))
    {
        return;
    }
    float extra = room;
    for (int32_t i = 0; i < count; ++i)
    {
        extra -= sizes[i];
    }
    // This step hands out a surplus and doesn't shrink: when the sizes already fill or exceed the
    // room, they stay as they are.
    if (!(extra > 0.0f))
    {
        return;
    }
    float used = 0.0f;
    int32_t lastIndex = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Skipping zero weights also keeps `lastIndex` on an entry that expands, so the remainder
        // can't land on a fixed column or row.
        if (expand[i] == 0.0f)
        {
            continue;
        }
        // Example: sizes 100 and 50, weights 1 and 2, room 300. The surplus of 150 splits into 50
        // and 100, giving 150 and 150.
        const float amount = extra * expand[i] / totalExpand;
        sizes[i] += amount;
        used += amount;
        lastIndex = i;
    }
    sizes[lastIndex] += extra - used;
}

// A cell's actor as the context of its Values. The class-wide size kinds are read straight from
// the actor, through the cell's cached cast instead of a cast per constraint: the same results as their
// own get (a layout node's sizes, a plain actor's current size, 0 without an actor).
class Context
{
public:
    // `layout_` must be the same object as `actor_` seen as a Layout, or null when the actor is
    // not one. Neither pointer is owned.
    Context(Actor* actor_, Layout* layout_) : actor(actor_), layout(layout_) {}

    float get(const ValuePtr& value) const
    {
        // The shared size kinds are recognised by the identity of the Value object, not by its
        // type or result, so another Value that computes the same thing takes the general path at
        // the end. `value` must not be null, since that path dereferences it.
        const Value* v = value.get();
        if (v == Value::minWidth.get())
        {
            return layout != nullptr ? layout->getMinWidth() : width();
        }
        if (v == Value::prefWidth.get())
        {
            return layout != nullptr ? layout->getPrefWidth() : width();
        }
        if (v == Value::maxWidth.get())
        {
            return layout != nullptr ? layout->getMaxWidth() : width();
        }
        if (v == Value::minHeight.get())
        {
            return layout != nullptr ? layout->getMinHeight() : height();
        }
        if (v == Value::prefHeight.get())
        {
            return layout != nullptr ? layout->getPrefHeight() : height();
        }
        if (v == Value::maxHeight.get())
        {
            return layout != nullptr ? layout->getMaxHeight() : height();
        }
        return v->get(actor);
    }

private:
    float width() const { return actor != nullptr ? actor->getWidth() : 0.0f; }
    float height() const { return actor != nullptr ? actor->getHeight() : 0.0f; }

    Actor* actor;
    Layout* layout;
};

// The result of clamping one axis of a cell, without the cell's padding. `pref` can be smaller
// than `min` when the cell's maximum lies below its minimum.
struct Clamped
{
    float min;
    float pref;
};

// Min and the preferred size clamped to it and then to the maximum (a maximum of 0 or less is
// none): the maximum wins over the minimum for the preferred size.
Clamped clampedWidth(const Cell& cell, const Context& context)
{
    const float min = context.get(cell.minWidth_);
    const float max = context.get(cell.maxWidth);
    float pref = context.get(cell.prefWidth);
    // The order of the two tests decides who wins. With minimum 50, maximum 40 and preferred 10,
    // `pref` is raised to 50 and then cut to 40, while the returned `min` stays 50.
    if (pref < min)
    {
        pref = min;
    }
    if (max > 0.0f && pref > max)
    {
        pref = max;
    }
    return {min, pref};
}

// The vertical twin of clampedWidth(), with the same order of tests; a change to the rule in one
// has to be made in both or the axes behave differently.
Clamped clampedHeight(const Cell& cell, const Context& context)
{
    const float min = context.get(cell.minHeight_);
    const float max = context.get(cell.maxHeight);
    float pref = context.get(cell.prefHeight);
    if (pref < min)
    {
        pref = min;
    }
    if (max > 0.0f && pref > max)
    {
        pref = max;
    }
    return {min, pref};
}

// Throws IndexError unless 0 <= index < count. The two names only build the message, for example
// "column can't be >= columns: 3 >= 3".
void requireIndex(int32_t index, int32_t count, const char* name, const char* countName)
{
    if (index < 0)
    {
        throw IndexError(std::string(name) + " can't be < 0: " + std::to_string(index));
    }
    if (index >= count)
    {
        throw IndexError(std::string(name) + " can't be >= " + countName + ": " + std::to_string(index) +
                         " >= " + std::to_string(count));
    }
}

} // namespace

// Gives the half-open range [first, end) of the columns a cell covers, cut to what may be indexed.
// The range can be empty, and loops over it then do nothing.
void Table::spannedColumns(const Cell& cell, int32_t& first, int32_t& end) const
{
    // `columns` can be ahead of the arrays until the next measuring pass, so the shorter of the
    // two arrays limits the range as well.
    const auto count = static_cast<int32_t>(columnMinWidth.size() < columnWidth.size() ? columnMinWidth.size()
                                                                                       : columnWidth.size());
    const int32_t limit = std::min(columns, count);
    first = std::clamp(cell.column, 0, limit);
    // Using `first` as the lower bound keeps the range from turning inside out. Example: column 1
    // with a colspan of 3 in a table of 3 columns gives first = 1 and end = 3, not 4.
    end = std::clamp(cell.column + cell.colspan_.value_or(1), first, limit);
}

// Measures in three passes over the cells: padding, weights and single-column sizes first, then
// the weights that spanning cells bring, then the width spanning cells still lack. The order
// matters, because the third pass shares by the weights and compares with the column sizes that
// the earlier ones settled. The totals are summed last.
void Table::computeSize()
{
    // Cleared at the start, so anything that sets the flag again during the pass leaves it set for
    // the next query.
    sizeInvalid = false;
    const int32_t cellCount = cells.size;
    // A last row that is still open is closed before the counts are read below. `implicitEndRow`
    // records that this pass closed it and not the table's user.
    if (cellCount > 0 && !cells.peek()->endRow)
    {
        endRow();
        implicitEndRow = true;
    }
    // layout() compares this with the current number of cells to notice cells added since.
    measuredCells = cellCount;

    const int32_t columnCount = columns;
    const int32_t rowCount = rows;
    // The arrays must start from zero because everything below grows them by maximum or by
    // addition. `columnWidth` and `rowHeight` are cleared here too, although it is layout() that
    // fills them.
    ensureSize(columnMinWidth, columnCount);
    ensureSize(rowMinHeight, rowCount);
    ensureSize(columnPrefWidth, columnCount);
    ensureSize(rowPrefHeight, rowCount);
    ensureSize(columnWidth, columnCount);
    ensureSize(rowHeight, rowCount);
    ensureSize(expandWidth, columnCount);
    ensureSize(expandHeight, rowCount);

    // Carries over from one row to the next without a reset, which does no harm: a cell in column
    // 0 ignores its left space and so never reads it.
    float spaceRightLast = 0.0f;
    for (int32_t i = 0; i < cellCount; ++i)
    {
        Cell& c = *cells.items[i];
        const int32_t column = c.column;
        const int32_t row = c.row_;
        const int32_t colspan = c.colspan_.value_or(1);
        const Context context(c.actor, layoutOf(c));
        // Only a cell that lies in exactly one existing column may write to the column arrays
        // directly; the others go through spannedColumns() in the later passes.
        const bool singleColumn = colspan == 1 && column >= 0 && column < columnCount;

        const int32_t expandY = c.expandY_.value_or(0);
        // The first cell of a row with a weight sets it for the whole row; weights of later cells
        // in that row are ignored. Columns follow the same rule below.
        if (expandY != 0 && expandHeight[row] == 0.0f)
        {
            expandHeight[row] = static_cast<float>(expandY);
        }
        const int32_t expandX = c.expandX_.value_or(0);
        if (singleColumn && expandX != 0 && expandWidth[column] == 0.0f)
        {
            expandWidth[column] = static_cast<float>(expandX);
        }

        // The left cell carries its whole right space, this one only the excess of its left space.
        c.computedPadLeft = context.get(c.padLeft_) +
                            (column == 0 ? 0.0f : std::max(0.0f, context.get(c.spaceLeft_) - spaceRightLast));
        c.computedPadTop = context.get(c.padTop_);
        // Vertical spaces collapse like horizontal ones: the cell above keeps its whole bottom
        // space and this one adds just the excess of its top space. An index of -1 means there is
        // no cell above.
        if (c.cellAboveIndex != -1)
        {
            const Cell& above = *cells.items[c.cellAboveIndex];
            c.computedPadTop += std::max(0.0f, context.get(c.spaceTop_) - context.get(above.spaceBottom_));
        }
        const float spaceRight = context.get(c.spaceRight_);
        // Space separates neighbours, so it is dropped at the table's right edge, and likewise
        // below the last row. Plain padding is kept in both places.
        c.computedPadRight = context.get(c.padRight_) + (column + colspan == columnCount ? 0.0f : spaceRight);
        c.computedPadBottom =
            context.get(c.padBottom_) + (row == rowCount - 1 ? 0.0f : context.get(c.spaceBottom_));
        // Example: a left neighbour with right space 10 and this cell with left space 15 give 10 +
        // 5, a gap of 15 and not 25.
        spaceRightLast = spaceRight;

        Clamped w = clampedWidth(c, context);
        Clamped h = clampedHeight(c, context);
        // Rounded up rather than to the nearest, so that a column is not measured narrower than
        // its content: 10.2 becomes 11.
        if (round)
        {
            w = {std::ceil(w.min), std::ceil(w.pref)};
            h = {std::ceil(h.min), std::ceil(h.pref)};
        }

        // Spanning cells are left out here. What they need can be judged only once each of their
        // columns knows its size from its own cells.
        if (singleColumn)
        {
            const float hpadding = c.computedPadLeft + c.computedPadRight;
            columnPrefWidth[column] = std::max(columnPrefWidth[column], w.pref + hpadding);
            columnMinWidth[column] = std::max(columnMinWidth[column], w.min + hpadding);
        }
        const float vpadding = c.computedPadTop + c.computedPadBottom;
        // A cell belongs to a single row, so heights need no later spanning pass.
        rowPrefHeight[row] = std::max(rowPrefHeight[row], h.pref + vpadding);
        rowMinHeight[row] = std::max(rowMinHeight[row], h.min + vpadding);
    }

    // A spanning cell makes its columns expand when none of them does yet.
    for (int32_t i = 0; i < cellCount; ++i)
    {
        const Cell& c = *cells.items[i];
        const int32_t expandX = c.expandX_.value_or(0);
        if (expandX == 0)
        {
            continue;
        }
        int32_t first = 0;
        int32_t end = 0;
        // Single-column cells pass through here as well, but their column already has a weight
        // from the first pass, so they change nothing.
        spannedColumns(c, first, end);
        bool anyExpands = false;
        for (int32_t column = first; column < end; ++column)
        {
            if (expandWidth[column] != 0.0f)
            {
                anyExpands = true;
                break;
            }
        }
        // All the covered columns get the full weight, not a share of it: a cell with weight 2
        // over two columns gives 2 to each. Weights set here count for the spanning cells that
        // follow, so the first one in cell order decides.
        if (!anyExpands)
        {
            for (int32_t column = first; column < end; ++column)
            {
                expandWidth[column] = static_cast<float>(expandX);
            }
        }
    }

    // Spanning cells share what they need beyond their columns, by weight or evenly.
    for (int32_t i = 0; i < cellCount; ++i)
    {
        Cell& c = *cells.items[i];
        const int32_t colspan = c.colspan_.value_or(1);
        if (colspan == 1)
        {
            continue;
        }
        int32_t first = 0;
        int32_t end = 0;
        spannedColumns(c, first, end);

        const Context context(c.actor, layoutOf(c));
        // Measured again because the first pass keeps just the paddings of a cell, not its clamped
        // sizes.
        Clamped w = clampedWidth(c, context);
        if (round)
        {
            w = {std::ceil(w.min), std::ceil(w.pref)};
        }
        const float hpadding = c.computedPadLeft + c.computedPadRight;
        // Starting at minus the padding makes the sums the room the columns leave for the actor
        // itself, comparable with the unpadded `w`.
        float spannedMin = -hpadding;
        float spannedPref = -hpadding;
        float totalWeight = 0.0f;
        for (int32_t column = first; column < end; ++column)
        {
            spannedMin += columnMinWidth[column];
            spannedPref += columnPrefWidth[column];
            totalWeight += expandWidth[column];
        }
        // Example: minimum 150, padding 10, columns with minimums 50 and 60 and weights 1 and 3.
        // The columns offer 100, so 50 is missing; it splits into 12.5 and 37.5, and the columns
        // end at 62.5 + 97.5 = 160, the cell with its padding.
        const float extraMin = std::max(0.0f, w.min - spannedMin);
        const float extraPref = std::max(0.0f, w.pref - spannedPref);
        for (int32_t column = first; column < end; ++column)
        {
            const float ratio =
                totalWeight == 0.0f ? 1.0f / static_cast<float>(colspan) : expandWidth[column] / totalWeight;
            // The widened columns are what the next spanning cell sees, so overlapping spans don't
            // ask for the same room twice.
            columnMinWidth[column] += extraMin * ratio;
            columnPrefWidth[column] += extraPref * ratio;
        }
    }

    const float hpadding = padLeft_->get(this) + padRight_->get(this);
    const float vpadding = padTop_->get(this) + padBottom_->get(this);
    tableMinWidth = hpadding;
    tablePrefWidth = hpadding;
    for (int32_t column = 0; column < columnCount; ++column)
    {
        tableMinWidth += columnMinWidth[column];
        tablePrefWidth += columnPrefWidth[column];
    }
    tableMinHeight = vpadding;
    tablePrefHeight = vpadding;
    for (int32_t row = 0; row < rowCount; ++row)
    {
        tableMinHeight += rowMinHeight[row];
        // A row's preferred height can be below its minimum when a cell's maximum is smaller than
        // its minimum, so the larger one counts.
        tablePrefHeight += std::max(rowMinHeight[row], rowPrefHeight[row]);
    }
    // Keeps preferred at or above minimum for the totals, so that `grow` in weightedSizes() is
    // never negative.
    tablePrefWidth = std::max(tableMinWidth, tablePrefWidth);
    tablePrefHeight = std::max(tableMinHeight, tablePrefHeight);
}

// Sizes the columns and rows first, then walks the cells with a cursor to place the actors, and
// lets the children lay themselves out at the end. Needs up-to-date measurements, which it obtains
// itself.
void Table::layout()
{
    // An empty cell added since the last measuring pass marks nothing, yet must be measured.
    if (sizeInvalid || measuredCells != cells.size)
    {
        computeSize();
    }

    const float layoutWidth = getWidth();
    const float layoutHeight = getHeight();
    const int32_t columnCount = columns;
    const int32_t rowCount = rows;
    const float padLeft = padLeft_->get(this);
    const float hpadding = padLeft + padRight_->get(this);
    const float padTop = padTop_->get(this);
    const float vpadding = padTop + padBottom_->get(this);

    // These pointers may refer to the measured minimums or to the weighted arrays, and they are
    // read until the spanning pass below is done. Neither array may be resized before that.
    const float* columnWeighted = weightedSizes(columnWeightedWidth, columnMinWidth, columnPrefWidth,
                                                columnCount, tableMinWidth, tablePrefWidth, layoutWidth);
    const float* rowWeighted = weightedSizes(rowWeightedHeight, rowMinHeight, rowPrefHeight, rowCount,
                                             tableMinHeight, tablePrefHeight, layoutHeight);

    const int32_t cellCount = cells.size;
    for (int32_t i = 0; i < cellCount; ++i)
    {
        Cell& c = *cells.items[i];
        const Context context(c.actor, layoutOf(c));
        const int32_t row = c.row_;
        int32_t first = 0;
        int32_t end = 0;
        spannedColumns(c, first, end);

        float spannedWeightedWidth = 0.0f;
        for (int32_t column = first; column < end; ++column)
        {
            spannedWeightedWidth += columnWeighted[column];
        }
        const float weightedHeight = rowWeighted[row];

        const float prefWidth = clampedWidth(c, context).pref;
        const float prefHeight = clampedHeight(c, context).pref;
        // A provisional size: the preferred one, or less when the column was squeezed below it.
        // The placing loop overwrites it for cells that fill, and uses it as it stands for the
        // rest.
        c.actorWidth = std::min(spannedWeightedWidth - c.computedPadLeft - c.computedPadRight, prefWidth);
        c.actorHeight = std::min(weightedHeight - c.computedPadTop - c.computedPadBottom, prefHeight);

        // Columns covered by nothing but spanning cells stay at 0 here and get their width from
        // the expansion or the spanning pass below.
        if (c.colspan_.value_or(1) == 1 && end - first == 1)
        {
            columnWidth[first] = std::max(columnWidth[first], spannedWeightedWidth);
        }
        rowHeight[row] = std::max(rowHeight[row], weightedHeight);
    }

    // The padding is taken off because the sizes don't include it. This runs before the spanning
    // pass, which thus counts the expanded widths and adds only what is still lacking.
    shareExpansion(columnWidth, expandWidth, columnCount, layoutWidth - hpadding);
    shareExpansion(rowHeight, expandHeight, rowCount, layoutHeight - vpadding);

    // Spanning cells hand what their columns lack of their weighted widths to them evenly.
    for (int32_t i = 0; i < cellCount; ++i)
    {
        const Cell& c = *cells.items[i];
        const int32_t colspan = c.colspan_.value_or(1);
        if (colspan == 1)
        {
            continue;
        }
        int32_t first = 0;
        int32_t end = 0;
        spannedColumns(c, first, end);
        float extraWidth = 0.0f;
        for (int32_t column = first; column < end; ++column)
        {
            // Example: weighted widths 60 and 70, actual widths 60 and 0, cell padding 10. The
            // columns lack 70, less the padding 60, so each gets 30 and they end at 90 and 30.
            extraWidth += columnWeighted[column] - columnWidth[column];
        }
        extraWidth -= std::max(0.0f, c.computedPadLeft + c.computedPadRight);
        extraWidth /= static_cast<float>(colspan);
        if (extraWidth > 0.0f)
        {
            for (int32_t column = first; column < end; ++column)
            {
                columnWidth[column] += extraWidth;
            }
        }
    }

    // The block is all columns and rows together with the table's padding; its size decides how
    // far the content moves inside the table.
    float blockWidth = hpadding;
    for (int32_t column = 0; column < columnCount; ++column)
    {
        blockWidth += columnWidth[column];
    }
    float blockHeight = vpadding;
    for (int32_t row = 0; row < rowCount; ++row)
    {
        blockHeight += rowHeight[row];
    }

    // Right wins over left, bottom over top.
    float blockX = padLeft;
    // Since `blockX` already includes the left padding, adding the whole difference leaves exactly
    // the right padding free. Centred example: table 200 wide, paddings 10 and 10, columns 100 in
    // total gives 10 + (200 - 120) / 2 = 50. A block wider than the table makes the difference
    // negative and overflows the left edge.
    if (Align::isRight(align_))
    {
        blockX += layoutWidth - blockWidth;
    }
    else if (!Align::isLeft(align_))
    {
        blockX += (layoutWidth - blockWidth) / 2.0f;
    }
    float blockY = padTop;
    if (Align::isBottom(align_))
    {
        blockY += layoutHeight - blockHeight;
    }
    else if (!Align::isTop(align_))
    {
        blockY += (layoutHeight - blockHeight) / 2.0f;
    }

    // The cursor relies on cells being stored row by row, left to right. `currentY` is the top of
    // the current row, measured downwards.
    float currentX = blockX;
    float currentY = blockY;
    for (int32_t i = 0; i < cellCount; ++i)
    {
        Cell& c = *cells.items[i];
        const Context context(c.actor, layoutOf(c));
        int32_t first = 0;
        int32_t end = 0;
        spannedColumns(c, first, end);
        float spannedWidth = 0.0f;
        for (int32_t column = first; column < end; ++column)
        {
            spannedWidth += columnWidth[column];
        }
        // The width left for the actor inside the paddings; `currentX` is moved to the left edge
        // of that area next.
        const float cellWidth = spannedWidth - (c.computedPadLeft + c.computedPadRight);
        const float thisRowHeight = rowHeight[c.row_];
        currentX += c.computedPadLeft;

        const float fillX = c.fillX_.value_or(0.0f);
        // A fill replaces the provisional width by a fraction of the cell, with the maximum
        // applied last so that it wins. Example: cell width 200, fill 0.5, minimum 120 and maximum
        // 110 gives 100, then 120, then 110.
        if (fillX > 0.0f)
        {
            c.actorWidth = std::max(cellWidth * fillX, context.get(c.minWidth_));
            const float maxWidth = context.get(c.maxWidth);
            if (maxWidth > 0.0f)
            {
                c.actorWidth = std::min(c.actorWidth, maxWidth);
            }
        }
        // Example: row height 100, fill 0.5 and paddings of 10 above and below give 50 - 20 = 30,
        // not half of the 80 between the paddings.
        const float fillY = c.fillY_.value_or(0.0f);
        if (fillY > 0.0f)
        {
            // The fraction applies to the whole row before the cell's vertical padding is taken off.
            c.actorHeight = std::max(thisRowHeight * fillY - c.computedPadTop - c.computedPadBottom,
                                     context.get(c.minHeight_));
            const float maxHeight = context.get(c.maxHeight);
            if (maxHeight > 0.0f)
            {
                c.actorHeight = std::min(c.actorHeight, maxHeight);
            }
        }

        // Left wins over right here, unlike the table's own alignment.
        const int32_t cellAlign = c.align_.value_or(Align::center);
        if (Align::isLeft(cellAlign))
        {
            c.actorX = currentX;
        }
        else if (Align::isRight(cellAlign))
        {
            c.actorX = currentX + cellWidth - c.actorWidth;
        }
        else
        {
            c.actorX = currentX + (cellWidth - c.actorWidth) / 2.0f;
        }
        // The distance from the top of the row down to the top of the actor.
        float offsetY = 0.0f;
        if (Align::isTop(cellAlign))
        {
            offsetY = c.computedPadTop;
        }
        else if (Align::isBottom(cellAlign))
        {
            offsetY = thisRowHeight - c.actorHeight - c.computedPadBottom;
        }
        else
        {
            // Centres between the paddings, not in the row. Example: row 100, actor 40, paddings
            // 20 above and 10 below gives 70 / 2 = 35, which is the 20 of padding plus half of the
            // 30 left free.
            offsetY = (thisRowHeight - c.actorHeight + c.computedPadTop - c.computedPadBottom) / 2.0f;
        }
        // Turns the downward distance into the upward y of the actor's bottom edge, hence the
        // actor's height is subtracted too. Example: table height 300, row top at 50, offset 10,
        // actor height 40 gives 200.
        c.actorY = layoutHeight - currentY - offsetY - c.actorHeight;

        // Done after the flip, so it is the final position that lands on whole units. Sizes go up
        // and positions down: x 10.6 with width 20.2 becomes 10 and 21.
        if (round)
        {
            c.actorWidth = std::ceil(c.actorWidth);
            c.actorHeight = std::ceil(c.actorHeight);
            c.actorX = std::floor(c.actorX);
            c.actorY = std::floor(c.actorY);
        }
        // A cell without an actor still gets its bounds computed and moves the cursor, so it works
        // as a spacer.
        if (c.actor != nullptr)
        {
            c.actor->setBounds(c.actorX, c.actorY, c.actorWidth, c.actorHeight);
        }

        if (c.endRow)
        {
            currentX = blockX;
            currentY += thisRowHeight;
        }
        else
        {
            // The left padding was added before placing, so the content width and the right
            // padding complete the step to the next cell.
            currentX += cellWidth + c.computedPadRight;
        }
    }

    // Children lay themselves out only now, after the last use of the shared scratch arrays.
    for (int32_t i = 0; i < children.size; ++i)
    {
        Actor* child = children.items[i];
        const auto index = static_cast<size_t>(i);
        if (index >= childCasts.size())
        {
            // A child's validation may have changed the children and emptied the list.
            childCasts.resize(index + 1, ChildCast{nullptr, nullptr});
        }
        ChildCast& cast = childCasts[index];
        // The cached cast is valid only for the actor it was made from. Comparing the pointer
        // catches children that were replaced or moved to another index, and spares the
        // dynamic_cast otherwise.
        if (cast.actor != child)
        {
            cast = {child, dynamic_cast<Layout*>(child)};
        }
        if (cast.layout != nullptr)
        {
            // validate() can lead to `childCasts` being emptied, which would leave `cast`
            // dangling, so it must not be used after this call. The loop also reads
            // `children.size` anew each round for that reason.
            cast.layout->validate();
        }
    }

    if (tableDebug != Debug::none)
    {
        // The origin already lies inside the top and left padding, so the padding is taken off the
        // size to outline just the cells.
        addDebugRects(blockX, blockY, blockWidth - hpadding, blockHeight - vpadding);
    }
}

// `x_` and `y_` are the block's origin as layout() computed it, with y downwards. The walk over
// the cells repeats the cursor steps of layout() and must be kept in step with them, or the
// outlines drift away from the actors.
void Table::addDebugRects(float x_, float y_, float width_, float height_)
{
    // Drops the outlines of the previous layout, which would otherwise pile up.
    clearDebugRects();
    const float tableHeight = getHeight();
    if (tableDebug == Debug::table || tableDebug == Debug::all)
    {
        addDebugRect(0.0f, 0.0f, getWidth(), tableHeight, debugTableColor);
        // The negative height draws downwards from the top edge. Example: table height 300, `y_`
        // 50 and height 100 covers 250 down to 150.
        addDebugRect(x_, tableHeight - y_, width_, -height_, debugTableColor);
    }
    float currentX = x_;
    float currentY = y_;
    for (int32_t i = 0; i < cells.size; ++i)
    {
        const Cell& c = *cells.items[i];
        if (tableDebug == Debug::actor || tableDebug == Debug::all)
        {
            // Taken as stored, because the actor's bounds were already turned into upward y.
            addDebugRect(c.actorX, c.actorY, c.actorWidth, c.actorHeight, debugActorColor);
        }
        int32_t first = 0;
        int32_t end = 0;
        spannedColumns(c, first, end);
        float spannedWidth = 0.0f;
        for (int32_t column = first; column < end; ++column)
        {
            spannedWidth += columnWidth[column];
        }
        const float cellWidth = spannedWidth - (c.computedPadLeft + c.computedPadRight);
        const float thisRowHeight = rowHeight[c.row_];
        currentX += c.computedPadLeft;
        if (tableDebug == Debug::cell || tableDebug == Debug::all)
        {
            addDebugRect(currentX, tableHeight - (currentY + c.computedPadTop), cellWidth,
                         -(thisRowHeight - c.computedPadTop - c.computedPadBottom), debugCellColor);
        }
        if (c.endRow)
        {
            currentX = x_;
            currentY += thisRowHeight;
        }
        else
        {
            currentX += cellWidth + c.computedPadRight;
        }
    }
}

// Measures on demand, as the other size queries do. The result includes the table's padding but
// not the background, which raises just the preferred size.
float Table::getMinWidth()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return tableMinWidth;
}

float Table::getMinHeight()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return tableMinHeight;
}

float Table::getPrefWidth()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    // The background's minimum is a floor for the reported size alone; `tablePrefWidth` stays
    // untouched, so layout() shares out the columns without regard to it.
    if (background_ != nullptr)
    {
        return std::max(tablePrefWidth, background_->getMinWidth());
    }
    return tablePrefWidth;
}

float Table::getPrefHeight()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    if (background_ != nullptr)
    {
        return std::max(tablePrefHeight, background_->getMinHeight());
    }
    return tablePrefHeight;
}

// `sizes` refers to one of the table's own arrays, so it shows the fresh values even though it is
// bound before measuring.
float Table::measuredSize(const std::vector<float>& sizes, int32_t index, bool column)
{
    if (sizeInvalid)
    {
        computeSize();
    }
    // Checked after measuring, since computeSize() may close an open row first and the counts
    // should be those that the arrays were sized for.
    requireIndex(index, column ? columns : rows, column ? "column" : "row", column ? "columns" : "rows");
    return sizes[static_cast<size_t>(index)];
}

// Doesn't measure or lay out: it reports what the last layout() left. A measuring pass clears
// these arrays, so the result is 0 between that pass and the next layout.
float Table::laidOutSize(const std::vector<float>& sizes, int32_t index, bool column) const
{
    requireIndex(index, column ? columns : rows, column ? "column" : "row", column ? "columns" : "rows");
    // The arrays lag behind `columns` and `rows` until the next measuring pass.
    return static_cast<size_t>(index) < sizes.size() ? sizes[static_cast<size_t>(index)] : 0.0f;
}

float Table::getColumnMinWidth(int32_t column)
{
    return measuredSize(columnMinWidth, column, true);
}

float Table::getColumnPrefWidth(int32_t column)
{
    return measuredSize(columnPrefWidth, column, true);
}

float Table::getRowMinHeight(int32_t row)
{
    return measuredSize(rowMinHeight, row, false);
}

float Table::getRowPrefHeight(int32_t row)
{
    return measuredSize(rowPrefHeight, row, false);
}

float Table::getColumnWidth(int32_t column)
{
    return laidOutSize(columnWidth, column, true);
}

float Table::getRowHeight(int32_t row)
{
    return laidOutSize(rowHeight, row, false);
}

// Finds the row at an upward y from the positions of the last layout. Cells are visited from the
// top row down, and the first one whose actor bottom plus top padding lies below the shifted y
// decides. The result is -1 for a table without cells or a y below them all.
int32_t Table::getRow(float y_)
{
    const int32_t cellCount = cells.size;
    if (cellCount == 0)
    {
        return -1;
    }
    y_ += getPadTop();
    int32_t row = 0;
    for (int32_t i = 0; i < cellCount; ++i)
    {
        const Cell& c = *cells.items[i];
        // Example with one cell per row, no padding and actors at y 200 and 100: y 250 gives row
        // 0, y 150 fails the first test and gives row 1, and y 50 gives -1.
        if (c.actorY + c.computedPadTop < y_)
        {
            return row;
        }
        if (c.endRow)
        {
            ++row;
        }
    }
    return -1;
}

} // namespace zid
