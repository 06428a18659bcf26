#pragma once

// A button with one image in a cell of default settings (so the picture keeps its minimum size),
// whose picture follows the button's state. The picture is set again at every draw, which costs no
// layout while the pictures of all states have the same minimum size.
//
// Ownership: the button owns its image; the style and its pictures stay the caller's. The image is
// made by this class's newImage: a subclass's factory is not reached from the constructor. Main
// thread only.

#include "scene/ui/Button.hpp"
#include "scene/ui/Image.hpp"
#include "scene/ui/ImageButtonStyle.hpp"

#include <memory>
#include <string>

namespace zid
{

class Batch;
class Cell;
class Drawable;
class Skin;

class ImageButton : public Button
{
public:
    using ImageButtonStyle = zid::ImageButtonStyle;

    // Throws as setStyle.
    explicit ImageButton(ButtonStyle* style);
    // The skin's ImageButtonStyle of that name.
    ImageButton(Skin& styleSkin, const std::u16string& styleName = u"default");
    ~ImageButton() override;

    // Throws ArgumentError "style must be an ImageButtonStyle." (also for none); picks the picture
    // once the image exists.
    void setStyle(ButtonStyle* style_) override;
    ImageButtonStyle* getStyle() const noexcept { return style; }
    // The picture for the current state, or none.
    virtual Drawable* getImageDrawable();
    virtual void updateImage();
    // The picture first, so that one of another size is laid out in the same frame.
    void draw(Batch& batch, float parentAlpha) override;
    Image* getImage() const noexcept { return image.get(); }
    Cell* getImageCell() const;

    // The name, or the type name, ": " and the text form of the image's drawable.
    std::u16string toString() const override;
    using Button::toString;

protected:
    virtual std::unique_ptr<Image> newImage();
    virtual std::u16string typeName() const;

private:
    ImageButtonStyle* style = nullptr;
    std::unique_ptr<Image> image;
};

} // namespace zid
