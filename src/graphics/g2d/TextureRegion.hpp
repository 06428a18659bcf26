#pragma once

// A rectangle of a texture, named by four normalised texture coordinates, with its size in
// texels. u runs from 0 at the texture's left edge to 1 at its right edge; v from 0 at the top row
// of the image to 1 at the bottom row. (u, v) is the first corner and (u2, v2) the opposite one; in
// an unflipped region u < u2 and v < v2, so (u, v) is the top-left texel corner. The order of the
// coordinates is the flip: u > u2 mirrors left to right, v > v2 top to bottom. Coordinates may lie
// outside 0..1; the texture's wrap mode then decides what is drawn.
//
// Pixel rectangles count from the texture's top-left texel, x to the right and y downwards.
//
// A region is a small mutable value owned by whoever made it. It refers to its texture but never
// owns it. Every change of the coordinates ends in the virtual coordinate form of setRegion, and
// every flip in the virtual flip, so subclasses (sprites, atlas regions) see each change.
// Main thread only; nothing allocates.

#include <cstdint>

namespace zid
{

class Texture;

class TextureRegion
{
public:
    // No texture, all coordinates 0, size 0 x 0; set the region before drawing it.
    TextureRegion() noexcept = default;
    // The whole texture. Throws ArgumentError "texture cannot be null." when texture
    // is null.
    explicit TextureRegion(Texture* texture);
    // The pixel rectangle (0, 0, width, height) of the texture, which must be present.
    TextureRegion(Texture* texture, int32_t width, int32_t height);
    // The pixel rectangle (x, y, width, height) of the texture, which must be present.
    TextureRegion(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
    // A pixel rectangle relative to another region's first corner, in the same texture.
    TextureRegion(const TextureRegion& region, int32_t x, int32_t y, int32_t width, int32_t height);
    TextureRegion(const TextureRegion&) = default;
    TextureRegion& operator=(const TextureRegion&) = default;
    virtual ~TextureRegion() = default;

    // The whole of `texture`, which becomes the region's texture. Must be present.
    void setRegion(Texture* texture);
    // A pixel rectangle of the current texture: coordinates are products with the texture's
    // reciprocal size, and the size is |width| x |height| exactly. Negative sizes mirror; nothing
    // is clipped to the texture. Requires a texture.
    void setRegion(int32_t x, int32_t y, int32_t width, int32_t height);
    // Sets the coordinates and derives the size by rounding |u2 - u| x width and |v2 - v| x
    // height (half rounds up). A region of exactly 1 x 1 texels has its coordinates moved a
    // quarter texel inwards (in the unflipped sense). Requires a texture.
    virtual void setRegion(float u, float v, float u2, float v2);
    // Takes the other region's texture and coordinates (the size is recomputed by rounding).
    void setRegion(const TextureRegion& region);
    // Takes the other region's texture, then the pixel rectangle offset by (x, y) from the other
    // region's first corner.
    void setRegion(const TextureRegion& region, int32_t x, int32_t y, int32_t width, int32_t height);

    Texture* getTexture() const noexcept { return texture; }
    void setTexture(Texture* texture_) noexcept { texture = texture_; }

    float getU() const noexcept { return u; }
    float getV() const noexcept { return v; }
    float getU2() const noexcept { return u2; }
    float getV2() const noexcept { return v2; }
    // u x texture width and v x texture height, rounded: the texel of the first corner.
    int32_t getRegionX() const;
    int32_t getRegionY() const;
    int32_t getRegionWidth() const noexcept { return regionWidth; }
    int32_t getRegionHeight() const noexcept { return regionHeight; }

    // Exchanges u and u2 when x, v and v2 when y; the size is unchanged.
    virtual void flip(bool x, bool y);

    // Nearest integer, an exact half upwards; NaN gives 0 and values beyond the int range clamp.
    static int32_t roundToInt(float value) noexcept;

protected:
    Texture* texture = nullptr;
    float u = 0.0f;
    float v = 0.0f;
    float u2 = 0.0f;
    float v2 = 0.0f;
    int32_t regionWidth = 0;
    int32_t regionHeight = 0;
};

} // namespace zid
