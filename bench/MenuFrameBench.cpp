// The CPU time of one menu frame as the game runs it (Skyloftball::render with the game's menus, in
// a hidden window with real GL and vsync off, each frame swapped): the signed-out main menu online
// (scene 1: its attract match, title texts, six buttons, the code field and the logo) and the
// multiplayer menu (scene 18: four buttons under a two-word title). Beside each, the floor: the
// clear, the same texts through one font cache per font and the buttons' labels, all inside one
// batch begin and end, without stages or widgets. Each benchmark iteration is 600 frames, each
// timed on the thread's CPU clock; the counters give the 50th and 99th percentiles in
// microseconds and the heap allocations per steady frame.

#include "CountingAllocator.hpp"
#include "FrameTimes.hpp"
#include "GameWindow.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "graphics/Camera.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "scene/Stage.hpp"

#define GLFW_INCLUDE_NONE
#include <string_view>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
using skyloftball::Skyloftball;

class World : public bench::GameWindow
{
public:
    World() : GameWindow(skyloftball::Services{}, "menu frame") { toMainMenu(); }

    void enter(int32_t scene)
    {
        if (Skyloftball::scene != scene)
        {
            Skyloftball::changeScene(scene);
        }
        frames(30);
    }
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
    {true, u"SKY", 208, 405, 1},
    {true, u"LOF", 263, 405, 1},
    {true, u"TBA", 333, 405, 1},
    {true, u"LL", 403, 405, 1},
    {true, u"ENTER", 108, 455, 1},
    {true, u"LUMCODE", 242, 455, 1},
    {true, u"TO", 398, 455, 1},
    {true, u"PLAY", 461, 455, 1},
    {false, u"How To Play", 220, 270, 0.8f},
    {false, u"Enter Code", 405, 105, 0.6f},
    {false, u"Open LUMcode File", 220, 230, 0.8f},
    {false, u"Quit", 220, 190, 0.8f},
    {false, u"No Save: Off", 10, 25, 0.6f},
    {false, u"Mute: Off", 530, 25, 0.6f},
};
constexpr FloorText MULTIPLAYER[] = {
    {false, u"Multiplayer", 146, 450, 1},         {false, u"Menu", 360, 450, 1},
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

void BM_MainMenuFrame(benchmark::State& state)
{
    World& w = world();
    w.enter(1);
    bench::measureFrames(state, [&w] { w.frame(); });
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorMainMenuTexts(benchmark::State& state)
{
    world().enter(1);
    Floor floor;
    bench::measureFrames(state, [&floor] { floor.draw(MAIN_MENU); });
}
BENCHMARK(BM_FloorMainMenuTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MultiplayerMenuFrame(benchmark::State& state)
{
    World& w = world();
    w.enter(18);
    bench::measureFrames(state, [&w] { w.frame(); });
}
BENCHMARK(BM_MultiplayerMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorMultiplayerTexts(benchmark::State& state)
{
    world().enter(18);
    Floor floor;
    bench::measureFrames(state, [&floor] { floor.draw(MULTIPLAYER); });
}
BENCHMARK(BM_FloorMultiplayerTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
