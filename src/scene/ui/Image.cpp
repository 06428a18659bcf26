/*
 * Sizes, places and draws one drawable inside a widget. The constructors that take a drawable,
 * with or without ownership, end in one that sets the drawable and takes its minimum size as the
 * widget's size. layout() turns that size, the scaling rule and the alignment into a picture
 * rectangle relative to the widget, and draw() validates first so that it never uses a stale one.
 */
#include "scene/ui/Image.hpp"

#include "graphics/g2d/Batch.hpp"
#include "math/Vector2.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TypeName.hpp"
#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/NinePatchDrawable.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "scene/utils/TransformDrawable.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"
#include "utils/Scaling.hpp"

#include <cmath>
#include <utility>

namespace zid
{

namespace
{

// Cut toward zero (2.7 → 2, −2.5 → −2); layout values are far inside the float's integer range.
float whole(float v)
{
    return std::trunc(v);
}

} // namespace

namespace detail
{

std::u16string drawableText(const Drawable& drawable)
{
    // A BaseDrawable answers for itself; for others typeid on the reference gives the run-time
    // type, not Drawable.
    if (const auto* base = dynamic_cast<const BaseDrawable*>(&drawable))
    {
        return base->toString();
    }
    return simpleClassName(typeid(drawable));
}

} // namespace detail

Image::Image() : Image(static_cast<Drawable*>(nullptr))
{
}

// The raw pointer is read before the move, so the target constructor can measure the drawable
// while the parameter still owns it. ownedDrawable is not touched again: setting another drawable
// later keeps this one alive until the image goes.
Image::Image(std::unique_ptr<Drawable> owned) : Image(owned.get(), Scaling::stretch, Align::center)
{
    ownedDrawable = std::move(owned);
}

Image::Image(NinePatch* patch) : Image(std::unique_ptr<Drawable>(std::make_unique<NinePatchDrawable>(patch)))
{
}

Image::Image(TextureRegion* region)
    : Image(std::unique_ptr<Drawable>(std::make_unique<TextureRegionDrawable>(region)))
{
}

Image::Image(Texture* texture)
    : Image(std::unique_ptr<Drawable>(std::make_unique<TextureRegionDrawable>(texture)))
{
}

Image::Image(Skin& skin, const std::u16string& drawableName) : Image(&skin.getDrawable(drawableName))
{
}

Image::Image(Drawable* drawable_) : Image(drawable_, Scaling::stretch, Align::center)
{
}

Image::Image(Drawable* drawable_, const Scaling& scaling_) : Image(drawable_, scaling_, Align::center)
{
}

Image::Image(Drawable* drawable_, const Scaling& scaling_, int32_t align_)
    : scaling(&scaling_), align(Align::center)
{
    // Runs while drawable is still null, so the preferred size it compares with is 0 by 0.
    setDrawable(drawable_);
    align = align_;
    setSize(getPrefWidth(), getPrefHeight());
}

Image::~Image() = default;

void Image::layout()
{
    // The rectangle of the previous layout stays as it was; draw() doesn't use it without a
    // drawable.
    if (drawable == nullptr)
    {
        return;
    }
    // apply() answers in a shared vector: copy it at once.
    const Vector2& size = scaling->apply(drawable->getMinWidth(), drawable->getMinHeight(), width, height);
    imageWidth = size.x;
    imageHeight = size.y;

    if (Align::isLeft(align))
    {
        imageX = 0.0f;
    }
    else if (Align::isRight(align))
    {
        imageX = whole(width - imageWidth);
    }
    else
    {
        // A width of 101 with a picture of 50 gives 25.5, cut to 25. A picture wider than the
        // widget gets a negative offset: 50 and 55 give -2.5, cut to -2.
        imageX = whole(width / 2.0f - imageWidth / 2.0f);
    }

    if (Align::isTop(align))
    {
        imageY = whole(height - imageHeight);
    }
    else if (Align::isBottom(align))
    {
        imageY = 0.0f;
    }
    else
    {
        imageY = whole(height / 2.0f - imageHeight / 2.0f);
    }
}

void Image::draw(Batch& batch, float parentAlpha)
{
    validate();
    // Set before the null check, so the batch colour changes even when nothing is drawn.
    batch.setColor(color.r, color.g, color.b, color.a * parentAlpha);
    if (drawable == nullptr)
    {
        return;
    }
    if (scaleX != 1.0f || scaleY != 1.0f || rotation != 0.0f)
    {
        if (auto* transform = dynamic_cast<TransformDrawable*>(drawable))
        {
            // The origin is given relative to the picture's corner, not the widget's. With originX
            // 50 and imageX 10 it passes 40, and x + 10 + 40 is again the widget's own pivot at x
            // + 50.
            transform->draw(batch, x + imageX, y + imageY, originX - imageX, originY - imageY, imageWidth,
                            imageHeight, scaleX, scaleY, rotation);
            return;
        }
    }
    // Also reached by a scaled or rotated image whose drawable is no TransformDrawable: the size
    // is multiplied from the picture's corner, and origin and rotation play no part.
    drawable->draw(batch, x + imageX, y + imageY, imageWidth * scaleX, imageHeight * scaleY);
}

void Image::setDrawable(Drawable* drawable_)
{
    if (drawable_ == drawable)
    {
        return;
    }
    if (drawable_ != nullptr)
    {
        // The preferred size still comes from the old drawable here, so the assignment has to stay
        // below this comparison. With equal sizes the last picture rectangle still fits the new
        // drawable.
        if (getPrefWidth() != drawable_->getMinWidth() || getPrefHeight() != drawable_->getMinHeight())
        {
            invalidateHierarchy();
        }
    }
    else
    {
        invalidateHierarchy();
    }
    drawable = drawable_;
}

void Image::setDrawable(Skin& skin, const std::u16string& drawableName)
{
    setDrawable(&skin.getDrawable(drawableName));
}

void Image::setScaling(const Scaling* scaling_)
{
    if (scaling_ == nullptr)
    {
        throw ArgumentError("scaling cannot be null.");
    }
    scaling = scaling_;
    // The preferred size doesn't depend on the scaling rule, so the parents need no new layout.
    invalidate();
}

void Image::setAlign(int32_t align_)
{
    align = align_;
    invalidate();
}

float Image::getPrefWidth()
{
    return drawable != nullptr ? drawable->getMinWidth() : 0.0f;
}

float Image::getPrefHeight()
{
    return drawable != nullptr ? drawable->getMinHeight() : 0.0f;
}

std::u16string Image::typeName() const
{
    return detail::widgetTypeName(typeid(*this), typeid(Image), u"Image");
}

std::u16string Image::toString() const
{
    if (name)
    {
        return *name;
    }
    std::u16string result = typeName();
    result.append(u": ");
    if (drawable != nullptr)
    {
        result.append(detail::drawableText(*drawable));
    }
    else
    {
        result.append(u"null");
    }
    return result;
}

} // namespace zid
