// The font cache and the drawable font over textures made on a recording GL table: vertices,
// colours, tints, translation, page draws, texture ownership, the built-in font and fixed widths.

#include "graphics/g2d/BitmapFontCache.hpp"

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dCpuSupport.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "utils/NumberUtils.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

namespace fs = std::filesystem;
using Data = BitmapFont::BitmapFontData;
using Glyph = BitmapFont::Glyph;
using testing::KeepingBatch;

// Glyphs a..z: image 8 x 10 at (8 * (c - 'a'), 0) on page (c - 'a') % pages, advance 10; a
// blank of advance 5.
std::unique_ptr<Data> letters(int32_t pages = 1)
{
    auto data = std::make_unique<Data>();
    for (char16_t c = u'a'; c <= u'z'; ++c)
    {
        auto glyph = std::make_unique<Glyph>();
        glyph->id = c;
        // The x position depends on the letter alone, not on its page, so with two pages each page
        // has gaps. The last letter ends at 8 * 25 + 8 = 208, inside the 256 pixel wide pages that
        // font() makes.
        glyph->srcX = 8 * (c - u'a');
        glyph->width = 8;
        glyph->height = 10;
        // Together with the ascent of 2 and the height of 10 this puts the top of a letter exactly
        // at the y the text is given: y + 2 - 12 + 10 = y.
        glyph->yoffset = -12;
        glyph->xadvance = 10;
        glyph->page = (c - u'a') % pages;
        data->setGlyph(c, std::move(glyph));
    }
    // Only the advance is set. The blank moves the pen but has no image.
    auto space = std::make_unique<Glyph>();
    space->id = ' ';
    space->xadvance = 5;
    data->setGlyph(' ', std::move(space));
    data->lineHeight = 20.0f;
    // Negative because y grows upwards here, so the next line has a smaller y.
    data->down = -20.0f;
    data->capHeight = 10.0f;
    data->ascent = 2.0f;
    data->spaceXadvance = 5.0f;
    return data;
}

// The packed colour of each vertex in use on a page. A vertex is five floats, x, y, colour, u and
// v, so colours sit at 2, 7, 12 and so on. A glyph has four vertices and gives four entries.
std::vector<float> colorsOf(const BitmapFontCache& cache, int32_t page = 0)
{
    std::vector<float> result;
    const std::vector<float>& v = cache.getVertices(page);
    // The bound is the number of floats in use, which the cache reports separately from the array
    // that holds them.
    for (int32_t i = 2; i < cache.getVertexCount(page); i += 5)
    {
        result.push_back(v[static_cast<size_t>(i)]);
    }
    return result;
}

// Fixture for fonts whose textures exist only on a recording GL table. It owns the regions and
// fonts a test builds and a directory for the tests that load from files, so the references handed
// to a test stay valid until the test ends.
class FontOnFakeTextures : public testing::FakeTextureTest
{
protected:
    void SetUp() override
    {
        FakeTextureTest::SetUp();
        // Every texture gets a GL name, so that a released one shows as name 0.
        recording.outputs[GLFunctionId::glGenTextures] = {7};
        // mkdtemp writes the chosen name over the six X characters, so it needs a modifiable
        // string, and the root can be taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "zid-fontcache-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        fs::remove_all(root);
        FakeTextureTest::TearDown();
    }

    // Builds a font over pageCount new pages of 256 x 16. The pages are appended to pageRegions,
    // so a second call within one test would also hand over the pages of the first.
    BitmapFont& font(std::unique_ptr<Data> data, int32_t pageCount = 1, bool integer = true)
    {
        for (int32_t i = 0; i < pageCount; ++i)
        {
            regionStore.push_back(std::make_unique<TextureRegion>(&makeTexture(256, 16)));
            pageRegions.add(regionStore.back().get());
        }
        fonts.push_back(std::make_unique<BitmapFont>(std::move(data), &pageRegions, integer));
        return *fonts.back();
    }

    // The stream is closed when the function returns, so the content is complete before the caller
    // opens the handle.
    DesktopFileHandle writeFile(const std::string& name, const std::string& content) const
    {
        std::ofstream out(root / name, std::ios::binary | std::ios::trunc);
        out << content;
        return DesktopFileHandle(root / name, Files::FileType::Absolute);
    }

    // Writes an opaque white image; the tests that use it look only at its size. The last argument
    // of the writer is the length of a row in bytes.
    void writePng(const std::string& name, int width, int height) const
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 255);
        ASSERT_NE(stbi_write_png((root / name).string().c_str(), width, height, 4, pixels.data(), width * 4),
                  0);
    }

    fs::path root;
    // Owns the regions that pageRegions only points to.
    std::vector<std::unique_ptr<TextureRegion>> regionStore;
    Array<TextureRegion*> pageRegions;
    // Declared last and therefore destroyed first, while the regions the fonts were built on still
    // exist.
    std::vector<std::unique_ptr<BitmapFont>> fonts;
};

// Glyph b lies at x 8 to 16 and y 0 to 10 of a 256 x 16 page, so u runs from 0.03125 to 0.0625 and
// v covers 0 to 0.625.
TEST_F(FontOnFakeTextures, loadGivesGlyphsTheirTextureCoordinates)
{
    BitmapFont& f = font(letters());
    const Glyph& b = *f.getData().getGlyph(u'b');
    EXPECT_FLOAT_EQ(b.u, 8.0f / 256.0f);
    EXPECT_FLOAT_EQ(b.u2, 16.0f / 256.0f);
    EXPECT_FLOAT_EQ(b.v2, 0.0f);         // unflipped: v2 at the image's top row
    EXPECT_FLOAT_EQ(b.v, 10.0f / 16.0f); // and v at its bottom
    EXPECT_FALSE(f.ownsTexture());
    EXPECT_EQ(&f.getRegion(), pageRegions.items[0]);
}

TEST_F(FontOnFakeTextures, flippedFontPutsVOnTheTopEdge)
{
    auto data = letters();
    // Set before the font is built, because the constructor is what computes the texture
    // coordinates.
    data->flipped = true;
    BitmapFont& f = font(std::move(data));
    EXPECT_TRUE(f.isFlipped());
    const Glyph& b = *f.getData().getGlyph(u'b');
    EXPECT_FLOAT_EQ(b.v, 0.0f);
    EXPECT_FLOAT_EQ(b.v2, 10.0f / 16.0f);
}

TEST_F(FontOnFakeTextures, atlasPageRegionTrimsGlyphsAtStrippedEdges)
{
    // A 34 x 24 page packed as 30 x 20: 2 pixels stripped at the left, 1 at the bottom, so 3 at
    // the top.
    TextureAtlas::AtlasRegion page(&makeTexture(64, 64), 0, 0, 30, 20);
    page.originalWidth = 34;
    page.originalHeight = 24;
    page.offsetX = 2.0f;
    page.offsetY = 1.0f;
    auto data = std::make_unique<Data>();
    auto glyph = std::make_unique<Glyph>();
    glyph->id = 'A';
    // Across, the glyph covers 1 to 11 of the full page; less the 2 stripped columns that is -1 to
    // 9, cut to 0 to 9. Down, it covers 2 to 24; less the 3 stripped rows that is -1 to 21, cut to
    // 0 to 20. The left cut moves xoffset from 0 to 1 and the bottom cut moves yoffset from -25 to
    // -24, while the top cut changes only the height.
    glyph->srcX = 1;
    glyph->srcY = 2;
    glyph->width = 10;
    glyph->height = 22;
    glyph->yoffset = -25;
    data->setGlyph('A', std::move(glyph));
    BitmapFont f(std::move(data), &page, true);
    const Glyph& a = *f.getData().getGlyph(u'A');
    EXPECT_EQ(a.width, 9); // cut 1 at the left, right edge kept
    EXPECT_EQ(a.xoffset, 1);
    EXPECT_EQ(a.height, 20);   // cut 1 at the top and 1 at the bottom
    EXPECT_EQ(a.yoffset, -24); // the bottom cut raises the image so its top stays
    EXPECT_FLOAT_EQ(a.u, 0.0f);
    EXPECT_FLOAT_EQ(a.u2, 9.0f / 64.0f);
    EXPECT_FLOAT_EQ(a.v2, 0.0f);
    EXPECT_FLOAT_EQ(a.v, 20.0f / 64.0f);
}

TEST_F(FontOnFakeTextures, textOfTwelveGlyphsIsOneArrayAndOneDraw)
{
    BitmapFont& f = font(letters());
    BitmapFontCache& cache = f.getCache();
    GlyphLayout& layout = cache.setText(u"abcdefghijkl", 0.0f, 0.0f);
    EXPECT_EQ(layout.glyphCount, 12);
    // Twelve glyphs of four vertices with five floats each: 12 * 4 * 5 = 240. The vertex count of
    // the cache is in floats too, not in vertices.
    EXPECT_EQ(cache.getVertices(0).size(), 240u);
    EXPECT_EQ(cache.getVertexCount(0), 240);
    KeepingBatch batch;
    cache.draw(batch);
    ASSERT_EQ(batch.draws.size(), 1u);
    EXPECT_EQ(batch.draws[0].texture, pageRegions.items[0]->getTexture());
    EXPECT_EQ(batch.draws[0].vertices.size(), 240u);
}

TEST_F(FontOnFakeTextures, glyphQuadSitsBelowTheTopOfTheCapitals)
{
    BitmapFont& f = font(letters());
    BitmapFontCache& cache = f.getCache();
    cache.setText(u"b", 100.0f, 50.0f);
    // The corners follow in the order bottom left, top left, top right, bottom right. The expected
    // colour is taken from the first vertex, which checks that all four agree; the line after the
    // loop then pins that value to white.
    const std::vector<float>& v = cache.getVertices(0);
    const Glyph& b = *f.getData().getGlyph(u'b');
    // Origin (100, 50 + ascent 2); bottom-left corner at yoffset -12: y 40, height 10.
    const float expected[20] = {100, 40, v[2], b.u,  b.v,  100, 50, v[2], b.u,  b.v2,
                                108, 50, v[2], b.u2, b.v2, 108, 40, v[2], b.u2, b.v};
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_FLOAT_EQ(v[static_cast<size_t>(i)], expected[i]) << i;
    }
    EXPECT_FLOAT_EQ(v[2], Color::WHITE_FLOAT_BITS);
}

TEST_F(FontOnFakeTextures, emptyTextRecordsNothingAndDrawsNothing)
{
    BitmapFont& f = font(letters());
    BitmapFontCache& cache = f.getCache();
    // An empty text must not leave an empty layout behind, and a page without vertices must not
    // cause a draw call of no glyphs.
    cache.addText(u"", 0.0f, 0.0f);
    EXPECT_EQ(cache.getLayouts().size, 0);
    KeepingBatch batch;
    cache.draw(batch);
    EXPECT_TRUE(batch.draws.empty());
}

TEST_F(FontOnFakeTextures, twoPagesGiveTwoDrawsInPageOrder)
{
    BitmapFont& f = font(letters(2), 2);
    BitmapFontCache& cache = f.getCache();
    cache.setText(u"abcd", 0.0f, 0.0f); // a, c on page 0; b, d on page 1
    KeepingBatch batch;
    cache.draw(batch);
    ASSERT_EQ(batch.draws.size(), 2u);
    EXPECT_EQ(batch.draws[0].texture, pageRegions.items[0]->getTexture());
    EXPECT_EQ(batch.draws[1].texture, pageRegions.items[1]->getTexture());
    // Two glyphs of 20 floats on each page. Index 20 is therefore the x of the second glyph on
    // that page.
    ASSERT_EQ(batch.draws[0].vertices.size(), 40u);
    ASSERT_EQ(batch.draws[1].vertices.size(), 40u);
    // Text order within a page: a at x 0 before c at x 20; b at 10 before d at 30.
    EXPECT_FLOAT_EQ(batch.draws[0].vertices[0], 0.0f);
    EXPECT_FLOAT_EQ(batch.draws[0].vertices[20], 20.0f);
    EXPECT_FLOAT_EQ(batch.draws[1].vertices[0], 10.0f);
    EXPECT_FLOAT_EQ(batch.draws[1].vertices[20], 30.0f);
}

TEST_F(FontOnFakeTextures, tintsDeriveFromLayoutColoursAndNeverAccumulate)
{
    BitmapFont& f = font(letters());
    // A cache of the test's own, separate from the one the font returns from getCache().
    BitmapFontCache cache(f);
    cache.setColor(Color::RED);
    cache.setText(u"abc", 0.0f, 0.0f);
    const float red = Color::RED.toFloatBits();
    // Three glyphs of four vertices give 12 equal colours.
    EXPECT_EQ(colorsOf(cache), std::vector<float>(12, red));
    cache.tint(Color(1.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(colorsOf(cache), std::vector<float>(12, Color(1.0f, 0.0f, 0.0f, 0.5f).toFloatBits()));
    // White brings back the full red. If each tint were multiplied onto the result of the one
    // before, the alpha would stay at a half.
    cache.tint(Color::WHITE);
    EXPECT_EQ(colorsOf(cache), std::vector<float>(12, red));
}

// A tint colours the glyphs present when it is called. Text added later comes in with its layout
// colour, here white, so the first eight entries are red and the last eight are not.
TEST_F(FontOnFakeTextures, textAddedAfterATintIsRecolouredByTheNextTint)
{
    BitmapFont& f = font(letters());
    BitmapFontCache cache(f);
    cache.setText(u"ab", 0.0f, 0.0f);
    cache.tint(Color::RED);
    cache.addText(u"cd", 0.0f, -20.0f);
    const float red = Color::RED.toFloatBits();
    const float white = Color::WHITE_FLOAT_BITS;
    EXPECT_EQ(colorsOf(cache), (std::vector<float>{red, red, red, red, red, red, red, red, white, white,
                                                   white, white, white, white, white, white}));
    // The cache holds glyphs of two tints now: opaque white restores all of them.
    cache.tint(Color::WHITE);
    EXPECT_EQ(colorsOf(cache), std::vector<float>(16, white));
    // Red was also the tint before the new text came in, yet it must be applied in full again and
    // reach all 16 vertices.
    cache.tint(Color::RED);
    EXPECT_EQ(colorsOf(cache), std::vector<float>(16, red));
}

TEST_F(FontOnFakeTextures, markupColoursReachTheVertices)
{
    auto data = letters();
    data->markupEnabled = true;
    BitmapFont& f = font(std::move(data));
    BitmapFontCache cache(f);
    // The tags give no glyphs, so only a, b and c reach the vertices. The empty brackets end the
    // red and return to the colour before it.
    cache.setText(u"a[RED]b[]c", 0.0f, 0.0f);
    const float white = Color::WHITE_FLOAT_BITS;
    const float red = Color::RED.toFloatBits();
    EXPECT_EQ(colorsOf(cache), (std::vector<float>{white, white, white, white, red, red, red, red, white,
                                                   white, white, white}));
}

TEST_F(FontOnFakeTextures, translationSnapsEachStepWithIntegerPositions)
{
    BitmapFont& f = font(letters());
    BitmapFontCache cache(f);
    cache.setText(u"a", 0.0f, 0.0f);
    // A step of 0.4 is rounded to 0, and the position stays at 0 as well, so small steps are lost
    // instead of adding up.
    cache.translate(0.4f, 0.0f);
    EXPECT_FLOAT_EQ(cache.getVertices(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(cache.getX(), 0.0f);
    cache.setPosition(10.0f, 0.0f);
    // A position is reached by a step from the current one: from 10 to 10.4 is 0.4, rounded to
    // nothing, while from 10 to 10.6 is 0.6, rounded to 1, which gives 11.
    cache.setPosition(10.4f, 0.0f);
    EXPECT_FLOAT_EQ(cache.getX(), 10.0f);
    cache.setPosition(10.6f, 0.0f);
    EXPECT_FLOAT_EQ(cache.getX(), 11.0f);
    EXPECT_FLOAT_EQ(cache.getVertices(0)[0], 11.0f);
    // Index 15 is the x of the fourth vertex, on the right edge: 11 plus the width of 8.
    EXPECT_FLOAT_EQ(cache.getVertices(0)[15], 19.0f);

    cache.setUseIntegerPositions(false);
    cache.translate(0.25f, -0.5f);
    EXPECT_FLOAT_EQ(cache.getVertices(0)[0], 11.25f);
    // The lower edge starts at 0 + 2 - 12 = -10, and the step of -0.5 is now added unrounded.
    EXPECT_FLOAT_EQ(cache.getVertices(0)[1], -10.0f - 0.5f);
}

TEST_F(FontOnFakeTextures, integerPositionsRoundHalvesUp)
{
    BitmapFont& f = font(letters());
    BitmapFontCache cache(f);
    // -3.5 goes to -3 and not to -4, so halves move towards the larger number instead of away from
    // zero. 2.49 shows that less than a half goes down.
    for (const auto& [penX, left] : {std::pair{3.5f, 4.0f}, std::pair{-3.5f, -3.0f}, std::pair{2.49f, 2.0f}})
    {
        cache.setText(u"a", penX, 0.0f);
        EXPECT_FLOAT_EQ(cache.getVertices(0)[0], left) << penX;
    }
    BitmapFontCache exact(f, false);
    exact.setText(u"a", 3.5f, 0.0f);
    EXPECT_FLOAT_EQ(exact.getVertices(0)[0], 3.5f);
}

TEST_F(FontOnFakeTextures, setTextReplacesAndPoolsTheFirstLayout)
{
    BitmapFont& f = font(letters());
    BitmapFontCache cache(f);
    // Kept as a pointer so that its address can be compared with the layout of the second call.
    GlyphLayout* first = &cache.setText(u"abc", 0.0f, 0.0f);
    GlyphLayout& second = cache.setText(u"de", 0.0f, 0.0f);
    ASSERT_EQ(cache.getLayouts().size, 1);
    EXPECT_EQ(cache.getLayouts().items[0], &second);
    EXPECT_EQ(cache.getVertexCount(0), 40);
    // The first layout went back to the pool (reset) and was handed out again.
    EXPECT_EQ(first, &second);
    EXPECT_EQ(second.glyphCount, 2);
}

TEST_F(FontOnFakeTextures, drawReturnsTheCachesLayoutUntilTheNextDraw)
{
    BitmapFont& f = font(letters());
    KeepingBatch batch;
    // The letters a and b take 20 and the blank 5, which fills the width of 25, so c and d wrap to
    // a second run. The 80 floats are four glyphs; the blank adds none.
    GlyphLayout& layout = f.draw(batch, u"ab cd", 5.0f, 5.0f, 25.0f, Align::left, true);
    EXPECT_EQ(layout.runs.size, 2);
    ASSERT_EQ(batch.draws.size(), 1u);
    EXPECT_EQ(batch.draws[0].vertices.size(), 80u);

    GlyphLayout own;
    own.setText(f, u"xyz");
    // Drawing a layout of the caller's leaves it intact, with its three glyphs. The 60 floats show
    // that the four glyphs of the previous draw are no longer in the cache.
    f.draw(batch, own, 0.0f, 0.0f);
    EXPECT_EQ(own.glyphCount, 3);
    EXPECT_EQ(batch.draws.back().vertices.size(), 60u);
}

// The form with four numbers limits each to 0 to 1, so 2 becomes 1 and -1 becomes 0. The form that
// takes a Color stores the values as they are.
TEST_F(FontOnFakeTextures, colourSettersClampOnlyTheComponentForm)
{
    BitmapFont& f = font(letters());
    f.setColor(2.0f, 0.5f, -1.0f, 1.0f);
    EXPECT_FLOAT_EQ(f.getColor().r, 1.0f);
    EXPECT_FLOAT_EQ(f.getColor().g, 0.5f);
    EXPECT_FLOAT_EQ(f.getColor().b, 0.0f);
    Color raw;
    raw.r = 2.0f;
    raw.g = -1.0f;
    f.setColor(raw);
    EXPECT_FLOAT_EQ(f.getColor().r, 2.0f);
    EXPECT_FLOAT_EQ(f.getColor().g, -1.0f);
}

TEST_F(FontOnFakeTextures, fixedWidthDigitsShareTheWidestAdvance)
{
    auto data = letters();
    const int advances[10] = {8, 9, 10, 8, 9, 10, 8, 9, 10, 8};
    for (int d = 0; d < 10; ++d)
    {
        auto glyph = std::make_unique<Glyph>();
        glyph->id = '0' + d;
        glyph->width = 6;
        glyph->height = 10;
        glyph->xoffset = 1;
        glyph->xadvance = advances[d];
        // A kerning that has to be gone afterwards, since any pair adjustment would break the
        // equal spacing.
        glyph->setKerning('1', 4);
        data->setGlyph('0' + d, std::move(glyph));
    }
    BitmapFont& f = font(std::move(data));
    // The percent sign has no glyph in this font, so the call also covers a character that must be
    // passed over.
    f.setFixedWidthGlyphs(u"0123456789%");
    const Data& fd = f.getData();
    for (int d = 0; d < 10; ++d)
    {
        const Glyph& g = *fd.getGlyph(static_cast<char16_t>('0' + d));
        EXPECT_EQ(g.xadvance, 10);
        // Half of the added width goes to the left, by integer division. Advance 8 gives 1 + 2 / 2
        // = 2, while advance 9 gives 1 + 1 / 2 = 1, with the odd pixel left on the right.
        EXPECT_EQ(g.xoffset, 1 + (10 - advances[d]) / 2) << d;
        EXPECT_TRUE(g.fixedWidth);
        EXPECT_EQ(g.getKerning('1'), 0);
    }
}

TEST_F(FontOnFakeTextures, givenRegionsStayTheCallersUnlessOwnershipIsHandedOver)
{
    BitmapFont& f = font(letters());
    Texture& texture = *pageRegions.items[0]->getTexture();
    // Without ownership the texture keeps its name. This first call must also not stop the later
    // one, made after ownership is handed over, from releasing it.
    f.dispose();
    EXPECT_NE(texture.getTextureObjectHandle(), 0);
    f.setOwnsTexture(true);
    f.dispose();
    EXPECT_EQ(texture.getTextureObjectHandle(), 0);
    // Nothing to compare: a repeated dispose just has to come through without an error.
    f.dispose();
}

TEST_F(FontOnFakeTextures, constructionErrors)
{
    try
    {
        // The cast picks the constructor that takes a single region, as a bare nullptr would not
        // say which pointer is meant. The null counts as no region given, and this data names no
        // images to load instead.
        BitmapFont f(letters(), static_cast<TextureRegion*>(nullptr), true);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "If no regions are specified, the font data must have an images path.");
    }
    auto noPages = letters();
    // The list of image paths is now present but empty, which is a different error from having no
    // list at all.
    noPages->imagePaths.emplace();
    try
    {
        BitmapFont f(std::move(noPages), static_cast<TextureRegion*>(nullptr), true);
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "The specified font must contain at least one texture page.");
    }
    // Glyphs on page 1 with one region given.
    regionStore.push_back(std::make_unique<TextureRegion>(&makeTexture(256, 16)));
    // letters(2) puts b, d and every other letter on page 1, and a single region supplies only
    // page 0.
    EXPECT_THROW(BitmapFont(letters(2), regionStore.back().get(), true), IndexError);
}

TEST_F(FontOnFakeTextures, fontFileWithTwoPagesLoadsTwoOwnedTextures)
{
    // The two pages differ in width so that a wrong order or a page loaded twice would show.
    writePng("p0.png", 32, 16);
    writePng("p1.png", 64, 16);
    const DesktopFileHandle file =
        writeFile("two.fnt", "info padding=0,0,0,0 spacing=0,0\n"
                             "common lineHeight=12 base=10 scaleW=64 scaleH=16 pages=2 packed=0\n"
                             "page id=0 file=\"p0.png\"\npage id=1 file=\"p1.png\"\n"
                             "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=2 xadvance=9 page=0\n"
                             "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=2 xadvance=9 page=1\n");
    BitmapFont f(file);
    ASSERT_EQ(f.getRegions().size, 2);
    EXPECT_EQ(f.getRegion(0).getTexture()->getWidth(), 32);
    EXPECT_EQ(f.getRegion(1).getTexture()->getWidth(), 64);
    EXPECT_TRUE(f.ownsTexture());
    EXPECT_EQ(f.toString(), u"two");
    // B ends at x 16 on the second page, which is 64 wide. Measured against the first page, the
    // result would be 16 / 32.
    EXPECT_FLOAT_EQ(f.getData().getGlyph(u'B')->u2, 16.0f / 64.0f);
    // Fetched before dispose so that the texture can still be asked for its name afterwards.
    Texture* first = f.getRegion(0).getTexture();
    f.dispose();
    EXPECT_EQ(first->getTextureObjectHandle(), 0);
}

TEST_F(FontOnFakeTextures, builtInFontIsStoredInsideTheProgram)
{
    BitmapFont f;
    EXPECT_TRUE(f.ownsTexture());
    EXPECT_FALSE(f.isFlipped());
    EXPECT_TRUE(f.usesIntegerPositions());
    EXPECT_FLOAT_EQ(f.getLineHeight(), 18.0f);
    EXPECT_FLOAT_EQ(f.getAscent(), 14.0f - f.getCapHeight());
    EXPECT_EQ(f.getRegions().size, 1);
    EXPECT_EQ(f.getRegion().getRegionWidth(), 256);
    EXPECT_EQ(f.getRegion().getRegionHeight(), 128);
    EXPECT_NE(f.getData().missingGlyph, nullptr);
    EXPECT_TRUE(f.getData().hasGlyph(u'\u2603'));
    // The printable ASCII characters without the blank, which is left out because the loop demands
    // a visible width. Its advance is compared after the loop.
    for (char16_t c = 33; c < 127; ++c)
    {
        const Glyph* glyph = f.getData().getGlyph(c);
        ASSERT_NE(glyph, nullptr) << static_cast<int>(c);
        EXPECT_GT(glyph->width, 0) << static_cast<int>(c);
        EXPECT_GT(glyph->xadvance, 0) << static_cast<int>(c);
    }
    EXPECT_FLOAT_EQ(f.getSpaceXadvance(), static_cast<float>(f.getData().getGlyph(u' ')->xadvance));
    BitmapFont flipped(true);
    EXPECT_TRUE(flipped.isFlipped());
    // Flipping turns the line step positive, so that text runs towards larger y.
    EXPECT_FLOAT_EQ(flipped.getData().down, 18.0f);
    Texture* texture = f.getRegion().getTexture();
    f.dispose();
    EXPECT_EQ(texture->getTextureObjectHandle(), 0);
    f.dispose();
    flipped.dispose();
}

// Needs no fixture, as the function is static and touches no texture. The last two lines both give
// 3 for different reasons: in the first a line break stands at index 3, in the second there is
// none after index 2 and 3 is the length of the text.
TEST(BitmapFontStatics, indexOfFindsOrGivesTheLength)
{
    EXPECT_EQ(BitmapFont::indexOf(u"a\nb\n", u'\n', 0), 1);
    EXPECT_EQ(BitmapFont::indexOf(u"a\nb\n", u'\n', 2), 3);
    EXPECT_EQ(BitmapFont::indexOf(u"a\nb", u'\n', 2), 3);
}

} // namespace
} // namespace zid
