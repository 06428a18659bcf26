#include "scene/utils/TextureRegionDrawable.hpp"

#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/Sprite.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/utils/SpriteDrawable.hpp"

namespace zid
{

TextureRegionDrawable::TextureRegionDrawable(Texture* texture)
{
    auto made = std::make_shared<TextureRegion>(texture);
    ownedRegion = made;
    setRegion(made.get());
}

TextureRegionDrawable::TextureRegionDrawable(TextureRegion* region_)
{
    setRegion(region_);
}

TextureRegionDrawable::TextureRegionDrawable(const TextureRegionDrawable& drawable)
    : Drawable(), BaseDrawable(drawable), TransformDrawable(), ownedRegion(drawable.ownedRegion)
{
    setRegion(drawable.getRegion());
}

// Without a region there is nothing to show: both draws then do nothing rather than read through
// a missing region.
void TextureRegionDrawable::draw(Batch& batch, float x, float y, float width, float height)
{
    if (region != nullptr)
    {
        batch.draw(*region, x, y, width, height);
    }
}

void TextureRegionDrawable::draw(Batch& batch, float x, float y, float originX, float originY, float width,
                                 float height, float scaleX, float scaleY, float rotation)
{
    if (region != nullptr)
    {
        batch.draw(*region, x, y, originX, originY, width, height, scaleX, scaleY, rotation);
    }
}

void TextureRegionDrawable::setRegion(TextureRegion* region_)
{
    region = region_;
    if (ownedRegion != nullptr && ownedRegion.get() != region_)
    {
        ownedRegion.reset();
    }
    if (region_ != nullptr)
    {
        setMinWidth(static_cast<float>(region_->getRegionWidth()));
        setMinHeight(static_cast<float>(region_->getRegionHeight()));
    }
}

std::unique_ptr<Drawable> TextureRegionDrawable::tint(const Color& tint) const
{
    // An atlas region becomes an atlas sprite, which keeps the offsets of the whitespace stripped
    // when the atlas was packed. Without a region the copy is a sprite without a texture, which
    // refuses to draw.
    std::shared_ptr<Sprite> sprite;
    if (const auto* atlasRegion = dynamic_cast<const TextureAtlas::AtlasRegion*>(region))
    {
        sprite = std::make_shared<TextureAtlas::AtlasSprite>(*atlasRegion);
    }
    else if (region != nullptr)
    {
        sprite = std::make_shared<Sprite>(*region);
    }
    else
    {
        sprite = std::make_shared<Sprite>();
    }
    sprite->setColor(tint);
    sprite->setSize(getMinWidth(), getMinHeight());
    auto drawable = std::make_unique<SpriteDrawable>(std::move(sprite));
    drawable->setLeftWidth(getLeftWidth());
    drawable->setRightWidth(getRightWidth());
    drawable->setTopHeight(getTopHeight());
    drawable->setBottomHeight(getBottomHeight());
    return drawable;
}

} // namespace zid
