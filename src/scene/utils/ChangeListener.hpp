#pragma once

// The listener of change events: widgets fire a ChangeEvent at themselves when their value, text
// or checked state changes; a cancelled event makes them revert the change. The listener never
// marks an event handled. Main thread only.

#include "scene/Event.hpp"
#include "scene/EventListener.hpp"

namespace zid
{

class Actor;

class ChangeListener : public EventListener
{
public:
    // A change event; pooled like every event, adds nothing to Event.
    class ChangeEvent : public Event
    {
    public:
        ChangeEvent() = default;
        ~ChangeEvent() override = default;
    };

    ~ChangeListener() override = default;

    // Calls changed() for a ChangeEvent with the event's target; false in every case.
    bool handle(Event& event) override;
    // `actor` is the actor whose value changed (the event's target).
    virtual void changed(ChangeEvent& event, Actor* actor) = 0;

protected:
    ChangeListener() = default;
};

} // namespace zid
