// The frame-rate limiter at 61 frames a second for 10 seconds with idle frames (no work between
// waits), side by side with a plain std::this_thread::sleep_until loop on the same schedule.
// Reported per variant: how late each wake-up is against its deadline (median, 99th percentile,
// worst; negative means early) and the share of one core the process used meanwhile.
//
// SYNC_BENCH_SECONDS in the environment shortens or lengthens the run of each variant.

#include "backends/desktop/Platform.hpp"
#include "backends/desktop/Sync.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

constexpr int32_t FPS = 61;

double runSeconds()
{
    const char* text = std::getenv("SYNC_BENCH_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 10.0;
}

int64_t processCpuNanos()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Sorts the lateness samples (nanoseconds) and reports them in microseconds with the CPU share.
void report(benchmark::State& state, std::vector<int64_t>& lateness, int64_t cpuNanos, int64_t wallNanos)
{
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double fraction)
    {
        const size_t n = lateness.size();
        size_t index = static_cast<size_t>(fraction * static_cast<double>(n) + 0.999999);
        index = index == 0 ? 0 : std::min(index - 1, n - 1);
        return static_cast<double>(lateness[index]) / 1000.0;
    };
    if (lateness.empty())
    {
        state.SkipWithError("no frames");
        return;
    }
    state.counters["frames"] = static_cast<double>(lateness.size());
    state.counters["late_median_us"] = at(0.5);
    state.counters["late_p99_us"] = at(0.99);
    state.counters["late_max_us"] = static_cast<double>(lateness.back()) / 1000.0;
    state.counters["early_max_us"] = static_cast<double>(-std::min<int64_t>(lateness.front(), 0)) / 1000.0;
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpuNanos) / static_cast<double>(wallNanos);
}

void syncLimiter(benchmark::State& state)
{
    zid::Platform& platform = zid::Platform::system();
    const int64_t runNanos = static_cast<int64_t>(runSeconds() * 1e9);
    std::vector<int64_t> lateness;
    lateness.reserve(static_cast<size_t>(runSeconds() * FPS * 2) + 16);
    for (auto _ : state)
    {
        zid::Sync sync;
        sync.sync(FPS); // learns the clock's cost and starts the schedule
        const int64_t wallStart = platform.nanoTime();
        const int64_t cpuStart = processCpuNanos();
        while (platform.nanoTime() - wallStart < runNanos)
        {
            const int64_t deadline = sync.getNextFrame();
            sync.sync(FPS);
            lateness.push_back(platform.nanoTime() - deadline);
        }
        const int64_t cpu = processCpuNanos() - cpuStart;
        const int64_t wall = platform.nanoTime() - wallStart;
        report(state, lateness, cpu, wall);
    }
}

void plainSleepUntil(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto run = std::chrono::nanoseconds(static_cast<int64_t>(runSeconds() * 1e9));
    const auto period = std::chrono::nanoseconds(zid::Sync::NANOS_IN_SECOND / FPS);
    std::vector<int64_t> lateness;
    lateness.reserve(static_cast<size_t>(runSeconds() * FPS * 2) + 16);
    for (auto _ : state)
    {
        const Clock::time_point wallStart = Clock::now();
        const int64_t cpuStart = processCpuNanos();
        Clock::time_point deadline = wallStart + period;
        while (Clock::now() - wallStart < run)
        {
            std::this_thread::sleep_until(deadline);
            lateness.push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - deadline).count());
            deadline = std::max(deadline + period, Clock::now());
        }
        const int64_t cpu = processCpuNanos() - cpuStart;
        const int64_t wall =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wallStart).count();
        report(state, lateness, cpu, wall);
    }
}

} // namespace

BENCHMARK(syncLimiter)->Name("Sync/61fps")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(plainSleepUntil)->Name("sleep_until/61fps")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
