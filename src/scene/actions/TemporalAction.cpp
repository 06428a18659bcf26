/*
 * act() turns elapsed time into a progress for update(), calling begin() late so that the start
 * state is read when the action first runs; once complete, it does nothing until restart().
 */
#include "scene/actions/TemporalAction.hpp"

#include "math/Interpolation.hpp"

namespace zid
{

TemporalAction::TemporalAction(float duration_, const Interpolation* interpolation_)
    : duration(duration_), interpolation(interpolation_)
{
}

bool TemporalAction::act(float delta)
{
    if (complete)
    {
        return true;
    }
    PoolAside aside(*this);
    if (!began)
    {
        begin();
        began = true;
    }
    time += delta;
    complete = time >= duration;
    // From time 0, a duration of 0 is already complete and never divided by. Duration 2 at time
    // 0.5 gives 0.25.
    float percent = complete ? 1.0f : time / duration;
    if (interpolation != nullptr)
    {
        percent = interpolation->apply(percent);
    }
    update(reverse ? 1.0f - percent : percent);
    if (complete)
    {
        end();
    }
    return complete;
}

void TemporalAction::finish()
{
    time = duration;
}

void TemporalAction::restart()
{
    time = 0.0f;
    began = false;
    complete = false;
}

void TemporalAction::reset()
{
    Action::reset();
    reverse = false;
    interpolation = nullptr;
}

void TemporalAction::begin()
{
}

void TemporalAction::end()
{
}

} // namespace zid
