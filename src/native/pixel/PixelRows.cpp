#include "native/pixel/PixelRows.hpp"

#include "native/pixel/PixelFormats.hpp"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The AVX2 loops are compiled for AVX2 through a function attribute, so GCC or clang only.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define ZID_PIXEL_AVX2 1
#define ZID_AVX2 __attribute__((target("avx2")))
#define ZID_AVX512 __attribute__((target("avx512f,avx512bw")))
#define ZID_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

namespace zid::pixel::detail
{
namespace
{

#if defined(__SSE2__)
// The RGBA8888 colour as one 32-bit load of its stored bytes reads it (red in the low byte).
uint32_t memoryOrder(uint32_t rgba) noexcept
{
    uint8_t bytes[4];
    writePixel<FORMAT_RGBA8888>(bytes, rgba);
    uint32_t v = 0;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

namespace sse2
{

// Four pixels a vector, 32-bit lane k pixel k as it lies in memory, 16-bit lanes 2k and 2k + 1
// its two pairs.

// (t * 0x8081) >> 23 is t / 255 for every t below 2^16.
inline void alphaSums(__m128i sa, __m128i da, __m128i& kept, __m128i& sum) noexcept
{
    const __m128i t = _mm_mullo_epi16(sa, da);
    const __m128i dropped =
        _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
    kept = _mm_sub_epi16(da, dropped);
    sum = _mm_add_epi16(sa, kept);
}

// floor(65535 / sum) in both halves of each pixel, from the sum in the low half; a sum of 0
// (nothing to divide, the blend keeps the destination) is taken as 1. The float quotient is
// correctly rounded and lies at least 1 / 255 from the next integer unless it is one, so
// truncating it gives the floor.
inline __m128i reciprocals(__m128i sum) noexcept
{
    const __m128i divisor = _mm_max_epi16(_mm_and_si128(sum, _mm_set1_epi32(0xffff)), _mm_set1_epi32(1));
    const __m128i r = _mm_cvttps_epi32(_mm_div_ps(_mm_set1_ps(65535.0f), _mm_cvtepi32_ps(divisor)));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, 0xa0), 0xa0);
}

inline __m128i quotients(__m128i x, __m128i sum, __m128i reciprocal) noexcept
{
    const __m128i q = _mm_mulhi_epu16(x, reciprocal);
    const __m128i rest = _mm_sub_epi16(x, _mm_mullo_epi16(q, sum));
    // rest < 2 * sum; one more where it is sum or more.
    return _mm_sub_epi16(q, _mm_cmpgt_epi16(rest, _mm_sub_epi16(sum, _mm_set1_epi16(1))));
}

// The pixel's alpha (the high half of its green/alpha pair) in both halves.
inline __m128i alphaPairs(__m128i ga) noexcept
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(ga, 0xf5), 0xf5);
}

inline __m128i blend(__m128i src, __m128i dst) noexcept
{
    const __m128i low = _mm_set1_epi16(0xff);
    const __m128i rbSource = _mm_and_si128(src, low);
    const __m128i gaSource = _mm_srli_epi16(src, 8);
    const __m128i rbBelow = _mm_and_si128(dst, low);
    const __m128i gaBelow = _mm_srli_epi16(dst, 8);
    const __m128i sa = alphaPairs(gaSource);
    __m128i kept;
    __m128i sum;
    alphaSums(sa, alphaPairs(gaBelow), kept, sum);
    const __m128i reciprocal = reciprocals(sum);
    const __m128i rb = quotients(_mm_add_epi16(_mm_mullo_epi16(rbBelow, kept), _mm_mullo_epi16(rbSource, sa)),
                                 sum, reciprocal);
    const __m128i ga = quotients(_mm_add_epi16(_mm_mullo_epi16(gaBelow, kept), _mm_mullo_epi16(gaSource, sa)),
                                 sum, reciprocal);
    // The alpha half's quotient gives way to the sum itself.
    const __m128i high = _mm_set1_epi32(static_cast<int>(0xffff0000u));
    const __m128i green = _mm_or_si128(_mm_andnot_si128(high, ga), _mm_and_si128(high, sum));
    const __m128i blended = _mm_or_si128(rb, _mm_slli_epi16(green, 8));
    // A transparent source leaves the destination as it is (and its alpha sum may be 0).
    const __m128i clear = _mm_cmpeq_epi16(sa, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, blended));
}

inline __m128i load(const uint8_t* p) noexcept
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store(uint8_t* p, __m128i v) noexcept
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

size_t blendColor(uint8_t* p, size_t count, uint32_t color) noexcept
{
    if (count < 4)
    {
        return 0;
    }
    const __m128i source = _mm_set1_epi32(static_cast<int>(memoryOrder(color)));
    __m128i lastBelow = load(p);
    __m128i lastBlended = blend(source, lastBelow);
    size_t done = 0;
    for (; count - done >= 4; done += 4, p += 16)
    {
        const __m128i below = load(p);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(below, lastBelow)) != 0xffff)
        {
            lastBelow = below;
            lastBlended = blend(source, below);
        }
        store(p, lastBlended);
    }
    return done;
}

size_t blendPixels(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    if (dp > sp && dp < sp + 16)
    {
        return 0;
    }
    size_t done = 0;
    for (; count - done >= 4; done += 4, sp += 16, dp += 16)
    {
        store(dp, blend(load(sp), load(dp)));
    }
    return done;
}

// Four pixels' RGB565 values, each in the low half of its 32-bit lane.
inline __m128i packedRgb565(__m128i p) noexcept
{
    const __m128i red = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xf8)), 8);
    const __m128i green = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07e0));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(p, 19), _mm_set1_epi32(0x001f));
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}

size_t toRgb565(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    size_t done = 0;
    for (; count - done >= 8; done += 8, sp += 32, dp += 16)
    {
        // packs_epi32 saturates signed values: the 16-bit values go in sign-extended.
        const __m128i a = _mm_srai_epi32(_mm_slli_epi32(packedRgb565(load(sp)), 16), 16);
        const __m128i b = _mm_srai_epi32(_mm_slli_epi32(packedRgb565(load(sp + 16)), 16), 16);
        store(dp, _mm_packs_epi32(a, b));
    }
    return done;
}

// Eight RGB565 values expanded as the tables t5 and t6 expand them, floor(v * 255 / 31) and
// floor(v * 255 / 63), through multiply-highs: ((v << 9) * 1053) >> 16 and ((v << 5) * 8290) >> 16
// are those quotients for every 5- and 6-bit v. Returns red | green << 8 and blue | 255 << 8.
inline void expandRgb565(__m128i v, __m128i& redGreen, __m128i& blueAlpha) noexcept
{
    const __m128i five = _mm_set1_epi16(1053);
    const __m128i fields = _mm_set1_epi16(0x3e00);
    const __m128i red = _mm_mulhi_epu16(_mm_and_si128(_mm_srli_epi16(v, 2), fields), five);
    const __m128i blue = _mm_mulhi_epu16(_mm_and_si128(_mm_slli_epi16(v, 9), fields), five);
    const __m128i green = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi16(0x07e0)), _mm_set1_epi16(8290));
    redGreen = _mm_or_si128(red, _mm_slli_epi16(green, 8));
    blueAlpha = _mm_or_si128(blue, _mm_set1_epi16(static_cast<int16_t>(0xff00)));
}

size_t fromRgb565(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    size_t done = 0;
    for (; count - done >= 8; done += 8, sp += 16, dp += 32)
    {
        __m128i redGreen;
        __m128i blueAlpha;
        expandRgb565(load(sp), redGreen, blueAlpha);
        store(dp, _mm_unpacklo_epi16(redGreen, blueAlpha));
        store(dp + 16, _mm_unpackhi_epi16(redGreen, blueAlpha));
    }
    return done;
}

// Expanded (alpha 255), blended, packed back: the scalar loop's read, blend and write.
size_t blendOntoRgb565(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    size_t done = 0;
    for (; count - done >= 8; done += 8, sp += 32, dp += 16)
    {
        __m128i redGreen;
        __m128i blueAlpha;
        expandRgb565(load(dp), redGreen, blueAlpha);
        const __m128i a = blend(load(sp), _mm_unpacklo_epi16(redGreen, blueAlpha));
        const __m128i b = blend(load(sp + 16), _mm_unpackhi_epi16(redGreen, blueAlpha));
        store(dp, _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(packedRgb565(a), 16), 16),
                                  _mm_srai_epi32(_mm_slli_epi32(packedRgb565(b), 16), 16)));
    }
    return done;
}

void alphaSumsRow(const uint16_t* sa, const uint16_t* da, uint16_t* kept, uint16_t* sum,
                  size_t count) noexcept
{
    for (size_t i = 0; i + 8 <= count; i += 8)
    {
        __m128i k;
        __m128i s;
        alphaSums(load(reinterpret_cast<const uint8_t*>(sa + i)),
                  load(reinterpret_cast<const uint8_t*>(da + i)), k, s);
        store(reinterpret_cast<uint8_t*>(kept + i), k);
        store(reinterpret_cast<uint8_t*>(sum + i), s);
    }
}

void quotientsRow(const uint16_t* x, const uint16_t* sum, uint16_t* q, size_t count) noexcept
{
    for (size_t i = 0; i + 8 <= count; i += 8)
    {
        const __m128i s = load(reinterpret_cast<const uint8_t*>(sum + i));
        store(reinterpret_cast<uint8_t*>(q + i),
              quotients(load(reinterpret_cast<const uint8_t*>(x + i)), s, reciprocals(s)));
    }
}

} // namespace sse2

constexpr RowLoops SSE2_LOOPS{"SSE2",
                              &sse2::blendColor,
                              &sse2::blendPixels,
                              &sse2::toRgb565,
                              &sse2::fromRgb565,
                              &sse2::blendOntoRgb565,
                              &sse2::alphaSumsRow,
                              &sse2::quotientsRow};
#endif

#if defined(ZID_PIXEL_AVX2)
namespace avx2
{

// The SSE2 loops' method, eight pixels a vector. Shuffles, packs and unpacks work within each
// 128-bit half.

ZID_AVX2 inline void alphaSums(__m256i sa, __m256i da, __m256i& kept, __m256i& sum) noexcept
{
    const __m256i t = _mm256_mullo_epi16(sa, da);
    const __m256i dropped =
        _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<int16_t>(0x8081))), 7);
    kept = _mm256_sub_epi16(da, dropped);
    sum = _mm256_add_epi16(sa, kept);
}

ZID_AVX2 inline __m256i reciprocals(__m256i sum) noexcept
{
    const __m256i divisor =
        _mm256_max_epi16(_mm256_and_si256(sum, _mm256_set1_epi32(0xffff)), _mm256_set1_epi32(1));
    const __m256i r =
        _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(65535.0f), _mm256_cvtepi32_ps(divisor)));
    const __m256i lowHalf = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1,
                                             4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    return _mm256_shuffle_epi8(r, lowHalf);
}

ZID_AVX2 inline __m256i quotients(__m256i x, __m256i sum, __m256i reciprocal) noexcept
{
    const __m256i q = _mm256_mulhi_epu16(x, reciprocal);
    const __m256i rest = _mm256_sub_epi16(x, _mm256_mullo_epi16(q, sum));
    return _mm256_sub_epi16(q, _mm256_cmpgt_epi16(rest, _mm256_sub_epi16(sum, _mm256_set1_epi16(1))));
}

// The pixel's alpha byte in both halves of its lane.
ZID_AVX2 inline __m256i alphaPairs(__m256i p) noexcept
{
    const __m256i alpha = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1,
                                           3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(p, alpha);
}

ZID_AVX2 inline __m256i blend(__m256i src, __m256i dst) noexcept
{
    const __m256i low = _mm256_set1_epi16(0xff);
    const __m256i rbSource = _mm256_and_si256(src, low);
    const __m256i gaSource = _mm256_srli_epi16(src, 8);
    const __m256i rbBelow = _mm256_and_si256(dst, low);
    const __m256i gaBelow = _mm256_srli_epi16(dst, 8);
    const __m256i sa = alphaPairs(src);
    __m256i kept;
    __m256i sum;
    alphaSums(sa, alphaPairs(dst), kept, sum);
    const __m256i reciprocal = reciprocals(sum);
    const __m256i rb =
        quotients(_mm256_add_epi16(_mm256_mullo_epi16(rbBelow, kept), _mm256_mullo_epi16(rbSource, sa)), sum,
                  reciprocal);
    const __m256i ga =
        quotients(_mm256_add_epi16(_mm256_mullo_epi16(gaBelow, kept), _mm256_mullo_epi16(gaSource, sa)), sum,
                  reciprocal);
    const __m256i green = _mm256_blend_epi16(ga, sum, 0xaa);
    const __m256i blended = _mm256_or_si256(rb, _mm256_slli_epi16(green, 8));
    const __m256i clear = _mm256_cmpeq_epi16(sa, _mm256_setzero_si256());
    return _mm256_blendv_epi8(blended, dst, clear);
}

ZID_AVX2 inline __m256i load(const uint8_t* p) noexcept
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZID_AVX2 inline void store(uint8_t* p, __m256i v) noexcept
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

ZID_AVX2 size_t blendColor(uint8_t* p, size_t count, uint32_t color) noexcept
{
    if (count < 8)
    {
        return 0;
    }
    const __m256i source = _mm256_set1_epi32(static_cast<int>(memoryOrder(color)));
    __m256i lastBelow = load(p);
    __m256i lastBlended = blend(source, lastBelow);
    size_t done = 0;
    for (; count - done >= 8; done += 8, p += 32)
    {
        const __m256i below = load(p);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(below, lastBelow)) != -1)
        {
            lastBelow = below;
            lastBlended = blend(source, below);
        }
        store(p, lastBlended);
    }
    return done;
}

ZID_AVX2 size_t blendPixels(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    if (dp > sp && dp < sp + 32)
    {
        return 0;
    }
    size_t done = 0;
    for (; count - done >= 8; done += 8, sp += 32, dp += 32)
    {
        store(dp, blend(load(sp), load(dp)));
    }
    return done;
}

ZID_AVX2 inline __m256i packedRgb565(__m256i p) noexcept
{
    const __m256i red = _mm256_slli_epi32(_mm256_and_si256(p, _mm256_set1_epi32(0xf8)), 8);
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(p, 5), _mm256_set1_epi32(0x07e0));
    const __m256i blue = _mm256_and_si256(_mm256_srli_epi32(p, 19), _mm256_set1_epi32(0x001f));
    return _mm256_or_si256(_mm256_or_si256(red, green), blue);
}

ZID_AVX2 size_t toRgb565(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    size_t done = 0;
    for (; count - done >= 16; done += 16, sp += 64, dp += 32)
    {
        // The values are below 2^16, so the unsigned pack keeps them; it packs each 128-bit half,
        // so the quarters come out as pixels 0-3, 8-11, 4-7, 12-15 and are put back in order.
        const __m256i packed = _mm256_packus_epi32(packedRgb565(load(sp)), packedRgb565(load(sp + 32)));
        store(dp, _mm256_permute4x64_epi64(packed, 0xd8));
    }
    return done;
}

ZID_AVX2 inline void expandRgb565(__m256i v, __m256i& redGreen, __m256i& blueAlpha) noexcept
{
    const __m256i five = _mm256_set1_epi16(1053);
    const __m256i fields = _mm256_set1_epi16(0x3e00);
    const __m256i red = _mm256_mulhi_epu16(_mm256_and_si256(_mm256_srli_epi16(v, 2), fields), five);
    const __m256i blue = _mm256_mulhi_epu16(_mm256_and_si256(_mm256_slli_epi16(v, 9), fields), five);
    const __m256i green =
        _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(0x07e0)), _mm256_set1_epi16(8290));
    redGreen = _mm256_or_si256(red, _mm256_slli_epi16(green, 8));
    blueAlpha = _mm256_or_si256(blue, _mm256_set1_epi16(static_cast<int16_t>(0xff00)));
}

ZID_AVX2 size_t fromRgb565(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    size_t done = 0;
    for (; count - done >= 16; done += 16, sp += 32, dp += 64)
    {
        __m256i redGreen;
        __m256i blueAlpha;
        expandRgb565(load(sp), redGreen, blueAlpha);
        // Pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i first = _mm256_unpacklo_epi16(redGreen, blueAlpha);
        const __m256i second = _mm256_unpackhi_epi16(redGreen, blueAlpha);
        store(dp, _mm256_permute2x128_si256(first, second, 0x20));
        store(dp + 32, _mm256_permute2x128_si256(first, second, 0x31));
    }
    return done;
}

ZID_AVX2 size_t blendOntoRgb565(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    size_t done = 0;
    for (; count - done >= 16; done += 16, sp += 64, dp += 32)
    {
        __m256i redGreen;
        __m256i blueAlpha;
        expandRgb565(load(dp), redGreen, blueAlpha);
        const __m256i first = _mm256_unpacklo_epi16(redGreen, blueAlpha);
        const __m256i second = _mm256_unpackhi_epi16(redGreen, blueAlpha);
        const __m256i a = blend(load(sp), _mm256_permute2x128_si256(first, second, 0x20));
        const __m256i b = blend(load(sp + 32), _mm256_permute2x128_si256(first, second, 0x31));
        store(dp, _mm256_permute4x64_epi64(_mm256_packus_epi32(packedRgb565(a), packedRgb565(b)), 0xd8));
    }
    return done;
}

ZID_AVX2 void alphaSumsRow(const uint16_t* sa, const uint16_t* da, uint16_t* kept, uint16_t* sum,
                           size_t count) noexcept
{
    for (size_t i = 0; i + 16 <= count; i += 16)
    {
        __m256i k;
        __m256i s;
        alphaSums(load(reinterpret_cast<const uint8_t*>(sa + i)),
                  load(reinterpret_cast<const uint8_t*>(da + i)), k, s);
        store(reinterpret_cast<uint8_t*>(kept + i), k);
        store(reinterpret_cast<uint8_t*>(sum + i), s);
    }
}

ZID_AVX2 void quotientsRow(const uint16_t* x, const uint16_t* sum, uint16_t* q, size_t count) noexcept
{
    for (size_t i = 0; i + 16 <= count; i += 16)
    {
        const __m256i s = load(reinterpret_cast<const uint8_t*>(sum + i));
        store(reinterpret_cast<uint8_t*>(q + i),
              quotients(load(reinterpret_cast<const uint8_t*>(x + i)), s, reciprocals(s)));
    }
}

} // namespace avx2

constexpr RowLoops AVX2_LOOPS{"AVX2",
                              &avx2::blendColor,
                              &avx2::blendPixels,
                              &avx2::toRgb565,
                              &avx2::fromRgb565,
                              &avx2::blendOntoRgb565,
                              &avx2::alphaSumsRow,
                              &avx2::quotientsRow};

// GCC 12 takes the undefined vectors inside some AVX-512 intrinsics for uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
namespace avx512
{

// The blend of the AVX2 loops, sixteen pixels a vector (AVX-512 F and BW); the conversions are
// the AVX2 loops', which already move as many bytes a second as a copy.

ZID_AVX512 inline void alphaSums(__m512i sa, __m512i da, __m512i& kept, __m512i& sum) noexcept
{
    const __m512i t = _mm512_mullo_epi16(sa, da);
    const __m512i dropped =
        _mm512_srli_epi16(_mm512_mulhi_epu16(t, _mm512_set1_epi16(static_cast<int16_t>(0x8081))), 7);
    kept = _mm512_sub_epi16(da, dropped);
    sum = _mm512_add_epi16(sa, kept);
}

ZID_AVX512 inline __m512i reciprocals(__m512i sum) noexcept
{
    const __m512i divisor =
        _mm512_max_epi16(_mm512_and_si512(sum, _mm512_set1_epi32(0xffff)), _mm512_set1_epi32(1));
    const __m512i r =
        _mm512_cvttps_epi32(_mm512_div_ps(_mm512_set1_ps(65535.0f), _mm512_cvtepi32_ps(divisor)));
    const __m512i lowHalf =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
    return _mm512_shuffle_epi8(r, lowHalf);
}

// One more where the remainder is the sum or more, through a mask instead of a subtraction.
ZID_AVX512 inline __m512i quotients(__m512i x, __m512i sum, __m512i reciprocal) noexcept
{
    const __m512i q = _mm512_mulhi_epu16(x, reciprocal);
    const __m512i rest = _mm512_sub_epi16(x, _mm512_mullo_epi16(q, sum));
    return _mm512_mask_add_epi16(q, _mm512_cmpge_epu16_mask(rest, sum), q, _mm512_set1_epi16(1));
}

ZID_AVX512 inline __m512i alphaPairs(__m512i p) noexcept
{
    const __m512i alpha =
        _mm512_broadcast_i32x4(_mm_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1));
    return _mm512_shuffle_epi8(p, alpha);
}

ZID_AVX512 inline __m512i blend(__m512i src, __m512i dst) noexcept
{
    const __m512i low = _mm512_set1_epi16(0xff);
    const __m512i rbSource = _mm512_and_si512(src, low);
    const __m512i gaSource = _mm512_srli_epi16(src, 8);
    const __m512i rbBelow = _mm512_and_si512(dst, low);
    const __m512i gaBelow = _mm512_srli_epi16(dst, 8);
    const __m512i sa = alphaPairs(src);
    __m512i kept;
    __m512i sum;
    alphaSums(sa, alphaPairs(dst), kept, sum);
    const __m512i reciprocal = reciprocals(sum);
    const __m512i rb =
        quotients(_mm512_add_epi16(_mm512_mullo_epi16(rbBelow, kept), _mm512_mullo_epi16(rbSource, sa)), sum,
                  reciprocal);
    const __m512i ga =
        quotients(_mm512_add_epi16(_mm512_mullo_epi16(gaBelow, kept), _mm512_mullo_epi16(gaSource, sa)), sum,
                  reciprocal);
    const __m512i green = _mm512_mask_blend_epi16(0xaaaaaaaau, ga, sum);
    const __m512i blended = _mm512_or_si512(rb, _mm512_slli_epi16(green, 8));
    return _mm512_mask_blend_epi16(_mm512_cmpeq_epi16_mask(sa, _mm512_setzero_si512()), blended, dst);
}

ZID_AVX512 size_t blendColor(uint8_t* p, size_t count, uint32_t color) noexcept
{
    if (count < 16)
    {
        return 0;
    }
    const __m512i source = _mm512_set1_epi32(static_cast<int>(memoryOrder(color)));
    __m512i lastBelow = _mm512_loadu_si512(p);
    __m512i lastBlended = blend(source, lastBelow);
    size_t done = 0;
    for (; count - done >= 16; done += 16, p += 64)
    {
        const __m512i below = _mm512_loadu_si512(p);
        if (_mm512_cmpneq_epi32_mask(below, lastBelow) != 0)
        {
            lastBelow = below;
            lastBlended = blend(source, below);
        }
        _mm512_storeu_si512(p, lastBlended);
    }
    return done;
}

ZID_AVX512 size_t blendPixels(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    if (dp > sp && dp < sp + 64)
    {
        return 0;
    }
    size_t done = 0;
    for (; count - done >= 16; done += 16, sp += 64, dp += 64)
    {
        _mm512_storeu_si512(dp, blend(_mm512_loadu_si512(sp), _mm512_loadu_si512(dp)));
    }
    return done;
}

// A whole vector is 32 lanes; the last 16 of a count that is an odd multiple of 16 go through a
// mask.
ZID_AVX512 inline __mmask32 lanes(size_t remaining) noexcept
{
    return remaining >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((uint32_t{1} << remaining) - 1);
}

ZID_AVX512 void alphaSumsRow(const uint16_t* sa, const uint16_t* da, uint16_t* kept, uint16_t* sum,
                             size_t count) noexcept
{
    for (size_t i = 0; i < count; i += 32)
    {
        const __mmask32 m = lanes(count - i);
        __m512i k;
        __m512i s;
        alphaSums(_mm512_maskz_loadu_epi16(m, sa + i), _mm512_maskz_loadu_epi16(m, da + i), k, s);
        _mm512_mask_storeu_epi16(kept + i, m, k);
        _mm512_mask_storeu_epi16(sum + i, m, s);
    }
}

ZID_AVX512 void quotientsRow(const uint16_t* x, const uint16_t* sum, uint16_t* q, size_t count) noexcept
{
    for (size_t i = 0; i < count; i += 32)
    {
        const __mmask32 m = lanes(count - i);
        const __m512i s = _mm512_maskz_loadu_epi16(m, sum + i);
        _mm512_mask_storeu_epi16(q + i, m, quotients(_mm512_maskz_loadu_epi16(m, x + i), s, reciprocals(s)));
    }
}

} // namespace avx512

namespace avx512vbmi
{

// The AVX-512 blend, thirty-two pixels an iteration: pixels 0-15 and 16-31 in two vectors. Red
// and blue stay in the pairs of their vector; green and alpha of all 32 pixels move to one vector
// each, 16-bit lane p pixel p (a plane), through byte permutes. The kept alpha, the sum and
// green's quotient then take one vector where the pairs took two, and no quotient is spent on
// the alpha half of the green/alpha pairs. Each constant is built once per call.
struct Constants
{
    __m512i alphaBytes;
    __m512i greenBytes;
    __m512i firstPairs;
    __m512i secondPairs;
    __m512i evenWords;
    __m512i lowHalf;
    __m512i greenAlpha;
    __m512i firstPixels;
    __m512i secondPixels;
    __m512i redBlue;
    __m512 twoTo32;
    __m512i by255;
    __m512i ones;
};

// The index vectors, as 64 bytes each; built by the compiler.
struct alignas(64) IndexBytes
{
    uint8_t v[64];
};

template <typename F> constexpr IndexBytes indexBytes(F byte) noexcept
{
    IndexBytes t{};
    for (int i = 0; i < 64; ++i)
    {
        t.v[i] = static_cast<uint8_t>(byte(i));
    }
    return t;
}

// Byte 4p + c of the two vectors is channel c of pixel p; the planes take it into both bytes of
// lane p (the high one is then cleared by the mask).
constexpr IndexBytes ALPHA_BYTES = indexBytes([](int i) { return 4 * (i / 2) + 3; });
constexpr IndexBytes GREEN_BYTES = indexBytes([](int i) { return 4 * (i / 2) + 1; });
// 16-bit lanes: lanes 2k and 2k + 1 of the pairs take plane lane k (pixels 0-15) or k + 16.
constexpr IndexBytes FIRST_PAIRS = indexBytes([](int i) { return i % 2 == 0 ? i / 4 : 0; });
constexpr IndexBytes SECOND_PAIRS = indexBytes([](int i) { return i % 2 == 0 ? 16 + i / 4 : 0; });
// 16-bit lanes: the low halves of two vectors of 32-bit lanes, in order.
constexpr IndexBytes EVEN_WORDS = indexBytes([](int i) { return i % 2 == 0 ? i : 0; });
// Bytes 0 and 1 of each 32-bit lane in both of its halves (within 128-bit lanes).
constexpr IndexBytes LOW_HALF = indexBytes([](int i) { return i % 16 / 4 * 4 + i % 2; });
// Green's quotient in the low byte of lane p, the sum (the second table) in the high one.
constexpr IndexBytes GREEN_ALPHA = indexBytes([](int i) { return i % 2 == 0 ? i : 64 + i - 1; });
// Red and blue from the pairs' low bytes, green and alpha from the second table's lane p (pixels
// 0-15) or p + 16.
constexpr IndexBytes FIRST_PIXELS =
    indexBytes([](int i) { return i % 2 == 0 ? i : 64 + 2 * (i / 4) + (i % 4) / 2; });
constexpr IndexBytes SECOND_PIXELS =
    indexBytes([](int i) { return i % 2 == 0 ? i : 96 + 2 * (i / 4) + (i % 4) / 2; });

ZID_AVX512_VBMI inline __m512i indexVector(const IndexBytes& t) noexcept
{
    return _mm512_load_si512(t.v);
}

// The value through an empty asm statement, which the compiler cannot see through: short of
// registers in the loops, GCC 12 otherwise builds the broadcast constants again at every step
// (four more instructions a step in the colour's loop).
ZID_AVX512_VBMI inline __m512i held(__m512i v) noexcept
{
    asm("" : "+v"(v));
    return v;
}

ZID_AVX512_VBMI inline Constants constants() noexcept
{
    __m512 twoTo32 = _mm512_set1_ps(4294967296.0f);
    asm("" : "+v"(twoTo32));
    return {indexVector(ALPHA_BYTES),
            indexVector(GREEN_BYTES),
            indexVector(FIRST_PAIRS),
            indexVector(SECOND_PAIRS),
            indexVector(EVEN_WORDS),
            indexVector(LOW_HALF),
            indexVector(GREEN_ALPHA),
            indexVector(FIRST_PIXELS),
            indexVector(SECOND_PIXELS),
            held(_mm512_set1_epi16(0xff)),
            twoTo32,
            held(_mm512_set1_epi16(static_cast<int16_t>(0x8081))),
            held(_mm512_set1_epi16(1))};
}

// The steps of the AVX-512 set (avx512::alphaSums, avx512::quotients) with the constants held.
ZID_AVX512_VBMI inline void alphaSums(const Constants& c, __m512i sa, __m512i da, __m512i& kept,
                                      __m512i& sum) noexcept
{
    const __m512i dropped = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(sa, da), c.by255), 7);
    kept = _mm512_sub_epi16(da, dropped);
    sum = _mm512_add_epi16(sa, kept);
}

ZID_AVX512_VBMI inline __m512i quotients(const Constants& c, __m512i x, __m512i sum,
                                         __m512i reciprocal) noexcept
{
    const __m512i q = _mm512_mulhi_epu16(x, reciprocal);
    const __m512i rest = _mm512_sub_epi16(x, _mm512_mullo_epi16(q, sum));
    return _mm512_mask_add_epi16(q, _mm512_cmpge_epu16_mask(rest, sum), q, c.ones);
}

// One channel of the 32 pixels, lane p pixel p.
ZID_AVX512_VBMI inline __m512i plane(__m512i first, __m512i second, __m512i bytes) noexcept
{
    return _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, first, bytes, second);
}

// floor(65535 / sum) in the low half of each pixel's 32-bit lane, from lanes that hold the sum in
// both halves: sum * 65537, exact as a float (below 2^24), so no mask and no conversion of its own.
// 2^32 / (sum * 65537) is (65535 + 1 / 65537) / sum, floor(65535 / sum) plus a fraction more than
// 1 / 256 short of 1, and the float quotient is within 2^-9 of it: truncating gives the floor. A
// sum of 0 (a transparent source over a transparent pixel, which stays as it is) divides to
// infinity, which converts to 0x80000000, a reciprocal of 0.
ZID_AVX512_VBMI inline __m512i reciprocals(const Constants& c, __m512i sumPairs) noexcept
{
    return _mm512_cvttps_epi32(_mm512_div_ps(c.twoTo32, _mm512_cvtepi32_ps(sumPairs)));
}

// The same from a plane of sums, as a plane: each lane doubled into a 32-bit lane by the unpacks
// (in their order within 128-bit lanes), and the pack within the same lanes puts the reciprocals
// back in lane order. A reciprocal of 0x80000000 (a sum of 0) is negative as a 32-bit value and
// packs to 0.
ZID_AVX512_VBMI inline __m512i planeReciprocals(const Constants& c, __m512i sum) noexcept
{
    return _mm512_packus_epi32(reciprocals(c, _mm512_unpacklo_epi16(sum, sum)),
                               reciprocals(c, _mm512_unpackhi_epi16(sum, sum)));
}

// The two vectors of blended pixels of a step.
struct Blended
{
    __m512i first;
    __m512i second;
};

// The source alpha as a plane (`sa`) and as the pairs of each vector (`saFirst`, `saSecond`), the
// source terms of red/blue (`sourceFirst`, `sourceSecond`) and green (`sourceGreen`) multiplied by
// it already, and the two vectors below; a transparent source is the caller's to leave out.
ZID_AVX512_VBMI inline Blended blend(const Constants& c, __m512i sa, __m512i saFirst, __m512i saSecond,
                                     __m512i sourceFirst, __m512i sourceSecond, __m512i sourceGreen,
                                     __m512i below0, __m512i below1) noexcept
{
    __m512i kept;
    __m512i sum;
    alphaSums(c, sa, plane(below0, below1, c.alphaBytes), kept, sum);
    const __m512i keptFirst = _mm512_permutexvar_epi16(c.firstPairs, kept);
    const __m512i keptSecond = _mm512_permutexvar_epi16(c.secondPairs, kept);
    const __m512i sumFirst = _mm512_add_epi16(saFirst, keptFirst);
    const __m512i sumSecond = _mm512_add_epi16(saSecond, keptSecond);
    const __m512i r0 = reciprocals(c, sumFirst);
    const __m512i r1 = reciprocals(c, sumSecond);
    const __m512i rb0 = quotients(
        c, _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(below0, c.redBlue), keptFirst), sourceFirst),
        sumFirst, _mm512_shuffle_epi8(r0, c.lowHalf));
    const __m512i rb1 = quotients(
        c,
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(below1, c.redBlue), keptSecond), sourceSecond),
        sumSecond, _mm512_shuffle_epi8(r1, c.lowHalf));
    const __m512i green = quotients(
        c, _mm512_add_epi16(_mm512_mullo_epi16(plane(below0, below1, c.greenBytes), kept), sourceGreen), sum,
        _mm512_permutex2var_epi16(r0, c.evenWords, r1));
    const __m512i greenAlpha = _mm512_permutex2var_epi8(green, c.greenAlpha, sum);
    return {_mm512_permutex2var_epi8(rb0, c.firstPixels, greenAlpha),
            _mm512_permutex2var_epi8(rb1, c.secondPixels, greenAlpha)};
}

ZID_AVX512_VBMI size_t blendColor(uint8_t* p, size_t count, uint32_t color) noexcept
{
    if (count < 16)
    {
        return 0;
    }
    const uint32_t alpha = color & 0xff;
    if (alpha == 0)
    {
        // Source-over of a transparent colour keeps every pixel.
        return count / 16 * 16;
    }
    const Constants c = constants();
    const __m512i source = _mm512_set1_epi32(static_cast<int>(memoryOrder(color)));
    const __m512i sa = _mm512_set1_epi16(static_cast<int16_t>(alpha));
    const __m512i sourceRedBlue = _mm512_mullo_epi16(_mm512_and_si512(source, c.redBlue), sa);
    const __m512i sourceGreen = _mm512_set1_epi16(static_cast<int16_t>(((color >> 16) & 0xff) * alpha));
    __m512i lastBelow = _mm512_loadu_si512(p);
    __m512i lastBlended = avx512::blend(source, lastBelow);
    size_t done = 0;
    for (; count - done >= 32; done += 32, p += 128)
    {
        const __m512i below0 = _mm512_loadu_si512(p);
        const __m512i below1 = _mm512_loadu_si512(p + 64);
        if ((_mm512_cmpneq_epi32_mask(below0, lastBelow) | _mm512_cmpneq_epi32_mask(below1, lastBelow)) == 0)
        {
            _mm512_storeu_si512(p, lastBlended);
            _mm512_storeu_si512(p + 64, lastBlended);
            continue;
        }
        const Blended b = blend(c, sa, sa, sa, sourceRedBlue, sourceRedBlue, sourceGreen, below0, below1);
        _mm512_storeu_si512(p, b.first);
        _mm512_storeu_si512(p + 64, b.second);
        lastBelow = below1;
        lastBlended = b.second;
    }
    if (count - done >= 16)
    {
        const __m512i below = _mm512_loadu_si512(p);
        _mm512_storeu_si512(
            p, _mm512_cmpneq_epi32_mask(below, lastBelow) == 0 ? lastBlended : avx512::blend(source, below));
        done += 16;
    }
    return done;
}

// The draw's alphas of one step: the source alpha, the kept alpha, the sum and the reciprocal as
// planes. The draw works them out one step ahead, so that their chain of dependent instructions
// (the permutes, the kept alpha's multiplies, the division) runs beside the previous step's
// colours. Worked out in the same step as their colours, with two instructions fewer a step, they
// took 5 to 6 % more time a pixel on Zen 4 (4 MiB images, both loops alternating in one process):
// the processor did not overlap consecutive steps as much.
struct Alphas
{
    __m512i sa;
    __m512i kept;
    __m512i sum;
    __m512i reciprocal;
};

// From the step's two vectors of source and destination pixels.
ZID_AVX512_VBMI inline Alphas alphas(const Constants& c, const uint8_t* sp, const uint8_t* dp) noexcept
{
    Alphas a;
    a.sa = plane(_mm512_loadu_si512(sp), _mm512_loadu_si512(sp + 64), c.alphaBytes);
    alphaSums(c, a.sa, plane(_mm512_loadu_si512(dp), _mm512_loadu_si512(dp + 64), c.alphaBytes), a.kept,
              a.sum);
    a.reciprocal = planeReciprocals(c, a.sum);
    return a;
}

// The colours of one step from its alphas, stored; a transparent source leaves its pixel as it is.
ZID_AVX512_VBMI inline void drawStep(const Constants& c, const Alphas& a, const uint8_t* sp,
                                     uint8_t* dp) noexcept
{
    const __m512i source0 = _mm512_loadu_si512(sp);
    const __m512i source1 = _mm512_loadu_si512(sp + 64);
    const __m512i below0 = _mm512_loadu_si512(dp);
    const __m512i below1 = _mm512_loadu_si512(dp + 64);
    const __m512i saFirst = _mm512_permutexvar_epi16(c.firstPairs, a.sa);
    const __m512i saSecond = _mm512_permutexvar_epi16(c.secondPairs, a.sa);
    const __m512i keptFirst = _mm512_permutexvar_epi16(c.firstPairs, a.kept);
    const __m512i keptSecond = _mm512_permutexvar_epi16(c.secondPairs, a.kept);
    const __m512i sourceFirst = _mm512_mullo_epi16(_mm512_and_si512(source0, c.redBlue), saFirst);
    const __m512i sourceSecond = _mm512_mullo_epi16(_mm512_and_si512(source1, c.redBlue), saSecond);
    const __m512i sourceGreen = _mm512_mullo_epi16(plane(source0, source1, c.greenBytes), a.sa);
    const __m512i rb0 = quotients(
        c, _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(below0, c.redBlue), keptFirst), sourceFirst),
        _mm512_add_epi16(saFirst, keptFirst), _mm512_permutexvar_epi16(c.firstPairs, a.reciprocal));
    const __m512i rb1 = quotients(
        c,
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(below1, c.redBlue), keptSecond), sourceSecond),
        _mm512_add_epi16(saSecond, keptSecond), _mm512_permutexvar_epi16(c.secondPairs, a.reciprocal));
    const __m512i green = quotients(
        c, _mm512_add_epi16(_mm512_mullo_epi16(plane(below0, below1, c.greenBytes), a.kept), sourceGreen),
        a.sum, a.reciprocal);
    const __m512i greenAlpha = _mm512_permutex2var_epi8(green, c.greenAlpha, a.sum);
    const __mmask32 opaque = _mm512_test_epi16_mask(a.sa, a.sa);
    _mm512_mask_storeu_epi32(dp, static_cast<__mmask16>(opaque),
                             _mm512_permutex2var_epi8(rb0, c.firstPixels, greenAlpha));
    _mm512_mask_storeu_epi32(dp + 64, static_cast<__mmask16>(opaque >> 16),
                             _mm512_permutex2var_epi8(rb1, c.secondPixels, greenAlpha));
}

// Bytes ahead of the draw that each iteration asks the cache for, in both rows: over rows that do
// not lie in the core's own caches (a large image, the caches shared with other work) the
// processor's own prefetching leaves some steps waiting for memory.
constexpr size_t DRAW_PREFETCH = 2048;

ZID_AVX512_VBMI size_t blendPixels(const uint8_t* sp, uint8_t* dp, size_t count) noexcept
{
    // A step's pixels are read before the step before it is stored: a target less than two steps
    // after its source goes vector by vector, as do rows shorter than a step.
    if ((dp > sp && dp < sp + 256) || count < 32)
    {
        return avx512::blendPixels(sp, dp, count);
    }
    const Constants c = constants();
    Alphas a = alphas(c, sp, dp);
    size_t done = 0;
    for (; count - done >= 64; done += 32, sp += 128, dp += 128)
    {
        // As addresses: past the end of a row they may lie outside the pixmap, which a prefetch
        // never faults on.
        for (uintptr_t line = DRAW_PREFETCH; line < DRAW_PREFETCH + 128; line += 64)
        {
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(sp) + line), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(dp) + line), _MM_HINT_T0);
        }
        const Alphas next = alphas(c, sp + 128, dp + 128);
        drawStep(c, a, sp, dp);
        a = next;
    }
    drawStep(c, a, sp, dp);
    done += 32;
    return done + avx512::blendPixels(sp + 128, dp + 128, count - done);
}

// The set takes its reciprocals two ways: from the sums in pairs (the colour's blend) and from a
// plane of sums (the draw). Each lane gets the quotient where both agree and 0xffff, which no
// quotient is, where they do not, so that the tests check both.
ZID_AVX512_VBMI void quotientsRow(const uint16_t* x, const uint16_t* sum, uint16_t* q, size_t count) noexcept
{
    const Constants c = constants();
    for (size_t i = 0; i < count; i += 32)
    {
        const __mmask32 m = avx512::lanes(count - i);
        const __m512i s = _mm512_maskz_loadu_epi16(m, sum + i);
        const __m512i numerators = _mm512_maskz_loadu_epi16(m, x + i);
        const __m512i fromPairs =
            quotients(c, numerators, s, _mm512_shuffle_epi8(reciprocals(c, s), c.lowHalf));
        const __m512i fromPlane = quotients(c, numerators, s, planeReciprocals(c, s));
        _mm512_mask_storeu_epi16(q + i, m,
                                 _mm512_mask_mov_epi16(_mm512_set1_epi16(-1),
                                                       _mm512_cmpeq_epi16_mask(fromPairs, fromPlane),
                                                       fromPairs));
    }
}

ZID_AVX512_VBMI void alphaSumsRow(const uint16_t* sa, const uint16_t* da, uint16_t* kept, uint16_t* sum,
                                  size_t count) noexcept
{
    const Constants c = constants();
    for (size_t i = 0; i < count; i += 32)
    {
        const __mmask32 m = avx512::lanes(count - i);
        __m512i k;
        __m512i s;
        alphaSums(c, _mm512_maskz_loadu_epi16(m, sa + i), _mm512_maskz_loadu_epi16(m, da + i), k, s);
        _mm512_mask_storeu_epi16(kept + i, m, k);
        _mm512_mask_storeu_epi16(sum + i, m, s);
    }
}

} // namespace avx512vbmi
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

constexpr RowLoops AVX512_LOOPS{
    "AVX-512",         &avx512::blendColor,    &avx512::blendPixels,  &avx2::toRgb565,
    &avx2::fromRgb565, &avx2::blendOntoRgb565, &avx512::alphaSumsRow, &avx512::quotientsRow};

constexpr RowLoops AVX512_VBMI_LOOPS{
    "AVX-512 VBMI",    &avx512vbmi::blendColor, &avx512vbmi::blendPixels,  &avx2::toRgb565,
    &avx2::fromRgb565, &avx2::blendOntoRgb565,  &avx512vbmi::alphaSumsRow, &avx512vbmi::quotientsRow};

bool hasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool hasAvx512() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}

bool hasAvx512Vbmi() noexcept
{
    return hasAvx512() && __builtin_cpu_supports("avx512vbmi") != 0;
}
#endif

#if !defined(__SSE2__)
size_t noPixels(uint8_t*, size_t, uint32_t) noexcept
{
    return 0;
}

size_t noCopies(const uint8_t*, uint8_t*, size_t) noexcept
{
    return 0;
}

void noSteps(const uint16_t*, const uint16_t*, uint16_t*, uint16_t*, size_t) noexcept
{
}

void noQuotients(const uint16_t*, const uint16_t*, uint16_t*, size_t) noexcept
{
}

constexpr RowLoops SCALAR_LOOPS{"scalar",  &noPixels, &noCopies, &noCopies,
                                &noCopies, &noCopies, &noSteps,  &noQuotients};
#endif

const RowLoops* processorChoice() noexcept
{
#if defined(ZID_PIXEL_AVX2)
    static const RowLoops* const choice = hasAvx512Vbmi() ? &AVX512_VBMI_LOOPS
                                          : hasAvx512()   ? &AVX512_LOOPS
                                          : hasAvx2()     ? &AVX2_LOOPS
                                                          : &SSE2_LOOPS;
    return choice;
#elif defined(__SSE2__)
    return &SSE2_LOOPS;
#else
    return &SCALAR_LOOPS;
#endif
}

std::atomic<const RowLoops*> chosenForTests{nullptr};

} // namespace

const RowLoops& rowLoops() noexcept
{
    const RowLoops* chosen = chosenForTests.load(std::memory_order_relaxed);
    return chosen != nullptr ? *chosen : *processorChoice();
}

const RowLoops* sse2RowLoops() noexcept
{
#if defined(__SSE2__)
    return &SSE2_LOOPS;
#else
    return nullptr;
#endif
}

const RowLoops* avx2RowLoops() noexcept
{
#if defined(ZID_PIXEL_AVX2)
    return hasAvx2() ? &AVX2_LOOPS : nullptr;
#else
    return nullptr;
#endif
}

const RowLoops* avx512RowLoops() noexcept
{
#if defined(ZID_PIXEL_AVX2)
    return hasAvx512() ? &AVX512_LOOPS : nullptr;
#else
    return nullptr;
#endif
}

const RowLoops* avx512VbmiRowLoops() noexcept
{
#if defined(ZID_PIXEL_AVX2)
    return hasAvx512Vbmi() ? &AVX512_VBMI_LOOPS : nullptr;
#else
    return nullptr;
#endif
}

void useRowLoops(const RowLoops* loops) noexcept
{
    chosenForTests.store(loops, std::memory_order_relaxed);
}

} // namespace zid::pixel::detail
