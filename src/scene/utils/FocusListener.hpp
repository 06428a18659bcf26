#pragma once

// The listener of keyboard and scroll focus changes. The stage fires one focus event first at the
// actor losing the focus and then at the actor gaining it, so a listener on an ascendant learns of
// changes anywhere below it. The listener never marks an event handled; a listener that cancels
// the event makes the stage keep the old focus. Main thread only.

#include "scene/Event.hpp"
#include "scene/EventListener.hpp"

namespace zid
{

class Actor;

class FocusListener : public EventListener
{
public:
    class FocusEvent : public Event
    {
    public:
        enum class Type
        {
            keyboard,
            scroll,
        };

        FocusEvent() = default;
        ~FocusEvent() override = default;

        // The base reset, then no related actor; focused and type stay (the stage sets both).
        void reset() override;

        // True for the actor that gains the focus, false for the one that loses it.
        virtual bool isFocused() const;
        virtual void setFocused(bool focused_);
        virtual Type getType() const;
        virtual void setType(Type type_);
        // The other actor of the change; none when there is none.
        virtual Actor* getRelatedActor() const;
        virtual void setRelatedActor(Actor* relatedActor_);

    private:
        bool focused = false;
        Type type = Type::keyboard;
        Actor* relatedActor = nullptr;
    };

    ~FocusListener() override = default;

    // Passes a FocusEvent on by its type with the event's target and focused flag; false in
    // every case.
    bool handle(Event& event) override;
    virtual void keyboardFocusChanged(FocusEvent& event, Actor* actor, bool focused);
    virtual void scrollFocusChanged(FocusEvent& event, Actor* actor, bool focused);

protected:
    FocusListener() = default;
};

} // namespace zid
