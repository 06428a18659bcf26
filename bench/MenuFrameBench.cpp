// The CPU time of one menu frame as the game runs it (Skyloftball::render with the game's menus, in
// a hidden window with real GL and vsync off, each frame swapped): the signed-out main menu online
// (scene 1: its attract match, title texts, six buttons, the code field and the logo) and the
// multiplayer menu (scene 18: four buttons under a two-word title). Beside each, the floor: the
// clear, the same texts through one font cache per font and the buttons' labels, all inside one
// batch begin and end, without stages or widgets. Each benchmark iteration is 600 frames, each
// timed on the thread's CPU clock; the counters give the 50th and 99th percentiles in
// microseconds and the heap allocations per steady frame.

#include "CountingAllocator.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "game/Skyloftball.hpp"
#include "game/menus/GameMenus.hpp"
#include "graphics/Camera.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "scene/Stage.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/NativeOps.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
using skyloftball::Skyloftball;

constexpr int FRAMES = 600;

class World
{
public:
    World()
    {
        NativeOps::bindStatic();
        if (glfwInit() != GLFW_TRUE)
        {
            throw std::runtime_error("needs a display (run under Xvfb)");
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(640, 480, "menu frame", nullptr, nullptr);
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0);
        gl = std::make_unique<DesktopGL30>();
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::app = &app;
        Zid::graphics = &graphics;
        Zid::files = &files;
        Zid::input = &input;
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        audio = std::make_unique<OpenALDesktopAudio>(16, 9, 512);
        Zid::audio = audio.get();

        Skyloftball::gameStep.getClock().setTimeSource([this] { return now; });
        skyloftball::Services services;
        services.menus = std::make_unique<skyloftball::GameMenus>();
        game = std::make_unique<Skyloftball>(skyloftball::CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        // Online as after the link's bring-up; muted, so that no music piece is loaded mid-run.
        Skyloftball::internetConnection = true;
        Skyloftball::muted = true;
        for (int i = 0; i < 10 && !(Skyloftball::scene == 1 && Skyloftball::mainMenuSetup_); ++i)
        {
            frame();
        }
        if (!Skyloftball::mainMenuSetup_)
        {
            throw std::runtime_error("no main menu");
        }
    }

    void frame()
    {
        now += 1'000'000'000 / 60 + 1;
        app.runPosted();
        game->render();
        glfwSwapBuffers(window);
    }

    void enter(int32_t scene)
    {
        if (Skyloftball::scene != scene)
        {
            Skyloftball::changeScene(scene);
        }
        for (int i = 0; i < 30; ++i)
        {
            frame();
        }
    }

    GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    testing::FakeApplication app;
    testing::FakeGraphics graphics{640, 480};
    DesktopFiles files;
    testing::FakeInput input;
    std::unique_ptr<OpenALDesktopAudio> audio;
    std::unique_ptr<Skyloftball> game;
    int64_t now = 0;
};

World& world()
{
    static World instance;
    return instance;
}

struct FloorText
{
    bool score;
    std::u16string_view text;
    float x;
    float y;
    float scale;
};

// The menus' texts and button labels: the signed-out main menu online, and scene 18.
constexpr FloorText MAIN_MENU[] = {
    {true, u"SKY", 208, 405, 1},         {true, u"LOF", 263, 405, 1},        {true, u"TBA", 333, 405, 1},
    {true, u"LL", 403, 405, 1},          {true, u"ENTER", 108, 455, 1},      {true, u"LUMCODE", 242, 455, 1},
    {true, u"TO", 398, 455, 1},          {true, u"PLAY", 461, 455, 1},       {false, u"How To Play", 220, 270, 0.8f},
    {false, u"Enter Code", 405, 105, 0.6f}, {false, u"Open LUMcode File", 220, 230, 0.8f},
    {false, u"Quit", 220, 190, 0.8f},    {false, u"No Save: Off", 10, 25, 0.6f}, {false, u"Mute: Off", 530, 25, 0.6f},
};
constexpr FloorText MULTIPLAYER[] = {
    {false, u"Multiplayer", 146, 450, 1},        {false, u"Menu", 360, 450, 1},
    {false, u"Offline Multiplayer", 160, 315, 1}, {false, u"Online Multiplayer", 160, 265, 1},
    {false, u"Online Leaderboard", 160, 215, 1},  {false, u"Back", 260, 65, 1},
};

class Floor
{
public:
    Floor() : stallCache(Skyloftball::text->getFont()), scoreCache(Skyloftball::text2->getFont()) {}

    template <size_t N> void draw(const FloorText (&texts)[N])
    {
        const Color& field = *Skyloftball::screenCol;
        Zid::gl->glClearColor(field.r, field.g, field.b, field.a);
        Zid::gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
        SpriteBatch& batch = *Skyloftball::canvas;
        batch.setProjectionMatrix(Skyloftball::screen->getCamera().combined);
        batch.begin();
        for (const FloorText& t : texts)
        {
            BitmapFontCache& cache = t.score ? scoreCache : stallCache;
            cache.getFont().getData().setScale(t.scale);
            cache.setColor(*Skyloftball::col);
            cache.setText(t.text, t.x, t.y);
            cache.draw(batch);
        }
        batch.end();
        glfwSwapBuffers(world().window);
    }

private:
    BitmapFontCache stallCache;
    BitmapFontCache scoreCache;
};

int64_t threadCpuNanos()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// 600 frames an iteration, each timed; the percentiles over all frames of all iterations.
template <typename Frame> void measure(benchmark::State& state, Frame frame)
{
    frame();
    std::vector<int64_t> times;
    times.reserve(static_cast<size_t>(FRAMES) * 64);
    int64_t allocations = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < FRAMES; ++i)
        {
            const int64_t before = bench::allocationCount();
            const int64_t start = threadCpuNanos();
            frame();
            times.push_back(threadCpuNanos() - start);
            allocations += bench::allocationCount() - before;
        }
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return static_cast<double>(times[static_cast<size_t>(q * (times.size() - 1))]) / 1000.0; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * FRAMES);
}

void BM_MainMenuFrame(benchmark::State& state)
{
    World& w = world();
    w.enter(1);
    measure(state, [&w] { w.frame(); });
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorMainMenuTexts(benchmark::State& state)
{
    world().enter(1);
    Floor floor;
    measure(state, [&floor] { floor.draw(MAIN_MENU); });
}
BENCHMARK(BM_FloorMainMenuTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MultiplayerMenuFrame(benchmark::State& state)
{
    World& w = world();
    w.enter(18);
    measure(state, [&w] { w.frame(); });
}
BENCHMARK(BM_MultiplayerMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorMultiplayerTexts(benchmark::State& state)
{
    world().enter(18);
    Floor floor;
    measure(state, [&floor] { floor.draw(MULTIPLAYER); });
}
BENCHMARK(BM_FloorMultiplayerTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
