#pragma once

// TextButton::TextButtonStyle. A skin file fills these styles before any text button exists, so
// the record lives in a header of its own instead of TextButton.hpp, and TextButton names it as
// its nested type. Registered as "zid.scene.ui.TextButton$TextButtonStyle".
//
// Font and drawables are shared; the colours a copy duplicates belong to the copy, so changing a
// copy's colours never changes the style it came from. Main thread only.

#include "graphics/Color.hpp"
#include "scene/ui/ButtonStyle.hpp"
#include "scene/ui/StyleParts.hpp"

namespace zid
{

class BitmapFont;

class TextButtonStyle : public ButtonStyle
{
    // First, so that it exists before the fields that point into it are initialised.
    StyleParts own;

public:
    TextButtonStyle() = default;
    TextButtonStyle(Drawable* up_, Drawable* down_, Drawable* checked_, BitmapFont* font_)
        : ButtonStyle(up_, down_, checked_), font(font_)
    {
    }
    TextButtonStyle(const TextButtonStyle& style)
        : ButtonStyle(style), font(style.font), fontColor(own.copyOf(style.fontColor)),
          downFontColor(own.copyOf(style.downFontColor)), overFontColor(own.copyOf(style.overFontColor)),
          focusedFontColor(own.copyOf(style.focusedFontColor)),
          disabledFontColor(own.copyOf(style.disabledFontColor)),
          checkedFontColor(own.copyOf(style.checkedFontColor)),
          checkedDownFontColor(own.copyOf(style.checkedDownFontColor)),
          checkedOverFontColor(own.copyOf(style.checkedOverFontColor)),
          checkedFocusedFontColor(own.copyOf(style.checkedFocusedFontColor))
    {
    }
    TextButtonStyle& operator=(const TextButtonStyle& style)
    {
        if (this != &style)
        {
            *this = TextButtonStyle(style);
        }
        return *this;
    }
    TextButtonStyle(TextButtonStyle&&) noexcept = default;
    TextButtonStyle& operator=(TextButtonStyle&&) noexcept = default;
    ~TextButtonStyle() override = default;

    BitmapFont* font = nullptr;
    Color* fontColor = nullptr;
    Color* downFontColor = nullptr;
    Color* overFontColor = nullptr;
    Color* focusedFontColor = nullptr;
    Color* disabledFontColor = nullptr;
    Color* checkedFontColor = nullptr;
    Color* checkedDownFontColor = nullptr;
    Color* checkedOverFontColor = nullptr;
    Color* checkedFocusedFontColor = nullptr;
};

} // namespace zid
