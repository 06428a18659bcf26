// Resident memory and live GL objects of the real game over time (Skyloftball::render with the
// game's menus in a hidden window with real GL, each frame swapped):
// - a long attract run: the signed-out main menu with its attract match, after a warm-up of 600
//   frames. By default one minute of frames at 60 a second (3,600), a short pass for CI; with
//   --full ten minutes of them (36,000). The frames follow each other as fast as they draw: the
//   game's clock moves a sixtieth of a second a frame, so ten minutes of play is 36,000 frames.
// - 200 scene changes through the menus (the multiplayer menu, the match settings, the colours,
//   the level select and back to the main menu, three frames each), after one round as warm-up.
// The counters give the resident memory's growth from the end of the warm-up to the end of the run
// and its largest rise above that start (sampled every 60 frames), in KiB, and the textures and
// buffers made less those deleted over the run (the counting GL layer): flat is 0.

#include "CountingAllocator.hpp"
#include "GameWindow.hpp"
#include "game/Skyloftball.hpp"
#include "support/CountingGLFunctions.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{

using skyloftball::Skyloftball;

int64_t attractFrames = 60 * 60;

double residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

zid::bench::GameWindow& window()
{
    static auto* instance = new zid::bench::GameWindow(skyloftball::Services{}, "game memory");
    return *instance;
}

// What a run reports: memory from its start, and textures and buffers made less deleted.
class Watch
{
public:
    Watch() : start(residentKiB()) {}

    void sample() { highest = std::max(highest, residentKiB() - start); }

    void report(benchmark::State& state)
    {
        using zid::GLFunctionId;
        sample();
        state.counters["rss_growth_kib"] = residentKiB() - start;
        state.counters["rss_highest_rise_kib"] = highest;
        state.counters["textures_live_change"] = static_cast<double>(
            gl.count(GLFunctionId::glGenTextures) - gl.count(GLFunctionId::glDeleteTextures));
        state.counters["buffers_live_change"] = static_cast<double>(gl.count(GLFunctionId::glGenBuffers) -
                                                                    gl.count(GLFunctionId::glDeleteBuffers));
        state.counters["textures_made"] = static_cast<double>(gl.count(GLFunctionId::glGenTextures));
    }

private:
    zid::testing::CountingGLFunctions gl;
    double start;
    double highest = 0;
};

void BM_AttractResidentGrowth(benchmark::State& state)
{
    zid::bench::GameWindow& w = window();
    w.toMainMenu();
    w.frames(600);
    for (auto _ : state)
    {
        Watch watch;
        for (int64_t i = 0; i < attractFrames; ++i)
        {
            w.frame();
            if (i % 60 == 0)
            {
                watch.sample();
            }
        }
        if (Skyloftball::scene != 1)
        {
            state.SkipWithError("the attract run left the main menu");
            return;
        }
        watch.report(state);
    }
    state.counters["frames"] = static_cast<double>(attractFrames);
}
BENCHMARK(BM_AttractResidentGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

// One round through the menus: each scene built and shown for three frames.
constexpr std::array<int32_t, 5> MENU_ROUND = {18, 3, 4, 12, 1};

void BM_SceneChangesResidentGrowth(benchmark::State& state)
{
    zid::bench::GameWindow& w = window();
    w.toMainMenu();
    const auto change = [&w](int32_t scene)
    {
        Skyloftball::changeScene(scene);
        w.frames(3);
    };
    for (int32_t scene : MENU_ROUND)
    {
        change(scene);
    }
    for (auto _ : state)
    {
        Watch watch;
        for (int64_t i = 0; i < state.range(0); ++i)
        {
            change(MENU_ROUND[static_cast<size_t>(i) % MENU_ROUND.size()]);
            watch.sample();
        }
        watch.report(state);
    }
}
BENCHMARK(BM_SceneChangesResidentGrowth)
    ->ArgName("changes")
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

// --full runs the attract mode for ten minutes of frames. The window, context, audio device and
// game stay up to the end: the program ends at once after the report.
int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--full") == 0)
        {
            attractFrames = 10 * 60 * 60;
        }
        else
        {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
