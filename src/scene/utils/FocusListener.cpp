/*
 * Splits focus events by type into two callbacks, passing along the target and the focused flag.
 * Events of another class fall through untouched.
 */
#include "scene/utils/FocusListener.hpp"

namespace zid
{

void FocusListener::FocusEvent::reset()
{
    // The base part is reset first, then the actor pointer is dropped so a reused event does not
    // carry over the previous change's actor.
    Event::reset();
    relatedActor = nullptr;
}

bool FocusListener::FocusEvent::isFocused() const
{
    return focused;
}

void FocusListener::FocusEvent::setFocused(bool focused_)
{
    focused = focused_;
}

FocusListener::FocusEvent::Type FocusListener::FocusEvent::getType() const
{
    return type;
}

void FocusListener::FocusEvent::setType(Type type_)
{
    type = type_;
}

Actor* FocusListener::FocusEvent::getRelatedActor() const
{
    return relatedActor;
}

void FocusListener::FocusEvent::setRelatedActor(Actor* relatedActor_)
{
    relatedActor = relatedActor_;
}

bool FocusListener::handle(Event& event)
{
    auto* focusEvent = dynamic_cast<FocusEvent*>(&event);
    if (focusEvent == nullptr)
    {
        return false;
    }
    switch (focusEvent->getType())
    {
    case FocusEvent::Type::keyboard:
        keyboardFocusChanged(*focusEvent, event.getTarget(), focusEvent->isFocused());
        break;
    case FocusEvent::Type::scroll:
        scrollFocusChanged(*focusEvent, event.getTarget(), focusEvent->isFocused());
        break;
    }
    return false;
}

// Empty rather than pure, so a subclass overrides just the kind of focus it cares about.
void FocusListener::keyboardFocusChanged(FocusEvent&, Actor*, bool)
{
}

void FocusListener::scrollFocusChanged(FocusEvent&, Actor*, bool)
{
}

} // namespace zid
