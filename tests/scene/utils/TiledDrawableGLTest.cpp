// The tiled drawable drawn with a real sprite batch into a 64x64 framebuffer: a patterned region
// tiled at scale 2 (the strips show the right parts of the region), and a single-texel texture,
// whose one stretched quad gives exactly the pixels of the quad-by-quad tiling, also translucent
// over a background (so neither a gap nor an overlap between tiles would go unseen).

#include "graphics/Color.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/utils/TiledDrawable.hpp"
#include "support/CountingGLFunctions.hpp"
#include "utils/Align.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

class TiledDrawableGL : public testing::G2dGLTest
{
protected:
    void SetUp() override
    {
        G2dGLTest::SetUp();
        batch = std::make_unique<SpriteBatch>();
    }
    void TearDown() override
    {
        batch->dispose();
        batch.reset();
        G2dGLTest::TearDown();
    }

    // A grey background left half, dark blue right half, so translucent tiles show overlaps.
    void background()
    {
        Texture& grey = makeTexture(1, 1, [](int32_t, int32_t) { return 0x808080ffu; });
        batch->begin();
        batch->draw(grey, 0.0f, 0.0f, 32.0f, 64.0f);
        batch->setColor(0.0f, 0.0f, 0.4f, 1.0f);
        batch->draw(grey, 32.0f, 0.0f, 32.0f, 64.0f);
        batch->setColor(1.0f, 1.0f, 1.0f, 1.0f);
        batch->end();
    }

    std::unique_ptr<SpriteBatch> batch;
};

// A 5 x 3 region with distinct colour columns and a bright top row, tiled centred at scale 2.
TEST_F(TiledDrawableGL, goldenPatternTiledCentredAtScaleTwo)
{
    Texture& pattern = makeTexture(8, 4,
                                   [](int32_t x, int32_t y) -> uint32_t
                                   {
                                       static const uint32_t columns[] = {
                                           0xff0000ffu, 0x00ff00ffu, 0x0000ffffu, 0xffff00ffu,
                                           0xff00ffffu, 0x00ffffffu, 0xffffffffu, 0x000000ffu};
                                       return y == 0 ? 0xffffffffu : columns[x];
                                   });
    TextureRegion region(&pattern, 0, 0, 5, 3);
    TiledDrawable drawable(&region);
    drawable.setScale(2.0f);
    drawable.setAlign(Align::center);
    batch->begin();
    // Texel edges fall between pixel centres: 3-pixel side strips, 5-pixel top and bottom strips.
    drawable.draw(*batch, 2.0f, 4.0f, 56.0f, 52.0f);
    batch->end();
    expectGolden("tiled_drawable_pattern_centred");
}

// The one-quad path and the tiling quad by quad give the same pixels.
TEST_F(TiledDrawableGL, singleTexelStretchedEqualsTiled)
{
    Texture& pixel = makeTexture(1, 1, [](int32_t, int32_t) { return 0xe07020ffu; });
    TextureRegion dot(&pixel);
    TiledDrawable drawable(&dot);
    drawable.getColor().set(1.0f, 1.0f, 1.0f, 0.5f);

    background();
    testing::CountingGLFunctions counting;
    batch->begin();
    drawable.draw(*batch, 4.25f, 6.5f, 55.5f, 49.75f);
    batch->end();
    EXPECT_EQ(counting.drawCalls(), 1);
    const std::vector<uint8_t> stretched = readImage();
    expectGolden("tiled_drawable_single_texel");

    gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    background();
    batch->begin();
    batch->setColor(1.0f, 1.0f, 1.0f, 0.5f);
    TiledDrawable::drawTiles(*batch, dot, 4.25f, 6.5f, 55.5f, 49.75f, 1.0f, Align::bottomLeft);
    batch->end();
    const std::vector<uint8_t> tiled = readImage();
    EXPECT_EQ(tiled, stretched);
    expectGolden("tiled_drawable_single_texel");
}

} // namespace
} // namespace zid
