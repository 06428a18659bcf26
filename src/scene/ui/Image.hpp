#pragma once

// A widget that draws one drawable in its rectangle, sized by a Scaling rule and placed by an
// alignment, and asks its layout for exactly the drawable's minimum size (its minimum size is 0,
// so a layout may squeeze it to nothing). The picture rectangle is worked out at layout, on whole
// offsets cut toward zero; drawing allocates nothing.
//
// Ownership: the drawable is shared, except the one the region, patch and texture constructors
// make, which the image owns. The scaling rule is one of the class-wide constants. Main thread
// only.

#include "scene/ui/Widget.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace zid
{

class Batch;
class Drawable;
class NinePatch;
class Scaling;
class Skin;
class Texture;
class TextureRegion;

class Image : public Widget
{
public:
    // No drawable, stretch, centred.
    Image();
    // A drawable of the patch, region or whole texture, owned by the image.
    explicit Image(NinePatch* patch);
    explicit Image(TextureRegion* region);
    explicit Image(Texture* texture);
    // The skin's drawable of that name; the skin's error when there is none.
    Image(Skin& skin, const std::u16string& drawableName);
    explicit Image(Drawable* drawable);
    Image(Drawable* drawable, const Scaling& scaling);
    // Sized to the drawable's minimum size (0 by 0 without one).
    Image(Drawable* drawable, const Scaling& scaling, int32_t align);
    ~Image() override;

    void layout() override;
    void draw(Batch& batch, float parentAlpha) override;

    // Invalidates the hierarchy only when the preferred size changes or the drawable goes away:
    // a picture of equal minimum size costs no layout. The same drawable does nothing.
    void setDrawable(Drawable* drawable_);
    void setDrawable(Skin& skin, const std::u16string& drawableName);
    Drawable* getDrawable() const noexcept { return drawable; }
    // Invalidate this widget only. Throws ArgumentError "scaling cannot be null.".
    void setScaling(const Scaling* scaling_);
    void setAlign(int32_t align_);
    int32_t getAlign() const noexcept { return align; }

    float getMinWidth() override { return 0.0f; }
    float getMinHeight() override { return 0.0f; }
    float getPrefWidth() override;
    float getPrefHeight() override;

    // The picture rectangle of the last layout, relative to the image.
    float getImageX() const noexcept { return imageX; }
    float getImageY() const noexcept { return imageY; }
    float getImageWidth() const noexcept { return imageWidth; }
    float getImageHeight() const noexcept { return imageHeight; }

    // The name, or the type name, ": " and the drawable's text form ("null" without one).
    std::u16string toString() const override;

protected:
    virtual std::u16string typeName() const;

private:
    Image(std::unique_ptr<Drawable> owned);

    const Scaling* scaling;
    int32_t align;
    float imageX = 0.0f;
    float imageY = 0.0f;
    float imageWidth = 0.0f;
    float imageHeight = 0.0f;
    Drawable* drawable = nullptr;
    std::unique_ptr<Drawable> ownedDrawable;
};

namespace detail
{

// A drawable's text form: its name, or its type name when it has none.
std::u16string drawableText(const Drawable& drawable);

} // namespace detail

} // namespace zid
