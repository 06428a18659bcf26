// A single-player level frame on the game stage, with every GL call going to a sink that does
// nothing: level 5 (the player and 28 items) stepped by the level's rules and drawn by the
// members' views and the frame's entries (clear, texts, level number, clock) for 600 steps, beside
// a floor that makes the same drawing (the same entries, recorded from one run) through one shape
// renderer and the sprite batch without the rules or the views' lookups. Also counts the heap
// allocations of the steady steps.

#include "CountingAllocator.hpp"
#include "SinkStage.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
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
using skyloftball::rules::MatchModel;

constexpr int STEPS = 600;

struct SinkLevel
{
    SinkLevel()
    {
        Skyloftball::mainMenuButtonText = std::make_unique<BitmapFontCache>(*sink.font);
        Skyloftball::screenCol = Color::DARK_GRAY;
        MatchModel& model = Skyloftball::matchModel;
        model.seed(5);
        model.singlePlayerLevel = 5;
        model.setSinglePlayerGame(false);
        // Shields that enemies cannot wear down: the stage keeps all 29 members however long the
        // benchmark runs.
        for (auto id : model.frisbeeRain[skyloftball::rules::SHIELDS])
        {
            model.member(id).health = 1'000'000;
        }
        input.scene = 5;
        for (auto id : model.stageOrder)
        {
            views.push_back(std::make_unique<Skyloftball::TeamMember>(id));
            sink.stage->addActor(views.back().get());
        }
    }

    // One step of the level's rules and the frame that draws it. The clock is held up, so the
    // level keeps running however long the benchmark runs.
    void stepAndDraw()
    {
        MatchModel& model = Skyloftball::matchModel;
        model.timerMilliSecs = 25200;
        model.onePlayerGame(input);
        Skyloftball::TeamMember::drawFrameEntries(0, model.actorDrawsBegin());
        sink.stage->act(0);
        Skyloftball::TeamMember::drawFrameEntries(model.actorDrawsEnd(), model.drawList().size());
    }

    bench::SinkStage sink;
    std::vector<std::unique_ptr<Skyloftball::TeamMember>> views;
    skyloftball::rules::StepInput input;
};

SinkLevel& level()
{
    static SinkLevel s;
    return s;
}

void BM_LevelFrame(benchmark::State& state)
{
    SinkLevel& s = level();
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
    state.counters["members"] = static_cast<double>(Skyloftball::matchModel.stageOrder.size());
    state.counters["allocsPerStep"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * STEPS);
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMicrosecond);

// The floor: the drawing of 600 level frames recorded once, drawn entry by entry with one shape
// renderer and the sprite batch.
void BM_SameLevelDrawingWithoutRules(benchmark::State& state)
{
    SinkLevel& s = level();
    std::vector<std::vector<DrawEntry>> recorded;
    for (int i = 0; i < STEPS; ++i)
    {
        Skyloftball::matchModel.timerMilliSecs = 25200;
        Skyloftball::matchModel.onePlayerGame(s.input);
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
BENCHMARK(BM_SameLevelDrawingWithoutRules)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
