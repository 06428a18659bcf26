/*
 * Takes the target out of its parent once per arming.
 */
#include "scene/actions/RemoveActorAction.hpp"

#include "scene/Actor.hpp"

namespace zid
{

bool RemoveActorAction::act(float)
{
    if (!removed)
    {
        // Set before remove(), so no member is touched after it.
        removed = true;
        if (target != nullptr)
        {
            target->remove();
        }
    }
    return true;
}

void RemoveActorAction::restart()
{
    removed = false;
}

} // namespace zid
