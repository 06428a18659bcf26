/*
 * Checks how a region is tiled over a rectangle by comparing the quads a recording batch collects
 * with numbers worked out by hand. The shared fixture supplies one texture, one region of 190 x 55
 * texels and the batch, and the parameterised suites run tables of alignments, scales and sizes
 * through it. Further tests cover the single-texel shortcut, the batch colour during and after a
 * draw, refusal of transformed draws, and what copying and tinting carry over. Recorded quads pile
 * up in the batch during a test, so a test that draws a second time for a separate comparison
 * clears the list first.
 */
#include "scene/utils/TiledDrawable.hpp"

#include "DrawableTestSupport.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "utils/Errors.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using drawabletest::Quad;
using drawabletest::QuadRecordingBatch;

// The region of the cases: 190 x 55 texels at the top-left of a 256 x 64 texture.
constexpr float U2 = 190.0f / 256.0f;
// The region starts at the texture's top-left corner, so its left and top edges are at 0 and these
// two constants are its right and bottom edges.
constexpr float V2 = 55.0f / 64.0f;

// One expected quad: position, size, then the texture coordinates of the bottom-left corner
// (u, v) and of the top-right corner (u2, v2), as Batch::draw takes them.
struct ExpectedQuad
{
    float x, y, width, height;
    // Here v belongs to the bottom edge and v2 to the top one. Texture rows count downwards, so an
    // upright quad has v greater than v2: a whole tile runs from v = V2 to v2 = 0.
    float u, v, u2, v2;
};

// One row of the tiling table: the settings and rectangle to draw, and the exact list of quads
// expected from them.
struct TileCase
{
    // Becomes part of the generated test's name, so it must be unique within the table and hold
    // just letters, digits or underscores.
    const char* name;
    // Alignment bits as plain numbers: 1 is centre, 2 top, 4 bottom, 8 left and 16 right, so 12 is
    // bottom-left and 18 top-right.
    int32_t align;
    float scale;
    float width;
    float height;
    std::vector<ExpectedQuad> quads;
};

class TiledDrawableTest : public testing::FakeTextureTest
{
protected:
    void SetUp() override
    {
        FakeTextureTest::SetUp();
        texture = &makeTexture(256, 64);
        region = TextureRegion(texture, 0, 0, 190, 55);
    }

    Texture* texture = nullptr;
    // Drawables built from &region keep that address, as the getRegion checks show, so the region
    // lives in the fixture and outlasts the drawables local to a test.
    TextureRegion region;
    QuadRecordingBatch batch;
};

void expectQuads(const std::vector<Quad>& actual, const std::vector<ExpectedQuad>& expected,
                 const Texture* texture)
{
    // A fatal assertion leaves just this helper, not the calling test, but it does keep the loop
    // from indexing past the end of the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    // Positions and sizes are in drawing units and get this tolerance. Texture coordinates get the
    // tighter 1e-6, because one texel is merely 1/256 of the width, about 0.0039, and a small
    // error there would already shift the picture.
    constexpr float eps = 1e-4f;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("quad " + std::to_string(i));
        const Quad& q = actual[i];
        const ExpectedQuad& e = expected[i];
        // The quads must have been queued with explicit texture coordinates; another kind of draw
        // call would fail here even if it covered the same area.
        EXPECT_EQ(q.kind, Quad::Kind::textureCoordinates);
        EXPECT_EQ(q.texture, texture);
        EXPECT_NEAR(q.x, e.x, eps);
        EXPECT_NEAR(q.y, e.y, eps);
        EXPECT_NEAR(q.width, e.width, eps);
        EXPECT_NEAR(q.height, e.height, eps);
        EXPECT_NEAR(q.u, e.u, 1e-6f);
        EXPECT_NEAR(q.v, e.v, 1e-6f);
        EXPECT_NEAR(q.u2, e.u2, 1e-6f);
        EXPECT_NEAR(q.v2, e.v2, 1e-6f);
    }
}

class TiledDrawableQuads : public TiledDrawableTest, public ::testing::WithParamInterface<TileCase>
{
};

// The quads, in order, that the tiling queues for a rectangle at (0, 0).
TEST_P(TiledDrawableQuads, queuesTheTableQuadsInOrder)
{
    const TileCase& c = GetParam();
    TiledDrawable drawable(&region);
    drawable.setAlign(c.align);
    drawable.setScale(c.scale);
    drawable.draw(batch, 0.0f, 0.0f, c.width, c.height);
    expectQuads(batch.quads, c.quads, texture);
}

// Margins cut from each side of the region when a centred 100 x 30 rectangle is smaller than one
// tile. CU is half the unused width, (190 - 100) / 2 = 45 texels or 45/256, and CV is (55 - 30) /
// 2 = 12.5 texels or 12.5/64, so texels 45 to 145 across and 12.5 to 42.5 down stay visible.
const float CU = 0.5f * U2 * (1.0f - 100.0f / 190.0f);
const float CV = 0.5f * V2 * (1.0f - 30.0f / 55.0f);

// The order within a row counts, and whole tiles go column by column. Bottom-left at 500 x 100
// fits 2 columns and 1 row, leaving strips 500 - 380 = 120 wide and 100 - 55 = 45 high. Centred,
// the 2 columns drop to 1 so that a tile sits in the middle, and the remaining 310 splits into 155
// on each side. A strip shows the part of the region that adjoins its neighbour: a left strip the
// right-hand texels, a top strip the lowest ones. At scale 2 a 120 wide strip covers 60 texels,
// hence 120/512.
const TileCase TILE_CASES[] = {
    {"bottomLeftWithRightAndTopStrips",
     12,
     1.0f,
     500.0f,
     100.0f,
     {
         {0, 0, 190, 55, 0, V2, U2, 0},
         {190, 0, 190, 55, 0, V2, U2, 0},
         {0, 55, 190, 45, 0, V2, U2, V2 - 45.0f / 64},
         {190, 55, 190, 45, 0, V2, U2, V2 - 45.0f / 64},
         {380, 0, 120, 55, 0, V2, 120.0f / 256, 0},
         {380, 55, 120, 45, 0, V2, 120.0f / 256, V2 - 45.0f / 64},
     }},
    {"centreKeepsAnOddTileCountWithStripsAllRound",
     1,
     1.0f,
     500.0f,
     100.0f,
     {
         {0, 0, 155, 22.5f, U2 - 155.0f / 256, 22.5f / 64, U2, 0},
         {0, 22.5f, 155, 55, U2 - 155.0f / 256, V2, U2, 0},
         {0, 77.5f, 155, 22.5f, U2 - 155.0f / 256, V2, U2, V2 - 22.5f / 64},
         {155, 0, 190, 22.5f, 0, 22.5f / 64, U2, 0},
         {155, 22.5f, 190, 55, 0, V2, U2, 0},
         {155, 77.5f, 190, 22.5f, 0, V2, U2, V2 - 22.5f / 64},
         {345, 0, 155, 22.5f, 0, 22.5f / 64, 155.0f / 256, 0},
         {345, 22.5f, 155, 55, 0, V2, 155.0f / 256, 0},
         {345, 77.5f, 155, 22.5f, 0, V2, 155.0f / 256, V2 - 22.5f / 64},
     }},
    {"centreSmallerThanATileShowsTheMiddleOfTheRegion",
     1,
     1.0f,
     100.0f,
     30.0f,
     {
         {0, 0, 100, 30, CU, V2 - CV, U2 - CU, CV},
     }},
    {"topRightPutsTheStripsLeftAndBottom",
     18,
     1.0f,
     500.0f,
     100.0f,
     {
         {0, 0, 120, 45, U2 - 120.0f / 256, 45.0f / 64, U2, 0},
         {0, 45, 120, 55, U2 - 120.0f / 256, V2, U2, 0},
         {120, 0, 190, 45, 0, 45.0f / 64, U2, 0},
         {310, 0, 190, 45, 0, 45.0f / 64, U2, 0},
         {120, 45, 190, 55, 0, V2, U2, 0},
         {310, 45, 190, 55, 0, V2, U2, 0},
     }},
    {"scaleTwoTilesAt380By110",
     12,
     2.0f,
     500.0f,
     200.0f,
     {
         {0, 0, 380, 110, 0, V2, U2, 0},
         {0, 110, 380, 90, 0, V2, U2, V2 - 90.0f / 128},
         {380, 0, 120, 110, 0, V2, 120.0f / 512, 0},
         {380, 110, 120, 90, 0, V2, 120.0f / 512, V2 - 90.0f / 128},
     }},
    {"exactFitHasNoStrips",
     12,
     1.0f,
     380.0f,
     110.0f,
     {
         {0, 0, 190, 55, 0, V2, U2, 0},
         {0, 55, 190, 55, 0, V2, U2, 0},
         {190, 0, 190, 55, 0, V2, U2, 0},
         {190, 55, 190, 55, 0, V2, U2, 0},
     }},
    {"centredVerticallyWithoutAWholeRowUsesTheFullHeight",
     8,
     1.0f,
     200.0f,
     30.0f,
     {
         {0, 0, 190, 30, 0, V2 - CV, U2, CV},
         {190, 0, 10, 30, 0, V2 - CV, 10.0f / 256, CV},
     }},
};

// The generator at the end names each test after its row, so a failure points to the case rather
// than to an index.
INSTANTIATE_TEST_SUITE_P(TiledDrawable, TiledDrawableQuads, ::testing::ValuesIn(TILE_CASES),
                         [](const ::testing::TestParamInfo<TileCase>& param)
                         { return std::string(param.param.name); });

// A pair of alignments that must give identical quads: the conflicting bits in align and the plain
// form they reduce to in sameAs, for example 24 (left and right) and 8 (left).
struct EquivalentAlignCase
{
    const char* name;
    int32_t align;
    int32_t sameAs;
};

class TiledDrawableEquivalentAlign : public TiledDrawableTest,
                                     public ::testing::WithParamInterface<EquivalentAlignCase>
{
};

// Left wins over right and top over bottom when both bits are set.
TEST_P(TiledDrawableEquivalentAlign, drawsAsTheWinningBit)
{
    const EquivalentAlignCase& c = GetParam();
    // The size leaves strips both ways, 500 - 2 * 190 = 120 and 130 - 2 * 55 = 20. With an exact
    // fit, opposite alignments would place the same tiles and the comparison would prove nothing.
    TiledDrawable::draw(batch, region, 3.0f, 4.0f, 500.0f, 130.0f, 1.0f, c.sameAs);
    const std::vector<Quad> expected = batch.quads;
    batch.quads.clear();
    TiledDrawable::draw(batch, region, 3.0f, 4.0f, 500.0f, 130.0f, 1.0f, c.align);
    ASSERT_EQ(batch.quads.size(), expected.size());
    // Two empty lists would also have equal sizes, so this keeps the test from passing without any
    // quad compared.
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Exact equality is fair here, unlike in expectQuads, since both draws should go through
        // the same arithmetic with the same inputs.
        EXPECT_EQ(batch.quads[i].x, expected[i].x);
        EXPECT_EQ(batch.quads[i].y, expected[i].y);
        EXPECT_EQ(batch.quads[i].width, expected[i].width);
        EXPECT_EQ(batch.quads[i].height, expected[i].height);
        EXPECT_EQ(batch.quads[i].u, expected[i].u);
        EXPECT_EQ(batch.quads[i].v, expected[i].v);
        EXPECT_EQ(batch.quads[i].u2, expected[i].u2);
        EXPECT_EQ(batch.quads[i].v2, expected[i].v2);
    }
}

INSTANTIATE_TEST_SUITE_P(TiledDrawable, TiledDrawableEquivalentAlign,
                         ::testing::Values(EquivalentAlignCase{"leftAndRightIsLeft", 24, 8},
                                           EquivalentAlignCase{"topAndBottomIsTop", 6, 2},
                                           EquivalentAlignCase{"allFourIsTopLeft", 30, 10}),
                         [](const ::testing::TestParamInfo<EquivalentAlignCase>& param)
                         { return std::string(param.param.name); });

// The drawable's position offsets every quad; the region's own origin in the texture offsets
// every texture coordinate.
TEST_F(TiledDrawableTest, positionAndRegionOffsetCarryThrough)
{
    // The height of 16 fits one row exactly and the width of 100 holds one 64 wide tile plus a 36
    // wide strip. The strip's right edge must be counted from the region's own left edge: (32 +
    // 36) / 256, not 36 / 256.
    TextureRegion inner(texture, 32, 8, 64, 16);
    TiledDrawable::draw(batch, inner, 10.0f, 20.0f, 100.0f, 16.0f, 1.0f, 12);
    const float u = 32.0f / 256, v = 8.0f / 64, u2 = 96.0f / 256, v2 = 24.0f / 64;
    expectQuads(batch.quads,
                {
                    {10, 20, 64, 16, u, v2, u2, v},
                    {74, 20, 36, 16, u, v2, u + 36.0f / 256, v},
                },
                texture);
}

struct DegenerateCase
{
    const char* name;
    float width;
    float height;
    float scale;
};

class TiledDrawableDegenerate : public TiledDrawableTest, public ::testing::WithParamInterface<DegenerateCase>
{
};

// Sizes and scales that would ask for no or unboundedly many tiles draw nothing.
TEST_P(TiledDrawableDegenerate, drawsNothing)
{
    const DegenerateCase& c = GetParam();
    TiledDrawable drawable(&region);
    drawable.setScale(c.scale);
    // Centred, bottom-left and top-right put their strips on different sides, so the rejection has
    // to hold for each of these layouts. The quads of all three draws would gather in one list,
    // which is why a single check after the loop is enough.
    for (int32_t align : {1, 12, 18})
    {
        drawable.setAlign(align);
        drawable.draw(batch, 0.0f, 0.0f, c.width, c.height);
    }
    EXPECT_TRUE(batch.quads.empty());
    // A rejected draw must not leave a changed colour behind in the batch either.
    EXPECT_EQ(batch.color, Color(1.0f, 1.0f, 1.0f, 1.0f));
}

// Every ordered comparison with NaN is false, so a guard written as "size <= 0" would let it
// through; the NaN rows catch that. The infinite row stands for a tile count without bound.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(TiledDrawable, TiledDrawableDegenerate,
                         ::testing::Values(DegenerateCase{"zeroWidth", 0.0f, 100.0f, 1.0f},
                                           DegenerateCase{"zeroHeight", 100.0f, 0.0f, 1.0f},
                                           DegenerateCase{"negativeWidth", -50.0f, 100.0f, 1.0f},
                                           DegenerateCase{"negativeHeight", 100.0f, -1.0f, 1.0f},
                                           DegenerateCase{"zeroScale", 100.0f, 100.0f, 0.0f},
                                           DegenerateCase{"negativeScale", 100.0f, 100.0f, -2.0f},
                                           DegenerateCase{"nanScale", 100.0f, 100.0f, NaN},
                                           DegenerateCase{"nanWidth", NaN, 100.0f, 1.0f},
                                           DegenerateCase{"infiniteHeight", 100.0f, INF, 1.0f}),
                         [](const ::testing::TestParamInfo<DegenerateCase>& param)
                         { return std::string(param.param.name); });

TEST_F(TiledDrawableTest, regionWithoutSizeOrWithoutRegionDrawsNothing)
{
    // A region of width 0 would give tiles of width 0, and no number of them could fill the
    // rectangle.
    TextureRegion empty(texture, 0, 0, 0, 55);
    TiledDrawable::draw(batch, empty, 0.0f, 0.0f, 100.0f, 100.0f, 1.0f, 12);
    TiledDrawable noRegion;
    noRegion.draw(batch, 0.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_TRUE(batch.quads.empty());
}

// Any texture coordinate of a one-texel texture samples that texel: one stretched quad.
TEST_F(TiledDrawableTest, singleTexelTextureIsOneStretchedQuad)
{
    Texture& pixel = makeTexture(1, 1);
    TextureRegion dot(&pixel);
    TiledDrawable drawable(&dot);
    drawable.draw(batch, 5.0f, 6.0f, 400.0f, 300.5f);
    ASSERT_EQ(batch.quads.size(), 1u);
    const Quad& q = batch.quads[0];
    EXPECT_EQ(q.texture, &pixel);
    EXPECT_EQ(q.x, 5.0f);
    EXPECT_EQ(q.y, 6.0f);
    EXPECT_EQ(q.width, 400.0f);
    EXPECT_EQ(q.height, 300.5f);
    // The coordinates are the region's own corners, with the bottom edge (getV2) in v and the top
    // edge in v2, as for a tiled quad.
    EXPECT_EQ(q.u, dot.getU());
    EXPECT_EQ(q.v, dot.getV2());
    EXPECT_EQ(q.u2, dot.getU2());
    EXPECT_EQ(q.v2, dot.getV());

    // The tiling itself still lays every tile: 400 columns of 300 whole tiles, centred: 399 x 299
    // plus the strips all round.
    batch.quads.clear();
    // Calling drawTiles directly bypasses the one-quad shortcut. The even counts drop by one to
    // keep a tile in the middle, leaving 400 - 399 = 1 across, or 0.5 a side, and 300.5 - 299 =
    // 1.5 down, or 0.75 a side. That makes 399 + 2 columns by 299 + 2 rows.
    TiledDrawable::drawTiles(batch, dot, 5.0f, 6.0f, 400.0f, 300.5f, 1.0f, 1);
    EXPECT_EQ(batch.quads.size(), static_cast<size_t>(401 * 301));
}

// A one-texel region of a larger texture is tiled as usual.
TEST_F(TiledDrawableTest, singleTexelRegionOfALargerTextureTiles)
{
    // The shortcut depends on the size of the texture, not of the region: stretching this dot
    // could blend in neighbouring texels under filtering. A 4 x 2 rectangle therefore takes 4 * 2
    // = 8 quads.
    TextureRegion dot(texture, 3, 3, 1, 1);
    TiledDrawable::draw(batch, dot, 0.0f, 0.0f, 4.0f, 2.0f, 1.0f, 12);
    EXPECT_EQ(batch.quads.size(), 8u);
}

// The tint multiplies the batch colour for the quads and the batch colour comes back afterwards.
TEST_F(TiledDrawableTest, tintMultipliesTheBatchColourAndIsRestored)
{
    TiledDrawable drawable(&region);
    drawable.getColor().set(1.0f, 0.0f, 0.0f, 1.0f);
    batch.setColor(1.0f, 1.0f, 1.0f, 0.5f);
    // The packed form is what the restore is held to, so it is saved for an exact comparison after
    // the draw.
    const float before = batch.getPackedColor();
    drawable.draw(batch, 0.0f, 0.0f, 500.0f, 100.0f);
    // The same six quads as the first table row, which also guarantees that the loop below has
    // something to check.
    ASSERT_EQ(batch.quads.size(), 6u);
    // Component by component, (1, 1, 1, 0.5) times (1, 0, 0, 1) gives (1, 0, 0, 0.5): the tint
    // takes away green and blue while the batch's alpha stays.
    const float tinted = Color(1.0f, 0.0f, 0.0f, 0.5f).toFloatBits();
    for (const Quad& q : batch.quads)
    {
        EXPECT_EQ(q.packedColor, tinted);
    }
    EXPECT_EQ(batch.getPackedColor(), before);
    // Restored from the packed form, so to its precision (the lowest alpha bit is dropped).
    EXPECT_EQ(batch.color.r, 1.0f);
    EXPECT_EQ(batch.color.g, 1.0f);
    EXPECT_NEAR(batch.color.a, 0.5f, 2.0f / 255.0f);
}

TEST_F(TiledDrawableTest, transformedDrawIsRefused)
{
    TiledDrawable drawable(&region);
    // Even a transform that changes nothing, scale 1 and rotation 0, is refused rather than passed
    // on to the plain draw.
    EXPECT_THROW(drawable.draw(batch, 0, 0, 1, 1, 100, 100, 1, 1, 0), UnsupportedOperationError);
    // Calling through the base type shows that the refusal is an override and cannot be avoided by
    // holding the drawable as a TransformDrawable.
    TransformDrawable& asTransform = drawable;
    EXPECT_THROW(asTransform.draw(batch, 0, 0, 1, 1, 100, 100, 2, 2, 45), UnsupportedOperationError);
    EXPECT_TRUE(batch.quads.empty());
}

// The minimum size is the region's, whatever the scale; construction starts white, scale 1,
// bottom-left and does not take those from the source.
TEST_F(TiledDrawableTest, constructorsStartPlainAndCopyRegionNameAndInsets)
{
    TiledDrawable source(&region);
    source.setScale(2.0f);
    source.setAlign(1);
    source.getColor().set(Color(0.0f, 1.0f, 0.0f, 1.0f));
    source.setName(u"button");
    source.setPadding(1.0f, 2.0f, 3.0f, 4.0f);
    source.setMinSize(7.0f, 8.0f);
    EXPECT_EQ(source.getMinWidth(), 7.0f);
    source.setMinSize(190.0f, 55.0f);

    TextureRegionDrawable plain(&region);
    plain.setName(u"plain");
    // Deliberately unlike the region's 190 x 55: the copy below must still report the region's
    // size, so the minimum size is not taken from the source.
    plain.setMinSize(1.0f, 1.0f);
    plain.setLeftWidth(5.0f);

    // Through these pointers the static type is TextureRegionDrawable, so the constructor taking
    // that type is chosen even for the tiled source, and its scale, alignment and colour must not
    // reach the copy.
    for (const TextureRegionDrawable* from : std::vector<const TextureRegionDrawable*>{&source, &plain})
    {
        TiledDrawable copy(*from);
        EXPECT_EQ(copy.getRegion(), &region);
        EXPECT_EQ(copy.getName(), from->getName());
        EXPECT_EQ(copy.getLeftWidth(), from->getLeftWidth());
        EXPECT_EQ(copy.getTopHeight(), from->getTopHeight());
        EXPECT_EQ(copy.getMinWidth(), 190.0f);
        EXPECT_EQ(copy.getMinHeight(), 55.0f);
        EXPECT_EQ(copy.getScale(), 1.0f);
        EXPECT_EQ(copy.getAlign(), 12);
        EXPECT_EQ(copy.getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    }
    // Here the static type is TiledDrawable, so this is the copy constructor. It has to reset the
    // scale too; a memberwise copy would carry over the 2.
    const TiledDrawable copied(source);
    EXPECT_EQ(copied.getScale(), 1.0f);
    EXPECT_EQ(copied.getRightWidth(), 4.0f);
}

TEST_F(TiledDrawableTest, scaleDoesNotChangeTheMinimumSize)
{
    TiledDrawable drawable(&region);
    // Tiles are now drawn at 380 x 110, yet the minimum size still reports the unscaled region.
    drawable.setScale(2.0f);
    EXPECT_EQ(drawable.getMinWidth(), 190.0f);
    EXPECT_EQ(drawable.getMinHeight(), 55.0f);
}

// tint gives a tiled drawable again (also through the texture-region drawable's tint), with the
// new colour, the same region, name, sizes and insets, at scale 1 and bottom-left.
TEST_F(TiledDrawableTest, tintIsTiledWithPlainScaleAndAlignment)
{
    TiledDrawable drawable(&region);
    drawable.setScale(3.0f);
    drawable.setAlign(1);
    drawable.setName(u"bg");
    drawable.setPadding(1.0f, 2.0f, 3.0f, 4.0f);
    // tint is called through the base type, so the override must be reached by virtual dispatch.
    // Otherwise the result would not be a TiledDrawable and the cast below would give null.
    const TextureRegionDrawable& asRegionDrawable = drawable;
    const std::unique_ptr<Drawable> made = asRegionDrawable.tint(Color(0.25f, 0.5f, 0.75f, 1.0f));
    auto* tinted = dynamic_cast<TiledDrawable*>(made.get());
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(tinted->getColor(), Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(tinted->getScale(), 1.0f);
    EXPECT_EQ(tinted->getAlign(), 12);
    EXPECT_EQ(tinted->getRegion(), &region);
    EXPECT_EQ(tinted->getName(), std::optional<std::u16string>(u"bg"));
    // setPadding takes top, left, bottom, right; four different values make a swapped pair show
    // up.
    EXPECT_EQ(tinted->getTopHeight(), 1.0f);
    EXPECT_EQ(tinted->getLeftWidth(), 2.0f);
    EXPECT_EQ(tinted->getBottomHeight(), 3.0f);
    EXPECT_EQ(tinted->getRightWidth(), 4.0f);
    EXPECT_EQ(tinted->getMinWidth(), 190.0f);
    // tint works on a new object, so the original keeps its white colour and its scale of 3.
    EXPECT_EQ(drawable.getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(drawable.getScale(), 3.0f);
}

TEST_F(TiledDrawableTest, textFormIsTheNameOrTheClassName)
{
    TiledDrawable drawable(&region);
    EXPECT_EQ(drawable.toString(), u"TiledDrawable");
    drawable.setName(u"dialog background");
    EXPECT_EQ(drawable.toString(), u"dialog background");
}

} // namespace
} // namespace zid
