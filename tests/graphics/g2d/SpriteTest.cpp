/*
 * Checks a sprite through the twenty vertex floats it hands to a batch and through the state its
 * getters report. Setters change position, size, origin, rotation, scale, colour or region, and
 * getVertices() applies pending position changes before it returns the floats. The helpers read
 * through getVertices(), so a read also clears the dirty mark, and tests of that mark depend on
 * the order of reads and setters. Positions, texture coordinates and colours share one corner
 * order: with y upwards it is lower left, upper left, upper right, lower right.
 */
#include "graphics/g2d/Sprite.hpp"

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

using SpriteTest = testing::FakeTextureTest;

using Corners = std::array<float, 8>;
using TexCorners = std::array<float, 8>;

// Reading the corners is not passive: it makes the sprite apply any pending change, after which
// isDirty() is false.
Corners positionsOf(Sprite& sprite)
{
    const auto v = sprite.getVertices();
    return {v[Batch::X1], v[Batch::Y1], v[Batch::X2], v[Batch::Y2],
            v[Batch::X3], v[Batch::Y3], v[Batch::X4], v[Batch::Y4]};
}

// The pairs follow the corner order of positionsOf, so an unturned sprite yields (u, v2), (u, v),
// (u2, v), (u2, v2).
TexCorners texCornersOf(Sprite& sprite)
{
    const auto v = sprite.getVertices();
    return {v[Batch::U1], v[Batch::V1], v[Batch::U2], v[Batch::V2],
            v[Batch::U3], v[Batch::V3], v[Batch::U4], v[Batch::V4]};
}

// With the default tolerance of 0 the values must be equal; a caller passes a tolerance only where
// table values or rounding make the result inexact.
void expectCorners(const Corners& actual, const Corners& expected, float tolerance = 0.0f)
{
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "value " << i;
    }
}

std::array<float, 4> colorSlotsOf(Sprite& sprite)
{
    const auto v = sprite.getVertices();
    return {v[Batch::C1], v[Batch::C2], v[Batch::C3], v[Batch::C4]};
}

// Compares bit patterns, because a packed colour is only carried in a float: a comparison by value
// would take 0x80000000 (-0.0) for 0x00000000 (0.0).
void expectColorSlots(Sprite& sprite, uint32_t bits)
{
    for (float slot : colorSlotsOf(sprite))
    {
        EXPECT_EQ(static_cast<uint32_t>(floatToRawIntBits(slot)), bits);
    }
}

TEST_F(SpriteTest, fromRegionTakesSizeOriginAndTextureCorners)
{
    Texture& texture = makeTexture(64, 64);
    const TextureRegion region(&texture, 0, 0, 32, 16);
    Sprite sprite(region);

    EXPECT_EQ(sprite.getTexture(), &texture);
    EXPECT_EQ(sprite.getWidth(), 32.0f);
    EXPECT_EQ(sprite.getHeight(), 16.0f);
    // The origin starts at the centre of the region: 32 / 2 = 16 and 16 / 2 = 8.
    EXPECT_EQ(sprite.getOriginX(), 16.0f);
    EXPECT_EQ(sprite.getOriginY(), 8.0f);
    EXPECT_TRUE(sprite.getColor().equals(Color::WHITE));
    EXPECT_EQ(sprite.getPackedColor(), Color::WHITE_FLOAT_BITS);
    expectCorners(positionsOf(sprite), {0, 0, 0, 16, 32, 16, 32, 0});
    const float u = region.getU(), v = region.getV(), u2 = region.getU2(), v2 = region.getV2();
    expectCorners(texCornersOf(sprite), {u, v2, u, v, u2, v, u2, v2});
    // White packs to 0xFE in the alpha byte, not 0xFF, because the lowest alpha bit is cleared;
    // with all 32 bits set the float would be a NaN.
    expectColorSlots(sprite, 0xFEFFFFFFu);
}

TEST_F(SpriteTest, rotationUsesTableValuesAboutTheOrigin)
{
    Texture& texture = makeTexture(64, 64);
    Sprite sprite(TextureRegion(&texture, 0, 0, 32, 16));
    // The origin is (16, 8), so the first corner lies at (-16, -8) from it. A quarter turn maps
    // (x, y) to (-y, x), giving (8, -16), and adding the origin back gives (24, -8).
    sprite.setRotation(90.0f);
    // The table holds exactly 0 and 1 at 90 degrees, so the corners are exact.
    expectCorners(positionsOf(sprite), {24, -8, 8, -8, 8, 24, 24, 24});
}

TEST_F(SpriteTest, scaleAboutCentreOrigin)
{
    Texture& texture = makeTexture(16, 16);
    Sprite sprite(TextureRegion(&texture, 0, 0, 10, 10));
    sprite.setScale(2.0f, 2.0f);
    // With the origin at (5, 5), the low edge becomes -5 * 2 + 5 = -5 and the high edge 5 * 2 + 5
    // = 15.
    expectCorners(positionsOf(sprite), {-5, -5, -5, 15, 15, 15, 15, -5});
}

TEST_F(SpriteTest, setBoundsWritesAtOnceOnlyWithoutRotationOrScale)
{
    Texture& texture = makeTexture(16, 16);
    Sprite sprite(TextureRegion(&texture, 0, 0, 10, 10));
    // This read brings the sprite to a clean state, so that the dirty checks below show the effect
    // of the setters alone.
    positionsOf(sprite);
    ASSERT_FALSE(sprite.isDirty());

    sprite.setBounds(5.0f, 6.0f, 20.0f, 30.0f);
    // Has to be checked before the next getVertices(), which would clear the mark and hide whether
    // setBounds wrote the corners itself.
    EXPECT_FALSE(sprite.isDirty());
    const float* raw = sprite.getVertices().data();
    EXPECT_EQ(raw[Batch::X1], 5.0f);
    EXPECT_EQ(raw[Batch::Y2], 36.0f);
    EXPECT_EQ(raw[Batch::X3], 25.0f);
    EXPECT_EQ(raw[Batch::Y4], 6.0f);

    // The position (5, 6) stays, so the far corner moves to (5 + 4, 6 + 2) = (9, 8).
    sprite.setSize(4.0f, 2.0f);
    EXPECT_FALSE(sprite.isDirty());
    expectCorners(positionsOf(sprite), {5, 6, 5, 8, 9, 8, 9, 6});

    // Rotated: only marked, then origin, scale and rotation apply at the next read.
    sprite.setOrigin(0.0f, 0.0f);
    sprite.setRotation(45.0f);
    // Clears the mark left by the origin and rotation setters; otherwise the check after setBounds
    // would pass whatever setBounds did.
    positionsOf(sprite);
    sprite.setBounds(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_TRUE(sprite.isDirty());
    // h is one side of length 10 projected on an axis at 45 degrees. The corner (0, 10) turns to
    // (-h, h), (10, 10) to (0, 2h) and (10, 0) to (h, h).
    const float h = 10.0f * 0.70710677f;
    // Table values: sine and cosine of 45 degrees differ in the third decimal.
    expectCorners(positionsOf(sprite), {0, 0, -h, h, 0, 2 * h, h, h}, 5e-3f);
    EXPECT_FALSE(sprite.isDirty());
}

// The fourth corner is derived from the other three: x4 = x1 + (x3 - x2) and y4 = y3 - (y2 - y1).
// The comparison is exact, so the grouping of these sums matters: another grouping may round
// differently in the last bit.
TEST_F(SpriteTest, fourthCornerCompletesTheParallelogram)
{
    Texture& texture = makeTexture(16, 16);
    Sprite sprite(TextureRegion(&texture, 0, 0, 10, 6));
    sprite.setRotation(33.0f);
    sprite.setScale(1.5f, 0.5f);
    const Corners c = positionsOf(sprite);
    EXPECT_EQ(c[6], c[0] + (c[4] - c[2]));
    EXPECT_EQ(c[7], c[5] - (c[3] - c[1]));
}

struct TurnCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // The turns are applied one after the other; true is clockwise.
    std::vector<bool> turns;
    TexCorners expected;
};

// The fixture base supplies makeTexture and the interface supplies GetParam. The leading :: is
// needed for GoogleTest's namespace, since plain testing here finds the project's own.
class SpriteRotate90 : public testing::FakeTextureTest, public ::testing::WithParamInterface<TurnCase>
{
};

TEST_P(SpriteRotate90, movesTextureCornersOnly)
{
    const TurnCase& c = GetParam();
    Texture& texture = makeTexture(8, 8);
    Sprite sprite{TextureRegion(&texture)};
    // Taken before the turns, so that the corners can be shown to stay where they were.
    const Corners before = positionsOf(sprite);
    for (bool clockwise : c.turns)
    {
        sprite.rotate90(clockwise);
    }
    expectCorners(texCornersOf(sprite), c.expected);
    expectCorners(positionsOf(sprite), before);
    // The turn moves coordinates between vertices and leaves the region's own u and v2 as they
    // were.
    EXPECT_EQ(sprite.getU(), 0.0f);
    EXPECT_EQ(sprite.getV2(), 1.0f);
}

// An unturned sprite has (0, 1), (0, 0), (1, 0), (1, 1). One clockwise turn gives each corner the
// pair of the corner before it, so the first takes (1, 1) from the fourth; a counterclockwise turn
// gives it the pair of the corner after it.
INSTANTIATE_TEST_SUITE_P(
    Sprite, SpriteRotate90,
    ::testing::Values(
        TurnCase{"clockwise", {true}, {1, 1, 0, 1, 0, 0, 1, 0}},
        TurnCase{"counterClockwise", {false}, {0, 0, 1, 0, 1, 1, 0, 1}},
        TurnCase{"fourClockwiseRestore", {true, true, true, true}, {0, 1, 0, 0, 1, 0, 1, 1}},
        TurnCase{"fourCounterClockwiseRestore", {false, false, false, false}, {0, 1, 0, 0, 1, 0, 1, 1}},
        TurnCase{"clockwiseThenBackCancel", {true, false}, {0, 1, 0, 0, 1, 0, 1, 1}},
        TurnCase{"twoClockwiseIsHalfTurn", {true, true}, {1, 0, 1, 1, 0, 1, 0, 0}}),
    [](const ::testing::TestParamInfo<TurnCase>& param) { return std::string(param.param.name); });

TEST_F(SpriteTest, colourSettersPackClampedIntoAllFourSlots)
{
    Sprite sprite;
    sprite.setColor(2.0f, -1.0f, 0.5f, 1.0f);
    EXPECT_TRUE(sprite.getColor().equals(Color(1.0f, 0.0f, 0.5f, 1.0f)));
    // From the high byte down: alpha 0xFE, blue 0x7F (0.5 * 255 = 127.5, cut to 127), green 0
    // clamped from -1, red 0xFF clamped from 2.
    expectColorSlots(sprite, 0xFE7F00FFu);

    // A colour object is copied as it is, but its packing is clamped so that a channel above 1
    // cannot spill into the next byte.
    Color bright;
    bright.r = 2.0f;
    bright.g = 0.0f;
    bright.b = 0.0f;
    bright.a = 1.0f;
    sprite.setColor(bright);
    EXPECT_EQ(sprite.getColor().r, 2.0f);
    expectColorSlots(sprite, 0xFE0000FFu);
}

TEST_F(SpriteTest, packedColourWithCurrentValueChangesNothing)
{
    Sprite sprite;
    sprite.getColor().r = 0.25f; // an in-place change that no setter has applied
    // The packed value equals the current one, so the setter leaves the colour object alone and
    // the 0.25 survives.
    sprite.setPackedColor(Color::WHITE_FLOAT_BITS);
    EXPECT_EQ(sprite.getColor().r, 0.25f);
    expectColorSlots(sprite, 0xFEFFFFFFu);

    const float red = Color(1.0f, 0.0f, 0.0f, 1.0f).toFloatBits();
    sprite.setPackedColor(red);
    EXPECT_TRUE(sprite.getColor().equals(Color::RED));
    EXPECT_EQ(sprite.getColor().a, 1.0f); // the cleared alpha bit reads back as 255
    expectColorSlots(sprite, 0xFE0000FFu);
}

// The check for an unchanged packed colour goes by bits. 0.0f == -0.0f holds for floats, so a
// check by value would skip the last setter and leave green at 0.5.
TEST_F(SpriteTest, packedColourOfOtherZeroSignIsApplied)
{
    Sprite sprite;
    sprite.setPackedColor(0.0f);
    sprite.getColor().g = 0.5f;
    sprite.setPackedColor(0.0f);
    EXPECT_EQ(sprite.getColor().g, 0.5f);
    sprite.setPackedColor(-0.0f);
    EXPECT_EQ(sprite.getColor().g, 0.0f);
    expectColorSlots(sprite, 0x80000000u);
}

TEST_F(SpriteTest, copyReportsEverythingOfItsSource)
{
    Texture& texture = makeTexture(32, 32);
    // The region is 8 x 12 while the bounds set next are 10 x 20, so a copy that took its size
    // from the region would be noticed.
    Sprite source(TextureRegion(&texture, 4, 4, 8, 12));
    source.setBounds(3.0f, 4.0f, 10.0f, 20.0f);
    source.setOrigin(1.0f, 2.0f);
    source.setRotation(30.0f);
    source.setScale(2.0f, 0.5f);
    source.setColor(0.2f, 0.4f, 0.6f, 0.8f);

    Sprite copy(source);
    EXPECT_EQ(copy.getTexture(), &texture);
    EXPECT_EQ(copy.getPackedColor(), source.getPackedColor());
    EXPECT_TRUE(copy.getColor().equals(source.getColor()));
    // Different addresses show that the copy has a colour of its own.
    EXPECT_NE(&copy.getColor(), &source.getColor());
    EXPECT_EQ(copy.getX(), 3.0f);
    EXPECT_EQ(copy.getY(), 4.0f);
    EXPECT_EQ(copy.getWidth(), 10.0f);
    EXPECT_EQ(copy.getHeight(), 20.0f);
    EXPECT_EQ(copy.getOriginX(), 1.0f);
    EXPECT_EQ(copy.getOriginY(), 2.0f);
    EXPECT_EQ(copy.getRotation(), 30.0f);
    EXPECT_EQ(copy.getScaleX(), 2.0f);
    EXPECT_EQ(copy.getScaleY(), 0.5f);
    EXPECT_EQ(copy.getRegionWidth(), 8);
    EXPECT_EQ(copy.getRegionHeight(), 12);
    EXPECT_EQ(copy.getU(), source.getU());
    EXPECT_EQ(copy.getV2(), source.getV2());
    const auto a = copy.getVertices();
    const auto b = source.getVertices();
    EXPECT_EQ(std::vector<float>(a.begin(), a.end()), std::vector<float>(b.begin(), b.end()));

    // They share nothing but the texture.
    copy.setColor(Color::BLUE);
    copy.setRotation(0.0f);
    EXPECT_TRUE(source.getColor().equals(Color(0.2f, 0.4f, 0.6f, 0.8f)));
    EXPECT_EQ(source.getRotation(), 30.0f);
}

// The argument is checked before any member is written, so the texture and bounds set earlier are
// still in place after the error.
TEST_F(SpriteTest, setWithNullFailsAndChangesNothing)
{
    Texture& texture = makeTexture(8, 8);
    Sprite sprite{TextureRegion(&texture)};
    sprite.setBounds(1.0f, 2.0f, 3.0f, 4.0f);
    try
    {
        sprite.set(nullptr);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "sprite cannot be null.");
    }
    EXPECT_EQ(sprite.getTexture(), &texture);
    EXPECT_EQ(sprite.getX(), 1.0f);
    EXPECT_EQ(sprite.getHeight(), 4.0f);
}

// One texel of a 4 x 4 texture spans 0.25. The region getters report coordinates moved inwards by
// a quarter texel, 0.0625, while the vertices keep the full span from 0.25 to 0.5.
TEST_F(SpriteTest, singleTexelKeepsFullTexelInVerticesAndInsetInRegion)
{
    Texture& texture = makeTexture(4, 4);
    Sprite sprite{TextureRegion(&texture)};
    sprite.setRegion(0.25f, 0.25f, 0.5f, 0.5f);
    EXPECT_EQ(sprite.getRegionWidth(), 1);
    EXPECT_EQ(sprite.getU(), 0.25f + 0.0625f);
    EXPECT_EQ(sprite.getV(), 0.25f + 0.0625f);
    EXPECT_EQ(sprite.getU2(), 0.5f - 0.0625f);
    EXPECT_EQ(sprite.getV2(), 0.5f - 0.0625f);
    expectCorners(texCornersOf(sprite), {0.25f, 0.5f, 0.25f, 0.25f, 0.5f, 0.25f, 0.5f, 0.5f});
}

TEST_F(SpriteTest, regionLevelSettersReachTheVertices)
{
    Texture& texture = makeTexture(64, 32);
    Sprite sprite{TextureRegion(&texture)};
    // The texels become fractions of the 64 x 32 texture: u runs from 16 / 64 to 32 / 64 and v
    // from 8 / 32 to 16 / 32.
    sprite.setRegion(16, 8, 16, 8);
    expectCorners(texCornersOf(sprite), {0.25f, 0.5f, 0.25f, 0.25f, 0.5f, 0.25f, 0.5f, 0.5f});
    // Positions and size are untouched by a region change.
    expectCorners(positionsOf(sprite), {0, 0, 0, 32, 64, 32, 64, 0});
}

TEST_F(SpriteTest, drawHandsTheTwentyFloatsToTheBatch)
{
    Texture& texture = makeTexture(16, 16);
    Sprite sprite{TextureRegion(&texture)};
    sprite.setPosition(2.0f, 3.0f);
    testing::KeepingBatch batch;
    sprite.draw(batch);
    // An assertion that ends the test, because the lines below index the first draw.
    ASSERT_EQ(batch.draws.size(), 1u);
    EXPECT_EQ(batch.draws[0].texture, &texture);
    const auto v = sprite.getVertices();
    EXPECT_EQ(batch.draws[0].vertices, std::vector<float>(v.begin(), v.end()));
    EXPECT_EQ(batch.draws[0].vertices[Batch::X1], 2.0f);
    // The upper edge is y plus height: 3 + 16 = 19.
    EXPECT_EQ(batch.draws[0].vertices[Batch::Y3], 19.0f);
}

// The error comes before anything reaches the batch, so no draw without a texture is recorded.
TEST_F(SpriteTest, drawWithoutTextureFails)
{
    Sprite sprite;
    testing::KeepingBatch batch;
    EXPECT_THROW(sprite.draw(batch), StateError);
    EXPECT_TRUE(batch.draws.empty());
}

} // namespace
} // namespace zid
