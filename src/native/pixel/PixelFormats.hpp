#pragma once

// The pixmap descriptor of the native pixel library and the per-format pixel routines that every
// drawing operation picks once per call before its loops.
//
// Colours inside the library are 32-bit RGBA8888 values: red in bits 31-24, green 23-16, blue
// 15-8, alpha 7-0. Pixels are stored row by row from the top row, (y * width + x) * bytesPerPixel.

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zid::pixel
{

// Native format numbers.
inline constexpr uint32_t FORMAT_ALPHA = 1;
inline constexpr uint32_t FORMAT_LUMINANCE_ALPHA = 2;
inline constexpr uint32_t FORMAT_RGB888 = 3;
inline constexpr uint32_t FORMAT_RGBA8888 = 4;
inline constexpr uint32_t FORMAT_RGB565 = 5;
inline constexpr uint32_t FORMAT_RGBA4444 = 6;

// Largest pixel block a decoded image may need, checked before the decoder allocates anything.
inline constexpr uint64_t MAX_DECODED_BYTES = uint64_t{1} << 28;
// Largest pixel block of a blank pixmap: its byte count must fit a signed 32-bit buffer capacity.
inline constexpr uint64_t MAX_BLANK_BYTES = 0x7fffffff;

// One per pixmap; owned by the library, released with the pixels by pixmapFree.
struct Descriptor
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    // 0 = none, 1 = source-over.
    uint32_t blend = 1;
    // 1 = bilinear; the only scaling mode in use.
    uint32_t scale = 1;
    uint8_t* pixels = nullptr;
};

// 1 to 4 for the known formats, 0 for any other number.
constexpr uint32_t bytesPerPixel(uint32_t format) noexcept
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

using ReadPixel = uint32_t (*)(const uint8_t* pixel) noexcept;
using WritePixel = void (*)(uint8_t* pixel, uint32_t rgba) noexcept;

namespace detail
{

// The bit-depth expansion tables: T[i] = truncate(i / max * 255) in single precision.
struct ExpansionTables
{
    uint8_t t4[16];
    uint8_t t5[32];
    uint8_t t6[64];
};

constexpr ExpansionTables makeExpansionTables() noexcept
{
    ExpansionTables t{};
    for (int i = 0; i < 16; ++i)
    {
        t.t4[i] = static_cast<uint8_t>(static_cast<float>(i) / 15.0f * 255.0f);
    }
    for (int i = 0; i < 32; ++i)
    {
        t.t5[i] = static_cast<uint8_t>(static_cast<float>(i) / 31.0f * 255.0f);
    }
    for (int i = 0; i < 64; ++i)
    {
        t.t6[i] = static_cast<uint8_t>(static_cast<float>(i) / 63.0f * 255.0f);
    }
    return t;
}

inline constexpr ExpansionTables EXPANSION = makeExpansionTables();

// RECIPROCAL[a] = floor(2^40 / a) + 1 for a = 1..510, so that (x * RECIPROCAL[a]) >> 40 is x / a
// for every x below 2^17: the product overshoots x / a by less than x * a / 2^40 / a, and
// x * a < 2^26 keeps that below the 1 / a gap to the next integer.
inline constexpr std::array<uint64_t, 511> RECIPROCAL = []
{
    std::array<uint64_t, 511> table{};
    for (uint64_t a = 1; a < table.size(); ++a)
    {
        table[a] = (uint64_t{1} << 40) / a + 1;
    }
    return table;
}();

// Luminance with the red product in single precision, the rest in double; only the low 8 bits
// count, so opaque white gives 254.
inline uint32_t luminance(uint32_t r, uint32_t g, uint32_t b) noexcept
{
    const double red = static_cast<double>(static_cast<float>(r) * 0.2126f);
    const double l = (static_cast<double>(g) * 0.7152 + red) + static_cast<double>(b) * 0.0722;
    return static_cast<uint32_t>(l) & 0xffu;
}

inline uint16_t load16(const uint8_t* p) noexcept
{
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(uint8_t* p, uint16_t v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace detail

// Stored pixel of a format known at compile time -> RGBA8888. A number outside 1..6 reads as
// RGBA8888.
template <uint32_t Format> inline uint32_t readPixel(const uint8_t* p) noexcept
{
    const detail::ExpansionTables& t = detail::EXPANSION;
    if constexpr (Format == FORMAT_ALPHA)
    {
        return 0xffffff00u | p[0];
    }
    else if constexpr (Format == FORMAT_LUMINANCE_ALPHA)
    {
        const uint32_t l = p[0];
        return l << 24 | l << 16 | l << 8 | p[1];
    }
    else if constexpr (Format == FORMAT_RGB888)
    {
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | 0xffu;
    }
    else if constexpr (Format == FORMAT_RGB565)
    {
        const uint32_t v = detail::load16(p);
        return uint32_t{t.t5[(v >> 11) & 0x1f]} << 24 | uint32_t{t.t6[(v >> 5) & 0x3f]} << 16 |
               uint32_t{t.t5[v & 0x1f]} << 8 | 0xffu;
    }
    else if constexpr (Format == FORMAT_RGBA4444)
    {
        const uint32_t v = detail::load16(p);
        return uint32_t{t.t4[(v >> 12) & 0xf]} << 24 | uint32_t{t.t4[(v >> 8) & 0xf]} << 16 |
               uint32_t{t.t4[(v >> 4) & 0xf]} << 8 | t.t4[v & 0xf];
    }
    else
    {
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
}

// RGBA8888 -> stored pixel of a format known at compile time (RGBA8888 for a number outside 1..6).
template <uint32_t Format> inline void writePixel(uint8_t* p, uint32_t c) noexcept
{
    if constexpr (Format == FORMAT_ALPHA)
    {
        p[0] = static_cast<uint8_t>(c);
    }
    else if constexpr (Format == FORMAT_LUMINANCE_ALPHA)
    {
        p[0] = static_cast<uint8_t>(detail::luminance(c >> 24, (c >> 16) & 0xff, (c >> 8) & 0xff));
        p[1] = static_cast<uint8_t>(c);
    }
    else if constexpr (Format == FORMAT_RGB888)
    {
        p[0] = static_cast<uint8_t>(c >> 24);
        p[1] = static_cast<uint8_t>(c >> 16);
        p[2] = static_cast<uint8_t>(c >> 8);
    }
    else if constexpr (Format == FORMAT_RGB565)
    {
        const uint32_t r = (c >> 24) >> 3;
        const uint32_t g = ((c >> 16) & 0xff) >> 2;
        const uint32_t b = ((c >> 8) & 0xff) >> 3;
        detail::store16(p, static_cast<uint16_t>(r << 11 | g << 5 | b));
    }
    else if constexpr (Format == FORMAT_RGBA4444)
    {
        const uint32_t r = (c >> 24) >> 4;
        const uint32_t g = ((c >> 16) & 0xff) >> 4;
        const uint32_t b = ((c >> 8) & 0xff) >> 4;
        const uint32_t a = (c & 0xff) >> 4;
        detail::store16(p, static_cast<uint16_t>(r << 12 | g << 8 | b << 4 | a));
    }
    else
    {
        p[0] = static_cast<uint8_t>(c >> 24);
        p[1] = static_cast<uint8_t>(c >> 16);
        p[2] = static_cast<uint8_t>(c >> 8);
        p[3] = static_cast<uint8_t>(c);
    }
}

// Calls f(std::integral_constant<uint32_t, F>) for the format's number F, so that a loop picks its
// pixel routines once per call and the compiler can inline them; RGBA8888 for unknown numbers, as
// pixelReader and pixelWriter do.
template <typename Function> inline decltype(auto) withFormat(uint32_t format, Function&& f)
{
    switch (format)
    {
    case FORMAT_ALPHA:
        return f(std::integral_constant<uint32_t, FORMAT_ALPHA>{});
    case FORMAT_LUMINANCE_ALPHA:
        return f(std::integral_constant<uint32_t, FORMAT_LUMINANCE_ALPHA>{});
    case FORMAT_RGB888:
        return f(std::integral_constant<uint32_t, FORMAT_RGB888>{});
    case FORMAT_RGB565:
        return f(std::integral_constant<uint32_t, FORMAT_RGB565>{});
    case FORMAT_RGBA4444:
        return f(std::integral_constant<uint32_t, FORMAT_RGBA4444>{});
    default:
        return f(std::integral_constant<uint32_t, FORMAT_RGBA8888>{});
    }
}

// Stored pixel -> RGBA8888 and back; the format must be 1..6.
ReadPixel pixelReader(uint32_t format) noexcept;
WritePixel pixelWriter(uint32_t format) noexcept;

// Source-over of `src` onto `dst`, both RGBA8888, in integer arithmetic: every quotient truncated,
// the divisions by the alpha sum taken through RECIPROCAL (the same quotients, no divide).
inline uint32_t blendSourceOver(uint32_t src, uint32_t dst) noexcept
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
    const uint64_t reciprocal = detail::RECIPROCAL[a];
    const auto quotient = [reciprocal](uint32_t x) noexcept
    { return static_cast<uint32_t>((uint64_t{x} * reciprocal) >> 40); };
    const uint32_t r = quotient(dr * da + sr * sa);
    const uint32_t g = quotient(dg * da + sg * sa);
    const uint32_t b = quotient(db * da + sb * sa);
    return r << 24 | g << 16 | b << 8 | a;
}

// The descriptor behind an address from the out record.
inline Descriptor* descriptorAt(int64_t address) noexcept
{
    return reinterpret_cast<Descriptor*>(static_cast<intptr_t>(address));
}

// Fills the four-value out record: descriptor address, width, height, format.
void fillOutRecord(int64_t* out, const Descriptor* d) noexcept;

} // namespace zid::pixel
