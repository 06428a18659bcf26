#pragma once

// An image in native memory: width, height, one of six pixel formats and the pixel bytes, with a
// current drawing colour (RGBA8888) and a blending mode. Pixels are stored row by row from the top
// row down; pixel (x, y) starts at byte (y * width + x) * bytes per pixel. Drawing clips against
// both pixmaps, so any coordinates are safe.
//
// A Pixmap owns its Zid2DPixmap and through it the native pixels; dispose releases them, and the
// destructor releases them too if nobody did. getPixels returns a view that is invalid (raises on
// access) after dispose. Width, height and format keep answering after dispose; drawing into or
// from a disposed pixmap raises. Not copyable; moving leaves the source disposed. Main thread only.

#include "graphics/g2d/Zid2DPixmap.hpp"
#include "utils/Disposable.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace zid
{

class Color;
class FileHandle;

class Pixmap : public Disposable
{
public:
    // The pixel formats. Intensity has no storage of its own: it is stored (and reported) as Alpha.
    enum class Format : int32_t
    {
        Alpha,
        Intensity,
        LuminanceAlpha,
        RGB565,
        RGBA4444,
        RGB888,
        RGBA8888,
    };

    enum class Blending
    {
        None,
        SourceOver,
    };

    // Reads and decodes the file (PNG, JPEG, BMP), keeping the decoded format. Throws
    // ZidRuntimeException "Couldn't load file: " + path with the reading or decoding error as
    // cause.
    explicit Pixmap(const FileHandle& file);
    // Decodes encoded[offset, offset + length); throws IoError "Error loading pixmap: " + reason.
    Pixmap(std::span<const uint8_t> encoded, int32_t offset, int32_t length);
    // A blank pixmap, every byte 0. Throws ZidRuntimeException "Unable to allocate memory for
    // pixmap: " + width + "x" + height + ", " + format name for sizes that cannot be had
    // (negative, or more than 2^31 - 1 bytes).
    Pixmap(int32_t width, int32_t height, Format format);
    ~Pixmap() override = default;
    Pixmap(const Pixmap&) = delete;
    Pixmap& operator=(const Pixmap&) = delete;
    Pixmap(Pixmap&& other) noexcept;
    Pixmap& operator=(Pixmap&& other) noexcept;

    // Channels are clamped to 0..1 before packing, so an out-of-range channel cannot spill into its
    // neighbour.
    void setColor(const Color& color) noexcept;
    void setColor(float r, float g, float b, float a) noexcept;

    // Every pixel = the colour, never blended.
    void fill();
    // Outline with the current blending; the corners are drawn twice.
    void drawRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    void fillRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    // Unscaled copies of the whole source or of a source rectangle, to (x, y).
    void drawPixmap(const Pixmap& source, int32_t x, int32_t y);
    void drawPixmap(const Pixmap& source, int32_t x, int32_t y, int32_t srcx, int32_t srcy, int32_t srcWidth,
                    int32_t srcHeight);
    // Scales bilinearly when the sizes differ.
    void drawPixmap(const Pixmap& source, int32_t srcx, int32_t srcy, int32_t srcWidth, int32_t srcHeight,
                    int32_t dstx, int32_t dsty, int32_t dstWidth, int32_t dstHeight);

    void setBlending(Blending newBlending);
    Blending getBlending() const noexcept { return blending; }
    // The current colour, RGBA8888.
    int32_t getColor() const noexcept { return color; }

    int32_t getWidth() const noexcept { return pixmap.getWidth(); }
    int32_t getHeight() const noexcept { return pixmap.getHeight(); }
    Format getFormat() const;
    int32_t getGLFormat() const { return pixmap.getGLFormat(); }
    int32_t getGLInternalFormat() const { return pixmap.getGLInternalFormat(); }
    int32_t getGLType() const { return pixmap.getGLType(); }

    // The pixel bytes (capacity width * height * bytes per pixel). Throws ZidRuntimeException
    // "Pixmap already disposed" after dispose.
    const std::shared_ptr<ByteBuffer>& getPixels() const;

    // Frees the native pixmap. A second call only logs "Pixmap already disposed!" under "Pixmap"
    // (when an application runs).
    void dispose() override;
    bool isDisposed() const noexcept { return disposed; }

private:
    // ZidRuntimeException "Pixmap already disposed" when this pixmap is disposed.
    void checkLive() const;

    Blending blending = Blending::SourceOver;
    Zid2DPixmap pixmap;
    int32_t color = 0;
    bool disposed = false;
};

// The native format number; throws ZidRuntimeException "Unknown Format: " + name for a value
// outside the members.
int32_t toZid2DPixmapFormat(Pixmap::Format format);
// Throws ZidRuntimeException "Unknown Zid2DPixmap Format: " + number outside 1..6.
Pixmap::Format fromZid2DPixmapFormat(int32_t format);
// The member name; "unknown" for a value outside the members.
std::u16string_view toString(Pixmap::Format format) noexcept;
// Lookup by member name ("RGBA8888"); throws ArgumentError "Unknown pixmap format: " + name for
// any other word.
Pixmap::Format pixmapFormatFromName(std::u16string_view name);

} // namespace zid
