/*
 * Stores desktop window settings: one method copies a whole configuration field by field, and the
 * setters overwrite single fields with no range check and no GLFW call.
 */
#include "backends/desktop/DesktopWindowConfiguration.hpp"

#include <utility>

namespace zid
{

// The fields are listed by hand, so a field added to the class needs a line here too, or the
// target keeps its old value.
void DesktopWindowConfiguration::setWindowConfiguration(const DesktopWindowConfiguration& config)
{
    windowX = config.windowX;
    windowY = config.windowY;
    windowWidth = config.windowWidth;
    windowHeight = config.windowHeight;
    windowMinWidth = config.windowMinWidth;
    windowMinHeight = config.windowMinHeight;
    windowMaxWidth = config.windowMaxWidth;
    windowMaxHeight = config.windowMaxHeight;
    windowResizable = config.windowResizable;
    windowDecorated = config.windowDecorated;
    windowMaximized = config.windowMaximized;
    autoIconify = config.autoIconify;
    windowIconFileType = config.windowIconFileType;
    // A new array of the same paths (absent stays absent).
    windowIconPaths = config.windowIconPaths;
    title = config.title;
    initialBackgroundColor = config.initialBackgroundColor;
    initialVisible = config.initialVisible;
    vSyncEnabled = config.vSyncEnabled;
    windowListener = config.windowListener;
    windowMaximizedMonitor = config.windowMaximizedMonitor;
    fullscreenMode = config.fullscreenMode;
}

void DesktopWindowConfiguration::setTitle(std::u16string title_)
{
    title = std::move(title_);
}

void DesktopWindowConfiguration::useVsync(bool vsync)
{
    vSyncEnabled = vsync;
}

void DesktopWindowConfiguration::setWindowedMode(int32_t width, int32_t height)
{
    windowWidth = width;
    windowHeight = height;
}

void DesktopWindowConfiguration::setWindowIcon(std::vector<std::u16string> paths)
{
    // The type is set together with the paths, since paths alone do not say where to look. An
    // empty list still makes windowIconPaths present, which differs from absent.
    windowIconFileType = Files::FileType::Internal;
    windowIconPaths = std::move(paths);
}

} // namespace zid
