#pragma once

// A float value between a minimum and a maximum, shown as a knob on a horizontal or vertical
// track with optional fills before and after it. Every value set is snapped to the step grid
// first and clamped to the range second, so an end of the range is reachable even off the grid.
// Each change fires a pooled change event; a listener that cancels it restores the old value.
// With an animate duration the drawn value glides from where the knob was last drawn.
//
// The style and the interpolations are shared, never owned. Main thread only.

#include "scene/ui/ProgressBarStyle.hpp"
#include "scene/ui/Widget.hpp"
#include "scene/utils/Disableable.hpp"

#include <string>

namespace zid
{

class Drawable;
class Interpolation;
class Skin;

class ProgressBar : public Widget, public Disableable
{
public:
    using ProgressBarStyle = zid::ProgressBarStyle;

    // Throws ArgumentError "max must be > min. min,max: " + min + ", " + max when min > max
    // (equal is accepted), "stepSize must be > 0: " + stepSize, or "style cannot be null.".
    ProgressBar(float min_, float max_, float stepSize_, bool vertical_, const ProgressBarStyle* style_);
    // The skin's style named "default-vertical" or "default-horizontal".
    ProgressBar(float min_, float max_, float stepSize_, bool vertical_, Skin& skin);
    ProgressBar(float min_, float max_, float stepSize_, bool vertical_, Skin& skin,
                const std::u16string& styleName);

    void act(float delta) override;
    void draw(Batch& batch, float parentAlpha) override;
    // 140 along the track; across it the larger of the knob's and the background's minimum size.
    float getPrefWidth() override;
    float getPrefHeight() override;

    // Throws ArgumentError "style cannot be null.".
    virtual void setStyle(const ProgressBarStyle* style_);
    virtual const ProgressBarStyle& getStyle() const { return *style; }

    // True when the stored value changed (and no listener cancelled it).
    bool setValue(float value_);
    float getValue() const { return value; }
    // The value the knob is drawn at: along the glide while one runs.
    float getVisualValue() const;
    // Ends a glide at once.
    void updateVisualValue() { animateTime = 0.0f; }
    // 0 when min == max.
    float getPercent() const;
    float getVisualPercent() const;
    // Throws ArgumentError "min must be <= max: " + min + " <= " + max. A value outside the new
    // range goes through setValue (with its event); one inside stays, even off the grid.
    void setRange(float min_, float max_);
    // Throws ArgumentError "steps must be > 0: " + stepSize. The value is not snapped again.
    void setStepSize(float stepSize_);
    float getMinValue() const { return min; }
    float getMaxValue() const { return max; }
    float getStepSize() const { return stepSize; }
    void setAnimateDuration(float seconds) { animateDuration = seconds; }
    // Throws ArgumentError "animateInterpolation cannot be null.".
    void setAnimateInterpolation(const Interpolation* curve);
    void setVisualInterpolation(const Interpolation& curve) { visualInterpolation = &curve; }
    void setRound(bool round__) { round_ = round__; }
    void setDisabled(bool disabled_) override { disabled = disabled_; }
    bool isDisabled() const override { return disabled; }
    void setProgrammaticChangeEvents(bool on) { programmaticChangeEvents = on; }
    bool isVertical() const { return vertical; }
    bool isAnimating() const { return animateTime > 0.0f; }
    // The knob's offset from the track's start edge, as set by the last draw.
    virtual float getKnobPosition() const { return position; }

protected:
    // The skin's style name of a bar (and of a slider) in one orientation.
    static std::u16string orientedStyleName(bool vertical);

    // The style's disabled variant while disabled (when present), else the plain field.
    virtual Drawable* getBackgroundDrawable() const;
    virtual Drawable* getKnobDrawable() const;
    virtual Drawable* getKnobBeforeDrawable() const;
    virtual Drawable* getKnobAfterDrawable() const;
    // The nearest step, halves upward; a quotient beyond the int range saturates, NaN gives 0.
    virtual float round(float value_) const;
    virtual float clamp(float value_) const;

    const ProgressBarStyle* style = nullptr;
    float min = 0.0f;
    float max = 0.0f;
    float stepSize = 1.0f;
    float value = 0.0f;
    float animateFromValue = 0.0f;
    float position = 0.0f;
    bool vertical = false;
    bool disabled = false;
    bool programmaticChangeEvents = true;
    const Interpolation* visualInterpolation = nullptr;

private:
    void drawPart(Batch& batch, Drawable* d, float x_, float y_, float w, float h) const;

    float animateDuration = 0.0f;
    float animateTime = 0.0f;
    const Interpolation* animateInterpolation = nullptr;
    bool round_ = true;
};

} // namespace zid
