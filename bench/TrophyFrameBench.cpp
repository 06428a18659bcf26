// One frame of the trophy screen (scene 36) as the game runs it, the trophy at rest: the clear, the
// two texts, both stages (the winner's member view and the trophy, the "Okay" button) and the
// label over the button, through Skyloftball::render with the real menus. Beside it the floor:
// the clear and the same three texts through one font cache each inside one batch begin and end,
// without stages. Every GL call goes to a sink that does nothing, so the figures are CPU time.
// Each benchmark runs 600 frames per iteration and reports the p50 and p99 frame times and the
// heap allocations of a steady frame.

#include "CountingAllocator.hpp"
#include "NullGL.hpp"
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
#include "graphics/glutils/GLCapabilities.hpp"
#include "scene/Stage.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/NativeOps.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
using skyloftball::Skyloftball;

class World
{
public:
    World()
    {
        NativeOps::bindStatic();
        bench::installNullGL();
        GLCapabilities::inject(&capabilities);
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
        Skyloftball::col = Color::RED;
        Skyloftball::col2 = Color::BLUE;
        Skyloftball::col3 = Color::YELLOW;
        Skyloftball::col4 = Color::CYAN;
        Skyloftball::screenCol = Color::DARK_GRAY;
        Skyloftball::frisbeeCol = Color::ORANGE;
        Skyloftball::muted = true;
        Skyloftball::profilePic = u"UnknownUser.png";
        Skyloftball::changeScene(36);
        // The trophy comes to rest after 328 steps.
        for (int i = 0; i < 340; ++i)
        {
            frame();
        }
    }

    void frame()
    {
        now += 1'000'000'000 / 60 + 1;
        app.runPosted();
        game->render();
    }

    bench::NullGLCapabilities capabilities;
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

// The floor: the clear and the screen's three texts, one cache per font, one batch.
class Floor
{
public:
    Floor() : textCache(Skyloftball::text->getFont()), labelCache(Skyloftball::mainMenuButtonText->getFont())
    {
    }

    void draw()
    {
        const Color& field = *Skyloftball::screenCol;
        Zid::gl->glClearColor(field.r, field.g, field.b, field.a);
        Zid::gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
        SpriteBatch& batch = *Skyloftball::canvas;
        batch.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
        batch.begin();
        put(textCache, *Skyloftball::col, u"Congratulations!", 143, 380, 1.2f, batch);
        put(textCache, *Skyloftball::col2, u"You won the tournament and\nearned a trophy.", 113, 310, 0.8f,
            batch);
        put(labelCache, Color::BLACK, u"Okay", 270, 210, 2.5f, batch);
        batch.end();
    }

private:
    static void put(BitmapFontCache& cache, const Color& color, std::u16string_view s, float x, float y,
                    float scale, SpriteBatch& batch)
    {
        cache.getFont().getData().setScale(scale);
        cache.setColor(color);
        cache.setText(s, x, y);
        cache.draw(batch);
    }

    BitmapFontCache textCache;
    BitmapFontCache labelCache;
};

// 600 frames per iteration: p50 and p99 CPU time in microseconds, allocations per frame.
template <typename Frame> void measure(benchmark::State& state, Frame frame)
{
    constexpr size_t FRAMES = 600;
    frame();
    std::vector<double> micros(FRAMES);
    int64_t allocations = 0;
    double p50 = 0;
    double p99 = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < FRAMES; ++i)
        {
            const int64_t before = bench::allocationCount();
            const auto start = std::chrono::steady_clock::now();
            frame();
            const auto took = std::chrono::steady_clock::now() - start;
            allocations += bench::allocationCount() - before;
            micros[i] = std::chrono::duration<double, std::micro>(took).count();
        }
        std::sort(micros.begin(), micros.end());
        p50 = micros[FRAMES / 2];
        p99 = micros[FRAMES * 99 / 100];
    }
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) /
        static_cast<double>(state.iterations() * static_cast<int64_t>(FRAMES));
}

void BM_TrophyScreenFrame(benchmark::State& state)
{
    World& w = world();
    measure(state, [&w] { w.frame(); });
}
BENCHMARK(BM_TrophyScreenFrame)->Iterations(5);

void BM_FloorSameTextsInOneBatch(benchmark::State& state)
{
    world();
    Floor floor;
    measure(state, [&floor] { floor.draw(); });
}
BENCHMARK(BM_FloorSameTextsInOneBatch)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
