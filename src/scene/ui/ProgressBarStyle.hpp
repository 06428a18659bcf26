#pragma once

// ProgressBar::ProgressBarStyle. A skin file fills these styles before any progress bar exists, so
// the record lives in a header of its own instead of ProgressBar.hpp, and ProgressBar names it as
// its nested type. Registered as "zid.scene.ui.ProgressBar$ProgressBarStyle".
//
// The drawables are shared, never owned. The slider style extends this record. Main thread only.

namespace zid
{

class Drawable;

class ProgressBarStyle
{
public:
    ProgressBarStyle() = default;
    ProgressBarStyle(Drawable* background_, Drawable* knob_) : background(background_), knob(knob_) {}
    ProgressBarStyle(const ProgressBarStyle&) = default;
    ProgressBarStyle& operator=(const ProgressBarStyle&) = default;
    // Polymorphic so that a slider can tell its own style from a plain one.
    virtual ~ProgressBarStyle() = default;

    Drawable* background = nullptr;
    Drawable* disabledBackground = nullptr;
    // Its minimum width (horizontal) or height (vertical) is the knob's extent in every state.
    Drawable* knob = nullptr;
    Drawable* disabledKnob = nullptr;
    Drawable* knobBefore = nullptr;
    Drawable* disabledKnobBefore = nullptr;
    Drawable* knobAfter = nullptr;
    Drawable* disabledKnobAfter = nullptr;
};

} // namespace zid
