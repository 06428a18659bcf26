// Array<Object*> against std::vector<Object*> on the per-frame operations: appending (into a new
// list, and into a list kept and cleared), indexed reads (through the public storage and through
// get, against operator[] and at), range-for iteration and unordered removal (removeIndex on an
// unordered Array against swap-and-pop). Each pair runs the same sizes in one
// program, so the ratios compare like with like.

#include "utils/Array.hpp"

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

// The read benchmarks sum value, so each step loads a pointer from the list and then the object
// behind it.
struct Object
{
    int32_t value = 0;
};

// n objects and, for the removal runs, n indices where step j lies in [0, n - j).
struct Fixture
{
    explicit Fixture(int32_t n)
    {
        // Sized before any address is taken: pointers holds addresses into this storage, and a
        // later reallocation would leave them dangling.
        objects.resize(static_cast<size_t>(n));
        // A fixed seed gives the same removal order in every run, so both removal benchmarks do
        // the same work.
        uint32_t state = 12345u;
        for (int32_t i = 0; i < n; ++i)
        {
            objects[static_cast<size_t>(i)].value = i;
            pointers.push_back(&objects[static_cast<size_t>(i)]);
            state = state * 1664525u + 1013904223u;
            // After i removals n - i items remain, so the index is valid at its step. For n = 64
            // the first lies in 0 to 63 and the last is state % 1 = 0; the divisor never reaches
            // zero because i < n.
            removals.push_back(static_cast<int32_t>(state % static_cast<uint32_t>(n - i)));
        }
    }
    // Owns the objects that pointers refers to, so a Fixture must outlive every list filled from
    // it.
    std::vector<Object> objects;
    std::vector<Object*> pointers;
    std::vector<int32_t> removals;
};

// The list is built and destroyed inside the timed loop, so allocation, growth and release are
// part of the result.
void arrayAdd(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        zid::Array<Object*> a;
        for (Object* o : f.pointers)
        {
            a.add(o);
        }
        // Letting the storage pointer escape and then clobbering memory makes the compiler treat
        // the stores as observed; otherwise it could drop the whole fill.
        benchmark::DoNotOptimize(a.items);
        benchmark::ClobberMemory();
    }
    // Reports a rate per element, which makes sizes comparable: 1000 iterations at 64 count as
    // 64000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// No reserve here, so the vector pays for its growth from empty in each iteration.
void vectorAdd(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        std::vector<Object*> v;
        for (Object* o : f.pointers)
        {
            v.push_back(o);
        }
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The per-frame pattern: a list kept across frames, cleared and refilled within its capacity.
void arrayAddReused(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    zid::Array<Object*> a;
    for (auto _ : state)
    {
        // Without the clear the list would gain n items per iteration instead of being refilled.
        a.clear();
        for (Object* o : f.pointers)
        {
            a.add(o);
        }
        benchmark::DoNotOptimize(a.items);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void vectorAddReused(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    std::vector<Object*> v;
    for (auto _ : state)
    {
        // clear keeps a vector's capacity, so only the first iteration allocates.
        v.clear();
        for (Object* o : f.pointers)
        {
            v.push_back(o);
        }
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Called before the timed loops, so the fill does not count towards the read figures. The array
// holds pointers into f's objects; callers declare f first, so it is destroyed last.
zid::Array<Object*> filledArray(const Fixture& f, bool ordered)
{
    zid::Array<Object*> a(ordered, 16);
    a.addAll(std::span<Object* const>(f.pointers));
    return a;
}

void arrayItems(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    zid::Array<Object*> a = filledArray(f, true);
    for (auto _ : state)
    {
        // For 64 objects the sum is 0 + 1 + ... + 63 = 2016.
        int64_t sum = 0;
        for (int32_t i = 0; i < a.size; ++i)
        {
            sum += a.items[i]->value;
        }
        // Consuming the sum keeps the reads from being removed as dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Differs from arrayItems only in reading through get, so the gap between the two is the cost of
// that call.
void arrayGet(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    zid::Array<Object*> a = filledArray(f, true);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t i = 0; i < a.size; ++i)
        {
            sum += a.get(i)->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void vectorIndex(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    // Copies the pointers, not the objects, so the vector visits the same objects in the same
    // order as the array benchmarks.
    std::vector<Object*> v = f.pointers;
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (size_t i = 0; i < v.size(); ++i)
        {
            sum += v[i]->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The checked read of the standard container, for comparison with get.
void vectorAt(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    std::vector<Object*> v = f.pointers;
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (size_t i = 0; i < v.size(); ++i)
        {
            // at compares the index with size() and throws std::out_of_range when it is too large.
            // The loop bound keeps i in range, so only the cost of the check is measured.
            sum += v.at(i)->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void arrayRangeFor(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    zid::Array<Object*> a = filledArray(f, true);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (Object* o : a)
        {
            sum += o->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void vectorRangeFor(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    std::vector<Object*> v = f.pointers;
    for (auto _ : state)
    {
        int64_t sum = 0;
        // The end iterator is taken once before the loop, whereas vectorIndex asks for size() on
        // each step.
        for (Object* o : v)
        {
            sum += o->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each iteration refills the list with a bulk copy, then empties it by removals at the prepared
// indices; the refill is the same bulk copy on both sides.
void arrayRemoveUnordered(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    zid::Array<Object*> a(false, static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        // The list is empty at this point: the previous iteration removed one item for each of the
        // n prepared indices. That balance keeps the indices valid and the list from growing
        // between iterations.
        a.addAll(std::span<Object* const>(f.pointers));
        for (int32_t index : f.removals)
        {
            benchmark::DoNotOptimize(a.removeIndex(index));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void vectorSwapAndPop(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    std::vector<Object*> v;
    // Room for n pointers is taken once; as each iteration starts empty, the insert below never
    // reallocates.
    v.reserve(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        v.insert(v.end(), f.pointers.begin(), f.pointers.end());
        for (int32_t index : f.removals)
        {
            // The pointer is saved before its slot is overwritten. Removing index 1 from A, B, C,
            // D takes B, moves D into its place and leaves A, D, C. For the last index the
            // assignment is to itself and only the pop has an effect.
            Object* removed = v[static_cast<size_t>(index)];
            v[static_cast<size_t>(index)] = v.back();
            v.pop_back();
            benchmark::DoNotOptimize(removed);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Starts with an arrow because it chains onto the benchmark pointer that BENCHMARK yields. Each
// Arg registers one run, whose size the functions read with state.range(0).
#define ZID_SIZES ->Arg(64)->Arg(1024)->Arg(16384)

BENCHMARK(arrayAdd) ZID_SIZES;
BENCHMARK(vectorAdd) ZID_SIZES;
BENCHMARK(arrayAddReused) ZID_SIZES;
BENCHMARK(vectorAddReused) ZID_SIZES;
BENCHMARK(arrayItems) ZID_SIZES;
BENCHMARK(arrayGet) ZID_SIZES;
BENCHMARK(vectorIndex) ZID_SIZES;
BENCHMARK(vectorAt) ZID_SIZES;
BENCHMARK(arrayRangeFor) ZID_SIZES;
BENCHMARK(vectorRangeFor) ZID_SIZES;
BENCHMARK(arrayRemoveUnordered) ZID_SIZES;
BENCHMARK(vectorSwapAndPop) ZID_SIZES;

BENCHMARK_MAIN();
