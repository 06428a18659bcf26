/*
 * Passes the listener to the removal call that matches `capture`, on each step.
 */
#include "scene/actions/RemoveListenerAction.hpp"

#include "scene/Actor.hpp"

namespace zid
{

bool RemoveListenerAction::act(float)
{
    if (target != nullptr)
    {
        if (capture)
        {
            target->removeCaptureListener(listener);
        }
        else
        {
            target->removeListener(listener);
        }
    }
    return true;
}

void RemoveListenerAction::reset()
{
    Action::reset();
    // `capture` keeps its value, so set it again on reuse.
    listener = nullptr;
}

} // namespace zid
