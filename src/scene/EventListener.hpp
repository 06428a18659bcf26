#pragma once

// Receives the events fired at the actor it is added to (or passing through it on their way).
// Actors hold listeners without owning them: whoever made a listener keeps it alive while any
// actor or touch focus refers to it. Main thread only.

namespace zid
{

class Event;

class EventListener
{
public:
    virtual ~EventListener() = default;

    // True when the listener handled the event (which marks it handled; it does not stop it).
    virtual bool handle(Event& event) = 0;
};

} // namespace zid
