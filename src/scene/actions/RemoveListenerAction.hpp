#pragma once

// Removes a listener from the target actor, from its capture listeners when `capture` is set,
// else from its ordinary ones; finished after one step. The listener is not owned. Main thread
// only.

#include "scene/Action.hpp"

namespace zid
{

class EventListener;

class RemoveListenerAction : public Action
{
public:
    RemoveListenerAction() = default;
    ~RemoveListenerAction() override = default;

    // Always true (finished). Without a target nothing is removed; the actor refuses a missing
    // listener (ArgumentError).
    bool act(float delta) override;
    // The base reset, then no listener.
    void reset() override;

    virtual EventListener* getListener() const { return listener; }
    virtual void setListener(EventListener* listener_) { listener = listener_; }
    virtual bool getCapture() const { return capture; }
    virtual void setCapture(bool capture_) { capture = capture_; }

private:
    EventListener* listener = nullptr;
    bool capture = false;
};

} // namespace zid
