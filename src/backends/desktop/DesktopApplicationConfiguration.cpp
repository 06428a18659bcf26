/*
 * Copies desktop settings from one configuration to another, asks GLFW for monitors and their
 * current modes, and works out where a centred window goes. Copying runs through set, which leaves
 * the window part to setWindowConfiguration and assigns the remaining fields itself. The mode
 * queries start GLFW before touching a monitor, and centring relies on that by asking for the mode
 * before the work area. The final arithmetic makes no GLFW call and treats each axis on its own.
 */
#include "backends/desktop/DesktopApplicationConfiguration.hpp"

#include "backends/desktop/GlfwStartup.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

#include <GLFW/glfw3.h>

namespace zid
{
namespace
{

// The mode reported when GLFW knows no current video mode for a monitor.
constexpr int32_t FALLBACK_WIDTH = 640;
constexpr int32_t FALLBACK_HEIGHT = 480;
constexpr int32_t FALLBACK_REFRESH_RATE = 60;
constexpr int32_t FALLBACK_BITS_PER_PIXEL = 24;

// Needs GLFW initialized. A null handle, which GLFW gives as primary monitor when it finds none,
// never reaches glfwGetVideoMode; the fallback mode still carries the handle passed in.
DesktopDisplayMode currentMode(GLFWmonitor* monitorHandle)
{
    const GLFWvidmode* mode = monitorHandle != nullptr ? glfwGetVideoMode(monitorHandle) : nullptr;
    if (mode == nullptr)
    {
        return {monitorHandle, FALLBACK_WIDTH, FALLBACK_HEIGHT, FALLBACK_REFRESH_RATE,
                FALLBACK_BITS_PER_PIXEL};
    }
    // Alpha bits are not counted.
    return {monitorHandle, mode->width, mode->height, mode->refreshRate,
            mode->redBits + mode->greenBits + mode->blueBits};
}

} // namespace

// Class-wide, so set does not copy it, unlike the debugStream of each object.
std::ostream* DesktopApplicationConfiguration::errorStream = &std::cerr;

DesktopApplicationConfiguration::DesktopApplicationConfiguration() : debugStream(&std::cerr)
{
}

DesktopApplicationConfiguration
DesktopApplicationConfiguration::copy(const DesktopApplicationConfiguration& from)
{
    DesktopApplicationConfiguration config;
    config.set(from);
    return config;
}

// A field assigned neither here nor in setWindowConfiguration keeps the target's old value, which
// in copy is the default, so a new setting must be added to one of the two.
void DesktopApplicationConfiguration::set(const DesktopApplicationConfiguration& from)
{
    setWindowConfiguration(from);
    disableAudio = from.disableAudio;
    maxNetThreads = from.maxNetThreads;
    audioDeviceSimultaneousSources = from.audioDeviceSimultaneousSources;
    audioDeviceBufferSize = from.audioDeviceBufferSize;
    audioDeviceBufferCount = from.audioDeviceBufferCount;
    glEmulation = from.glEmulation;
    gles30ContextMajorVersion = from.gles30ContextMajorVersion;
    gles30ContextMinorVersion = from.gles30ContextMinorVersion;
    r = from.r;
    g = from.g;
    b = from.b;
    a = from.a;
    depth = from.depth;
    stencil = from.stencil;
    samples = from.samples;
    transparentFramebuffer = from.transparentFramebuffer;
    idleFPS = from.idleFPS;
    foregroundFPS = from.foregroundFPS;
    pauseWhenMinimized = from.pauseWhenMinimized;
    pauseWhenLostFocus = from.pauseWhenLostFocus;
    preferencesDirectory = from.preferencesDirectory;
    preferencesFileType = from.preferencesFileType;
    hdpiMode = from.hdpiMode;
    debug = from.debug;
    // Copies the pointer alone: both configurations then write to one stream, which must outlive
    // them.
    debugStream = from.debugStream;
}

void DesktopApplicationConfiguration::setForegroundFPS(int32_t fps)
{
    foregroundFPS = fps;
}

DesktopDisplayMode DesktopApplicationConfiguration::getDisplayMode()
{
    GlfwStartup::initializeGlfw();
    return currentMode(glfwGetPrimaryMonitor());
}

DesktopDisplayMode DesktopApplicationConfiguration::getDisplayMode(const DesktopMonitor& monitor)
{
    GlfwStartup::initializeGlfw();
    return currentMode(monitor.getMonitorHandle());
}

// Does not start GLFW: a non-null handle can only come from a running one. A null handle gives
// position 0, 0 and an empty name.
DesktopMonitor DesktopApplicationConfiguration::toDesktopMonitor(GLFWmonitor* monitorHandle)
{
    int x = 0;
    int y = 0;
    std::u16string name;
    if (monitorHandle != nullptr)
    {
        glfwGetMonitorPos(monitorHandle, &x, &y);
        if (const char* monitorName = glfwGetMonitorName(monitorHandle))
        {
            name = fromUtf8(monitorName);
        }
    }
    return {monitorHandle, x, y, std::move(name)};
}

GridPoint2 DesktopApplicationConfiguration::calculateCenteredWindowPosition(const DesktopMonitor& monitor,
                                                                            int32_t width, int32_t height)
{
    const DesktopDisplayMode mode = getDisplayMode(monitor);
    int areaX = 0;
    int areaY = 0;
    int areaWidth = 0;
    int areaHeight = 0;
    if (monitor.getMonitorHandle() != nullptr)
    {
        // GLFW leaves all four at 0 when it cannot tell; the window then counts as larger than
        // the area and is centred on the whole monitor.
        glfwGetMonitorWorkarea(monitor.getMonitorHandle(), &areaX, &areaY, &areaWidth, &areaHeight);
    }
    else
    {
        // Without a handle the mode is the 640 by 480 fallback, placed at the monitor's virtual
        // origin.
        areaX = monitor.virtualX;
        areaY = monitor.virtualY;
        areaWidth = mode.width;
        areaHeight = mode.height;
    }
    return {detail::centeredWindowCoordinate(width, areaX, areaWidth, monitor.virtualX, mode.width),
            detail::centeredWindowCoordinate(height, areaY, areaHeight, monitor.virtualY, mode.height)};
}

namespace detail
{

// A window that fits is centred in the work area, a larger one on the whole monitor, never
// starting before the chosen origin. With area origin 40 and size 1040 on a 1080 monitor at 0,
// size 600 gives 40 + 440 / 2 = 260, size 1060 gives 0 + 20 / 2 = 10, and size 1200 gives -60,
// raised to 0.
int32_t centeredWindowCoordinate(int32_t windowSize, int32_t areaOrigin, int32_t areaSize,
                                 int32_t monitorOrigin, int32_t modeSize) noexcept
{
    const bool larger = windowSize > areaSize;
    // The sums are done in 64 bits so that extreme origins or sizes cannot overflow before the
    // clamp.
    const int64_t origin = larger ? monitorOrigin : areaOrigin;
    const int64_t span = larger ? modeSize : areaSize;
    const int64_t position = std::max(origin, origin + (span - windowSize) / 2);
    return static_cast<int32_t>(std::clamp<int64_t>(position, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace detail

} // namespace zid
