#pragma once

// Fills a rectangle with copies of one texture region laid side by side at their natural size
// times `scale`, instead of stretching it. Whole tiles start from the aligned edges (`align`,
// Align bits; bottom-left by default); where the rectangle does not hold a whole number of tiles,
// the strips left at the other edges show the matching part of the region, cut in texture
// coordinates, so the pattern runs on undistorted. `color` tints every tile.
//
// The minimum size is the region's size in pixels, not multiplied by the scale. Only the plain
// draw is supported: the transformed draw throws.
//
// Degenerate input draws nothing: a rectangle, region or scale of zero, negative or non-finite
// size would otherwise ask for an unbounded number of tiles. A region whose texture is a single
// texel is drawn as one stretched quad, which shows the same pixels as its tiles.
//
// Ownership as for TextureRegionDrawable (the region is shared). Main thread only; drawing
// allocates nothing.

#include "graphics/Color.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "utils/Align.hpp"

#include <cstdint>
#include <memory>

namespace zid
{

class TiledDrawable : public TextureRegionDrawable
{
public:
    // No region; white, scale 1, bottom-left.
    TiledDrawable() = default;
    // The region (not owned); white, scale 1, bottom-left.
    explicit TiledDrawable(TextureRegion* region);
    // The name, insets and region of `drawable`; the minimum size becomes the region's size.
    // White, scale 1 and bottom-left whatever the source's tint, scale and alignment.
    explicit TiledDrawable(const TextureRegionDrawable& drawable);
    TiledDrawable(const TiledDrawable& drawable);
    ~TiledDrawable() override = default;

    // Tiles the region over the rectangle with the batch colour times `color`; the batch colour
    // is restored afterwards.
    void draw(Batch& batch, float x, float y, float width, float height) override;
    // Not supported: throws UnsupportedOperationError and draws nothing.
    void draw(Batch& batch, float x, float y, float originX, float originY, float width, float height,
              float scaleX, float scaleY, float rotation) override;

    // Tiles `region` over the rectangle with the batch's colour, as a drawable with that scale and
    // alignment does. Draws nothing for degenerate input (see above); a single-texel texture is
    // one stretched quad.
    static void draw(Batch& batch, const TextureRegion& region, float x, float y, float width, float height,
                     float scale, int32_t align);
    // The tiling itself, quad by quad, also for a single-texel texture; the input must not be
    // degenerate. Queues at most (n + 2) x (m + 2) quads for n x m whole tiles.
    static void drawTiles(Batch& batch, const TextureRegion& region, float x, float y, float width,
                          float height, float scale, int32_t align);

    // The tint object itself: changing it changes later draws.
    virtual Color& getColor() { return color; }
    virtual void setScale(float scale_) { scale = scale_; }
    virtual float getScale() const { return scale; }
    virtual int32_t getAlign() const { return align; }
    virtual void setAlign(int32_t align_) { align = align_; }

    // A new tiled drawable (copy construction from this one: region, name, minimum size) with
    // `tint` as its colour and this drawable's insets; scale 1, bottom-left. The caller owns it.
    std::unique_ptr<Drawable> tint(const Color& tint) const override;

private:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float scale = 1.0f;
    int32_t align = Align::bottomLeft;
};

} // namespace zid
