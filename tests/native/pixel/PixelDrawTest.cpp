// The pixel library's blending and its fills and copies against the computation they replaced,
// kept here as the reference: a blend with three divisions by the alpha sum, and loops that read,
// blend and write every pixel through the per-format routines picked at each pixel. Every format
// pair, with and without blending, over random pixels and placements that clip on every side;
// the scaled copy and the outline's columns against their per-pixel loops too; and the reciprocal
// table against the division it replaces, for every alpha sum and every numerator it is used for.

#include "native/ZidNative.h"
#include "native/pixel/PixelFormats.hpp"
#include "native/pixel/PixelRows.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using namespace zid::pixel;

// Colours are packed with red in the top byte and alpha in the lowest. The destination's alpha is
// first cut by the share the source covers, then each channel is the average weighted by the two
// alphas, truncated. Example: 0xFF000080 over 0x0000FFFF leaves da = 255 - 128 = 127 and a = 255,
// so red is 255 * 128 / 255 = 128, blue is 127 and the result is 0x80007FFF.
uint32_t referenceBlend(uint32_t src, uint32_t dst)
{
    const uint32_t sa = src & 0xff;
    // A fully transparent source changes nothing. Returning here also keeps a from being zero, as
    // it would be with both alphas at 0.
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
    // The quotient is truncated before the subtraction, so what remains of da is rounded up. It is
    // at most 255 - sa, which keeps the sum a within one byte.
    da -= (sa * da) / 255;
    const uint32_t a = sa + da;
    const uint32_t r = (dr * da + sr * sa) / a;
    const uint32_t g = (dg * da + sg * sa) / a;
    const uint32_t b = (db * da + sb * sa) / a;
    return r << 24 | g << 16 | b << 8 | a;
}

TEST(PixelBlend, sourceOverMatchesTheDivisionsForEveryAlphaPair)
{
    // Channel values at the ends and in the middle, where a truncated quotient is most easily off
    // by one.
    const uint32_t levels[] = {0, 1, 2, 63, 127, 128, 129, 200, 253, 254, 255};
    int mismatches = 0;
    for (uint32_t sa = 0; sa < 256; ++sa)
    {
        for (uint32_t da = 0; da < 256; ++da)
        {
            for (const uint32_t s : levels)
            {
                for (const uint32_t d : levels)
                {
                    // The three channels are derived differently from one level, so a single blend
                    // tests three numerators against the same alpha sum, and channels mixed up
                    // with each other would show.
                    const uint32_t src = s << 24 | (255 - s) << 16 | (s * 7 & 255) << 8 | sa;
                    const uint32_t dst = d << 24 | (d * 3 & 255) << 16 | (255 - d) << 8 | da;
                    const uint32_t got = blendSourceOver(src, dst);
                    const uint32_t want = referenceBlend(src, dst);
                    // Each mismatch is counted but only the first ten are printed; one systematic
                    // error could otherwise produce millions of messages. The check after the
                    // loops reports the total.
                    if (got != want && ++mismatches <= 10)
                    {
                        ADD_FAILURE()
                            << std::hex << "src " << src << " dst " << dst << ": " << got << " != " << want;
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// A pixmap of the library, freed at the end of the test.
struct NativePixmap
{
    // Filled in by zid_pixmapNew. Its first element is what the later calls take to name the
    // pixmap.
    int64_t record[4] = {0, 0, 0, 0};
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t format = 0;

    // Fills every byte from the shared generator, one draw each. The contents therefore depend on
    // how many draws came before: adding or reordering pixmaps in a test changes the data of those
    // that follow, while a fixed seed keeps a run repeatable.
    NativePixmap(int32_t w, int32_t h, uint32_t f, std::mt19937& random) : width(w), height(h), format(f)
    {
        pixels = static_cast<uint8_t*>(zid_pixmapNew(record, w, h, static_cast<int32_t>(f)));
        for (size_t i = 0; i < bytes(); ++i)
        {
            pixels[i] = static_cast<uint8_t>(random());
        }
    }
    // The pixels belong to the library's pixmap, so the pointer must not be used after this.
    ~NativePixmap() { zid_pixmapFree(record[0]); }
    // A copy would hold the same record and free the pixmap a second time.
    NativePixmap(const NativePixmap&) = delete;
    NativePixmap& operator=(const NativePixmap&) = delete;

    // Rows follow each other without padding; the reference loops rely on this when they index a
    // pixel as row * width + column.
    size_t bytes() const
    {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel(format);
    }
    // A snapshot with storage of its own, so later drawing into the pixmap does not alter it.
    std::vector<uint8_t> copy() const { return {pixels, pixels + bytes()}; }
};

// The unscaled copy as it was: each pixel read, blended and written through the routines of its
// format, clipped to both pixmaps.
void referenceCopy(const std::vector<uint8_t>& src, int32_t sw, int32_t sh, uint32_t sf,
                   std::vector<uint8_t>& dst, int32_t dw, int32_t dh, uint32_t df, bool blend, int32_t srcX,
                   int32_t srcY, int32_t width, int32_t height, int32_t dstX, int32_t dstY)
{
    // Two readers are needed, since source and destination may differ in format; blending reads
    // the pixel below in the destination's own format.
    const ReadPixel read = pixelReader(sf);
    const ReadPixel readBelow = pixelReader(df);
    const WritePixel write = pixelWriter(df);
    for (int32_t k = 0; k < height; ++k)
    {
        for (int32_t c = 0; c < width; ++c)
        {
            const int32_t sx = srcX + c, sy = srcY + k, dx = dstX + c, dy = dstY + k;
            // Source and destination positions move together, so clipping on one side drops the
            // partner on the other. For a source at (-3, -2) drawn to (0, 0), the first pixel
            // written is (3, 2), taken from source (0, 0); the target does not slide over to fill
            // the gap.
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh || dx < 0 || dy < 0 || dx >= dw || dy >= dh)
            {
                continue;
            }
            // The index is formed only after the clip test, so the coordinates are known to be
            // non-negative and inside the source.
            const uint32_t color = read(&src[(static_cast<size_t>(sy) * sw + sx) * bytesPerPixel(sf)]);
            uint8_t* dp = &dst[(static_cast<size_t>(dy) * dw + dx) * bytesPerPixel(df)];
            // Without blending the colour still passes through the common 32-bit form, so a change
            // of format loses or fills in channels as the writer decides.
            write(dp, blend ? referenceBlend(color, readBelow(dp)) : color);
        }
    }
}

// Used for both source and destination, which gives 36 pairs, among them each format onto itself.
constexpr uint32_t FORMATS[] = {FORMAT_ALPHA,    FORMAT_LUMINANCE_ALPHA, FORMAT_RGB888,
                                FORMAT_RGBA8888, FORMAT_RGB565,          FORMAT_RGBA4444};

// One size serves source and target, because these copies are unscaled.
struct Placement
{
    int32_t srcX, srcY, width, height, dstX, dstY;
};

// Inside, and clipped by each edge of either pixmap.
constexpr Placement PLACEMENTS[] = {
    {0, 0, 13, 9, 0, 0}, {2, 1, 7, 5, 3, 4},   {-3, -2, 10, 8, 0, 0}, {0, 0, 13, 9, -4, -3},
    {5, 4, 13, 9, 6, 7}, {0, 0, 40, 40, 0, 0}, {12, 8, 1, 1, 10, 9},  {0, 0, 13, 9, 11, 10},
};

// Rows long enough for every vector loop, with tails of several lengths, clipped on each side.
constexpr Placement WIDE_PLACEMENTS[] = {
    {0, 0, 45, 9, 0, 0},  {3, 1, 40, 8, 1, 2}, {-3, 0, 45, 9, 0, 0},
    {0, 0, 45, 9, -5, 0}, {2, 0, 37, 9, 4, 3}, {1, 0, 33, 9, 0, 0},
};

// Ties a pair of pixmap sizes to the placements meant for it. The pointer carries no length, so
// the count has to come from the same array.
struct CopySizes
{
    int32_t srcWidth, srcHeight, dstWidth, dstHeight;
    const Placement* placements;
    size_t placementCount;
};

// The first pair is small and clips on each side. The second is wide enough to enter the loops
// that take many pixels at a time; the wide placements would lose most of their columns in the
// small pixmaps.
constexpr CopySizes COPY_SIZES[] = {
    {13, 9, 11, 10, PLACEMENTS, std::size(PLACEMENTS)},
    {45, 9, 41, 10, WIDE_PLACEMENTS, std::size(WIDE_PLACEMENTS)},
};

// The drawing calls run once with each compiled set of row loops; a set this processor cannot run
// is skipped and says so.
struct LoopSet
{
    const char* name;
    // Returns null when the set is not compiled in or the processor lacks the instructions; SetUp
    // turns that into a skip.
    const detail::RowLoops* (*get)();
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter. Without it, the
// output would show the bytes of the struct's two pointers.
void PrintTo(const LoopSet& set, std::ostream* out)
{
    *out << set.name;
}

const LoopSet LOOP_SETS[] = {{"sse2", &detail::sse2RowLoops},
                             {"avx2", &detail::avx2RowLoops},
                             {"avx512", &detail::avx512RowLoops},
                             {"avx512vbmi", &detail::avx512VbmiRowLoops}};

class PixelDraw : public testing::TestWithParam<LoopSet>
{
protected:
    // Forces one set of row loops for the duration of a test. The choice is made through a free
    // call and not per pixmap, so it has to be in place before the body draws anything.
    void SetUp() override
    {
        const detail::RowLoops* loops = GetParam().get();
        if (loops == nullptr)
        {
            // Leaves SetUp at once, so null is not installed here, and the test body is not run.
            GTEST_SKIP() << "the " << GetParam().name
                         << " loops are not compiled or this processor lacks them";
        }
        detail::useRowLoops(loops);
    }

    // Runs after a skip too. The forced set would otherwise stay in effect for whichever test
    // comes next.
    void TearDown() override { detail::useRowLoops(nullptr); }
};

TEST_P(PixelDraw, unscaledCopiesMatchThePerPixelLoopForEveryFormatPair)
{
    std::mt19937 random(42u);
    for (const uint32_t sf : FORMATS)
    {
        for (const uint32_t df : FORMATS)
        {
            for (const bool blend : {false, true})
            {
                for (const CopySizes& sizes : COPY_SIZES)
                {
                    for (size_t i = 0; i < sizes.placementCount; ++i)
                    {
                        const Placement& p = sizes.placements[i];
                        NativePixmap src(sizes.srcWidth, sizes.srcHeight, sf, random);
                        NativePixmap dst(sizes.dstWidth, sizes.dstHeight, df, random);
                        // Taken before either side draws, so the reference and the library start
                        // from the same random destination.
                        std::vector<uint8_t> expected = dst.copy();
                        referenceCopy(src.copy(), src.width, src.height, sf, expected, dst.width, dst.height,
                                      df, blend, p.srcX, p.srcY, p.width, p.height, p.dstX, p.dstY);
                        // Blending is a setting of the destination, and it has to be made before
                        // the draw call below.
                        zid_pixmapSetBlend(dst.record[0], blend ? 1 : 0);
                        // Passing the same width and height for source and target is what makes
                        // this an unscaled copy.
                        zid_pixmapDrawPixmap(src.record[0], dst.record[0], p.srcX, p.srcY, p.width, p.height,
                                             p.dstX, p.dstY, p.width, p.height);
                        // Compares the whole destination and not just the target area, so a row
                        // loop that writes past its end or touches a clipped pixel fails too.
                        // ASSERT stops at the first failing combination, which the message
                        // describes in full.
                        ASSERT_EQ(dst.copy(), expected)
                            << "formats " << sf << " -> " << df << ", blending " << blend << ", source "
                            << src.width << " wide at " << p.srcX << "," << p.srcY << " size " << p.width
                            << "x" << p.height << ", to " << p.dstX << "," << p.dstY;
                    }
                }
            }
        }
    }
}

// A copy within one pixmap reads pixels the same copy has already written when the target lies
// to the right in the same rows: the pixels repeat, as they always have. The target lies from one
// pixel to more than a vector of pixels after the source.
TEST_P(PixelDraw, copyOntoItselfReadsWhatItHasWritten)
{
    std::mt19937 random(3u);
    for (const bool blend : {false, true})
    {
        for (const uint32_t f : FORMATS)
        {
            for (const Placement& p :
                 {Placement{0, 0, 8, 6, 3, 0}, Placement{3, 0, 8, 6, 0, 0}, Placement{0, 0, 8, 6, 2, 2},
                  Placement{2, 2, 8, 6, 0, 0}, Placement{0, 0, 8, 6, 1, 0}, Placement{0, 0, 35, 6, 4, 0},
                  Placement{0, 0, 30, 6, 5, 0}, Placement{0, 0, 30, 6, 9, 0}, Placement{9, 0, 30, 6, 0, 0},
                  Placement{0, 0, 30, 6, 3, 1}})
            {
                NativePixmap pixmap(40, 9, f, random);
                // Serves as both source and destination of the reference below; a separate source
                // copy would hide the repeats. From column 0 to column 1 without blending, for
                // instance, column 1 takes pixel 0, column 2 then reads that new value, and pixel
                // 0 ends up in columns 1 to 8.
                std::vector<uint8_t> expected = pixmap.copy();
                // The reference reads from the block it writes, like the copy itself.
                const ReadPixel read = pixelReader(f);
                const WritePixel write = pixelWriter(f);
                const size_t bpp = bytesPerPixel(f);
                for (int32_t k = 0; k < p.height; ++k)
                {
                    for (int32_t c = 0; c < p.width; ++c)
                    {
                        const int32_t sx = p.srcX + c, sy = p.srcY + k, dx = p.dstX + c, dy = p.dstY + k;
                        // Only the upper bounds are tested, as no placement listed above has a
                        // negative coordinate.
                        if (sx >= pixmap.width || sy >= pixmap.height || dx >= pixmap.width ||
                            dy >= pixmap.height)
                        {
                            continue;
                        }
                        // Read from the current state of the block, before the destination pixel
                        // is looked at. Working strictly left to right and top to bottom is part
                        // of the expected result.
                        const uint32_t color =
                            read(&expected[(static_cast<size_t>(sy) * pixmap.width + sx) * bpp]);
                        uint8_t* dp = &expected[(static_cast<size_t>(dy) * pixmap.width + dx) * bpp];
                        write(dp, blend ? referenceBlend(color, read(dp)) : color);
                    }
                }
                zid_pixmapSetBlend(pixmap.record[0], blend ? 1 : 0);
                // One pixmap is passed as both source and destination, so the library has to cope
                // with the overlap itself.
                zid_pixmapDrawPixmap(pixmap.record[0], pixmap.record[0], p.srcX, p.srcY, p.width, p.height,
                                     p.dstX, p.dstY, p.width, p.height);
                ASSERT_EQ(pixmap.copy(), expected)
                    << "format " << f << ", blending " << blend << ", from " << p.srcX << "," << p.srcY
                    << " to " << p.dstX << "," << p.dstY;
            }
        }
    }
}

// Fills and copies of whole rows take several pixels at a time: every alpha pair again, through
// them. Column x of the destination has alpha x, each row channels of its own; each source alpha
// is filled over it and drawn over it from a source of that alpha.
TEST_P(PixelDraw, blendedRowsMatchTheDivisionsForEveryAlphaPair)
{
    std::mt19937 random(11u);
    NativePixmap background(256, 16, FORMAT_RGBA8888, random);
    for (uint32_t y = 0; y < 16; ++y)
    {
        // The alpha runs over 0 to 255 along a row, while red and green depend only on the row:
        // red climbs from 0 to 255 in steps of 17, green falls from 255 to 60. Blue changes with
        // both and wraps at a byte.
        for (uint32_t x = 0; x < 256; ++x)
        {
            uint8_t* p = background.pixels + (y * 256 + x) * 4;
            p[0] = static_cast<uint8_t>(y * 17);
            p[1] = static_cast<uint8_t>(255 - y * 13);
            p[2] = static_cast<uint8_t>(x * 7 + y);
            p[3] = static_cast<uint8_t>(x);
        }
    }
    // The untouched background, used to reset the target and as the lower colour when the expected
    // value is worked out.
    const std::vector<uint8_t> below = background.copy();
    NativePixmap target(256, 16, FORMAT_RGBA8888, random);
    NativePixmap source(256, 16, FORMAT_RGBA8888, random);
    const ReadPixel read = pixelReader(FORMAT_RGBA8888);
    int mismatches = 0;
    for (uint32_t sa = 0; sa < 256; ++sa)
    {
        // Random channels with the alpha replaced by the one under test; the casts below keep the
        // same bits when the colour is passed as a signed integer.
        const uint32_t color = (static_cast<uint32_t>(random()) & 0xffffff00u) | sa;
        // The source differs from pixel to pixel in colour but shares one alpha, so a loop that
        // wrongly reused a neighbour's channels would be caught.
        for (size_t i = 0; i < source.bytes(); i += 4)
        {
            source.pixels[i] = static_cast<uint8_t>(random());
            source.pixels[i + 1] = static_cast<uint8_t>(random());
            source.pixels[i + 2] = static_cast<uint8_t>(random());
            source.pixels[i + 3] = static_cast<uint8_t>(sa);
        }
        for (const bool fill : {true, false})
        {
            // Drawing changes the target in place, so it is reset before the fill and again before
            // the copy. No call switches blending on here: the expected values rest on a new
            // pixmap blending from the start.
            std::memcpy(target.pixels, below.data(), below.size());
            if (fill)
            {
                zid_pixmapFillRect(target.record[0], 0, 0, 256, 16, static_cast<int32_t>(color));
            }
            else
            {
                zid_pixmapDrawPixmap(source.record[0], target.record[0], 0, 0, 256, 16, 0, 0, 256, 16);
            }
            for (size_t i = 0; i < below.size(); i += 4)
            {
                // The upper colour is the same for the whole fill but comes from the matching
                // source pixel for the copy.
                const uint32_t over = fill ? color : read(source.pixels + i);
                const uint32_t want = referenceBlend(over, read(below.data() + i));
                const uint32_t got = read(target.pixels + i);
                if (got != want && ++mismatches <= 10)
                {
                    ADD_FAILURE() << std::hex << (fill ? "fill " : "draw ") << over << " over "
                                  << read(below.data() + i) << ": " << got << " != " << want;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_P(PixelDraw, blendedFillsMatchThePerPixelBlendForEveryFormat)
{
    std::mt19937 random(9u);
    for (const uint32_t f : FORMATS)
    {
        for (int round = 0; round < 20; ++round)
        {
            NativePixmap pixmap(17, 11, f, random);
            // Runs of equal pixels in some rows, so that the blend-once-per-run path is taken.
            const size_t bpp = bytesPerPixel(f);
            // Row 3 gets its first pixel repeated across the full width. In the random rows, equal
            // neighbours are rare in the wider formats.
            for (size_t x = 1; x < 17; ++x)
            {
                std::memcpy(pixmap.pixels + (3 * 17 + x) * bpp, pixmap.pixels + 3 * 17 * bpp, bpp);
            }
            const auto color = static_cast<uint32_t>(random());
            // The cast comes before the subtraction; in unsigned arithmetic a small remainder
            // minus 4 would wrap. x runs from -4 to 19 and y from -3 to 12, so rectangles can
            // stick out on each side or miss the 17 x 11 pixmap altogether.
            const int32_t x = static_cast<int32_t>(random() % 24) - 4;
            const int32_t y = static_cast<int32_t>(random() % 16) - 3;
            // Width and height may be 0, which must leave the pixmap as it was.
            const int32_t w = static_cast<int32_t>(random() % 20);
            const int32_t h = static_cast<int32_t>(random() % 14);
            std::vector<uint8_t> expected = pixmap.copy();
            const ReadPixel read = pixelReader(f);
            const WritePixel write = pixelWriter(f);
            // Clips by narrowing the loop bounds: y = -3 with h = 5 leaves rows 0 and 1. A
            // rectangle outside the pixmap gives an empty range.
            for (int32_t row = std::max(y, 0); row < std::min(y + h, 11); ++row)
            {
                for (int32_t column = std::max(x, 0); column < std::min(x + w, 17); ++column)
                {
                    uint8_t* p = &expected[(static_cast<size_t>(row) * 17 + column) * bpp];
                    write(p, referenceBlend(color, read(p)));
                }
            }
            zid_pixmapFillRect(pixmap.record[0], x, y, w, h, static_cast<int32_t>(color));
            ASSERT_EQ(pixmap.copy(), expected)
                << "format " << f << ", colour " << std::hex << color << std::dec << " at " << x << "," << y
                << " size " << w << "x" << h;
        }
    }
}

// For every alpha sum and every numerator below 2^17 (a blended channel is at most 255 * 510), the
// table's multiply and shift give the truncated quotient.
TEST(PixelBlend, reciprocalQuotientsEqualTheDivisionForEveryNumerator)
{
    int mismatches = 0;
    // Starts at 1, since a sum of 0 has no quotient; the blend returns earlier in that case.
    for (uint64_t a = 1; a < detail::RECIPROCAL.size(); ++a)
    {
        const uint64_t reciprocal = detail::RECIPROCAL[a];
        for (uint64_t x = 0; x < (uint64_t{1} << 17); ++x)
        {
            // The table holds reciprocals scaled by 2^40, so the shift takes the scale out again.
            // The result must equal the truncated quotient exactly: one numerator that is off by
            // one would change a blended channel.
            if ((x * reciprocal) >> 40 != x / a && ++mismatches <= 10)
            {
                ADD_FAILURE() << x << " / " << a;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Turns a float into an integer for any input: NaN gives 0, large magnitudes saturate, and the
// rest is cut towards zero, so 2.9 gives 2 and -2.9 gives -2. A plain cast of NaN or of a value
// beyond the range of int64_t is undefined.
int64_t referenceTruncate(float v)
{
    if (!(v == v))
    {
        return 0;
    }
    // The limit lies a little below 2^63, about 9.223e18, so whatever reaches the cast fits.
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

// The scaled copy as it was: every sample and every destination pixel through the routines of its
// format, picked per pixel.
void referenceBilinear(const std::vector<uint8_t>& src, int64_t sw, int64_t sh, uint32_t sf,
                       std::vector<uint8_t>& dst, int64_t dw, int64_t dh, uint32_t df, bool blend,
                       int64_t srcX, int64_t srcY, int64_t srcWidth, int64_t srcHeight, int64_t dstX,
                       int64_t dstY, int64_t dstWidth, int64_t dstHeight)
{
    const ReadPixel readSource = pixelReader(sf);
    const ReadPixel read = pixelReader(df);
    const WritePixel write = pixelWriter(df);
    // Dividing source size minus one by the target size keeps the last sample inside the source
    // area: 4 columns onto 11 give 3 / 11, and column 10 falls at about 2.73, between columns 2
    // and 3. A source one pixel wide gives a ratio of 0, so each target column reads the same one.
    const float xRatio = static_cast<float>(srcWidth - 1) / static_cast<float>(dstWidth);
    const float yRatio = static_cast<float>(srcHeight - 1) / static_cast<float>(dstHeight);
    // Does no range check; the loops below only ask for positions that passed theirs.
    auto sample = [&](int64_t x, int64_t y)
    { return readSource(&src[(static_cast<size_t>(y) * sw + static_cast<size_t>(x)) * bytesPerPixel(sf)]); };
    // Starts at the first row that lies inside the target: with dstY = -3, i begins at 3. i still
    // counts from the unclipped top, so clipping does not shift the sampling.
    for (int64_t i = std::max<int64_t>(0, -dstY); i < dstHeight; ++i)
    {
        const float fy = static_cast<float>(i) * yRatio;
        const int64_t sy = referenceTruncate(fy) + srcY;
        const int64_t dy = dstY + i;
        // The fraction between two source rows. It is formed with srcY added to the float and not
        // taken from fy directly; the two can round differently, and the comparison is exact to
        // the byte.
        const float yDiff = (fy + static_cast<float>(srcY)) - static_cast<float>(sy);
        if (sy < 0)
        {
            continue;
        }
        // Both row numbers only grow with i, so nothing after this can be visible and the copy
        // ends. The column loop leaves its own row in the same way with a break.
        if (sy >= sh || dy >= dh)
        {
            return;
        }
        const bool hasBelow = sy + 1 < srcHeight && sy + 1 < sh;
        for (int64_t j = std::max<int64_t>(0, -dstX); j < dstWidth; ++j)
        {
            const float fx = static_cast<float>(j) * xRatio;
            const int64_t sx = referenceTruncate(fx) + srcX;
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
            // A neighbour that is not available is replaced by c1. At the corner sample both the
            // right and the lower one must exist, or c1 stands in for it too.
            const uint32_t c2 = hasRight ? sample(sx + 1, sy) : c1;
            const uint32_t c3 = hasBelow ? sample(sx, sy + 1) : c1;
            const uint32_t c4 = hasRight && hasBelow ? sample(sx + 1, sy + 1) : c1;
            // The four weights add up to 1. With xDiff = 0.25 and yDiff = 0.5 they are 0.375,
            // 0.125, 0.375 and 0.125.
            const float ta = (1 - xDiff) * (1 - yDiff);
            const float tb = xDiff * (1 - yDiff);
            const float tc = (1 - xDiff) * yDiff;
            const float td = xDiff * yDiff;
            uint32_t color = 0;
            // Treats the four bytes alike, alpha included. The sum is truncated and not rounded,
            // and its terms are added in a fixed order; either matters for a match to the last
            // bit.
            for (int shift = 24; shift >= 0; shift -= 8)
            {
                const float v = static_cast<float>((c1 >> shift) & 0xff) * ta +
                                static_cast<float>((c2 >> shift) & 0xff) * tb +
                                static_cast<float>((c3 >> shift) & 0xff) * tc +
                                static_cast<float>((c4 >> shift) & 0xff) * td;
                color |= (static_cast<uint32_t>(referenceTruncate(v)) & 0xffu) << shift;
            }
            uint8_t* dp = &dst[(static_cast<size_t>(dy) * dw + static_cast<size_t>(dx)) * bytesPerPixel(df)];
            // Blending comes after the interpolation, so the mixed colour is blended once per
            // target pixel.
            write(dp, blend ? referenceBlend(color, read(dp)) : color);
        }
    }
}

// Unlike an unscaled placement it has separate sizes for source and target; their ratio sets the
// sampling step.
struct ScaledPlacement
{
    int32_t srcX, srcY, srcWidth, srcHeight, dstX, dstY, dstWidth, dstHeight;
};

// Enlarged, shrunk, stretched one way, and clipped by each edge of either pixmap.
constexpr ScaledPlacement SCALED_PLACEMENTS[] = {
    {0, 0, 13, 9, 0, 0, 11, 10}, {0, 0, 4, 3, 0, 0, 11, 10},    {2, 1, 9, 7, 1, 2, 5, 3},
    {-3, -2, 10, 8, 0, 0, 7, 9}, {0, 0, 13, 9, -4, -3, 20, 17}, {5, 4, 13, 9, 6, 7, 9, 6},
    {0, 0, 13, 1, 0, 5, 11, 2},  {12, 8, 1, 1, 3, 3, 4, 4},
};

TEST_P(PixelDraw, scaledCopiesMatchThePerPixelLoopForEveryFormatPair)
{
    std::mt19937 random(17u);
    for (const uint32_t sf : FORMATS)
    {
        for (const uint32_t df : FORMATS)
        {
            for (const bool blend : {false, true})
            {
                for (const ScaledPlacement& p : SCALED_PLACEMENTS)
                {
                    // These sizes are fixed because the placements are written for them: source x
                    // beyond 12 or y beyond 8 is outside, as is target x beyond 10 or y beyond 9.
                    NativePixmap src(13, 9, sf, random);
                    NativePixmap dst(11, 10, df, random);
                    std::vector<uint8_t> expected = dst.copy();
                    referenceBilinear(src.copy(), src.width, src.height, sf, expected, dst.width, dst.height,
                                      df, blend, p.srcX, p.srcY, p.srcWidth, p.srcHeight, p.dstX, p.dstY,
                                      p.dstWidth, p.dstHeight);
                    zid_pixmapSetBlend(dst.record[0], blend ? 1 : 0);
                    // Source and target sizes differ in each placement, which sends the call down
                    // the scaling path.
                    zid_pixmapDrawPixmap(src.record[0], dst.record[0], p.srcX, p.srcY, p.srcWidth,
                                         p.srcHeight, p.dstX, p.dstY, p.dstWidth, p.dstHeight);
                    ASSERT_EQ(dst.copy(), expected)
                        << "formats " << sf << " -> " << df << ", blending " << blend << ", source at "
                        << p.srcX << "," << p.srcY << " size " << p.srcWidth << "x" << p.srcHeight << ", to "
                        << p.dstX << "," << p.dstY << " size " << p.dstWidth << "x" << p.dstHeight;
                }
            }
        }
    }
}

// An outline blends its top and bottom rows, then its left and right columns, so that the corners
// are blended twice; clipped on each side.
TEST_P(PixelDraw, blendedOutlinesMatchThePerPixelBlendForEveryFormat)
{
    std::mt19937 random(23u);
    for (const uint32_t f : FORMATS)
    {
        for (int round = 0; round < 20; ++round)
        {
            NativePixmap pixmap(17, 11, f, random);
            const auto color = static_cast<uint32_t>(random());
            const int32_t x = static_cast<int32_t>(random() % 24) - 4;
            const int32_t y = static_cast<int32_t>(random() % 16) - 3;
            // At least 1, unlike in the fill test. With a height of 1 the top and bottom rows are
            // the same row, and a 1 x 1 outline blends its single pixel four times.
            const int32_t w = static_cast<int32_t>(random() % 20) + 1;
            const int32_t h = static_cast<int32_t>(random() % 14) + 1;
            std::vector<uint8_t> expected = pixmap.copy();
            const ReadPixel read = pixelReader(f);
            const WritePixel write = pixelWriter(f);
            const size_t bpp = bytesPerPixel(f);
            // Clips pixel by pixel, then blends onto whatever is there. Since each blend reads the
            // result of the one before, the number of visits to a pixel matters.
            const auto blendAt = [&](int32_t column, int32_t row)
            {
                if (column >= 0 && column < 17 && row >= 0 && row < 11)
                {
                    uint8_t* p = &expected[(static_cast<size_t>(row) * 17 + column) * bpp];
                    write(p, referenceBlend(color, read(p)));
                }
            };
            // Goes over the full width both times, corners included, before the columns are
            // touched.
            for (const int32_t row : {y, y + h - 1})
            {
                for (int32_t column = x; column < x + w; ++column)
                {
                    blendAt(column, row);
                }
            }
            // Also runs over the full height, which gives the corners their second blend. Stopping
            // one pixel short at either end would leave them lighter than the library draws them.
            for (const int32_t column : {x, x + w - 1})
            {
                for (int32_t row = y; row < y + h; ++row)
                {
                    blendAt(column, row);
                }
            }
            zid_pixmapDrawRect(pixmap.record[0], x, y, w, h, static_cast<int32_t>(color));
            ASSERT_EQ(pixmap.copy(), expected)
                << "format " << f << ", colour " << std::hex << color << std::dec << " at " << x << "," << y
                << " size " << w << "x" << h;
        }
    }
}

// Each loop set becomes a test case of its own, named after the set, so a failure names the loops
// at fault and a missing instruction set skips only its own cases.
INSTANTIATE_TEST_SUITE_P(EachLoopSet, PixelDraw, testing::ValuesIn(LOOP_SETS),
                         [](const testing::TestParamInfo<LoopSet>& param)
                         { return std::string(param.param.name); });

} // namespace
