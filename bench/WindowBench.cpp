// Windows and dialogs in the built-in font, GL calls going to a do-nothing sink:
// - BM_DrawDialog: one stage frame of a shown dialog (stage background, window background, title,
//   a text and two buttons).
// - BM_DragWindow: one title-band drag through the stage's input entry points (touch-down, four
//   drags, touch-up) and a frame.
// Counters: allocs_per_iteration (replaced global operator new; goal 0 for both).

#include "CountingAllocator.hpp"
#include "NullGL.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Dialog.hpp"
#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/TextButtonStyle.hpp"
#include "scene/ui/Window.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

// A background with insets (a title band of 20), drawn as nothing.
class Frame : public BaseDrawable
{
public:
    Frame() { setPadding(20, 6, 6, 6); }
};

// Holds the fake platform and everything the widgets borrow by pointer: font, styles, batch and
// stage. It must therefore outlive each dialog and window.
struct World
{
    World()
    {
        // The sink and the Zid globals come first, because the texture, the font and the batch
        // built below may already use them.
        bench::installNullGL();
        GLCapabilities::inject(&capabilities);
        Zid::gl = &gl;
        Zid::gl20 = &gl;
        Zid::gl30 = &gl;
        Zid::app = &app;
        Zid::graphics = &graphics;
        Zid::input = &input;
        Pixmap pixmap(256, 128, Pixmap::Format::RGBA8888);
        texture.emplace(pixmap);
        pixmap.dispose();
        // Region, font and styles each point at the object before them, so they are built in this
        // order and must stay where they are.
        region.emplace(&*texture);
        auto data = std::make_unique<BitmapFont::BitmapFontData>(
            DesktopFileHandle(u"zid/default-15.fnt", Files::FileType::Classpath), false);
        font = std::make_unique<BitmapFont>(std::move(data), &*region, true);
        windowStyle = WindowStyle(font.get(), white, &frame);
        windowStyle.stageBackground = &frame;
        labelStyle = LabelStyle(font.get(), &white);
        buttonStyle = TextButtonStyle(&frame, &frame, nullptr, font.get());
        batch.emplace();
        stage.emplace(&viewport, &*batch);
    }

    bench::NullGLCapabilities capabilities;
    DesktopGL30 gl;
    testing::FakeApplication app;
    testing::FakeGraphics graphics{640, 480};
    testing::FakeInput input;
    // Optional, because plain members would be constructed before the constructor body has set the
    // Zid globals.
    std::optional<Texture> texture;
    std::optional<TextureRegion> region;
    std::unique_ptr<BitmapFont> font;
    Color white{1, 1, 1, 1};
    Frame frame;
    WindowStyle windowStyle;
    LabelStyle labelStyle;
    TextButtonStyle buttonStyle;
    std::optional<SpriteBatch> batch;
    StretchViewport viewport{640, 480};
    std::optional<Stage> stage;
};

// Shared by both benchmarks, so each one has to take its own actor off the stage again.
World& world()
{
    static World instance;
    return instance;
}

void BM_DrawDialog(benchmark::State& state)
{
    World& w = world();
    Dialog dialog(u"Quit the match?", &w.windowStyle);
    dialog.text(u"Your progress is saved.", &w.labelStyle);
    dialog.button(u"Yes", std::any(true), &w.buttonStyle).button(u"No", std::any(false), &w.buttonStyle);
    dialog.show(*w.stage, nullptr);
    // Frames drawn before the count starts, so that allocations made once at the first draws do
    // not show up as a cost per frame.
    for (int i = 0; i < 3; ++i)
    {
        w.stage->draw();
    }
    int64_t frames = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        w.stage->draw();
        frames++;
    }
    // The division uses the frames counted in the loop, which leaves out the three drawn
    // beforehand.
    state.counters["allocs_per_iteration"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(frames);
    // The stage outlives this local dialog, so the dialog is taken down before it goes out of
    // scope.
    dialog.hide(nullptr);
}
BENCHMARK(BM_DrawDialog);

void BM_DragWindow(benchmark::State& state)
{
    World& w = world();
    Window window(u"Drag me", &w.windowStyle);
    window.setBounds(100, 100, 200, 150);
    w.stage->addActor(&window);
    Stage& stage = *w.stage;
    // Screen coordinates, y down: the title band lies 100 + 150 - 20 .. 250 up the stage.
    auto drag = [&stage](int32_t step)
    {
        // Stage y is 240, inside the band from 230 to 250, and x 200 lies within the window's 100
        // to 300.
        stage.touchDown(200, 480 - 240, 0, 0);
        for (int32_t i = 1; i <= 4; ++i)
        {
            // With a step of 5 the pointer goes to 205, 210, 215 and 220, so a drag covers 20 in
            // all.
            stage.touchDragged(200 + i * step, 480 - 240, 0);
        }
        stage.touchUp(200 + 4 * step, 480 - 240, 0, 0);
        stage.draw();
    };
    // Pairs of opposite drags, so the window is back at its start when counting begins.
    for (int i = 0; i < 3; ++i)
    {
        drag(5);
        drag(-5);
    }
    int64_t drags = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        // Even drags go right and odd ones left. The window's left edge thus swings between 100
        // and 120 however many iterations run, and the touch-down at 200 keeps hitting the title
        // band.
        drag((drags & 1) != 0 ? -5 : 5);
        drags++;
    }
    state.counters["allocs_per_iteration"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(drags);
    // Needed for the same reason as hiding the dialog: the stage would otherwise keep a pointer to
    // a destroyed local.
    window.remove();
}
BENCHMARK(BM_DragWindow);

} // namespace

BENCHMARK_MAIN();
