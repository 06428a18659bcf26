// Drawing a list of 100,000 text items with a culling area over 20 rows in the middle (as a scroll
// pane scrolled half-way sets it), beside a list of only those 20 rows. Both draw the same rows;
// the long one must find its first visible row instead of walking the rows above it. The built-in
// font draws into a batch that only counts quads; GL calls of the font's texture go to a sink.
// Counters: quads per frame and heap allocations per frame (replaced global operator new).

#include "CountingAllocator.hpp"
#include "NullGL.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "math/Matrix4.hpp"
#include "math/Rectangle.hpp"
#include "scene/ui/List.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "utils/NativeOps.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>

#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

class CountingBatch final : public Batch
{
public:
    void begin() override {}
    void end() override {}
    void setColor(const Color& tint) override { color.set(tint); }
    void setColor(float r, float g, float b, float a) override { color.set(r, g, b, a); }
    Color& getColor() override { return color; }
    void setPackedColor(float packedColor) override { Color::abgr8888ToColor(color, packedColor); }
    float getPackedColor() const override { return color.toFloatBits(); }
    void draw(Texture&, float, float, float, float, float, float, float, float) override { ++quads; }
    void draw(Texture&, float, float, float, float) override { ++quads; }
    void draw(Texture&, std::span<const float> vertices, int32_t, int32_t count) override
    {
        quads += count / 20;
        benchmark::DoNotOptimize(vertices.data());
    }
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
    int64_t quads = 0;
    Matrix4 transform;
};

struct Scene
{
    Scene()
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
        font = std::make_unique<BitmapFont>(std::move(data), &*region, true);
        selection.setPadding(1.0f, 2.0f, 1.0f, 2.0f);
        style = std::make_unique<ListStyle>(font.get(), Color::WHITE, Color::GRAY, &selection);
    }

    bench::NullGLCapabilities capabilities;
    DesktopGL30 gl;
    std::optional<Texture> texture;
    std::optional<TextureRegion> region;
    std::unique_ptr<BitmapFont> font;
    BaseDrawable selection;
    std::unique_ptr<ListStyle> style;
};

Scene& scene()
{
    static Scene instance;
    return instance;
}

constexpr int32_t VISIBLE_ROWS = 20;

// range(0): the item count. The culling area covers 20 rows, starting at the middle row.
void BM_ListDraw(benchmark::State& state)
{
    Scene& s = scene();
    const auto count = static_cast<int32_t>(state.range(0));
    Array<std::u16string> items(count);
    for (int32_t i = 0; i < count; ++i)
    {
        items.add(u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u" of the list");
    }
    List<std::u16string> list(*s.style);
    list.setItems(items);
    list.setSize(200.0f, list.getPrefHeight());
    const float rowHeight = list.getItemHeight();
    const int32_t firstRow = count > VISIBLE_ROWS ? count / 2 : 0;
    Rectangle visible;
    // A quarter unit inside the 20 rows at both edges, so that no neighbouring row touches it.
    visible.set(0.0f, list.getHeight() - static_cast<float>(firstRow + VISIBLE_ROWS) * rowHeight + 0.25f,
                200.0f, static_cast<float>(VISIBLE_ROWS) * rowHeight - 0.5f);
    list.setCullingArea(&visible);

    CountingBatch batch;
    for (int i = 0; i < 3; ++i)
    {
        list.draw(batch, 1.0f);
    }
    batch.quads = 0;
    int64_t frames = 0;
    // Counted around each draw alone, so that the benchmark library's own bookkeeping between
    // batches of iterations is not charged to the list.
    int64_t allocations = 0;
    for (auto _ : state)
    {
        const int64_t before = bench::allocationCount();
        list.draw(batch, 1.0f);
        allocations += bench::allocationCount() - before;
        ++frames;
    }
    state.counters["quads_per_frame"] = static_cast<double>(batch.quads) / static_cast<double>(frames);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_ListDraw)->Arg(VISIBLE_ROWS)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
