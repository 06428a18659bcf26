#pragma once

// Splits input events into one operation per kind, with the point converted into the coordinates
// of the actor the listener is attached to (for touch-focus deliveries, the listener actor recorded
// with the focus). Every operation does nothing here and, where it answers, answers false; derived
// listeners override the ones they need.
//
// A touch-down that the listener handles registers a touch focus (when the event allows it), so
// the listener then receives the drags and the release of that pointer wherever they happen.
// Main thread only: the converted point lives in one class-wide scratch vector.

#include "scene/EventListener.hpp"

#include <cstdint>

namespace zid
{

class Actor;
class InputEvent;
class Vector2;

class InputListener : public EventListener
{
public:
    InputListener() = default;
    ~InputListener() override = default;

    // Anything but an InputEvent answers false.
    bool handle(Event& event) override;

    // When it answers true (and the event's touchFocus flag is set) a touch focus is registered.
    virtual bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button);
    // Counts as handled whatever it does.
    virtual void touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button);
    // Counts as handled whatever it does.
    virtual void touchDragged(InputEvent& event, float x, float y, int32_t pointer);
    virtual bool mouseMoved(InputEvent& event, float x, float y);
    // Never counts as handled. `fromActor` may be none.
    virtual void enter(InputEvent& event, float x, float y, int32_t pointer, Actor* fromActor);
    // Never counts as handled. `toActor` may be none.
    virtual void exit(InputEvent& event, float x, float y, int32_t pointer, Actor* toActor);
    virtual bool scrolled(InputEvent& event, float x, float y, float amountX, float amountY);
    virtual bool keyDown(InputEvent& event, int32_t keycode);
    virtual bool keyUp(InputEvent& event, int32_t keycode);
    virtual bool keyTyped(InputEvent& event, char16_t character);

private:
    static Vector2& tmpCoords();
};

} // namespace zid
