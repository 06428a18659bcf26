// Display queries and the start of GLFW against a real X display (run under Xvfb).

#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/GlfwStartup.hpp"
#include "utils/NativeOps.hpp"
#include "utils/Text.hpp"
#include "utils/ZidNativesLoader.hpp"

#include <sstream>
#include <string>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

class DesktopDisplayGL : public testing::Test
{
protected:
    void SetUp() override
    {
        DesktopApplicationConfiguration::errorStream = &errors;
        // A start that fails says why: GLFW's own lines went to the stream above.
        ASSERT_NO_THROW(GlfwStartup::initializeGlfw()) << errors.str();
        primary = glfwGetPrimaryMonitor();
        ASSERT_NE(primary, nullptr);
    }
    void TearDown() override { DesktopApplicationConfiguration::errorStream = &std::cerr; }

    std::ostringstream errors;
    GLFWmonitor* primary = nullptr;
};

TEST_F(DesktopDisplayGL, displayModeIsTheCurrentVideoModeOfThePrimaryMonitor)
{
    const GLFWvidmode* video = glfwGetVideoMode(primary);
    ASSERT_NE(video, nullptr);
    const DesktopDisplayMode mode = DesktopApplicationConfiguration::getDisplayMode();
    EXPECT_EQ(mode.getMonitor(), primary);
    EXPECT_EQ(mode.width, video->width);
    EXPECT_EQ(mode.height, video->height);
    EXPECT_EQ(mode.refreshRate, video->refreshRate);
    // Red, green and blue bits only (24 on the usual 8-bit-per-channel screen).
    EXPECT_EQ(mode.bitsPerPixel, video->redBits + video->greenBits + video->blueBits);
    EXPECT_EQ(errors.str(), "");
}

TEST_F(DesktopDisplayGL, launcherForegroundRateIsOneAboveTheRefreshRate)
{
    DesktopApplicationConfiguration config;
    config.setForegroundFPS(DesktopApplicationConfiguration::getDisplayMode().refreshRate + 1);
    EXPECT_EQ(config.foregroundFPS, glfwGetVideoMode(primary)->refreshRate + 1);
}

TEST_F(DesktopDisplayGL, monitorRecordAndItsDisplayMode)
{
    int x = -7;
    int y = -7;
    glfwGetMonitorPos(primary, &x, &y);
    const DesktopMonitor monitor = DesktopApplicationConfiguration::toDesktopMonitor(primary);
    EXPECT_EQ(monitor.getMonitorHandle(), primary);
    EXPECT_EQ(monitor.virtualX, x);
    EXPECT_EQ(monitor.virtualY, y);
    ASSERT_NE(glfwGetMonitorName(primary), nullptr);
    EXPECT_EQ(toUtf8(monitor.name), glfwGetMonitorName(primary));

    const DesktopDisplayMode mode = DesktopApplicationConfiguration::getDisplayMode(monitor);
    const DesktopDisplayMode primaryMode = DesktopApplicationConfiguration::getDisplayMode();
    EXPECT_EQ(mode.getMonitor(), primary);
    EXPECT_EQ(mode.toString(), primaryMode.toString());
}

TEST_F(DesktopDisplayGL, centredWindowUsesTheWorkAreaAndFallsBackToTheMonitor)
{
    int areaX = 0;
    int areaY = 0;
    int areaWidth = 0;
    int areaHeight = 0;
    glfwGetMonitorWorkarea(primary, &areaX, &areaY, &areaWidth, &areaHeight);
    ASSERT_GT(areaWidth, 640);
    ASSERT_GT(areaHeight, 480);
    const DesktopMonitor monitor = DesktopApplicationConfiguration::toDesktopMonitor(primary);

    const GridPoint2 centred =
        DesktopApplicationConfiguration::calculateCenteredWindowPosition(monitor, 640, 480);
    EXPECT_EQ(centred.x, areaX + (areaWidth - 640) / 2);
    EXPECT_EQ(centred.y, areaY + (areaHeight - 480) / 2);

    // Larger than the area in both directions: the monitor's top-left corner.
    const GridPoint2 large = DesktopApplicationConfiguration::calculateCenteredWindowPosition(
        monitor, areaWidth + 100, areaHeight + 1);
    EXPECT_EQ(large.x, monitor.virtualX);
    EXPECT_EQ(large.y, monitor.virtualY);
}

TEST_F(DesktopDisplayGL, monitorWithoutVideoModeGetsTheFallbackMode)
{
    const DesktopMonitor gone(nullptr, 10, 20, u"gone");
    const DesktopDisplayMode mode = DesktopApplicationConfiguration::getDisplayMode(gone);
    EXPECT_EQ(mode.getMonitor(), nullptr);
    EXPECT_EQ(toUtf8(mode.toString()), "640x480, bpp: 24, hz: 60");

    // Centred on the fallback mode at the monitor's position.
    const GridPoint2 centred =
        DesktopApplicationConfiguration::calculateCenteredWindowPosition(gone, 320, 240);
    EXPECT_EQ(centred.x, 10 + 160);
    EXPECT_EQ(centred.y, 20 + 120);

    const DesktopMonitor none = DesktopApplicationConfiguration::toDesktopMonitor(nullptr);
    EXPECT_EQ(none.getMonitorHandle(), nullptr);
    EXPECT_EQ(none.virtualX, 0);
    EXPECT_EQ(none.virtualY, 0);
    EXPECT_EQ(none.name, u"");
    EXPECT_EQ(errors.str(), "");
}

void markerCallback(int, const char*)
{
}

// This program carries the native library, as the game does: the first start of GLFW loaded it
// and bound the native operations before GLFW itself started.
TEST_F(DesktopDisplayGL, startLoadsTheNativeLibraryFirst)
{
    EXPECT_TRUE(ZidNativesLoader::isNativesLoaded());
    EXPECT_TRUE(NativeOps::isBound());
}

TEST_F(DesktopDisplayGL, laterStartsNeitherReinstallTheCallbackNorRestartGlfw)
{
    EXPECT_TRUE(GlfwStartup::isStarted());
    const GLFWerrorfun ours = glfwSetErrorCallback(markerCallback);
    ASSERT_NE(ours, nullptr);
    DesktopApplicationConfiguration::getDisplayMode();
    GlfwStartup::initializeGlfw();
    EXPECT_EQ(glfwSetErrorCallback(ours), markerCallback);

    // Terminated behind the start's back, GLFW is not started again by a later start.
    glfwTerminate();
    GlfwStartup::initializeGlfw();
    EXPECT_EQ(glfwGetPrimaryMonitor(), nullptr);
    EXPECT_NE(errors.str().find("GLFW_NOT_INITIALIZED"), std::string::npos) << errors.str();

    // Back to a running GLFW for the tests that follow in this process.
    GlfwStartup::releaseErrorCallback();
    GlfwStartup::initializeGlfw();
    EXPECT_NE(glfwGetPrimaryMonitor(), nullptr);
}

TEST_F(DesktopDisplayGL, releasedCallbackIsInstalledAgainByTheNextStart)
{
    GlfwStartup::releaseErrorCallback();
    EXPECT_FALSE(GlfwStartup::hasErrorCallback());
    EXPECT_FALSE(GlfwStartup::isStarted());
    EXPECT_EQ(glfwSetErrorCallback(nullptr), nullptr);
    glfwTerminate();

    GlfwStartup::initializeGlfw();
    EXPECT_TRUE(GlfwStartup::isStarted());
    EXPECT_NE(glfwGetPrimaryMonitor(), nullptr);
    const GLFWerrorfun installed = glfwSetErrorCallback(nullptr);
    EXPECT_NE(installed, nullptr);
    glfwSetErrorCallback(installed);
}

TEST_F(DesktopDisplayGL, glfwErrorsArePrintedAsOneLineWithNameAndDescription)
{
    glfwWindowHint(0x7FFF0001, 0);
    // No frames of raw addresses after it: they tell a user nothing.
    const std::string printed = errors.str();
    EXPECT_EQ(printed, "[GLFW] GLFW_INVALID_ENUM (0x10003) error: Invalid window hint 0x7FFF0001\n");

    // The stream is read at each error.
    std::ostringstream other;
    DesktopApplicationConfiguration::errorStream = &other;
    glfwWindowHint(0x7FFF0002, 0);
    EXPECT_EQ(other.str(), "[GLFW] GLFW_INVALID_ENUM (0x10003) error: Invalid window hint 0x7FFF0002\n");
    EXPECT_EQ(errors.str(), printed);
}

} // namespace
} // namespace zid
