#pragma once

// The per-frame CPU time of the frame benchmarks: each benchmark iteration runs FRAMES frames,
// each timed on the calling thread's CPU clock (a driver's own threads are not counted), and the
// counters give the 50th and 99th percentiles over all frames of all iterations in microseconds
// and the heap allocations per frame (the counting allocator must be linked).

#include "CountingAllocator.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

namespace zid::bench
{

inline constexpr int FRAMES = 600;

inline int64_t threadCpuNanos()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// `frame()` once untimed, then `frames` timed frames an iteration (FRAMES unless given);
// `between(i)` runs untimed before frame i of an iteration (the work of another thread, a check).
template <typename Frame, typename Between>
void measureFrames(benchmark::State& state, Frame frame, Between between, int frames = FRAMES)
{
    frame();
    std::vector<int64_t> times;
    times.reserve(static_cast<size_t>(frames) * 64);
    int64_t allocations = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
        {
            between(i);
            const int64_t before = allocationCount();
            const int64_t start = threadCpuNanos();
            frame();
            times.push_back(threadCpuNanos() - start);
            allocations += allocationCount() - before;
        }
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q)
    {
        return static_cast<double>(times[static_cast<size_t>(q * static_cast<double>(times.size() - 1))]) /
               1000.0;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * frames);
}

template <typename Frame> void measureFrames(benchmark::State& state, Frame frame)
{
    measureFrames(state, frame, [](int) {});
}

} // namespace zid::bench
