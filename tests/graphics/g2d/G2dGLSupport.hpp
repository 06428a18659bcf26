#pragma once

// Support for the 2-D drawing tests in a real context: the framebuffer fixture of W x H pixels
// (G2dGLTest is the 64x64 one), and textures made from pixmaps that the fixture owns and disposes.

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

template <int32_t W, int32_t H> class SizedG2dGLTest : public SizedG2dFramebufferGLTest<W, H>
{
protected:
    void TearDown() override
    {
        for (const std::unique_ptr<Texture>& texture : textures)
        {
            texture->dispose();
        }
        textures.clear();
        SizedG2dFramebufferGLTest<W, H>::TearDown();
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

// A class rather than an alias, so that its users can name it in their own SetUp and TearDown.
class G2dGLTest : public SizedG2dGLTest<64, 64>
{
};

} // namespace zid::testing
