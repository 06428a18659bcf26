#pragma once

// The base of every scene event: a pooled record that a firer obtains from the global pool of its
// class, fills, fires at a target actor (Actor::fire) and frees again. The flags only go from false
// to true while the event is out of the pool; reset() clears them when it goes back.
//
// The event refers to its stage and actors without owning them. Nobody keeps an event after
// handing it back to its pool. Main thread only.

#include "utils/Pool.hpp"

namespace zid
{

class Actor;
class Stage;

class Event : public Poolable
{
public:
    Event() = default;
    ~Event() override = default;

    // Marks the event handled.
    virtual void handle();
    // Marks the event cancelled, stopped and handled: the firer is asked to undo what it
    // announces, and no further actor is notified.
    virtual void cancel();
    // No further actor is notified (the listeners of the current actor still all run).
    virtual void stop();
    // Back to the initial state: no stage, target or listener actor, capture off, bubbling on,
    // no flags.
    void reset() override;

    // The actor the event was fired at.
    virtual Actor* getTarget() const;
    virtual void setTarget(Actor* targetActor_);
    // The actor whose listeners are being notified right now.
    virtual Actor* getListenerActor() const;
    virtual void setListenerActor(Actor* listenerActor_);
    virtual bool getBubbles() const;
    virtual void setBubbles(bool bubbles_);
    virtual bool isHandled() const;
    virtual bool isStopped() const;
    virtual bool isCancelled() const;
    // Whether the current notification is of capture listeners.
    virtual bool isCapture() const;
    virtual void setCapture(bool capture_);
    virtual Stage* getStage() const;
    virtual void setStage(Stage* stage_);

private:
    Stage* stage = nullptr;
    Actor* targetActor = nullptr;
    Actor* listenerActor = nullptr;
    bool capture = false;
    bool bubbles = true;
    bool handled = false;
    bool stopped = false;
    bool cancelled = false;
};

} // namespace zid
