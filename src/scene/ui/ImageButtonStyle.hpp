#pragma once

// ImageButton::ImageButtonStyle. A skin file fills these styles before any image button exists, so
// the record lives in a header of its own instead of ImageButton.hpp, and ImageButton names it as
// its nested type. Registered as "zid.scene.ui.ImageButton$ImageButtonStyle".
//
// The pictures are shared, never owned or duplicated. Main thread only.

#include "scene/ui/ButtonStyle.hpp"

namespace zid
{

class ImageButtonStyle : public ButtonStyle
{
public:
    ImageButtonStyle() = default;
    ImageButtonStyle(const ImageButtonStyle&) = default;
    ImageButtonStyle& operator=(const ImageButtonStyle&) = default;
    ImageButtonStyle(ImageButtonStyle&&) noexcept = default;
    ImageButtonStyle& operator=(ImageButtonStyle&&) noexcept = default;
    ~ImageButtonStyle() override = default;

    Drawable* imageUp = nullptr;
    Drawable* imageDown = nullptr;
    Drawable* imageOver = nullptr;
    Drawable* imageDisabled = nullptr;
    Drawable* imageChecked = nullptr;
    Drawable* imageCheckedDown = nullptr;
    Drawable* imageCheckedOver = nullptr;
};

} // namespace zid
