// Loading the widget kit's skin from the resources stored inside the program (page upload, two
// fonts, the skin file) in a hidden window under Xvfb, against loading the same atlas and the
// same two fonts directly, without the skin file; and Skin::get(name, type) against a two-level
// std::unordered_map of the same names and types.

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "files/FileHandle.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "scene/ui/ButtonStyle.hpp"
#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/ListStyle.hpp"
#include "scene/ui/ScrollPaneStyle.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TextButtonStyle.hpp"
#include "scene/ui/WindowStyle.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/NativeOps.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

// A hidden window with its context current, the GL binding and the files service.
struct Scene
{
    GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    DesktopFiles files;

    Scene()
    {
        NativeOps::bindStatic();
        if (glfwInit() != GLFW_TRUE)
        {
            std::fprintf(stderr, "needs a display (run under Xvfb)\n");
            std::exit(1);
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "skin", nullptr, nullptr);
        if (window == nullptr)
        {
            std::fprintf(stderr, "no window\n");
            std::exit(1);
        }
        // GL calls act on the context current on this thread, so this has to come before the
        // binding is made and before a skin or atlas uploads its pages.
        glfwMakeContextCurrent(window);
        gl = std::make_unique<DesktopGL30>();
        // The three globals are plain pointers to the one binding that this struct owns, and
        // Zid::files points at a member, so a Scene has to stay in place for as long as GL or
        // files are used.
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::files = &files;
    }
};

// The window opens on the first call, so a run whose filter leaves out every benchmark here needs
// no display.
Scene& scene()
{
    static Scene s;
    return s;
}

void BM_LoadKitSkin(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
    {
        Skin skin(*s.files.internal(u"kit/kit.json"));
        // GL may queue the uploads and return early; waiting here puts their full cost inside the
        // timed span.
        s.gl->glFinish();
        state.PauseTiming();
        skin.dispose();
        // Waits out the deletions while the clock is stopped, so that they do not run on into the
        // next iteration's time.
        s.gl->glFinish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadKitSkin)->Unit(benchmark::kMillisecond);

void BM_LoadAtlasAndFontsDirectly(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
    {
        TextureAtlas atlas(*s.files.internal(u"kit/kit.atlas"));
        // One walk over the atlas finds both font regions by name. A name that is not there leaves
        // its pointer null, and that null goes on to the BitmapFont constructor.
        TextureRegion* regular = nullptr;
        TextureRegion* small = nullptr;
        for (TextureAtlas::AtlasRegion* region : atlas.getRegions())
        {
            if (region->name == u"kit-font")
            {
                regular = region;
            }
            else if (region->name == u"kit-font-small")
            {
                small = region;
            }
        }
        BitmapFont font(*s.files.internal(u"kit/kit-font.fnt"), regular, false);
        BitmapFont smallFont(*s.files.internal(u"kit/kit-font-small.fnt"), small, false);
        s.gl->glFinish();
        state.PauseTiming();
        // The fonts go before the atlas because their glyphs lie on regions of its pages.
        font.dispose();
        smallFont.dispose();
        atlas.dispose();
        s.gl->glFinish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAtlasAndFontsDirectly)->Unit(benchmark::kMillisecond);

// Every drawable of the kit and a few styles, as (type, name) pairs in a fixed order.
struct Lookups
{
    std::unique_ptr<Skin> skin;
    std::vector<std::pair<const Class*, std::u16string>> keys;
    // Outer key the type, inner key the name. The values are borrowed from `skin`, which has to
    // outlive their use. Types are matched by the address of their Class object.
    std::unordered_map<const Class*, std::unordered_map<std::u16string, const void*>> plain;

    Lookups()
    {
        // Calling scene() in here finishes the static Scene before the static Lookups, so at exit
        // the skin is destroyed while the GL binding still exists.
        Scene& s = scene();
        skin = std::make_unique<Skin>(*s.files.internal(u"kit/kit.json"));
        for (TextureAtlas::AtlasRegion* region : skin->getAtlas()->getRegions())
        {
            // The result is dropped: the call is made for its effect on the skin, before the loop
            // below asks for the same name under Drawable.
            skin->getDrawable(region->name);
            keys.emplace_back(&Class::of<Drawable>(), region->name);
        }
        for (const Class* type :
             {&Class::of<LabelStyle>(), &Class::of<ButtonStyle>(), &Class::of<TextButtonStyle>(),
              &Class::of<WindowStyle>(), &Class::of<ListStyle>(), &Class::of<ScrollPaneStyle>()})
        {
            keys.emplace_back(type, u"default");
        }
        keys.emplace_back(&Class::of<BitmapFont>(), u"default-font");
        keys.emplace_back(&Class::of<Color>(), u"text");
        for (const auto& [type, name] : keys)
        {
            // The map is filled with the skin's own answers, so both lookup benchmarks end at the
            // same pointers. A repeated region name would stay twice in `keys` but once here.
            plain[type][name] = skin->get(name, type).pointer().get();
        }
    }
};

Lookups& lookups()
{
    static Lookups l;
    return l;
}

void BM_SkinGet(benchmark::State& state)
{
    // Taken before the loop, so that loading the skin on the first call is not timed.
    Lookups& l = lookups();
    for (auto _ : state)
    {
        for (const auto& [type, name] : l.keys)
        {
            benchmark::DoNotOptimize(l.skin->get(name, type).pointer().get());
        }
    }
    // An item is one lookup, not one pass: 3 iterations over 40 keys count as 120. The map
    // benchmark counts the same way, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.keys.size()));
}
BENCHMARK(BM_SkinGet);

void BM_TwoLevelUnorderedMap(benchmark::State& state)
{
    Lookups& l = lookups();
    for (auto _ : state)
    {
        for (const auto& [type, name] : l.keys)
        {
            // Neither find is checked against end(): the Lookups constructor entered every pair of
            // `keys` into `plain`. A key added later without its entry would break this.
            benchmark::DoNotOptimize(l.plain.find(type)->second.find(name)->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.keys.size()));
}
BENCHMARK(BM_TwoLevelUnorderedMap);

} // namespace

BENCHMARK_MAIN();
