#pragma once

// The base of the actions that wrap another action and decide when and how it runs. The wrapped
// action is owned while this one holds it: attaching and detaching pass on to it first, so a
// pooled wrapped action goes back to its pool when this one is detached. Main thread only.

#include "scene/Action.hpp"

namespace zid
{

class DelegateAction : public Action
{
public:
    DelegateAction() = default;
    ~DelegateAction() override = default;

    virtual void setAction(Action* action_) { action = action_; }
    virtual Action* getAction() const { return action; }

    // Takes the pool aside for the step and returns delegate(delta).
    bool act(float delta) final;
    // Restarts the wrapped action.
    void restart() override;
    // No wrapped action (one still pooled and never detached goes back to its pool), then the
    // base reset.
    void reset() override;
    // The wrapped action first, then this one.
    void setActor(Actor* actor_) override;
    void setTarget(Actor* target_) override;
    // The base text, then "(" + the wrapped action's text + ")" when there is one.
    std::u16string toString() const override;

protected:
    virtual bool delegate(float delta) = 0;

    Action* action = nullptr;
};

} // namespace zid
