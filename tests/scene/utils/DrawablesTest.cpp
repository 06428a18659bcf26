/*
 * Exercises the drawables that wrap a region, a nine-patch or a sprite, checking the sizes they
 * report and the quads they paint. The fixture supplies a texture, a region of it and a batch that
 * records each draw instead of rendering it, so a test draws and then reads back positions,
 * colours and vertices. The tests on plain sizes and names do without the fixture. Copying and
 * tinting get close attention, since a copied or tinted drawable must keep its sizes and may share
 * or own the object it paints with.
 */
#include "DrawableTestSupport.hpp"
#include "graphics/Color.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/NinePatch.hpp"
#include "graphics/g2d/Sprite.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/NinePatchDrawable.hpp"
#include "scene/utils/SpriteDrawable.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "utils/Errors.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using drawabletest::Quad;
using drawabletest::QuadRecordingBatch;

// The region is smaller than its texture, 190 by 55 inside 256 by 64, so a minimum size shows
// whether it was taken from the region or from the whole texture.
class DrawablesTest : public testing::FakeTextureTest
{
protected:
    void SetUp() override
    {
        // The base set-up must come first, and the region last, because it is cut from the texture
        // made just before it.
        FakeTextureTest::SetUp();
        texture = &makeTexture(256, 64);
        region = TextureRegion(texture, 0, 0, 190, 55);
    }

    // Points at a texture handed out by reference from makeTexture; the fixture does not delete
    // it.
    Texture* texture = nullptr;
    TextureRegion region;
    QuadRecordingBatch batch;
};

// A drawable that is not a BaseDrawable, with distinct sizes.
class OtherDrawable : public Drawable
{
public:
    void draw(Batch&, float, float, float, float) override {}
    // The setters do nothing and the getters return constants. Left 1, right 2, top 3 and bottom 4
    // read as 3, 1, 4, 2 in the order of expectInsets, so two swapped fields in a copy would show.
    float getLeftWidth() const override { return 1; }
    void setLeftWidth(float) override {}
    float getRightWidth() const override { return 2; }
    void setRightWidth(float) override {}
    float getTopHeight() const override { return 3; }
    void setTopHeight(float) override {}
    float getBottomHeight() const override { return 4; }
    void setBottomHeight(float) override {}
    float getMinWidth() const override { return 5; }
    void setMinWidth(float) override {}
    float getMinHeight() const override { return 6; }
    void setMinHeight(float) override {}
};

// Takes the insets in the order of BaseDrawable::setPadding: top, left, bottom, right. The
// comparison is exact, which suits values that are copied and not computed.
void expectInsets(const Drawable& d, float top, float left, float bottom, float right)
{
    EXPECT_EQ(d.getTopHeight(), top);
    EXPECT_EQ(d.getLeftWidth(), left);
    EXPECT_EQ(d.getBottomHeight(), bottom);
    EXPECT_EQ(d.getRightWidth(), right);
}

// The packed colour of a sprite's first vertex, unpacked.
Color vertexColor(const Quad& q)
{
    // Works for quads recorded with vertices. Each channel was packed into eight bits, so 0 and 1
    // come back exactly, while other values are compared with a tolerance of one or two steps of
    // 1/255.
    Color c;
    Color::abgr8888ToColor(c, q.vertices.at(Batch::C1));
    return c;
}

TEST(BaseDrawable, paddingArgumentsAreTopLeftBottomRight)
{
    BaseDrawable d;
    d.setPadding(1.0f, 2.0f, 3.0f, 4.0f);
    expectInsets(d, 1.0f, 2.0f, 3.0f, 4.0f);
    d.setMinSize(7.0f, 8.0f);
    EXPECT_EQ(d.getMinWidth(), 7.0f);
    EXPECT_EQ(d.getMinHeight(), 8.0f);
}

TEST(BaseDrawable, copyTakesSizesAndTheNameOnlyFromABaseDrawable)
{
    BaseDrawable named;
    named.setName(u"frame");
    named.setPadding(1.0f, 2.0f, 3.0f, 4.0f);
    named.setMinSize(9.0f, 10.0f);
    // The cast selects the constructor that takes any Drawable instead of the copy constructor, so
    // the name has to be found through the object's runtime type.
    const BaseDrawable fromBase(static_cast<const Drawable&>(named));
    EXPECT_EQ(fromBase.getName(), std::optional<std::u16string>(u"frame"));
    expectInsets(fromBase, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(fromBase.getMinWidth(), 9.0f);
    EXPECT_EQ(fromBase.getMinHeight(), 10.0f);

    // This source has sizes but is no BaseDrawable, so the six sizes are copied and the name stays
    // unset.
    const OtherDrawable other;
    const BaseDrawable fromOther(other);
    EXPECT_FALSE(fromOther.getName().has_value());
    expectInsets(fromOther, 3.0f, 1.0f, 4.0f, 2.0f);
    EXPECT_EQ(fromOther.getMinWidth(), 5.0f);
    EXPECT_EQ(fromOther.getMinHeight(), 6.0f);
}

TEST(BaseDrawable, textFormIsTheNameElseTheShortClassName)
{
    // No patch is needed for the text form. The class name comes without its namespace, and a name
    // set later takes its place.
    NinePatchDrawable patch;
    EXPECT_EQ(patch.toString(), u"NinePatchDrawable");
    patch.setName(u"window");
    EXPECT_EQ(patch.toString(), u"window");
    EXPECT_EQ(BaseDrawable().toString(), u"BaseDrawable");
    EXPECT_EQ(SpriteDrawable().toString(), u"SpriteDrawable");
}

TEST_F(DrawablesTest, regionDrawableStretchesTheRegionOverTheRectangle)
{
    // The drawable refers to the fixture's region without copying it: the recorded quads are
    // compared with its address below.
    TextureRegionDrawable d(&region);
    EXPECT_EQ(d.getMinWidth(), 190.0f);
    EXPECT_EQ(d.getMinHeight(), 55.0f);
    expectInsets(d, 0.0f, 0.0f, 0.0f, 0.0f);
    d.draw(batch, 10.0f, 20.0f, 300.0f, 100.0f);
    // The arguments are x, y, origin x, origin y, width, height, scale x, scale y and rotation.
    // They all differ, so a swapped pair would be noticed.
    d.draw(batch, 1.0f, 2.0f, 3.0f, 4.0f, 300.0f, 100.0f, 0.5f, 2.0f, 90.0f);
    // An ASSERT stops the test here if a quad is absent, before the indexing below could read past
    // the end.
    ASSERT_EQ(batch.quads.size(), 2u);
    const Quad& plain = batch.quads[0];
    EXPECT_EQ(plain.kind, Quad::Kind::region);
    EXPECT_EQ(plain.region, &region);
    EXPECT_EQ(plain.x, 10.0f);
    EXPECT_EQ(plain.y, 20.0f);
    EXPECT_EQ(plain.width, 300.0f);
    EXPECT_EQ(plain.height, 100.0f);
    const Quad& turned = batch.quads[1];
    EXPECT_EQ(turned.kind, Quad::Kind::transformedRegion);
    EXPECT_EQ(turned.region, &region);
    EXPECT_EQ(turned.x, 1.0f);
    EXPECT_EQ(turned.y, 2.0f);
    EXPECT_EQ(turned.originX, 3.0f);
    EXPECT_EQ(turned.originY, 4.0f);
    EXPECT_EQ(turned.width, 300.0f);
    EXPECT_EQ(turned.height, 100.0f);
    EXPECT_EQ(turned.scaleX, 0.5f);
    EXPECT_EQ(turned.scaleY, 2.0f);
    EXPECT_EQ(turned.rotation, 90.0f);
}

TEST_F(DrawablesTest, setRegionSetsTheMinimumSizeButNoneKeepsIt)
{
    TextureRegionDrawable d(&region);
    // Padding is set before the region changes, to show that setRegion rewrites the minimum size
    // and leaves the insets alone.
    d.setPadding(1.0f, 1.0f, 1.0f, 1.0f);
    TextureRegion small(texture, 0, 0, 16, 8);
    d.setRegion(&small);
    EXPECT_EQ(d.getMinWidth(), 16.0f);
    EXPECT_EQ(d.getMinHeight(), 8.0f);
    expectInsets(d, 1.0f, 1.0f, 1.0f, 1.0f);
    // Clearing the region keeps the last size, 16 by 8, so the drawable still reports usable
    // minimums while it has nothing to paint.
    d.setRegion(nullptr);
    EXPECT_EQ(d.getRegion(), nullptr);
    EXPECT_EQ(d.getMinWidth(), 16.0f);
    EXPECT_EQ(d.getMinHeight(), 8.0f);
    // Without a region there is nothing to draw.
    d.draw(batch, 0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_TRUE(batch.quads.empty());
}

// The region made from a texture lives as long as any copy refers to it.
TEST_F(DrawablesTest, regionMadeFromATextureOutlivesTheOriginal)
{
    // Built from a texture, the drawable makes a region over the whole of it: the minimum size is
    // 256 by 64 and the right edge lies at U2 = 1.
    auto original = std::make_unique<TextureRegionDrawable>(texture);
    EXPECT_EQ(original->getMinWidth(), 256.0f);
    EXPECT_EQ(original->getMinHeight(), 64.0f);
    original->setName(u"whole");
    const TextureRegionDrawable copy(*original);
    EXPECT_EQ(copy.getRegion(), original->getRegion());
    EXPECT_EQ(copy.getName(), std::optional<std::u16string>(u"whole"));
    // The original goes first, so the reads below succeed only if the copy keeps the shared region
    // alive.
    original.reset();
    ASSERT_NE(copy.getRegion(), nullptr);
    EXPECT_EQ(copy.getRegion()->getTexture(), texture);
    EXPECT_EQ(copy.getRegion()->getU2(), 1.0f);
}

// The tint is a sprite drawable with the same minimum size and insets and no name; drawing it
// multiplies the tint by the batch colour each time and leaves the tint in place.
TEST_F(DrawablesTest, regionTintIsASpriteDrawableMultipliedByTheBatchColour)
{
    TextureRegionDrawable d(&region);
    d.setName(u"button");
    d.setPadding(1.0f, 2.0f, 3.0f, 4.0f);
    // The result is typed as a plain Drawable, so the casts below establish what was really made:
    // a sprite drawable, not another region drawable.
    const std::unique_ptr<Drawable> made = d.tint(Color(1.0f, 0.0f, 0.0f, 1.0f));
    auto* tinted = dynamic_cast<SpriteDrawable*>(made.get());
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(dynamic_cast<TextureRegionDrawable*>(made.get()), nullptr);
    EXPECT_FALSE(tinted->getName().has_value());
    EXPECT_EQ(tinted->getMinWidth(), 190.0f);
    EXPECT_EQ(tinted->getMinHeight(), 55.0f);
    expectInsets(*tinted, 1.0f, 2.0f, 3.0f, 4.0f);
    // An ordinary region yields an ordinary sprite; the atlas kind is kept for atlas regions, as
    // the next test shows.
    EXPECT_EQ(dynamic_cast<TextureAtlas::AtlasSprite*>(tinted->getSprite()), nullptr);

    // Red times this colour gives (1, 0, 0, 0.5), and times the next one (0.5, 0, 0, 1). Had the
    // first draw left its product in the sprite, the second alpha would come out near 0.5 instead
    // of 1.
    batch.setColor(1.0f, 1.0f, 1.0f, 0.5f);
    tinted->draw(batch, 0.0f, 0.0f, 190.0f, 55.0f);
    batch.setColor(0.5f, 1.0f, 1.0f, 1.0f);
    tinted->draw(batch, 0.0f, 0.0f, 190.0f, 55.0f);
    ASSERT_EQ(batch.quads.size(), 2u);
    const Color first = vertexColor(batch.quads[0]);
    EXPECT_NEAR(first.r, 1.0f, 1e-6f);
    EXPECT_NEAR(first.g, 0.0f, 1e-6f);
    EXPECT_NEAR(first.a, 0.5f, 2.0f / 255.0f);
    const Color second = vertexColor(batch.quads[1]);
    EXPECT_NEAR(second.r, 0.5f, 1.0f / 255.0f);
    EXPECT_NEAR(second.a, 1.0f, 2.0f / 255.0f);
    EXPECT_EQ(tinted->getSprite()->getColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(DrawablesTest, tintOfAnAtlasRegionKeepsAnAtlasSprite)
{
    // The packed part is 32 by 16 out of an original 40 by 20, set in by 4 and 2. An AtlasSprite
    // is what carries this trimming on, so the tint must not fall back to a plain sprite.
    TextureAtlas::AtlasRegion atlasRegion(texture, 0, 0, 32, 16);
    atlasRegion.originalWidth = 40;
    atlasRegion.originalHeight = 20;
    atlasRegion.offsetX = 4.0f;
    atlasRegion.offsetY = 2.0f;
    TextureRegionDrawable d(&atlasRegion);
    const std::unique_ptr<Drawable> made = d.tint(Color(0.0f, 0.0f, 1.0f, 1.0f));
    auto* tinted = dynamic_cast<SpriteDrawable*>(made.get());
    ASSERT_NE(tinted, nullptr);
    auto* sprite = dynamic_cast<TextureAtlas::AtlasSprite*>(tinted->getSprite());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));

    // Tinting a second time must keep the atlas kind too, and must give a new sprite, or
    // recolouring one drawable would recolour the other.
    const std::unique_ptr<SpriteDrawable> again = tinted->tint(Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_NE(dynamic_cast<TextureAtlas::AtlasSprite*>(again->getSprite()), nullptr);
    EXPECT_NE(again->getSprite(), tinted->getSprite());
}

TEST_F(DrawablesTest, ninePatchSizesComeFromThePatch)
{
    // The edges are given as left 10, right 20, top 5, bottom 15, whereas expectInsets takes top,
    // left, bottom, right. Hence 5, 10, 15, 20 below.
    NinePatch patch(&region, 10, 20, 5, 15);
    NinePatchDrawable d(&patch);
    EXPECT_EQ(d.getMinWidth(), 190.0f);
    EXPECT_EQ(d.getMinHeight(), 55.0f);
    // Unset pads read as the edge sizes.
    expectInsets(d, 5.0f, 10.0f, 15.0f, 20.0f);

    // A patch takes its pads as left, right, top, bottom, unlike a drawable. So left is 1, right
    // 2, top 3 and bottom 4, which expectInsets sees as 3, 1, 4, 2.
    patch.setPadding(1.0f, 2.0f, 3.0f, 4.0f);
    // The drawable holds insets of its own, so the patch is set again to take over the new pads.
    d.setPatch(&patch);
    expectInsets(d, 3.0f, 1.0f, 4.0f, 2.0f);

    d.draw(batch, 0.0f, 0.0f, 400.0f, 100.0f);
    ASSERT_EQ(batch.quads.size(), 1u);
    EXPECT_EQ(batch.quads[0].kind, Quad::Kind::vertices);
    EXPECT_EQ(batch.quads[0].texture, texture);
    // Nine pieces go out in one draw, each with four vertices of five floats: x, y, colour, u and
    // v. That makes 180 floats.
    EXPECT_EQ(batch.quads[0].vertices.size(), 9u * 20u);
}

// The tinted copy keeps the copied sizes, even when they differ from the patch's, and paints
// with its own patch in the tint; the original patch keeps its colour.
TEST_F(DrawablesTest, ninePatchTintKeepsChangedInsetsAndHasItsOwnPatch)
{
    NinePatch patch(&region, 10, 20, 5, 15);
    NinePatchDrawable d(&patch);
    d.setName(u"panel");
    // These sizes differ from the patch's own 190 by 55 and its edges, so a tint that read its
    // sizes from the new patch would fail here.
    d.setPadding(7.0f, 7.0f, 7.0f, 7.0f);
    d.setMinSize(1.0f, 2.0f);
    std::unique_ptr<NinePatchDrawable> tinted = d.tint(Color(0.0f, 1.0f, 0.0f, 1.0f));
    // Unlike the tints that yield a sprite drawable, this one keeps the name.
    EXPECT_EQ(tinted->getName(), std::optional<std::u16string>(u"panel"));
    expectInsets(*tinted, 7.0f, 7.0f, 7.0f, 7.0f);
    EXPECT_EQ(tinted->getMinWidth(), 1.0f);
    EXPECT_EQ(tinted->getMinHeight(), 2.0f);
    ASSERT_NE(tinted->getPatch(), nullptr);
    EXPECT_NE(tinted->getPatch(), &patch);
    EXPECT_EQ(tinted->getPatch()->getColor(), Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(patch.getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));

    // A copy of the tinted drawable shares its patch, which outlives the tinted drawable.
    auto copy = std::make_unique<NinePatchDrawable>(*tinted);
    // The raw pointer is taken while the tinted drawable still lives; the later comparison and the
    // draw show that the copy holds on to the same patch.
    NinePatch* shared = tinted->getPatch();
    tinted.reset();
    EXPECT_EQ(copy->getPatch(), shared);
    copy->draw(batch, 0.0f, 0.0f, 300.0f, 80.0f);
    ASSERT_EQ(batch.quads.size(), 1u);
    const Color c = vertexColor(batch.quads[0]);
    EXPECT_NEAR(c.g, 1.0f, 1e-6f);
    EXPECT_NEAR(c.r, 0.0f, 1e-6f);
}

// A half-transparent batch over a sprite of alpha 0.8 draws alpha 0.4; afterwards the sprite's
// colour reads 0.8 again, to the precision of the packed colour.
TEST_F(DrawablesTest, spriteDrawMultipliesTheBatchColourAndRestoresTheSprite)
{
    Sprite sprite(region);
    sprite.setColor(1.0f, 1.0f, 1.0f, 0.8f);
    // The drawable works on this very sprite, not on a copy, which is why the draw has to put the
    // colour back and why its placement can be read from the sprite afterwards.
    SpriteDrawable d(&sprite);
    EXPECT_EQ(d.getMinWidth(), 190.0f);
    EXPECT_EQ(d.getMinHeight(), 55.0f);
    batch.setColor(1.0f, 1.0f, 1.0f, 0.5f);
    d.draw(batch, 5.0f, 6.0f, 100.0f, 50.0f);
    ASSERT_EQ(batch.quads.size(), 1u);
    EXPECT_EQ(batch.quads[0].kind, Quad::Kind::vertices);
    EXPECT_NEAR(vertexColor(batch.quads[0]).a, 0.4f, 2.0f / 255.0f);
    EXPECT_NEAR(sprite.getColor().a, 0.8f, 2.0f / 255.0f);
    // The sprite keeps the placement of the draw.
    EXPECT_EQ(sprite.getX(), 5.0f);
    EXPECT_EQ(sprite.getY(), 6.0f);
    EXPECT_EQ(sprite.getWidth(), 100.0f);
    EXPECT_EQ(sprite.getHeight(), 50.0f);
    // X3 and Y3 are the corner opposite the position: 5 + 100 = 105 and 6 + 50 = 56.
    EXPECT_EQ(batch.quads[0].vertices[Batch::X3], 105.0f);
    EXPECT_EQ(batch.quads[0].vertices[Batch::Y3], 56.0f);
}

TEST_F(DrawablesTest, spriteTransformedDrawPlacesOriginRotationAndScale)
{
    Sprite sprite(region);
    SpriteDrawable d(&sprite);
    // The origin is relative to the position, so the pivot is 10 + 5 = 15 on both axes. Rotation
    // stays 0 to keep the corners easy to work out.
    d.draw(batch, 10.0f, 10.0f, 5.0f, 5.0f, 10.0f, 10.0f, 2.0f, 2.0f, 0.0f);
    EXPECT_EQ(sprite.getOriginX(), 5.0f);
    EXPECT_EQ(sprite.getScaleX(), 2.0f);
    ASSERT_EQ(batch.quads.size(), 1u);
    // Scaled by 2 about (15, 15): the corners lie at 5 and 25.
    EXPECT_FLOAT_EQ(batch.quads[0].vertices[Batch::X1], 5.0f);
    EXPECT_FLOAT_EQ(batch.quads[0].vertices[Batch::X3], 25.0f);
    // The short draw puts rotation and scale back to plain.
    sprite.setRotation(30.0f);
    // The scale of 2 is left from the draw before and the rotation was set by hand; a short draw
    // that kept either would paint the sprite distorted.
    d.draw(batch, 0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_EQ(sprite.getRotation(), 0.0f);
    EXPECT_EQ(sprite.getScaleX(), 1.0f);
}

TEST_F(DrawablesTest, spriteIsRequired)
{
    SpriteDrawable d;
    try
    {
        // The cast gives the null the type Sprite*, so the pointer form of setSprite is the one
        // called. If nothing is thrown, FAIL ends the test.
        d.setSprite(static_cast<Sprite*>(nullptr));
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "sprite cannot be null.");
    }
    // After the refused call the drawable still has no sprite, and drawing it records nothing
    // instead of failing.
    d.draw(batch, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(batch.quads.empty());
}

TEST_F(DrawablesTest, spriteTintCopiesTheSpriteAndTheInsets)
{
    Sprite sprite(region);
    SpriteDrawable d(&sprite);
    // Four different insets, and a minimum size other than the sprite's 190 by 55, prove that the
    // values come from the drawable and not from the copied sprite.
    d.setPadding(4.0f, 3.0f, 2.0f, 1.0f);
    d.setMinSize(50.0f, 20.0f);
    d.setName(u"knob");
    const std::unique_ptr<SpriteDrawable> tinted = d.tint(Color(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_NE(tinted->getSprite(), nullptr);
    EXPECT_NE(tinted->getSprite(), &sprite);
    EXPECT_EQ(tinted->getSprite()->getColor(), Color(0.0f, 0.0f, 0.0f, 1.0f));
    // The source sprite stays white, since the tint goes to the copy.
    EXPECT_EQ(sprite.getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(tinted->getMinWidth(), 50.0f);
    EXPECT_EQ(tinted->getMinHeight(), 20.0f);
    expectInsets(*tinted, 4.0f, 3.0f, 2.0f, 1.0f);
    EXPECT_FALSE(tinted->getName().has_value());
}

} // namespace
} // namespace zid
