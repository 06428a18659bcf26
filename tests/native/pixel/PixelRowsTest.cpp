// The vector row loops of the pixel library against the scalar routines, for each compiled set
// (SSE2, AVX2, AVX-512 and AVX-512 with VBMI; a set the processor cannot run is skipped and says
// so). The steps of the blend are checked on every input they take: the kept alpha and the alpha
// sum for every alpha pair, the quotient by the sum for every sum and every numerator up to 255
// times it. The RGB565 conversions are checked for every value both ways, the blend onto RGB565
// for every value and every source alpha; the rows for every alpha pair, for counts that leave a
// tail, and for a copy onto a later or an earlier part of its own row.

#include "native/pixel/PixelRows.hpp"

#include "native/pixel/PixelFormats.hpp"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using namespace zid::pixel;
using detail::RowLoops;

struct LoopSet
{
    const char* name;
    const RowLoops* (*get)();
    // Pixels a blend loop and a conversion loop take at a time.
    size_t blendPixels;
    size_t convertPixels;
};

void PrintTo(const LoopSet& set, std::ostream* out)
{
    *out << set.name;
}

const LoopSet LOOP_SETS[] = {{"sse2", &detail::sse2RowLoops, 4, 8},
                             {"avx2", &detail::avx2RowLoops, 8, 16},
                             {"avx512", &detail::avx512RowLoops, 16, 16},
                             {"avx512vbmi", &detail::avx512VbmiRowLoops, 16, 16}};

class PixelRows : public testing::TestWithParam<LoopSet>
{
protected:
    void SetUp() override
    {
        loops = GetParam().get();
        if (loops == nullptr)
        {
            GTEST_SKIP() << "the " << GetParam().name
                         << " loops are not compiled or this processor lacks them";
        }
    }

    const RowLoops* loops = nullptr;
};

uint32_t readRgba(const uint8_t* p)
{
    return readPixel<FORMAT_RGBA8888>(p);
}

TEST_P(PixelRows, keptAlphaAndAlphaSumMatchTheDivisionForEveryAlphaPair)
{
    std::vector<uint16_t> sa(65536);
    std::vector<uint16_t> da(65536);
    for (uint32_t i = 0; i < 65536; ++i)
    {
        sa[i] = static_cast<uint16_t>(i >> 8);
        da[i] = static_cast<uint16_t>(i & 0xff);
    }
    std::vector<uint16_t> kept(65536, 0xffff);
    std::vector<uint16_t> sum(65536, 0xffff);
    loops->alphaSums(sa.data(), da.data(), kept.data(), sum.data(), sa.size());
    int mismatches = 0;
    for (uint32_t i = 0; i < 65536; ++i)
    {
        const uint32_t wantKept = da[i] - (sa[i] * da[i]) / 255u;
        const uint32_t wantSum = sa[i] + wantKept;
        ASSERT_LE(wantSum, 255u);
        if ((kept[i] != wantKept || sum[i] != wantSum) && ++mismatches <= 10)
        {
            ADD_FAILURE() << "sa " << sa[i] << " da " << da[i] << ": kept " << kept[i] << " sum " << sum[i]
                          << ", want " << wantKept << " and " << wantSum;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_P(PixelRows, quotientsEqualTheDivisionForEverySumAndNumerator)
{
    std::vector<uint16_t> x;
    std::vector<uint16_t> sums;
    std::vector<uint16_t> q;
    int mismatches = 0;
    for (uint32_t a = 1; a <= 255; ++a)
    {
        // Every numerator 0..255a, padded with zeros to whole vectors.
        const size_t count = (255 * a + 1 + 15) / 16 * 16;
        x.assign(count, 0);
        for (uint32_t v = 0; v <= 255 * a; ++v)
        {
            x[v] = static_cast<uint16_t>(v);
        }
        sums.assign(count, static_cast<uint16_t>(a));
        q.assign(count, 0xffff);
        loops->quotients(x.data(), sums.data(), q.data(), count);
        for (uint32_t v = 0; v <= 255 * a; ++v)
        {
            if (q[v] != v / a && ++mismatches <= 10)
            {
                ADD_FAILURE() << v << " / " << a << " gave " << q[v];
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Two sums in one vector, different for every pixel: each pixel divides by its own.
TEST_P(PixelRows, quotientsDivideEachPixelByItsOwnSum)
{
    std::vector<uint16_t> x(512);
    std::vector<uint16_t> sums(512);
    std::vector<uint16_t> q(512, 0xffff);
    for (uint32_t k = 0; k < 256; ++k)
    {
        const uint32_t a = 1 + (k * 97) % 255;
        sums[2 * k] = sums[2 * k + 1] = static_cast<uint16_t>(a);
        x[2 * k] = static_cast<uint16_t>(255 * a);
        x[2 * k + 1] = static_cast<uint16_t>((k * 131) % (255 * a + 1));
    }
    loops->quotients(x.data(), sums.data(), q.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ(q[i], x[i] / sums[i]) << x[i] << " / " << sums[i];
    }
}

TEST_P(PixelRows, rgb565ExpandsAsTheTablesForEveryValue)
{
    std::vector<uint8_t> src(65536 * 2);
    for (uint32_t v = 0; v < 65536; ++v)
    {
        detail::store16(&src[v * 2], static_cast<uint16_t>(v));
    }
    std::vector<uint8_t> dst(65536 * 4, 0);
    ASSERT_EQ(loops->fromRgb565(src.data(), dst.data(), 65536), 65536u);
    for (uint32_t v = 0; v < 65536; ++v)
    {
        ASSERT_EQ(readRgba(&dst[v * 4]), readPixel<FORMAT_RGB565>(&src[v * 2])) << "value " << v;
    }
}

// Every RGB565 value, from colours whose dropped low bits are all clear, all set and mixed, and
// whose alpha varies.
TEST_P(PixelRows, rgba8888PacksAsTheScalarWriteForEveryRgb565Value)
{
    std::vector<uint8_t> src(65536 * 4);
    std::vector<uint8_t> dst(65536 * 2);
    for (const uint32_t lowBits : {0x000000u, 0x070307u, 0x050102u, 0x020206u})
    {
        for (uint32_t v = 0; v < 65536; ++v)
        {
            const uint32_t rgb = (v >> 11) << 19 | ((v >> 5) & 0x3f) << 10 | (v & 0x1f) << 3;
            writePixel<FORMAT_RGBA8888>(&src[v * 4], (rgb | lowBits) << 8 | ((v * 37) & 0xff));
        }
        std::memset(dst.data(), 0, dst.size());
        ASSERT_EQ(loops->toRgb565(src.data(), dst.data(), 65536), 65536u);
        for (uint32_t v = 0; v < 65536; ++v)
        {
            uint8_t want[2];
            writePixel<FORMAT_RGB565>(want, readRgba(&src[v * 4]));
            ASSERT_EQ(detail::load16(want), v);
            ASSERT_EQ(detail::load16(&dst[v * 2]), v) << std::hex << readRgba(&src[v * 4]);
        }
    }
}

// Every RGB565 destination value under sources of alphas at the ends and in the middle, and every
// alpha over destination values spread over the range; the source channels vary.
TEST_P(PixelRows, blendsOntoRgb565AsTheScalarLoop)
{
    std::vector<uint8_t> below(65536 * 2);
    std::vector<uint8_t> source(65536 * 4);
    std::vector<uint8_t> row(65536 * 2);
    int mismatches = 0;
    const auto check = [&](size_t count, auto alphaOf)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            writePixel<FORMAT_RGBA8888>(&source[i * 4], ((i * 2654435761u) & 0xffffff00u) | alphaOf(i));
        }
        row = below;
        ASSERT_EQ(loops->blendOntoRgb565(source.data(), row.data(), count), count);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t want[2];
            writePixel<FORMAT_RGB565>(
                want, blendSourceOver(readRgba(&source[i * 4]), readPixel<FORMAT_RGB565>(&below[i * 2])));
            if (detail::load16(&row[i * 2]) != detail::load16(want) && ++mismatches <= 10)
            {
                ADD_FAILURE() << std::hex << readRgba(&source[i * 4]) << " over "
                              << detail::load16(&below[i * 2]) << ": " << detail::load16(&row[i * 2])
                              << " != " << detail::load16(want);
            }
        }
    };
    for (uint32_t v = 0; v < 65536; ++v)
    {
        detail::store16(&below[v * 2], static_cast<uint16_t>(v));
    }
    for (const uint32_t sa : {0u, 1u, 2u, 64u, 127u, 128u, 129u, 254u, 255u})
    {
        check(65536, [sa](uint32_t) { return sa; });
    }
    // 256 alphas, each over 256 destination values.
    for (uint32_t i = 0; i < 65536; ++i)
    {
        detail::store16(&below[i * 2], static_cast<uint16_t>((i & 0xff) * 257));
    }
    check(65536, [](uint32_t i) { return i >> 8; });
    EXPECT_EQ(mismatches, 0);
}

// Pixel rows of every alpha pair: 256 source alphas over a destination row whose pixel x has
// alpha x, channels at the ends and in the middle of their range.
TEST_P(PixelRows, blendedRowsMatchTheScalarBlendForEveryAlphaPair)
{
    const uint32_t levels[] = {0, 1, 127, 128, 254, 255};
    std::vector<uint8_t> below(256 * 4);
    std::vector<uint8_t> source(256 * 4);
    std::vector<uint8_t> row(256 * 4);
    int mismatches = 0;
    for (uint32_t sa = 0; sa < 256; ++sa)
    {
        for (const uint32_t s : levels)
        {
            for (const uint32_t d : levels)
            {
                for (uint32_t x = 0; x < 256; ++x)
                {
                    writePixel<FORMAT_RGBA8888>(&below[x * 4],
                                                d << 24 | (255 - d) << 16 | ((d + x) & 0xff) << 8 | x);
                    writePixel<FORMAT_RGBA8888>(&source[x * 4],
                                                s << 24 | ((s * 3 + x) & 0xff) << 16 | (255 - s) << 8 | sa);
                }
                const uint32_t color = s << 24 | (255 - s) << 16 | ((s * 5) & 0xff) << 8 | sa;
                for (const bool fill : {true, false})
                {
                    row = below;
                    const size_t done = fill ? loops->blendColor(row.data(), 256, color)
                                             : loops->blendPixels(source.data(), row.data(), 256);
                    ASSERT_EQ(done, 256u);
                    for (uint32_t x = 0; x < 256; ++x)
                    {
                        const uint32_t over = fill ? color : readRgba(&source[x * 4]);
                        const uint32_t want = blendSourceOver(over, readRgba(&below[x * 4]));
                        const uint32_t got = readRgba(&row[x * 4]);
                        if (got != want && ++mismatches <= 10)
                        {
                            ADD_FAILURE() << std::hex << (fill ? "fill " : "draw ") << over << " over "
                                          << readRgba(&below[x * 4]) << ": " << got << " != " << want;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Each loop does whole vectors only and leaves the pixels after them alone, for counts up to
// three vectors and more (a loop may take two vectors a step and one at the end); the colour fill
// blends a uniform run once and a change inside it again, the draw a source whose red varies.
TEST_P(PixelRows, loopsDoWholeVectorsAndLeaveTheTail)
{
    std::mt19937 random(5u);
    for (size_t count = 0; count < 72; ++count)
    {
        std::vector<uint8_t> rgba(80 * 4);
        for (uint8_t& b : rgba)
        {
            b = static_cast<uint8_t>(random());
        }
        // A uniform run with one different pixel in it.
        for (size_t x = 1; x < 80; ++x)
        {
            std::memcpy(&rgba[x * 4], &rgba[0], 4);
        }
        rgba[21 * 4 + 1] ^= 0x55;
        std::vector<uint8_t> rgb565(80 * 2);
        for (uint8_t& b : rgb565)
        {
            b = static_cast<uint8_t>(random());
        }
        const std::vector<uint8_t> rgbaBefore = rgba;
        const std::vector<uint8_t> rgb565Before = rgb565;
        const uint32_t color = 0x9a3c5e80u;

        std::vector<uint8_t> row = rgbaBefore;
        const size_t filled = loops->blendColor(row.data(), count, color);
        ASSERT_EQ(filled, count / GetParam().blendPixels * GetParam().blendPixels) << "count " << count;
        for (size_t x = 0; x < 80; ++x)
        {
            const uint32_t was = readRgba(&rgbaBefore[x * 4]);
            ASSERT_EQ(readRgba(&row[x * 4]), x < filled ? blendSourceOver(color, was) : was)
                << "count " << count << ", pixel " << x;
        }

        // The same pixels in reverse order, red changed from pixel to pixel.
        std::vector<uint8_t> source(rgbaBefore.size());
        for (size_t x = 0; x < 80; ++x)
        {
            std::memcpy(&source[x * 4], &rgbaBefore[(79 - x) * 4], 4);
            source[x * 4] ^= static_cast<uint8_t>(x * 7);
        }
        row = rgbaBefore;
        const size_t drawn = loops->blendPixels(source.data(), row.data(), count);
        ASSERT_EQ(drawn, count / GetParam().blendPixels * GetParam().blendPixels) << "count " << count;
        for (size_t x = 0; x < 80; ++x)
        {
            const uint32_t was = readRgba(&rgbaBefore[x * 4]);
            ASSERT_EQ(readRgba(&row[x * 4]), x < drawn ? blendSourceOver(readRgba(&source[x * 4]), was) : was)
                << "count " << count << ", pixel " << x;
        }

        std::vector<uint8_t> packed = rgb565Before;
        const size_t toDone = loops->toRgb565(rgbaBefore.data(), packed.data(), count);
        ASSERT_EQ(toDone, count / GetParam().convertPixels * GetParam().convertPixels) << "count " << count;
        for (size_t x = 0; x < 80; ++x)
        {
            uint8_t want[2] = {rgb565Before[x * 2], rgb565Before[x * 2 + 1]};
            if (x < toDone)
            {
                writePixel<FORMAT_RGB565>(want, readRgba(&rgbaBefore[x * 4]));
            }
            ASSERT_EQ(detail::load16(&packed[x * 2]), detail::load16(want))
                << "count " << count << ", pixel " << x;
        }

        std::vector<uint8_t> blended = rgb565Before;
        const size_t blendDone = loops->blendOntoRgb565(rgbaBefore.data(), blended.data(), count);
        ASSERT_EQ(blendDone, count / GetParam().convertPixels * GetParam().convertPixels)
            << "count " << count;
        for (size_t x = 0; x < 80; ++x)
        {
            uint8_t want[2] = {rgb565Before[x * 2], rgb565Before[x * 2 + 1]};
            if (x < blendDone)
            {
                writePixel<FORMAT_RGB565>(
                    want, blendSourceOver(readRgba(&rgbaBefore[x * 4]), readPixel<FORMAT_RGB565>(want)));
            }
            ASSERT_EQ(detail::load16(&blended[x * 2]), detail::load16(want))
                << "count " << count << ", pixel " << x;
        }

        std::vector<uint8_t> expanded = rgbaBefore;
        const size_t fromDone = loops->fromRgb565(rgb565Before.data(), expanded.data(), count);
        ASSERT_EQ(fromDone, count / GetParam().convertPixels * GetParam().convertPixels) << "count " << count;
        for (size_t x = 0; x < 80; ++x)
        {
            ASSERT_EQ(readRgba(&expanded[x * 4]), x < fromDone
                                                      ? readPixel<FORMAT_RGB565>(&rgb565Before[x * 2])
                                                      : readRgba(&rgbaBefore[x * 4]))
                << "count " << count << ", pixel " << x;
        }
    }
}

// Within one row, a target less than a vector after the source would read pixels the copy has
// written: the loop leaves the whole row to the scalar loop. From a vector on, and before the
// source, it blends as if source and destination were apart; shifts up to past four vectors, for a
// loop that reads a step of two vectors ahead of the step it writes.
TEST_P(PixelRows, blendingOntoALaterPartOfItsOwnRowWaitsForAWholeVector)
{
    std::mt19937 random(8u);
    std::vector<uint8_t> row(208 * 4);
    for (uint8_t& b : row)
    {
        b = static_cast<uint8_t>(random());
    }
    for (size_t shift = 1; shift < 80; ++shift)
    {
        std::vector<uint8_t> pixels = row;
        const std::vector<uint8_t> before = pixels;
        const size_t done = loops->blendPixels(pixels.data(), pixels.data() + shift * 4, 128);
        if (shift < GetParam().blendPixels)
        {
            ASSERT_EQ(done, 0u) << "shift " << shift;
            EXPECT_EQ(pixels, before) << "shift " << shift;
            continue;
        }
        ASSERT_EQ(done, 128u) << "shift " << shift;
        // The vector is no longer than the shift, so every pixel read is either untouched or
        // written earlier, as the scalar loop reads it.
        std::vector<uint8_t> expected = before;
        for (size_t x = 0; x < done; ++x)
        {
            uint8_t* dp = &expected[(x + shift) * 4];
            writePixel<FORMAT_RGBA8888>(dp, blendSourceOver(readRgba(&expected[x * 4]), readRgba(dp)));
        }
        EXPECT_EQ(pixels, expected) << "shift " << shift;
    }
    // Onto an earlier part: each source pixel is read before the copy reaches it.
    for (size_t shift = 1; shift < 80; ++shift)
    {
        std::vector<uint8_t> pixels = row;
        std::vector<uint8_t> expected = row;
        const size_t done = loops->blendPixels(pixels.data() + shift * 4, pixels.data(), 128);
        ASSERT_EQ(done, 128u) << "shift " << shift;
        for (size_t x = 0; x < 128; ++x)
        {
            uint8_t* dp = &expected[x * 4];
            writePixel<FORMAT_RGBA8888>(dp,
                                        blendSourceOver(readRgba(&expected[(x + shift) * 4]), readRgba(dp)));
        }
        EXPECT_EQ(pixels, expected) << "shift " << shift;
    }
}

INSTANTIATE_TEST_SUITE_P(EachSet, PixelRows, testing::ValuesIn(LOOP_SETS),
                         [](const testing::TestParamInfo<LoopSet>& param)
                         { return std::string(param.param.name); });

} // namespace
