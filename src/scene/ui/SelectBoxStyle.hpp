#pragma once

// SelectBox::SelectBoxStyle. A skin file fills select box styles before any select box exists, so
// the record lives in a header of its own instead of SelectBox.hpp, and SelectBox names it as its
// nested type. Registered as "zid.scene.ui.SelectBox$SelectBoxStyle".
//
// The text colour starts as a white colour of the style's own. A copy duplicates every colour and
// both nested styles (they belong to the copy) and shares the font and the drawables. Main thread
// only.

#include "graphics/Color.hpp"
#include "scene/ui/ListStyle.hpp"
#include "scene/ui/ScrollPaneStyle.hpp"
#include "scene/ui/StyleParts.hpp"

namespace zid
{

class BitmapFont;
class Drawable;

class SelectBoxStyle
{
    // First, so that it exists before the fields that point into it are initialised.
    StyleParts own;

public:
    SelectBoxStyle() = default;
    // The colour's components go into the style's own colour; the nested styles are shared.
    SelectBoxStyle(BitmapFont* font_, const Color& fontColor_, Drawable* background_,
                   ScrollPaneStyle* scrollStyle_, ListStyle* listStyle_)
        : font(font_), fontColor(own.make(fontColor_)), background(background_), scrollStyle(scrollStyle_),
          listStyle(listStyle_)
    {
    }
    SelectBoxStyle(const SelectBoxStyle& style)
        : font(style.font), fontColor(own.make(style.fontColor != nullptr ? *style.fontColor : Color::WHITE)),
          overFontColor(own.copyOf(style.overFontColor)),
          disabledFontColor(own.copyOf(style.disabledFontColor)), background(style.background),
          scrollStyle(own.copyOf(style.scrollStyle)), listStyle(own.copyOf(style.listStyle)),
          backgroundOver(style.backgroundOver), backgroundOpen(style.backgroundOpen),
          backgroundDisabled(style.backgroundDisabled)
    {
    }
    SelectBoxStyle& operator=(const SelectBoxStyle& style)
    {
        if (this != &style)
        {
            *this = SelectBoxStyle(style);
        }
        return *this;
    }
    SelectBoxStyle(SelectBoxStyle&&) noexcept = default;
    SelectBoxStyle& operator=(SelectBoxStyle&&) noexcept = default;
    virtual ~SelectBoxStyle() = default;

    BitmapFont* font = nullptr;
    Color* fontColor = own.make(Color::WHITE);
    Color* overFontColor = nullptr;
    Color* disabledFontColor = nullptr;
    Drawable* background = nullptr;
    // The drop-down's style.
    ScrollPaneStyle* scrollStyle = nullptr;
    // The drop-down list's style; its selection drawable must be present.
    ListStyle* listStyle = nullptr;
    Drawable* backgroundOver = nullptr;
    Drawable* backgroundOpen = nullptr;
    Drawable* backgroundDisabled = nullptr;
};

} // namespace zid
