#include "scene/actions/ParallelAction.hpp"

namespace zid
{

ParallelAction::ParallelAction() : actions(4)
{
}

bool ParallelAction::act(float delta)
{
    if (complete)
    {
        return true;
    }
    complete = true;
    const bool attached = actor != nullptr;
    PoolAside aside(*this);
    // The count is read once: children added by a child's step wait for the next frame.
    const int32_t n = actions.size;
    for (int32_t i = 0; i < n && i < actions.size; ++i)
    {
        Action* child = actions.items[i];
        if (child->getActor() != nullptr && !child->act(delta))
        {
            complete = false;
        }
        if (attached && actor == nullptr)
        {
            // Detached by the child's step: this action must not be touched any more.
            return true;
        }
    }
    return complete;
}

void ParallelAction::restart()
{
    complete = false;
    for (int32_t i = 0; i < actions.size; ++i)
    {
        actions.items[i]->restart();
    }
}

// The children are let go before the base reset runs restart(): by then detached children are
// back in their pools (or deleted by them) and must not be touched.
void ParallelAction::reset()
{
    for (int32_t i = 0; i < actions.size; ++i)
    {
        Action* child = actions.items[i];
        if (child->getPool() != nullptr && child->getActor() == nullptr)
        {
            child->setActor(nullptr);
        }
    }
    actions.clear();
    Action::reset();
}

void ParallelAction::addAction(Action* action)
{
    actions.add(action);
    if (actor != nullptr)
    {
        action->setActor(actor);
    }
}

void ParallelAction::setActor(Actor* actor_)
{
    for (int32_t i = 0; i < actions.size; ++i)
    {
        actions.items[i]->setActor(actor_);
    }
    Action::setActor(actor_);
}

std::u16string ParallelAction::toString() const
{
    std::u16string text = Action::toString();
    text += u'(';
    for (int32_t i = 0; i < actions.size; ++i)
    {
        if (i > 0)
        {
            text += u", ";
        }
        text += actions.items[i]->toString();
    }
    text += u')';
    return text;
}

} // namespace zid
