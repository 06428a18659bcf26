#pragma once

// A text field on the 640 x 480 test stage without a GL context: a font of fixed-width glyphs over
// a texture made on the recording GL table, drawables that record where they are drawn, a
// clipboard in memory and a field whose clocks the test sets.
//
// The font: a..z, A..Z, 0..9, space, '.' and '*', each 10 units wide with an advance of 10, so the
// caret positions of an n-character text are 0, 10, ..., 10 n; cap height 14 and descent -3 make
// the text height 20. It has no missing glyph and no glyph for the bullet.

#include "Zid.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dCpuSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/ui/TextField.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "support/StageFixture.hpp"
#include "utils/Clipboard.hpp"
#include "utils/NativeOps.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zid::testing
{

// Records every rectangle it is drawn at.
class RecordingDrawable : public BaseDrawable
{
public:
    struct Rect
    {
        float x, y, width, height;
    };

    RecordingDrawable(float left, float right, float top, float bottom, float smallestWidth = 0,
                      float smallestHeight = 0)
    {
        setLeftWidth(left);
        setRightWidth(right);
        setTopHeight(top);
        setBottomHeight(bottom);
        setMinWidth(smallestWidth);
        setMinHeight(smallestHeight);
    }
    void draw(Batch&, float x, float y, float width, float height) override
    {
        draws.push_back(Rect{x, y, width, height});
    }

    std::vector<Rect> draws;
};

class MemoryClipboard : public Clipboard
{
public:
    std::optional<std::u16string> getContents() override { return contents; }
    void setContents(const std::u16string& contents_) override { contents = contents_; }

    std::optional<std::u16string> contents;
};

// A field whose wall clock (milliseconds) and monotonic clock (nanoseconds) the test sets.
class ClockedField : public TextField
{
public:
    using TextField::TextField;

    int64_t millis() const override { return now; }
    int64_t nanoTime() const override { return nanos; }

    // Protected state a few tests set up or read directly.
    using TextField::fontOffset;
    using TextField::renderOffset;
    using TextField::textOffset;

    int64_t now = 1'000'000;
    int64_t nanos = 50'000'000'000;
};

class TextFieldFixture : public StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        NativeOps::bindStatic();
        GLCapabilities::inject(&capabilities);
        Zid::gl20 = &gl;
        Pixmap pixmap(256, 64, Pixmap::Format::RGBA8888);
        texture = std::make_unique<Texture>(pixmap);
        pixmap.dispose();
        region = std::make_unique<TextureRegion>(texture.get());
        regions.add(region.get());
        font = std::make_unique<BitmapFont>(fontData(), &regions, true);
        style.font = font.get();
        style.fontColor = &white;
        style.background = &background;
        style.cursor = &cursorBar;
        style.selection = &selection;
    }
    void TearDown() override
    {
        fields.clear();
        // As the desktop application does when its last window closes: the timer thread ends.
        app.closeLastWindow();
        font.reset();
        texture->dispose();
        texture.reset();
        Zid::gl20 = nullptr;
        GLCapabilities::inject(nullptr);
        StageFixture::TearDown();
    }

    static std::unique_ptr<BitmapFont::BitmapFontData> fontData()
    {
        auto data = std::make_unique<BitmapFont::BitmapFontData>();
        std::u16string chars = u" .*0123456789";
        for (char16_t c = u'a'; c <= u'z'; ++c)
        {
            chars.push_back(c);
            chars.push_back(static_cast<char16_t>(c - u'a' + u'A'));
        }
        int32_t index = 0;
        for (const char16_t c : chars)
        {
            auto glyph = std::make_unique<BitmapFont::Glyph>();
            glyph->id = c;
            glyph->srcX = 2 * (index % 128);
            glyph->srcY = 16 * (index / 128);
            glyph->width = 10;
            glyph->height = 14;
            glyph->yoffset = -14;
            glyph->xadvance = 10;
            data->setGlyph(c, std::move(glyph));
            ++index;
        }
        data->lineHeight = 20.0f;
        data->down = -20.0f;
        data->capHeight = 14.0f;
        data->descent = -3.0f;
        data->spaceXadvance = 10.0f;
        return data;
    }

    // A field at (100, 100) on the stage, 150 x 30, using the clipboard in memory.
    ClockedField& addField(std::u16string_view text = u"", float x = 100, float y = 100)
    {
        fields.push_back(std::make_unique<ClockedField>(text, &style));
        ClockedField& field = *fields.back();
        field.setClipboard(&clipboard);
        field.setPosition(x, y);
        stage->addActor(&field);
        return field;
    }
    ClockedField& focusedField(std::u16string_view text = u"")
    {
        ClockedField& field = addField(text);
        stage->setKeyboardFocus(&field);
        return field;
    }
    // Ctrl or Shift held (as the input reports them) around one key press.
    bool keyWith(int32_t modifier, int32_t keycode)
    {
        input.held.push_back(modifier);
        const bool handled = keyDown(keycode);
        keyUp(keycode);
        input.held.clear();
        return handled;
    }
    void typeText(std::u16string_view text)
    {
        for (const char16_t c : text)
        {
            keyTyped(c);
        }
    }

    NoExtensions capabilities;
    std::unique_ptr<Texture> texture;
    std::unique_ptr<TextureRegion> region;
    Array<TextureRegion*> regions;
    std::unique_ptr<BitmapFont> font;
    Color white{1, 1, 1, 1};
    RecordingDrawable background{5, 5, 5, 5};
    RecordingDrawable cursorBar{0, 0, 0, 0, 2, 0};
    RecordingDrawable selection{0, 0, 0, 0};
    TextField::TextFieldStyle style;
    MemoryClipboard clipboard;
    // Declared last: fields go before the font, drawables and clipboard they use.
    std::vector<std::unique_ptr<ClockedField>> fields;
};

} // namespace zid::testing
