/*
 * Uploads a pixmap as level 0 and fills the smaller levels, either by letting GL generate them or
 * by halving the image on the CPU. In the CPU path each level is drawn from the one before it, so
 * at most two temporary pixmaps are alive at a time.
 */
#include "graphics/glutils/MipMapGenerator.hpp"

#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/glutils/GLCapabilities.hpp"

#include <optional>
#include <utility>

namespace zid
{

// Shared by all callers; false forces the CPU path even where GL could generate the levels.
bool MipMapGenerator::useHWMipMap = true;

namespace
{
void uploadLevel(int32_t target, int32_t level, const Pixmap& pixmap)
{
    Zid::gl->glTexImage2D(target, level, pixmap.getGLInternalFormat(), pixmap.getWidth(), pixmap.getHeight(),
                          0, pixmap.getGLFormat(), pixmap.getGLType(), pixmap.getPixels().get());
}

bool hardwareGeneration()
{
    GLCapabilities& capabilities = GLCapabilities::current();
    return capabilities.supportsExtension(u"GL_ARB_framebuffer_object") ||
           capabilities.supportsExtension(u"GL_EXT_framebuffer_object") || Zid::gl30 != nullptr;
}
} // namespace

void MipMapGenerator::generateMipMap(int32_t target, Pixmap& pixmap, int32_t, int32_t)
{
    if (useHWMipMap && hardwareGeneration())
    {
        uploadLevel(target, 0, pixmap);
        Zid::gl20->glGenerateMipmap(target);
        return;
    }

    uploadLevel(target, 0, pixmap);
    int32_t width = pixmap.getWidth() / 2;
    int32_t height = pixmap.getHeight() / 2;
    int32_t level = 1;
    // The previous level when it is a temporary one; the caller's pixmap is never disposed here.
    std::optional<Pixmap> previous;
    // An 8 x 8 pixmap yields 4 x 4, 2 x 2 and 1 x 1 as levels 1 to 3, then the halved size is 0
    // and the loop ends.
    while (width > 0 && height > 0)
    {
        const Pixmap& source = previous ? *previous : pixmap;
        Pixmap next(width, height, pixmap.getFormat());
        // The scaled pixels must replace the new pixmap's contents, alpha included, not be blended
        // over them.
        next.setBlending(Pixmap::Blending::None);
        next.drawPixmap(source, 0, 0, source.getWidth(), source.getHeight(), 0, 0, width, height);
        // Freed only now, because source refers to it while next is being drawn.
        if (previous)
        {
            previous->dispose();
        }
        previous = std::move(next);
        uploadLevel(target, level, *previous);
        width = previous->getWidth() / 2;
        height = previous->getHeight() / 2;
        ++level;
    }
    // The last temporary level is still held here; it is empty if the loop never ran, as for a 1 x
    // 1 pixmap.
    if (previous)
    {
        previous->dispose();
    }
}

} // namespace zid
