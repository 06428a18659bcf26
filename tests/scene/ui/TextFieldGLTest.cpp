// The text field in a real context with the widget kit's skin: a focused field with a selection
// and its cursor against a golden image, the empty field's message text, a password field over the
// built-in font, and copy, cut and paste through the system clipboard of the GLFW window.

#include "Input.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopClipboard.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "kit/Kit.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TextField.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeInput.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

constexpr int32_t WIDTH = 200;
constexpr int32_t HEIGHT = 48;

class TextFieldGL : public testing::SizedG2dGLTest<WIDTH, HEIGHT>
{
protected:
    void SetUp() override
    {
        SizedG2dGLTest::SetUp();
        Zid::files = &files;
        Zid::app = &app;
        Zid::input = &input;
        Kit::load();
        batch = std::make_unique<SpriteBatch>();
        stage = std::make_unique<Stage>(&viewport, batch.get());
    }
    void TearDown() override
    {
        field.reset();
        stage.reset();
        batch->dispose();
        batch.reset();
        Kit::dispose();
        app.closeLastWindow();
        Zid::input = nullptr;
        Zid::app = nullptr;
        Zid::files = nullptr;
        SizedG2dGLTest::TearDown();
    }

    TextField& addField(std::u16string_view text, const TextField::TextFieldStyle* style = nullptr)
    {
        field = style != nullptr ? std::make_unique<TextField>(text, style)
                                 : std::make_unique<TextField>(text, Kit::getSkin());
        field->setBounds(20, 10, 160, field->getPrefHeight());
        stage->addActor(field.get());
        return *field;
    }
    void drawFrame()
    {
        Zid::gl->glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        Zid::gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
        stage->draw();
    }

    DesktopFiles files;
    testing::FakeApplication app;
    testing::FakeInput input;
    StretchViewport viewport{static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
    std::unique_ptr<SpriteBatch> batch;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<TextField::TextFieldStyle> plainStyle;
    std::unique_ptr<TextField> field;
};

TEST_F(TextFieldGL, focusedFieldWithSelectionAndCursor)
{
    TextField& f = addField(u"Sign in code");
    ASSERT_TRUE(stage->setKeyboardFocus(&f));
    f.setSelection(5, 7);
    drawFrame();
    ASSERT_TRUE(f.isCursorOn()) << "the first focused draw shows the cursor";
    expectGolden("text-field-focused");
}

TEST_F(TextFieldGL, messageTextOfAnEmptyField)
{
    // The kit's style without its message colour.
    plainStyle = std::make_unique<TextField::TextFieldStyle>(Kit::getSkin().get<TextField::TextFieldStyle>());
    plainStyle->messageFontColor = nullptr;
    TextField& f = addField(u"", plainStyle.get());
    drawFrame();
    const std::vector<uint8_t> without = readImage();
    f.setMessageText(u"code");
    drawFrame();
    const std::vector<uint8_t> with = readImage();
    // The message changes pixels inside the field only, and it is drawn in grey 0.7.
    int changedInside = 0;
    int changedOutside = 0;
    // The brightest changed pixel, a glyph's fully covered middle.
    std::array<int, 3> brightest{0, 0, 0};
    const int32_t top = HEIGHT - 10 - static_cast<int32_t>(f.getHeight());
    for (int32_t y = 0; y < HEIGHT; ++y)
    {
        for (int32_t x = 0; x < WIDTH; ++x)
        {
            const size_t at = static_cast<size_t>((y * WIDTH + x) * 4);
            if (std::equal(&with[at], &with[at] + 4, &without[at]))
            {
                continue;
            }
            const bool inside = x >= 20 && x < 180 && y >= top && y < HEIGHT - 10;
            ++(inside ? changedInside : changedOutside);
            if (with[at] + with[at + 1] + with[at + 2] > brightest[0] + brightest[1] + brightest[2])
            {
                brightest = {with[at], with[at + 1], with[at + 2]};
            }
        }
    }
    EXPECT_GT(changedInside, 20);
    EXPECT_EQ(changedOutside, 0);
    // Grey 0.7 is 178 of 255 in each channel.
    for (const int channel : brightest)
    {
        EXPECT_NEAR(channel, 178, 6);
    }
}

// A password field over the engine's built-in font (a BitmapFont made with no file) masks with
// that font's own bullet, a dot no wider than a small letter, not the box for characters it lacks.
TEST_F(TextFieldGL, passwordFieldOverTheBuiltInFontShowsBullets)
{
    BitmapFont builtIn;
    const BitmapFont::BitmapFontData& data = builtIn.getData();
    const BitmapFont::Glyph* bullet = data.getGlyph(TextField::BULLET);
    ASSERT_NE(bullet, nullptr);
    EXPECT_NE(bullet, data.missingGlyph.get());
    const BitmapFont::Glyph* x = data.getGlyph(u'x');
    ASSERT_NE(x, nullptr);
    EXPECT_GT(bullet->width, 0);
    EXPECT_LE(bullet->width, x->width);
    EXPECT_LE(bullet->height, x->height);

    Color white = Color::WHITE;
    plainStyle = std::make_unique<TextField::TextFieldStyle>(&builtIn, &white, nullptr, nullptr, nullptr);
    TextField& f = addField(u"secret", plainStyle.get());
    f.setPasswordMode(true);
    EXPECT_EQ(f.getDisplayText(), std::u16string(6, TextField::BULLET));
    drawFrame();
    expectGolden("text-field-password-builtin");
    field.reset();
    builtIn.dispose();
}

TEST_F(TextFieldGL, clipboardKeysUseTheSystemClipboard)
{
    DesktopClipboard clipboard;
    TextField& f = addField(u"Sign in code");
    f.setClipboard(&clipboard);
    ASSERT_TRUE(stage->setKeyboardFocus(&f));
    const auto withCtrl = [&](int32_t keycode)
    {
        input.held = {Input::Keys::CONTROL_LEFT, keycode};
        EXPECT_TRUE(stage->keyDown(keycode));
        input.held.clear();
        stage->keyUp(keycode);
    };

    f.setSelection(5, 7);
    withCtrl(Input::Keys::C);
    EXPECT_EQ(clipboard.getContents(), u"in");
    f.setCursorPosition(12);
    withCtrl(Input::Keys::V);
    EXPECT_EQ(f.getText(), u"Sign in codein");
    f.setSelection(0, 5);
    withCtrl(Input::Keys::X);
    EXPECT_EQ(f.getText(), u"in codein");
    EXPECT_EQ(clipboard.getContents(), u"Sign ");
    // Text from elsewhere, beyond Latin-1, arrives as UTF-16.
    clipboard.setContents(u"\u00e9t\u00e9 ");
    f.setCursorPosition(0);
    f.setOnlyFontChars(false);
    withCtrl(Input::Keys::V);
    EXPECT_EQ(f.getText(), u"\u00e9t\u00e9 in codein");
}

} // namespace
} // namespace zid
