// The game's start-up load of its pictures and fonts from the program's store (internal file
// handles, font files read by the bitmap-font reader, every picture and font page decoded into a
// pixmap), against decoding the same image bytes with stb_image from memory, in one run. The GL
// upload that follows is the same for both and is left out.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "utils/EmbeddedResources.hpp"
#include "utils/NativeOps.hpp"

#include <cstdint>
#include <string_view>

#include <benchmark/benchmark.h>

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wall"
#pragma clang diagnostic ignored "-Wextra"
#pragma clang diagnostic ignored "-Wpedantic"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace
{

constexpr const char16_t* PICTURES[] = {u"Arrow.png",     u"Button.bmp", u"Button2.png", u"cursor.png",
                                        u"MyLogo.png",    u"ex.png",     u"trophy.png",  u"UnknownUser.png",
                                        u"StallFont.png", u"score.png"};
constexpr std::string_view PICTURE_NAMES[] = {"Arrow.png",     "Button.bmp", "Button2.png", "cursor.png",
                                              "MyLogo.png",    "ex.png",     "trophy.png",  "UnknownUser.png",
                                              "StallFont.png", "score.png"};
constexpr const char16_t* FONTS[] = {u"StallFont.fnt", u"score.fnt"};

void BM_GameAssetsThroughTheEngine(benchmark::State& state)
{
    zid::NativeOps::bindStatic();
    for (auto _ : state)
    {
        for (const char16_t* font : FONTS)
        {
            zid::BitmapFont::BitmapFontData data(zid::DesktopFileHandle(font, zid::Files::FileType::Internal),
                                                 false);
            benchmark::DoNotOptimize(data.lineHeight);
        }
        for (const char16_t* picture : PICTURES)
        {
            zid::Pixmap pixmap(zid::DesktopFileHandle(picture, zid::Files::FileType::Internal));
            benchmark::DoNotOptimize(pixmap.getPixels().get());
            pixmap.dispose();
        }
    }
}
BENCHMARK(BM_GameAssetsThroughTheEngine)->Unit(benchmark::kMicrosecond);

// The share of the font files in the load above.
void BM_GameFontFilesOnly(benchmark::State& state)
{
    zid::NativeOps::bindStatic();
    for (auto _ : state)
    {
        for (const char16_t* font : FONTS)
        {
            zid::BitmapFont::BitmapFontData data(zid::DesktopFileHandle(font, zid::Files::FileType::Internal),
                                                 false);
            benchmark::DoNotOptimize(data.lineHeight);
        }
    }
}
BENCHMARK(BM_GameFontFilesOnly)->Unit(benchmark::kMicrosecond);

void BM_SameImagesWithStbImageFromMemory(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (std::string_view name : PICTURE_NAMES)
        {
            const auto bytes = zid::EmbeddedResources::find(name);
            int width = 0;
            int height = 0;
            int channels = 0;
            stbi_uc* pixels = stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &width,
                                                    &height, &channels, 0);
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        }
    }
}
BENCHMARK(BM_SameImagesWithStbImageFromMemory)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
