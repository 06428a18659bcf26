/*
 * Detaches the target at most once per run, finishing in one step.
 */
#include "scenes/scene2d/actions/RemoveActorAction.hpp"

#include "scenes/scene2d/Actor.hpp"

namespace zid
{

bool RemoveActorAction::act(float)
{
    if (!removed)
    {
        // Set before remove(), so a nested act() cannot repeat it.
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
