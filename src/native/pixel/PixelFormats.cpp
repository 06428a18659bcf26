#include "native/pixel/PixelFormats.hpp"

#include <cstring>

namespace zid::pixel
{
namespace
{

// The bit-depth expansion tables: T[i] = truncate(i / max * 255) in single precision.
struct ExpansionTables
{
    uint8_t t4[16];
    uint8_t t5[32];
    uint8_t t6[64];

    ExpansionTables() noexcept
    {
        for (int i = 0; i < 16; ++i)
        {
            t4[i] = static_cast<uint8_t>(static_cast<float>(i) / 15.0f * 255.0f);
        }
        for (int i = 0; i < 32; ++i)
        {
            t5[i] = static_cast<uint8_t>(static_cast<float>(i) / 31.0f * 255.0f);
        }
        for (int i = 0; i < 64; ++i)
        {
            t6[i] = static_cast<uint8_t>(static_cast<float>(i) / 63.0f * 255.0f);
        }
    }
};

// Built once, on first use; the function-local static makes the first build thread-safe.
const ExpansionTables& expansion() noexcept
{
    static const ExpansionTables tables;
    return tables;
}

// Luminance with the red product in single precision, the rest in double; only the low 8 bits
// count, so opaque white gives 254.
uint32_t luminance(uint32_t r, uint32_t g, uint32_t b) noexcept
{
    const double red = static_cast<double>(static_cast<float>(r) * 0.2126f);
    const double l = (static_cast<double>(g) * 0.7152 + red) + static_cast<double>(b) * 0.0722;
    return static_cast<uint32_t>(l) & 0xffu;
}

uint16_t load16(const uint8_t* p) noexcept
{
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store16(uint8_t* p, uint16_t v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

uint32_t readAlpha(const uint8_t* p) noexcept
{
    return 0xffffff00u | p[0];
}

uint32_t readLuminanceAlpha(const uint8_t* p) noexcept
{
    const uint32_t l = p[0];
    return l << 24 | l << 16 | l << 8 | p[1];
}

uint32_t readRgb888(const uint8_t* p) noexcept
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | 0xffu;
}

uint32_t readRgba8888(const uint8_t* p) noexcept
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint32_t readRgb565(const uint8_t* p) noexcept
{
    const ExpansionTables& t = expansion();
    const uint32_t v = load16(p);
    return uint32_t{t.t5[(v >> 11) & 0x1f]} << 24 | uint32_t{t.t6[(v >> 5) & 0x3f]} << 16 |
           uint32_t{t.t5[v & 0x1f]} << 8 | 0xffu;
}

uint32_t readRgba4444(const uint8_t* p) noexcept
{
    const ExpansionTables& t = expansion();
    const uint32_t v = load16(p);
    return uint32_t{t.t4[(v >> 12) & 0xf]} << 24 | uint32_t{t.t4[(v >> 8) & 0xf]} << 16 |
           uint32_t{t.t4[(v >> 4) & 0xf]} << 8 | t.t4[v & 0xf];
}

void writeAlpha(uint8_t* p, uint32_t c) noexcept
{
    p[0] = static_cast<uint8_t>(c);
}

void writeLuminanceAlpha(uint8_t* p, uint32_t c) noexcept
{
    p[0] = static_cast<uint8_t>(luminance(c >> 24, (c >> 16) & 0xff, (c >> 8) & 0xff));
    p[1] = static_cast<uint8_t>(c);
}

void writeRgb888(uint8_t* p, uint32_t c) noexcept
{
    p[0] = static_cast<uint8_t>(c >> 24);
    p[1] = static_cast<uint8_t>(c >> 16);
    p[2] = static_cast<uint8_t>(c >> 8);
}

void writeRgba8888(uint8_t* p, uint32_t c) noexcept
{
    p[0] = static_cast<uint8_t>(c >> 24);
    p[1] = static_cast<uint8_t>(c >> 16);
    p[2] = static_cast<uint8_t>(c >> 8);
    p[3] = static_cast<uint8_t>(c);
}

void writeRgb565(uint8_t* p, uint32_t c) noexcept
{
    const uint32_t r = (c >> 24) >> 3;
    const uint32_t g = ((c >> 16) & 0xff) >> 2;
    const uint32_t b = ((c >> 8) & 0xff) >> 3;
    store16(p, static_cast<uint16_t>(r << 11 | g << 5 | b));
}

void writeRgba4444(uint8_t* p, uint32_t c) noexcept
{
    const uint32_t r = (c >> 24) >> 4;
    const uint32_t g = ((c >> 16) & 0xff) >> 4;
    const uint32_t b = ((c >> 8) & 0xff) >> 4;
    const uint32_t a = (c & 0xff) >> 4;
    store16(p, static_cast<uint16_t>(r << 12 | g << 8 | b << 4 | a));
}

} // namespace

uint32_t bytesPerPixel(uint32_t format) noexcept
{
    switch (format)
    {
    case FORMAT_ALPHA:
        return 1;
    case FORMAT_LUMINANCE_ALPHA:
    case FORMAT_RGB565:
    case FORMAT_RGBA4444:
        return 2;
    case FORMAT_RGB888:
        return 3;
    case FORMAT_RGBA8888:
        return 4;
    default:
        return 0;
    }
}

ReadPixel pixelReader(uint32_t format) noexcept
{
    switch (format)
    {
    case FORMAT_ALPHA:
        return &readAlpha;
    case FORMAT_LUMINANCE_ALPHA:
        return &readLuminanceAlpha;
    case FORMAT_RGB888:
        return &readRgb888;
    case FORMAT_RGB565:
        return &readRgb565;
    case FORMAT_RGBA4444:
        return &readRgba4444;
    default:
        return &readRgba8888;
    }
}

WritePixel pixelWriter(uint32_t format) noexcept
{
    switch (format)
    {
    case FORMAT_ALPHA:
        return &writeAlpha;
    case FORMAT_LUMINANCE_ALPHA:
        return &writeLuminanceAlpha;
    case FORMAT_RGB888:
        return &writeRgb888;
    case FORMAT_RGB565:
        return &writeRgb565;
    case FORMAT_RGBA4444:
        return &writeRgba4444;
    default:
        return &writeRgba8888;
    }
}

uint32_t blendSourceOver(uint32_t src, uint32_t dst) noexcept
{
    const uint32_t sa = src & 0xff;
    if (sa == 0)
    {
        return dst;
    }
    const uint32_t sr = src >> 24;
    const uint32_t sg = (src >> 16) & 0xff;
    const uint32_t sb = (src >> 8) & 0xff;
    const uint32_t dr = dst >> 24;
    const uint32_t dg = (dst >> 16) & 0xff;
    const uint32_t db = (dst >> 8) & 0xff;
    uint32_t da = dst & 0xff;
    da -= (sa * da) / 255;
    const uint32_t a = sa + da;
    const uint32_t r = (dr * da + sr * sa) / a;
    const uint32_t g = (dg * da + sg * sa) / a;
    const uint32_t b = (db * da + sb * sa) / a;
    return r << 24 | g << 16 | b << 8 | a;
}

void fillOutRecord(int64_t* out, const Descriptor* d) noexcept
{
    out[0] = static_cast<int64_t>(reinterpret_cast<intptr_t>(d));
    out[1] = static_cast<int64_t>(d->width);
    out[2] = static_cast<int64_t>(d->height);
    out[3] = static_cast<int64_t>(d->format);
}

} // namespace zid::pixel
