#include "scene/actions/DelegateAction.hpp"

namespace zid
{

bool DelegateAction::act(float delta)
{
    PoolAside aside(*this);
    return delegate(delta);
}

void DelegateAction::restart()
{
    if (action != nullptr)
    {
        action->restart();
    }
}

// The wrapped action is let go before the base reset runs restart(): by then a detached wrapped
// action is back in its pool (or deleted by it) and must not be touched.
void DelegateAction::reset()
{
    Action* wrapped = action;
    action = nullptr;
    if (wrapped != nullptr && wrapped->getPool() != nullptr && wrapped->getActor() == nullptr)
    {
        wrapped->setActor(nullptr);
    }
    Action::reset();
}

void DelegateAction::setActor(Actor* actor_)
{
    if (action != nullptr)
    {
        action->setActor(actor_);
    }
    Action::setActor(actor_);
}

void DelegateAction::setTarget(Actor* target_)
{
    if (action != nullptr)
    {
        action->setTarget(target_);
    }
    Action::setTarget(target_);
}

std::u16string DelegateAction::toString() const
{
    std::u16string text = Action::toString();
    if (action != nullptr)
    {
        text += u'(';
        text += action->toString();
        text += u')';
    }
    return text;
}

} // namespace zid
