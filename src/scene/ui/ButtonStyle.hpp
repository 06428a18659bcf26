#pragma once

// Button::ButtonStyle. A skin file fills button styles before any button widget exists, so the
// record lives in a header of its own instead of Button.hpp, and Button names it as its nested type
// (`using ButtonStyle = zid::ButtonStyle;`). Registered as "zid.scene.ui.Button$ButtonStyle".
//
// The drawables are not owned (a skin or the game keeps them); copies share them. The text and
// image button styles extend this record. Main thread only.

namespace zid
{

class Drawable;

class ButtonStyle
{
public:
    ButtonStyle() = default;
    ButtonStyle(Drawable* up_, Drawable* down_, Drawable* checked_) : up(up_), down(down_), checked(checked_)
    {
    }
    ButtonStyle(const ButtonStyle&) = default;
    ButtonStyle& operator=(const ButtonStyle&) = default;
    ButtonStyle(ButtonStyle&&) noexcept = default;
    ButtonStyle& operator=(ButtonStyle&&) noexcept = default;
    // Polymorphic so that a button can tell a text or image button style from a plain one.
    virtual ~ButtonStyle() = default;

    Drawable* up = nullptr;
    Drawable* down = nullptr;
    Drawable* over = nullptr;
    Drawable* focused = nullptr;
    Drawable* disabled = nullptr;
    Drawable* checked = nullptr;
    Drawable* checkedOver = nullptr;
    Drawable* checkedDown = nullptr;
    Drawable* checkedFocused = nullptr;
    float pressedOffsetX = 0.0f;
    float pressedOffsetY = 0.0f;
    float unpressedOffsetX = 0.0f;
    float unpressedOffsetY = 0.0f;
    float checkedOffsetX = 0.0f;
    float checkedOffsetY = 0.0f;
};

} // namespace zid
