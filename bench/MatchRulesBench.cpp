// The match rules' step alone: fifteen members (seven a side and the frisbee) in a local match,
// stepped for 600 steps with scripted keys, as the match frame steps them (the duel's steps
// included). Reports the time of one step in microseconds (usPerStep) and the heap allocations
// of the steady steps (goal: zero) as allocsPerStep. No drawing: the draw list is what a step
// leaves for the view.

#include "CountingAllocator.hpp"
#include "MatchBenchSetup.hpp"
#include "game/rules/MatchModel.hpp"

#include <array>
#include <cstdint>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball::rules;
using skyloftball::rules::bench::BenchMatch;

void BM_MatchRulesStep(benchmark::State& state)
{
    MatchModel model;
    BenchMatch match(model);
    // Warm-up: the draw list and the answer list reach their capacity.
    for (int i = 0; i < 600; ++i)
    {
        match.step();
    }
    int64_t steps = 0;
    int64_t allocations = 0;
    for (auto _ : state)
    {
        const int64_t before = zid::bench::allocationCount();
        for (int i = 0; i < 600; ++i)
        {
            match.step();
        }
        allocations += zid::bench::allocationCount() - before;
        steps += 600;
        benchmark::DoNotOptimize(match.model.drawList().data());
    }
    // Seconds per million steps is microseconds per step.
    state.counters["usPerStep"] = benchmark::Counter(
        static_cast<double>(steps) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocsPerStep"] = static_cast<double>(allocations) / static_cast<double>(steps);
}
BENCHMARK(BM_MatchRulesStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
