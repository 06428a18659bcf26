#pragma once

// The input of one desktop window as the window drives it: once per frame step `update` hands the
// queued events to the input processor, and `prepareNext` ends the frame's just-pressed state.

#include "Input.hpp"
#include "utils/Disposable.hpp"

struct GLFWwindow;

namespace zid
{

class DesktopInput : public virtual Input, public Disposable
{
public:
    // Clears the per-frame state and drops waiting events, then registers the input's GLFW
    // callbacks on the window's current handle.
    virtual void windowHandleChanged(GLFWwindow* windowHandle) = 0;
    // Delivers the queued events to the input processor (drops them when there is none).
    virtual void update() = 0;
    // Ends a frame: clears the just-pressed keys and buttons and the pointer movement.
    virtual void prepareNext() = 0;
    // Clears the just-pressed state unconditionally and drops every waiting event; held keys,
    // buttons and the pointer position stay.
    virtual void resetPollingStates() = 0;
};

} // namespace zid
