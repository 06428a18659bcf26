#pragma once

// The thin front of the native pixel library: owns one native pixmap descriptor (and through it
// the pixels), forwards drawing calls to the library and translates format numbers into GL enums.
//
// Format numbers: 1 alpha, 2 luminance alpha, 3 RGB888, 4 RGBA8888, 5 RGB565, 6 RGBA4444.
// Not copyable; moving hands the descriptor over and leaves the source disposed. Main thread only.

#include "utils/Buffers.hpp"
#include "utils/Disposable.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace zid
{

class Zid2DPixmap : public Disposable
{
public:
    static constexpr int32_t ZID2D_FORMAT_ALPHA = 1;
    static constexpr int32_t ZID2D_FORMAT_LUMINANCE_ALPHA = 2;
    static constexpr int32_t ZID2D_FORMAT_RGB888 = 3;
    static constexpr int32_t ZID2D_FORMAT_RGBA8888 = 4;
    static constexpr int32_t ZID2D_FORMAT_RGB565 = 5;
    static constexpr int32_t ZID2D_FORMAT_RGBA4444 = 6;

    // Decodes encoded[offset, offset + length) (PNG, JPEG or BMP); converts to requestedFormat
    // unless it is 0 or the decoded format. Throws IoError "Error loading pixmap: " + reason,
    // IndexError when the range lies outside `encoded`.
    Zid2DPixmap(std::span<const uint8_t> encoded, int32_t offset, int32_t length, int32_t requestedFormat);
    // Uninitialised pixels. Throws Error "Unable to allocate memory for pixmap: " +
    // width + "x" + height + ", " + format name, also for negative or too large sizes.
    Zid2DPixmap(int32_t width, int32_t height, int32_t format);
    ~Zid2DPixmap() override;
    Zid2DPixmap(const Zid2DPixmap&) = delete;
    Zid2DPixmap& operator=(const Zid2DPixmap&) = delete;
    Zid2DPixmap(Zid2DPixmap&& other) noexcept;
    Zid2DPixmap& operator=(Zid2DPixmap&& other) noexcept;

    // Frees the native pixmap; the pixel buffer then raises on access. Idempotent.
    void dispose() override;

    void clear(int32_t color);
    void setBlend(int32_t blend);
    void drawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t color);
    void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t color);
    // This pixmap is the destination.
    void drawPixmap(const Zid2DPixmap& src, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                    int32_t width, int32_t height);
    void drawPixmap(const Zid2DPixmap& src, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                    int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight);

    // A view of the native pixels (capacity width * height * bytes per pixel); not owning.
    const std::shared_ptr<ByteBuffer>& getPixels() const noexcept { return pixelPtr; }
    int32_t getWidth() const noexcept { return width; }
    int32_t getHeight() const noexcept { return height; }
    int32_t getFormat() const noexcept { return format; }
    int32_t getGLInternalFormat() const { return toGlFormat(format); }
    int32_t getGLFormat() const { return toGlFormat(format); }
    int32_t getGLType() const { return toGlType(format); }
    bool isDisposed() const noexcept { return basePtr == 0; }

    // Throw Error "unknown format: " + format outside 1..6.
    static int32_t toGlFormat(int32_t format);
    static int32_t toGlType(int32_t format);
    // 1, 2, 3, 4, 2, 2 for the formats 1..6; 0 otherwise.
    static int32_t bytesPerPixel(int32_t format) noexcept;
    // "alpha", "luminance alpha", "rgb888", "rgba8888", "rgb565", "rgba4444"; "unknown" otherwise.
    static const char* getFormatString(int32_t format) noexcept;

private:
    // Fields from the out record; the pixel view over the descriptor's pixels.
    void adopt(void* pixels);
    void convert(int32_t newFormat);

    int64_t basePtr = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    std::shared_ptr<ByteBuffer> pixelPtr;
    std::array<int64_t, 4> nativeData{};
};

} // namespace zid
