/*
 * Scales rectangles from logical window units to back-buffer pixels before handing them to GL. The
 * short forms fetch the window sizes and the GL object from Zid and pass them to the explicit
 * forms, where converts() decides between scaling and passing the values through. Sizes are
 * fetched on every call, so a resized window or a changed mode takes effect at the next call.
 */
#include "graphics/glutils/HdpiUtils.hpp"

#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/GL20.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

namespace zid
{

namespace
{

// Multiplying before dividing keeps the fraction until the final truncation: 101 with a back
// buffer of 1500 and a logical size of 1000 gives 151500 / 1000 = 151.5, so 151. A product beyond
// the int range wraps, and may turn negative, before the division.
int32_t scale(int32_t value, int32_t backBufferSize, int32_t logicalSize) noexcept
{
    // Division by a logical size of 0 gives an infinity (saturated) or NaN (0), never a fault.
    return toInt(static_cast<float>(wrapMul(value, backBufferSize)) / static_cast<float>(logicalSize));
}

} // namespace

bool HdpiUtils::converts(const BackBufferSizes& sizes) noexcept
{
    // A difference on one axis is enough to convert both; the equal axis then has a factor of 1.
    return mode == HdpiMode::Logical &&
           (sizes.logicalWidth != sizes.backBufferWidth || sizes.logicalHeight != sizes.backBufferHeight);
}

int32_t HdpiUtils::toBackBufferX(const BackBufferSizes& sizes, int32_t x) noexcept
{
    return scale(x, sizes.backBufferWidth, sizes.logicalWidth);
}

int32_t HdpiUtils::toBackBufferY(const BackBufferSizes& sizes, int32_t y) noexcept
{
    return scale(y, sizes.backBufferHeight, sizes.logicalHeight);
}

void HdpiUtils::glViewport(GL20& gl, const BackBufferSizes& sizes, int32_t x, int32_t y, int32_t width,
                           int32_t height)
{
    if (converts(sizes))
    {
        // Widths use the horizontal factor and heights the vertical one, as the two may differ.
        // Position and size are each truncated on their own.
        gl.glViewport(toBackBufferX(sizes, x), toBackBufferY(sizes, y), toBackBufferX(sizes, width),
                      toBackBufferY(sizes, height));
    }
    else
    {
        gl.glViewport(x, y, width, height);
    }
}

void HdpiUtils::glScissor(GL20& gl, const BackBufferSizes& sizes, int32_t x, int32_t y, int32_t width,
                          int32_t height)
{
    if (converts(sizes))
    {
        gl.glScissor(toBackBufferX(sizes, x), toBackBufferY(sizes, y), toBackBufferX(sizes, width),
                     toBackBufferY(sizes, height));
    }
    else
    {
        gl.glScissor(x, y, width, height);
    }
}

HdpiUtils::BackBufferSizes HdpiUtils::currentSizes()
{
    const Graphics* graphics = Zid::graphics;
    if (graphics == nullptr)
    {
        throw StateError("Zid::graphics is not set");
    }
    return {graphics->getWidth(), graphics->getHeight(), graphics->getBackBufferWidth(),
            graphics->getBackBufferHeight()};
}

namespace
{

GL20& currentGL()
{
    if (Zid::gl == nullptr)
    {
        throw StateError("Zid::gl is not set");
    }
    return *Zid::gl;
}

} // namespace

void HdpiUtils::glViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The sizes are read before the GL object, so when neither is set the error names
    // Zid::graphics.
    const BackBufferSizes sizes = currentSizes();
    glViewport(currentGL(), sizes, x, y, width, height);
}

void HdpiUtils::glScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const BackBufferSizes sizes = currentSizes();
    glScissor(currentGL(), sizes, x, y, width, height);
}

int32_t HdpiUtils::toBackBufferX(int32_t x)
{
    // The mode is not consulted here, so the value is scaled even when mode is Pixels.
    return toBackBufferX(currentSizes(), x);
}

int32_t HdpiUtils::toBackBufferY(int32_t y)
{
    return toBackBufferY(currentSizes(), y);
}

} // namespace zid
