/*
 * Draws nine-patches into a batch that keeps what it is given, then checks the floats it received.
 * A vertex is five floats (x, y, packed colour, u, v) and a part is four vertices, so a part index
 * is a float offset in steps of 20. Tests look a part up by its slot, turn its first and third
 * vertices into a rectangle and compare that with the expected layout. Other tests cover the
 * splitting itself: which parts exist, how their sizes and paddings scale, and which inputs are
 * refused.
 */
#include "graphics/g2d/NinePatch.hpp"

#include "G2dCpuSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// x, y, width, height of one drawn part.
struct Quad
{
    float x, y, width, height;
};

// The quad of a part as last drawn: from its bottom-left and top-right vertices.
Quad quadOf(const std::vector<float>& v, int32_t start)
{
    // Width and height are signed differences, so a part drawn inside out comes back with a
    // negative size. The part must exist: the index of an absent part is -1, which is no usable
    // offset.
    const auto at = static_cast<size_t>(start);
    return {v[at + Batch::X1], v[at + Batch::Y1], v[at + Batch::X3] - v[at + Batch::X1],
            v[at + Batch::Y3] - v[at + Batch::Y1]};
}

void expectQuad(const Quad& actual, const Quad& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.width, expected.width) << what;
    EXPECT_FLOAT_EQ(actual.height, expected.height) << what;
}

class NinePatchTest : public testing::FakeTextureTest
{
protected:
    // The floats of the last draw.
    const std::vector<float>& drawn()
    {
        // The reference belongs to the record of the last draw, so a test that draws again and
        // still needs the earlier floats copies them first.
        EXPECT_FALSE(batch.draws.empty());
        return batch.draws.back().vertices;
    }

    testing::KeepingBatch batch;
};

TEST_F(NinePatchTest, splitIntoNineStretchesEdgesAndCentre)
{
    Texture& texture = makeTexture(30, 30);
    const TextureRegion region(&texture);
    // The splits are given as left, right, top, bottom. A 30 x 30 region cut at 10 on each side
    // leaves a 10 x 10 centre, so all nine parts exist and the natural size is 10 + 10 + 10 on
    // both axes.
    NinePatch patch(&region, 10, 10, 10, 10);
    EXPECT_EQ(patch.getTotalWidth(), 30.0f);
    EXPECT_EQ(patch.getTotalHeight(), 30.0f);
    EXPECT_EQ(patch.getVertices().size(), 9u * 20u);

    patch.draw(batch, 0.0f, 0.0f, 100.0f, 50.0f);
    ASSERT_EQ(batch.draws.size(), 1u);
    EXPECT_EQ(batch.draws[0].texture, &texture);
    const std::vector<float>& v = drawn();
    ASSERT_EQ(v.size(), 180u);
    struct Expected
    {
        int32_t slot;
        Quad quad;
        const char* name;
    };
    // Drawn at 100 x 50, the corners stay 10 x 10 and the centre takes what is left: 100 - 20 = 80
    // wide and 50 - 20 = 30 high.
    const Expected parts[] = {
        {NinePatch::BOTTOM_LEFT, {0, 0, 10, 10}, "bottom-left"},
        {NinePatch::BOTTOM_CENTER, {10, 0, 80, 10}, "bottom-centre"},
        {NinePatch::BOTTOM_RIGHT, {90, 0, 10, 10}, "bottom-right"},
        {NinePatch::MIDDLE_LEFT, {0, 10, 10, 30}, "middle-left"},
        {NinePatch::MIDDLE_CENTER, {10, 10, 80, 30}, "centre"},
        {NinePatch::MIDDLE_RIGHT, {90, 10, 10, 30}, "middle-right"},
        {NinePatch::TOP_LEFT, {0, 40, 10, 10}, "top-left"},
        {NinePatch::TOP_CENTER, {10, 40, 80, 10}, "top-centre"},
        {NinePatch::TOP_RIGHT, {90, 40, 10, 10}, "top-right"},
    };
    for (const Expected& part : parts)
    {
        ASSERT_NE(patch.getPartIndex(part.slot), -1) << part.name;
        expectQuad(quadOf(v, patch.getPartIndex(part.slot)), part.quad, part.name);
    }
    // Loading order: bottom row, middle row, top row.
    EXPECT_EQ(patch.getPartIndex(NinePatch::BOTTOM_LEFT), 0);
    // Three bottom parts of 20 floats come first, hence 60; the top-right part is the ninth, hence
    // 8 * 20 = 160.
    EXPECT_EQ(patch.getPartIndex(NinePatch::MIDDLE_LEFT), 60);
    EXPECT_EQ(patch.getPartIndex(NinePatch::TOP_RIGHT), 160);
    // Each part shows its own third of the image: the top-left part the image's top-left.
    const auto topLeft = static_cast<size_t>(patch.getPartIndex(NinePatch::TOP_LEFT));
    // Vertex 2 is the top-left corner and vertex 4 the bottom-right one. The v coordinate grows
    // downwards in the image, so the top of the image is v = 0.
    EXPECT_FLOAT_EQ(v[topLeft + Batch::U2], 0.0f);
    EXPECT_FLOAT_EQ(v[topLeft + Batch::V2], 0.0f);
    EXPECT_FLOAT_EQ(v[topLeft + Batch::U4], 10.0f / 30.0f);
    EXPECT_FLOAT_EQ(v[topLeft + Batch::V4], 10.0f / 30.0f);
}

// One filter pair and whether stretched parts must have their texture coordinates pulled inwards.
struct InsetCase
{
    const char* name;
    TextureFilter min;
    TextureFilter mag;
    bool inset;
};

class NinePatchInset : public NinePatchTest, public ::testing::WithParamInterface<InsetCase>
{
};

TEST_P(NinePatchInset, stretchedAxesInsetByHalfTexelOnlyWithLinearFilter)
{
    const InsetCase& c = GetParam();
    // The two sides differ so that a mix-up of axes shows: half a texel is 0.5 / 256 in u but 0.5
    // / 64 in v.
    Texture& texture = makeTexture(256, 64);
    texture.setFilter(c.min, c.mag);
    const TextureRegion region(&texture, 0, 0, 30, 30);
    NinePatch patch(&region, 10, 10, 10, 10);
    patch.draw(batch, 0.0f, 0.0f, 30.0f, 30.0f);
    const std::vector<float>& v = drawn();

    const float du = c.inset ? 0.5f / 256.0f : 0.0f;
    const float dv = c.inset ? 0.5f / 64.0f : 0.0f;
    const TextureRegion centre(&texture, 10, 10, 10, 10);
    const auto mid = static_cast<size_t>(patch.getPartIndex(NinePatch::MIDDLE_CENTER));
    // Both ends move towards the middle of the part. Vertex 1 is at the bottom, where v is larger,
    // so its v shrinks while that of vertex 2 at the top grows.
    EXPECT_FLOAT_EQ(v[mid + Batch::U1], centre.getU() + du);
    EXPECT_FLOAT_EQ(v[mid + Batch::U3], centre.getU2() - du);
    EXPECT_FLOAT_EQ(v[mid + Batch::V2], centre.getV() + dv);
    EXPECT_FLOAT_EQ(v[mid + Batch::V1], centre.getV2() - dv);

    // The bottom edge stretches only horizontally.
    const TextureRegion bottom(&texture, 10, 20, 10, 10);
    const auto edge = static_cast<size_t>(patch.getPartIndex(NinePatch::BOTTOM_CENTER));
    EXPECT_FLOAT_EQ(v[edge + Batch::U1], bottom.getU() + du);
    EXPECT_FLOAT_EQ(v[edge + Batch::V1], bottom.getV2());
    EXPECT_FLOAT_EQ(v[edge + Batch::V2], bottom.getV());

    // Corners keep the region's exact coordinates.
    const TextureRegion corner(&texture, 0, 20, 10, 10);
    const auto bl = static_cast<size_t>(patch.getPartIndex(NinePatch::BOTTOM_LEFT));
    EXPECT_EQ(v[bl + Batch::U1], corner.getU());
    EXPECT_EQ(v[bl + Batch::V1], corner.getV2());
    EXPECT_EQ(v[bl + Batch::U3], corner.getU2());
    EXPECT_EQ(v[bl + Batch::V3], corner.getV());
}

// The inset applies as soon as either filter is plain Linear; a mip-map filter beside Nearest
// leaves the coordinates alone. The case names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    NinePatch, NinePatchInset,
    ::testing::Values(
        InsetCase{"nearest", TextureFilter::Nearest, TextureFilter::Nearest, false},
        InsetCase{"linear", TextureFilter::Linear, TextureFilter::Linear, true},
        InsetCase{"linearMagnificationOnly", TextureFilter::Nearest, TextureFilter::Linear, true},
        InsetCase{"linearMinificationOnly", TextureFilter::Linear, TextureFilter::Nearest, true},
        InsetCase{"mipMapDoesNotCount", TextureFilter::MipMapLinearLinear, TextureFilter::Nearest, false}),
    [](const ::testing::TestParamInfo<InsetCase>& param) { return std::string(param.param.name); });

// A patch made from one region has a centre and no side parts. Its coordinates stay exact even
// with a linear filter, and unset paddings fall back to the side sizes, which are 0 here.
TEST_F(NinePatchTest, centreOnlyIsNotStretchedAndPadsReadEmptySizes)
{
    Texture& texture = makeTexture(64, 64);
    texture.setFilter(TextureFilter::Linear, TextureFilter::Linear);
    const TextureRegion region(&texture, 8, 8, 20, 12);
    NinePatch patch(region);
    EXPECT_EQ(patch.getTotalWidth(), 20.0f);
    EXPECT_EQ(patch.getTotalHeight(), 12.0f);
    EXPECT_EQ(patch.getPadLeft(), 0.0f);
    EXPECT_EQ(patch.getPadRight(), 0.0f);
    EXPECT_EQ(patch.getPadTop(), 0.0f);
    EXPECT_EQ(patch.getPadBottom(), 0.0f);
    patch.draw(batch, 0.0f, 0.0f, 40.0f, 40.0f);
    const std::vector<float>& v = drawn();
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(v[Batch::U1], region.getU());
    EXPECT_EQ(v[Batch::V1], region.getV2());
    EXPECT_EQ(v[Batch::U3], region.getU2());
    EXPECT_EQ(v[Batch::V3], region.getV());
    expectQuad(quadOf(v, 0), {0, 0, 40, 40}, "centre");
}

// A right split of 20 in a region 20 wide leaves no middle column. The right column then becomes
// the centre, so it stretches to the full 50 x 30, and its coordinates run exactly from 0 to 1
// despite the linear filter.
TEST_F(NinePatchTest, loneRightColumnCollapsesIntoCentre)
{
    Texture& texture = makeTexture(20, 20);
    texture.setFilter(TextureFilter::Linear, TextureFilter::Linear);
    const TextureRegion region(&texture);
    NinePatch patch(&region, 0, 20, 0, 0);
    EXPECT_EQ(patch.getPartIndex(NinePatch::MIDDLE_CENTER), 0);
    EXPECT_EQ(patch.getPartIndex(NinePatch::MIDDLE_RIGHT), -1);
    EXPECT_EQ(patch.getTotalWidth(), 20.0f);
    EXPECT_EQ(patch.getMiddleWidth(), 20.0f);
    patch.draw(batch, 0.0f, 0.0f, 50.0f, 30.0f);
    const std::vector<float>& v = drawn();
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(v[Batch::U1], 0.0f);
    EXPECT_EQ(v[Batch::U3], 1.0f);
    EXPECT_EQ(v[Batch::V3], 0.0f);
    EXPECT_EQ(v[Batch::V1], 1.0f);
    expectQuad(quadOf(v, 0), {0, 0, 50, 30}, "centre");
}

TEST_F(NinePatchTest, fixedRightPartBesideStretchedCentre)
{
    Texture& texture = makeTexture(20, 20);
    const TextureRegion region(&texture);
    NinePatch patch(&region, 0, 10, 0, 0);
    patch.draw(batch, 0.0f, 0.0f, 50.0f, 20.0f);
    const std::vector<float>& v = drawn();
    ASSERT_EQ(v.size(), 40u);
    // The right part keeps its 10 units and the centre gets 50 - 10 = 40. Two parts make 40
    // floats.
    expectQuad(quadOf(v, patch.getPartIndex(NinePatch::MIDDLE_CENTER)), {0, 0, 40, 20}, "centre");
    expectQuad(quadOf(v, patch.getPartIndex(NinePatch::MIDDLE_RIGHT)), {40, 0, 10, 20}, "right");
}

TEST_F(NinePatchTest, narrowerThanCornersOverlapsThemAndInvertsCentre)
{
    Texture& texture = makeTexture(30, 30);
    const TextureRegion region(&texture);
    NinePatch patch(&region, 10, 10, 10, 10);
    patch.draw(batch, 0.0f, 0.0f, 15.0f, 30.0f);
    const std::vector<float>& v = drawn();
    expectQuad(quadOf(v, patch.getPartIndex(NinePatch::BOTTOM_LEFT)), {0, 0, 10, 10}, "left");
    // The right column starts at 15 - 10 = 5, under the left one that ends at 10. The centre still
    // starts at 10 and gets the width 15 - 20 = -5.
    expectQuad(quadOf(v, patch.getPartIndex(NinePatch::BOTTOM_RIGHT)), {5, 0, 10, 10}, "right");
    expectQuad(quadOf(v, patch.getPartIndex(NinePatch::BOTTOM_CENTER)), {10, 0, -5, 10}, "centre");
}

TEST_F(NinePatchTest, splitsLargerThanRegionLeaveMiddleAbsent)
{
    Texture& texture = makeTexture(20, 20);
    const TextureRegion region(&texture);
    // The side splits add up to 30 in a region 20 wide, so the middle column would be -10 wide and
    // is left out. The three rows keep their left and right parts, which makes six.
    NinePatch patch(&region, 15, 15, 5, 5);
    EXPECT_EQ(patch.getPartIndex(NinePatch::TOP_CENTER), -1);
    EXPECT_EQ(patch.getPartIndex(NinePatch::MIDDLE_CENTER), -1);
    EXPECT_EQ(patch.getPartIndex(NinePatch::BOTTOM_CENTER), -1);
    EXPECT_NE(patch.getPartIndex(NinePatch::MIDDLE_LEFT), -1);
    EXPECT_EQ(patch.getMiddleWidth(), 0.0f);
    EXPECT_EQ(patch.getVertices().size(), 6u * 20u);
}

TEST_F(NinePatchTest, scaleMultipliesSizesAndSetPaddingsOnly)
{
    Texture& texture = makeTexture(30, 30);
    const TextureRegion region(&texture);
    NinePatch patch(&region, 10, 8, 6, 4);
    // The order is left, right, top, bottom, and a negative padding counts as unset.
    patch.setPadding(1.0f, -1.0f, 2.0f, -1.0f);
    patch.scale(2.0f, 3.0f);
    EXPECT_EQ(patch.getLeftWidth(), 20.0f);
    EXPECT_EQ(patch.getRightWidth(), 16.0f);
    // The middle was 30 - 10 - 8 = 12 wide and 30 - 6 - 4 = 20 high before scaling by 2 and 3.
    EXPECT_EQ(patch.getMiddleWidth(), 24.0f);
    EXPECT_EQ(patch.getTopHeight(), 18.0f);
    EXPECT_EQ(patch.getBottomHeight(), 12.0f);
    EXPECT_EQ(patch.getMiddleHeight(), 60.0f);
    EXPECT_EQ(patch.getPadLeft(), 2.0f);
    EXPECT_EQ(patch.getPadTop(), 6.0f);
    // Unset paddings stay unset and read the scaled sizes.
    EXPECT_EQ(patch.getPadRight(), 16.0f);
    EXPECT_EQ(patch.getPadBottom(), 12.0f);
}

TEST_F(NinePatchTest, tintIsPatchColourTimesBatchColour)
{
    Texture& texture = makeTexture(30, 30);
    const TextureRegion region(&texture);
    NinePatch white(&region, 10, 10, 10, 10);
    NinePatch red(white, Color::RED);
    EXPECT_EQ(red.getTexture(), white.getTexture());
    batch.setColor(0.5f, 1.0f, 1.0f, 1.0f);

    red.draw(batch, 0.0f, 0.0f, 30.0f, 30.0f);
    // A copy, because the next draw replaces what drawn() returns.
    const std::vector<float> redVertices = drawn();
    white.draw(batch, 0.0f, 0.0f, 30.0f, 30.0f);
    const std::vector<float>& whiteVertices = drawn();

    const float redTint = Color(0.5f, 0.0f, 0.0f, 1.0f).toFloatBits();
    const float whiteTint = Color(0.5f, 1.0f, 1.0f, 1.0f).toFloatBits();
    // Visits the colour of every vertex, five floats apart. Packed colours are bit patterns stored
    // in a float, so they are compared as integers.
    for (size_t i = Batch::C1; i < redVertices.size(); i += 5)
    {
        EXPECT_EQ(floatToRawIntBits(redVertices[i]), floatToRawIntBits(redTint)) << i;
        EXPECT_EQ(floatToRawIntBits(whiteVertices[i]), floatToRawIntBits(whiteTint)) << i;
    }
}

TEST_F(NinePatchTest, transformedDrawTurnsEveryVertexAboutOrigin)
{
    Texture& texture = makeTexture(30, 30);
    const TextureRegion region(&texture);
    NinePatch patch(&region, 10, 10, 10, 10);

    patch.draw(batch, 10.0f, 20.0f, 40.0f, 30.0f);
    const std::vector<float> plain = drawn();
    // With scale 1 and rotation 0 the origin has no effect, and the floats must match the plain
    // draw exactly.
    patch.draw(batch, 10.0f, 20.0f, 20.0f, 15.0f, 40.0f, 30.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(drawn(), plain);

    // A quarter turn about the centre (30, 35): (x, y) goes to (30 - (y - 35), 35 + (x - 30)).
    patch.draw(batch, 10.0f, 20.0f, 20.0f, 15.0f, 40.0f, 30.0f, 1.0f, 1.0f, 90.0f);
    const std::vector<float>& turned = drawn();
    ASSERT_EQ(turned.size(), plain.size());
    for (size_t i = 0; i < plain.size(); i += 5)
    {
        // The bottom-left vertex (10, 20), for example, lands on (30 + 15, 35 - 20) = (45, 15).
        EXPECT_FLOAT_EQ(turned[i], 30.0f - (plain[i + 1] - 35.0f)) << i;
        EXPECT_FLOAT_EQ(turned[i + 1], 35.0f + (plain[i] - 30.0f)) << i;
        EXPECT_EQ(turned[i + 3], plain[i + 3]);
    }

    // Scaling alone scales the corners too.
    patch.draw(batch, 0.0f, 0.0f, 0.0f, 0.0f, 40.0f, 30.0f, 2.0f, 0.5f, 0.0f);
    const std::vector<float>& scaled = drawn();
    // Unscaled, this corner is 10 x 10 at (30, 20); the factors 2 and 0.5 about (0, 0) apply to
    // position and size alike.
    expectQuad(quadOf(scaled, patch.getPartIndex(NinePatch::TOP_RIGHT)), {60, 10, 20, 5}, "top-right");
}

TEST_F(NinePatchTest, regionsOfDifferentTexturesFail)
{
    Texture& first = makeTexture(8, 8);
    Texture& second = makeTexture(8, 8);
    const TextureRegion a(&first);
    const TextureRegion b(&second);
    // Starts with nine null pointers; a null entry means that part is absent.
    std::array<const TextureRegion*, 9> patches{};
    patches[NinePatch::MIDDLE_LEFT] = &a;
    patches[NinePatch::MIDDLE_CENTER] = &b;
    try
    {
        const NinePatch patch(patches);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "All regions must be from the same texture.");
    }
}

TEST_F(NinePatchTest, nullRegionFails)
{
    try
    {
        const NinePatch patch(nullptr, 1, 1, 1, 1);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "region cannot be null.");
    }
}

TEST_F(NinePatchTest, patchWithoutPartsDrawsNothing)
{
    const std::array<const TextureRegion*, 9> none{};
    NinePatch patch(none);
    // With no region there is no texture to draw with, so draw must return without reaching the
    // batch.
    EXPECT_EQ(patch.getTexture(), nullptr);
    patch.draw(batch, 0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_TRUE(batch.draws.empty());
}

} // namespace
} // namespace zid
