// A bare engine window for the start-up benchmark: the engine's native library loaded as the game
// loads it, then the desktop application with the game's window settings (640x480, vsync) and a
// listener that only clears the screen each frame. It runs until the window is closed.

#include "ApplicationAdapter.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopApplication.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopNativesLoader.hpp"
#include "graphics/GL20.hpp"

namespace
{

class ClearOnly : public zid::ApplicationAdapter
{
public:
    void render() override
    {
        zid::Zid::gl->glClearColor(0, 0, 0, 1);
        zid::Zid::gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

int main()
{
    ClearOnly listener;
    zid::DesktopNativesLoader::load();
    zid::DesktopApplicationConfiguration config;
    config.setTitle(u"bare window");
    config.useVsync(true);
    config.setWindowedMode(640, 480);
    zid::DesktopApplication application(listener, config);
    return 0;
}
