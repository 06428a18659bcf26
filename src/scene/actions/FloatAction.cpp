/*
 * Blends between two numbers and keeps the result in `value`, which begin() sets and update() then
 * overwrites on each step.
 */
#include "scene/actions/FloatAction.hpp"

namespace zid
{

FloatAction::FloatAction() = default;

FloatAction::FloatAction(float startValue, float endValue) : start(startValue), end_(endValue)
{
}

FloatAction::FloatAction(float startValue, float endValue, float durationSeconds)
    : TemporalAction(durationSeconds, nullptr), start(startValue), end_(endValue)
{
}

FloatAction::FloatAction(float startValue, float endValue, float durationSeconds, const Interpolation* curve)
    : TemporalAction(durationSeconds, curve), start(startValue), end_(endValue)
{
}

void FloatAction::begin()
{
    value = start;
}

void FloatAction::update(float percent)
{
    if (percent == 0.0f)
    {
        value = start;
    }
    else if (percent == 1.0f)
    {
        value = end_;
    }
    else
    {
        // From 10 to 20 at progress 0.25 this gives 12.5. The ends are assigned above instead, so
        // they are exact and free of rounding.
        value = start + (end_ - start) * percent;
    }
}

} // namespace zid
