// CPU cost per sprite of SpriteBatch::draw (a rotated, scaled, tinted region) with every GL call
// going to a sink that does nothing, against two loops that write the same 4 vertices x 5 floats
// per quad into a reused buffer:
// - the floor: the batch's own inputs (angles in degrees, the engine's sine table), so it costs
//   what the batch's interface cannot avoid;
// - the tight loop: what a hand-written renderer would do, with a 4,096-entry sine table indexed
//   by a 16-bit angle (65,536 steps a turn) and the region's coordinates read once.
// Also counts the heap allocations of a steady frame (begin, 1000 draws, end) through a replaced
// global operator new.

#include "CountingAllocator.hpp"
#include "NullGL.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "math/MathUtils.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

// Installs the sink for the life of the program (the benchmark needs no driver).
struct SinkGL
{
    SinkGL()
    {
        bench::installNullGL();
        GLCapabilities::inject(&capabilities);
        Zid::gl = &gl;
        Zid::gl20 = &gl;
        Zid::gl30 = &gl;
        Pixmap pixmap(64, 64, Pixmap::Format::RGBA8888);
        texture.emplace(pixmap);
        pixmap.dispose();
        region.emplace(&*texture, 16, 16, 32, 32);
    }

    bench::NullGLCapabilities capabilities;
    DesktopGL30 gl;
    std::optional<Texture> texture;
    std::optional<TextureRegion> region;
};

SinkGL& sink()
{
    static SinkGL instance;
    return instance;
}

constexpr int32_t SPRITES = 1000;

// Per-sprite inputs, made once so that both loops read the same numbers.
// The tight loop's angles are the same rotations as 16-bit turns (65,536 to a full turn).
struct Inputs
{
    std::vector<float> x, y, rotation;
    std::vector<uint16_t> turn16;
    Inputs()
    {
        for (int32_t i = 0; i < SPRITES; ++i)
        {
            x.push_back(static_cast<float>(i % 40) * 16.0f);
            y.push_back(static_cast<float>(i / 40) * 19.0f);
            const float degrees = static_cast<float>(i) * 7.3f;
            rotation.push_back(degrees);
            const double turns = static_cast<double>(degrees) / 360.0;
            turn16.push_back(static_cast<uint16_t>(
                static_cast<uint32_t>(std::lround((turns - std::floor(turns)) * 65536.0)) & 0xFFFFu));
        }
    }
};

const Inputs& inputs()
{
    static const Inputs instance;
    return instance;
}

// The quad both loops write: a 32x32 sprite, origin (16, 16), scale (1.25, 0.75), rotated by the
// cosine `c` and sine `sn`, placed at (ox, oy). Returns the position after its 20 floats.
inline float* writeQuad(float* v, float c, float sn, float ox, float oy, float color, float u, float tv,
                        float u2, float v2)
{
    constexpr float fx = -16.0f * 1.25f, fy = -16.0f * 0.75f, fx2 = 16.0f * 1.25f, fy2 = 16.0f * 0.75f;
    const float x1 = c * fx - sn * fy, y1 = sn * fx + c * fy;
    const float x2 = c * fx - sn * fy2, y2 = sn * fx + c * fy2;
    const float x3 = c * fx2 - sn * fy2, y3 = sn * fx2 + c * fy2;
    const float x4 = x1 + (x3 - x2), y4 = y3 - (y2 - y1);
    v[0] = x1 + ox, v[1] = y1 + oy, v[2] = color, v[3] = u, v[4] = tv;
    v[5] = x2 + ox, v[6] = y2 + oy, v[7] = color, v[8] = u, v[9] = v2;
    v[10] = x3 + ox, v[11] = y3 + oy, v[12] = color, v[13] = u2, v[14] = v2;
    v[15] = x4 + ox, v[16] = y4 + oy, v[17] = color, v[18] = u2, v[19] = tv;
    return v + 20;
}

// Sprites a second, and nanoseconds a sprite as a counter of its own.
void reportSprites(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * SPRITES);
    state.counters["ns_per_sprite"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * SPRITES,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SpriteBatchDraw(benchmark::State& state)
{
    SinkGL& s = sink();
    const Inputs& in = inputs();
    SpriteBatch batch(1000);
    batch.setColor(0.9f, 0.5f, 0.25f, 0.8f);
    const TextureRegion& region = *s.region;
    const auto drawAll = [&]
    {
        for (int32_t i = 0; i < SPRITES; ++i)
        {
            batch.draw(region, in.x[static_cast<size_t>(i)], in.y[static_cast<size_t>(i)], 16.0f, 16.0f,
                       32.0f, 32.0f, 1.25f, 0.75f, in.rotation[static_cast<size_t>(i)]);
        }
    };
    // One frame before the count: the first begin looks the shader's locations up by name, which
    // fills its location maps once; the frames counted are the steady ones.
    batch.begin();
    drawAll();
    batch.end();
    int64_t steadyAllocations = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        const int64_t before = bench::allocationCount();
        batch.begin();
        drawAll();
        batch.end();
        steadyAllocations += bench::allocationCount() - before;
        ++frames;
        benchmark::DoNotOptimize(batch.totalRenderCalls);
    }
    reportSprites(state);
    state.counters["allocs_per_frame"] = static_cast<double>(steadyAllocations) / static_cast<double>(frames);
    batch.dispose();
}
BENCHMARK(BM_SpriteBatchDraw);

// The floor: the same quads written by a plain loop from the batch's own inputs (degrees, the
// engine's sine table) into a reused buffer of 1000 sprites, "flushed" by resetting the write
// position.
void BM_FloorLoop(benchmark::State& state)
{
    const Inputs& in = inputs();
    SinkGL& s = sink();
    const TextureRegion& region = *s.region;
    std::vector<float> buffer(static_cast<size_t>(SPRITES) * 20);
    const float color = Color(0.9f, 0.5f, 0.25f, 0.8f).toFloatBits();
    for (auto _ : state)
    {
        float* v = buffer.data();
        for (int32_t i = 0; i < SPRITES; ++i)
        {
            const float ox = in.x[static_cast<size_t>(i)] + 16.0f;
            const float oy = in.y[static_cast<size_t>(i)] + 16.0f;
            const float c = MathUtils::cosDeg(in.rotation[static_cast<size_t>(i)]);
            const float sn = MathUtils::sinDeg(in.rotation[static_cast<size_t>(i)]);
            v = writeQuad(v, c, sn, ox, oy, color, region.getU(), region.getV2(), region.getU2(),
                          region.getV());
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    reportSprites(state);
}
BENCHMARK(BM_FloorLoop);

// A 4,096-entry sine table over one turn; a 16-bit angle indexes it by its top 12 bits, and the
// cosine is the entry a quarter turn (1,024 entries) on.
constexpr int32_t TIGHT_SIN_BITS = 12;
constexpr uint32_t TIGHT_SIN_MASK = (1u << TIGHT_SIN_BITS) - 1u;

const std::array<float, 1u << TIGHT_SIN_BITS>& tightSinTable()
{
    static const auto table = []
    {
        std::array<float, 1u << TIGHT_SIN_BITS> t{};
        for (size_t i = 0; i < t.size(); ++i)
        {
            t[i] = static_cast<float>(std::sin(static_cast<double>(i) * 2.0 * 3.14159265358979323846 /
                                               static_cast<double>(t.size())));
        }
        return t;
    }();
    return table;
}

// The tight loop a hand-written renderer would use: the same quads, the angle as a 16-bit turn
// into a 4,096-entry table, the origin, size, scale, colour and region coordinates fixed before
// the loop.
void BM_TightQuadLoop(benchmark::State& state)
{
    const Inputs& in = inputs();
    SinkGL& s = sink();
    const TextureRegion& region = *s.region;
    const std::array<float, 1u << TIGHT_SIN_BITS>& table = tightSinTable();
    std::vector<float> buffer(static_cast<size_t>(SPRITES) * 20);
    const float color = Color(0.9f, 0.5f, 0.25f, 0.8f).toFloatBits();
    const float u = region.getU(), tv = region.getV2(), u2 = region.getU2(), v2 = region.getV();
    for (auto _ : state)
    {
        float* v = buffer.data();
        for (int32_t i = 0; i < SPRITES; ++i)
        {
            const size_t k = static_cast<size_t>(i);
            const uint32_t index = static_cast<uint32_t>(in.turn16[k]) >> (16 - TIGHT_SIN_BITS);
            const float sn = table[index];
            const float c = table[(index + (1u << (TIGHT_SIN_BITS - 2))) & TIGHT_SIN_MASK];
            const float ox = in.x[k] + 16.0f;
            const float oy = in.y[k] + 16.0f;
            v = writeQuad(v, c, sn, ox, oy, color, u, tv, u2, v2);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    reportSprites(state);
}
BENCHMARK(BM_TightQuadLoop);

} // namespace

BENCHMARK_MAIN();
