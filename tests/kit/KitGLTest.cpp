// The widget kit's skin, read from the resources stored inside this test program, in a real
// window: its page, its regions, a style of every record type, the file chooser's styles, the
// fonts on the atlas's regions, and a golden contact sheet of every drawable and both fonts.

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dFramebufferGLSupport.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "kit/Kit.hpp"
#include "scene/ui/ButtonStyle.hpp"
#include "scene/ui/CheckBoxStyle.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/ui/ImageTextButtonStyle.hpp"
#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/ListStyle.hpp"
#include "scene/ui/ProgressBarStyle.hpp"
#include "scene/ui/ScrollPaneStyle.hpp"
#include "scene/ui/SelectBoxStyle.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/SliderStyle.hpp"
#include "scene/ui/SplitPaneStyle.hpp"
#include "scene/ui/TextButtonStyle.hpp"
#include "scene/ui/TextField.hpp"
#include "scene/ui/TextFieldStyle.hpp"
#include "scene/ui/TextTooltipStyle.hpp"
#include "scene/ui/TouchpadStyle.hpp"
#include "scene/ui/TreeStyle.hpp"
#include "scene/ui/WindowStyle.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "support/TestPaths.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zid
{
namespace
{

// Both the framebuffer and the fake graphics take their size from these two, and the contact sheet
// is laid out by them. Stored golden images must have the same size, so a change here means
// writing them again.
constexpr int32_t SHEET_WIDTH = 512;
constexpr int32_t SHEET_HEIGHT = 384;

// Each test starts with the kit freshly loaded and the Zid globals pointing at this fixture's own
// members. Set-up and tear-down mirror each other, so a test that disposes the kit itself should
// leave it in a state TearDown can still dispose.
class KitGL : public testing::GLFramebufferTest<SHEET_WIDTH, SHEET_HEIGHT>
{
protected:
    void SetUp() override
    {
        // The base goes first, since loading the kit makes a texture and that needs a current GL
        // context.
        GLFramebufferTest::SetUp();
        Zid::graphics = &graphics;
        Zid::files = &files;
        Kit::load();
    }

    void TearDown() override
    {
        // The kit goes while the GL context and the globals still stand. The pointers are cleared
        // next because the members they refer to die with the fixture.
        Kit::dispose();
        Zid::files = nullptr;
        Zid::graphics = nullptr;
        GLFramebufferTest::TearDown();
    }

    // Compares the framebuffer with a stored PNG, or writes that PNG when ZID_UPDATE_GOLDEN is
    // exactly "1"; any other value, such as "true", still compares. The fatal assertions and the
    // skip return from this helper only, not from the test that called it, so call it last.
    void expectGolden(const std::string& name)
    {
        namespace fs = std::filesystem;
        // PNG rows run from the top while GL reads from the bottom, so the rows are put in file
        // order before either path uses them.
        const std::vector<uint8_t> actual = readFramebuffer().topDown();
        const fs::path path = fs::path(ZID_GOLDEN_DIR) / (name + ".png");
        const char* update = std::getenv("ZID_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1")
        {
            fs::create_directories(path.parent_path());
            // The last argument is the row stride in bytes: 512 pixels of 4 channels make 2048.
            ASSERT_NE(stbi_write_png(path.string().c_str(), WIDTH, HEIGHT, 4, actual.data(), WIDTH * 4), 0);
            GTEST_SKIP() << "wrote " << path;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        // Asking for 4 channels makes the decoded buffer RGBA whatever the file holds, so its
        // bytes line up with the framebuffer's.
        stbi_uc* expected = stbi_load(path.string().c_str(), &width, &height, &channels, 4);
        ASSERT_NE(expected, nullptr) << "missing golden image " << path;
        // The loop below indexes the decoded image by the framebuffer's length, so a smaller image
        // would be read past its end without these checks.
        ASSERT_EQ(width, WIDTH);
        ASSERT_EQ(height, HEIGHT);
        int differing = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            // The count is of channels, not pixels. Against an expected 100, a value of 102 passes
            // and 103 counts; a pixel off in red, green and blue adds three.
            if (std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i])) > 2)
            {
                ++differing;
            }
        }
        stbi_image_free(expected);
        EXPECT_EQ(differing, 0) << "channels beyond the tolerance in " << name;
    }

    testing::FakeGraphics graphics{SHEET_WIDTH, SHEET_HEIGHT};
    DesktopFiles files;
};

TEST_F(KitGL, pageAndRegionsAreAsTheKitDrawsThem)
{
    TextureAtlas* atlas = Kit::getSkin().getAtlas();
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->getTextures().size, 1);
    const Texture* page = atlas->getTextures().first();
    EXPECT_EQ(page->getWidth(), 512);
    EXPECT_EQ(page->getHeight(), 256);
    EXPECT_EQ(page->getMinFilter(), TextureFilter::Nearest);
    EXPECT_EQ(page->getMagFilter(), TextureFilter::Nearest);
    EXPECT_EQ(page->getUWrap(), TextureWrap::ClampToEdge);
    EXPECT_EQ(page->getVWrap(), TextureWrap::ClampToEdge);
    int32_t patches = 0;
    for (const TextureAtlas::AtlasRegion* region : atlas->getRegions())
    {
        EXPECT_EQ(region->index, -1) << toUtf8(region->name);
        if (region->findValue(u"split") != nullptr)
        {
            ++patches;
        }
    }
    EXPECT_GT(patches, 0);

    // The window's top pad is its title band, taller than its other pads.
    const Drawable& frame = *Kit::getSkin().get<WindowStyle>().background;
    // The margin is strict: with a bottom pad of 4, the top must be more than 14.
    EXPECT_GT(frame.getTopHeight(), frame.getBottomHeight() + 10.0f);

    // Both fonts stand on the atlas's page and own no texture.
    for (const char16_t* font : {u"default-font", u"small-font"})
    {
        const BitmapFont& f = Kit::getSkin().getFont(font);
        // This compares addresses, so a second texture with the same pixels would fail.
        EXPECT_EQ(f.getRegion().getTexture(), page) << toUtf8(font);
        EXPECT_FALSE(f.ownsTexture()) << toUtf8(font);
    }
}

// A password field shows its mask character, 149, once per character: both fonts draw it as a
// dot of their own, no wider than a small letter, not as the box for characters they lack.
TEST_F(KitGL, bothFontsDrawThePasswordBullet)
{
    for (const char16_t* font : {u"default-font", u"small-font"})
    {
        SCOPED_TRACE(toUtf8(font));
        const BitmapFont::BitmapFontData& data = Kit::getSkin().getFont(font).getData();
        const BitmapFont::Glyph* bullet = data.getGlyph(TextField::BULLET);
        ASSERT_NE(bullet, nullptr);
        EXPECT_NE(bullet, data.missingGlyph.get());
        // An empty glyph would pass both upper bounds below, so the width needs a lower one too.
        EXPECT_GT(bullet->width, 0);
        const BitmapFont::Glyph* x = data.getGlyph(u'x');
        ASSERT_NE(x, nullptr);
        EXPECT_LE(bullet->width, x->width);
        EXPECT_LE(bullet->height, x->height);
    }
}

TEST_F(KitGL, everyStyleRecordTypeHasItsDefault)
{
    Skin& skin = Kit::getSkin();
    struct Case
    {
        const Class* type;
        std::vector<const char16_t*> names;
    };
    const std::vector<Case> cases = {
        {&Class::of<LabelStyle>(), {u"default", u"small"}},
        {&Class::of<ButtonStyle>(), {u"default"}},
        {&Class::of<TextButtonStyle>(), {u"default", u"toggle"}},
        {&Class::of<ImageButtonStyle>(), {u"default", u"close", u"favorite", u"parent", u"home"}},
        {&Class::of<ImageTextButtonStyle>(), {u"default", u"folder"}},
        {&Class::of<CheckBoxStyle>(), {u"default"}},
        {&Class::of<TextFieldStyle>(), {u"default"}},
        {&Class::of<WindowStyle>(), {u"default", u"dialog"}},
        {&Class::of<ListStyle>(), {u"default"}},
        {&Class::of<ScrollPaneStyle>(), {u"default", u"list"}},
        {&Class::of<ProgressBarStyle>(), {u"default-horizontal", u"default-vertical"}},
        {&Class::of<SliderStyle>(), {u"default-horizontal", u"default-vertical"}},
        {&Class::of<SelectBoxStyle>(), {u"default"}},
        {&Class::of<TreeStyle>(), {u"default"}},
        {&Class::of<SplitPaneStyle>(), {u"default"}},
        {&Class::of<TouchpadStyle>(), {u"default"}},
        {&Class::of<TextTooltipStyle>(), {u"default"}},
    };
    for (const Case& c : cases)
    {
        for (const char16_t* name : c.names)
        {
            // A non-fatal check, with type and name in the message, lets one run report every
            // missing style.
            EXPECT_NE(skin.optional(name, c.type), nullptr)
                << toUtf8(c.type->getName()) << " " << toUtf8(name);
        }
    }

    // What the widgets rely on being present.
    const SelectBoxStyle& select = skin.get<SelectBoxStyle>();
    ASSERT_NE(select.listStyle, nullptr);
    EXPECT_NE(select.listStyle->selection, nullptr);
    EXPECT_NE(select.scrollStyle, nullptr);
    EXPECT_NE(skin.get<LabelStyle>().font, nullptr);
    // The cast gives null both for an absent background and for one of another class, so the next
    // assertion covers both.
    const auto* dim = dynamic_cast<const BaseDrawable*>(skin.get<WindowStyle>(u"dialog").stageBackground);
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->getName(), std::optional<std::u16string>(u"dim (white, 00000072)"));
    EXPECT_NE(skin.get<ImageButtonStyle>(u"favorite").imageChecked,
              skin.get<ImageButtonStyle>(u"favorite").imageUp);
}

TEST_F(KitGL, loadsOnceAndDisposesAgain)
{
    try
    {
        // SetUp has already loaded the kit, so this second load must throw.
        Kit::load();
        ADD_FAILURE() << "no error";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), "The kit's skin is already loaded.");
    }
    Kit::dispose();
    EXPECT_FALSE(Kit::isLoaded());
    try
    {
        Kit::getSkin();
        ADD_FAILURE() << "no error";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), "The kit's skin is not loaded.");
    }
    // Disposing with nothing loaded must pass quietly. The load after it shows the kit can come
    // back, and leaves it loaded for TearDown.
    Kit::dispose();
    Kit::load();
    EXPECT_TRUE(Kit::isLoaded());
}

TEST_F(KitGL, goldenContactSheetOfEveryDrawableAndBothFonts)
{
    Skin& skin = Kit::getSkin();
    std::vector<std::u16string> names;
    for (const TextureAtlas::AtlasRegion* region : skin.getAtlas()->getRegions())
    {
        // The font regions are whole glyph sheets; the fonts are shown as lines of text at the
        // bottom instead.
        if (region->name != u"kit-font" && region->name != u"kit-font-small")
        {
            names.push_back(region->name);
        }
    }
    // The loop gathers atlas regions only, so this drawable, which the skin defines by tinting, is
    // added by name.
    names.push_back(u"dim");

    SpriteBatch batch;
    batch.begin();
    // Rows from the top down: each drawable at its minimum size, then stretched beside it.
    float x = 4.0f;
    float top = static_cast<float>(SHEET_HEIGHT) - 4.0f;
    float rowHeight = 0.0f;
    for (const std::u16string& name : names)
    {
        Drawable& drawable = skin.getDrawable(name);
        // The floor of 4 keeps a drawable with no minimum size visible.
        const float w = std::max(drawable.getMinWidth(), 4.0f);
        const float h = std::max(drawable.getMinHeight(), 4.0f);
        const float stretchedW = w + 14.0f;
        const float stretchedH = h + 8.0f;
        // A pair that would cross the right edge starts a new row. With w 20 the stretched copy is
        // 34 wide, so the pair needs 64 and still fits at x 448; x then advances by 62, leaving 6
        // after the copy.
        if (x + w + stretchedW + 10.0f > SHEET_WIDTH)
        {
            x = 4.0f;
            top -= rowHeight + 4.0f;
            rowHeight = 0.0f;
        }
        // The y given is the bottom edge, so taking each height from top aligns the upper edges:
        // at top 380, heights 10 and 18 start at 370 and 362.
        drawable.draw(batch, x, top - h, w, h);
        drawable.draw(batch, x + w + 2.0f, top - stretchedH, stretchedW, stretchedH);
        x += w + stretchedW + 8.0f;
        // The stretched copy is always the taller of the two, so it alone sets the row height.
        rowHeight = std::max(rowHeight, stretchedH);
    }
    // Both lines mix ASCII with accented letters or signs beyond it, so those glyphs are held by
    // the golden image too.
    skin.getFont(u"default-font").draw(batch, u"Open \u00c4rger 0123 {file}.lumcode", 4.0f, 40.0f);
    skin.getFont(u"small-font").draw(batch, u"Favourites \u00e9t\u00e9 \u00bd 45% [recent]", 4.0f, 18.0f);
    // Ending the batch flushes its pending sprites, which must reach the framebuffer before it is
    // read back.
    batch.end();
    batch.dispose();
    expectGolden("kit_skin_contact_sheet");
}

} // namespace
} // namespace zid
