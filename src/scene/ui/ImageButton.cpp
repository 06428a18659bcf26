/*
 * Keeps the picture of a button in step with its state. Each draw asks getImageDrawable() for the
 * picture and hands it to the owned Image before the base draws. The style is held here as its own
 * type and also passed to the base, so both work on the same object.
 */
#include "scene/ui/ImageButton.hpp"

#include "scene/ui/Cell.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TypeName.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"
#include "utils/Scaling.hpp"

namespace zid
{

ImageButton::ImageButton(ButtonStyle* style_)
{
    // What the base's styled constructor does, with this class's setStyle.
    setStyle(style_);
    setSize(getPrefWidth(), getPrefHeight());
    image = newImage();
    add(image.get());
    setStyle(style_);
    setSize(getPrefWidth(), getPrefHeight());
}

ImageButton::ImageButton(Skin& styleSkin, const std::u16string& styleName)
    : ImageButton(&styleSkin.get<ImageButtonStyle>(styleName))
{
}

ImageButton::~ImageButton() = default;

std::unique_ptr<Image> ImageButton::newImage()
{
    return std::make_unique<Image>(nullptr, Scaling::fit, Align::center);
}

void ImageButton::setStyle(ButtonStyle* style_)
{
    // The cast gives null for a null style as well as for one of another type. Both are refused
    // before anything is stored, so the button keeps its former style.
    auto* imageStyle = dynamic_cast<ImageButtonStyle*>(style_);
    if (imageStyle == nullptr)
    {
        throw ArgumentError("style must be an ImageButtonStyle.");
    }
    style = imageStyle;
    Button::setStyle(style_);
    if (image != nullptr)
    {
        updateImage();
    }
}

Drawable* ImageButton::getImageDrawable()
{
    // A disabled button without a disabled picture falls through and is treated like an enabled
    // one; the same goes for the other states whose picture is missing.
    if (isDisabled() && style->imageDisabled != nullptr)
    {
        return style->imageDisabled;
    }
    if (isPressed())
    {
        if (isChecked() && style->imageCheckedDown != nullptr)
        {
            return style->imageCheckedDown;
        }
        if (style->imageDown != nullptr)
        {
            return style->imageDown;
        }
    }
    const bool over = isOver();
    if (over)
    {
        if (isChecked())
        {
            if (style->imageCheckedOver != nullptr)
            {
                return style->imageCheckedOver;
            }
        }
        else if (style->imageOver != nullptr)
        {
            return style->imageOver;
        }
    }
    if (isChecked())
    {
        if (style->imageChecked != nullptr)
        {
            return style->imageChecked;
        }
        // Reached when checked without imageChecked. A checked button under the pointer thus tries
        // imageCheckedOver, imageChecked, imageOver and then imageUp, while an unchecked one goes
        // from imageOver straight to imageUp.
        if (over && style->imageOver != nullptr)
        {
            return style->imageOver;
        }
    }
    return style->imageUp;
}

void ImageButton::updateImage()
{
    // Cheap to repeat: Image::setDrawable returns at once when the picture is the same.
    image->setDrawable(getImageDrawable());
}

void ImageButton::draw(Batch& batch, float parentAlpha)
{
    updateImage();
    Button::draw(batch, parentAlpha);
}

Cell* ImageButton::getImageCell() const
{
    return getCell(image.get());
}

std::u16string ImageButton::typeName() const
{
    return detail::widgetTypeName(typeid(*this), typeid(ImageButton), u"ImageButton");
}

std::u16string ImageButton::toString() const
{
    if (name)
    {
        return *name;
    }
    std::u16string result = typeName();
    result.append(u": ");
    // The image is null until the constructor has made it.
    Drawable* drawable = image != nullptr ? image->getDrawable() : nullptr;
    result.append(drawable != nullptr ? detail::drawableText(*drawable) : u"null");
    return result;
}

} // namespace zid
