// The match on the game stage, with every GL call going to a sink that does nothing: fifteen
// members (seven a side and the frisbee) stepped by the rules and drawn by their views for 600
// steps, beside a floor that makes the same drawing (the same entries, recorded from one run)
// without the rules or the views' lookups. Also counts the heap allocations of the steady steps.

#include "CountingAllocator.hpp"
#include "MatchBenchSetup.hpp"
#include "SinkStage.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Stage.hpp"

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
using skyloftball::Skyloftball;
using skyloftball::rules::DrawEntry;
using skyloftball::rules::bench::BenchMatch;

constexpr int STEPS = 600;

struct SinkScene
{
    SinkScene()
    {
        match = std::make_unique<BenchMatch>(Skyloftball::matchModel);
        for (auto id : Skyloftball::matchModel.stageOrder)
        {
            views.push_back(std::make_unique<Skyloftball::TeamMember>(id));
            sink.stage->addActor(views.back().get());
        }
    }

    // One step of the rules and the frame that draws it.
    void stepAndDraw()
    {
        match->step();
        sink.stage->act(0);
        Skyloftball::TeamMember::drawMatchFrame();
    }

    bench::SinkStage sink;
    std::unique_ptr<BenchMatch> match;
    std::vector<std::unique_ptr<Skyloftball::TeamMember>> views;
};

SinkScene& scene()
{
    static SinkScene s;
    return s;
}

void BM_MatchStepAndDraw(benchmark::State& state)
{
    SinkScene& s = scene();
    for (int i = 0; i < STEPS; ++i)
    {
        s.stepAndDraw();
    }
    int64_t allocations = 0;
    for (auto _ : state)
    {
        const int64_t before = bench::allocationCount();
        for (int i = 0; i < STEPS; ++i)
        {
            s.stepAndDraw();
        }
        allocations += bench::allocationCount() - before;
    }
    state.counters["allocsPerStep"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * STEPS);
}
BENCHMARK(BM_MatchStepAndDraw)->Unit(benchmark::kMicrosecond);

// The floor: the drawing of 600 steps recorded once, drawn entry by entry with one renderer.
void BM_SameDrawingWithoutRules(benchmark::State& state)
{
    SinkScene& s = scene();
    std::vector<std::vector<DrawEntry>> recorded;
    for (int i = 0; i < STEPS; ++i)
    {
        s.match->step();
        recorded.push_back(Skyloftball::matchModel.drawList());
    }
    ShapeRenderer shapes;
    for (auto _ : state)
    {
        for (const auto& list : recorded)
        {
            for (const DrawEntry& e : list)
            {
                Skyloftball::TeamMember::drawEntry(e, shapes);
            }
        }
    }
}
BENCHMARK(BM_SameDrawingWithoutRules)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
