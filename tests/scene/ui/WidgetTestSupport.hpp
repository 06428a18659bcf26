#pragma once

// Support for the widget tests that need no GL context: the 640 x 480 stage fixture with textures
// made over its recording GL table, a small bitmap font on such a texture, and drawables that
// note how they were drawn.

#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dCpuSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/TransformDrawable.hpp"
#include "support/StageFixture.hpp"
#include "utils/Array.hpp"
#include "utils/NativeOps.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zid::widgettest
{

// One draw of a NotingDrawable: where, how large, whether through the transform form, and the
// batch colour in force.
struct DrawNote
{
    float x, y, width, height;
    bool transformed;
    float originX, originY, scaleX, scaleY, rotation;
    Color color;
};

// A drawable of a given minimum size that notes its plain draws.
class NotingDrawable : public BaseDrawable
{
public:
    NotingDrawable(float minWidth_, float minHeight_) { setMinSize(minWidth_, minHeight_); }
    void draw(Batch& batch, float x, float y, float width, float height) override
    {
        notes.push_back(DrawNote{x, y, width, height, false, 0, 0, 1, 1, 0, batch.getColor()});
    }
    std::vector<DrawNote> notes;
};

// The same, drawable scaled and rotated as well.
class TurningDrawable : public NotingDrawable, public TransformDrawable
{
public:
    using NotingDrawable::draw;
    using NotingDrawable::NotingDrawable;
    void draw(Batch& batch, float x, float y, float originX, float originY, float width, float height,
              float scaleX, float scaleY, float rotation) override
    {
        notes.push_back(DrawNote{x, y, width, height, true, originX, originY, scaleX, scaleY, rotation,
                                 batch.getColor()});
    }
};

// Letters a..z (image 8 x 10, advance 10), a blank of advance 5; line height 20, cap height 10,
// descent -3.
inline std::unique_ptr<BitmapFont::BitmapFontData> letterData()
{
    auto data = std::make_unique<BitmapFont::BitmapFontData>();
    for (char16_t c = u'a'; c <= u'z'; ++c)
    {
        auto glyph = std::make_unique<BitmapFont::Glyph>();
        glyph->id = c;
        glyph->srcX = 8 * (c - u'a');
        glyph->width = 8;
        glyph->height = 10;
        glyph->yoffset = -12;
        glyph->xadvance = 10;
        data->setGlyph(c, std::move(glyph));
    }
    for (char16_t c : {u' ', u'.'})
    {
        auto glyph = std::make_unique<BitmapFont::Glyph>();
        glyph->id = c;
        glyph->width = c == u'.' ? 2 : 0;
        glyph->height = c == u'.' ? 2 : 0;
        glyph->xadvance = 5;
        data->setGlyph(c, std::move(glyph));
    }
    for (char16_t c = u'0'; c <= u'9'; ++c)
    {
        auto glyph = std::make_unique<BitmapFont::Glyph>();
        glyph->id = c;
        glyph->width = 6;
        glyph->height = 10;
        glyph->yoffset = -12;
        glyph->xadvance = 7;
        data->setGlyph(c, std::move(glyph));
    }
    data->lineHeight = 20.0f;
    data->down = -20.0f;
    data->capHeight = 10.0f;
    data->ascent = 2.0f;
    data->descent = -3.0f;
    data->spaceXadvance = 5.0f;
    return data;
}

class WidgetFixture : public testing::StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        NativeOps::bindStatic();
        GLCapabilities::inject(&capabilities);
        GLTexture::forgetMaxAnisotropicFilterLevel();
        Zid::gl20 = &gl;
    }
    void TearDown() override
    {
        stage.reset();
        fonts.clear();
        for (const std::unique_ptr<Texture>& texture : textures)
        {
            texture->dispose();
        }
        textures.clear();
        Zid::gl20 = nullptr;
        GLCapabilities::inject(nullptr);
        GLTexture::forgetMaxAnisotropicFilterLevel();
        StageFixture::TearDown();
    }

    // A new letter font on a texture the fixture owns.
    std::unique_ptr<BitmapFont> newLetterFont()
    {
        Pixmap pixmap(256, 16, Pixmap::Format::RGBA8888);
        textures.push_back(std::make_unique<Texture>(pixmap));
        pixmap.dispose();
        regions.push_back(std::make_unique<TextureRegion>(textures.back().get()));
        pages.push_back(std::make_unique<Array<TextureRegion*>>());
        pages.back()->add(regions.back().get());
        return std::make_unique<BitmapFont>(letterData(), pages.back().get(), true);
    }
    // The same, owned by the fixture.
    BitmapFont& letterFont()
    {
        fonts.push_back(newLetterFont());
        return *fonts.back();
    }

    testing::NoExtensions capabilities;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<std::unique_ptr<TextureRegion>> regions;
    std::vector<std::unique_ptr<Array<TextureRegion*>>> pages;
    std::vector<std::unique_ptr<BitmapFont>> fonts;
};

} // namespace zid::widgettest
