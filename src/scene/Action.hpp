#pragma once

// A small piece of behaviour attached to an actor that runs a little every frame (act) until it
// reports that it is done. The actor steps its actions once per frame, removes the ones that
// finish and detaches them with setActor(none).
//
// Ownership: a pooled action (one with a pool, as the factories make them) returns itself to its
// pool when it is detached; the pool then owns it again. An action without a pool is owned by
// whoever created it: detaching does not delete it, so the creator keeps it alive while an actor
// holds it. Main thread only.

#include "utils/Pool.hpp"

#include <string>

namespace zid
{

class Actor;

class Action : public Poolable
{
public:
    Action() = default;
    ~Action() override = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // Runs one frame of `delta` seconds; true when the action has finished.
    virtual bool act(float delta) = 0;
    // Makes the action run again from its beginning on its next act; nothing here.
    virtual void restart();
    // Attaches the action (and, when it has no target yet, makes the actor its target). Detaching
    // (none) a pooled action returns it to its pool, which resets it.
    virtual void setActor(Actor* actor_);
    virtual Actor* getActor() const;
    // The actor the action works on.
    virtual void setTarget(Actor* target_);
    virtual Actor* getTarget() const;
    // No actor, target or pool; then restart().
    void reset() override;
    virtual PoolBase* getPool() const;
    // The pool the action returns to when detached; its object type must be this action's exact
    // class. None: not pooled.
    virtual void setPool(PoolBase* pool_);
    // The class name without its namespace and without a trailing "Action" ("Alpha", "Sequence").
    virtual std::u16string toString() const;

protected:
    // Takes the action's pool aside for one step, so that the action cannot be returned to its
    // pool while it runs, and puts it back when the step ends (also when an error passes). When
    // the action was attached at the start of the step and has been detached during it, it goes
    // back to its pool at the end of the step instead (it is no longer referenced by any actor).
    // Nothing of the action may be used after the guard ends in that case.
    class PoolAside
    {
    public:
        explicit PoolAside(Action& action_) noexcept;
        ~PoolAside();
        PoolAside(const PoolAside&) = delete;
        PoolAside& operator=(const PoolAside&) = delete;

    private:
        Action& action;
        PoolBase* saved;
        bool attached;
    };

    Actor* actor = nullptr;
    Actor* target = nullptr;
    PoolBase* pool = nullptr;
};

} // namespace zid
