// Texture atlases against a real context: page textures made from image files in a temporary
// directory, atlas regions and their flips and copies, atlas sprites, disposal, and a page image
// that fails to load.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>

namespace zid
{
namespace
{

namespace fs = std::filesystem;
using testing::CountingGLFunctions;
using AtlasRegion = TextureAtlas::AtlasRegion;
using AtlasSprite = TextureAtlas::AtlasSprite;
using Data = TextureAtlas::TextureAtlasData;

// Gives each test a context and a directory of its own. The base is set up first and torn down
// last, so the directory work happens while the context fixture is in place.
class TextureAtlasGL : public testing::GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        // The test's name is part of the path, so the tests here do not see one another's a.png. A
        // directory that already exists is accepted by create_directories.
        directory = fs::temp_directory_path() /
                    ("zid-atlas-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The overload with an error code reports file system failures there instead of throwing,
        // so the base's teardown below still runs.
        fs::remove_all(directory, ignored);
        GLContextTest::TearDown();
    }

    // Writes a PNG of four channels with every byte 200. A failed assertion here returns from this
    // helper only; the calling test goes on.
    void writeImage(const std::string& name, int width, int height)
    {
        const std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 200);
        ASSERT_NE(
            stbi_write_png((directory / name).string().c_str(), width, height, 4, pixels.data(), width * 4),
            0);
    }
    std::unique_ptr<FileHandle> writeAtlas(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anyone opens the handle. Binary mode keeps the line ends as given.
        std::ofstream(directory / name, std::ios::binary) << text;
        return std::make_unique<DesktopFileHandle>(directory / name, Files::FileType::Absolute);
    }
    // The directory against which the page names of an atlas are resolved when the data is read
    // separately from the atlas.
    DesktopFileHandle directoryHandle() const
    {
        return DesktopFileHandle(directory, Files::FileType::Absolute);
    }

    int32_t managedCount()
    {
        // An application without an entry counts as 0; the key is checked before the list is
        // fetched.
        return Texture::managedTextures.containsKey(&app) ? Texture::managedTextures.get(&app).size : 0;
    }

    fs::path directory;
};

// Two pages separated by a blank line. The first has a region with an extra split entry and one
// packed with a quarter turn; the second has a region cut from 40 x 40 down to 30 x 20. The second
// page states no size, so its coordinates depend on the image that a test writes.
const char* const TWO_PAGES = "a.png\n"
                              "size: 64, 32\n"
                              "filter: Linear, Nearest\n"
                              "repeat: x\n"
                              "plain\n"
                              "  xy: 16, 8\n"
                              "  size: 16, 8\n"
                              "  split: 1, 2, 3, 4\n"
                              "turned\n"
                              "  rotate: true\n"
                              "  xy: 0, 0\n"
                              "  size: 10, 4\n"
                              "\n"
                              "b.png\n"
                              "filter: Nearest, Linear\n"
                              "repeat: y\n"
                              "cut\n"
                              "  xy: 0, 0\n"
                              "  size: 30, 20\n"
                              "  orig: 40, 40\n"
                              "  offset: 4, 6\n";

TEST_F(TextureAtlasGL, pagesBecomeFilteredTexturesAndEntriesBecomeRegions)
{
    writeImage("a.png", 64, 32);
    writeImage("b.png", 64, 64);
    const std::unique_ptr<FileHandle> pack = writeAtlas("two.atlas", TWO_PAGES);
    TextureAtlas atlas(*pack);
    ASSERT_EQ(atlas.getTextures().size, 2);
    Array<AtlasRegion*>& regions = atlas.getRegions();
    ASSERT_EQ(regions.size, 3);

    const AtlasRegion& plain = *regions.items[0];
    Texture* a = plain.getTexture();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(atlas.getTextures().contains(a));
    EXPECT_EQ(a->getWidth(), 64);
    EXPECT_EQ(a->getMinFilter(), TextureFilter::Linear);
    EXPECT_EQ(a->getMagFilter(), TextureFilter::Nearest);
    // "repeat: x" sets the wrap of the u axis alone; the v axis stays clamped.
    EXPECT_EQ(a->getUWrap(), TextureWrap::Repeat);
    EXPECT_EQ(a->getVWrap(), TextureWrap::ClampToEdge);
    // From xy 16, 8 and size 16, 8 on a 64 x 32 page: u = 16 / 64, v = 8 / 32, u2 = 32 / 64 and v2
    // = 16 / 32.
    EXPECT_EQ(plain.getU(), 0.25f);
    EXPECT_EQ(plain.getV(), 0.25f);
    EXPECT_EQ(plain.getU2(), 0.5f);
    EXPECT_EQ(plain.getV2(), 0.5f);
    EXPECT_EQ(plain.getRegionWidth(), 16);
    EXPECT_EQ(plain.packedWidth, 16);
    EXPECT_EQ(plain.originalHeight, 8);
    // The entry has no index line, and -1 stands for that.
    EXPECT_EQ(plain.index, -1);
    EXPECT_EQ(toUtf8(plain.toString()), "plain");

    // Packed a quarter turn: the rectangle on the page is 4 wide and 10 high.
    const AtlasRegion& turned = *regions.items[1];
    EXPECT_TRUE(turned.rotate);
    EXPECT_EQ(turned.degrees, 90);
    EXPECT_EQ(turned.getRegionWidth(), 4);
    EXPECT_EQ(turned.getRegionHeight(), 10);
    EXPECT_EQ(turned.packedWidth, 4);
    EXPECT_EQ(turned.packedHeight, 10);
    // Swaps the packed sides back for a turned region, so the packed height of 10 is reported as
    // the width.
    EXPECT_EQ(turned.getRotatedPackedWidth(), 10.0f);
    // The uncut size is not swapped: it defaults to the 10 x 4 of the size line.
    EXPECT_EQ(turned.originalWidth, 10);

    Texture* b = regions.items[2]->getTexture();
    ASSERT_NE(b, a);
    EXPECT_EQ(b->getMagFilter(), TextureFilter::Linear);
    EXPECT_EQ(b->getUWrap(), TextureWrap::ClampToEdge);
    EXPECT_EQ(b->getVWrap(), TextureWrap::Repeat);
    atlas.dispose();
}

TEST_F(TextureAtlasGL, readingFlippedFlipsRegionsVerticallyWithTheirCutBorder)
{
    writeImage("a.png", 64, 32);
    writeImage("b.png", 64, 64);
    const std::unique_ptr<FileHandle> pack = writeAtlas("two.atlas", TWO_PAGES);
    // The last argument asks for flipped regions; the middle one is the directory of the images.
    TextureAtlas atlas(*pack, directoryHandle(), true);
    const AtlasRegion& cut = *atlas.getRegions().items[2];
    // The region covers rows 0 to 20 of a 64 high page, so v and v2 would be 0 and 20 / 64; the
    // flip exchanges them. The horizontal offset is untouched.
    EXPECT_EQ(cut.getV(), 20.0f / 64.0f);
    EXPECT_EQ(cut.getV2(), 0.0f);
    EXPECT_EQ(cut.offsetX, 4.0f);
    EXPECT_EQ(cut.offsetY, 14.0f); // 40 - 6 - 20
    atlas.dispose();
}

TEST_F(TextureAtlasGL, flipMirrorsTheCutBorderOnEachAxis)
{
    writeImage("b.png", 64, 64);
    Texture texture(DesktopFileHandle(directory / "b.png", Files::FileType::Absolute));
    // Built directly on a texture, without an atlas, so the test fills in the uncut size and
    // offsets and disposes the texture itself.
    AtlasRegion region(&texture, 0, 0, 30, 20);
    region.originalWidth = 40;
    region.originalHeight = 40;
    region.offsetX = 4;
    region.offsetY = 6;
    region.flip(true, false);
    EXPECT_EQ(region.offsetX, 6.0f); // 40 - 4 - 30
    EXPECT_EQ(region.offsetY, 6.0f);
    // A mirrored axis shows as a first coordinate greater than the second.
    EXPECT_GT(region.getU(), region.getU2());
    // The second horizontal flip undoes the first, 40 - 6 - 30 = 4, while the first vertical one
    // gives 40 - 6 - 20 = 14.
    region.flip(true, true);
    EXPECT_EQ(region.offsetX, 4.0f);
    EXPECT_EQ(region.offsetY, 14.0f);
    texture.dispose();
}

// The image is written with four channels, so RGB888 can only come from the page's format entry.
// Mipmaps are turned on by the minification filter, as no entry asks for them directly.
TEST_F(TextureAtlasGL, pageFormatAndMipMapFilterReachTheTextureData)
{
    writeImage("m.png", 16, 16);
    const std::unique_ptr<FileHandle> pack = writeAtlas(
        "mip.atlas", "m.png\nformat: RGB888\nfilter: MipMapLinearNearest, Linear\nr\nsize: 4, 4\n");
    TextureAtlas atlas(*pack);
    Texture* texture = atlas.getRegions().items[0]->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getTextureData().getFormat(), Pixmap::Format::RGB888);
    EXPECT_TRUE(texture->getTextureData().useMipMaps());
    EXPECT_EQ(texture->getMinFilter(), TextureFilter::MipMapLinearNearest);
    atlas.dispose();
}

TEST_F(TextureAtlasGL, regionCopiesShareTheirExtraEntriesAndRoundTheirSize)
{
    writeImage("a.png", 64, 32);
    writeImage("b.png", 64, 64);
    const std::unique_ptr<FileHandle> pack = writeAtlas("two.atlas", TWO_PAGES);
    TextureAtlas atlas(*pack);
    const AtlasRegion& plain = *atlas.getRegions().items[0];
    const AtlasRegion copy(plain);
    // Compares the pointers, not the contents: copying a region shares the lists of extra entries.
    EXPECT_EQ(copy.names.get(), plain.names.get());
    EXPECT_EQ(copy.values.get(), plain.values.get());
    EXPECT_EQ(copy.getTexture(), plain.getTexture());
    EXPECT_EQ(copy.getRegionWidth(), 16);
    EXPECT_EQ(copy.getRegionHeight(), 8);
    EXPECT_EQ(copy.name, plain.name);
    const std::vector<int32_t>* split = copy.findValue(u"split");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(*split, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(copy.findValue(u"pad"), nullptr);
    // Names of extra entries are matched with their case.
    EXPECT_EQ(copy.findValue(u"Split"), nullptr);
    // This region has no extra entries at all, and the lookup still answers null.
    EXPECT_EQ(atlas.getRegions().items[1]->findValue(u"split"), nullptr);
    atlas.dispose();
}

TEST_F(TextureAtlasGL, atlasSpriteStandsAtTheUncutImageAndScalesItsOffsets)
{
    writeImage("a.png", 64, 32);
    writeImage("b.png", 64, 64);
    const std::unique_ptr<FileHandle> pack = writeAtlas("two.atlas", TWO_PAGES);
    TextureAtlas atlas(*pack);
    const AtlasRegion& cut = *atlas.getRegions().items[2];
    AtlasSprite sprite(cut);
    EXPECT_EQ(sprite.getWidth(), 40.0f);
    EXPECT_EQ(sprite.getHeight(), 40.0f);
    EXPECT_EQ(sprite.getX(), 4.0f);
    EXPECT_EQ(sprite.getY(), 6.0f);
    EXPECT_EQ(sprite.getOriginX(), 16.0f); // the uncut centre (20, 20) from the packed corner
    EXPECT_EQ(sprite.getOriginY(), 14.0f);
    EXPECT_EQ(sprite.getColor(), Color::WHITE);
    EXPECT_EQ(toUtf8(sprite.toString()), "cut");

    // Doubling the uncut 40 x 40 scales everything by 2: offsets 4, 6 become 8, 12, and the drawn
    // part 30 x 20 becomes 60 x 40. The drawn part starts at 100 + 8 and 100 + 12.
    sprite.setBounds(100, 100, 80, 80);
    EXPECT_EQ(sprite.getAtlasRegion().offsetX, 8.0f);
    EXPECT_EQ(sprite.getAtlasRegion().offsetY, 12.0f);
    EXPECT_EQ(sprite.getX(), 108.0f);
    EXPECT_EQ(sprite.getY(), 112.0f);
    // The qualified call reads the size of the drawn part; the unqualified getWidth() below
    // reports the uncut size.
    EXPECT_EQ(sprite.Sprite::getWidth(), 60.0f);
    EXPECT_EQ(sprite.Sprite::getHeight(), 40.0f);
    EXPECT_EQ(sprite.getWidth(), 80.0f);
    // The atlas's own region keeps its offsets: the sprite scales its own copy.
    EXPECT_EQ(cut.offsetX, 4.0f);

    // Halving the size scales the offsets back to 4 and 6 while the uncut corner stays at (100,
    // 100), so the reported position moves.
    sprite.setSize(40, 40);
    EXPECT_EQ(sprite.getX(), 104.0f);
    EXPECT_EQ(sprite.getY(), 106.0f);

    const AtlasSprite copy(sprite);
    // The same address: a copied sprite refers to the same region object as its source, unlike a
    // sprite made from an atlas region, which takes a copy.
    EXPECT_EQ(&copy.getAtlasRegion(), &sprite.getAtlasRegion());
    EXPECT_EQ(copy.getX(), sprite.getX());
    EXPECT_EQ(copy.getWidth(), 40.0f);
    atlas.dispose();
}

// The region's rectangle on the page is 4 wide and 10 high, yet both the drawn size and the uncut
// size are those of the upright image.
TEST_F(TextureAtlasGL, atlasSpriteOfARotatedRegionTurnsItsImage)
{
    writeImage("a.png", 64, 32);
    writeImage("b.png", 64, 64);
    const std::unique_ptr<FileHandle> pack = writeAtlas("two.atlas", TWO_PAGES);
    TextureAtlas atlas(*pack);
    const AtlasRegion& turned = *atlas.getRegions().items[1];
    AtlasSprite sprite(turned);
    // Base bounds (0, 0, h, w) of the 4 x 10 texel rectangle: drawn 10 wide and 4 high.
    EXPECT_EQ(sprite.Sprite::getWidth(), 10.0f);
    EXPECT_EQ(sprite.Sprite::getHeight(), 4.0f);
    EXPECT_EQ(sprite.getWidth(), 10.0f);
    EXPECT_EQ(sprite.getHeight(), 4.0f);
    atlas.dispose();
}

TEST_F(TextureAtlasGL, textureSharedByTwoPagesIsHeldOnceAndDisposeIsIdempotent)
{
    writeImage("a.png", 16, 16);
    const std::unique_ptr<FileHandle> pack = writeAtlas("shared.atlas", "a.png\nr1\nxy: 0, 0\n\na.png\nr2\n");
    Data data(*pack, directoryHandle(), false);
    // Declared before the atlas and therefore destroyed after it, so the atlas's pointer to this
    // texture stays valid for as long as the atlas exists.
    auto shared =
        std::make_unique<Texture>(DesktopFileHandle(directory / "a.png", Files::FileType::Absolute));
    // A page that already has a texture is used as it is, so both pages lead to one texture and no
    // image is loaded for them.
    data.pages.items[0]->texture = shared.get();
    data.pages.items[1]->texture = shared.get();
    TextureAtlas atlas(data);
    EXPECT_EQ(atlas.getTextures().size, 1);
    EXPECT_EQ(atlas.getRegions().items[1]->getTexture(), shared.get());
    {
        CountingGLFunctions counting;
        atlas.dispose();
        EXPECT_EQ(counting.count(GLFunctionId::glDeleteTextures), 1);
        // Resetting the counts separates the two calls: the first dispose deletes the shared
        // texture once, the second must make no GL call.
        counting.reset();
        atlas.dispose();
        EXPECT_EQ(counting.total(), 0);
    }
    // Disposal frees the GL texture but not the object, which the unique_ptr still owns; a handle
    // of 0 marks it as disposed.
    EXPECT_EQ(shared->getTextureObjectHandle(), 0);
    EXPECT_TRUE(atlas.getTextures().isEmpty());
    EXPECT_EQ(atlas.getRegions().size, 2) << "regions stay after dispose";
}

// Both files name a.png, and still the atlas ends with two textures: separately read pages are not
// merged by image name.
TEST_F(TextureAtlasGL, loadAppendsRegionsAfterThoseAlreadyPresent)
{
    writeImage("a.png", 16, 16);
    const std::unique_ptr<FileHandle> first = writeAtlas("one.atlas", "a.png\nr1\nsize: 2, 2\n");
    const std::unique_ptr<FileHandle> second = writeAtlas("two.atlas", "a.png\nr2\nsize: 3, 3\n");
    TextureAtlas atlas(*first);
    Data more(*second, directoryHandle(), false);
    atlas.load(more);
    ASSERT_EQ(atlas.getRegions().size, 2);
    EXPECT_EQ(toUtf8(atlas.getRegions().items[1]->name), "r2");
    EXPECT_EQ(atlas.getTextures().size, 2);
    atlas.dispose();
}

TEST_F(TextureAtlasGL, pageImageThatFailsToLoadDisposesThePagesAlreadyLoaded)
{
    writeImage("a.png", 16, 16);
    const std::unique_ptr<FileHandle> pack =
        writeAtlas("broken.atlas", "a.png\nr1\nxy: 0, 0\n\nmissing.png\nr2\nxy: 0, 0\n");
    const int32_t before = managedCount();
    std::string expected;
    // Loads the absent image directly first, to learn the error text that the atlas must pass on.
    // Nothing about the wording is fixed in the test.
    try
    {
        Texture direct(DesktopFileHandle(directory / "missing.png", Files::FileType::Absolute));
        direct.dispose();
    }
    catch (const std::exception& e)
    {
        expected = e.what();
    }
    ASSERT_FALSE(expected.empty());

    // Counting starts after the direct attempt, so its GL calls do not enter the comparison.
    CountingGLFunctions counting;
    try
    {
        // Pages load in file order: a.png becomes a texture, then the second page fails, and the
        // constructor has to undo the first.
        TextureAtlas atlas(*pack);
        atlas.dispose();
        FAIL() << "built";
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(std::string(e.what()), expected) << "the loader's error reaches the caller unchanged";
    }
    // Equal counts mean that no generated texture is left over. The managed list must also be back
    // at its earlier length, or it would still hold a disposed texture.
    EXPECT_EQ(counting.count(GLFunctionId::glDeleteTextures), counting.count(GLFunctionId::glGenTextures));
    EXPECT_EQ(managedCount(), before);
}

// The new page loads a.png before its second image fails. That texture is undone, and the atlas
// keeps just the page and region it had.
TEST_F(TextureAtlasGL, failedLoadIntoAnAtlasLeavesItAsItWas)
{
    writeImage("a.png", 16, 16);
    const std::unique_ptr<FileHandle> good = writeAtlas("good.atlas", "a.png\nr1\n");
    const std::unique_ptr<FileHandle> bad = writeAtlas("bad.atlas", "a.png\nr2\n\nmissing.png\nr3\n");
    TextureAtlas atlas(*good);
    Data data(*bad, directoryHandle(), false);
    EXPECT_ANY_THROW(atlas.load(data));
    EXPECT_EQ(atlas.getTextures().size, 1);
    EXPECT_EQ(atlas.getRegions().size, 1);
    EXPECT_EQ(data.pages.items[0]->texture, nullptr) << "the page does not keep a disposed texture";
    Texture* kept = atlas.getRegions().items[0]->getTexture();
    // A non-zero handle shows that the cleanup did not reach the texture the atlas already held.
    EXPECT_NE(kept->getTextureObjectHandle(), 0);
    atlas.dispose();
}

} // namespace
} // namespace zid
