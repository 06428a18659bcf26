#pragma once

// The graphics service of the current window, reached through Zid::graphics, and the
// platform-neutral display records. Implemented by the desktop backend; belongs to the main
// thread. The records are plain values, fixed at construction.

#include "utils/Text.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace zid
{

class Graphics
{
public:
    // A video mode of a monitor.
    class DisplayMode
    {
    public:
        const int32_t width;
        const int32_t height;
        const int32_t refreshRate;
        const int32_t bitsPerPixel;

        constexpr DisplayMode(int32_t width_, int32_t height_, int32_t refreshRate_,
                              int32_t bitsPerPixel_) noexcept
            : width(width_), height(height_), refreshRate(refreshRate_), bitsPerPixel(bitsPerPixel_)
        {
        }

        // "1920x1080, bpp: 24, hz: 60".
        std::u16string toString() const
        {
            return fromLatin1(std::to_string(width) + "x" + std::to_string(height) + ", bpp: " +
                              std::to_string(bitsPerPixel) + ", hz: " + std::to_string(refreshRate));
        }
    };

    // A monitor: its position on the virtual desktop and its name.
    class Monitor
    {
    public:
        const int32_t virtualX;
        const int32_t virtualY;
        const std::u16string name;

        Monitor(int32_t virtualX_, int32_t virtualY_, std::u16string name_)
            : virtualX(virtualX_), virtualY(virtualY_), name(std::move(name_))
        {
        }
    };

    // The format of a window's framebuffer.
    class BufferFormat
    {
    public:
        const int32_t r;
        const int32_t g;
        const int32_t b;
        const int32_t a;
        const int32_t depth;
        const int32_t stencil;
        const int32_t samples;
        const bool coverageSampling;

        constexpr BufferFormat(int32_t r_, int32_t g_, int32_t b_, int32_t a_, int32_t depth_,
                               int32_t stencil_, int32_t samples_, bool coverageSampling_) noexcept
            : r(r_), g(g_), b(b_), a(a_), depth(depth_), stencil(stencil_), samples(samples_),
              coverageSampling(coverageSampling_)
        {
        }

        // "r: 8, g: 8, b: 8, a: 8, depth: 16, stencil: 0, num samples: 0, coverage sampling: false".
        std::u16string toString() const
        {
            return fromLatin1("r: " + std::to_string(r) + ", g: " + std::to_string(g) +
                              ", b: " + std::to_string(b) + ", a: " + std::to_string(a) +
                              ", depth: " + std::to_string(depth) + ", stencil: " + std::to_string(stencil) +
                              ", num samples: " + std::to_string(samples) +
                              ", coverage sampling: " + (coverageSampling ? "true" : "false"));
        }
    };

    virtual ~Graphics() = default;

    // The height of the window, in the units of the viewport rectangles that cameras map through
    // (back-buffer pixels or logical window units, as the window is configured). Never fails.
    virtual int32_t getHeight() const = 0;
    // The width in the same units as getHeight.
    virtual int32_t getWidth() const = 0;
    // The framebuffer size in pixels.
    virtual int32_t getBackBufferWidth() const = 0;
    virtual int32_t getBackBufferHeight() const = 0;
    // Seconds between the last two frames; 0 where no frame clock runs.
    virtual float getDeltaTime() const { return 0.0f; }
    // Asks for a frame even when continuous rendering is off; nothing where no window renders.
    virtual void requestRendering() {}
};

} // namespace zid
