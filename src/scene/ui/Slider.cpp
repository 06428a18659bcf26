/*
 * Turns pointer input into slider values and picks the drawable for each part by state. The
 * listener's touch methods feed local coordinates to calculatePositionAndValue(), which converts,
 * snaps and hands the result to setValue(). draggingPointer and mouseOver, written by the
 * listener, are the shared state that pick() reads, so they decide both the look and which
 * background insets the geometry uses.
 */
#include "scene/ui/Slider.hpp"

#include "math/Interpolation.hpp"
#include "scene/InputEvent.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/Drawable.hpp"
#include "scene/utils/UIUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zid
{

Slider::Slider(float min_, float max_, float stepSize_, bool vertical_, const SliderStyle* style_)
    : ProgressBar(min_, max_, stepSize_, vertical_, style_), sliderStyle(style_),
      visualInterpolationInverse(&Interpolation::linear)
{
    addListener(&dragListener);
}

Slider::Slider(float min_, float max_, float stepSize_, bool vertical_, Skin& skin)
    : Slider(min_, max_, stepSize_, vertical_, skin, orientedStyleName(vertical_))
{
}

Slider::Slider(float min_, float max_, float stepSize_, bool vertical_, Skin& skin,
               const std::u16string& styleName)
    : Slider(min_, max_, stepSize_, vertical_, &skin.get<SliderStyle>(styleName))
{
}

// The stage drops the touch focuses of a destroyed actor without calling their listeners.
Slider::~Slider() = default;

// Both checks come before the assignment, so a rejected style leaves the current one in place.
void Slider::setStyle(const ProgressBarStyle* style_)
{
    if (style_ == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    const auto* slider = dynamic_cast<const SliderStyle*>(style_);
    if (slider == nullptr)
    {
        throw ArgumentError("style must be a SliderStyle.");
    }
    sliderStyle = slider;
    ProgressBar::setStyle(style_);
}

void Slider::setSnapToValues(float threshold_, std::optional<std::vector<float>> values)
{
    if (values && values->empty())
    {
        throw ArgumentError("values cannot be empty.");
    }
    snapValues = std::move(values);
    threshold = threshold_;
}

void Slider::setVisualPercent(float percent)
{
    // With range 0 to 10 and a linear curve, 0.25 asks for 2.5 before the step grid applies.
    setValue(min + (max - min) * visualInterpolationInverse->apply(percent));
}

float Slider::snap(float value_) const
{
    if (!snapValues || snapValues->empty())
    {
        return value_;
    }
    // −1 marks "nothing found yet", which works because a distance cannot be negative. With values
    // 0, 50, 100 and threshold 10, 58 becomes 50 and 65 stays; a distance of exactly 10 still
    // snaps.
    float bestDiff = -1.0f;
    float best = 0.0f;
    for (const float s : *snapValues)
    {
        const float diff = std::abs(value_ - s);
        if (diff <= threshold && (bestDiff == -1.0f || diff < bestDiff))
        {
            bestDiff = diff;
            best = s;
        }
    }
    return bestDiff == -1.0f ? value_ : best;
}

bool Slider::calculatePositionAndValue(float x_, float y_)
{
    // The plain knob sets the size whatever the state, while the background is the variant for the
    // current state, so its insets can change during a drag.
    const Drawable* knob = sliderStyle->knob;
    const Drawable* bg = getBackgroundDrawable();
    const float oldPosition = position;
    float value_ = 0.0f;
    if (vertical)
    {
        const float kh = knob != nullptr ? knob->getMinHeight() : 0.0f;
        const float start = bg != nullptr ? bg->getBottomHeight() : 0.0f;
        const float end = bg != nullptr ? bg->getTopHeight() : 0.0f;
        const float track = getHeight() - start - end;
        position = y_ - start - kh / 2.0f;
        value_ = min + (max - min) * visualInterpolationInverse->apply(position / (track - kh));
        position = std::max(std::min(0.0f, start), position);
        position = std::min(track - kh, position);
    }
    else
    {
        // With width 120, insets of 10 and a 20 wide knob, the track is 100. A pointer at 60 gives
        // position 40, and 40 / (100 − 20) is half the range. The value is taken before the
        // position is clamped, so keeping it in range is left to setValue().
        const float kw = knob != nullptr ? knob->getMinWidth() : 0.0f;
        const float start = bg != nullptr ? bg->getLeftWidth() : 0.0f;
        const float end = bg != nullptr ? bg->getRightWidth() : 0.0f;
        const float track = getWidth() - start - end;
        position = x_ - start - kw / 2.0f;
        value_ = min + (max - min) * visualInterpolationInverse->apply(position / (track - kw));
        position = std::max(std::min(0.0f, start), position);
        position = std::min(track - kw, position);
    }
    const float raw = value_;
    if (!UIUtils::shift())
    {
        value_ = snap(value_);
    }
    const bool changed = setValue(value_);
    // Compares with the value before snapping, not with the slider's former value: the position
    // computed here stays only if snapping moved the value.
    if (value_ == raw)
    {
        position = oldPosition;
    }
    return changed;
}

// The event is pooled, so it goes back on both paths, even when a listener throws; listeners must
// not keep it.
void Slider::fireChangeEvent()
{
    ChangeListener::ChangeEvent* event = Pools::obtain<ChangeListener::ChangeEvent>();
    try
    {
        fire(*event);
    }
    catch (...)
    {
        Pools::free(event);
        throw;
    }
    Pools::free(event);
}

// Order is disabled, dragged, hovered, plain, and a null variant falls through to the next test. A
// disabled, hovered slider without a disabled drawable thus shows its Over one.
Drawable* Slider::pick(Drawable* disabledVariant, Drawable* down, Drawable* over, Drawable* plain) const
{
    if (disabled && disabledVariant != nullptr)
    {
        return disabledVariant;
    }
    if (isDragging() && down != nullptr)
    {
        return down;
    }
    if (mouseOver && over != nullptr)
    {
        return over;
    }
    return plain;
}

Drawable* Slider::getBackgroundDrawable() const
{
    const SliderStyle& s = *sliderStyle;
    return pick(s.disabledBackground, s.backgroundDown, s.backgroundOver, s.background);
}

Drawable* Slider::getKnobDrawable() const
{
    const SliderStyle& s = *sliderStyle;
    return pick(s.disabledKnob, s.knobDown, s.knobOver, s.knob);
}

Drawable* Slider::getKnobBeforeDrawable() const
{
    const SliderStyle& s = *sliderStyle;
    return pick(s.disabledKnobBefore, s.knobBeforeDown, s.knobBeforeOver, s.knobBefore);
}

Drawable* Slider::getKnobAfterDrawable() const
{
    const SliderStyle& s = *sliderStyle;
    return pick(s.disabledKnobAfter, s.knobAfterDown, s.knobAfterOver, s.knobAfter);
}

bool Slider::KnobDragListener::touchDown(InputEvent&, float x, float y, int32_t pointer,
                                         int32_t pressedButton)
{
    if (slider.disabled)
    {
        return false;
    }
    if (slider.button != -1 && slider.button != pressedButton)
    {
        return false;
    }
    if (slider.draggingPointer != -1)
    {
        return false;
    }
    // Set before the calculation, so the Down background is measured and change listeners already
    // see isDragging() as true.
    slider.draggingPointer = pointer;
    slider.calculatePositionAndValue(x, y);
    return true;
}

void Slider::KnobDragListener::touchDragged(InputEvent&, float x, float y, int32_t)
{
    slider.calculatePositionAndValue(x, y);
}

void Slider::KnobDragListener::touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t)
{
    if (pointer != slider.draggingPointer)
    {
        return;
    }
    // A cancelled touch skips the calculation through the short-circuit below, so the value stays
    // as the last drag left it.
    slider.draggingPointer = -1;
    // A listener always hears the end of a drag; a release that changed the value already fired.
    if (event.isTouchFocusCancel() || !slider.calculatePositionAndValue(x, y))
    {
        slider.fireChangeEvent();
    }
}

void Slider::KnobDragListener::enter(InputEvent&, float, float, int32_t pointer, Actor*)
{
    // Enter and exit events for other pointers leave the hover state alone.
    if (pointer == -1)
    {
        slider.mouseOver = true;
    }
}

void Slider::KnobDragListener::exit(InputEvent&, float, float, int32_t pointer, Actor*)
{
    if (pointer == -1)
    {
        slider.mouseOver = false;
    }
}

} // namespace zid
