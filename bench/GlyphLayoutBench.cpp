// Text layout of a 100-character text with wrapping and colour markup in the built-in font:
// - BM_GlyphLayout: GlyphLayout::setText alone;
// - BM_FontCacheSetText: the font cache's setText, that is layout plus the 20 vertex floats of
//   every glyph (what a frame that shows the text does);
// - BM_SfmlText: sf::Text laying out and building the vertices of the same text (DejaVu Sans at
//   15 pixels, the face the built-in font is baked from; SFML neither wraps nor reads markup, so it
//   is given the text as our layout wraps it, tags removed).
// Counters: ns per glyph (time / glyphs), heap allocations per steady frame (replaced global
// operator new; the goal is zero for ours). GL calls go to a sink (no driver is needed for ours);
// SFML's font textures need a context of its own, so run the program under a display (xvfb-run).

#include "CountingAllocator.hpp"
#include "NullGL.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/GLCapabilities.hpp"

#include <SFML/Graphics.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

// 100 characters: three colour tags, words that wrap at 240 pixels.
const std::u16string TEXT = u"[GREEN]Skyloftball[] lobby: [#ffcc00]3 players[] waiting next match in 9 s. "
                            u"Hit [RED]ENTER[] to join";
const std::string SFML_TEXT = "Skyloftball lobby: 3 players\nwaiting next match in 9 s. Hit\nENTER to join";
constexpr float TARGET_WIDTH = 240.0f;

struct Fonts
{
    Fonts()
    {
        bench::installNullGL();
        GLCapabilities::inject(&capabilities);
        Zid::gl = &gl;
        Zid::gl20 = &gl;
        Zid::gl30 = &gl;
        Pixmap pixmap(256, 128, Pixmap::Format::RGBA8888);
        texture.emplace(pixmap);
        pixmap.dispose();
        region.emplace(&*texture);
        auto data = std::make_unique<BitmapFont::BitmapFontData>(
            DesktopFileHandle(u"zid/default-15.fnt", Files::FileType::Classpath), false);
        data->markupEnabled = true;
        font = std::make_unique<BitmapFont>(std::move(data), &*region, true);
    }

    bench::NullGLCapabilities capabilities;
    DesktopGL30 gl;
    std::optional<Texture> texture;
    std::optional<TextureRegion> region;
    std::unique_ptr<BitmapFont> font;
};

Fonts& fonts()
{
    static Fonts instance;
    return instance;
}

void report(benchmark::State& state, int64_t glyphs, int64_t allocations, int64_t frames)
{
    state.counters["ns_per_glyph"] = benchmark::Counter(
        static_cast<double>(glyphs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["glyphs"] = static_cast<double>(glyphs / frames);
}

void BM_GlyphLayout(benchmark::State& state)
{
    BitmapFont& font = *fonts().font;
    GlyphLayout layout;
    for (int i = 0; i < 3; ++i) // warm the pools
    {
        layout.setText(font, TEXT, 0, static_cast<int32_t>(TEXT.size()), Color::WHITE, TARGET_WIDTH,
                       Align::left, true, nullptr);
    }
    int64_t glyphs = 0;
    int64_t frames = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        layout.setText(font, TEXT, 0, static_cast<int32_t>(TEXT.size()), Color::WHITE, TARGET_WIDTH,
                       Align::left, true, nullptr);
        benchmark::DoNotOptimize(layout.width);
        glyphs += layout.glyphCount;
        frames++;
    }
    report(state, glyphs, bench::allocationCount() - before, frames);
}
BENCHMARK(BM_GlyphLayout);

void BM_FontCacheSetText(benchmark::State& state)
{
    BitmapFont& font = *fonts().font;
    BitmapFontCache cache(font);
    for (int i = 0; i < 3; ++i)
    {
        cache.clear();
        cache.addText(TEXT, 10.0f, 400.0f, TARGET_WIDTH, Align::left, true);
    }
    int64_t glyphs = 0;
    int64_t frames = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        cache.clear();
        GlyphLayout& layout = cache.addText(TEXT, 10.0f, 400.0f, TARGET_WIDTH, Align::left, true);
        benchmark::DoNotOptimize(cache.getVertices(0).data());
        glyphs += layout.glyphCount;
        frames++;
    }
    report(state, glyphs, bench::allocationCount() - before, frames);
}
BENCHMARK(BM_FontCacheSetText);

void BM_SfmlText(benchmark::State& state)
{
    static sf::Font font;
    static const bool loaded = font.loadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!loaded)
    {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    const sf::String a(SFML_TEXT);
    const sf::String b(SFML_TEXT + " ");
    sf::Text text(a, font, 15);
    int64_t glyphs = 0;
    int64_t frames = 0;
    // Glyph rasterisation happens once per glyph and size; warm it before counting.
    benchmark::DoNotOptimize(text.getLocalBounds());
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        // A string change marks the geometry for rebuilding; the bounds query rebuilds it.
        text.setString((frames & 1) != 0 ? a : b);
        benchmark::DoNotOptimize(text.getLocalBounds());
        glyphs += static_cast<int64_t>(SFML_TEXT.size());
        frames++;
    }
    report(state, glyphs, bench::allocationCount() - before, frames);
}
BENCHMARK(BM_SfmlText);

} // namespace

BENCHMARK_MAIN();
