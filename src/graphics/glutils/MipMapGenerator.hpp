#pragma once

// Fills the mip levels of the texture bound to a target from a pixmap: by the GL
// (glGenerateMipmap) when the context has framebuffer objects or GL 3.0 entry points, else on
// the CPU by halving the image level by level with the pixmap's bilinear copy. Main thread only.

#include <cstdint>

namespace zid
{

class Pixmap;

class MipMapGenerator
{
public:
    MipMapGenerator() = delete;

    // Hardware generation is allowed from start; nothing clears it.
    static bool useHWMipMap;

    // Uploads level 0 and every mip level of the texture bound to `target`. The GL path applies
    // when GLCapabilities reports "GL_ARB_framebuffer_object" or "GL_EXT_framebuffer_object", or
    // Zid::gl30 is set. The CPU path uploads level 0, then levels of half the previous size
    // (integer division) while both halves stay above 0; every temporary level is disposed, the
    // caller's pixmap never is. textureWidth and textureHeight are not used on the desktop.
    static void generateMipMap(int32_t target, Pixmap& pixmap, int32_t textureWidth, int32_t textureHeight);
};

} // namespace zid
