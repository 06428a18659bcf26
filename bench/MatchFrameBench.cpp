// One frame of a seven-a-side local match during a stall (the stall count, the arrow and a duel box
// on screen), as the game runs it: Skyloftball::render with the match screen, the model stepped
// once, its entries drawn around the members' views and both stages. The state is put back to the
// same stall before each frame, so every frame draws the same picture. Beside it the floor: the
// same shapes, texts, arrow and interception marks drawn from the frame's draw list through one
// shape renderer and the sprite batch, without the rules, the views or the stages.
//
// Built twice: MatchFrameBench with every GL call going to a sink that does nothing (CPU time of
// a frame), MatchFrameGLBench with real GL in a hidden window with vsync off, each frame swapped
// (frames per second). Both count the heap allocations of a steady frame.

#include "CountingAllocator.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "game/Skyloftball.hpp"
#include "game/rules/MatchModel.hpp"
#include "graphics/Camera.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Stage.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/NativeOps.hpp"

#ifdef ZID_MATCH_FRAME_REAL_GL
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#else
#include "NullGL.hpp"
#endif

#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
using skyloftball::Skyloftball;
namespace rules = skyloftball::rules;

// Sets up the game without a visible window, brings its match to a stall and times two ways of
// drawing it. World fills the engine's static pointers, runs the game on a clock it controls and
// keeps a copy of the stall state. Floor takes its own list of draw entries from the game's last
// frame and draws with the game's batch, camera and fonts, so World must exist and have drawn a
// stall frame first. measure runs either one and reports allocations and frames per second.
class World
{
public:
    // GL, the Zid pointers and the clock are in place before the game is created, and colours and
    // team size before the scene changes. Throws when GLFW cannot start or no stall with an arrow
    // comes about.
    World()
    {
        NativeOps::bindStatic();
#ifdef ZID_MATCH_FRAME_REAL_GL
        if (glfwInit() != GLFW_TRUE)
        {
            throw std::runtime_error("needs a display (run under Xvfb)");
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(640, 480, "match frame", nullptr, nullptr);
        glfwMakeContextCurrent(window);
        // Acts on the current context, so it follows glfwMakeContextCurrent. Otherwise a swap
        // could wait for the display's refresh, and that wait would be timed.
        glfwSwapInterval(0);
#else
        bench::installNullGL();
        GLCapabilities::inject(&capabilities);
#endif
        gl = std::make_unique<DesktopGL30>();
        // One object serves all three GL levels. Zid gets raw pointers; World keeps ownership.
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::app = &app;
        Zid::graphics = &graphics;
        Zid::files = &files;
        Zid::input = &input;
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        // OpenAL Soft reads ALSOFT_DRIVERS when it starts, so the variable is set before this
        // constructor. The null driver needs no sound device.
        audio = std::make_unique<OpenALDesktopAudio>(16, 9, 512);
        Zid::audio = audio.get();

        // Game time comes from now, so a frame advances the match by the same amount however long
        // drawing took. The lambda holds this, which stays valid because the one World is a static
        // that does not move.
        Skyloftball::gameStep.getClock().setTimeSource([this] { return now; });
        game = std::make_unique<Skyloftball>();
        game->create();
        game->resize(640, 480);
        Skyloftball::col = Color::RED;
        Skyloftball::col2 = Color::BLUE;
        Skyloftball::col3 = Color::YELLOW;
        Skyloftball::col4 = Color::CYAN;
        Skyloftball::screenCol = Color::DARK_GRAY;
        Skyloftball::frisbeeCol = Color::ORANGE;
        Skyloftball::teamSize = 7;
        Skyloftball::scoreLimit = 5;
        Skyloftball::changeScene(15);
        frame();

        // Team 1's human holds the frisbee face to face with team 2's: a stall, whose arrow shows
        // after its first second.
        rules::MatchModel& m = Skyloftball::matchModel;
        m.beginning = false;
        m.member(m.player).x = 300;
        m.member(m.player).y = 300;
        m.member(m.player2).x = 330;
        m.member(m.player2).y = 310;
        m.member(m.frisbeePossesed).x = 300;
        m.member(m.frisbeePossesed).y = 300;
        m.playerWithFrisbee = m.player;
        // 240 frames are about four seconds of game time; the loop stops at the first frame whose
        // draw list has the arrow.
        for (int i = 0; i < 240 && !showsArrow(); ++i)
        {
            frame();
        }
        // Ends the run rather than letting both benchmarks measure some other picture.
        if (!m.stallPhase || !showsArrow())
        {
            throw std::runtime_error("no stall with its arrow");
        }
        // Copies only the MatchState part of the model, the same part that stallFrame writes back.
        stall = m;
    }

    static bool showsArrow()
    {
        for (const rules::DrawEntry& e : Skyloftball::matchModel.drawList())
        {
            if (e.kind == rules::DrawKind::Arrow)
            {
                return true;
            }
        }
        return false;
    }

    // The clock moves before render, so the game sees a new time. 1,000,000,000 / 60 is cut to
    // 16,666,666 and the added 1 rounds it up: 60 frames make 1,000,000,020 ns, where without it
    // they would fall 40 ns short of a second.
    void frame()
    {
        now += 1'000'000'000 / 60 + 1;
        app.runPosted();
        game->render();
        present();
    }

    // The same stall again: the state put back (the vectors keep their capacity), then a frame.
    void stallFrame()
    {
        // The cast limits the assignment to the base part. now is not put back, so the game clock
        // runs on from frame to frame.
        static_cast<rules::MatchState&>(Skyloftball::matchModel) = stall;
        frame();
    }

    void present()
    {
#ifdef ZID_MATCH_FRAME_REAL_GL
        glfwSwapBuffers(window);
#endif
    }

#ifdef ZID_MATCH_FRAME_REAL_GL
    GLFWwindow* window = nullptr;
#else
    bench::NullGLCapabilities capabilities;
#endif
    // Members are destroyed in reverse order, so the game goes before the audio, input, files and
    // GL objects that Zid points to.
    std::unique_ptr<DesktopGL30> gl;
    testing::FakeApplication app;
    testing::FakeGraphics graphics{640, 480};
    DesktopFiles files;
    testing::FakeInput input;
    std::unique_ptr<OpenALDesktopAudio> audio;
    std::unique_ptr<Skyloftball> game;
    rules::MatchState stall;
    int64_t now = 0;
};

World& world()
{
    static World instance;
    return instance;
}

// The floor: the stall frame's draw list drawn in three passes (filled shapes, outlines, then
// pictures and texts in one sprite batch), with one cache per font.
class Floor
{
public:
    // entries is filled once here, so later game frames do not change what draw shows.
    Floor()
        : entries(Skyloftball::matchModel.drawList()), stallCache(Skyloftball::text->getFont()),
          scoreCache(Skyloftball::text2->getFont()), arrow(u"Arrow.png"), mark(u"ex.png")
    {
    }

    // Releases what Floor created. The fonts behind the caches come from the game's text and text2
    // and are left alone.
    ~Floor()
    {
        shapes.dispose();
        arrow.dispose();
        mark.dispose();
    }

    // The returned references outlive the call: fixed colours are function statics, the others
    // belong to the game and must be set beforehand, as World's constructor does. A role without a
    // case gives black.
    static const Color& colorOf(rules::ColorRole role)
    {
        static const Color green = Color::GREEN;
        static const Color yellow = Color::YELLOW;
        static const Color maroon = Color::MAROON;
        static const Color black = Color::BLACK;
        switch (role)
        {
        case rules::ColorRole::Col:
            return *Skyloftball::col;
        case rules::ColorRole::Col2:
            return *Skyloftball::col2;
        case rules::ColorRole::Col3:
            return *Skyloftball::col3;
        case rules::ColorRole::Col4:
            return *Skyloftball::col4;
        case rules::ColorRole::FrisbeeCol:
            return *Skyloftball::frisbeeCol;
        case rules::ColorRole::Green:
            return green;
        case rules::ColorRole::Yellow:
            return yellow;
        case rules::ColorRole::Maroon:
            return maroon;
        case rules::ColorRole::Black:
            break;
        }
        return black;
    }

    void text(BitmapFontCache& cache, rules::ColorRole color, std::u16string_view literal, bool number,
              int32_t value, float x, float y, float scale)
    {
        std::array<char16_t, 64> buffer{};
        // Keeps at most 52 units of the literal, leaving 12 for the number; the longest int32_t,
        // -2147483648, takes 11. "Stall " with the value 3 gives 6 + 1 = 7 units. The fixed buffer
        // spares a heap allocation, which measure would count.
        size_t n = std::min(literal.size(), buffer.size() - 12);
        std::copy_n(literal.begin(), n, buffer.begin());
        if (number)
        {
            std::array<char, 12> digits{};
            const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
            for (const char* c = digits.data(); c != end; ++c)
            {
                buffer[n++] = static_cast<char16_t>(*c);
            }
        }
        // The scale belongs to the font's data and a cache serves many entries, so scale and
        // colour are set again for each text.
        cache.getFont().getData().setScale(scale);
        cache.setColor(colorOf(color));
        cache.setText(std::u16string_view(buffer.data(), n), x, y);
        cache.draw(*Skyloftball::canvas);
    }

    // Later passes cover earlier ones, so the duel text lands on top of its box. Walking the
    // entries once per pass keeps shapes of one type within a single begin and end.
    void draw()
    {
        const Color& field = *Skyloftball::screenCol;
        Zid::gl->glClearColor(field.r, field.g, field.b, field.a);
        Zid::gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
        const auto& camera = Skyloftball::screen2->getCamera().combined;
        shapes.setProjectionMatrix(camera);
        shapes.begin(ShapeRenderer::ShapeType::Filled);
        for (const rules::DrawEntry& e : entries)
        {
            if (e.kind == rules::DrawKind::Member)
            {
                shapes.setColor(colorOf(e.color));
                shapes.circle(e.x, e.y, e.radius);
                if (e.holding)
                {
                    shapes.setColor(colorOf(rules::ColorRole::FrisbeeCol));
                    // The held frisbee sits 30 to the side faced: a holder at x 300 facing right
                    // gets this circle at 330.
                    shapes.circle(e.facingRight ? e.x + 30 : e.x - 30, e.y, 13);
                }
            }
            else if (e.kind == rules::DrawKind::DuelBox)
            {
                shapes.setColor(colorOf(rules::ColorRole::FrisbeeCol));
                shapes.rect(e.x, e.y, 145, 60);
            }
        }
        shapes.end();
        shapes.begin(ShapeRenderer::ShapeType::Line);
        for (const rules::DrawEntry& e : entries)
        {
            if (e.kind == rules::DrawKind::Line)
            {
                shapes.line(e.x, e.y, e.x2, e.y2, colorOf(e.color), colorOf(e.color));
            }
            else if (e.kind == rules::DrawKind::Member && e.holding)
            {
                shapes.setColor(colorOf(e.color));
                // Rings grow by 10: a radius of 20 with 3 rings gives circles of 30, 40 and 50,
                // and zero rings draws none.
                for (int ring = 1; ring <= e.rings; ++ring)
                {
                    shapes.circle(e.x, e.y, e.radius + 10.0f * static_cast<float>(ring));
                }
            }
        }
        shapes.end();

        SpriteBatch& batch = *Skyloftball::canvas;
        batch.setProjectionMatrix(camera);
        batch.begin();
        for (const rules::DrawEntry& e : entries)
        {
            switch (e.kind)
            {
            case rules::DrawKind::Arrow:
                batch.setColor(colorOf(rules::ColorRole::FrisbeeCol));
                batch.draw(arrow, e.x, e.y, 80, 75);
                // The batch colour tints pictures, so it returns to white before a mark is drawn.
                batch.setColor(Color::WHITE);
                break;
            case rules::DrawKind::Member:
                if (e.mark)
                {
                    batch.draw(mark, e.x - 16, e.y - 20, e.radius + 7, e.radius + 14);
                }
                if (e.label == rules::LabelKind::One || e.label == rules::LabelKind::Two)
                {
                    text(stallCache, e.labelColor, e.label == rules::LabelKind::One ? u"1" : u"2", false, 0,
                         e.labelX, e.labelY, 1);
                }
                break;
            case rules::DrawKind::StallText:
                text(stallCache, e.color, u"Stall ", true, e.value, e.x, e.y, 1);
                break;
            case rules::DrawKind::DuelBox:
                text(scoreCache, e.color, rules::duelText(e.value, e.outcome), false, 0, e.textX, e.textY,
                     0.7f);
                break;
            case rules::DrawKind::Text:
                // Font roles other than Text2 use stallCache.
                text(e.font == rules::FontRole::Text2 ? scoreCache : stallCache, e.color, e.text, e.hasValue,
                     e.value, e.x, e.y, e.scale);
                break;
            default:
                break;
            }
        }
        batch.end();
        // Swaps in the real GL build as World::frame does, so both benchmarks include that cost.
        world().present();
    }

private:
    std::vector<rules::DrawEntry> entries;
    ShapeRenderer shapes;
    BitmapFontCache stallCache;
    BitmapFontCache scoreCache;
    Texture arrow;
    Texture mark;
};

// The first frame runs before the loop, so one-time work and buffer growth stay out of the steady
// figures. Allocations are averaged: 5 in 1000 frames read as 0.005.
template <typename Frame> void measure(benchmark::State& state, Frame frame)
{
    frame();
    int64_t allocations = 0;
    for (auto _ : state)
    {
        const int64_t before = bench::allocationCount();
        frame();
        allocations += bench::allocationCount() - before;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MatchFrameDuringStall(benchmark::State& state)
{
    // Fetched before measure, so building the game is not timed.
    World& w = world();
    measure(state, [&w] { w.stallFrame(); });
}
BENCHMARK(BM_MatchFrameDuringStall);

void BM_FloorSameShapesAndTexts(benchmark::State& state)
{
    // Draws the stall afresh, so Floor gets the right entries even when this benchmark runs alone.
    world().stallFrame();
    Floor floor;
    measure(state, [&floor] { floor.draw(); });
}
BENCHMARK(BM_FloorSameShapesAndTexts);

} // namespace

BENCHMARK_MAIN();
