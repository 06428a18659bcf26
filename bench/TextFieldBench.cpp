// The text field's edit and draw paths in the built-in font, GL calls going to a do-nothing sink:
// - BM_TypeAtEnd / BM_TypeInMiddle: one typed character and one backspace through the field's
//   input listener, for texts of 16, 1,000 and 10,000 characters; each edit rebuilds the display
//   and its caret positions. Reported per edit.
// - BM_TypeFloor: the same two edits on a std::u16string, each followed by one GlyphLayout of the
//   text and the prefix sums of its advances: the least an edit that re-lays the text can cost.
// - BM_DrawFocusedField: one frame of a focused field holding 10,000 characters (background,
//   visible slice, cursor), and BM_DrawSliceFloor: the same visible slice drawn straight through a
//   BitmapFontCache.
// - BM_CursorMove: a cursor step (Left, then Right) and a frame.
// Counters: allocs_per_iteration (replaced global operator new; goal 0 for drawing and cursor moves).

#include "CountingAllocator.hpp"
#include "Input.hpp"
#include "NullGL.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/TextField.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/FloatArray.hpp"
#include "utils/NativeOps.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

// A background with insets, drawn as nothing.
class Frame : public BaseDrawable
{
public:
    Frame()
    {
        setLeftWidth(5);
        setRightWidth(5);
        setTopHeight(5);
        setBottomHeight(5);
        setMinWidth(2);
    }
};

// The sink, the services a field needs, the built-in font, a batch and a 640 x 480 stage; for the
// life of the program.
struct World
{
    World()
    {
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
        region.emplace(&*texture);
        auto data = std::make_unique<BitmapFont::BitmapFontData>(
            DesktopFileHandle(u"zid/default-15.fnt", Files::FileType::Classpath), false);
        font = std::make_unique<BitmapFont>(std::move(data), &*region, true);
        style.font = font.get();
        style.fontColor = &white;
        style.background = &frame;
        style.cursor = &frame;
        style.selection = &frame;
        batch.emplace();
        stage.emplace(&viewport, &*batch);
    }

    bench::NullGLCapabilities capabilities;
    DesktopGL30 gl;
    testing::FakeApplication app;
    testing::FakeGraphics graphics{640, 480};
    testing::FakeInput input;
    std::optional<Texture> texture;
    std::optional<TextureRegion> region;
    std::unique_ptr<BitmapFont> font;
    Color white{1, 1, 1, 1};
    Frame frame;
    TextField::TextFieldStyle style;
    std::optional<SpriteBatch> batch;
    StretchViewport viewport{640, 480};
    std::optional<Stage> stage;
};

World& world()
{
    static World instance;
    return instance;
}

std::u16string letters(int64_t count)
{
    std::u16string text;
    for (int64_t i = 0; i < count; ++i)
    {
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    }
    return text;
}

// A focused field on the stage holding `text`, the cursor at `cursor`.
std::unique_ptr<TextField> focusedField(const std::u16string& text, int32_t cursor)
{
    World& w = world();
    auto field = std::make_unique<TextField>(text, &w.style);
    field->setPosition(20, 20);
    w.stage->addActor(field.get());
    w.stage->setKeyboardFocus(field.get());
    field->setCursorPosition(cursor);
    return field;
}

void typeAt(benchmark::State& state, bool middle)
{
    const int64_t size = state.range(0);
    const std::u16string text = letters(size);
    std::unique_ptr<TextField> field = focusedField(text, static_cast<int32_t>(middle ? size / 2 : size));
    InputListener& listener = field->getDefaultInputListener();
    InputEvent event;
    int64_t edits = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        listener.keyTyped(event, u'q');
        listener.keyTyped(event, TextField::BACKSPACE);
        edits += 2;
    }
    benchmark::DoNotOptimize(field->getGlyphPositions().size);
    state.counters["per_edit"] = benchmark::Counter(
        static_cast<double>(edits), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_edit"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(edits);
    field->remove();
}

void BM_TypeAtEnd(benchmark::State& state)
{
    typeAt(state, false);
}
BENCHMARK(BM_TypeAtEnd)->Arg(16)->Arg(1000)->Arg(10000);

void BM_TypeInMiddle(benchmark::State& state)
{
    typeAt(state, true);
}
BENCHMARK(BM_TypeInMiddle)->Arg(16)->Arg(1000)->Arg(10000);

// The floor: the same edits on a plain string, one layout and the prefix sums after each.
void relayout(BitmapFont& font, GlyphLayout& layout, FloatArray& positions, const std::u16string& text)
{
    layout.setText(font, text);
    positions.clear();
    float x = 0;
    if (layout.runs.size > 0)
    {
        const FloatArray& advances = layout.runs.items[0]->xAdvances;
        for (int32_t i = 1; i < advances.size; ++i)
        {
            positions.add(x);
            x += advances.items[i];
        }
    }
    positions.add(x);
}

void BM_TypeFloor(benchmark::State& state)
{
    const int64_t size = state.range(0) >> 1;
    const bool middle = (state.range(0) & 1) != 0;
    BitmapFont& font = *world().font;
    std::u16string text = letters(size);
    const size_t at = static_cast<size_t>(middle ? size / 2 : size);
    GlyphLayout layout;
    FloatArray positions;
    int64_t edits = 0;
    for (auto _ : state)
    {
        text.insert(at, 1, u'q');
        relayout(font, layout, positions, text);
        text.erase(at, 1);
        relayout(font, layout, positions, text);
        edits += 2;
    }
    benchmark::DoNotOptimize(positions.size);
    state.counters["per_edit"] = benchmark::Counter(
        static_cast<double>(edits), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The argument is size * 2 + (1 for the middle).
BENCHMARK(BM_TypeFloor)->Arg(32)->Arg(33)->Arg(2000)->Arg(2001)->Arg(20000)->Arg(20001);

void drawFrames(benchmark::State& state, TextField& field)
{
    SpriteBatch& batch = *world().batch;
    for (int i = 0; i < 3; ++i)
    {
        batch.begin();
        field.draw(batch, 1);
        batch.end();
    }
    int64_t frames = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        batch.begin();
        field.draw(batch, 1);
        batch.end();
        frames++;
    }
    state.counters["allocs_per_iteration"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(frames);
}

void BM_DrawFocusedField(benchmark::State& state)
{
    std::unique_ptr<TextField> field = focusedField(letters(10000), 10000);
    drawFrames(state, *field);
    field->remove();
}
BENCHMARK(BM_DrawFocusedField);

void BM_DrawSliceFloor(benchmark::State& state)
{
    std::unique_ptr<TextField> field = focusedField(letters(10000), 10000);
    SpriteBatch& batch = *world().batch;
    batch.begin();
    field->draw(batch, 1);
    batch.end();
    const std::u16string& display = field->getDisplayText();
    const int32_t start = field->getVisibleTextStart();
    const int32_t end = field->getVisibleTextEnd();
    BitmapFontCache cache(*world().font);
    int64_t frames = 0;
    int64_t before = 0;
    for (int i = -3; state.KeepRunning(); ++i)
    {
        if (i == 0)
        {
            before = bench::allocationCount();
        }
        batch.begin();
        cache.clear();
        cache.addText(display, 25, 40, start, end, 0, Align::left, false);
        cache.draw(batch);
        batch.end();
        if (i >= 0)
        {
            frames++;
        }
    }
    state.counters["allocs_per_iteration"] =
        frames > 0 ? static_cast<double>(bench::allocationCount() - before) / static_cast<double>(frames)
                   : 0.0;
    field->remove();
}
BENCHMARK(BM_DrawSliceFloor);

void BM_CursorMove(benchmark::State& state)
{
    std::unique_ptr<TextField> field = focusedField(letters(10000), 5000);
    InputListener& listener = field->getDefaultInputListener();
    InputEvent event;
    SpriteBatch& batch = *world().batch;
    for (int i = 0; i < 3; ++i)
    {
        listener.keyDown(event, Input::Keys::LEFT);
        listener.keyDown(event, Input::Keys::RIGHT);
        batch.begin();
        field->draw(batch, 1);
        batch.end();
    }
    int64_t moves = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        listener.keyDown(event, (moves & 1) != 0 ? Input::Keys::RIGHT : Input::Keys::LEFT);
        batch.begin();
        field->draw(batch, 1);
        batch.end();
        moves++;
    }
    state.counters["allocs_per_iteration"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(moves);
    field->getKeyRepeatTask().cancel();
    field->remove();
}
BENCHMARK(BM_CursorMove);

} // namespace

BENCHMARK_MAIN();
