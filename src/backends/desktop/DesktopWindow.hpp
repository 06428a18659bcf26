#pragma once

// One desktop window: a GLFW window and the configuration it was built from.
//
// This is the part of the window that its input and cursors rely on: the GLFW handle, the
// configuration (the application's copy, shared with the application and not owned), the
// rendering request that input events raise, and identity by handle. The listener, the window's
// graphics and input objects, its posted tasks, its window callbacks and the frame step join this
// class as the rest of the desktop application is built; the constructor then takes the listener,
// the lifecycle list and the application, and the handle arrives through `create`.
//
// Main thread only, except requestRendering and takeRenderingRequest, which take the window's
// own lock.

#include <cstdint>
#include <mutex>

struct GLFWwindow;

namespace zid
{

class DesktopApplicationConfiguration;

class DesktopWindow
{
public:
    // Neither is owned; both must outlive the window.
    DesktopWindow(GLFWwindow* windowHandle, const DesktopApplicationConfiguration& config);
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    GLFWwindow* getWindowHandle() const noexcept { return windowHandle; }
    const DesktopApplicationConfiguration& getConfig() const noexcept { return *config; }

    // Makes the next frame step render even when rendering is not continuous.
    void requestRendering();
    // Whether rendering was requested since the last call, clearing the request (the frame step's
    // test).
    bool takeRenderingRequest();

    // Windows are equal when their GLFW handles are.
    bool equals(const DesktopWindow& other) const noexcept { return windowHandle == other.windowHandle; }
    // 31 + the 32-bit truncation of (handle XOR (handle >>> 32)).
    int32_t hashCode() const noexcept;

private:
    GLFWwindow* windowHandle;
    const DesktopApplicationConfiguration* config;
    std::mutex lock;
    bool requestRendering_ = false;
};

} // namespace zid
