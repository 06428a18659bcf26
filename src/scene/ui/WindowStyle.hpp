#pragma once

// Window::WindowStyle. A skin file fills window styles before any window exists, so the record
// lives in a header of its own instead of Window.hpp, and Window names it as its nested type.
// Registered as "zid.scene.ui.Window$WindowStyle".
//
// The title colour starts as a white colour of the style's own; a skin file may point it at one of
// the skin's colours instead. Fonts and drawables are shared. Main thread only.

#include "graphics/Color.hpp"
#include "scene/ui/StyleParts.hpp"

namespace zid
{

class BitmapFont;
class Drawable;

class WindowStyle
{
    // First, so that it exists before the fields that point into it are initialised.
    StyleParts own;

public:
    WindowStyle() = default;
    // The colour's components go into the style's own colour.
    WindowStyle(BitmapFont* titleFont_, const Color& titleFontColor_, Drawable* background_)
        : background(background_), titleFont(titleFont_), titleFontColor(own.make(titleFontColor_))
    {
    }
    // The title colour is duplicated when the source has one, else white.
    WindowStyle(const WindowStyle& style)
        : background(style.background), titleFont(style.titleFont),
          titleFontColor(own.make(style.titleFontColor != nullptr ? *style.titleFontColor : Color::WHITE)),
          stageBackground(style.stageBackground)
    {
    }
    WindowStyle& operator=(const WindowStyle& style)
    {
        if (this != &style)
        {
            *this = WindowStyle(style);
        }
        return *this;
    }
    WindowStyle(WindowStyle&&) noexcept = default;
    WindowStyle& operator=(WindowStyle&&) noexcept = default;
    virtual ~WindowStyle() = default;

    // Its insets are the window's pads; the top one is the title band.
    Drawable* background = nullptr;
    BitmapFont* titleFont = nullptr;
    Color* titleFontColor = own.make(Color::WHITE);
    // Drawn over the whole stage before the window.
    Drawable* stageBackground = nullptr;
};

} // namespace zid
