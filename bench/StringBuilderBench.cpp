// Number appends of the engine's StringBuilder beside std::to_chars into a stack buffer.
// The integer appends must allocate nothing once the builder has grown (the allocation counter
// below fails the benchmark otherwise); the time per append is read against the to_chars rows.

#include "utils/StringBuilder.hpp"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
// Counts calls of the replaced operator new across the whole program, the benchmark library's
// included, so its absolute value means little; the integer benchmarks compare two readings taken
// around their timed loop.
std::atomic<int64_t> allocations{0};
} // namespace

// Not inlined, so the compiler does not pair new-expressions with the free() inside.
[[gnu::noinline]] void* operator new(size_t size)
{
    // Relaxed order is enough, as the count orders no other memory.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhausted memory and throw, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
// The size is not needed, but the sized form too must give back through free() what malloc()
// handed out.
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace
{

constexpr int APPENDS_PER_ITERATION = 1000000;
// Must stay a power of two: the loops wrap their index with & (VALUE_COUNT - 1), so 4096 becomes 0
// and 4097 becomes 1.
constexpr size_t VALUE_COUNT = 4096;

// Values of every length from 1 to 10 digits, both signs, in a fixed pseudo-random order.
std::vector<int32_t> intValues()
{
    std::vector<int32_t> values(VALUE_COUNT);
    uint64_t state = 12345u;
    for (size_t i = 0; i < VALUE_COUNT; ++i)
    {
        // Unsigned overflow wraps by definition, and the seed is fixed, so each call yields the
        // same values and the builder and to_chars rows format identical input.
        state = state * 6364136223846793005u + 1442695040888963407u;
        uint64_t limit = 10;
        // The top four bits give 0 to 15, folded to 0 to 9: 0 leaves the limit at 10 (one digit),
        // 9 raises it to 10^10.
        for (uint64_t digits = (state >> 60) % 10; digits > 0; --digits)
        {
            limit *= 10;
        }
        // The last remainder keeps the magnitude within int32_t, and its negation too: 3000000000
        // becomes 852516353.
        const auto magnitude = static_cast<int32_t>((state >> 16) % limit % 2147483647u);
        values[i] = (state & 1u) ? -magnitude : magnitude;
    }
    return values;
}

// Doubles of mixed magnitude and precision, as game values and JSON numbers come.
std::vector<double> doubleValues()
{
    std::vector<double> values(VALUE_COUNT);
    uint64_t state = 987654321u;
    for (size_t i = 0; i < VALUE_COUNT; ++i)
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 53 bits divided by 2^53 give an exact double from 0 up to, but not including, 1.
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
        // Ranges from -5 to 6.
        const int exponent = static_cast<int>((state >> 3) % 12) - 5;
        double scale = 1;
        for (int e = 0; e < (exponent < 0 ? -exponent : exponent); ++e)
        {
            scale *= 10;
        }
        // Dividing by a power of ten rounds once, while a factor such as 0.01 would already be
        // inexact: 0.5 with exponent -2 is 0.5 / 100 = 0.005.
        values[i] = exponent < 0 ? unit / scale : unit * scale;
    }
    return values;
}

// Call after the timed loop, with a reading taken after warm-up. The count is reported even when
// it is zero.
void checkNoAllocations(benchmark::State& state, int64_t before)
{
    const int64_t made = allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocations"] = static_cast<double>(made);
    if (made != 0)
    {
        state.SkipWithError("integer appends allocated after warm-up");
    }
}

void StringBuilderAppendInt(benchmark::State& state)
{
    const std::vector<int32_t> values = intValues();
    zid::StringBuilder sb;
    // Warm-up: grow once to the longest text an int append writes.
    sb.append(std::numeric_limits<int32_t>::min());
    // Follows without a clear, so the warm-up text reaches 11 + 11 = 22 characters, twice what one
    // timed append needs.
    sb.append(int32_t{-1234567890});
    // Read only now, so that filling the values and growing the builder stay out of the count.
    const int64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state)
    {
        for (int i = 0; i < APPENDS_PER_ITERATION; ++i)
        {
            // The check relies on clear() keeping the grown buffer; releasing it would make the
            // next append allocate and fail the run.
            sb.clear();
            sb.append(values[static_cast<size_t>(i) & (VALUE_COUNT - 1)]);
            // Keeps the compiler from dropping an append whose text nobody reads.
            benchmark::DoNotOptimize(sb.chars.data());
        }
        benchmark::ClobberMemory();
    }
    checkNoAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * APPENDS_PER_ITERATION);
}
// One iteration makes a million appends, so the milliseconds shown read directly as nanoseconds
// per append.
BENCHMARK(StringBuilderAppendInt)->Unit(benchmark::kMillisecond);

void StringBuilderAppendLong(benchmark::State& state)
{
    const std::vector<int32_t> values = intValues();
    zid::StringBuilder sb;
    sb.append(std::numeric_limits<int64_t>::min());
    sb.append(int64_t{-1234567890123456789});
    const int64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state)
    {
        for (int i = 0; i < APPENDS_PER_ITERATION; ++i)
        {
            sb.clear();
            // Widened before the multiplication below, which would overflow in 32 bits; the
            // largest product, about 2.1 * 10^15, fits easily.
            const int64_t v = values[static_cast<size_t>(i) & (VALUE_COUNT - 1)];
            sb.append(v * 1000003);
            benchmark::DoNotOptimize(sb.chars.data());
        }
        benchmark::ClobberMemory();
    }
    checkNoAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * APPENDS_PER_ITERATION);
}
BENCHMARK(StringBuilderAppendLong)->Unit(benchmark::kMillisecond);

void ToCharsInt(benchmark::State& state)
{
    const std::vector<int32_t> values = intValues();
    // An int32_t needs at most 11 characters and to_chars writes no terminator, so the conversion
    // cannot run out of room and its error code goes unchecked.
    char buffer[16];
    for (auto _ : state)
    {
        for (int i = 0; i < APPENDS_PER_ITERATION; ++i)
        {
            const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                              values[static_cast<size_t>(i) & (VALUE_COUNT - 1)]);
            benchmark::DoNotOptimize(result.ptr);
            benchmark::DoNotOptimize(buffer);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * APPENDS_PER_ITERATION);
}
BENCHMARK(ToCharsInt)->Unit(benchmark::kMillisecond);

void ToCharsLong(benchmark::State& state)
{
    const std::vector<int32_t> values = intValues();
    char buffer[24];
    for (auto _ : state)
    {
        for (int i = 0; i < APPENDS_PER_ITERATION; ++i)
        {
            const int64_t v = values[static_cast<size_t>(i) & (VALUE_COUNT - 1)];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, v * 1000003);
            benchmark::DoNotOptimize(result.ptr);
            benchmark::DoNotOptimize(buffer);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * APPENDS_PER_ITERATION);
}
BENCHMARK(ToCharsLong)->Unit(benchmark::kMillisecond);

void StringBuilderAppendDouble(benchmark::State& state)
{
    const std::vector<double> values = doubleValues();
    // No allocation check follows here, so whatever a double append allocates shows only in its
    // time.
    zid::StringBuilder sb(64);
    for (auto _ : state)
    {
        for (int i = 0; i < APPENDS_PER_ITERATION; ++i)
        {
            sb.clear();
            sb.append(values[static_cast<size_t>(i) & (VALUE_COUNT - 1)]);
            benchmark::DoNotOptimize(sb.chars.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * APPENDS_PER_ITERATION);
}
BENCHMARK(StringBuilderAppendDouble)->Unit(benchmark::kMillisecond);

void ToCharsDoubleShortest(benchmark::State& state)
{
    const std::vector<double> values = doubleValues();
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // at most 24 characters.
    char buffer[32];
    for (auto _ : state)
    {
        for (int i = 0; i < APPENDS_PER_ITERATION; ++i)
        {
            const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                              values[static_cast<size_t>(i) & (VALUE_COUNT - 1)]);
            benchmark::DoNotOptimize(result.ptr);
            benchmark::DoNotOptimize(buffer);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * APPENDS_PER_ITERATION);
}
BENCHMARK(ToCharsDoubleShortest)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
