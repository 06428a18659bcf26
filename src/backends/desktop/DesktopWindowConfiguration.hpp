#pragma once

// The window part of the desktop settings: geometry, flags, icons, title and the colour shown
// before the first frame. A plain record of public fields; the setters only store their
// arguments. DesktopApplicationConfiguration derives from it.
//
// Copies (setWindowConfiguration, and the copy constructor, which does the same) take every
// field by value, with a new icon path array, except these, which stay shared between the two
// configurations: the background colour object, the monitor, the display mode and the window
// listener. A fresh configuration owns a colour of its own (a copy of black), never the shared
// Color::BLACK itself, so changing it changes no other fresh configuration.
//
// Not thread-safe; built and read on the main thread.

#include "Files.hpp"
#include "backends/desktop/DesktopDisplays.hpp"
#include "graphics/Color.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zid
{

class DesktopWindowListener;

class DesktopWindowConfiguration
{
public:
    // Both -1: centred on the primary monitor.
    int32_t windowX = -1;
    int32_t windowY = -1;
    // In window units.
    int32_t windowWidth = 640;
    int32_t windowHeight = 480;
    // Size limits; -1 is no limit.
    int32_t windowMinWidth = -1;
    int32_t windowMinHeight = -1;
    int32_t windowMaxWidth = -1;
    int32_t windowMaxHeight = -1;
    bool windowResizable = true;
    // Title bar and border.
    bool windowDecorated = true;
    bool windowMaximized = false;
    bool autoIconify = true;
    // The file type of the icon paths; absent until icons are set.
    std::optional<Files::FileType> windowIconFileType;
    // Icon image paths, any sizes; absent when the window has no icons.
    std::optional<std::vector<std::u16string>> windowIconPaths;
    // Absent: the application substitutes the listener's type name.
    std::optional<std::u16string> title;
    // Never null.
    std::shared_ptr<Color> initialBackgroundColor = std::make_shared<Color>(Color::BLACK);
    bool initialVisible = true;
    // Swap interval 1 when set, else 0.
    bool vSyncEnabled = true;
    // Carried and copied, but nothing in the engine sets them: the window is always created on
    // the desktop, never full screen. Not owned.
    DesktopWindowListener* windowListener = nullptr;
    const DesktopMonitor* windowMaximizedMonitor = nullptr;
    const DesktopDisplayMode* fullscreenMode = nullptr;

    // Copies every window field of `config`, in declared order, as the header says.
    void setWindowConfiguration(const DesktopWindowConfiguration& config);

    void setTitle(std::u16string title_);
    // Sets vSyncEnabled.
    void useVsync(bool vsync);
    // Sets windowWidth and windowHeight.
    void setWindowedMode(int32_t width, int32_t height);
    // Internal icon files; the array itself is kept.
    void setWindowIcon(std::vector<std::u16string> paths);
};

} // namespace zid
