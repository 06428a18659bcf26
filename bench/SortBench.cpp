// Sort against std::stable_sort on 100,000 elements of several input shapes, in one run: pointers
// to objects compared by a comparator on an int key, and ints in natural order. Each iteration
// sorts a fresh copy of the same input; the copy is not timed.

#include "utils/Sort.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

constexpr int32_t COUNT = 100000;

struct Keyed
{
    int32_t key;
};

enum class Shape
{
    Random,
    Sorted,
    Reversed,
    NearlySorted,
    ManyEqual,
};

std::vector<int32_t> keysFor(Shape shape)
{
    // The fixed seed makes every call with the same shape return the same keys, so the two sorts
    // are measured on equal input.
    std::mt19937 rng(20261218);
    std::vector<int32_t> keys(COUNT);
    for (int32_t i = 0; i < COUNT; ++i)
    {
        switch (shape)
        {
        case Shape::Random:
            // Values run from 0 to 99,999 and may repeat.
            keys[static_cast<size_t>(i)] = static_cast<int32_t>(rng() % COUNT);
            break;
        case Shape::Sorted:
        // NearlySorted starts out as the sorted sequence and is disturbed after the loop.
        case Shape::NearlySorted:
            keys[static_cast<size_t>(i)] = i;
            break;
        case Shape::Reversed:
            // Runs from 100,000 at index 0 down to 1 at the last index, strictly falling, with no
            // equal keys.
            keys[static_cast<size_t>(i)] = COUNT - i;
            break;
        case Shape::ManyEqual:
            // Only the values 0 to 9, so each one occurs about 10,000 times.
            keys[static_cast<size_t>(i)] = static_cast<int32_t>(rng() % 10u);
            break;
        }
    }
    if (shape == Shape::NearlySorted)
    {
        // A few random swaps.
        for (int32_t s = 0; s < 20; ++s)
        {
            // At most 40 elements leave their place, fewer when an index is drawn twice. The order
            // in which the two indices are drawn does not matter, since a swap is symmetric.
            std::swap(keys[rng() % COUNT], keys[rng() % COUNT]);
        }
    }
    return keys;
}

// The objects and the pointer order each iteration starts from.
struct PointerInput
{
    std::vector<Keyed> objects;
    // Points into `objects`, so a copied PointerInput would still refer to the objects of the
    // first one.
    std::vector<Keyed*> order;

    explicit PointerInput(Shape shape)
    {
        for (const int32_t k : keysFor(shape))
        {
            objects.push_back(Keyed{k});
        }
        // A second loop, because push_back can move the objects while the vector grows; their
        // addresses hold only once it is full.
        for (Keyed& o : objects)
        {
            order.push_back(&o);
        }
    }
};

// The one comparison both sorts use, as a lambda so that each inlines it.
constexpr auto compareKeys = [](const Keyed* x, const Keyed* y)
{ return x->key < y->key ? -1 : (x->key > y->key ? 1 : 0); };

void pointersZidSort(benchmark::State& state, Shape shape)
{
    const PointerInput input(shape);
    std::vector<Keyed*> work(input.order.size());
    zid::Sort sort;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Restores the unsorted order. Without it, every iteration after the first would sort
        // input that is already sorted. Only pointers are copied; the objects stay where they are.
        std::copy(input.order.begin(), input.order.end(), work.begin());
        state.ResumeTiming();
        // COUNT is also the size of `work`, since keysFor returns exactly that many keys, so the
        // range covers the whole span.
        sort.sort(std::span<Keyed*>(work), compareKeys, 0, COUNT);
        benchmark::DoNotOptimize(work.data());
    }
}

void pointersStableSort(benchmark::State& state, Shape shape)
{
    const PointerInput input(shape);
    std::vector<Keyed*> work(input.order.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy(input.order.begin(), input.order.end(), work.begin());
        state.ResumeTiming();
        // stable_sort wants a "comes before" answer, so the three-way result is reduced to a bool:
        // keys 3 and 7 give -1 and true, 7 and 7 give 0 and false.
        std::stable_sort(work.begin(), work.end(),
                         [](const Keyed* x, const Keyed* y) { return compareKeys(x, y) < 0; });
        benchmark::DoNotOptimize(work.data());
    }
}

void intsZidSort(benchmark::State& state, Shape shape)
{
    const std::vector<int32_t> input = keysFor(shape);
    std::vector<int32_t> work(input.size());
    zid::Sort sort;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), work.begin());
        state.ResumeTiming();
        sort.sort(std::span<int32_t>(work), 0, COUNT);
        // Makes the sorted buffer count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(work.data());
    }
}

void intsStableSort(benchmark::State& state, Shape shape)
{
    const std::vector<int32_t> input = keysFor(shape);
    std::vector<int32_t> work(input.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), work.begin());
        state.ResumeTiming();
        // Uses the ints' own operator<, with no comparator, to match the call in intsZidSort.
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
}

// Registers one function five times, with the shape as its extra argument and the label after a
// slash in the reported name, as in intsZidSort/random. The last line has no semicolon because
// each use supplies it. A new Shape needs a case in keysFor and a line here.
#define SORT_SHAPES(fn)                                                                                      \
    BENCHMARK_CAPTURE(fn, random, Shape::Random)->Unit(benchmark::kMicrosecond);                             \
    BENCHMARK_CAPTURE(fn, sorted, Shape::Sorted)->Unit(benchmark::kMicrosecond);                             \
    BENCHMARK_CAPTURE(fn, reversed, Shape::Reversed)->Unit(benchmark::kMicrosecond);                         \
    BENCHMARK_CAPTURE(fn, nearlySorted, Shape::NearlySorted)->Unit(benchmark::kMicrosecond);                 \
    BENCHMARK_CAPTURE(fn, manyEqual, Shape::ManyEqual)->Unit(benchmark::kMicrosecond)

SORT_SHAPES(pointersZidSort);
SORT_SHAPES(pointersStableSort);
SORT_SHAPES(intsZidSort);
SORT_SHAPES(intsStableSort);

} // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
