/*
 * Hands the stored flag to the target on each step.
 */
#include "scene/actions/VisibleAction.hpp"

#include "scene/Actor.hpp"

namespace zid
{

bool VisibleAction::act(float)
{
    if (target != nullptr)
    {
        target->setVisible(visible);
    }
    return true;
}

} // namespace zid
