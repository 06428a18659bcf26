#pragma once

// Animates a number from `start` to `end`; read it with getValue() after each step. Main thread
// only.

#include "scene/actions/TemporalAction.hpp"

namespace zid
{

class Interpolation;

class FloatAction : public TemporalAction
{
public:
    // From 0 to 1.
    FloatAction();
    FloatAction(float startValue, float endValue);
    FloatAction(float startValue, float endValue, float duration);
    FloatAction(float startValue, float endValue, float duration, const Interpolation* interpolation);
    ~FloatAction() override = default;

    virtual float getValue() const { return value; }
    virtual void setValue(float value_) { value = value_; }
    virtual float getStart() const { return start; }
    virtual void setStart(float start_) { start = start_; }
    virtual float getEnd() const { return end_; }
    virtual void setEnd(float endValue) { end_ = endValue; }

protected:
    // The value becomes the start.
    void begin() override;
    void update(float percent) override;

private:
    float start = 0.0f;
    float end_ = 1.0f;
    float value = 0.0f;
};

} // namespace zid
