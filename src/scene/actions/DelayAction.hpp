#pragma once

// Waits `duration` seconds, then runs the wrapped action (when there is one). The wrapped action
// starts in the frame in which the delay runs out, with the time left over. Main thread only.

#include "scene/actions/DelegateAction.hpp"

namespace zid
{

class DelayAction : public DelegateAction
{
public:
    DelayAction() = default;
    explicit DelayAction(float duration_);
    ~DelayAction() override = default;

    // The delegate restart, then time 0.
    void restart() override;
    // Time becomes the duration: the delay is over.
    virtual void finish();

    virtual float getTime() const { return time; }
    virtual void setTime(float time_) { time = time_; }
    virtual float getDuration() const { return duration; }
    virtual void setDuration(float duration_) { duration = duration_; }

protected:
    bool delegate(float delta) override;

private:
    float duration = 0.0f;
    float time = 0.0f;
};

} // namespace zid
