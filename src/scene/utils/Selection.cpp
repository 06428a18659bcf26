/*
 * Holds the part of Selection that does not depend on the item type, keeping actor and pool code
 * out of the template.
 */
#include "scene/utils/Selection.hpp"

#include "scene/Actor.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "utils/Pools.hpp"

namespace zid::detail
{

bool fireSelectionChange(Actor* actor)
{
    if (actor == nullptr)
    {
        return false;
    }
    auto* event = Pools::obtain<ChangeListener::ChangeEvent>();
    try
    {
        const bool cancelled = actor->fire(*event);
        // Freed only after fire returns, since listeners use the event.
        Pools::free(event);
        return cancelled;
    }
    catch (...)
    {
        Pools::free(event);
        throw;
    }
}

} // namespace zid::detail
