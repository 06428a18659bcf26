// The start of GLFW in a program that does not carry the engine's native library: the load fails
// before GLFW is touched, and GLFW stays not started so that a later start tries again.

#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/GlfwStartup.hpp"
#include "utils/SharedLibraryLoadRuntimeException.hpp"
#include "utils/ZidNativesLoader.hpp"

#include <string>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

TEST(GlfwStartupNatives, missingNativeLibraryStopsTheStartBeforeGlfw)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        SCOPED_TRACE(attempt);
        try
        {
            GlfwStartup::initializeGlfw();
            FAIL() << "started without the native library";
        }
        catch (const SharedLibraryLoadRuntimeException& e)
        {
            EXPECT_NE(std::string(e.what()).find("libzid64.so"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(ZidNativesLoader::isNativesLoaded());
        EXPECT_FALSE(GlfwStartup::isStarted());
        EXPECT_FALSE(GlfwStartup::hasErrorCallback());
        // GLFW was never initialised: it has no error callback of ours and no monitors.
        EXPECT_EQ(glfwSetErrorCallback(nullptr), nullptr);
    }
}

TEST(GlfwStartupNatives, displayQueriesReportTheSameFailure)
{
    EXPECT_THROW(DesktopApplicationConfiguration::getDisplayMode(), SharedLibraryLoadRuntimeException);
    EXPECT_FALSE(GlfwStartup::isStarted());
}

} // namespace
} // namespace zid
