// The application's preferences stores in a real application run (under Xvfb): one store per
// name for the life of the application, in ".prefs/" under the user's home.

#include "ApplicationAdapter.hpp"
#include "Preferences.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopApplication.hpp"
#include "backends/desktop/DesktopGraphics.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "support/PinLoadedLibraries.hpp"
#include "utils/SystemProperties.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Runs inside the application: create fetches the stores and render ends the loop. The pointers
// are kept so that the test can compare them once the loop is over.
class PreferencesListener : public ApplicationAdapter
{
public:
    Preferences* first = nullptr;
    Preferences* again = nullptr;
    Preferences* other = nullptr;

    void create() override
    {
        test::pinLoadedLibraries();
        first = Zid::app->getPreferences(u"chooser");
        again = Zid::app->getPreferences(u"chooser");
        other = Zid::app->getPreferences(u"other");
        // Only this store is flushed; the other one stays unflushed so that the test can show it
        // leaves no file.
        first->putString(u"lastDirectory", u"/data").flush();
    }
    void render() override
    {
        auto* graphics = static_cast<DesktopGraphics*>(Zid::graphics);
        // The close flag set in the first frame ends the loop, so the constructor of
        // DesktopApplication can return to the test.
        glfwSetWindowShouldClose(graphics->getWindow().getWindowHandle(), GLFW_TRUE);
    }
};

TEST(DesktopPreferencesGL, oneStorePerNameUnderThePreferencesDirectoryOfTheHome)
{
    std::random_device seed;
    // A random suffix keeps runs apart, so no stores from an earlier run are found.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("zid-home-" + std::to_string(seed()));
    std::filesystem::create_directories(home);
    // Before anything reads the home directory: the external root is fixed at its first use.
    const SystemProperties::Override homeOverride(SystemProperties::USER_HOME, home.string());

    PreferencesListener listener;
    DesktopApplicationConfiguration config;
    config.setWindowedMode(640, 480);
    {
        // The constructor runs the whole loop: the listener's pointers are filled by the time it
        // returns. The inner scope ends the application before its file is read.
        DesktopApplication app(listener, config);
        EXPECT_NE(listener.first, nullptr);
        EXPECT_EQ(listener.first, listener.again);
        EXPECT_NE(listener.first, listener.other);
        EXPECT_EQ(app.getPreferences(u"chooser"), listener.first) << "kept after the loop ended";
    }

    const std::filesystem::path file = home / ".prefs" / "chooser";
    // Binary mode keeps the \r\n of the entry line as written.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<entry key=\"lastDirectory\">/data</entry>\r\n"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(home / ".prefs" / "other"))
        << "a store never flushed writes nothing";
    std::filesystem::remove_all(home);
}

} // namespace
} // namespace zid
