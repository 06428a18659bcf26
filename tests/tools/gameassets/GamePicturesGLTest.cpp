// The game's pictures and fonts as the game loads them, in a real context: textures and fonts
// from internal file handles over the program's store. Each picture covers the regions the game
// cuts from it, and one golden contact sheet shows every picture and a line of each font at the
// scales the game uses. ZID_UPDATE_GOLDEN=1 rewrites the sheet.

#include "Zid.hpp"
#include "backends/desktop/DesktopFileHandle.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "support/FakeGraphics.hpp"
#include "support/GLContextFixture.hpp"
#include "support/TestPaths.hpp"
#include "utils/EmbeddedResources.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

DesktopFileHandle stored(const char16_t* file)
{
    return DesktopFileHandle(file, Files::FileType::Internal);
}

// The channels of a texel; alpha 255 for a picture without alpha.
struct Texel
{
    int red;
    int green;
    int blue;
    int alpha;
};

// Texel (x, y) counted from the top-left, as the game counts its regions.
Texel texelAt(const Pixmap& pixmap, int32_t x, int32_t y)
{
    const int32_t bytes = pixmap.getFormat() == Pixmap::Format::RGBA8888 ? 4 : 3;
    const auto& pixels = *pixmap.getPixels();
    const int32_t at = (y * pixmap.getWidth() + x) * bytes;
    return {pixels.get(at), pixels.get(at + 1), pixels.get(at + 2), bytes == 4 ? pixels.get(at + 3) : 255};
}

struct Region
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct PictureCase
{
    const char* name;
    const char16_t* file;
    // The part the game draws: a region it cuts out, or the whole drawing.
    Region region;
    // Whether the top-left texel is clear: a drawing on a clear ground, so that no box shows
    // around it when it is drawn or tinted.
    bool clearCorner;
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

template <int32_t W, int32_t H> class GameAssetsGL : public testing::GLFramebufferTest<W, H>
{
protected:
    void SetUp() override
    {
        testing::GLFramebufferTest<W, H>::SetUp();
        Zid::graphics = &graphics;
    }
    void TearDown() override
    {
        Zid::graphics = nullptr;
        testing::GLFramebufferTest<W, H>::TearDown();
    }

    testing::FakeGraphics graphics{W, H};
};

class GamePictures : public GameAssetsGL<64, 64>, public ::testing::WithParamInterface<PictureCase>
{
};

TEST_P(GamePictures, decodeToTexturesCoveringTheirRegions)
{
    const PictureCase& c = GetParam();
    Texture texture(stored(c.file));
    EXPECT_NE(texture.getTextureObjectHandle(), 0);
    EXPECT_GE(texture.getWidth(), c.region.x + c.region.width);
    EXPECT_GE(texture.getHeight(), c.region.y + c.region.height);
    texture.dispose();

    // Something is drawn where the game looks: the region's centre is opaque.
    Pixmap pixmap(stored(c.file));
    const Texel centre = texelAt(pixmap, c.region.x + c.region.width / 2, c.region.y + c.region.height / 2);
    EXPECT_EQ(centre.alpha, 255);
    EXPECT_EQ(texelAt(pixmap, 0, 0).alpha == 0, c.clearCorner);
    pixmap.dispose();
}

INSTANTIATE_TEST_SUITE_P(
    Stored, GamePictures,
    ::testing::Values(PictureCase{"arrow", u"Arrow.png", {0, 0, 80, 75}, true},
                      PictureCase{"resultButton", u"Button.bmp", {0, 0, 190, 55}, false},
                      PictureCase{"codeField", u"Button2.png", {80, 20, 290, 155}, true},
                      PictureCase{"codeCursor", u"cursor.png", {80, 20, 20, 50}, true},
                      PictureCase{"logo", u"MyLogo.png", {0, 0, 180, 130}, true},
                      PictureCase{"interception", u"ex.png", {0, 0, 32, 39}, true},
                      PictureCase{"trophy", u"trophy.png", {0, 0, 57, 64}, true},
                      PictureCase{"unknownUser", u"UnknownUser.png", {0, 0, 32, 32}, true}),
    [](const ::testing::TestParamInfo<PictureCase>& param) { return std::string(param.param.name); });

using GamePicturesFormat = GameAssetsGL<64, 64>;

TEST_F(GamePicturesFormat, resultButtonIsABitmapWithAnOpaqueWhiteFace)
{
    const auto bytes = EmbeddedResources::find("Button.bmp");
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GE(bytes->size(), 2u);
    EXPECT_EQ((*bytes)[0], 'B');
    EXPECT_EQ((*bytes)[1], 'M');

    Pixmap pixmap(stored(u"Button.bmp"));
    int notWhite = 0;
    for (int32_t y = 0; y < 55; ++y)
    {
        for (int32_t x = 0; x < 190; ++x)
        {
            const Texel t = texelAt(pixmap, x, y);
            notWhite += (t.red != 255 || t.green != 255 || t.blue != 255 || t.alpha != 255) ? 1 : 0;
        }
    }
    EXPECT_EQ(notWhite, 0);
    pixmap.dispose();
}

// Every picture and a line of each font at scales 0.5, 1 and 2, drawn as the game draws them
// (the white pictures tinted).
class ContactSheet : public GameAssetsGL<512, 560>
{
protected:
    static constexpr int TOLERANCE = 2;

    // Draws `file` with its top-left corner at (x, top), counted from the sheet's top.
    void drawPicture(SpriteBatch& batch, const char16_t* file, float x, float top, const Color& tint)
    {
        textures.push_back(std::make_unique<Texture>(stored(file)));
        Texture& texture = *textures.back();
        batch.setColor(tint);
        const auto w = static_cast<float>(texture.getWidth());
        const auto h = static_cast<float>(texture.getHeight());
        batch.draw(texture, x, static_cast<float>(HEIGHT) - top - h, w, h);
    }

    void expectGolden(const std::string& name)
    {
        namespace fs = std::filesystem;
        const std::vector<uint8_t> actual = readFramebuffer().topDown();
        const fs::path path = fs::path(ZID_GOLDEN_DIR) / (name + ".png");
        const char* update = std::getenv("ZID_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1")
        {
            ASSERT_NE(stbi_write_png(path.string().c_str(), WIDTH, HEIGHT, 4, actual.data(), WIDTH * 4), 0);
            GTEST_SKIP() << "wrote " << path;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* expected = stbi_load(path.string().c_str(), &width, &height, &channels, 4);
        ASSERT_NE(expected, nullptr) << "missing golden image " << path;
        ASSERT_EQ(width, WIDTH);
        ASSERT_EQ(height, HEIGHT);
        int differing = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            if (std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i])) > TOLERANCE)
            {
                if (differing < 5)
                {
                    const size_t px = i / 4;
                    ADD_FAILURE() << "pixel (" << px % WIDTH << ", " << px / WIDTH << ") channel " << i % 4
                                  << ": " << int(actual[i]) << " instead of " << int(expected[i]);
                }
                ++differing;
            }
        }
        stbi_image_free(expected);
        EXPECT_EQ(differing, 0) << "channels beyond the tolerance in " << name;
    }

    void TearDown() override
    {
        for (const std::unique_ptr<Texture>& texture : textures)
        {
            texture->dispose();
        }
        textures.clear();
        GameAssetsGL::TearDown();
    }

    std::vector<std::unique_ptr<Texture>> textures;
};

TEST_F(ContactSheet, everyPictureAndBothFontsAtTheGamesScales)
{
    gl->glClearColor(0.2f, 0.24f, 0.3f, 1.0f);
    gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    SpriteBatch batch;
    BitmapFont stall(stored(u"StallFont.fnt"));
    BitmapFont score(stored(u"score.fnt"));
    batch.begin();
    drawPicture(batch, u"Button2.png", 0, 0, Color::WHITE);
    drawPicture(batch, u"Arrow.png", 390, 0, Color(1.0f, 0.8f, 0.2f, 1.0f));
    drawPicture(batch, u"cursor.png", 390, 85, Color::WHITE);
    drawPicture(batch, u"MyLogo.png", 0, 180, Color::WHITE);
    drawPicture(batch, u"Button.bmp", 190, 180, Color(0.5f, 0.8f, 1.0f, 1.0f));
    drawPicture(batch, u"UnknownUser.png", 190, 245, Color::WHITE);
    drawPicture(batch, u"ex.png", 270, 250, Color::WHITE);
    drawPicture(batch, u"trophy.png", 320, 245, Color::WHITE);
    batch.setColor(Color::WHITE);
    // Font lines from y 320 down; a text's y is the top of its capitals, y up.
    float top = 330.0f;
    for (BitmapFont* font : {&stall, &score})
    {
        for (const float scale : {0.5f, 1.0f, 2.0f})
        {
            font->getData().setScale(scale);
            font->draw(batch, font == &stall ? u"Set Player 180 Win" : u"LOADING... 90", 4.0f,
                       static_cast<float>(HEIGHT) - top);
            top += font->getData().lineHeight + 2.0f;
        }
        font->getData().setScale(1.0f);
    }
    batch.end();
    expectGolden("game_assets_contact_sheet");
    stall.dispose();
    score.dispose();
    batch.dispose();
}

} // namespace
} // namespace zid
