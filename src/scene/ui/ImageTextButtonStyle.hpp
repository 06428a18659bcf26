#pragma once

// ImageTextButton::ImageTextButtonStyle, a record without a widget in this engine. The skin file
// fills it, so it lives in a header of its own; a widget would name it as its nested type.
// Registered as "zid.scene.ui.ImageTextButton$ImageTextButtonStyle".
//
// A copy duplicates the text button style's colours and shares the pictures. Main thread only.

#include "scene/ui/TextButtonStyle.hpp"

namespace zid
{

class ImageTextButtonStyle : public TextButtonStyle
{
public:
    ImageTextButtonStyle() = default;
    ImageTextButtonStyle(const ImageTextButtonStyle&) = default;
    ImageTextButtonStyle& operator=(const ImageTextButtonStyle&) = default;
    ImageTextButtonStyle(ImageTextButtonStyle&&) noexcept = default;
    ImageTextButtonStyle& operator=(ImageTextButtonStyle&&) noexcept = default;
    ~ImageTextButtonStyle() override = default;

    Drawable* imageUp = nullptr;
    Drawable* imageDown = nullptr;
    Drawable* imageOver = nullptr;
    Drawable* imageDisabled = nullptr;
    Drawable* imageChecked = nullptr;
    Drawable* imageCheckedDown = nullptr;
    Drawable* imageCheckedOver = nullptr;
};

} // namespace zid
