// A dialog-sized (400 x 300) tiled background made of a single-texel texture, drawn through the
// tiled drawable's one stretched quad and through the tiling quad by quad (one quad per pixel of
// the dialog, plus the strips). Two sinks: a batch that only counts the quads (the CPU cost of the
// drawable itself), and the engine's sprite batch in a hidden 640x480 window (run under Xvfb),
// each draw ended with glFinish so the GPU work is in the time. Each run reports the quads and the
// heap allocations per draw.

#define GLFW_INCLUDE_NONE

#include "CountingAllocator.hpp"
#include "Graphics.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "math/Matrix4.hpp"
#include "scene/utils/TiledDrawable.hpp"
#include "utils/NativeOps.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
// The dialog is centred in the window: (640 - 400) / 2 = 120 and (480 - 300) / 2 = 90, so all of
// it lies inside the 640 x 480 area.
constexpr float DIALOG_X = 120.0f;
constexpr float DIALOG_Y = 90.0f;
constexpr float DIALOG_WIDTH = 400.0f;
constexpr float DIALOG_HEIGHT = 300.0f;

// Reports the fixed size that the scene also passes to glfwCreateWindow. Both read WIDTH and
// HEIGHT, so a change there keeps the window and the reported size equal.
class WindowGraphics final : public Graphics
{
public:
    int32_t getHeight() const override { return HEIGHT; }
    int32_t getWidth() const override { return WIDTH; }
    int32_t getBackBufferWidth() const override { return WIDTH; }
    int32_t getBackBufferHeight() const override { return HEIGHT; }
};

// Counts the quads and keeps the colours as a batch does; draws nothing.
class CountingBatch final : public Batch
{
public:
    void begin() override {}
    void end() override {}
    // Both forms of the colour change together in each setter, so getColor and getPackedColor
    // agree after any of them.
    void setColor(const Color& tint) override
    {
        color.set(tint);
        packed = color.toFloatBits();
    }
    void setColor(float r, float g, float b, float a) override
    {
        color.set(r, g, b, a);
        packed = color.toFloatBits();
    }
    Color& getColor() override { return color; }
    void setPackedColor(float packedColor) override
    {
        Color::abgr8888ToColor(color, packedColor);
        // Keeps the given bits as they are instead of packing color again, so getPackedColor
        // returns exactly what was set.
        packed = packedColor;
    }
    float getPackedColor() const override { return packed; }
    void draw(Texture&, float x, float, float, float, float, float, float, float) override
    {
        ++quads;
        // Summing an argument gives the loops a value to hand to DoNotOptimize that depends on the
        // draws made through this overload.
        sink += x;
    }
    void draw(Texture&, float, float, float, float) override { ++quads; }
    // Adds one per call, whatever the length of the span.
    void draw(Texture&, std::span<const float>, int32_t, int32_t) override { ++quads; }
    void draw(const TextureRegion&, float, float, float, float) override { ++quads; }
    void draw(const TextureRegion&, float, float, float, float, float, float, float, float, float) override
    {
        ++quads;
    }
    void flush() override {}
    Matrix4& getTransformMatrix() override { return transform; }
    void setProjectionMatrix(const Matrix4&) override {}
    void setTransformMatrix(const Matrix4&) override {}
    void setShader(ShaderProgram*) override {}
    ShaderProgram* getShader() override { return nullptr; }
    void dispose() override {}

    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // Starts as white, to match the initial value of color.
    float packed = Color::WHITE_FLOAT_BITS;
    // Never reset: each benchmark run makes its own batch, so the total covers that run alone.
    int64_t quads = 0;
    float sink = 0.0f;
    Matrix4 transform;
};

// The hidden window, its GL binding and the single-texel texture.
struct Scene
{
    GLFWwindow* window = nullptr;
    // Members are destroyed in reverse order of declaration: the drawable goes before the region
    // it points to, the region before its texture, and the GL binding after all of them.
    std::unique_ptr<DesktopGL30> gl;
    WindowGraphics graphics;
    std::unique_ptr<Texture> texture;
    std::unique_ptr<TextureRegion> region;
    std::unique_ptr<TiledDrawable> drawable;
    std::unique_ptr<SpriteBatch> batch;

    Scene()
    {
        NativeOps::bindStatic();
        if (glfwInit() != GLFW_TRUE)
        {
            std::fprintf(stderr, "needs a display (run under Xvfb)\n");
            std::exit(1);
        }
        // Hints apply only to windows created after them, so this has to come before
        // glfwCreateWindow.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(WIDTH, HEIGHT, "tiled drawable", nullptr, nullptr);
        if (window == nullptr)
        {
            std::fprintf(stderr, "no window\n");
            std::exit(1);
        }
        // GL calls act on the thread's current context, so this comes before the binding, the
        // texture and the batch are made.
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0);
        gl = std::make_unique<DesktopGL30>();
        // All three globals point to the one binding, and they are set before the texture and the
        // sprite batch are created.
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::graphics = &graphics;
        Pixmap pixmap(1, 1, Pixmap::Format::RGBA8888);
        pixmap.setColor(0.1f, 0.1f, 0.2f, 0.9f);
        pixmap.fill();
        texture = std::make_unique<Texture>(pixmap);
        // Disposed only once the texture has been built from it; nothing below reads the pixmap.
        pixmap.dispose();
        region = std::make_unique<TextureRegion>(texture.get());
        drawable = std::make_unique<TiledDrawable>(region.get());
        batch = std::make_unique<SpriteBatch>();
    }
};

// Built on the first call and shared by all four benchmarks. The counting ones take their drawable
// and region from it too, so they also need a display.
Scene& scene()
{
    static Scene s;
    return s;
}

// Turns the totals of a run into averages per draw, each iteration being one draw. Ten per-tile
// iterations give 1,200,000 / 10 = 120,000 quads. Call it after the timing loop, when the
// iteration count is final.
void report(benchmark::State& state, int64_t quads, int64_t allocations)
{
    const auto draws = static_cast<double>(state.iterations());
    state.counters["quads_per_draw"] = static_cast<double>(quads) / draws;
    state.counters["allocs_per_draw"] = static_cast<double>(allocations) / draws;
}

void BM_CountingBatch_OneQuad(benchmark::State& state)
{
    Scene& s = scene();
    CountingBatch batch;
    // Read after the scene exists, so building the window and the texture is not counted.
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        s.drawable->draw(batch, DIALOG_X, DIALOG_Y, DIALOG_WIDTH, DIALOG_HEIGHT);
        benchmark::DoNotOptimize(batch.sink);
    }
    report(state, batch.quads, bench::allocationCount() - before);
}

void BM_CountingBatch_PerTile(benchmark::State& state)
{
    Scene& s = scene();
    CountingBatch batch;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        TiledDrawable::drawTiles(batch, *s.region, DIALOG_X, DIALOG_Y, DIALOG_WIDTH, DIALOG_HEIGHT, 1.0f, 12);
        benchmark::DoNotOptimize(batch.sink);
    }
    report(state, batch.quads, bench::allocationCount() - before);
}

// The sprite batch's draw calls: 120,000 quads flush every 1,000 sprites.
template <bool perTile> void BM_SpriteBatch(benchmark::State& state)
{
    Scene& s = scene();
    // The clear colour is context state that persists, so setting it once outside the loop is
    // enough.
    s.gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    int64_t quads = 0;
    // No draw comes before this reading, so any allocation made by a first draw is spread over the
    // iterations.
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        s.gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
        s.batch->begin();
        if (perTile)
        {
            TiledDrawable::drawTiles(*s.batch, *s.region, DIALOG_X, DIALOG_Y, DIALOG_WIDTH, DIALOG_HEIGHT,
                                     1.0f, 12);
            // The sprite batch is not asked for a count, so it is worked out from the area: with a
            // 1 x 1 texture, 400 x 300 gives 120,000 tiles.
            quads += static_cast<int64_t>(DIALOG_WIDTH * DIALOG_HEIGHT);
        }
        else
        {
            s.drawable->draw(*s.batch, DIALOG_X, DIALOG_Y, DIALOG_WIDTH, DIALOG_HEIGHT);
            quads += 1;
        }
        // Ends the batch before glFinish, so the quads it still holds are submitted and their GPU
        // work falls within the timed iteration.
        s.batch->end();
        s.gl->glFinish();
    }
    report(state, quads, bench::allocationCount() - before);
}

void BM_SpriteBatch_OneQuad(benchmark::State& state)
{
    BM_SpriteBatch<false>(state);
}

void BM_SpriteBatch_PerTile(benchmark::State& state)
{
    BM_SpriteBatch<true>(state);
}

} // namespace

BENCHMARK(BM_CountingBatch_OneQuad);
BENCHMARK(BM_CountingBatch_PerTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteBatch_OneQuad)->Unit(benchmark::kMicrosecond);
// The unit changes only how the time is printed, not what is measured.
BENCHMARK(BM_SpriteBatch_PerTile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
