/*
 * Keeps an action's links to its actor, target and pool, and returns a pooled action to its pool
 * once it is detached. setActor does so at once, unless a PoolAside guard has hidden the pool for
 * the running step; then the guard's destructor does it.
 */
#include "scene/Action.hpp"

#include "scene/Actor.hpp"

#include <string_view>
#include <typeinfo>

namespace zid
{

namespace
{

// Returns the object to the pool of its exact class.
void freeToPool(PoolBase& pool, Action& action)
{
    // The cast to void* yields the address of the complete object, which can differ from the
    // address of its Action base.
    pool.freeObject(dynamic_cast<void*>(&action));
}

} // namespace

void Action::restart()
{
}

void Action::setActor(Actor* actor_)
{
    actor = actor_;
    if (target == nullptr)
    {
        setTarget(actor_);
    }
    if (actor_ == nullptr && pool != nullptr)
    {
        PoolBase* owner = pool;
        // Cleared first, so that a nested detach finds no pool and cannot return the action twice.
        pool = nullptr;
        freeToPool(*owner, *this);
    }
}

Actor* Action::getActor() const
{
    return actor;
}

void Action::setTarget(Actor* target_)
{
    target = target_;
}

Actor* Action::getTarget() const
{
    return target;
}

void Action::reset()
{
    actor = nullptr;
    target = nullptr;
    pool = nullptr;
    restart();
}

PoolBase* Action::getPool() const
{
    return pool;
}

void Action::setPool(PoolBase* pool_)
{
    pool = pool_;
}

std::u16string Action::toString() const
{
    std::u16string name = detail::simpleClassName(typeid(*this));
    constexpr std::u16string_view suffix = u"Action";
    if (name.size() > suffix.size() &&
        std::u16string_view(name).substr(name.size() - suffix.size()) == suffix)
    {
        // AlphaAction becomes Alpha, while a class named just Action keeps its name.
        name.resize(name.size() - suffix.size());
    }
    return name;
}

Action::PoolAside::PoolAside(Action& action_) noexcept
    : action(action_), saved(action_.pool), attached(action_.actor != nullptr)
{
    action.pool = nullptr;
}

Action::PoolAside::~PoolAside()
{
    if (saved == nullptr)
    {
        return;
    }
    if (attached && action.actor == nullptr)
    {
        // Detached while it ran: nobody refers to it any more, so it goes back to its pool now.
        freeToPool(*saved, action);
        return;
    }
    action.pool = saved;
}

} // namespace zid
