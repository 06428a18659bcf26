/*
 * Sets the target's visibility in one step; a null target still finishes.
 */
#include "scenes/scene2d/actions/VisibleAction.hpp"

#include "scenes/scene2d/Actor.hpp"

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
