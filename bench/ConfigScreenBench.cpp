// The configuration screens with real GL in a hidden window under Xvfb, vsync off, each frame
// swapped:
// - CPU time of one steady frame of the match screen (scene 3), the colour screen (scene 4) and
//   the level select (scene 12), p50 and p99 over 600 frames, beside a floor that clears and draws
//   the same texts through one font cache inside one batch begin and end, and the buttons' labels
//   without stages; heap allocations of a steady frame counted;
// - the rebuild of scene 3 that a save's acknowledgement causes (the scene change and the frame
//   that builds), beside building the same actors from a font and six textures made beforehand and
//   drawing them in one frame;
// - resident memory before and after 200 rebuilds of scene 3.

#include "CountingAllocator.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "files/FileHandle.hpp"
#include "game/Skyloftball.hpp"
#include "game/menus/GameMenus.hpp"
#include "graphics/Camera.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/utils/TiledDrawable.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/NativeOps.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
using skyloftball::Skyloftball;

double threadCpuMicros()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Resident memory in KiB.
double residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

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
        window = glfwCreateWindow(640, 480, "configuration screens", nullptr, nullptr);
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
        Skyloftball::col = Color::RED;
        Skyloftball::col2 = Color::BLUE;
        Skyloftball::col3 = Color::YELLOW;
        Skyloftball::col4 = Color::CYAN;
        Skyloftball::screenCol = Color::DARK_GRAY;
        Skyloftball::frisbeeCol = Color::ORANGE;
        Skyloftball::teamSize = 7;
        Skyloftball::scoreLimit = 12;
        Skyloftball::hspl = 40;
        Skyloftball::singlePlayerLevel = 12;
        Skyloftball::levelShifter = 5;
        Skyloftball::lumcode.store(u"unset");
    }

    void show(int32_t scene)
    {
        Skyloftball::changeScene(scene);
        for (int i = 0; i < 3; ++i)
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

    void present() { glfwSwapBuffers(window); }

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

// Never destroyed: the program ends with the window and context still up.
World& world()
{
    static World* instance = new World();
    return *instance;
}

// One text of a screen: what, where, how large, in which colour.
struct Line
{
    std::u16string_view text;
    float x;
    float y;
    float scale;
    const std::optional<Color>* colour;
};

using S = Skyloftball;

// The texts of scene 3 and its button labels at their corners (numbers as drawn).
const std::vector<Line>& matchLines()
{
    static const std::vector<Line> lines = {
        {u"Game", 186, 450, 1, &S::col},
        {u"Customization", 290, 450, 1, &S::col2},
        {u"Team 1 Color", 20, 325, 0.7f, &S::col},
        {u"Team 2 Color", 350, 325, 0.7f, &S::col2},
        {u"Third Color", 20, 275, 0.7f, &S::col3},
        {u"Fourth Color", 350, 275, 0.7f, &S::col4},
        {u"Field Color", 20, 225, 0.7f, &S::col4},
        {u"Frisbee Color", 350, 225, 0.7f, &S::frisbeeCol},
        {u"Team Size", 20, 175, 0.7f, &S::col2},
        {u"7", 182, 180, 1, &S::col2},
        {u"Score Limit", 280, 176, 0.7f, &S::col4},
        {u"12", 462, 179, 1, &S::col4},
        {u"Back", 190, 40, 1, &S::col3},
        {u"Next", 330, 40, 1, &S::col4},
        {u"-", 160, 140, 1.5f, &S::col3},
        {u"+", 205, 140, 1.5f, &S::col4},
        {u"-", 440, 140, 1.5f, &S::col},
        {u"+", 507, 140, 1.5f, &S::col2},
        {u"randomize", 260, 360, 1, &S::frisbeeCol},
    };
    return lines;
}

const std::vector<Line>& colourLines()
{
    static const std::vector<Line> lines = {
        {u"Game", 186, 450, 1, &S::col},
        {u"Customization", 290, 450, 1, &S::col2},
        {u"Your Color", 20, 325, 0.7f, &S::col},
        {u"Shield Color", 350, 325, 0.7f, &S::col2},
        {u"Enemy Color", 20, 275, 0.7f, &S::col3},
        {u"Target Color", 350, 275, 0.7f, &S::col4},
        {u"Field Color", 20, 225, 0.7f, &S::col4},
        {u"Frisbee Color", 350, 225, 0.7f, &S::frisbeeCol},
        {u"Back", 190, 40, 1, &S::col3},
        {u"Next", 330, 40, 1, &S::col4},
        {u"randomize", 260, 360, 1, &S::frisbeeCol},
    };
    return lines;
}

const std::vector<Line>& levelLines()
{
    static const std::vector<Line> lines = {
        {u"Level", 186, 450, 1, &S::col},
        {u"Select", 290, 450, 1, &S::col2},
        {u"Level", 186, 400, 1, &S::col3},
        {u"12", 326, 400, 1, &S::col4},
        {u"5", 426, 360, 1, &S::frisbeeCol},
        {u"Level Shift", 186, 360, 1, &S::col},
        {u"See Time Leaderboard", 190, 240, 1, &S::frisbeeCol},
        {u"See Level Leaderboard", 190, 190, 1, &S::col4},
        {u"Back", 190, 40, 1, &S::col3},
        {u"Next", 330, 40, 1, &S::col4},
        {u"-", 300, 360, 1.5f, &S::col},
        {u"+", 370, 360, 1.5f, &S::col2},
        {u"-", 400, 320, 1.5f, &S::col},
        {u"+", 450, 320, 1.5f, &S::col2},
    };
    return lines;
}

// The floor: the clear, then every text of the screen through one cache in one batch.
class Floor
{
public:
    explicit Floor(const std::vector<Line>& lines_) : lines(lines_), cache(S::text->getFont()) {}

    void draw()
    {
        const Color& field = *S::screenCol;
        Zid::gl->glClearColor(field.r, field.g, field.b, field.a);
        Zid::gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
        SpriteBatch& batch = *S::canvas;
        batch.setProjectionMatrix(S::screen2->getCamera().combined);
        batch.begin();
        for (const Line& line : lines)
        {
            cache.getFont().getData().setScale(line.scale);
            cache.setColor(**line.colour);
            cache.setText(line.text, line.x, line.y);
            cache.draw(batch);
        }
        batch.end();
    }

private:
    const std::vector<Line>& lines;
    BitmapFontCache cache;
};

// 600 timed frames: p50 and p99 of their CPU time, allocations per frame.
template <typename Frame> void percentiles(benchmark::State& state, Frame frame)
{
    constexpr int FRAMES = 600;
    std::vector<double> times(FRAMES);
    int64_t allocations = 0;
    for (auto _ : state)
    {
        allocations = 0;
        for (int i = 0; i < FRAMES; ++i)
        {
            const int64_t before = bench::allocationCount();
            const double start = threadCpuMicros();
            frame();
            times[static_cast<size_t>(i)] = threadCpuMicros() - start;
            allocations += bench::allocationCount() - before;
            world().present();
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["p50_us"] = times[FRAMES / 2];
    state.counters["p99_us"] = times[FRAMES * 99 / 100];
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / FRAMES;
}

void BM_ScreenFrame(benchmark::State& state)
{
    const auto scene = static_cast<int32_t>(state.range(0));
    World& w = world();
    w.show(scene);
    percentiles(state, [&w] { w.frame(); });
}
BENCHMARK(BM_ScreenFrame)->Arg(3)->Arg(4)->Arg(12)->Iterations(1);

void BM_FloorFrame(benchmark::State& state)
{
    const auto scene = static_cast<int32_t>(state.range(0));
    world().show(scene);
    Floor floor(scene == 3 ? matchLines() : scene == 4 ? colourLines() : levelLines());
    percentiles(state, [&floor] { floor.draw(); });
}
BENCHMARK(BM_FloorFrame)->Arg(3)->Arg(4)->Arg(12)->Iterations(1);

// What the acknowledgement of a save does: the scene change, then the frame that builds.
void BM_RebuildAfterAck(benchmark::State& state)
{
    World& w = world();
    w.show(3);
    for (auto _ : state)
    {
        S::changeScene(3);
        w.frame();
        w.present();
    }
}
BENCHMARK(BM_RebuildAfterAck)->Unit(benchmark::kMicrosecond);

// The same actors from a font and six textures made beforehand: nine text buttons and six image
// buttons on a stage of their own, drawn in one frame with the screen's texts.
void BM_SameActorsPremade(benchmark::State& state)
{
    World& w = world();
    w.show(3);
    BitmapFont& font = S::text->getFont();
    std::array<std::unique_ptr<Texture>, 6> textures;
    for (auto& texture : textures)
    {
        Pixmap picture(60, 30, Pixmap::Format::RGBA8888);
        picture.setColor(Color::RED);
        picture.fillRectangle(0, 0, 60, 30);
        texture = std::make_unique<Texture>(picture);
        picture.dispose();
    }
    Stage& stage = *S::screen;
    Floor texts(matchLines());
    const std::vector<Line>& lines = matchLines();
    for (auto _ : state)
    {
        stage.clear();
        std::vector<std::unique_ptr<TextButtonStyle>> styles;
        std::vector<std::unique_ptr<Actor>> actors;
        std::vector<std::unique_ptr<TextureRegion>> regions;
        std::vector<std::unique_ptr<TiledDrawable>> drawables;
        std::vector<std::unique_ptr<ImageButtonStyle>> imageStyles;
        for (size_t i = 12; i < lines.size(); ++i)
        {
            auto style = std::make_unique<TextButtonStyle>();
            style->font = &font;
            auto button = std::make_unique<TextButton>(lines[i].text, style.get());
            button->setPosition(lines[i].x, lines[i].y);
            stage.addActor(button.get());
            styles.push_back(std::move(style));
            actors.push_back(std::move(button));
        }
        for (auto& texture : textures)
        {
            regions.push_back(std::make_unique<TextureRegion>(texture.get()));
            drawables.push_back(std::make_unique<TiledDrawable>(regions.back().get()));
            imageStyles.push_back(std::make_unique<ImageButtonStyle>());
            imageStyles.back()->imageUp = drawables.back().get();
            auto button = std::make_unique<ImageButton>(imageStyles.back().get());
            stage.addActor(button.get());
            actors.push_back(std::move(button));
        }
        texts.draw();
        stage.draw();
        stage.act();
        w.present();
        stage.clear();
    }
    for (auto& texture : textures)
    {
        texture->dispose();
    }
    w.show(3);
}
BENCHMARK(BM_SameActorsPremade)->Unit(benchmark::kMicrosecond);

void BM_ResidentGrowthRebuilds(benchmark::State& state)
{
    World& w = world();
    w.show(3);
    // Warm: the first builds fill the caches that stay for the run.
    for (int i = 0; i < 20; ++i)
    {
        S::changeScene(3);
        w.frame();
    }
    double growth = 0;
    for (auto _ : state)
    {
        const double before = residentKiB();
        for (int64_t i = 0; i < state.range(0); ++i)
        {
            S::changeScene(3);
            w.frame();
            w.present();
        }
        growth = residentKiB() - before;
    }
    state.counters["rss_growth_kib"] = growth;
}
BENCHMARK(BM_ResidentGrowthRebuilds)
    ->Arg(200)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

// The world's window, context, audio device and game stay up to the end: the program ends at once
// after the report, without running static destructors over them.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
