#pragma once

// Touchpad::TouchpadStyle, a record without a widget in this engine: skin files may define it, so
// it lives in a header of its own and a widget would name it as its nested type. Registered as
// "zid.scene.ui.Touchpad$TouchpadStyle". The drawables are shared, never owned. Main thread only.

namespace zid
{

class Drawable;

class TouchpadStyle
{
public:
    TouchpadStyle() = default;
    TouchpadStyle(Drawable* background_, Drawable* knob_) : background(background_), knob(knob_) {}
    virtual ~TouchpadStyle() = default;

    Drawable* background = nullptr;
    Drawable* knob = nullptr;
};

} // namespace zid
