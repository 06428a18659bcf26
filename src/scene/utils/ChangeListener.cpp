/*
 * Routes events whose dynamic type is ChangeEvent to changed(), ignoring all others.
 */
#include "scene/utils/ChangeListener.hpp"

namespace zid
{

bool ChangeListener::handle(Event& event)
{
    if (auto* change = dynamic_cast<ChangeEvent*>(&event))
    {
        changed(*change, change->getTarget());
    }
    return false;
}

} // namespace zid
