/*
 * Wraps a native pixmap whose pixels live in the native library's memory. Both constructors let
 * the library fill nativeData and then call adopt, which copies the descriptor and sizes into
 * fields and lays an unowned ByteBuffer over the pixels. Drawing calls pass basePtr straight on to
 * the library. A basePtr of 0 marks an object that owns nothing, and dispose, the moves and the
 * destructor all rely on that mark to free each descriptor once. The static functions at the end
 * map format numbers to GL enums, byte counts and names.
 */
#include "graphics/g2d/Zid2DPixmap.hpp"

#include "graphics/GL20.hpp"
#include "utils/Errors.hpp"
#include "utils/NativeOps.hpp"

#include <string>
#include <utility>

namespace zid
{

Zid2DPixmap::Zid2DPixmap(std::span<const uint8_t> encoded, int32_t offset, int32_t length,
                         int32_t requestedFormat)
{
    // The signs are tested first because a negative value cast to size_t would become huge. Adding
    // as size_t keeps the sum of two large ints from overflowing.
    if (offset < 0 || length < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(length) > encoded.size())
    {
        throw IndexError("offset: " + std::to_string(offset) + ", length: " + std::to_string(length) +
                         ", size: " + std::to_string(encoded.size()));
    }
    const NativeOps& ops = NativeOps::get();
    void* pixels = ops.pixmapLoad(nativeData.data(), encoded.data(), offset, length);
    if (pixels == nullptr)
    {
        // The library may give no reason; adding a null pointer to a std::string would be
        // undefined, so the word "null" stands in.
        const char* reason = ops.pixmapGetFailureReason();
        throw IoError(std::string("Error loading pixmap: ") + (reason != nullptr ? reason : "null"));
    }
    adopt(pixels);
    // Runs after adopt because the decoded format is known only then, and convert reads the
    // adopted width and height.
    if (requestedFormat != 0 && requestedFormat != format)
    {
        convert(requestedFormat);
    }
}

Zid2DPixmap::Zid2DPixmap(int32_t width_, int32_t height_, int32_t format_)
{
    void* pixels = NativeOps::get().pixmapNew(nativeData.data(), width_, height_, format_);
    if (pixels == nullptr)
    {
        throw ZidRuntimeException("Unable to allocate memory for pixmap: " + std::to_string(width_) + "x" +
                                  std::to_string(height_) + ", " + getFormatString(format_));
    }
    adopt(pixels);
}

Zid2DPixmap::~Zid2DPixmap()
{
    // Native memory only, no GL: safe in a destructor. Pixmaps are still disposed by their owner.
    dispose();
}

// Zeroing the source's basePtr leaves its destructor nothing to free. Its pixel view becomes null,
// while its width, height and format keep their old values.
Zid2DPixmap::Zid2DPixmap(Zid2DPixmap&& other) noexcept
    : basePtr(std::exchange(other.basePtr, 0)), width(other.width), height(other.height),
      format(other.format), pixelPtr(std::move(other.pixelPtr)), nativeData(other.nativeData)
{
}

Zid2DPixmap& Zid2DPixmap::operator=(Zid2DPixmap&& other) noexcept
{
    // Without this test a self-move would dispose the very pixmap it is meant to keep.
    if (this != &other)
    {
        dispose();
        basePtr = std::exchange(other.basePtr, 0);
        width = other.width;
        height = other.height;
        format = other.format;
        pixelPtr = std::move(other.pixelPtr);
        nativeData = other.nativeData;
    }
    return *this;
}

// Reads the record the library has just filled: descriptor, width, height and format, in that
// order.
void Zid2DPixmap::adopt(void* pixels)
{
    basePtr = nativeData[0];
    width = static_cast<int32_t>(nativeData[1]);
    height = static_cast<int32_t>(nativeData[2]);
    format = static_cast<int32_t>(nativeData[3]);
    const int64_t size = static_cast<int64_t>(width) * height * bytesPerPixel(format);
    try
    {
        pixelPtr = ByteBuffer::wrapUnowned(pixels, static_cast<int32_t>(size));
    }
    catch (...)
    {
        // adopt runs inside constructors, and a constructor that throws gets no destructor call,
        // so the descriptor has to be freed here.
        NativeOps::get().pixmapFree(std::exchange(basePtr, 0));
        throw;
    }
}

// Draws the pixels into a new pixmap of the wanted format and then moves that into this object.
// The move disposes the old pixmap, so a buffer taken from getPixels before the call is marked
// released.
void Zid2DPixmap::convert(int32_t newFormat)
{
    Zid2DPixmap converted(width, height, newFormat);
    converted.setBlend(0);
    converted.drawPixmap(*this, 0, 0, 0, 0, width, height);
    *this = std::move(converted);
}

void Zid2DPixmap::dispose()
{
    if (basePtr == 0)
    {
        return;
    }
    if (pixelPtr)
    {
        // Marked before the memory is freed, since others may still share this buffer and must not
        // reach the pixels through it afterwards.
        pixelPtr->block()->markReleased();
    }
    NativeOps::get().pixmapFree(std::exchange(basePtr, 0));
}

void Zid2DPixmap::clear(int32_t color)
{
    NativeOps::get().pixmapClear(basePtr, color);
}

void Zid2DPixmap::setBlend(int32_t blend)
{
    NativeOps::get().pixmapSetBlend(basePtr, blend);
}

void Zid2DPixmap::drawRect(int32_t x, int32_t y, int32_t width_, int32_t height_, int32_t color)
{
    NativeOps::get().pixmapDrawRect(basePtr, x, y, width_, height_, color);
}

void Zid2DPixmap::fillRect(int32_t x, int32_t y, int32_t width_, int32_t height_, int32_t color)
{
    NativeOps::get().pixmapFillRect(basePtr, x, y, width_, height_, color);
}

void Zid2DPixmap::drawPixmap(const Zid2DPixmap& src, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                             int32_t width_, int32_t height_)
{
    // The same width and height serve as source and destination size, so this overload does not
    // scale.
    NativeOps::get().pixmapDrawPixmap(src.basePtr, basePtr, srcX, srcY, width_, height_, dstX, dstY, width_,
                                      height_);
}

void Zid2DPixmap::drawPixmap(const Zid2DPixmap& src, int32_t srcX, int32_t srcY, int32_t srcWidth,
                             int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth,
                             int32_t dstHeight)
{
    NativeOps::get().pixmapDrawPixmap(src.basePtr, basePtr, srcX, srcY, srcWidth, srcHeight, dstX, dstY,
                                      dstWidth, dstHeight);
}

// RGB888 and RGB565 share GL_RGB, as the two RGBA formats share GL_RGBA; toGlType tells the packed
// ones apart.
int32_t Zid2DPixmap::toGlFormat(int32_t format_)
{
    switch (format_)
    {
    case ZID2D_FORMAT_ALPHA:
        return GL20::GL_ALPHA;
    case ZID2D_FORMAT_LUMINANCE_ALPHA:
        return GL20::GL_LUMINANCE_ALPHA;
    case ZID2D_FORMAT_RGB888:
    case ZID2D_FORMAT_RGB565:
        return GL20::GL_RGB;
    case ZID2D_FORMAT_RGBA8888:
    case ZID2D_FORMAT_RGBA4444:
        return GL20::GL_RGBA;
    default:
        throw ZidRuntimeException("unknown format: " + std::to_string(format_));
    }
}

int32_t Zid2DPixmap::toGlType(int32_t format_)
{
    switch (format_)
    {
    case ZID2D_FORMAT_ALPHA:
    case ZID2D_FORMAT_LUMINANCE_ALPHA:
    case ZID2D_FORMAT_RGB888:
    case ZID2D_FORMAT_RGBA8888:
        return GL20::GL_UNSIGNED_BYTE;
    case ZID2D_FORMAT_RGB565:
        return GL20::GL_UNSIGNED_SHORT_5_6_5;
    case ZID2D_FORMAT_RGBA4444:
        return GL20::GL_UNSIGNED_SHORT_4_4_4_4;
    default:
        throw ZidRuntimeException("unknown format: " + std::to_string(format_));
    }
}

// The packed formats fit one 16-bit unit per pixel, so a 3 x 2 RGB565 pixmap takes 12 bytes.
int32_t Zid2DPixmap::bytesPerPixel(int32_t format_) noexcept
{
    switch (format_)
    {
    case ZID2D_FORMAT_ALPHA:
        return 1;
    case ZID2D_FORMAT_LUMINANCE_ALPHA:
    case ZID2D_FORMAT_RGB565:
    case ZID2D_FORMAT_RGBA4444:
        return 2;
    case ZID2D_FORMAT_RGB888:
        return 3;
    case ZID2D_FORMAT_RGBA8888:
        return 4;
    default:
        return 0;
    }
}

// Gives a name for unknown numbers instead of throwing, because the allocating constructor uses it
// to build its own error message.
const char* Zid2DPixmap::getFormatString(int32_t format_) noexcept
{
    switch (format_)
    {
    case ZID2D_FORMAT_ALPHA:
        return "alpha";
    case ZID2D_FORMAT_LUMINANCE_ALPHA:
        return "luminance alpha";
    case ZID2D_FORMAT_RGB888:
        return "rgb888";
    case ZID2D_FORMAT_RGBA8888:
        return "rgba8888";
    case ZID2D_FORMAT_RGB565:
        return "rgb565";
    case ZID2D_FORMAT_RGBA4444:
        return "rgba4444";
    default:
        return "unknown";
    }
}

} // namespace zid
