/*
 * Dispatches an event to the one virtual method that matches its type and turns the answer into
 * "handled" or "not handled". Key events are passed on first because they need no position; the
 * other kinds have their stage point converted into the listener actor's coordinates. A touch-down
 * that was accepted is also recorded with the stage, which later delivers drags and the release
 * straight to handle().
 */
#include "scene/InputListener.hpp"

#include "math/Vector2.hpp"
#include "scene/Actor.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"

namespace zid
{

// One vector is shared by all listeners, so its content lasts only until the next conversion.
Vector2& InputListener::tmpCoords()
{
    static Vector2 coords;
    return coords;
}

bool InputListener::handle(Event& e)
{
    auto* event = dynamic_cast<InputEvent*>(&e);
    if (event == nullptr || !event->getType())
    {
        return false;
    }
    const InputEvent::Type type = *event->getType();
    switch (type)
    {
    case InputEvent::Type::keyDown:
        return keyDown(*event, event->getKeyCode());
    case InputEvent::Type::keyUp:
        return keyUp(*event, event->getKeyCode());
    case InputEvent::Type::keyTyped:
        return keyTyped(*event, event->getCharacter());
    default:
        break;
    }

    // Without a listener actor there is no coordinate system to convert into, so positional events
    // are dropped as not handled. Key events have already returned above.
    Actor* listenerActor = event->getListenerActor();
    if (listenerActor == nullptr)
    {
        return false;
    }
    Vector2& coords = event->toCoordinates(*listenerActor, tmpCoords());
    // Copied out of the shared vector before any callback runs: a callback that fires another
    // input event would overwrite the scratch values.
    const float x = coords.x;
    const float y = coords.y;

    switch (type)
    {
    case InputEvent::Type::touchDown:
    {
        const bool handled = touchDown(*event, x, y, event->getPointer(), event->getButton());
        // The focus is recorded after touchDown() has accepted. It keeps both pointer and button,
        // and Stage::touchUp() later compares both, so a press of button 1 is not ended by a
        // release of button 0.
        if (handled && event->getTouchFocus() && event->getStage() != nullptr)
        {
            event->getStage()->addTouchFocus(this, event->getListenerActor(), event->getTarget(),
                                             event->getPointer(), event->getButton());
        }
        return handled;
    }
    case InputEvent::Type::touchUp:
        touchUp(*event, x, y, event->getPointer(), event->getButton());
        return true;
    case InputEvent::Type::touchDragged:
        touchDragged(*event, x, y, event->getPointer());
        return true;
    case InputEvent::Type::mouseMoved:
        return mouseMoved(*event, x, y);
    case InputEvent::Type::scrolled:
        return scrolled(*event, x, y, event->getScrollAmountX(), event->getScrollAmountY());
    case InputEvent::Type::enter:
        enter(*event, x, y, event->getPointer(), event->getRelatedActor());
        return false;
    case InputEvent::Type::exit:
        exit(*event, x, y, event->getPointer(), event->getRelatedActor());
        return false;
    default:
        return false;
    }
}

// Answering false means that a listener which does not override this gets no touch focus, and so
// no drags or release through one.
bool InputListener::touchDown(InputEvent&, float, float, int32_t, int32_t)
{
    return false;
}

void InputListener::touchUp(InputEvent&, float, float, int32_t, int32_t)
{
}

void InputListener::touchDragged(InputEvent&, float, float, int32_t)
{
}

bool InputListener::mouseMoved(InputEvent&, float, float)
{
    return false;
}

void InputListener::enter(InputEvent&, float, float, int32_t, Actor*)
{
}

void InputListener::exit(InputEvent&, float, float, int32_t, Actor*)
{
}

bool InputListener::scrolled(InputEvent&, float, float, float, float)
{
    return false;
}

bool InputListener::keyDown(InputEvent&, int32_t)
{
    return false;
}

bool InputListener::keyUp(InputEvent&, int32_t)
{
    return false;
}

bool InputListener::keyTyped(InputEvent&, char16_t)
{
    return false;
}

} // namespace zid
