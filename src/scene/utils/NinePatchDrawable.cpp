/*
 * Forwards both draw forms to the current patch and mirrors that patch's measurements into the
 * base drawable's sizes. The raw pointer is the one used for drawing; the shared pointer only
 * keeps a tinted patch alive.
 */
#include "scene/utils/NinePatchDrawable.hpp"

#include "graphics/Color.hpp"
#include "graphics/g2d/NinePatch.hpp"

namespace zid
{

NinePatchDrawable::NinePatchDrawable(NinePatch* patch_)
{
    setPatch(patch_);
}

// Copying both pointers keeps a tinted patch alive for as long as one of the copies holds it.
NinePatchDrawable::NinePatchDrawable(const NinePatchDrawable& drawable)
    : Drawable(), BaseDrawable(drawable), TransformDrawable(), patch(drawable.patch),
      ownedPatch(drawable.ownedPatch)
{
}

void NinePatchDrawable::draw(Batch& batch, float x, float y, float width, float height)
{
    if (patch != nullptr)
    {
        patch->draw(batch, x, y, width, height);
    }
}

void NinePatchDrawable::draw(Batch& batch, float x, float y, float originX, float originY, float width,
                             float height, float scaleX, float scaleY, float rotation)
{
    if (patch != nullptr)
    {
        patch->draw(batch, x, y, originX, originY, width, height, scaleX, scaleY, rotation);
    }
}

void NinePatchDrawable::setPatch(NinePatch* patch_)
{
    patch = patch_;
    // Setting the owned patch again must not release it; a different patch or null gives up this
    // drawable's share.
    if (ownedPatch.get() != patch_)
    {
        ownedPatch.reset();
    }
    // Null leaves the previous sizes in place.
    if (patch_ != nullptr)
    {
        setMinWidth(patch_->getTotalWidth());
        setMinHeight(patch_->getTotalHeight());
        setTopHeight(patch_->getPadTop());
        setRightWidth(patch_->getPadRight());
        setBottomHeight(patch_->getPadBottom());
        setLeftWidth(patch_->getPadLeft());
    }
}

std::unique_ptr<NinePatchDrawable> NinePatchDrawable::tint(const Color& tint) const
{
    auto drawable = std::make_unique<NinePatchDrawable>(*this);
    if (patch != nullptr)
    {
        // Stored directly, not through setPatch, so the copied sizes are kept.
        drawable->ownedPatch = std::make_shared<NinePatch>(*patch, tint);
        drawable->patch = drawable->ownedPatch.get();
    }
    return drawable;
}

} // namespace zid
