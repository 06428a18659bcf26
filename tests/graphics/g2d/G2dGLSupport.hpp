#pragma once

// Support for the 2-D drawing tests in a real context: the 64x64 framebuffer fixture, and
// textures made from pixmaps that the fixture owns and disposes.

#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/G2dFramebufferGLSupport.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zid::testing
{

class G2dGLTest : public G2dFramebufferGLTest
{
protected:
    void TearDown() override
    {
        for (const std::unique_ptr<Texture>& texture : textures)
        {
            texture->dispose();
        }
        textures.clear();
        G2dFramebufferGLTest::TearDown();
    }

    // A texture whose texel (x, y), y down from the top row, is paint(x, y) as RGBA8888. The
    // fixture owns it and disposes it.
    Texture& makeTexture(int32_t width, int32_t height,
                         const std::function<uint32_t(int32_t, int32_t)>& paint)
    {
        Pixmap pixmap(width, height, Pixmap::Format::RGBA8888);
        pixmap.setBlending(Pixmap::Blending::None);
        for (int32_t y = 0; y < height; ++y)
        {
            for (int32_t x = 0; x < width; ++x)
            {
                pixmap.setColor(Color(static_cast<int32_t>(paint(x, y))));
                pixmap.fillRectangle(x, y, 1, 1);
            }
        }
        textures.push_back(std::make_unique<Texture>(pixmap));
        pixmap.dispose();
        return *textures.back();
    }

    std::vector<std::unique_ptr<Texture>> textures;
};

} // namespace zid::testing
