// Measuring and placing a wrapping horizontal group of 100, 1,000 and 10,000 fixed-size widgets
// after an invalidation, beside a placement loop written here over the same widgets (preferred
// sizes, rows broken at the width, one setBounds each, no alignment or rounding). Each case
// reports the heap allocations of its steady iterations (goal: zero) as allocsPerIteration and
// the time per child through items per second. No GL, no stage.

#include "CountingAllocator.hpp"
#include "scene/ui/HorizontalGroup.hpp"
#include "scene/ui/Widget.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

class FixedWidget : public Widget
{
public:
    FixedWidget(float w, float h) : prefWidth(w), prefHeight(h) {}
    float getPrefWidth() override { return prefWidth; }
    float getPrefHeight() override { return prefHeight; }

    float prefWidth;
    float prefHeight;
};

constexpr float GROUP_WIDTH = 640.0f;
constexpr float SPACE = 4.0f;

struct Fixture
{
    explicit Fixture(int64_t n)
    {
        widgets.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
        {
            widgets.push_back(std::make_unique<FixedWidget>(static_cast<float>(10 + i * 7 % 31),
                                                            static_cast<float>(10 + i * 3 % 11)));
            group.addActor(widgets.back().get());
        }
        group.wrap().space(SPACE).wrapSpace(SPACE);
        group.setSize(GROUP_WIDTH, 480.0f);
    }

    std::vector<std::unique_ptr<FixedWidget>> widgets;
    HorizontalGroup group;
};

void reportAllocations(benchmark::State& state, int64_t before)
{
    state.counters["allocsPerIteration"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HorizontalGroupWrapped(benchmark::State& state)
{
    Fixture fixture(state.range(0));
    for (int warm = 0; warm < 3; ++warm)
    {
        fixture.group.invalidate();
        fixture.group.validate();
    }
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        fixture.group.invalidate();
        fixture.group.validate();
        benchmark::DoNotOptimize(fixture.widgets.back()->getY());
    }
    reportAllocations(state, before);
}

void BM_FixedRowPlacement(benchmark::State& state)
{
    Fixture fixture(state.range(0));
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        float x = 0.0f;
        float y = 480.0f;
        float rowHeight = 0.0f;
        for (const std::unique_ptr<FixedWidget>& widget : fixture.widgets)
        {
            Widget& node = *widget;
            const float w = node.getPrefWidth();
            const float h = node.getPrefHeight();
            if (x > 0.0f && x + w > GROUP_WIDTH)
            {
                x = 0.0f;
                y -= rowHeight + SPACE;
                rowHeight = 0.0f;
            }
            rowHeight = rowHeight > h ? rowHeight : h;
            node.setBounds(x, y - h, w, h);
            node.validate();
            x += w + SPACE;
        }
        benchmark::DoNotOptimize(fixture.widgets.back()->getY());
    }
    reportAllocations(state, before);
}

BENCHMARK(BM_HorizontalGroupWrapped)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FixedRowPlacement)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
