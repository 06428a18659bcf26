/*
 * Checks how a region over a texture turns pixel rectangles into coordinates between 0 and 1 and
 * derives a size in texels from them. The tests build a region on a texture from makeTexture,
 * change it through setRegion or flip where needed, and mostly hand it to expectCoordinates, which
 * compares four coordinates and the size. Two parameterised suites run tables of cases, one for
 * pixel rectangles and one for the rounding behind the size. Single texels get special attention,
 * because their coordinates are drawn in by a quarter texel.
 */
#include "graphics/g2d/TextureRegion.hpp"

#include "G2dCpuSupport.hpp"
#include "utils/Errors.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using RegionTest = testing::FakeTextureTest;

// Coordinates are compared with gtest's tolerance of four float steps, so a last-bit difference
// passes here. The test of the reciprocal product therefore uses exact comparison instead.
void expectCoordinates(const TextureRegion& region, float u, float v, float u2, float v2, int32_t width,
                       int32_t height)
{
    EXPECT_FLOAT_EQ(region.getU(), u);
    EXPECT_FLOAT_EQ(region.getV(), v);
    EXPECT_FLOAT_EQ(region.getU2(), u2);
    EXPECT_FLOAT_EQ(region.getV2(), v2);
    EXPECT_EQ(region.getRegionWidth(), width);
    EXPECT_EQ(region.getRegionHeight(), height);
}

TEST_F(RegionTest, wholeTextureCoversZeroToOne)
{
    Texture& texture = makeTexture(64, 32);
    const TextureRegion region(&texture);
    EXPECT_EQ(region.getTexture(), &texture);
    expectCoordinates(region, 0.0f, 0.0f, 1.0f, 1.0f, 64, 32);
}

TEST_F(RegionTest, wholeTextureConstructorRejectsNullTexture)
{
    try
    {
        // The cast gives the null the type Texture*, so the call selects the constructor that
        // takes a texture.
        const TextureRegion region(static_cast<Texture*>(nullptr));
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "texture cannot be null.");
    }
}

struct PixelCase
{
    // Becomes part of the test's name, so it must be unique within its table and hold only letters
    // and digits.
    const char* name;
    int32_t textureWidth;
    int32_t textureHeight;
    int32_t x, y, width, height;
    float u, v, u2, v2;
    // Kept apart from the requested width and height because the reported size drops the sign: a
    // width of -20 gives 20.
    int32_t regionWidth, regionHeight;
};

class RegionPixelRectangle : public testing::FakeTextureTest, public ::testing::WithParamInterface<PixelCase>
{
};

TEST_P(RegionPixelRectangle, givesCoordinatesAndSize)
{
    const PixelCase& c = GetParam();
    Texture& texture = makeTexture(c.textureWidth, c.textureHeight);
    const TextureRegion region(&texture, c.x, c.y, c.width, c.height);
    expectCoordinates(region, c.u, c.v, c.u2, c.v2, c.regionWidth, c.regionHeight);
}

// The inset applies only when both sides are one texel: at x 10 of 512, u is 10.25 / 512 and u2 is
// 10.75 / 512, while 2 x 1 and 1 x 2 keep whole edges. Nothing is clamped to the image: width -20
// on 64 texels ends at -0.3125, and 190 on 128 ends at about 1.48.
INSTANTIATE_TEST_SUITE_P(
    TextureRegion, RegionPixelRectangle,
    ::testing::Values(PixelCase{"quarterOfTexture", 64, 32, 16, 8, 16, 8, 0.25f, 0.25f, 0.5f, 0.5f, 16, 8},
                      PixelCase{"singleTexelInsetByQuarter", 512, 256, 10, 20, 1, 1, 10.25f / 512,
                                20.25f / 256, 10.75f / 512, 20.75f / 256, 1, 1},
                      PixelCase{"twoByOneNotInset", 512, 256, 10, 20, 2, 1, 10.0f / 512, 20.0f / 256,
                                12.0f / 512, 21.0f / 256, 2, 1},
                      PixelCase{"oneByTwoNotInset", 512, 256, 10, 20, 1, 2, 10.0f / 512, 20.0f / 256,
                                11.0f / 512, 22.0f / 256, 1, 2},
                      PixelCase{"negativeWidthMirrorsBeyondLeftEdge", 64, 32, 0, 0, -20, 10, 0.0f, 0.0f,
                                -20.0f * (1.0f / 64), 10.0f / 32, 20, 10},
                      PixelCase{"largerThanImageReachesPastOne", 128, 32, 0, 0, 190, 55, 0.0f, 0.0f,
                                190.0f / 128, 55.0f / 32, 190, 55}),
    [](const ::testing::TestParamInfo<PixelCase>& param) { return std::string(param.param.name); });

TEST_F(RegionTest, pixelCoordinatesAreProductsWithTheReciprocal)
{
    // On a texture 6 texels wide, 5 x (1 / 6) and 5 / 6 differ in the last bit; the product is
    // the contract.
    Texture& texture = makeTexture(6, 6);
    const TextureRegion region(&texture, 5, 0, 2, 6);
    const float inverse = 1.0f / 6.0f;
    // Guards the test itself: were the two results equal, the check of u below could not tell a
    // product from a division.
    ASSERT_NE(5.0f * inverse, 5.0f / 6.0f);
    EXPECT_EQ(region.getU(), 5.0f * inverse);
    EXPECT_EQ(region.getU2(), 7.0f * inverse);
}

TEST_F(RegionTest, coordinateFormRoundsSizeHalfUp)
{
    Texture& texture = makeTexture(10, 10);
    TextureRegion region(&texture);
    region.setRegion(0.0f, 0.0f, 0.25f, 0.5f);
    EXPECT_EQ(region.getRegionWidth(), 3); // 2.5
    EXPECT_EQ(region.getRegionHeight(), 5);
    // The order of the coordinates does not change the size.
    region.setRegion(0.25f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(region.getRegionWidth(), 3);
    EXPECT_EQ(region.getRegionHeight(), 5);
}

TEST_F(RegionTest, mirroredSingleTexelIsWidenedByTheInset)
{
    Texture& texture = makeTexture(4, 4);
    TextureRegion region(&texture);
    // The span of 0.25 on 4 texels is one texel, so the inset of 0.25 / 4 = 0.0625 applies. It is
    // added to u and taken from u2 whatever their order, so here the span grows from 0.25 to
    // 0.375.
    region.setRegion(0.5f, 0.5f, 0.25f, 0.25f);
    expectCoordinates(region, 0.5f + 0.0625f, 0.5f + 0.0625f, 0.25f - 0.0625f, 0.25f - 0.0625f, 1, 1);
}

TEST_F(RegionTest, copyOfSingleTexelRegionIsInsetAgain)
{
    Texture& texture = makeTexture(8, 8);
    const TextureRegion single(&texture, 2, 3, 1, 1);
    TextureRegion copy;
    // The source runs from 2.25 / 8 to 2.75 / 8, half a texel, which rounds up to a size of 1 and
    // so draws the inset again. Both u and u2 arrive at 2.5 / 8, yet the size stays 1.
    copy.setRegion(single);
    EXPECT_EQ(copy.getTexture(), &texture);
    const float quarter = 0.25f / 8.0f;
    expectCoordinates(copy, single.getU() + quarter, single.getV() + quarter, single.getU2() - quarter,
                      single.getV2() - quarter, 1, 1);
}

TEST_F(RegionTest, relativeRectangleStartsAtOtherRegionsFirstTexel)
{
    Texture& texture = makeTexture(256, 128);
    const TextureRegion base(&texture, 100, 40, 50, 50);
    // The offsets count from the base's first texel: 100 + 3 = 103 and 40 + 4 = 44.
    const TextureRegion relative(base, 3, 4, 5, 6);
    const TextureRegion direct(&texture, 103, 44, 5, 6);
    EXPECT_EQ(relative.getTexture(), &texture);
    expectCoordinates(relative, direct.getU(), direct.getV(), direct.getU2(), direct.getV2(), 5, 6);
    EXPECT_EQ(base.getRegionX(), 100);
    EXPECT_EQ(base.getRegionY(), 40);
}

TEST_F(RegionTest, flipExchangesCoordinatesAndKeepsSize)
{
    Texture& texture = makeTexture(64, 32);
    TextureRegion region(&texture, 16, 8, 16, 8);

    region.flip(false, false);
    expectCoordinates(region, 0.25f, 0.25f, 0.5f, 0.5f, 16, 8);

    region.flip(true, false);
    expectCoordinates(region, 0.5f, 0.25f, 0.25f, 0.5f, 16, 8);
    region.flip(false, true);
    expectCoordinates(region, 0.5f, 0.5f, 0.25f, 0.25f, 16, 8);

    // The region carries its state from step to step, so this double flip undoes the two single
    // ones before it.
    region.flip(true, true);
    expectCoordinates(region, 0.25f, 0.25f, 0.5f, 0.5f, 16, 8);
}

TEST_F(RegionTest, emptyRegionHasNothing)
{
    const TextureRegion region;
    EXPECT_EQ(region.getTexture(), nullptr);
    expectCoordinates(region, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0);
}

struct RoundCase
{
    const char* name;
    float value;
    int32_t expected;
};

class RegionRounding : public ::testing::TestWithParam<RoundCase>
{
};

TEST_P(RegionRounding, roundsToNearestWithHalfUp)
{
    EXPECT_EQ(TextureRegion::roundToInt(GetParam().value), GetParam().expected);
}

// Halves go towards positive infinity, so -2.5 gives -2, not -3. The value just below 0.5 catches
// a sum done in float, where adding 0.5f rounds to 1.0 and would give 1. NaN and values outside
// the int32_t range need defined results because a plain cast of them is undefined behaviour.
INSTANTIATE_TEST_SUITE_P(
    TextureRegion, RegionRounding,
    ::testing::Values(RoundCase{"halfUp", 2.5f, 3}, RoundCase{"belowHalf", 2.4999998f, 2},
                      RoundCase{"justBelowOneHalf", 0.49999997f, 0}, RoundCase{"negativeHalfUp", -2.5f, -2},
                      RoundCase{"nan", std::numeric_limits<float>::quiet_NaN(), 0},
                      RoundCase{"beyondIntClamps", 1e10f, std::numeric_limits<int32_t>::max()},
                      RoundCase{"belowIntClamps", -1e10f, std::numeric_limits<int32_t>::min()}),
    [](const ::testing::TestParamInfo<RoundCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace zid
