// What a label costs per frame through the real sprite batch, with every GL call going to the
// do-nothing sink:
// - BM_LabelsUnchanged: 200 labels whose texts do not change, drawn every frame, against
//   BM_FontCachesDirect: the same 200 glyph runs from prebuilt font caches, tinted, moved and drawn
//   by hand. Goal: at most 1.2 times the direct drawing, no layout and no allocation per frame.
// - BM_LabelCounter: one label showing a frame counter through setText(int) every frame, against
//   BM_CacheCounter: StringBuilder::append(int) and BitmapFontCache::setText of the same digits.
//   Goal: at most 1.3 times, no allocation after warm-up.
// Counters: allocations per frame (replaced global operator new), layouts per frame.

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
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/ui/Label.hpp"
#include "utils/StringBuilder.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

constexpr int32_t LABELS = 200;

struct Scene
{
    Scene()
    {
        bench::installNullGL();
        GLCapabilities::inject(&capabilities);
        Zid::gl = &gl;
        Zid::gl20 = &gl;
        Zid::gl30 = &gl;
        // The pixmap stays blank: nothing reaches a screen, and the glyph metrics come from the
        // .fnt file.
        Pixmap pixmap(256, 128, Pixmap::Format::RGBA8888);
        texture.emplace(pixmap);
        pixmap.dispose();
        region.emplace(&*texture);
        auto data = std::make_unique<BitmapFont::BitmapFontData>(
            DesktopFileHandle(u"zid/default-15.fnt", Files::FileType::Classpath), false);
        font = std::make_unique<BitmapFont>(std::move(data), &*region, true);
        batch = std::make_unique<SpriteBatch>(1000);
        style.font = font.get();
        // The style points at this object's own font and colour, so a Scene must stay where it was
        // built and outlive every label using the style.
        style.fontColor = &fontColor;
    }

    // Members are destroyed in reverse order, so the font goes before the region it was given, and
    // the texture before the GL object it was made through.
    bench::NullGLCapabilities capabilities;
    DesktopGL30 gl;
    std::optional<Texture> texture;
    std::optional<TextureRegion> region;
    std::unique_ptr<BitmapFont> font;
    std::unique_ptr<SpriteBatch> batch;
    Color fontColor{1.0f, 0.8f, 0.2f, 1.0f};
    Label::LabelStyle style;
};

// Built on the first call and shared by all benchmarks of the program, so they draw with the same
// font and batch. Each calls it ahead of its timed loop.
Scene& scene()
{
    static Scene instance;
    return instance;
}

// Counts layout passes over all labels together. The counter is static and never reset, and a
// benchmark function may run several times, so callers subtract the value read before their loop.
class CountingLabel : public Label
{
public:
    using Label::Label;
    void layout() override
    {
        ++layouts;
        Label::layout();
    }
    static inline int64_t layouts = 0;
};

// Every text has 15 characters and only the letter differs: i = 27 gives "Player B scored".
std::u16string textOf(int32_t i)
{
    return u"Player " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u" scored";
}

void report(benchmark::State& state, int64_t allocations, int64_t layouts, int64_t frames)
{
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["layouts_per_frame"] = static_cast<double>(layouts) / static_cast<double>(frames);
}

void BM_LabelsUnchanged(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<std::unique_ptr<CountingLabel>> labels;
    for (int32_t i = 0; i < LABELS; ++i)
    {
        labels.push_back(std::make_unique<CountingLabel>(textOf(i), &s.style));
        // Ten labels to a row, 60 apart, with rows 20 apart: label 37 lands in column 7 of row 3,
        // at (420, 60).
        labels.back()->setPosition(static_cast<float>(i % 10) * 60.0f, static_cast<float>(i / 10) * 20.0f);
    }
    auto frame = [&]
    {
        s.batch->begin();
        for (const auto& label : labels)
        {
            label->draw(*s.batch, 1.0f);
        }
        s.batch->end();
    };
    // The first frame carries the labels' initial layout and any first-use allocations, so it runs
    // before the counts are read.
    frame();
    int64_t frames = 0;
    const int64_t before = bench::allocationCount();
    const int64_t layoutsBefore = CountingLabel::layouts;
    for (auto _ : state)
    {
        frame();
        frames++;
    }
    report(state, bench::allocationCount() - before, CountingLabel::layouts - layoutsBefore, frames);
}
BENCHMARK(BM_LabelsUnchanged);

void BM_FontCachesDirect(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<std::unique_ptr<BitmapFontCache>> caches;
    std::vector<float> xs;
    std::vector<float> ys;
    for (int32_t i = 0; i < LABELS; ++i)
    {
        caches.push_back(s.font->newFontCache());
        // The text is laid out once here; a frame then only tints, moves and draws the finished
        // glyphs.
        caches.back()->setText(textOf(i), 0.0f, s.font->getCapHeight());
        // The same grid as the labels use, so both cases draw the same texts at the same spacing.
        xs.push_back(static_cast<float>(i % 10) * 60.0f);
        ys.push_back(static_cast<float>(i / 10) * 20.0f);
    }
    Color tint;
    auto frame = [&]
    {
        s.batch->begin();
        for (size_t i = 0; i < caches.size(); ++i)
        {
            // mul changes the tint in place, so it must start from white each time. Without the
            // reset, the green of 0.8 would fall to 0.64 at the second cache and fade further with
            // each one.
            tint.set(1.0f, 1.0f, 1.0f, 1.0f);
            tint.mul(s.fontColor);
            caches[i]->tint(tint);
            caches[i]->setPosition(xs[i], ys[i]);
            caches[i]->draw(*s.batch);
        }
        s.batch->end();
    };
    frame();
    int64_t frames = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        frame();
        frames++;
    }
    // No labels take part here, so the layout count is passed as zero, not measured.
    report(state, bench::allocationCount() - before, 0, frames);
}
BENCHMARK(BM_FontCachesDirect);

void BM_LabelCounter(benchmark::State& state)
{
    Scene& s = scene();
    CountingLabel label(u"0", &s.style);
    label.setPosition(10.0f, 10.0f);
    // Starting at 1000000 keeps the text at seven digits for the first nine million frames, so the
    // work per frame stays even.
    int32_t counter = 1000000;
    auto frame = [&]
    {
        // The number differs in every frame, so the label never gets the text it already shows and
        // has to lay out anew each time.
        label.setText(counter++);
        s.batch->begin();
        label.draw(*s.batch, 1.0f);
        s.batch->end();
    };
    // The warm-up frames already advance the counter, so the timed loop begins at 1000003.
    for (int i = 0; i < 3; ++i)
    {
        frame();
    }
    int64_t frames = 0;
    const int64_t before = bench::allocationCount();
    const int64_t layoutsBefore = CountingLabel::layouts;
    for (auto _ : state)
    {
        frame();
        frames++;
    }
    report(state, bench::allocationCount() - before, CountingLabel::layouts - layoutsBefore, frames);
}
BENCHMARK(BM_LabelCounter);

void BM_CacheCounter(benchmark::State& state)
{
    Scene& s = scene();
    std::unique_ptr<BitmapFontCache> cache = s.font->newFontCache();
    // Kept outside the frame so that its storage can serve every frame; a builder made per frame
    // would add its own allocation to the count.
    StringBuilder digits;
    int32_t counter = 1000000;
    auto frame = [&]
    {
        digits.clear();
        digits.append(counter++);
        cache->setText(digits.view(), 0.0f, s.font->getCapHeight());
        // The tint and position follow setText in every frame, because they apply to the glyphs
        // that the new text has just put into the cache.
        cache->tint(s.fontColor);
        cache->setPosition(10.0f, 10.0f);
        s.batch->begin();
        cache->draw(*s.batch);
        s.batch->end();
    };
    for (int i = 0; i < 3; ++i)
    {
        frame();
    }
    int64_t frames = 0;
    const int64_t before = bench::allocationCount();
    for (auto _ : state)
    {
        frame();
        frames++;
    }
    report(state, bench::allocationCount() - before, 0, frames);
}
BENCHMARK(BM_CacheCounter);

} // namespace

BENCHMARK_MAIN();
