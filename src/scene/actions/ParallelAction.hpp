#pragma once

// Runs its children side by side, each step stepping every attached child once, until all of them
// have finished. Finished children stay in the list and are stepped again in later frames: a
// finished temporal, delegate or composite child answers true at once, a one-shot child repeats
// its effect.
//
// The children are owned: attaching and detaching pass on to them first, so pooled children go
// back to their pools when this action is detached. Main thread only.

#include "scene/Action.hpp"
#include "utils/Array.hpp"

namespace zid
{

class ParallelAction : public Action
{
public:
    ParallelAction();
    ~ParallelAction() override = default;

    bool act(float delta) override;
    // Not complete, every child restarted.
    void restart() override;
    // The child list emptied (children still pooled and never attached go back to their pools),
    // then the base reset.
    void reset() override;
    // Appends the child and attaches it to this action's actor when there is one.
    virtual void addAction(Action* action);
    // Every child first, then this one.
    void setActor(Actor* actor_) override;
    virtual Array<Action*>& getActions() { return actions; }
    // The base text, then "(", the children's texts separated by ", ", and ")".
    std::u16string toString() const override;

protected:
    Array<Action*> actions;

private:
    bool complete = false;
};

} // namespace zid
