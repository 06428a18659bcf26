#pragma once

// The receiver of keyboard, mouse and touch events. Each operation returns true when the
// processor handled the event. Screen coordinates are window coordinates with the origin at the
// top-left corner and y growing downwards; `pointer` is the touch or mouse index (always 0 on the
// desktop); `button` is an Input::Buttons code. Called on the thread that drains the input
// (the main thread on the desktop).

#include <cstdint>

namespace zid
{

class InputProcessor
{
public:
    virtual ~InputProcessor() = default;

    // `keycode` is an Input::Keys code.
    virtual bool keyDown(int32_t keycode) = 0;
    virtual bool keyUp(int32_t keycode) = 0;
    // One 16-bit code unit; a character outside the basic plane arrives as two calls, the high
    // surrogate first.
    virtual bool keyTyped(char16_t character) = 0;
    virtual bool touchDown(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button) = 0;
    virtual bool touchUp(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button) = 0;
    virtual bool touchCancelled(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button) = 0;
    virtual bool touchDragged(int32_t screenX, int32_t screenY, int32_t pointer) = 0;
    virtual bool mouseMoved(int32_t screenX, int32_t screenY) = 0;
    // Positive amountY scrolls towards the user (GLFW's sign negated by the desktop input).
    virtual bool scrolled(float amountX, float amountY) = 0;
};

} // namespace zid
