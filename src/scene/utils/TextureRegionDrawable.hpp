#pragma once

// A drawable that stretches one texture region over the rectangle. Its minimum size is the
// region's size in pixels; its insets are 0 unless set.
//
// Ownership: the region is shared and normally not owned (the atlas, the skin or the game keeps
// it). Only the region that the constructor from a texture makes is owned, jointly by this
// drawable and its copies, so that it lives as long as any of them refers to it. The texture is
// never owned. Main thread only.

#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/TransformDrawable.hpp"

#include <memory>

namespace zid
{

class Color;
class Texture;
class TextureRegion;

class TextureRegionDrawable : public BaseDrawable, public TransformDrawable
{
public:
    // No region; set one before drawing.
    TextureRegionDrawable() = default;
    // A new region over the whole texture (not owned).
    explicit TextureRegionDrawable(Texture* texture);
    // The region, not owned.
    explicit TextureRegionDrawable(TextureRegion* region);
    // The sizes and name of `drawable`, then the same shared region.
    TextureRegionDrawable(const TextureRegionDrawable& drawable);
    TextureRegionDrawable& operator=(const TextureRegionDrawable&) = delete;
    ~TextureRegionDrawable() override = default;

    // Stretches the region over the rectangle with the batch colour.
    void draw(Batch& batch, float x, float y, float width, float height) override;
    // The batch's transformed region draw with the same arguments.
    void draw(Batch& batch, float x, float y, float originX, float originY, float width, float height,
              float scaleX, float scaleY, float rotation) override;

    // Stores the region; a present one sets the minimum size to its pixel size. Insets stay.
    virtual void setRegion(TextureRegion* region_);
    virtual TextureRegion* getRegion() const { return region; }

    // A new sprite drawable showing the region tinted by `tint`, with this drawable's minimum
    // size and insets and no name. The caller owns it.
    virtual std::unique_ptr<Drawable> tint(const Color& tint) const;

private:
    TextureRegion* region = nullptr;
    // Set only when `region` was made by the constructor from a texture.
    std::shared_ptr<TextureRegion> ownedRegion;
};

} // namespace zid
