#pragma once

// Small real pictures for the picture tests: PNG and JPEG bytes of a given size, made with the
// image writer, and a PNG whose header claims another size.

#include <cstdint>
#include <span>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>

namespace skyloftball::test
{

inline std::span<const uint8_t> span(const std::string& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

inline void appendTo(void* context, void* data, int size)
{
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// An opaque picture of `width` by `height` in one colour.
inline std::vector<uint8_t> pixels(int width, int height, uint8_t red)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i] = red;
        rgba[i + 1] = 40;
        rgba[i + 2] = 200;
        rgba[i + 3] = 255;
    }
    return rgba;
}

inline std::string png(int width, int height, uint8_t red = 220)
{
    std::string out;
    const std::vector<uint8_t> rgba = pixels(width, height, red);
    stbi_write_png_to_func(&appendTo, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

inline std::string jpeg(int width, int height)
{
    std::string out;
    const std::vector<uint8_t> rgba = pixels(width, height, 120);
    stbi_write_jpg_to_func(&appendTo, &out, width, height, 4, rgba.data(), 90);
    return out;
}

// `picture` (a PNG) with its header's width and height replaced; the chunk's check sum no longer
// matches, which the size check must not need.
inline std::string withPngSize(std::string picture, uint32_t width, uint32_t height)
{
    for (int i = 0; i < 4; ++i)
    {
        picture[16 + static_cast<size_t>(i)] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
        picture[20 + static_cast<size_t>(i)] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
    }
    return picture;
}

} // namespace skyloftball::test
