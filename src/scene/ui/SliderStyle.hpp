#pragma once

// Slider::SliderStyle. A skin file fills slider styles before any slider exists, so the record
// lives in a header of its own instead of Slider.hpp, and Slider names it as its nested type.
// Registered as "zid.scene.ui.Slider$SliderStyle".
//
// The drawables are shared, never owned. Main thread only.

#include "scene/ui/ProgressBarStyle.hpp"

namespace zid
{

class SliderStyle : public ProgressBarStyle
{
public:
    SliderStyle() = default;
    SliderStyle(Drawable* background_, Drawable* knob_) : ProgressBarStyle(background_, knob_) {}
    SliderStyle(const SliderStyle&) = default;
    SliderStyle& operator=(const SliderStyle&) = default;
    ~SliderStyle() override = default;

    Drawable* backgroundOver = nullptr;
    Drawable* backgroundDown = nullptr;
    Drawable* knobOver = nullptr;
    Drawable* knobDown = nullptr;
    Drawable* knobBeforeOver = nullptr;
    Drawable* knobBeforeDown = nullptr;
    Drawable* knobAfterOver = nullptr;
    Drawable* knobAfterDown = nullptr;
};

} // namespace zid
