// A GLFW start that fails (no X display can be opened) and what follows it. In its own program,
// because GLFW's state is process-wide.

#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/GlfwStartup.hpp"
#include "utils/Errors.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

class GlfwStartupFailure : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* display = std::getenv("DISPLAY"))
        {
            realDisplay = display;
        }
        // No X server answers on this display number.
        setenv("DISPLAY", ":32123", 1);
        DesktopApplicationConfiguration::errorStream = &errors;
    }
    void TearDown() override
    {
        DesktopApplicationConfiguration::errorStream = &std::cerr;
        restoreDisplay();
    }
    void restoreDisplay()
    {
        if (realDisplay)
        {
            setenv("DISPLAY", realDisplay->c_str(), 1);
        }
        else
        {
            unsetenv("DISPLAY");
        }
    }

    template <typename F> static std::string messageOf(F&& call)
    {
        try
        {
            call();
        }
        catch (const ZidRuntimeException& e)
        {
            return e.what();
        }
        return "no error";
    }

    std::optional<std::string> realDisplay;
    std::ostringstream errors;
};

TEST_F(GlfwStartupFailure, failedStartRaisesAndIsNeverRetried)
{
    EXPECT_EQ(messageOf([] { GlfwStartup::initializeGlfw(); }), "Unable to initialize GLFW");
    EXPECT_FALSE(GlfwStartup::isStarted());
    EXPECT_TRUE(GlfwStartup::hasErrorCallback());
    EXPECT_NE(errors.str().find("GLFW_PLATFORM_ERROR"), std::string::npos) << errors.str();

    // Even with a display that would answer, the start is not tried again.
    restoreDisplay();
    errors.str("");
    EXPECT_EQ(messageOf([] { GlfwStartup::initializeGlfw(); }), "Unable to initialize GLFW");
    EXPECT_FALSE(GlfwStartup::isStarted());
    EXPECT_EQ(errors.str(), "");
}

TEST_F(GlfwStartupFailure, displayQueriesAfterAFailedStartRaiseInsteadOfReachingGlfw)
{
    EXPECT_EQ(messageOf([] { DesktopApplicationConfiguration::getDisplayMode(); }),
              "Unable to initialize GLFW");
    errors.str("");
    const DesktopMonitor monitor(nullptr, 0, 0, u"");
    EXPECT_EQ(messageOf([] { DesktopApplicationConfiguration::getDisplayMode(); }),
              "Unable to initialize GLFW");
    EXPECT_EQ(messageOf([&] { DesktopApplicationConfiguration::getDisplayMode(monitor); }),
              "Unable to initialize GLFW");
    EXPECT_EQ(
        messageOf([&]
                  { DesktopApplicationConfiguration::calculateCenteredWindowPosition(monitor, 640, 480); }),
        "Unable to initialize GLFW");
    // No GLFW call was made after the failure, so GLFW reported nothing more.
    EXPECT_EQ(errors.str(), "");
}

} // namespace
} // namespace zid
