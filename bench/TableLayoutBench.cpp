// Measuring and placing a table after an invalidation: N cells over 10 columns (colspans 1 and 2,
// pads, spaces, some expanding cells) for N = 100, 1,000 and 10,000, and 100 nested tables of 10
// cells each. Beside it, a fixed grid written here over the same widgets: the largest preferred
// width per column and height per row, prefix sums, one setBounds per widget. Each case reports the
// time per cell (perCell) and the heap allocations of its steady iterations (allocsPerIteration,
// goal 0). No GL.

#include "CountingAllocator.hpp"
#include "Files.hpp"
#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/Widget.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

constexpr int32_t COLUMNS = 10;

// Stands for a running application's file service: with one installed the default cell is made
// once, as in the game, instead of anew for every cell.
class NoFiles : public Files
{
public:
    std::unique_ptr<FileHandle> getFileHandle(std::u16string_view, FileType) override { return nullptr; }
    std::unique_ptr<FileHandle> classpath(std::u16string_view) override { return nullptr; }
    std::unique_ptr<FileHandle> internal(std::u16string_view) override { return nullptr; }
    std::unique_ptr<FileHandle> external(std::u16string_view) override { return nullptr; }
    std::unique_ptr<FileHandle> absolute(std::u16string_view) override { return nullptr; }
    std::unique_ptr<FileHandle> local(std::u16string_view) override { return nullptr; }
};

NoFiles files;
const bool filesInstalled = []
{
    Zid::files = &files;
    return true;
}();

class Leaf : public Widget
{
public:
    Leaf(float prefWidth_, float prefHeight_) : prefW(prefWidth_), prefH(prefHeight_) {}

    float getMinWidth() override { return prefW / 2.0f; }
    float getMinHeight() override { return prefH; }
    float getPrefWidth() override { return prefW; }
    float getPrefHeight() override { return prefH; }

private:
    float prefW;
    float prefH;
};

// Where a widget sits in the grid, as the fixed grid needs it.
struct Slot
{
    int32_t column;
    int32_t row;
    int32_t colspan;
};

struct Grid
{
    std::vector<std::unique_ptr<Leaf>> leaves;
    std::vector<Slot> slots;
    int32_t rows = 0;
};

// Fills the table with `count` cells and records their slots.
void build(Table& table, Grid& grid, int32_t count, int32_t seed)
{
    int32_t column = 0;
    int32_t row = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t colspan = (i + seed) % 7 == 3 ? 2 : 1;
        if (column + colspan > COLUMNS)
        {
            table.row();
            column = 0;
            ++row;
        }
        const auto width = static_cast<float>(10 + (i * 7 + seed) % 30);
        const auto height = static_cast<float>(10 + i % 5);
        grid.leaves.push_back(std::make_unique<Leaf>(width, height));
        Cell& cell =
            table.add(grid.leaves.back().get()).colspan(colspan).pad(2.0f).space(1.0f, 3.0f, 1.0f, 2.0f);
        if (i % 13 == 0)
        {
            cell.expandX().fillX();
        }
        grid.slots.push_back({column, row, colspan});
        column += colspan;
    }
    grid.rows = row + 1;
}

// The fixed grid: no constraints, no spaces, no weights.
class FixedGrid
{
public:
    explicit FixedGrid(Grid& grid_)
        : grid(grid_), columnX(COLUMNS + 1), rowY(static_cast<size_t>(grid_.rows) + 1), columnWidth(COLUMNS),
          rowHeight(static_cast<size_t>(grid_.rows))
    {
    }

    void place(float tableHeight)
    {
        std::fill(columnWidth.begin(), columnWidth.end(), 0.0f);
        std::fill(rowHeight.begin(), rowHeight.end(), 0.0f);
        for (size_t i = 0; i < grid.leaves.size(); ++i)
        {
            const Slot& slot = grid.slots[i];
            Leaf& leaf = *grid.leaves[i];
            if (slot.colspan == 1)
            {
                float& width = columnWidth[static_cast<size_t>(slot.column)];
                width = std::max(width, leaf.getPrefWidth());
            }
            float& height = rowHeight[static_cast<size_t>(slot.row)];
            height = std::max(height, leaf.getPrefHeight());
        }
        for (size_t c = 0; c < columnWidth.size(); ++c)
        {
            columnX[c + 1] = columnX[c] + columnWidth[c];
        }
        for (size_t r = 0; r < rowHeight.size(); ++r)
        {
            rowY[r + 1] = rowY[r] + rowHeight[r];
        }
        for (size_t i = 0; i < grid.leaves.size(); ++i)
        {
            const Slot& slot = grid.slots[i];
            const auto column = static_cast<size_t>(slot.column);
            const auto row = static_cast<size_t>(slot.row);
            const float x = columnX[column];
            const float width =
                columnX[std::min(column + static_cast<size_t>(slot.colspan), columnX.size() - 1)] - x;
            const float height = rowHeight[row];
            grid.leaves[i]->setBounds(x, tableHeight - rowY[row] - height, width, height);
        }
    }

private:
    Grid& grid;
    std::vector<float> columnX;
    std::vector<float> rowY;
    std::vector<float> columnWidth;
    std::vector<float> rowHeight;
};

void reportAllocations(benchmark::State& state, int64_t before, int64_t cells)
{
    const int64_t allocations = bench::allocationCount() - before;
    state.counters["allocsPerIteration"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["perCell"] =
        benchmark::Counter(static_cast<double>(cells),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TableLayout(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    // The grid outlives the table, so no leaf is destroyed while it sits in a cell.
    Grid grid;
    Table table;
    build(table, grid, count, 0);
    table.setSize(table.getPrefWidth() + 100.0f, table.getPrefHeight());
    table.validate();
    // A second pass warms the pools and the scratch arrays.
    table.invalidate();
    table.validate();
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        table.invalidate();
        table.validate();
        benchmark::DoNotOptimize(grid.leaves.back()->getX());
    }
    reportAllocations(state, before, count);
}
BENCHMARK(BM_TableLayout)->Arg(100)->Arg(1000)->Arg(10000);

void BM_FixedGrid(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    Grid grid;
    Table table;
    build(table, grid, count, 0);
    FixedGrid fixed(grid);
    const float height = table.getPrefHeight();
    fixed.place(height);
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        fixed.place(height);
        benchmark::DoNotOptimize(grid.leaves.back()->getX());
    }
    reportAllocations(state, before, count);
}
BENCHMARK(BM_FixedGrid)->Arg(100)->Arg(1000)->Arg(10000);

constexpr int32_t NESTED = 100;
constexpr int32_t NESTED_CELLS = 10;

void BM_NestedTables(benchmark::State& state)
{
    std::vector<Grid> grids(NESTED);
    std::vector<std::unique_ptr<Table>> inners;
    Table outer;
    for (int32_t i = 0; i < NESTED; ++i)
    {
        inners.push_back(std::make_unique<Table>());
        build(*inners.back(), grids[static_cast<size_t>(i)], NESTED_CELLS, i);
        outer.add(inners.back().get()).grow();
        if (i % COLUMNS == COLUMNS - 1)
        {
            outer.row();
        }
    }
    outer.setSize(outer.getPrefWidth() + 100.0f, outer.getPrefHeight() + 100.0f);
    outer.validate();
    for (const std::unique_ptr<Table>& inner : inners)
    {
        inner->invalidateHierarchy();
    }
    outer.validate();
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        for (const std::unique_ptr<Table>& inner : inners)
        {
            inner->invalidateHierarchy();
        }
        outer.validate();
        benchmark::DoNotOptimize(inners.back()->getX());
    }
    reportAllocations(state, before, NESTED * NESTED_CELLS);
}
BENCHMARK(BM_NestedTables);

void BM_NestedFixedGrids(benchmark::State& state)
{
    std::vector<Grid> grids(NESTED);
    std::vector<std::unique_ptr<Table>> holders;
    std::vector<FixedGrid> fixed;
    fixed.reserve(NESTED);
    for (int32_t i = 0; i < NESTED; ++i)
    {
        holders.push_back(std::make_unique<Table>());
        build(*holders.back(), grids[static_cast<size_t>(i)], NESTED_CELLS, i);
        fixed.emplace_back(grids[static_cast<size_t>(i)]);
    }
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        for (FixedGrid& grid : fixed)
        {
            grid.place(30.0f);
        }
        benchmark::DoNotOptimize(grids.back().leaves.back()->getX());
    }
    reportAllocations(state, before, NESTED * NESTED_CELLS);
}
BENCHMARK(BM_NestedFixedGrids);

} // namespace

BENCHMARK_MAIN();
