// Allocation, clearing, rectangles and copies of the native pixel library.
//
// Every coordinate computation runs in 64 bits, so no sum of two 32-bit arguments can wrap; width
// and height arguments are read as unsigned 32-bit values. Clipping keeps every access inside the
// pixel blocks of both pixmaps, whatever the arguments. Loops start at the first row or column that
// can be touched instead of stepping over skipped ones, so far-away coordinates cost nothing.

#include "native/ZidNative.h"
#include "native/pixel/PixelFormats.hpp"
#include "native/pixel/PixelRows.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

using namespace zid::pixel;

// What a drawing loop needs of its destination, chosen once per call.
struct Target
{
    Descriptor* d;
    uint32_t bpp;
    ReadPixel read;
    WritePixel write;

    explicit Target(Descriptor* descriptor) noexcept
        : d(descriptor), bpp(bytesPerPixel(descriptor->format)), read(pixelReader(descriptor->format)),
          write(pixelWriter(descriptor->format))
    {
    }

    uint8_t* at(int64_t x, int64_t y) const noexcept
    {
        return d->pixels + (static_cast<size_t>(y) * d->width + static_cast<size_t>(x)) * bpp;
    }
};

// Writes `count` copies of the `bpp`-byte pixel value at `pixel` from `p` on: the first copy,
// then block copies of what is already written, doubling each time.
void repeatPixel(uint8_t* p, const uint8_t* pixel, uint32_t bpp, size_t count) noexcept
{
    if (count == 0)
    {
        return;
    }
    std::memcpy(p, pixel, bpp);
    const size_t total = count * bpp;
    size_t done = bpp;
    while (done < total)
    {
        const size_t step = std::min(done, total - done);
        std::memcpy(p + done, p, step);
        done += step;
    }
}

// Blends `color` over `count` pixels of one format from `p` on. Runs of equal destination pixels
// (a filled background) blend once per run.
template <uint32_t Format> void blendRun(uint8_t* p, size_t count, uint32_t color) noexcept
{
    constexpr uint32_t bpp = bytesPerPixel(Format);
    if constexpr (Format == FORMAT_RGBA8888)
    {
        const size_t done = detail::rowLoops().blendColor(p, count, color);
        p += done * bpp;
        count -= done;
        if (count == 0)
        {
            return;
        }
    }
    uint32_t lastBelow = readPixel<Format>(p);
    uint32_t lastBlended = blendSourceOver(color, lastBelow);
    for (size_t i = 0; i < count; ++i, p += bpp)
    {
        const uint32_t below = readPixel<Format>(p);
        if (below != lastBelow)
        {
            lastBelow = below;
            lastBlended = blendSourceOver(color, below);
        }
        writePixel<Format>(p, lastBlended);
    }
}

void horizontalSpan(const Target& t, int64_t x1, int64_t x2, int64_t y, uint32_t color) noexcept
{
    const int64_t width = t.d->width;
    if (y < 0 || y >= static_cast<int64_t>(t.d->height))
    {
        return;
    }
    if (x1 > x2)
    {
        std::swap(x1, x2);
    }
    if (x1 >= width || x2 < 0)
    {
        return;
    }
    x1 = std::max<int64_t>(x1, 0);
    x2 = std::min<int64_t>(x2, width - 1);
    uint8_t* p = t.at(x1, y);
    if (t.d->blend != 0)
    {
        withFormat(t.d->format, [&](auto format)
                   { blendRun<decltype(format)::value>(p, static_cast<size_t>(x2 - x1 + 1), color); });
        return;
    }
    uint8_t converted[4];
    t.write(converted, color);
    repeatPixel(p, converted, t.bpp, static_cast<size_t>(x2 - x1 + 1));
}

void verticalSpan(const Target& t, int64_t y1, int64_t y2, int64_t x, uint32_t color) noexcept
{
    const int64_t height = t.d->height;
    if (x < 0 || x >= static_cast<int64_t>(t.d->width))
    {
        return;
    }
    if (y1 > y2)
    {
        std::swap(y1, y2);
    }
    if (y1 >= height || y2 < 0)
    {
        return;
    }
    y1 = std::max<int64_t>(y1, 0);
    y2 = std::min<int64_t>(y2, height - 1);
    const size_t stride = static_cast<size_t>(t.d->width) * t.bpp;
    uint8_t* p = t.at(x, y1);
    if (t.d->blend != 0)
    {
        withFormat(t.d->format,
                   [&](auto format)
                   {
                       constexpr uint32_t Format = decltype(format)::value;
                       for (int64_t y = y1; y <= y2; ++y, p += stride)
                       {
                           writePixel<Format>(p, blendSourceOver(color, readPixel<Format>(p)));
                       }
                   });
        return;
    }
    uint8_t converted[4];
    t.write(converted, color);
    for (int64_t y = y1; y <= y2; ++y, p += stride)
    {
        std::memcpy(p, converted, t.bpp);
    }
}

// Truncation toward zero that saturates instead of overflowing (float to int is undefined
// behaviour out of range).
int64_t truncateToLong(float v) noexcept
{
    if (!(v == v))
    {
        return 0;
    }
    if (v >= 9.2e18f)
    {
        return INT64_MAX;
    }
    if (v <= -9.2e18f)
    {
        return INT64_MIN;
    }
    return static_cast<int64_t>(v);
}

uint32_t channel(float v) noexcept
{
    return static_cast<uint32_t>(truncateToLong(v)) & 0xffu;
}

// One row of an unscaled copy between two formats, pixel by pixel from the left, so that a copy
// within one pixmap onto a later part of the same row repeats pixels as it always has. Without
// blending, formats whose pixels read back byte for byte onto themselves (alpha, RGB888,
// RGBA8888) copy the bytes as they are wherever that gives the same row.
template <uint32_t From, uint32_t To, bool Blend>
void copyRow(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    constexpr uint32_t sbpp = bytesPerPixel(From);
    constexpr uint32_t dbpp = bytesPerPixel(To);
    if constexpr (!Blend && From == To &&
                  (From == FORMAT_ALPHA || From == FORMAT_RGB888 || From == FORMAT_RGBA8888))
    {
        const size_t bytes = count * sbpp;
        const auto from = reinterpret_cast<uintptr_t>(sp);
        const auto to = reinterpret_cast<uintptr_t>(dp);
        if (to <= from || to >= from + bytes)
        {
            std::memmove(dp, sp, bytes);
            return;
        }
    }
    // Whole vectors of pixels first; the loop below does the rest.
    size_t done = 0;
    if constexpr (Blend && From == FORMAT_RGBA8888 && To == FORMAT_RGBA8888)
    {
        done = detail::rowLoops().blendPixels(sp, dp, count);
    }
    else if constexpr (!Blend && From == FORMAT_RGBA8888 && To == FORMAT_RGB565)
    {
        done = detail::rowLoops().toRgb565(sp, dp, count);
    }
    else if constexpr (!Blend && From == FORMAT_RGB565 && To == FORMAT_RGBA8888)
    {
        done = detail::rowLoops().fromRgb565(sp, dp, count);
    }
    else if constexpr (Blend && From == FORMAT_RGBA8888 && To == FORMAT_RGB565)
    {
        done = detail::rowLoops().blendOntoRgb565(sp, dp, count);
    }
    sp += done * sbpp;
    dp += done * dbpp;
    count -= done;
    for (size_t c = 0; c < count; ++c, sp += sbpp, dp += dbpp)
    {
        const uint32_t color = readPixel<From>(sp);
        writePixel<To>(dp, Blend ? blendSourceOver(color, readPixel<To>(dp)) : color);
    }
}

void copyUnscaled(const Descriptor* s, const Target& t, int64_t srcX, int64_t srcY, int64_t width,
                  int64_t height, int64_t dstX, int64_t dstY) noexcept
{
    const uint32_t sbpp = bytesPerPixel(s->format);
    // Rows and columns k with source and destination inside both pixmaps: skipped below 0, ended at
    // the first one past the far edge.
    const int64_t rowFirst = std::max<int64_t>({0, -srcY, -dstY});
    const int64_t rowEnd = std::min<int64_t>(
        {height, static_cast<int64_t>(s->height) - srcY, static_cast<int64_t>(t.d->height) - dstY});
    const int64_t colFirst = std::max<int64_t>({0, -srcX, -dstX});
    const int64_t colEnd = std::min<int64_t>(
        {width, static_cast<int64_t>(s->width) - srcX, static_cast<int64_t>(t.d->width) - dstX});
    if (rowFirst >= rowEnd || colFirst >= colEnd)
    {
        return;
    }
    const bool blend = t.d->blend != 0;
    const auto count = static_cast<size_t>(colEnd - colFirst);
    // One row loop per pair of formats and blending, chosen here once for the whole copy.
    withFormat(s->format,
               [&](auto from)
               {
                   withFormat(t.d->format,
                              [&](auto to)
                              {
                                  constexpr uint32_t From = decltype(from)::value;
                                  constexpr uint32_t To = decltype(to)::value;
                                  const auto rows =
                                      blend ? &copyRow<From, To, true> : &copyRow<From, To, false>;
                                  for (int64_t k = rowFirst; k < rowEnd; ++k)
                                  {
                                      const uint8_t* sp =
                                          s->pixels + (static_cast<size_t>(srcY + k) * s->width +
                                                       static_cast<size_t>(srcX + colFirst)) *
                                                          sbpp;
                                      rows(sp, t.at(dstX + colFirst, dstY + k), count);
                                  }
                              });
               });
}

// The scaled copy for one pair of formats, chosen by copyBilinear once per call.
template <uint32_t From, uint32_t To>
void copyBilinearAs(const Descriptor* s, const Target& t, int64_t srcX, int64_t srcY, int64_t srcWidth,
                    int64_t srcHeight, int64_t dstX, int64_t dstY, int64_t dstWidth,
                    int64_t dstHeight) noexcept
{
    constexpr uint32_t sbpp = bytesPerPixel(From);
    const int64_t sw = s->width;
    const int64_t sh = s->height;
    const int64_t dw = t.d->width;
    const int64_t dh = t.d->height;
    const float xRatio = static_cast<float>(srcWidth - 1) / static_cast<float>(dstWidth);
    const float yRatio = static_cast<float>(srcHeight - 1) / static_cast<float>(dstHeight);
    const bool blend = t.d->blend != 0;
    auto sample = [&](int64_t x, int64_t y) noexcept {
        return readPixel<From>(s->pixels +
                               (static_cast<size_t>(y) * s->width + static_cast<size_t>(x)) * sbpp);
    };
    // Destination rows and columns above or left of 0 are skipped anyway: start past them.
    for (int64_t i = std::max<int64_t>(0, -dstY); i < dstHeight; ++i)
    {
        const float fy = static_cast<float>(i) * yRatio;
        const int64_t sy = truncateToLong(fy) + srcY;
        const int64_t dy = dstY + i;
        const float yDiff = (fy + static_cast<float>(srcY)) - static_cast<float>(sy);
        if (sy < 0)
        {
            continue;
        }
        if (sy >= sh || dy >= dh)
        {
            return;
        }
        // Neighbours come from the source rectangle and never from outside the source pixmap.
        const bool hasBelow = sy + 1 < srcHeight && sy + 1 < sh;
        for (int64_t j = std::max<int64_t>(0, -dstX); j < dstWidth; ++j)
        {
            const float fx = static_cast<float>(j) * xRatio;
            const int64_t sx = truncateToLong(fx) + srcX;
            const int64_t dx = dstX + j;
            const float xDiff = (fx + static_cast<float>(srcX)) - static_cast<float>(sx);
            if (sx < 0)
            {
                continue;
            }
            if (sx >= sw || dx >= dw)
            {
                break;
            }
            const bool hasRight = sx + 1 < srcWidth && sx + 1 < sw;
            const uint32_t c1 = sample(sx, sy);
            const uint32_t c2 = hasRight ? sample(sx + 1, sy) : c1;
            const uint32_t c3 = hasBelow ? sample(sx, sy + 1) : c1;
            const uint32_t c4 = hasRight && hasBelow ? sample(sx + 1, sy + 1) : c1;
            const float ta = (1 - xDiff) * (1 - yDiff);
            const float tb = xDiff * (1 - yDiff);
            const float tc = (1 - xDiff) * yDiff;
            const float td = xDiff * yDiff;
            uint32_t color = 0;
            for (int shift = 24; shift >= 0; shift -= 8)
            {
                const float v = static_cast<float>((c1 >> shift) & 0xff) * ta +
                                static_cast<float>((c2 >> shift) & 0xff) * tb +
                                static_cast<float>((c3 >> shift) & 0xff) * tc +
                                static_cast<float>((c4 >> shift) & 0xff) * td;
                color |= channel(v) << shift;
            }
            uint8_t* dp = t.at(dx, dy);
            writePixel<To>(dp, blend ? blendSourceOver(color, readPixel<To>(dp)) : color);
        }
    }
}

void copyBilinear(const Descriptor* s, const Target& t, int64_t srcX, int64_t srcY, int64_t srcWidth,
                  int64_t srcHeight, int64_t dstX, int64_t dstY, int64_t dstWidth, int64_t dstHeight) noexcept
{
    if (dstWidth == 0 || dstHeight == 0)
    {
        return;
    }
    withFormat(s->format,
               [&](auto from)
               {
                   withFormat(t.d->format,
                              [&](auto to)
                              {
                                  copyBilinearAs<decltype(from)::value, decltype(to)::value>(
                                      s, t, srcX, srcY, srcWidth, srcHeight, dstX, dstY, dstWidth, dstHeight);
                              });
               });
}

} // namespace

extern "C"
{

    ZID_NATIVE_API void* zid_pixmapNew(int64_t* nativeData, int32_t width, int32_t height, int32_t format)
    {
        const uint32_t bpp = format > 0 ? bytesPerPixel(static_cast<uint32_t>(format)) : 0;
        if (nativeData == nullptr || width < 0 || height < 0 || bpp == 0)
        {
            return nullptr;
        }
        const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bpp;
        if (size > MAX_BLANK_BYTES)
        {
            return nullptr;
        }
        auto* d = static_cast<Descriptor*>(std::malloc(sizeof(Descriptor)));
        if (d == nullptr)
        {
            return nullptr;
        }
        // One byte at least, so that null always means failure, also for an empty pixmap.
        auto* pixels = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
        if (pixels == nullptr)
        {
            std::free(d);
            return nullptr;
        }
        *d = Descriptor{static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height),
                        static_cast<uint32_t>(format),
                        1,
                        1,
                        pixels};
        fillOutRecord(nativeData, d);
        return pixels;
    }

    ZID_NATIVE_API void zid_pixmapFree(int64_t pixmap)
    {
        Descriptor* d = descriptorAt(pixmap);
        if (d == nullptr)
        {
            return;
        }
        std::free(d->pixels);
        std::free(d);
    }

    ZID_NATIVE_API void zid_pixmapSetBlend(int64_t pixmap, int32_t blend)
    {
        descriptorAt(pixmap)->blend = static_cast<uint32_t>(blend);
    }

    ZID_NATIVE_API void zid_pixmapClear(int64_t pixmap, int32_t color)
    {
        const Target t(descriptorAt(pixmap));
        const size_t count = static_cast<size_t>(t.d->width) * t.d->height;
        if (count == 0)
        {
            return;
        }
        uint8_t converted[4];
        t.write(converted, static_cast<uint32_t>(color));
        repeatPixel(t.d->pixels, converted, t.bpp, count);
    }

    ZID_NATIVE_API void zid_pixmapDrawRect(int64_t pixmap, int32_t x, int32_t y, int32_t width,
                                           int32_t height, int32_t color)
    {
        const int64_t w = static_cast<uint32_t>(width);
        const int64_t h = static_cast<uint32_t>(height);
        // An empty outline draws nothing (the spans would otherwise run backwards over x - 1).
        if (w == 0 || h == 0)
        {
            return;
        }
        const Target t(descriptorAt(pixmap));
        const auto c = static_cast<uint32_t>(color);
        horizontalSpan(t, x, x + w - 1, y, c);
        horizontalSpan(t, x, x + w - 1, y + h - 1, c);
        verticalSpan(t, y, y + h - 1, x, c);
        verticalSpan(t, y, y + h - 1, x + w - 1, c);
    }

    ZID_NATIVE_API void zid_pixmapFillRect(int64_t pixmap, int32_t x, int32_t y, int32_t width,
                                           int32_t height, int32_t color)
    {
        const Target t(descriptorAt(pixmap));
        const int64_t w = static_cast<uint32_t>(width);
        const int64_t h = static_cast<uint32_t>(height);
        int64_t x1 = x;
        int64_t y1 = y;
        int64_t x2 = x1 + w - 1;
        int64_t y2 = y1 + h - 1;
        if (w == 0 || h == 0 || x1 >= t.d->width || y1 >= t.d->height || x2 < 0 || y2 < 0)
        {
            return;
        }
        x1 = std::max<int64_t>(x1, 0);
        y1 = std::max<int64_t>(y1, 0);
        x2 = std::min<int64_t>(x2, t.d->width - 1);
        y2 = std::min<int64_t>(y2, t.d->height - 1);
        for (int64_t row = y1; row <= y2; ++row)
        {
            horizontalSpan(t, x1, x2, row, static_cast<uint32_t>(color));
        }
    }

    ZID_NATIVE_API void zid_pixmapDrawPixmap(int64_t src, int64_t dst, int32_t srcX, int32_t srcY,
                                             int32_t srcWidth, int32_t srcHeight, int32_t dstX, int32_t dstY,
                                             int32_t dstWidth, int32_t dstHeight)
    {
        const Descriptor* s = descriptorAt(src);
        const Target t(descriptorAt(dst));
        const int64_t sw = static_cast<uint32_t>(srcWidth);
        const int64_t sh = static_cast<uint32_t>(srcHeight);
        const int64_t dw = static_cast<uint32_t>(dstWidth);
        const int64_t dh = static_cast<uint32_t>(dstHeight);
        if (sw == dw && sh == dh)
        {
            copyUnscaled(s, t, srcX, srcY, sw, sh, dstX, dstY);
        }
        else
        {
            copyBilinear(s, t, srcX, srcY, sw, sh, dstX, dstY, dw, dh);
        }
    }

} // extern "C"
