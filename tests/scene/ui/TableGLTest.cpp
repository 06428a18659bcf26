// Tables drawn by a real stage in a real context (Mesa under Xvfb): a golden image of a debugAll()
// table holding a nested table, a stack and clipped containers, and the scissor box that clipping leaves in
// force while the children draw, read back with glGetIntegerv.

#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Container.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/Widget.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// A leaf that fills its bounds with a drawable and can run a probe while it draws.
class Swatch : public Widget
{
public:
    Swatch(Drawable& drawable_, float prefWidth_, float prefHeight_)
        : drawable(drawable_), prefW(prefWidth_), prefH(prefHeight_)
    {
    }

    float getPrefWidth() override { return prefW; }
    float getPrefHeight() override { return prefH; }

    void draw(Batch& batch, float parentAlpha) override
    {
        validate();
        const Color& tint = getColor();
        batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
        drawable.draw(batch, getX(), getY(), getWidth(), getHeight());
        ++draws;
        if (probe)
        {
            probe();
        }
    }

    Drawable& drawable;
    float prefW;
    float prefH;
    int draws = 0;
    std::function<void()> probe;
};

class TableGL : public testing::G2dGLTest
{
protected:
    void SetUp() override
    {
        G2dGLTest::SetUp();
        debugBefore = Stage::debug;
        stage = std::make_unique<Stage>(&viewport);
    }
    void TearDown() override
    {
        stage->getRoot().clearChildren();
        stage->dispose();
        stage.reset();
        Stage::debug = debugBefore;
        G2dGLTest::TearDown();
    }

    // A drawable of one solid texel, kept by the fixture.
    Drawable& solid(uint32_t rgba)
    {
        Texture& texture = makeTexture(1, 1, [rgba](int32_t, int32_t) { return rgba; });
        regions.push_back(std::make_unique<TextureRegion>(&texture));
        drawables.push_back(std::make_unique<TextureRegionDrawable>(regions.back().get()));
        return *drawables.back();
    }

    std::array<int32_t, 4> scissorBox()
    {
        auto value = BufferUtils::newIntBuffer(4);
        gl->glGetIntegerv(GL20::GL_SCISSOR_BOX, *value);
        return {value->get(0), value->get(1), value->get(2), value->get(3)};
    }

    void clearScreen()
    {
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    }

    bool debugBefore = false;
    StretchViewport viewport{SIDE, SIDE};
    std::unique_ptr<Stage> stage;
    std::vector<std::unique_ptr<TextureRegion>> regions;
    std::vector<std::unique_ptr<TextureRegionDrawable>> drawables;
};

TEST_F(TableGL, goldenDebugAllTableWithNestedTableStackAndClippedContainer)
{
    Drawable& grey = solid(0x404040ff);
    Drawable& red = solid(0xc03030ff);
    Drawable& yellow = solid(0xd0c040ff);
    Drawable& teal = solid(0x30a0a0ff);
    Drawable& violet = solid(0x8040c0ff);

    Table root;
    root.setFillParent(true);
    root.pad(2.0f);
    root.setBackground(&grey);

    Table nested;
    Swatch inner(red, 8.0f, 8.0f);
    nested.add(&inner).pad(2.0f);
    nested.row();
    nested.add().size(4.0f);

    // A stack of a swatch under a padded table holding a smaller one.
    Swatch under(yellow, 14.0f, 14.0f);
    Table over;
    Swatch onTop(violet, 4.0f, 4.0f);
    over.pad(3.0f).add(&onTop).grow();

    // A clipped table whose loose child sticks out on every side.
    Table clipped;
    Swatch overflow(teal, 0.0f, 0.0f);
    clipped.clip();
    clipped.pad(2.0f);
    clipped.addActor(&overflow);
    clipped.add().size(12.0f, 10.0f);

    // A clipped container whose child is larger than its padded area.
    Container container;
    Swatch large(red, 40.0f, 40.0f);
    container.setActor(&large);
    container.pad(2.0f).clip();

    Swatch wide(yellow, 10.0f, 6.0f);
    root.add(&nested).expand();
    root.stack({&under, &over}).space(3.0f);
    root.row();
    root.add(&clipped);
    root.add(&container).size(20.0f, 14.0f);
    root.row();
    root.add(&wide).colspan(2).growX().padTop(2.0f);
    stage->addActor(&root);
    root.debugAll();

    // Laid out once so that the loose child can be placed past the clipped table's edges.
    root.validate();
    overflow.setBounds(-6.0f, -6.0f, clipped.getWidth() + 12.0f, clipped.getHeight() + 12.0f);

    clearScreen();
    stage->draw();
    EXPECT_EQ(overflow.draws, 1);
    EXPECT_EQ(large.draws, 1);
    EXPECT_EQ(root.getWidth(), static_cast<float>(SIDE)) << "fill-parent under the stage's root";
    expectGolden("table_debug_all");
}

TEST_F(TableGL, clippingScissorsTheChildrenToThePaddedArea)
{
    Drawable& white = solid(0xffffffff);
    Table table;
    table.setBounds(10.0f, 10.0f, 30.0f, 20.0f);
    table.pad(3.0f);
    Swatch child(white, 40.0f, 40.0f);
    table.add(&child);
    stage->addActor(&table);

    std::array<int32_t, 4> box{};
    bool scissored = false;
    child.probe = [&]
    {
        scissored = gl->glIsEnabled(GL20::GL_SCISSOR_TEST);
        box = scissorBox();
    };

    table.clip();
    clearScreen();
    stage->draw();
    ASSERT_EQ(child.draws, 1);
    EXPECT_TRUE(scissored);
    EXPECT_EQ(box, (std::array<int32_t, 4>{13, 13, 24, 14}));
    EXPECT_FALSE(gl->glIsEnabled(GL20::GL_SCISSOR_TEST)) << "switched off again after the table";
    EXPECT_EQ(pixelAt(12, 20)[0], 0) << "clipped away inside the padding";
    EXPECT_EQ(pixelAt(14, 20)[0], 255);

    table.setClip(false);
    clearScreen();
    stage->draw();
    EXPECT_EQ(child.draws, 2);
    EXPECT_FALSE(scissored);
    EXPECT_EQ(pixelAt(12, 20)[0], 255) << "the child overflows the table unclipped";
}

TEST_F(TableGL, aClippedTableWithNoRoomInsideItsPaddingDrawsOnlyItsBackground)
{
    Drawable& white = solid(0xffffffff);
    Drawable& blue = solid(0x0000ffff);
    Table table;
    table.setBackground(&blue);
    table.setBounds(10.0f, 10.0f, 8.0f, 8.0f);
    table.pad(4.0f);
    Swatch child(white, 4.0f, 4.0f);
    table.add(&child);
    table.clip();
    stage->addActor(&table);

    clearScreen();
    stage->draw();
    EXPECT_EQ(child.draws, 0);
    EXPECT_EQ(pixelAt(14, 14)[2], 255) << "the background";
    EXPECT_EQ(pixelAt(14, 14)[0], 0);
}

} // namespace
} // namespace zid
