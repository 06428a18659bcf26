#pragma once

// Whole-vector loops over rows of RGBA8888 and RGB565 pixels, each exact to the scalar routines of
// PixelFormats.hpp on every input. There are four sets: SSE2 (four RGBA8888 pixels a vector),
// AVX2 (eight), AVX-512 (sixteen in the blends, the AVX2 conversions otherwise) and AVX-512 with
// VBMI (the same vectors, the blends two at a time with byte permutes between them), the latter
// three compiled for their instruction sets alone; the widest one the processor has is taken,
// decided once per process, and the build's own flags stay as they are. Without SSE2 (other
// processors) every loop does nothing and the callers' scalar loops do all the work.
//
// Each row loop returns how many pixels from the start it has done, a whole number of vectors;
// the caller does the rest with the scalar routines.
//
// The blend works in 16-bit lanes, two per pixel: red and blue of a pixel in one pair, green and
// alpha in the other, the pixel's alphas in both halves of its pair. The destination alpha kept
// is da - (sa * da) / 255 and the alpha sum sa + kept is at most 255, so every numerator
// x = dc * kept + sc * sa fits 16 bits (x <= 255 * sum). The quotient by the sum comes from a
// per-pixel reciprocal R = floor(65535 / sum), at most 65536 / sum and less by at most 1: the
// multiply-high (x * R) >> 16 then falls short of x / sum by less than x / 65536 < 1, so it is the
// quotient or one less, and one comparison of the remainder puts it right.

#include <cstddef>
#include <cstdint>

namespace zid::pixel::detail
{

// One set of row loops; plain functions, safe on any thread.
struct RowLoops
{
    const char* name;
    // Source-over of the RGBA8888 colour onto `count` RGBA8888 pixels from `p` on; a vector of
    // pixels equal to the last one blended takes its result again (a filled background).
    size_t (*blendColor)(uint8_t* p, size_t count, uint32_t color) noexcept;
    // Source-over of RGBA8888 pixels from `sp` onto RGBA8888 pixels from `dp` on. The two may lie
    // in one pixmap: nothing is done when `dp` lies less than a vector after `sp`, where a pixel
    // read would be one written earlier by the same copy.
    size_t (*blendPixels)(const uint8_t* sp, uint8_t* dp, size_t count) noexcept;
    // RGBA8888 pixels from `sp` stored as RGB565 from `dp` on, and back (alpha 255); the two
    // blocks belong to different pixmaps (a pixmap has one format) and never overlap.
    size_t (*toRgb565)(const uint8_t* sp, uint8_t* dp, size_t count) noexcept;
    size_t (*fromRgb565)(const uint8_t* sp, uint8_t* dp, size_t count) noexcept;
    // Source-over of RGBA8888 pixels from `sp` onto RGB565 pixels from `dp` on (read as alpha 255),
    // stored as RGB565 again; different pixmaps, as above.
    size_t (*blendOntoRgb565)(const uint8_t* sp, uint8_t* dp, size_t count) noexcept;

    // The steps of the blend over arrays of 16-bit lanes, for the exhaustive tests; `count` is a
    // multiple of 16. kept[i] = da[i] - (sa[i] * da[i]) / 255 and sum[i] = sa[i] + kept[i], for
    // values up to 255.
    void (*alphaSums)(const uint16_t* sa, const uint16_t* da, uint16_t* kept, uint16_t* sum,
                      size_t count) noexcept;
    // q[i] = x[i] / sum[i] for sums 1..255 and x[i] <= 255 * sum[i]; the sums come in pairs, one
    // per pixel (sum[2k + 1] == sum[2k]), as the blend holds them.
    void (*quotients)(const uint16_t* x, const uint16_t* sum, uint16_t* q, size_t count) noexcept;
};

// The set the drawing operations use: the widest one the processor has.
const RowLoops& rowLoops() noexcept;
// Each compiled set; null where it is not compiled or the processor lacks its instructions.
const RowLoops* sse2RowLoops() noexcept;
const RowLoops* avx2RowLoops() noexcept;
const RowLoops* avx512RowLoops() noexcept;
const RowLoops* avx512VbmiRowLoops() noexcept;
// Makes `loops` the set the drawing operations use, so that tests can run every set through the
// public calls; null goes back to the processor's choice. Not for use while drawing runs.
void useRowLoops(const RowLoops* loops) noexcept;

} // namespace zid::pixel::detail
