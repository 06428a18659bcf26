#pragma once

// The program's entry point: prepares the natives, reads the command line, builds the
// configuration and runs the desktop application, whose constructor returns only when the
// program ends. Keeps no state.
//
// Exits that end the process at once (help, an invalid argument) flush standard output and
// standard error and end through zid::Platform::exitNow, never waiting on another thread.

#include "backends/desktop/DesktopApplicationConfiguration.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace skyloftball
{

class DesktopLauncher
{
public:
    DesktopLauncher() = delete;

    // The window title and the window icons (internal files, largest first).
    static constexpr std::u16string_view TITLE = u"Skyloftball";
    static constexpr std::u16string_view ICONS[4] = {u"skyloftball128.png", u"skyloftball64.png",
                                                     u"skyloftball32.png", u"skyloftball16.png"};
    // The foreground rate when the display reports no usable refresh rate.
    static constexpr int32_t FALLBACK_FOREGROUND_FPS = 61;

    // StartupHelper first; stops there when it asks to; else createApplication. Arguments are the
    // command line without the program's name. Returns the exit status of a normal end (0).
    static int main(std::span<const std::string> args);
    // Reads the command line (help and invalid arguments end the process here, before any
    // window), loads the natives, builds the configuration and runs the application.
    static void createApplication(std::span<const std::string> args);
    // A fresh configuration with the title, vertical sync, the foreground rate, a 640 by 480
    // window and the four icons. Reads the primary display mode, which starts GLFW.
    static zid::DesktopApplicationConfiguration getDefaultConfiguration();
    // The refresh rate + 1; FALLBACK_FOREGROUND_FPS for a rate of 0 or less (a virtual display or
    // a driver that does not know it), which would otherwise cap the game at one frame a second.
    static int32_t foregroundFPSFor(int32_t refreshRate) noexcept;
};

} // namespace skyloftball
