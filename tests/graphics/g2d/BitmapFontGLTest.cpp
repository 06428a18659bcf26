// The built-in font drawn through a sprite batch in a real context: one GPU draw per text, and a
// golden image of two lines (white capitals and descenders, a coloured line with the missing-glyph
// mark).

#include "G2dGLSupport.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "support/CountingGLFunctions.hpp"

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::CountingGLFunctions;

class BitmapFontGL : public testing::G2dGLTest
{
};

TEST_F(BitmapFontGL, goldenBuiltInFont)
{
    SpriteBatch batch;
    BitmapFont font;
    batch.begin();
    CountingGLFunctions counting;
    // (2, 62) is the top of the first line's capitals; y up.
    GlyphLayout& layout = font.draw(batch, u"Fg\u00e9\n[x]", 2.0f, 62.0f);
    EXPECT_EQ(layout.runs.size, 2);
    font.setColor(Color::ORANGE);
    font.draw(batch, u"a\u2603b", 2.0f, 24.0f, 60.0f, Align::right, false);
    batch.end();
    // Both texts use the one page texture, so the batch sends them in one draw.
    EXPECT_EQ(counting.drawCalls(), 1);
    expectGolden("bitmap_font_builtin");
    font.dispose();
    batch.dispose();
}

TEST_F(BitmapFontGL, capitalsReachUpToTheGivenY)
{
    SpriteBatch batch;
    BitmapFont font;
    batch.begin();
    font.draw(batch, u"H", 10.0f, 40.0f);
    batch.end();
    // The stem of H is lit just below y 40 and nothing is drawn above it.
    bool litBelow = false;
    for (int x = 10; x < 20; ++x)
    {
        litBelow = litBelow || pixelAt(x, 38)[0] > 128;
        EXPECT_LT(pixelAt(x, 41)[0], 64) << x;
    }
    EXPECT_TRUE(litBelow);
    font.dispose();
    batch.dispose();
}

} // namespace
} // namespace zid
