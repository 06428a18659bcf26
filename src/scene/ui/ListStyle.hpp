#pragma once

// List::ListStyle. A skin file fills list styles before any list widget exists, so the record
// lives in a header of its own instead of List.hpp, and List names it as its nested type.
// Registered as "zid.scene.ui.List$ListStyle".
//
// The two text colours start as white colours of the style's own (a skin file may point them at
// the skin's colours); the font and the drawables are shared. Main thread only.

#include "graphics/Color.hpp"
#include "scene/ui/StyleParts.hpp"

namespace zid
{

class BitmapFont;
class Drawable;

class ListStyle
{
    // First, so that it exists before the fields that point into it are initialised.
    StyleParts own;

public:
    ListStyle() = default;
    // The colours' components go into the style's own colours.
    ListStyle(BitmapFont* font_, const Color& fontColorSelected_, const Color& fontColorUnselected_,
              Drawable* selection_)
        : font(font_), fontColorSelected(own.make(fontColorSelected_)),
          fontColorUnselected(own.make(fontColorUnselected_)), selection(selection_)
    {
    }
    ListStyle(const ListStyle& style)
        : font(style.font), fontColorSelected(own.make(valueOr(style.fontColorSelected))),
          fontColorUnselected(own.make(valueOr(style.fontColorUnselected))), selection(style.selection),
          down(style.down), over(style.over), background(style.background)
    {
    }
    ListStyle& operator=(const ListStyle& style)
    {
        if (this != &style)
        {
            *this = ListStyle(style);
        }
        return *this;
    }
    ListStyle(ListStyle&&) noexcept = default;
    ListStyle& operator=(ListStyle&&) noexcept = default;
    virtual ~ListStyle() = default;

    BitmapFont* font = nullptr;
    Color* fontColorSelected = own.make(Color::WHITE);
    Color* fontColorUnselected = own.make(Color::WHITE);
    // Highlight of the selected rows; its insets pad every row.
    Drawable* selection = nullptr;
    Drawable* down = nullptr;
    Drawable* over = nullptr;
    Drawable* background = nullptr;

private:
    static const Color& valueOr(const Color* color) { return color != nullptr ? *color : Color::WHITE; }
};

} // namespace zid
