#pragma once

// A drawable that draws a sprite, with the sprite's own colour multiplied by the batch colour.
// Its minimum size is the sprite's size; its insets are 0 unless set.
//
// Drawing places the sprite: its position, size, origin, rotation and scale keep the values of the
// last draw (its colour is restored), so the sprite must not be shared with code that relies on
// its own placement.
//
// Ownership: the sprite is shared. One handed in as a plain pointer is not owned; one handed in as
// a shared pointer (the tinted copies make theirs so) is owned jointly with the drawable's copies.
// Main thread only.

#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/TransformDrawable.hpp"

#include <memory>

namespace zid
{

class Color;
class Sprite;

class SpriteDrawable : public BaseDrawable, public TransformDrawable
{
public:
    // No sprite; set one before drawing.
    SpriteDrawable() = default;
    // The sprite, not owned. Throws ArgumentError "sprite cannot be null." when absent.
    explicit SpriteDrawable(Sprite* sprite);
    // The sprite, owned jointly. Throws ArgumentError "sprite cannot be null." when absent.
    explicit SpriteDrawable(std::shared_ptr<Sprite> sprite);
    // The sizes and name of `drawable`, then the same shared sprite.
    SpriteDrawable(const SpriteDrawable& drawable);
    SpriteDrawable& operator=(const SpriteDrawable&) = delete;
    ~SpriteDrawable() override = default;

    // The sprite at (x, y, width, height), unrotated and unscaled. Does nothing without a sprite.
    void draw(Batch& batch, float x, float y, float width, float height) override;
    // The sprite at (x, y, width, height) with the origin, scale and rotation. Does nothing
    // without a sprite.
    void draw(Batch& batch, float x, float y, float originX, float originY, float width, float height,
              float scaleX, float scaleY, float rotation) override;

    // Stores the sprite (not owned) and takes its size as the minimum size. Throws
    // ArgumentError "sprite cannot be null." when absent; nothing changes then.
    virtual void setSprite(Sprite* sprite_);
    // The same for a jointly owned sprite.
    virtual void setSprite(std::shared_ptr<Sprite> sprite_);
    virtual Sprite* getSprite() const { return sprite; }

    // A new sprite drawable over a copy of the sprite coloured `tint`, sized to this drawable's
    // minimum size, with its insets and no name. The caller owns it.
    virtual std::unique_ptr<SpriteDrawable> tint(const Color& tint) const;

private:
    void drawPlaced(Batch& batch, bool transformed, float x, float y, float originX, float originY,
                    float width, float height, float scaleX, float scaleY, float rotation);

    Sprite* sprite = nullptr;
    std::shared_ptr<Sprite> ownedSprite;
};

} // namespace zid
