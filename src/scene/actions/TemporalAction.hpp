#pragma once

// The base of the actions that run over a duration: each step adds the frame's delta to the time
// run so far and hands the progress (0 to 1, eased by the interpolation when one is set, turned
// round when `reverse` is set) to update(). begin() runs on the first step and end() on the step
// that completes. A duration of 0 completes on the first step with progress 1.
//
// The interpolation is one of the shared curves and is not owned. Main thread only.

#include "scene/Action.hpp"

namespace zid
{

class Interpolation;

class TemporalAction : public Action
{
public:
    TemporalAction() = default;
    TemporalAction(float duration_, const Interpolation* interpolation_);
    ~TemporalAction() override = default;

    bool act(float delta) override;

    // Time becomes the duration, so the next step completes.
    virtual void finish();
    // Time 0, not begun, not complete.
    void restart() override;
    // The base reset, then no reverse and no interpolation; the duration stays.
    void reset() override;

    virtual float getTime() const { return time; }
    virtual void setTime(float time_) { time = time_; }
    virtual float getDuration() const { return duration; }
    virtual void setDuration(float duration_) { duration = duration_; }
    // None: linear.
    virtual const Interpolation* getInterpolation() const { return interpolation; }
    virtual void setInterpolation(const Interpolation* interpolation_) { interpolation = interpolation_; }
    virtual bool isReverse() const { return reverse; }
    virtual void setReverse(bool reverse_) { reverse = reverse_; }
    virtual bool isComplete() const { return complete; }

protected:
    // Called once, on the first step.
    virtual void begin();
    // Called once, on the step that completes.
    virtual void end();
    // Sets the state for a progress from 0 (start) to 1 (end).
    virtual void update(float percent) = 0;

private:
    float duration = 0.0f;
    float time = 0.0f;
    const Interpolation* interpolation = nullptr;
    bool reverse = false;
    bool began = false;
    bool complete = false;
};

} // namespace zid
