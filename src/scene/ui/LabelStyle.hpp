#pragma once

// Label::LabelStyle. A skin file fills label styles before any label widget exists, so the record
// lives in a header of its own instead of Label.hpp, and Label names it as its nested type
// (`using LabelStyle = zid::LabelStyle;`). Its registered full name is the nested one,
// "zid.scene.ui.Label$LabelStyle".
//
// The font, the colour and the background are not owned (a skin or the game keeps them), except a
// colour that the copy constructor duplicates, which belongs to the copy. Main thread only.

#include "graphics/Color.hpp"
#include "scene/ui/StyleParts.hpp"

namespace zid
{

class BitmapFont;
class Drawable;

class LabelStyle
{
    // First, so that it exists before the fields that point into it are initialised.
    StyleParts own;

public:
    LabelStyle() = default;
    // Keeps both by reference: the colour object itself, not a copy.
    LabelStyle(BitmapFont* font_, Color* fontColor_) : font(font_), fontColor(fontColor_) {}
    // Shares the font and the background; a present colour is duplicated.
    LabelStyle(const LabelStyle& style)
        : font(style.font), fontColor(own.copyOf(style.fontColor)), background(style.background)
    {
    }
    LabelStyle& operator=(const LabelStyle& style)
    {
        if (this != &style)
        {
            *this = LabelStyle(style);
        }
        return *this;
    }
    LabelStyle(LabelStyle&&) noexcept = default;
    LabelStyle& operator=(LabelStyle&&) noexcept = default;
    virtual ~LabelStyle() = default;

    BitmapFont* font = nullptr;
    // Multiplied into the label's colour; none leaves the label's colour alone.
    Color* fontColor = nullptr;
    Drawable* background = nullptr;
};

} // namespace zid
