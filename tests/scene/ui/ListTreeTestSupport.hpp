#pragma once

// A 640 x 480 stage for the list and tree tests, without a window: a small bitmap font on a texture
// over the recording GL table (10 units of cap height, descent -2, every glyph 10 wide), and
// drawables of chosen insets and minimum sizes that draw nothing.

#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dCpuSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "support/StageFixture.hpp"
#include "utils/Array.hpp"
#include "utils/NativeOps.hpp"

#include <memory>
#include <vector>

namespace zid::testing
{

class ListTreeFixture : public StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        NativeOps::bindStatic();
        GLCapabilities::inject(&capabilities);
        Pixmap pixmap(128, 16, Pixmap::Format::RGBA8888);
        texture = std::make_unique<Texture>(pixmap);
        pixmap.dispose();
        region = std::make_unique<TextureRegion>(texture.get());
        pages.add(region.get());

        auto data = std::make_unique<BitmapFont::BitmapFontData>();
        for (char16_t c = 32; c < 127; ++c)
        {
            auto glyph = std::make_unique<BitmapFont::Glyph>();
            glyph->id = c;
            glyph->width = 10;
            glyph->height = 10;
            glyph->xadvance = 10;
            data->setGlyph(c, std::move(glyph));
        }
        data->lineHeight = 14.0f;
        data->down = -14.0f;
        data->capHeight = 10.0f;
        data->descent = -2.0f;
        data->spaceXadvance = 10.0f;
        font = std::make_unique<BitmapFont>(std::move(data), &pages, true);
    }

    void TearDown() override
    {
        font.reset();
        texture->dispose();
        texture.reset();
        GLCapabilities::inject(nullptr);
        StageFixture::TearDown();
    }

    // A drawable with the given insets and minimum size, kept by the fixture.
    BaseDrawable& drawable(float top, float left, float bottom, float right, float minWidth = 0.0f,
                           float minHeight = 0.0f)
    {
        drawables.push_back(std::make_unique<BaseDrawable>());
        BaseDrawable& d = *drawables.back();
        d.setPadding(top, left, bottom, right);
        d.setMinSize(minWidth, minHeight);
        return d;
    }

    NoExtensions capabilities;
    std::unique_ptr<Texture> texture;
    std::unique_ptr<TextureRegion> region;
    Array<TextureRegion*> pages;
    std::unique_ptr<BitmapFont> font;
    std::vector<std::unique_ptr<BaseDrawable>> drawables;
};

} // namespace zid::testing
