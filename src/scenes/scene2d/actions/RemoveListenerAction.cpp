/*
 * Unregisters a listener from the target, as capture or ordinary listener, in one step.
 */
#include "scenes/scene2d/actions/RemoveListenerAction.hpp"

#include "scenes/scene2d/Actor.hpp"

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
    // Only the listener is cleared here; capture is not.
    listener = nullptr;
}

} // namespace zid
