#pragma once

// The pixmap descriptor of the native pixel library and the per-format pixel routines that every
// drawing operation picks once per call before its loops.
//
// Colours inside the library are 32-bit RGBA8888 values: red in bits 31-24, green 23-16, blue
// 15-8, alpha 7-0. Pixels are stored row by row from the top row, (y * width + x) * bytesPerPixel.

#include <cstdint>

namespace zid::pixel
{

// Native format numbers.
inline constexpr uint32_t FORMAT_ALPHA = 1;
inline constexpr uint32_t FORMAT_LUMINANCE_ALPHA = 2;
inline constexpr uint32_t FORMAT_RGB888 = 3;
inline constexpr uint32_t FORMAT_RGBA8888 = 4;
inline constexpr uint32_t FORMAT_RGB565 = 5;
inline constexpr uint32_t FORMAT_RGBA4444 = 6;

// Largest pixel block a decoded image may need, checked before the decoder allocates anything.
inline constexpr uint64_t MAX_DECODED_BYTES = uint64_t{1} << 28;
// Largest pixel block of a blank pixmap: its byte count must fit a signed 32-bit buffer capacity.
inline constexpr uint64_t MAX_BLANK_BYTES = 0x7fffffff;

// One per pixmap; owned by the library, released with the pixels by pixmapFree.
struct Descriptor
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    // 0 = none, 1 = source-over.
    uint32_t blend = 1;
    // 1 = bilinear; the only scaling mode in use.
    uint32_t scale = 1;
    uint8_t* pixels = nullptr;
};

// 1 to 4 for the known formats, 0 for any other number.
uint32_t bytesPerPixel(uint32_t format) noexcept;

using ReadPixel = uint32_t (*)(const uint8_t* pixel) noexcept;
using WritePixel = void (*)(uint8_t* pixel, uint32_t rgba) noexcept;

// Stored pixel -> RGBA8888 and back; the format must be 1..6.
ReadPixel pixelReader(uint32_t format) noexcept;
WritePixel pixelWriter(uint32_t format) noexcept;

// Source-over of `src` onto `dst`, both RGBA8888, in integer arithmetic.
uint32_t blendSourceOver(uint32_t src, uint32_t dst) noexcept;

// The descriptor behind an address from the out record.
inline Descriptor* descriptorAt(int64_t address) noexcept
{
    return reinterpret_cast<Descriptor*>(static_cast<intptr_t>(address));
}

// Fills the four-value out record: descriptor address, width, height, format.
void fillOutRecord(int64_t* out, const Descriptor* d) noexcept;

} // namespace zid::pixel
