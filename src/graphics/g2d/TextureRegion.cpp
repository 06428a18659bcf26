/*
 * Turns pixel rectangles and other regions into normalised texture coordinates plus a texel size.
 * The pixel and copying forms of setRegion funnel into the form that takes four floats, which is
 * where the coordinates are stored and a rounded size is worked out. The conversions read the
 * texture's width and height, so the texture pointer has to be set before them. getRegionX and
 * getRegionY go the other way, from coordinates back to texels.
 */
#include "graphics/g2d/TextureRegion.hpp"

#include "graphics/Texture.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zid
{

namespace
{

// |value| for a size; the most negative int, whose magnitude has no int, gives the largest int.
int32_t magnitude(int32_t value) noexcept
{
    if (value == std::numeric_limits<int32_t>::min())
    {
        return std::numeric_limits<int32_t>::max();
    }
    return value < 0 ? -value : value;
}

} // namespace

TextureRegion::TextureRegion(Texture* texture_)
{
    if (texture_ == nullptr)
    {
        throw ArgumentError(u"texture cannot be null.");
    }
    texture = texture_;
    setRegion(0, 0, texture_->getWidth(), texture_->getHeight());
}

TextureRegion::TextureRegion(Texture* texture_, int32_t width, int32_t height) : texture(texture_)
{
    setRegion(0, 0, width, height);
}

TextureRegion::TextureRegion(Texture* texture_, int32_t x, int32_t y, int32_t width, int32_t height)
    : texture(texture_)
{
    setRegion(x, y, width, height);
}

TextureRegion::TextureRegion(const TextureRegion& region, int32_t x, int32_t y, int32_t width, int32_t height)
{
    setRegion(region, x, y, width, height);
}

void TextureRegion::setRegion(Texture* texture_)
{
    texture = texture_;
    setRegion(0, 0, texture_->getWidth(), texture_->getHeight());
}

void TextureRegion::setRegion(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Products with the reciprocals, not quotients: the two can differ in the last bit.
    const float invTexWidth = 1.0f / static_cast<float>(texture->getWidth());
    const float invTexHeight = 1.0f / static_cast<float>(texture->getHeight());
    // The far corner may come before the near one. With a texture 64 wide, x = 10 and width = -4
    // give u = 10/64 and u2 = 6/64, a mirrored region.
    setRegion(static_cast<float>(x) * invTexWidth, static_cast<float>(y) * invTexHeight,
              static_cast<float>(wrapAdd(x, width)) * invTexWidth,
              static_cast<float>(wrapAdd(y, height)) * invTexHeight);
    // Must follow the call above, which stores a size rounded from the float coordinates; the
    // exact pixel size replaces it.
    regionWidth = magnitude(width);
    regionHeight = magnitude(height);
}

void TextureRegion::setRegion(float u_, float v_, float u2_, float v2_)
{
    const int32_t texWidth = texture->getWidth();
    const int32_t texHeight = texture->getHeight();
    regionWidth = roundToInt(std::fabs(u2_ - u_) * static_cast<float>(texWidth));
    regionHeight = roundToInt(std::fabs(v2_ - v_) * static_cast<float>(texHeight));
    // A single texel is sampled at its centre whatever the filter: without the inset, linear
    // filtering at the quad's edges would blend in the neighbouring texels.
    if (regionWidth == 1 && regionHeight == 1)
    {
        // For texel 3 of a texture 16 wide, u moves from 0.1875 to 0.203125 and u2 from 0.25 to
        // 0.234375.
        const float adjustX = 0.25f / static_cast<float>(texWidth);
        u_ += adjustX;
        u2_ -= adjustX;
        const float adjustY = 0.25f / static_cast<float>(texHeight);
        v_ += adjustY;
        v2_ -= adjustY;
    }
    u = u_;
    v = v_;
    u2 = u2_;
    v2 = v2_;
}

void TextureRegion::setRegion(const TextureRegion& region)
{
    // Assigned first because the coordinate form multiplies by this texture's size.
    texture = region.texture;
    setRegion(region.u, region.v, region.u2, region.v2);
}

void TextureRegion::setRegion(const TextureRegion& region, int32_t x, int32_t y, int32_t width,
                              int32_t height)
{
    texture = region.texture;
    setRegion(wrapAdd(region.getRegionX(), x), wrapAdd(region.getRegionY(), y), width, height);
}

int32_t TextureRegion::getRegionX() const
{
    return roundToInt(u * static_cast<float>(texture->getWidth()));
}

int32_t TextureRegion::getRegionY() const
{
    return roundToInt(v * static_cast<float>(texture->getHeight()));
}

void TextureRegion::flip(bool x, bool y)
{
    if (x)
    {
        const float temp = u;
        u = u2;
        u2 = temp;
    }
    if (y)
    {
        const float temp = v;
        v = v2;
        v2 = temp;
    }
}

int32_t TextureRegion::roundToInt(float value) noexcept
{
    // floor(value + 0.5) in float would round 0.49999997 up; the fraction test does not.
    const float whole = std::floor(value);
    // floor makes the fraction non-negative for negative input too: -2.5 has whole -3 and fraction
    // 0.5, so it gives -2.
    const float rounded = value - whole >= 0.5f ? whole + 1.0f : whole;
    return toInt(rounded);
}

} // namespace zid
