/*
 * Draws a sprite by writing the requested placement into the sprite itself and then asking it to
 * draw. Both draw forms go through drawPlaced, and the constructors that take a sprite end in the
 * raw-pointer setSprite, which also sets the minimum size. Drawing uses the raw pointer; the
 * shared pointer only keeps an owned sprite alive.
 */
#include "scene/utils/SpriteDrawable.hpp"

#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/Sprite.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "utils/Errors.hpp"

namespace zid
{

SpriteDrawable::SpriteDrawable(Sprite* sprite_)
{
    setSprite(sprite_);
}

SpriteDrawable::SpriteDrawable(std::shared_ptr<Sprite> sprite_)
{
    setSprite(std::move(sprite_));
}

SpriteDrawable::SpriteDrawable(const SpriteDrawable& drawable)
    : Drawable(), BaseDrawable(drawable), TransformDrawable(), sprite(drawable.sprite),
      ownedSprite(drawable.ownedSprite)
{
    // The sprite's present size replaces the sizes copied by the base; without a sprite the copied
    // ones stand.
    if (sprite != nullptr)
    {
        setMinWidth(sprite->getWidth());
        setMinHeight(sprite->getHeight());
    }
}

void SpriteDrawable::draw(Batch& batch, float x, float y, float width, float height)
{
    drawPlaced(batch, false, x, y, 0.0f, 0.0f, width, height, 1.0f, 1.0f, 0.0f);
}

void SpriteDrawable::draw(Batch& batch, float x, float y, float originX, float originY, float width,
                          float height, float scaleX, float scaleY, float rotation)
{
    drawPlaced(batch, true, x, y, originX, originY, width, height, scaleX, scaleY, rotation);
}

// The sprite's colour is multiplied by the batch colour for this one draw and restored from its
// packed form afterwards (so it reads back to the precision of the packed colour). Its placement
// is left as drawn.
void SpriteDrawable::drawPlaced(Batch& batch, bool transformed, float x, float y, float originX,
                                float originY, float width, float height, float scaleX, float scaleY,
                                float rotation)
{
    if (sprite == nullptr)
    {
        return;
    }
    Color& spriteColor = sprite->getColor();
    // Read before setColor stores the multiplied colour, or the restore below would keep the tint.
    const float oldColor = sprite->getPackedColor();
    sprite->setColor(spriteColor.mul(batch.getColor()));
    if (transformed)
    {
        sprite->setOrigin(originX, originY);
    }
    sprite->setRotation(rotation);
    sprite->setScale(scaleX, scaleY);
    sprite->setBounds(x, y, width, height);
    sprite->draw(batch);
    sprite->setPackedColor(oldColor);
}

void SpriteDrawable::setSprite(Sprite* sprite_)
{
    if (sprite_ == nullptr)
    {
        throw ArgumentError("sprite cannot be null.");
    }
    sprite = sprite_;
    // Lets go of an earlier owned sprite, but not when the shared overload has just stored this
    // same one.
    if (ownedSprite.get() != sprite_)
    {
        ownedSprite.reset();
    }
    setMinWidth(sprite_->getWidth());
    setMinHeight(sprite_->getHeight());
}

void SpriteDrawable::setSprite(std::shared_ptr<Sprite> sprite_)
{
    // Taken before the move empties the argument; a null throws while the old sprite is still in
    // place.
    Sprite* raw = sprite_.get();
    if (raw == nullptr)
    {
        throw ArgumentError("sprite cannot be null.");
    }
    ownedSprite = std::move(sprite_);
    setSprite(raw);
}

std::unique_ptr<SpriteDrawable> SpriteDrawable::tint(const Color& tint) const
{
    std::shared_ptr<Sprite> copy;
    // Tested first because copying as a plain Sprite would slice off the atlas part. A null sprite
    // gives null here and reaches the last branch.
    if (const auto* atlasSprite = dynamic_cast<const TextureAtlas::AtlasSprite*>(sprite))
    {
        copy = std::make_shared<TextureAtlas::AtlasSprite>(*atlasSprite);
    }
    else if (sprite != nullptr)
    {
        copy = std::make_shared<Sprite>(*sprite);
    }
    else
    {
        copy = std::make_shared<Sprite>();
    }
    copy->setColor(tint);
    // Must precede building the drawable, whose constructor reads its minimum size from the
    // sprite.
    copy->setSize(getMinWidth(), getMinHeight());
    auto drawable = std::make_unique<SpriteDrawable>(std::move(copy));
    drawable->setLeftWidth(getLeftWidth());
    drawable->setRightWidth(getRightWidth());
    drawable->setTopHeight(getTopHeight());
    drawable->setBottomHeight(getBottomHeight());
    return drawable;
}

} // namespace zid
