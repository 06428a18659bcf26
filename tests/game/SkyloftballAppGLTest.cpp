// The game in the real desktop application and its frame loop: the real window, posted tasks,
// files, audio and input, with the offline services of OfflineServices.hpp except the menus, which a
// test replaces to see the frames (and, in a child process, to fail one).

#include "Zid.hpp"
#include "backends/desktop/DesktopApplication.hpp"
#include "backends/desktop/DesktopGraphics.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "backends/desktop/Platform.hpp"
#include "game/OfflineServices.hpp"
#include "game/Skyloftball.hpp"
#include "kit/Kit.hpp"
#include "support/PinLoadedLibraries.hpp"
#include "utils/Errors.hpp"

#include <exception>
#include <iostream>
#include <memory>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// The offline menus, counting the main menu's frames; at `closeAt` it asks the window to close,
// at `failAt` it raises an error as a broken screen would.
class WatchedMenus : public OfflineMenus
{
public:
    void mainMenu() override
    {
        OfflineMenus::mainMenu();
        if (frames == 0)
        {
            // While the context exists: the driver stays loaded and its leftover stays reachable.
            zid::test::pinLoadedLibraries();
        }
        ++frames;
        if (frames == failAt)
        {
            throw zid::StateError(u"the attract match broke");
        }
        if (frames == closeAt)
        {
            auto* graphics = static_cast<zid::DesktopGraphics*>(zid::Zid::graphics);
            glfwSetWindowShouldClose(graphics->getWindow().getWindowHandle(), GLFW_TRUE);
        }
    }
    int frames = 0;
    int closeAt = 0;
    int failAt = 0;
};

zid::DesktopApplicationConfiguration config()
{
    zid::DesktopApplicationConfiguration c;
    c.setWindowedMode(640, 480);
    c.foregroundFPS = 0;
    return c;
}

TEST(SkyloftballApp, startsOfflineRunsItsFramesAndDisposesWhenClosed)
{
    int frames = 0;
    {
        Services services;
        auto menus = std::make_unique<WatchedMenus>();
        menus->closeAt = 10;
        WatchedMenus* watched = menus.get();
        services.menus = std::move(menus);
        Skyloftball game({}, std::move(services));
        zid::DesktopApplication application(game, config());
        frames = watched->frames;
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_FALSE(Skyloftball::internetConnection);
    EXPECT_FALSE(zid::Kit::isLoaded());
}

TEST(SkyloftballAppDeathTest, errorEscapingAFrameEndsTheProgramWithItsTrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Services services;
            auto menus = std::make_unique<WatchedMenus>();
            menus->failAt = 3;
            services.menus = std::move(menus);
            Skyloftball game({}, std::move(services));
            // What the program's entry point does with an error that leaves the application.
            try
            {
                zid::DesktopApplication application(game, config());
            }
            catch (...)
            {
                zid::printTrace(std::current_exception(), std::cerr);
                zid::Platform::exitNow(1);
            }
            zid::Platform::exitNow(0);
        },
        ::testing::ExitedWithCode(1), "StateError.*the attract match broke");
}

} // namespace
} // namespace skyloftball
