// The game's one-line texts: Skyloftball::outputText 12 times a frame (each sets the font scale,
// begins the game's batch, sets the cache's text, draws and ends) with every GL call going to a
// sink that does nothing, against the same 12 texts laid out by one BitmapFontCache each and
// drawn in one begin and end. Also counts the heap allocations of a steady frame.

#include "CountingAllocator.hpp"
#include "NullGL.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "game/Skyloftball.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "utils/NativeOps.hpp"

#include <array>
#include <memory>
#include <string_view>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

constexpr std::array<std::u16string_view, 12> TEXTS = {
    u"SAVING...", u"LOADING...", u"Set",      u"Your",          u"Player",  u"Picture",
    u"12 - 7",    u"Time 1:03",  u"Level 14", u"NO CONNECTION", u"Waiting", u"Main Menu"};

struct SinkGL
{
    SinkGL()
    {
        NativeOps::bindStatic();
        bench::installNullGL();
        GLCapabilities::inject(&capabilities);
        Zid::gl = &gl;
        Zid::gl20 = &gl;
        Zid::gl30 = &gl;
        font = std::make_unique<BitmapFont>();
        skyloftball::Skyloftball::canvas = std::make_unique<SpriteBatch>();
    }
    bench::NullGLCapabilities capabilities;
    DesktopGL30 gl;
    std::unique_ptr<BitmapFont> font;
};

SinkGL& sink()
{
    static SinkGL instance;
    return instance;
}

void BM_OutputText(benchmark::State& state)
{
    SinkGL& s = sink();
    BitmapFontCache cache(*s.font);
    const auto frame = [&]
    {
        for (size_t i = 0; i < TEXTS.size(); ++i)
        {
            skyloftball::Skyloftball::outputText(cache, TEXTS[i], 10.0f, 40.0f * static_cast<float>(i), 1.0f);
        }
    };
    frame();
    int64_t steadyAllocations = 0;
    for (auto _ : state)
    {
        const int64_t before = bench::allocationCount();
        frame();
        steadyAllocations += bench::allocationCount() - before;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(steadyAllocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OutputText);

void BM_OneBeginCaches(benchmark::State& state)
{
    SinkGL& s = sink();
    SpriteBatch& batch = *skyloftball::Skyloftball::canvas;
    std::array<std::unique_ptr<BitmapFontCache>, TEXTS.size()> caches;
    for (auto& cache : caches)
    {
        cache = std::make_unique<BitmapFontCache>(*s.font);
    }
    const auto frame = [&]
    {
        batch.begin();
        for (size_t i = 0; i < TEXTS.size(); ++i)
        {
            caches[i]->setText(TEXTS[i], 10.0f, 40.0f * static_cast<float>(i));
            caches[i]->draw(batch);
        }
        batch.end();
    };
    frame();
    for (auto _ : state)
    {
        frame();
    }
}
BENCHMARK(BM_OneBeginCaches);

} // namespace

BENCHMARK_MAIN();
