#pragma once

// CheckBox::CheckBoxStyle, a record without a widget in this engine. The skin file fills it, so it
// lives in a header of its own; a widget would name it as its nested type. Registered as
// "zid.scene.ui.CheckBox$CheckBoxStyle".
//
// A copy duplicates the text button style's colours and shares the box pictures. Main thread only.

#include "scene/ui/TextButtonStyle.hpp"

namespace zid
{

class CheckBoxStyle : public TextButtonStyle
{
public:
    CheckBoxStyle() = default;
    CheckBoxStyle(const CheckBoxStyle&) = default;
    CheckBoxStyle& operator=(const CheckBoxStyle&) = default;
    CheckBoxStyle(CheckBoxStyle&&) noexcept = default;
    CheckBoxStyle& operator=(CheckBoxStyle&&) noexcept = default;
    ~CheckBoxStyle() override = default;

    Drawable* checkboxOn = nullptr;
    Drawable* checkboxOff = nullptr;
    Drawable* checkboxOnOver = nullptr;
    Drawable* checkboxOver = nullptr;
    Drawable* checkboxOnDisabled = nullptr;
    Drawable* checkboxOffDisabled = nullptr;
};

} // namespace zid
