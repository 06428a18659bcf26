/*
 * Checks how a 32-bit colour with alpha in its top byte is stored in the bits of a float and read
 * back. Packing clears bit 24, the lowest alpha bit, and unpacking turns alpha 254 into 255, so
 * full opacity survives while other odd alphas drop by one. The last test covers the plain
 * float-to-bits conversions.
 */
#include "utils/NumberUtils.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace
{

using zid::NumberUtils;

TEST(NumberUtils, intToFloatColorClearsTheLowestAlphaBit)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(NumberUtils::intToFloatColor(-1)), 0xFEFFFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(NumberUtils::intToFloatColor(0x01000000)), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(NumberUtils::intToFloatColor(0x7F123456)), 0x7E123456u);
}

TEST(NumberUtils, packedColourIsNeverNaNOrInfinite)
{
    for (uint32_t alpha = 0; alpha < 256; ++alpha)
    {
        // Bits 23 to 30 are the exponent, and all ones there mean infinity or NaN. Alpha 0x7F with
        // 0x00800000 would be exactly infinity; clearing bit 24 prevents it.
        for (uint32_t low : {0u, 0x00FFFFFFu, 0x00800000u, 0x00000001u})
        {
            const float packed = NumberUtils::intToFloatColor(static_cast<int32_t>(alpha << 24 | low));
            ASSERT_TRUE(std::isfinite(packed)) << alpha << " " << low;
        }
    }
}

TEST(NumberUtils, floatToIntColorWidensOnly254)
{
    for (uint32_t alpha = 0; alpha < 256; ++alpha)
    {
        // The bits are built directly because intToFloatColor cannot produce an odd alpha.
        const auto bits = static_cast<int32_t>(alpha << 24 | 0x00A1B2C3u);
        const auto unpacked = static_cast<uint32_t>(NumberUtils::floatToIntColor(std::bit_cast<float>(bits)));
        EXPECT_EQ(unpacked & 0x00FFFFFFu, 0x00A1B2C3u);
        EXPECT_EQ(unpacked >> 24, alpha == 254 ? 255u : alpha) << alpha;
    }
}

TEST(NumberUtils, packAndUnpackKeepEvenAlphaBytes)
{
    for (uint32_t alpha = 0; alpha < 256; alpha += 2)
    {
        const auto abgr = static_cast<int32_t>(alpha << 24 | 0x00010203u);
        const auto back =
            static_cast<uint32_t>(NumberUtils::floatToIntColor(NumberUtils::intToFloatColor(abgr)));
        EXPECT_EQ(back, alpha == 254 ? 0xFF010203u : static_cast<uint32_t>(abgr)) << alpha;
    }
    // Odd bytes lose their lowest bit, except 255, which comes back through 254.
    EXPECT_EQ(static_cast<uint32_t>(NumberUtils::floatToIntColor(NumberUtils::intToFloatColor(-1))),
              0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(NumberUtils::floatToIntColor(NumberUtils::intToFloatColor(0x81000000))) >>
                  24,
              0x80u);
}

TEST(NumberUtils, floatToIntBitsCanonicalisesNaNOnly)
{
    // Two NaNs with different sign and payload collapse to 0x7FC00000, whereas the raw conversion
    // keeps 0x7F800001. Negative zero keeps its sign bit.
    EXPECT_EQ(NumberUtils::floatToIntBits(std::bit_cast<float>(0x7F800001u)), 0x7FC00000);
    EXPECT_EQ(NumberUtils::floatToIntBits(std::bit_cast<float>(0xFFC12345u)), 0x7FC00000);
    EXPECT_EQ(NumberUtils::floatToIntBits(-0.0f), static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(NumberUtils::floatToIntBits(0.0f), 0);
    EXPECT_EQ(NumberUtils::floatToIntBits(std::numeric_limits<float>::infinity()), 0x7F800000);
    EXPECT_EQ(NumberUtils::floatToRawIntBits(std::bit_cast<float>(0x7F800001u)), 0x7F800001);
}

} // namespace
