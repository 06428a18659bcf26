/*
 * Keeps a value on a step grid within a range and draws it as a knob on a track with a fill on
 * either side. A new value is snapped, clamped, stored and announced by an event, and stays only
 * if no listener cancels. A glide may then start, which act counts down and getVisualValue reads
 * while the stored value already holds the target. Drawing turns the visual value into a fraction
 * of the track and records the knob offset, so that offset is as fresh as the last draw.
 */
#include "scene/ui/ProgressBar.hpp"

#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/g2d/Batch.hpp"
#include "math/Interpolation.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Pools.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <cmath>

namespace zid
{

namespace
{

// An absent drawable measures zero, so a style may leave parts out without the size sums needing
// their own checks.
float minWidthOf(const Drawable* d)
{
    return d != nullptr ? d->getMinWidth() : 0.0f;
}
float minHeightOf(const Drawable* d)
{
    return d != nullptr ? d->getMinHeight() : 0.0f;
}

// The nearest whole number, halves upward.
float nearest(float v)
{
    return std::floor(v + 0.5f);
}

} // namespace

std::u16string ProgressBar::orientedStyleName(bool vertical)
{
    return vertical ? u"default-vertical" : u"default-horizontal";
}

// The style comes before the size because the preferred size reads it, and so does the
// orientation. The starting value is stored directly and not through setValue, so no event fires
// and a minimum off the step grid is kept as it is.
ProgressBar::ProgressBar(float min_, float max_, float stepSize_, bool vertical_,
                         const ProgressBarStyle* style_)
    : visualInterpolation(&Interpolation::linear), animateInterpolation(&Interpolation::linear)
{
    if (min_ > max_)
    {
        StringBuilder message;
        message.append(u"max must be > min. min,max: ").append(min_).append(u", ").append(max_);
        throw ArgumentError(message.toString());
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative steps;
    // round divides by this number.
    if (!(stepSize_ > 0.0f))
    {
        StringBuilder message;
        message.append(u"stepSize must be > 0: ").append(stepSize_);
        throw ArgumentError(message.toString());
    }
    setStyle(style_);
    min = min_;
    max = max_;
    stepSize = stepSize_;
    vertical = vertical_;
    value = min_;
    setSize(getPrefWidth(), getPrefHeight());
}

// The style name has to be worked out before the object exists, which is possible because
// orientedStyleName is static.
ProgressBar::ProgressBar(float min_, float max_, float stepSize_, bool vertical_, Skin& skin)
    : ProgressBar(min_, max_, stepSize_, vertical_, skin, orientedStyleName(vertical_))
{
}

ProgressBar::ProgressBar(float min_, float max_, float stepSize_, bool vertical_, Skin& skin,
                         const std::u16string& styleName)
    : ProgressBar(min_, max_, stepSize_, vertical_, &skin.get<ProgressBarStyle>(styleName))
{
}

void ProgressBar::setStyle(const ProgressBarStyle* style_)
{
    if (style_ == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    style = style_;
    // The preferred size depends on the style's drawables, so the parents have to lay out again as
    // well.
    invalidateHierarchy();
}

void ProgressBar::act(float delta)
{
    Widget::act(delta);
    if (animateTime > 0.0f)
    {
        // The timer may end below zero, and every reader tests for greater than zero. The frame in
        // which it runs out still requests one more, so the knob is also drawn at its final place.
        animateTime -= delta;
        if (stage != nullptr && stage->getActionsRequestRendering() && Zid::graphics != nullptr)
        {
            Zid::graphics->requestRendering();
        }
    }
}

float ProgressBar::round(float value_) const
{
    // The grid counts from zero, not from the minimum. With step 2, 7.3 gives 3.65, then 4 steps
    // and 8; if the maximum is 7, the clamp in setValue brings that back to 7.
    const double steps = std::floor(static_cast<double>(value_ / stepSize) + 0.5);
    return static_cast<float>(toInt(steps)) * stepSize;
}

float ProgressBar::clamp(float value_) const
{
    if (value_ < min)
    {
        return min;
    }
    return value_ > max ? max : value_;
}

bool ProgressBar::setValue(float value_)
{
    value_ = clamp(round(value_));
    const float oldValue = value;
    if (value_ == oldValue)
    {
        return false;
    }
    // Must be read before the value changes, since getVisualValue uses the value as the glide's
    // target. A change in mid-glide thus starts from where the knob is now and does not jump.
    const float oldVisualValue = getVisualValue();
    // Stored before the event goes out so that listeners read the new value; a cancel puts the old
    // one back below.
    value = value_;
    if (programmaticChangeEvents)
    {
        ChangeListener::ChangeEvent* event = Pools::obtain<ChangeListener::ChangeEvent>();
        bool cancelled = false;
        try
        {
            cancelled = fire(*event);
        }
        catch (...)
        {
            // The event is pooled, so it has to go back on the throwing path too.
            Pools::free(event);
            throw;
        }
        Pools::free(event);
        if (cancelled)
        {
            value = oldValue;
            return false;
        }
    }
    if (animateDuration > 0.0f)
    {
        // Reached only by an accepted change, so a cancelled one leaves a running glide with its
        // old start and time.
        animateFromValue = oldVisualValue;
        animateTime = animateDuration;
    }
    return true;
}

float ProgressBar::getVisualValue() const
{
    if (animateTime > 0.0f)
    {
        // The timer runs down, so progress is its complement: with a duration of 0.5 and 0.2 left,
        // progress is 0.6, and a linear glide from 10 to 20 shows 16.
        return animateInterpolation->apply(animateFromValue, value, 1.0f - animateTime / animateDuration);
    }
    return value;
}

float ProgressBar::getPercent() const
{
    if (min == max)
    {
        return 0.0f;
    }
    return (value - min) / (max - min);
}

float ProgressBar::getVisualPercent() const
{
    if (min == max)
    {
        return 0.0f;
    }
    // Two curves can apply: the animate curve shapes the glide over time, and this one shapes how
    // the value maps to a place on the track. An empty range returned earlier, as it would divide
    // by zero.
    return visualInterpolation->apply((getVisualValue() - min) / (max - min));
}

void ProgressBar::setRange(float min_, float max_)
{
    if (min_ > max_)
    {
        StringBuilder message;
        message.append(u"min must be <= max: ").append(min_).append(u" <= ").append(max_);
        throw ArgumentError(message.toString());
    }
    // The new bounds are stored first because setValue clamps against them.
    min = min_;
    max = max_;
    if (value < min)
    {
        setValue(min);
    }
    else if (value > max)
    {
        setValue(max);
    }
}

void ProgressBar::setStepSize(float stepSize_)
{
    if (!(stepSize_ > 0.0f))
    {
        StringBuilder message;
        message.append(u"steps must be > 0: ").append(stepSize_);
        throw ArgumentError(message.toString());
    }
    stepSize = stepSize_;
}

void ProgressBar::setAnimateInterpolation(const Interpolation* curve)
{
    if (curve == nullptr)
    {
        throw ArgumentError("animateInterpolation cannot be null.");
    }
    animateInterpolation = curve;
}

Drawable* ProgressBar::getBackgroundDrawable() const
{
    return disabled && style->disabledBackground != nullptr ? style->disabledBackground : style->background;
}

Drawable* ProgressBar::getKnobDrawable() const
{
    return disabled && style->disabledKnob != nullptr ? style->disabledKnob : style->knob;
}

Drawable* ProgressBar::getKnobBeforeDrawable() const
{
    return disabled && style->disabledKnobBefore != nullptr ? style->disabledKnobBefore : style->knobBefore;
}

Drawable* ProgressBar::getKnobAfterDrawable() const
{
    return disabled && style->disabledKnobAfter != nullptr ? style->disabledKnobAfter : style->knobAfter;
}

float ProgressBar::getPrefWidth()
{
    if (vertical)
    {
        // Measures the plain knob even while disabled, as draw does, whereas the background
        // measured is the one for the current state.
        return std::max(minWidthOf(style->knob), minWidthOf(getBackgroundDrawable()));
    }
    return 140.0f;
}

float ProgressBar::getPrefHeight()
{
    if (vertical)
    {
        return 140.0f;
    }
    return std::max(minHeightOf(style->knob), minHeightOf(getBackgroundDrawable()));
}

void ProgressBar::drawPart(Batch& batch, Drawable* d, float x_, float y_, float w, float h) const
{
    if (d == nullptr)
    {
        return;
    }
    // Rounding moves the origin down and the size up to whole units: x 10.6 with width 20.2
    // becomes 10 and 21.
    if (round_)
    {
        x_ = std::floor(x_);
        y_ = std::floor(y_);
        w = std::ceil(w);
        h = std::ceil(h);
    }
    d->draw(batch, x_, y_, w, h);
}

void ProgressBar::draw(Batch& batch, float parentAlpha)
{
    // The plain knob sets the travel and the offsets in both states, so disabling the bar does not
    // shift the knob. A variant of another size is centred within that extent.
    Drawable* knobExtent = style->knob;
    Drawable* bg = getBackgroundDrawable();
    Drawable* knob = getKnobDrawable();
    Drawable* before = getKnobBeforeDrawable();
    Drawable* after = getKnobAfterDrawable();

    const Color& c = getColor();
    const float x_ = getX();
    const float y_ = getY();
    const float w = getWidth();
    const float h = getHeight();
    const float kw = minWidthOf(knobExtent);
    const float kh = minHeightOf(knobExtent);
    const float percent = getVisualPercent();

    batch.setColor(c.r, c.g, c.b, c.a * parentAlpha);

    if (vertical)
    {
        float bottom = 0.0f;
        float track = h;
        if (bg != nullptr)
        {
            drawPart(batch, bg, x_ + (w - bg->getMinWidth()) / 2.0f, y_, bg->getMinWidth(), h);
            bottom = bg->getBottomHeight();
            track = h - bg->getTopHeight() - bottom;
        }
        const float total = track - kh;
        // The upper bound is kept at zero or more because std::clamp needs ordered bounds, and a
        // track shorter than the knob makes the total negative. The clamp also holds curves that
        // overshoot.
        const float done = std::clamp(total * percent, 0.0f, std::max(total, 0.0f));
        position = bottom + done;
        // Both fills meet at the knob's middle. With height 140, borders of 5, a knob of 10 and 25
        // percent, total is 120 and done 30: the knob covers 35 to 45, the lower fill 5 to 40 and
        // the upper fill 40 to 135.
        const float half = kh / 2.0f;
        if (before != nullptr)
        {
            drawPart(batch, before, x_ + (w - before->getMinWidth()) / 2.0f, y_ + bottom,
                     before->getMinWidth(), done + half);
        }
        if (after != nullptr)
        {
            float cut = done - half;
            if (round_)
            {
                // Shortens the fill to make up for drawPart rounding its length up: with total 120
                // and cut 25.5, the cut becomes 26 and the length 94, where 94.5 would have been
                // drawn as 95.
                cut = std::ceil(cut);
            }
            drawPart(batch, after, x_ + (w - after->getMinWidth()) / 2.0f, y_ + position + half,
                     after->getMinWidth(), total - cut);
        }
        if (knob != nullptr)
        {
            const float mw = knob->getMinWidth();
            const float mh = knob->getMinHeight();
            drawPart(batch, knob, x_ + (w - mw) / 2.0f, y_ + position + (kh - mh) / 2.0f, mw, mh);
        }
        return;
    }

    float left = 0.0f;
    float track = w;
    if (bg != nullptr)
    {
        // The track's height is whole units whether or not drawing rounds.
        drawPart(batch, bg, x_, nearest(y_ + (h - bg->getMinHeight()) / 2.0f), w,
                 nearest(bg->getMinHeight()));
        left = bg->getLeftWidth();
        track = w - left - bg->getRightWidth();
    }
    const float total = track - kw;
    const float done = std::clamp(total * percent, 0.0f, std::max(total, 0.0f));
    // Same arithmetic as the vertical branch, measured from the left border; getKnobPosition
    // returns this number.
    position = left + done;
    const float half = kw / 2.0f;
    if (before != nullptr)
    {
        drawPart(batch, before, x_ + left, y_ + (h - before->getMinHeight()) / 2.0f, done + half,
                 before->getMinHeight());
    }
    if (after != nullptr)
    {
        float cut = done - half;
        if (round_)
        {
            cut = std::ceil(cut);
        }
        drawPart(batch, after, x_ + position + half, y_ + (h - after->getMinHeight()) / 2.0f, total - cut,
                 after->getMinHeight());
    }
    if (knob != nullptr)
    {
        const float mw = knob->getMinWidth();
        const float mh = knob->getMinHeight();
        drawPart(batch, knob, x_ + position + (kw - mw) / 2.0f, y_ + (h - mh) / 2.0f, mw, mh);
    }
}

} // namespace zid
