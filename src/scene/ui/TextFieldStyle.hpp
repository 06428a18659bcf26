#pragma once

// TextField::TextFieldStyle. A skin file fills text field styles before any text field exists, so
// the record lives in a header of its own instead of TextField.hpp, and TextField names it as its
// nested type. Registered as "zid.scene.ui.TextField$TextFieldStyle".
//
// Fonts and drawables are shared; each present colour a copy duplicates belongs to the copy (an
// absent one stays absent). Main thread only.

#include "graphics/Color.hpp"
#include "scene/ui/StyleParts.hpp"

namespace zid
{

class BitmapFont;
class Drawable;

class TextFieldStyle
{
    // First, so that it exists before the fields that point into it are initialised.
    StyleParts own;

public:
    TextFieldStyle() = default;
    TextFieldStyle(BitmapFont* font_, Color* fontColor_, Drawable* cursor_, Drawable* selection_,
                   Drawable* background_)
        : font(font_), fontColor(fontColor_), background(background_), cursor(cursor_), selection(selection_)
    {
    }
    TextFieldStyle(const TextFieldStyle& style)
        : font(style.font), fontColor(own.copyOf(style.fontColor)),
          focusedFontColor(own.copyOf(style.focusedFontColor)),
          disabledFontColor(own.copyOf(style.disabledFontColor)), background(style.background),
          focusedBackground(style.focusedBackground), disabledBackground(style.disabledBackground),
          cursor(style.cursor), selection(style.selection), messageFont(style.messageFont),
          messageFontColor(own.copyOf(style.messageFontColor))
    {
    }
    TextFieldStyle& operator=(const TextFieldStyle& style)
    {
        if (this != &style)
        {
            *this = TextFieldStyle(style);
        }
        return *this;
    }
    TextFieldStyle(TextFieldStyle&&) noexcept = default;
    TextFieldStyle& operator=(TextFieldStyle&&) noexcept = default;
    virtual ~TextFieldStyle() = default;

    BitmapFont* font = nullptr;
    Color* fontColor = nullptr;
    Color* focusedFontColor = nullptr;
    Color* disabledFontColor = nullptr;
    Drawable* background = nullptr;
    Drawable* focusedBackground = nullptr;
    Drawable* disabledBackground = nullptr;
    Drawable* cursor = nullptr;
    Drawable* selection = nullptr;
    // The text font when none.
    BitmapFont* messageFont = nullptr;
    // Grey 0.7 when none.
    Color* messageFontColor = nullptr;
};

} // namespace zid
