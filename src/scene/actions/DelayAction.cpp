/*
 * Counts time up to the duration, then forwards steps to the wrapped action.
 */
#include "scene/actions/DelayAction.hpp"

namespace zid
{

DelayAction::DelayAction(float duration_) : duration(duration_)
{
}

void DelayAction::restart()
{
    DelegateAction::restart();
    time = 0.0f;
}

void DelayAction::finish()
{
    time = duration;
}

bool DelayAction::delegate(float delta)
{
    if (time < duration)
    {
        time += delta;
        if (time < duration)
        {
            return false;
        }
        // With duration 1, time 0.9 and delta 0.25, the action receives 0.15.
        delta = time - duration;
    }
    if (action == nullptr)
    {
        return true;
    }
    return action->act(delta);
}

} // namespace zid
