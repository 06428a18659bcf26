// A scroll pane over a table of 1,000 rows (a group, so it culls to the area the pane hands it)
// through 600 frames of act and draw: wheel steps, then a fling, then a smooth scroll to a far
// target. Beside it the 20 rows that show drawn for the same 600 frames without a pane. The ratio
// of the two times is the pane's cost (goal: at most 1.3); allocsPerIteration counts the heap
// allocations of one run of 600 frames with its input events (goal 0).
//
// No GL driver: the batch does nothing and the GL table's entries (the scissor calls) return at
// once, so the times are the scene graph's own.

#include "Application.hpp"
#include "CountingAllocator.hpp"
#include "Graphics.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "math/Matrix4.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ScrollPane.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/Widget.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

constexpr int32_t ROWS = 1000;
constexpr float ROW_HEIGHT = 20.0f;
constexpr int32_t FRAMES = 600;
constexpr float FRAME = 1.0f / 60.0f;

template <typename F> struct NullEntry;
template <typename R, typename... A> struct NullEntry<R (*)(A...)>
{
    static R call(A...)
    {
        if constexpr (!std::is_void_v<R>)
        {
            return R{};
        }
    }
};

// Every GL entry point returns at once.
void installNullGL()
{
    GLFunctions& t = GLFunctions::table();
#define ZID_NULL_ENTRY(ret, name, params) t.name = &NullEntry<GLFunctions::name##_t>::call;
    ZID_GL_FUNCTIONS(ZID_NULL_ENTRY)
#undef ZID_NULL_ENTRY
}

// The scroll pane's gesture detector reaches the engine timer, which needs an application.
class BenchApplication : public Application
{
public:
    void log(std::u16string_view, std::u16string_view) override {}
    void log(std::u16string_view, std::u16string_view, const std::exception_ptr&) override {}
    void error(std::u16string_view, std::u16string_view) override {}
    ApplicationType getType() const override { return ApplicationType::Desktop; }
    Preferences* getPreferences(std::u16string_view) override { return nullptr; }
    Clipboard* getClipboard() override { return nullptr; }
    void postRunnable(Runnable) override {}
    void addLifecycleListener(LifecycleListener*) override {}
    void removeLifecycleListener(LifecycleListener*) override {}
};

class BenchGraphics : public Graphics
{
public:
    int32_t getHeight() const override { return 480; }
    int32_t getWidth() const override { return 640; }
    int32_t getBackBufferWidth() const override { return 640; }
    int32_t getBackBufferHeight() const override { return 480; }
    float getDeltaTime() const override { return FRAME; }
    void requestRendering() override {}
};

// Counts quads and does nothing else.
class NullBatch : public Batch
{
public:
    void begin() override {}
    void end() override {}
    void setColor(const Color& tint) override { color.set(tint); }
    void setColor(float r, float g, float b, float a) override { color.set(r, g, b, a); }
    Color& getColor() override { return color; }
    void setPackedColor(float) override {}
    float getPackedColor() const override { return 0.0f; }
    void draw(Texture&, float, float, float, float, float, float, float, float) override { ++quads; }
    void draw(Texture&, float, float, float, float) override { ++quads; }
    void draw(Texture&, std::span<const float>, int32_t, int32_t) override { ++quads; }
    void draw(const TextureRegion&, float, float, float, float) override { ++quads; }
    void draw(const TextureRegion&, float, float, float, float, float, float, float, float, float) override
    {
        ++quads;
    }
    void flush() override {}
    Matrix4& getTransformMatrix() override { return transform; }
    void setProjectionMatrix(const Matrix4&) override {}
    void setTransformMatrix(const Matrix4& transform_) override { transform.set(transform_); }
    void setShader(ShaderProgram*) override {}
    ShaderProgram* getShader() override { return nullptr; }
    void dispose() override {}

    Color color{1, 1, 1, 1};
    Matrix4 transform;
    int64_t quads = 0;
};

// A row that "draws" one quad of its own size.
class Row : public Widget
{
public:
    float getPrefWidth() override { return 200.0f; }
    float getPrefHeight() override { return ROW_HEIGHT; }
    void draw(Batch& batch, float) override
    {
        validate();
        batch.setColor(getColor());
        batch.draw(region, getX(), getY(), getWidth(), getHeight());
    }

private:
    // The batch never reads it.
    TextureRegion region;
};

struct World
{
    World()
    {
        installNullGL();
        Zid::app = &app;
        Zid::graphics = &graphics;
        Zid::gl = &gl;
        stage = std::make_unique<Stage>(&viewport, &batch);
    }
    ~World()
    {
        stage.reset();
        Zid::gl = nullptr;
        Zid::graphics = nullptr;
        Zid::app = nullptr;
    }

    BenchApplication app;
    BenchGraphics graphics;
    DesktopGL20 gl;
    StretchViewport viewport{640.0f, 480.0f};
    NullBatch batch;
    std::unique_ptr<Stage> stage;
};

void reportAllocations(benchmark::State& state, int64_t before)
{
    state.counters["allocsPerIteration"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
}

void BM_ScrollPaneOverCulledTable(benchmark::State& state)
{
    World world;
    std::vector<std::unique_ptr<Row>> rows;
    Table table;
    for (int32_t i = 0; i < ROWS; ++i)
    {
        rows.push_back(std::make_unique<Row>());
        table.add(rows.back().get());
        table.row();
    }
    ScrollPane::ScrollPaneStyle style;
    ScrollPane pane(&table, &style);
    pane.setBounds(0.0f, 0.0f, 200.0f, 20.0f * ROW_HEIGHT);
    world.stage->addActor(&pane);
    world.stage->setScrollFocus(&pane);

    const auto run = [&]
    {
        pane.setScrollY(0.0f);
        pane.updateVisualScroll();
        for (int32_t frame = 0; frame < FRAMES; ++frame)
        {
            if (frame < 200 && frame % 10 == 0)
            {
                world.stage->scrolled(0.0f, 3.0f);
            }
            else if (frame == 200)
            {
                pane.fling(1.0f, 0.0f, -3000.0f);
            }
            else if (frame == 400)
            {
                pane.setScrollY(pane.getMaxY() / 2.0f);
            }
            world.stage->act(FRAME);
            world.stage->draw();
        }
    };
    run();
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        run();
    }
    reportAllocations(state, before);
    state.counters["quadsPerFrame"] =
        static_cast<double>(world.batch.quads) / static_cast<double>((state.iterations() + 1) * FRAMES);
    world.stage->clear();
}
BENCHMARK(BM_ScrollPaneOverCulledTable)->Unit(benchmark::kMicrosecond);

void BM_VisibleRowsWithoutPane(benchmark::State& state)
{
    World world;
    std::vector<std::unique_ptr<Row>> rows;
    Group group;
    for (int32_t i = 0; i < 20; ++i)
    {
        rows.push_back(std::make_unique<Row>());
        rows.back()->setBounds(0.0f, ROW_HEIGHT * static_cast<float>(i), 200.0f, ROW_HEIGHT);
        group.addActor(rows.back().get());
    }
    world.stage->addActor(&group);

    const auto run = [&]
    {
        for (int32_t frame = 0; frame < FRAMES; ++frame)
        {
            world.stage->act(FRAME);
            world.stage->draw();
        }
    };
    run();
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        run();
    }
    reportAllocations(state, before);
    world.stage->clear();
}
BENCHMARK(BM_VisibleRowsWithoutPane)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
