#pragma once

// Reading back what a test drew: the RGBA bytes of a rectangle of the bound framebuffer through the
// engine's GL binding, with a pixel accessor in GL's orientation (y up from the bottom row) and the
// rows turned top down, as an image file stores them.

#include "graphics/GL20.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zid::testing
{

struct FramebufferPixels
{
    int32_t width = 0;
    int32_t height = 0;
    // RGBA, bottom row first, as glReadPixels writes them.
    std::vector<uint8_t> rgba;

    // The RGBA bytes of pixel (x, y) of the rectangle read, y up from its bottom row.
    std::array<int, 4> pixel(int32_t x, int32_t y) const
    {
        const auto at = static_cast<size_t>((y * width + x) * 4);
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }

    // The same bytes with the top row first.
    std::vector<uint8_t> topDown() const
    {
        const auto row = static_cast<size_t>(width) * 4;
        std::vector<uint8_t> image(rgba.size());
        for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        {
            std::copy_n(rgba.begin() + static_cast<ptrdiff_t>(y * row), row,
                        image.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(height) - 1 - y) * row));
        }
        return image;
    }
};

// The width x height rectangle at (x, y) of the bound framebuffer, y up.
inline FramebufferPixels readFramebuffer(GL20& gl, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const std::shared_ptr<ByteBuffer> pixels = BufferUtils::newByteBuffer(width * height * 4);
    gl.glReadPixels(x, y, width, height, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, pixels.get());
    FramebufferPixels read;
    read.width = width;
    read.height = height;
    read.rgba.resize(static_cast<size_t>(pixels->capacity()));
    pixels->get(read.rgba);
    return read;
}

// The whole width x height framebuffer from its origin.
inline FramebufferPixels readFramebuffer(GL20& gl, int32_t width, int32_t height)
{
    return readFramebuffer(gl, 0, 0, width, height);
}

} // namespace zid::testing
