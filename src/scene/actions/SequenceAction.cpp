#include "scene/actions/SequenceAction.hpp"

namespace zid
{

bool SequenceAction::act(float delta)
{
    if (index >= actions.size)
    {
        return true;
    }
    const bool attached = actor != nullptr;
    PoolAside aside(*this);
    if (actions.items[index]->act(delta))
    {
        if (attached && actor == nullptr)
        {
            // Detached by the child's step: this action must not be touched any more.
            return true;
        }
        index += 1;
        if (index >= actions.size)
        {
            return true;
        }
    }
    return false;
}

void SequenceAction::restart()
{
    ParallelAction::restart();
    index = 0;
}

} // namespace zid
