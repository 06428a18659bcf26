#pragma once

// The settings from which the desktop application and its first window are built, and the
// display questions a launcher asks before any window exists (the current display mode of a
// monitor, the centred window position). A plain record of public fields; see
// DesktopWindowConfiguration for what copies share.
//
// The display queries start GLFW first (GlfwStartup::initializeGlfw) and so raise
// ZidRuntimeException "Unable to initialize GLFW" when it cannot start. They run on the main
// thread only.

#include "Files.hpp"
#include "backends/desktop/DesktopDisplays.hpp"
#include "backends/desktop/DesktopWindowConfiguration.hpp"
#include "graphics/glutils/HdpiMode.hpp"
#include "math/GridPoint2.hpp"

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>

struct GLFWmonitor;

namespace zid
{

class DesktopApplicationConfiguration : public DesktopWindowConfiguration
{
public:
    // Which GL context to ask for.
    enum class GLEmulation
    {
        ANGLE_GLES20,
        GL20,
        GL30,
        GL31,
        GL32,
    };

    // Where GLFW errors are printed; read at each error. Not owned; main thread only.
    static std::ostream* errorStream;

    // Silent audio without trying OpenAL.
    bool disableAudio = false;
    // Upper bound of the HTTP worker pool.
    int32_t maxNetThreads = std::numeric_limits<int32_t>::max();
    int32_t audioDeviceSimultaneousSources = 16;
    // Bytes of one buffer of a raw audio device.
    int32_t audioDeviceBufferSize = 512;
    int32_t audioDeviceBufferCount = 9;
    GLEmulation glEmulation = GLEmulation::GL20;
    // The context version asked for GL30, GL31 and GL32.
    int32_t gles30ContextMajorVersion = 3;
    int32_t gles30ContextMinorVersion = 2;
    // Framebuffer bits.
    int32_t r = 8;
    int32_t g = 8;
    int32_t b = 8;
    int32_t a = 8;
    int32_t depth = 16;
    int32_t stencil = 0;
    int32_t samples = 0;
    bool transparentFramebuffer = false;
    // Loop rate when no window rendered; at least 1.
    int32_t idleFPS = 60;
    // Frame-rate cap of the loop; 0 or less is no cap.
    int32_t foregroundFPS = 0;
    bool pauseWhenMinimized = true;
    bool pauseWhenLostFocus = false;
    std::u16string preferencesDirectory = u".prefs/";
    Files::FileType preferencesFileType = Files::FileType::External;
    HdpiMode hdpiMode = HdpiMode::Logical;
    // GL debug context and debug output.
    bool debug = false;
    // Where GL debug messages go. Not owned; shared by copies.
    std::ostream* debugStream;

    // Every default.
    DesktopApplicationConfiguration();

    // A new configuration: the defaults, then set(from).
    static DesktopApplicationConfiguration copy(const DesktopApplicationConfiguration& from);

    // The window part through setWindowConfiguration, then every application field in declared
    // order except the class-wide errorStream.
    void set(const DesktopApplicationConfiguration& from);

    void setForegroundFPS(int32_t fps);

    // The primary monitor's current video mode (see getDisplayMode(monitor)).
    static DesktopDisplayMode getDisplayMode();
    // The monitor's current video mode; bits per pixel = red + green + blue bits. When GLFW knows
    // no current mode (a monitor that is gone, or no monitor at all) the mode is 640x480 at
    // 60 Hz with 24 bits, so callers always get a usable mode.
    static DesktopDisplayMode getDisplayMode(const DesktopMonitor& monitor);
    // The monitor record of a GLFW handle: its position on the virtual desktop and its name
    // (empty when GLFW knows none). A null handle gives (0, 0, "").
    static DesktopMonitor toDesktopMonitor(GLFWmonitor* monitorHandle);
    // The position that centres a window of the given size in the monitor's work area; a window
    // larger than the work area in one direction is centred on the whole monitor in that
    // direction instead, and never starts before the monitor's left or top edge.
    static GridPoint2 calculateCenteredWindowPosition(const DesktopMonitor& monitor, int32_t width,
                                                      int32_t height);
};

namespace detail
{

// One axis of the centred position. When the window is larger than the work area the origin is
// the monitor's and the span the mode's size; otherwise the work area's. The result is
// max(origin, origin + (span - windowSize) / 2), the division truncating toward zero, computed
// without overflow and limited to the int range.
int32_t centeredWindowCoordinate(int32_t windowSize, int32_t areaOrigin, int32_t areaSize,
                                 int32_t monitorOrigin, int32_t modeSize) noexcept;

} // namespace detail

} // namespace zid
