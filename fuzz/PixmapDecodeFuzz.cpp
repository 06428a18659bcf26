// Feeds arbitrary bytes to the image decoder through Pixmap: only the decoder's I/O error may
// escape; a decoded pixmap has a format of 1 to 4 channels and exactly width * height * bytes per
// pixel bytes, and drawing it scaled and unscaled into a small pixmap stays inside both.

#include "graphics/Pixmap.hpp"
#include "utils/Errors.hpp"
#include "utils/NativeOps.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace
{

void check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool bound = (zid::NativeOps::bindStatic(), true);
    (void)bound;
    if (size > 1 << 20)
    {
        return 0;
    }
    try
    {
        zid::Pixmap p(std::span<const uint8_t>(data, size), 0, static_cast<int32_t>(size));
        const zid::Pixmap::Format format = p.getFormat();
        check(format == zid::Pixmap::Format::Alpha || format == zid::Pixmap::Format::LuminanceAlpha ||
              format == zid::Pixmap::Format::RGB888 || format == zid::Pixmap::Format::RGBA8888);
        const int64_t bpp = zid::Zid2DPixmap::bytesPerPixel(zid::toZid2DPixmapFormat(format));
        check(p.getWidth() > 0 && p.getHeight() > 0);
        check(p.getPixels()->capacity() == static_cast<int64_t>(p.getWidth()) * p.getHeight() * bpp);
        zid::Pixmap small(7, 5, zid::Pixmap::Format::RGB565);
        small.drawPixmap(p, -1, -2);
        small.drawPixmap(p, 0, 0, p.getWidth() + 3, p.getHeight() + 1, -2, 1, 9, 4);
        p.dispose();
    }
    catch (const zid::IoError&)
    {
    }
    return 0;
}
