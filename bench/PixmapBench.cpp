// Pixmap drawing throughput against memcpy of the same bytes, and PNG decoding through Pixmap
// against libpng, in one run. Throughput is reported as bytes of destination pixels per second.

#include "graphics/Pixmap.hpp"
#include "utils/NativeOps.hpp"

#include <cstdint>
#include <cstring>
#include <png.h>
#include <vector>

#include <benchmark/benchmark.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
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
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace
{

// Width and height of each case's destination image. The pattern formulas below divide by 2048,
// 4096 or 8192, which are whole numbers of rows only at this width, so they must change with it.
constexpr int SIDE = 1024;
// 1024 * 1024 * 4 = 4,194,304 bytes, the size of one RGBA8888 image. Every case reports this
// amount per iteration, whatever its real pixel format, so their rates compare directly. The
// product is 64-bit from its first factor on.
constexpr int64_t RGBA_BYTES = int64_t{SIDE} * SIDE * 4;

void bindOnce()
{
    // The comma expression runs the binding and yields true, and the static's initialisation makes
    // it happen once however many cases call this and however often the library reruns them.
    static const bool bound = (zid::NativeOps::bindStatic(), true);
    (void)bound;
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> src(static_cast<size_t>(RGBA_BYTES), 7);
    std::vector<uint8_t> dst(static_cast<size_t>(RGBA_BYTES));
    for (auto _ : state)
    {
        std::memcpy(dst.data(), src.data(), dst.size());
        // Together with the clobber below, this makes the copied bytes count as observed;
        // otherwise the compiler could drop a copy that nothing reads.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_Memcpy);

void BM_PixmapFill(benchmark::State& state)
{
    bindOnce();
    zid::Pixmap p(SIDE, SIDE, zid::Pixmap::Format::RGBA8888);
    p.setColor(0.2f, 0.4f, 0.6f, 0.8f);
    for (auto _ : state)
    {
        p.fill();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_PixmapFill);

void BM_PixmapBlendedRectangle(benchmark::State& state)
{
    bindOnce();
    zid::Pixmap p(SIDE, SIDE, zid::Pixmap::Format::RGBA8888);
    p.setColor(0, 0, 1, 1);
    p.fill();
    p.setColor(1, 0, 0, 0.5f);
    for (auto _ : state)
    {
        // The background is not restored, so each run blends over the result of the one before.
        // The pixels change from run to run but stay equal to one another, unlike in the varied
        // case below.
        p.fillRectangle(0, 0, SIDE, SIDE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_PixmapBlendedRectangle);

// The same over a background where neighbouring pixels differ, restored (untimed) before each run.
void BM_PixmapBlendedRectangleVaried(benchmark::State& state)
{
    bindOnce();
    zid::Pixmap p(SIDE, SIDE, zid::Pixmap::Format::RGBA8888);
    std::vector<uint8_t> background(static_cast<size_t>(RGBA_BYTES));
    for (size_t i = 0; i < background.size(); ++i)
    {
        // A row is 4096 bytes. The first bytes are 0, 37, 74, 111, and the next pixel starts at
        // 148. As 4096 * 37 is a multiple of 256, each row would repeat the first without the
        // second term; with it, row 1 starts at 1.
        background[i] = static_cast<uint8_t>(i * 37 + i / 4096);
    }
    p.setColor(1, 0, 0, 0.5f);
    for (auto _ : state)
    {
        // Without the restore, repeated blending would wear the background down towards the fill
        // colour and its variety would be lost. The pause keeps the copy out of the measured time.
        state.PauseTiming();
        std::memcpy(p.getPixels()->address(), background.data(), background.size());
        state.ResumeTiming();
        p.fillRectangle(0, 0, SIDE, SIDE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_PixmapBlendedRectangleVaried);

// RGBA8888 source into an RGB565 destination, blending off; bytes counted are the source's.
void BM_PixmapBlitToRgb565(benchmark::State& state)
{
    bindOnce();
    zid::Pixmap src(SIDE, SIDE, zid::Pixmap::Format::RGBA8888);
    src.setColor(0.3f, 0.5f, 0.7f, 1);
    src.fill();
    zid::Pixmap dst(SIDE, SIDE, zid::Pixmap::Format::RGB565);
    dst.setBlending(zid::Pixmap::Blending::None);
    for (auto _ : state)
    {
        dst.drawPixmap(src, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_PixmapBlitToRgb565);

// A half-transparent RGBA8888 image drawn with blending over a varied RGBA8888 background, which
// is restored (untimed) before each run.
void BM_PixmapBlendedDraw(benchmark::State& state)
{
    bindOnce();
    zid::Pixmap src(SIDE, SIDE, zid::Pixmap::Format::RGBA8888);
    auto* sp = static_cast<uint8_t*>(src.getPixels()->address());
    for (size_t i = 0; i < static_cast<size_t>(RGBA_BYTES); ++i)
    {
        // Every fourth byte is alpha and runs from 64 to 191: byte 3 gives 64, byte 7 gives 65,
        // byte 511 gives 191 and byte 515 is back at 64. No pixel is therefore fully transparent
        // or fully opaque, and each one needs a real blend. The colour bytes shift by one every
        // two rows.
        sp[i] = static_cast<uint8_t>(i % 4 == 3 ? 64 + (i / 4) % 128 : i * 13 + i / 8192);
    }
    zid::Pixmap dst(SIDE, SIDE, zid::Pixmap::Format::RGBA8888);
    std::vector<uint8_t> background(static_cast<size_t>(RGBA_BYTES));
    for (size_t i = 0; i < background.size(); ++i)
    {
        background[i] = static_cast<uint8_t>(i * 37 + i / 4096);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy(dst.getPixels()->address(), background.data(), background.size());
        state.ResumeTiming();
        dst.drawPixmap(src, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_PixmapBlendedDraw);

// An RGB565 image blitted into RGBA8888, blending off; bytes counted are the destination's.
void BM_PixmapBlitFromRgb565(benchmark::State& state)
{
    bindOnce();
    zid::Pixmap src(SIDE, SIDE, zid::Pixmap::Format::RGB565);
    auto* sp = static_cast<uint8_t*>(src.getPixels()->address());
    // Two bytes a pixel make 2048 a row, so the second term shifts the pattern by one on each row.
    // Any pair of bytes is a valid RGB565 pixel.
    for (size_t i = 0; i < static_cast<size_t>(SIDE) * SIDE * 2; ++i)
    {
        sp[i] = static_cast<uint8_t>(i * 29 + i / 2048);
    }
    zid::Pixmap dst(SIDE, SIDE, zid::Pixmap::Format::RGBA8888);
    dst.setBlending(zid::Pixmap::Blending::None);
    for (auto _ : state)
    {
        dst.drawPixmap(src, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_PixmapBlitFromRgb565);

// A 512 x 512 RGBA8888 image enlarged bilinearly onto a 1024 x 1024 RGB565 destination, with
// blending; bytes counted are the destination's at four bytes a pixel, as the other draws count.
void BM_PixmapScaledDrawToRgb565(benchmark::State& state)
{
    bindOnce();
    zid::Pixmap src(SIDE / 2, SIDE / 2, zid::Pixmap::Format::RGBA8888);
    auto* sp = static_cast<uint8_t*>(src.getPixels()->address());
    // A quarter of RGBA_BYTES is exactly 512 * 512 * 4, the whole of the smaller source.
    for (size_t i = 0; i < static_cast<size_t>(RGBA_BYTES / 4); ++i)
    {
        sp[i] = static_cast<uint8_t>(i % 4 == 3 ? 64 + (i / 4) % 128 : i * 13 + i / 4096);
    }
    zid::Pixmap dst(SIDE, SIDE, zid::Pixmap::Format::RGB565);
    dst.setColor(0.2f, 0.4f, 0.6f, 1);
    dst.fill();
    for (auto _ : state)
    {
        // The source rectangle comes first, then the destination one, twice as large each way. The
        // destination is filled only once, so later runs blend over earlier results.
        dst.drawPixmap(src, 0, 0, SIDE / 2, SIDE / 2, 0, 0, SIDE, SIDE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_PixmapScaledDrawToRgb565);

// Write callback for stb_image_write; `context` is the vector given to the encoder. It appends, so
// the output is complete whether it arrives in one piece or several.
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// A 1024 x 1024 RGBA PNG with gradients and some noise, so that it compresses like a real image.
const std::vector<uint8_t>& testPng()
{
    // Encoded on first use and then kept, so both decoders read identical bytes and neither times
    // the encoding.
    static const std::vector<uint8_t> png = []
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(RGBA_BYTES));
        uint32_t noise = 12345;
        for (int y = 0; y < SIDE; ++y)
        {
            for (int x = 0; x < SIDE; ++x)
            {
                // A linear congruential generator that relies on unsigned wrap-around. The fixed
                // seed gives the same image on every run.
                noise = noise * 1664525u + 1013904223u;
                uint8_t* p = pixels.data() + (static_cast<size_t>(y) * SIDE + static_cast<size_t>(x)) * 4;
                p[0] = static_cast<uint8_t>(x / 4);
                p[1] = static_cast<uint8_t>(y / 4);
                // The top three bits add 0 to 7, as the high bits of such a generator are its most
                // random. Near the bottom right corner the sum can pass 255 and wraps: 2046 / 8 +
                // 7 = 262 is stored as 6.
                p[2] = static_cast<uint8_t>((x + y) / 8 + (noise >> 29));
                p[3] = 255;
            }
        }
        std::vector<uint8_t> out;
        stbi_write_png_to_func(&appendBytes, &out, SIDE, SIDE, 4, pixels.data(), SIDE * 4);
        return out;
    }();
    return png;
}

void BM_DecodePngPixmap(benchmark::State& state)
{
    bindOnce();
    const std::vector<uint8_t>& png = testPng();
    for (auto _ : state)
    {
        zid::Pixmap p(png, 0, static_cast<int32_t>(png.size()));
        benchmark::DoNotOptimize(p.getPixels()->address());
        // Releasing the image is part of the timed work, and it has to follow the read of the
        // pixel address above.
        p.dispose();
    }
    // Counts decoded pixels, not the compressed input, as the libpng case does too.
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_DecodePngPixmap);

void BM_DecodePngLibpng(benchmark::State& state)
{
    const std::vector<uint8_t>& png = testPng();
    std::vector<uint8_t> pixels;
    for (auto _ : state)
    {
        png_image image;
        // libpng's simplified API requires a zeroed structure with its version set before reading
        // begins.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0)
        {
            state.SkipWithError("libpng could not read the image");
            return;
        }
        // Set between the two read calls: the first fills in the file's own format, and this one
        // asks for four 8-bit channels. PNG_IMAGE_SIZE below depends on it.
        image.format = PNG_FORMAT_RGBA;
        // A fresh block per image, as the pixmap decoder allocates one.
        pixels = std::vector<uint8_t>(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows. No background colour or colour map is
        // needed, since alpha is kept and the output is not palette-based.
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * RGBA_BYTES);
}
BENCHMARK(BM_DecodePngLibpng);

} // namespace

BENCHMARK_MAIN();
