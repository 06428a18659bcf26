#pragma once

// The operating system's standard cursor shapes on desktop windows, through GLFW. Each shape is
// created once, on first use, and kept until disposeSystemCursors (called once at shut-down).
// Hiding the cursor (`None`) switches the window's cursor mode to hidden and remembers the mode
// it replaced; the next visible shape restores it.
//
// Class-wide state, main thread only (GLFW's cursor functions must be called from it); no lock.
// Image cursors are not made on the desktop in this system, so nothing is kept per window.

#include "graphics/Cursor.hpp"

struct GLFWwindow;
struct GLFWcursor;

namespace zid
{

class DesktopWindow;

class DesktopCursor
{
public:
    DesktopCursor() = delete;

    // Shows `shape` on the window. A shape the platform cannot provide leaves the cursor as it is.
    // Throws ZidRuntimeException "Unknown system cursor <name>" for a value outside the shapes.
    static void setSystemCursor(GLFWwindow* windowHandle, Cursor::SystemCursor shape);
    // Destroys every cached shape and empties the cache; the next request creates the shape again.
    static void disposeSystemCursors();
    // Releases the image cursors made for `window`. None are made in this system, so there is
    // nothing to release; windows call it when they are disposed.
    static void dispose(const DesktopWindow& window);

    // The cached GLFW cursor of a shape, or null when it has not been created (or `None`).
    static GLFWcursor* cachedSystemCursor(Cursor::SystemCursor shape) noexcept;
};

} // namespace zid
