#pragma once

// Converts rectangles in logical window coordinates into back-buffer pixels for glViewport and
// glScissor, so that drawing fills the whole back buffer when the framebuffer is larger than the
// window's logical size (high-density displays).
//
// The conversion applies when `mode` is Logical and the logical size differs from the back-buffer
// size in width or height; then x and widths scale by backBufferWidth / logicalWidth and y and
// heights by backBufferHeight / logicalHeight, each as (value x back-buffer size, multiplied in
// wrapping 32-bit ints) / logical size in float, truncated toward zero and saturated to the int
// range (NaN gives 0). Equal sizes, 0 x 0 included, pass values unchanged.
//
// The window sizes come from the current graphics service (Zid::graphics: getWidth and getHeight
// for the logical size, getBackBufferWidth and getBackBufferHeight for the framebuffer), and GL
// calls go through Zid::gl; the forms taking BackBufferSizes and a GL20 do the same with explicit
// inputs. Main thread only; `mode` is class-wide and unguarded.

#include "graphics/glutils/HdpiMode.hpp"

#include <cstdint>

namespace zid
{

class GL20;

class HdpiUtils
{
public:
    HdpiUtils() = delete;

    // The logical window size and the framebuffer size in pixels.
    struct BackBufferSizes
    {
        int32_t logicalWidth = 0;
        int32_t logicalHeight = 0;
        int32_t backBufferWidth = 0;
        int32_t backBufferHeight = 0;
    };

    static inline HdpiMode mode = HdpiMode::Logical;

    // glViewport (resp. glScissor) of `gl` with the rectangle converted when needed.
    static void glViewport(GL20& gl, const BackBufferSizes& sizes, int32_t x, int32_t y, int32_t width,
                           int32_t height);
    static void glScissor(GL20& gl, const BackBufferSizes& sizes, int32_t x, int32_t y, int32_t width,
                          int32_t height);

    // glViewport (resp. glScissor) through Zid::gl with the sizes of Zid::graphics. Throws
    // StateError when either is not set.
    static void glViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    static void glScissor(int32_t x, int32_t y, int32_t width, int32_t height);
    // The conversions with the sizes of Zid::graphics.
    static int32_t toBackBufferX(int32_t x);
    static int32_t toBackBufferY(int32_t y);
    // The sizes of Zid::graphics. Throws StateError when it is not set.
    static BackBufferSizes currentSizes();

    // The conversions themselves, applied whatever the mode.
    static int32_t toBackBufferX(const BackBufferSizes& sizes, int32_t x) noexcept;
    static int32_t toBackBufferY(const BackBufferSizes& sizes, int32_t y) noexcept;

    // Whether glViewport and glScissor convert with these sizes.
    static bool converts(const BackBufferSizes& sizes) noexcept;
};

} // namespace zid
