// Nine-patches drawn through a sprite batch in a real context: golden images of one patch
// stretched wider and narrower than its corners, and the tint of a coloured copy.

#include "G2dGLSupport.hpp"
#include "graphics/g2d/NinePatch.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "support/CountingGLFunctions.hpp"

#include <array>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::CountingGLFunctions;

class NinePatchGL : public testing::G2dGLTest
{
protected:
    void SetUp() override
    {
        G2dGLTest::SetUp();
        batch = std::make_unique<SpriteBatch>();
    }

    void TearDown() override
    {
        if (batch != nullptr)
        {
            batch->dispose();
            batch.reset();
        }
        G2dGLTest::TearDown();
    }

    // A 12 x 12 frame: 4-texel corners red (top) and blue (bottom), green edges, a white centre
    // with a grey cross, so stretching shows in every part.
    Texture& frameTexture()
    {
        return makeTexture(12, 12,
                           [](int32_t x, int32_t y) -> uint32_t
                           {
                               const bool left = x < 4;
                               const bool right = x >= 8;
                               const bool top = y < 4;
                               const bool bottom = y >= 8;
                               if ((left || right) && top)
                               {
                                   return 0xFF0000FFu;
                               }
                               if ((left || right) && bottom)
                               {
                                   return 0x0000FFFFu;
                               }
                               if (left || right || top || bottom)
                               {
                                   return 0x00FF00FFu;
                               }
                               return (x == 5 || y == 6) ? 0x808080FFu : 0xFFFFFFFFu;
                           });
    }

    std::unique_ptr<SpriteBatch> batch;
};

TEST_F(NinePatchGL, goldenStretchedWiderAndNarrowerThanCorners)
{
    const TextureRegion region(&frameTexture());
    NinePatch patch(&region, 4, 4, 4, 4);
    batch->begin();
    CountingGLFunctions counting;
    patch.draw(*batch, 2.0f, 36.0f, 60.0f, 26.0f); // wider and taller than the 8 x 8 corners
    patch.draw(*batch, 2.0f, 2.0f, 6.0f, 30.0f);   // narrower: the corners overlap
    patch.draw(*batch, 14.0f, 2.0f, 40.0f, 6.0f);  // lower than the corners
    NinePatch tinted(patch, Color(1.0f, 1.0f, 0.0f, 1.0f));
    tinted.draw(*batch, 30.0f, 12.0f, 4.0f, 4.0f, 20.0f, 16.0f, 1.0f, 1.0f, 90.0f);
    batch->end();
    // Every part of every patch went out in one draw: one texture.
    EXPECT_EQ(counting.drawCalls(), 1);
    expectGolden("nine_patch_stretched");
}

TEST_F(NinePatchGL, cornersKeepTheirSizeWhenStretched)
{
    const TextureRegion region(&frameTexture());
    NinePatch patch(&region, 4, 4, 4, 4);
    batch->begin();
    patch.draw(*batch, 0.0f, 0.0f, 64.0f, 64.0f);
    batch->end();
    const std::array<int, 4> red{255, 0, 0, 255};
    const std::array<int, 4> blue{0, 0, 255, 255};
    const std::array<int, 4> green{0, 255, 0, 255};
    const std::array<int, 4> white{255, 255, 255, 255};
    EXPECT_EQ(pixelAt(1, 62), red); // top-left corner, 4 px
    EXPECT_EQ(pixelAt(3, 60), red);
    EXPECT_EQ(pixelAt(5, 62), green); // the top edge begins right after it
    EXPECT_EQ(pixelAt(62, 1), blue);  // bottom-right corner
    EXPECT_EQ(pixelAt(2, 30), green); // left edge stretched vertically
    EXPECT_EQ(pixelAt(10, 10), white);
    EXPECT_EQ(pixelAt(25, 10), (std::array<int, 4>{128, 128, 128, 255})); // the grey column, 14 px wide
}

} // namespace
} // namespace zid
