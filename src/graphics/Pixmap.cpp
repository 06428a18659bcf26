/*
 * Wraps a Zid2DPixmap with a current colour, a blending mode and a disposed flag. Constructors
 * decode an image or allocate a cleared one; drawing calls first check that the pixmaps involved
 * are live, then hand the packed colour or the source to the native pixmap. The free functions
 * translate between Format, its names and the native format numbers.
 */
#include "graphics/Pixmap.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "graphics/Color.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <string>
#include <utility>
#include <vector>

namespace zid
{
namespace
{

// Indexed by the numeric value of Format, so the order must follow the enum exactly; both name
// lookups depend on it.
constexpr std::u16string_view FORMAT_NAMES[] = {u"Alpha",    u"Intensity", u"LuminanceAlpha", u"RGB565",
                                                u"RGBA4444", u"RGB888",    u"RGBA8888"};

float clampUnit(float v) noexcept
{
    // NaN maps to 0 as well: the comparisons are false for it.
    return v >= 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}

Zid2DPixmap decodeFile(const FileHandle& file)
{
    try
    {
        const std::vector<uint8_t> bytes = file.readBytes();
        // The decoder takes an int32_t length, so a larger size would not survive the cast below.
        if (bytes.size() > 0x7fffffffu)
        {
            throw IoError("Error loading pixmap: file too large");
        }
        return Zid2DPixmap(bytes, 0, static_cast<int32_t>(bytes.size()), 0);
    }
    catch (const std::exception&)
    {
        throw ZidRuntimeException(u"Couldn't load file: " + file.toString(), std::current_exception());
    }
}

} // namespace

int32_t toZid2DPixmapFormat(Pixmap::Format format)
{
    using Format = Pixmap::Format;
    switch (format)
    {
    case Format::Alpha:
    // Intensity shares the alpha storage, so the mapping is not reversible: Intensity goes in and
    // Alpha comes back from fromZid2DPixmapFormat.
    case Format::Intensity:
        return Zid2DPixmap::ZID2D_FORMAT_ALPHA;
    case Format::LuminanceAlpha:
        return Zid2DPixmap::ZID2D_FORMAT_LUMINANCE_ALPHA;
    case Format::RGB565:
        return Zid2DPixmap::ZID2D_FORMAT_RGB565;
    case Format::RGBA4444:
        return Zid2DPixmap::ZID2D_FORMAT_RGBA4444;
    case Format::RGB888:
        return Zid2DPixmap::ZID2D_FORMAT_RGB888;
    case Format::RGBA8888:
        return Zid2DPixmap::ZID2D_FORMAT_RGBA8888;
    }
    // Reached only by a value cast into Format from outside its members.
    throw ZidRuntimeException(u"Unknown Format: " + std::u16string(toString(format)));
}

Pixmap::Format fromZid2DPixmapFormat(int32_t format)
{
    using Format = Pixmap::Format;
    switch (format)
    {
    case Zid2DPixmap::ZID2D_FORMAT_ALPHA:
        return Format::Alpha;
    case Zid2DPixmap::ZID2D_FORMAT_LUMINANCE_ALPHA:
        return Format::LuminanceAlpha;
    case Zid2DPixmap::ZID2D_FORMAT_RGB888:
        return Format::RGB888;
    case Zid2DPixmap::ZID2D_FORMAT_RGBA8888:
        return Format::RGBA8888;
    case Zid2DPixmap::ZID2D_FORMAT_RGB565:
        return Format::RGB565;
    case Zid2DPixmap::ZID2D_FORMAT_RGBA4444:
        return Format::RGBA4444;
    default:
        throw ZidRuntimeException("Unknown Zid2DPixmap Format: " + std::to_string(format));
    }
}

Pixmap::Format pixmapFormatFromName(std::u16string_view name)
{
    for (size_t i = 0; i < std::size(FORMAT_NAMES); ++i)
    {
        // The match is exact, including case: "RGB565" is found at index 3, "rgb565" is not found.
        if (FORMAT_NAMES[i] == name)
        {
            return static_cast<Pixmap::Format>(i);
        }
    }
    throw ArgumentError(u"Unknown pixmap format: " + std::u16string(name));
}

std::u16string_view toString(Pixmap::Format format) noexcept
{
    // A negative value turns into a huge size_t, so the single comparison below rejects values on
    // both sides of the range.
    const auto index = static_cast<size_t>(static_cast<int32_t>(format));
    return index < std::size(FORMAT_NAMES) ? FORMAT_NAMES[index] : std::u16string_view(u"unknown");
}

Pixmap::Pixmap(const FileHandle& file) : pixmap(decodeFile(file))
{
}

Pixmap::Pixmap(std::span<const uint8_t> encoded, int32_t offset, int32_t length)
    : pixmap(encoded, offset, length, 0)
{
}

Pixmap::Pixmap(int32_t width, int32_t height, Format format)
    : pixmap(width, height, toZid2DPixmapFormat(format))
{
    // Goes through the normal colour path, which leaves the current colour at 0 as well as the
    // pixels.
    setColor(0, 0, 0, 0);
    fill();
}

// The new object takes over the disposed state as it was, so moving from a disposed pixmap gives a
// disposed one. The source is marked disposed, which makes its later drawing calls raise.
Pixmap::Pixmap(Pixmap&& other) noexcept
    : blending(other.blending), pixmap(std::move(other.pixmap)), color(other.color),
      disposed(std::exchange(other.disposed, true))
{
}

Pixmap& Pixmap::operator=(Pixmap&& other) noexcept
{
    // Without this test, self-assignment would move the native pixmap into itself.
    if (this != &other)
    {
        blending = other.blending;
        pixmap = std::move(other.pixmap);
        color = other.color;
        disposed = std::exchange(other.disposed, true);
    }
    return *this;
}

void Pixmap::setColor(const Color& c) noexcept
{
    setColor(c.r, c.g, c.b, c.a);
}

void Pixmap::setColor(float r, float g, float b, float a) noexcept
{
    // Clamping comes before packing: 1.5 is packed as 1 and -0.2 as 0.
    color = Color::rgba8888(clampUnit(r), clampUnit(g), clampUnit(b), clampUnit(a));
}

void Pixmap::checkLive() const
{
    if (disposed)
    {
        throw ZidRuntimeException("Pixmap already disposed");
    }
}

void Pixmap::fill()
{
    checkLive();
    pixmap.clear(color);
}

void Pixmap::drawRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    checkLive();
    pixmap.drawRect(x, y, width, height, color);
}

void Pixmap::fillRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    checkLive();
    pixmap.fillRect(x, y, width, height, color);
}

void Pixmap::drawPixmap(const Pixmap& source, int32_t x, int32_t y)
{
    // The size is read from the source, and the call continues in the overload with a source
    // rectangle, where both pixmaps are checked.
    drawPixmap(source, x, y, 0, 0, source.getWidth(), source.getHeight());
}

void Pixmap::drawPixmap(const Pixmap& source, int32_t x, int32_t y, int32_t srcx, int32_t srcy,
                        int32_t srcWidth, int32_t srcHeight)
{
    checkLive();
    // Both pixmaps are checked before any pixel is touched, so a disposed source leaves the target
    // unchanged.
    source.checkLive();
    // The argument order changes here: this method takes the destination first, the native one
    // takes the source position first. Swapping them would still compile, as all are int32_t.
    pixmap.drawPixmap(source.pixmap, srcx, srcy, x, y, srcWidth, srcHeight);
}

void Pixmap::drawPixmap(const Pixmap& source, int32_t srcx, int32_t srcy, int32_t srcWidth, int32_t srcHeight,
                        int32_t dstx, int32_t dsty, int32_t dstWidth, int32_t dstHeight)
{
    checkLive();
    source.checkLive();
    pixmap.drawPixmap(source.pixmap, srcx, srcy, srcWidth, srcHeight, dstx, dsty, dstWidth, dstHeight);
}

void Pixmap::setBlending(Blending newBlending)
{
    // Checked first, so that a refused call leaves the stored mode as it was.
    checkLive();
    blending = newBlending;
    pixmap.setBlend(newBlending == Blending::None ? 0 : 1);
}

Pixmap::Format Pixmap::getFormat() const
{
    // Asks the native pixmap, so a pixmap created as Intensity reports Alpha. There is no live
    // check here, unlike in the drawing methods.
    return fromZid2DPixmapFormat(pixmap.getFormat());
}

const std::shared_ptr<ByteBuffer>& Pixmap::getPixels() const
{
    checkLive();
    return pixmap.getPixels();
}

void Pixmap::dispose()
{
    if (disposed)
    {
        // The application may be gone during shutdown, and a repeated dispose is then silent.
        if (Zid::app != nullptr)
        {
            Zid::app->error(u"Pixmap", u"Pixmap already disposed!");
        }
        return;
    }
    pixmap.dispose();
    disposed = true;
}

} // namespace zid
