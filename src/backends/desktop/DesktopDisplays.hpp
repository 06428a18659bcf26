#pragma once

// The display records of the desktop backend, handed out by the configuration's display queries
// before any window exists. They keep the GLFW monitor handle they were read from, not owned: GLFW
// owns its monitors, and a handle is only meaningful while GLFW runs and the monitor is connected.
// Values; any thread may copy them.

#include "Graphics.hpp"

#include <cstdint>
#include <string>
#include <utility>

struct GLFWmonitor;

namespace zid
{

// A video mode and the monitor it belongs to (null when no monitor was known).
class DesktopDisplayMode : public Graphics::DisplayMode
{
public:
    constexpr DesktopDisplayMode(GLFWmonitor* monitorHandle_, int32_t width_, int32_t height_,
                                 int32_t refreshRate_, int32_t bitsPerPixel_) noexcept
        : DisplayMode(width_, height_, refreshRate_, bitsPerPixel_), monitorHandle(monitorHandle_)
    {
    }

    GLFWmonitor* getMonitor() const noexcept { return monitorHandle; }

private:
    GLFWmonitor* monitorHandle;
};

// A monitor and its GLFW handle.
class DesktopMonitor : public Graphics::Monitor
{
public:
    DesktopMonitor(GLFWmonitor* monitorHandle_, int32_t virtualX_, int32_t virtualY_, std::u16string name_)
        : Monitor(virtualX_, virtualY_, std::move(name_)), monitorHandle(monitorHandle_)
    {
    }

    GLFWmonitor* getMonitorHandle() const noexcept { return monitorHandle; }

private:
    GLFWmonitor* monitorHandle;
};

} // namespace zid
