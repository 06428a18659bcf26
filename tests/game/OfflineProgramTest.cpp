// The real skyloftball program on the display of the test (Xvfb), started with no arguments and a
// settings file naming a loopback port that nothing listens on: it says once that it cannot reach
// the website, shows the offline main menu's attract match, and ends with status 0 when its window
// gets the window manager's close request, sent here through Xlib as a desktop would send it.

#include "server/support/FreePort.hpp"
#include "support/TestPaths.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// After the test framework, which X11's macros None, Bool and Status would otherwise break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string windowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string found;
    if (XFetchName(display, window, &name) != 0 && name != nullptr)
    {
        found = name;
        XFree(name);
    }
    return found;
}

// The first window below `root` named `title` whose _NET_WM_PID is `pid` (or that has none).
std::optional<Window> findWindow(Display* display, Window root, const std::string& title)
{
    Window parentOut = 0;
    Window rootOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootOut, &parentOut, &children, &count) == 0)
    {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        if (windowName(display, children[i]) == title)
        {
            found = children[i];
        }
        else
        {
            found = findWindow(display, children[i], title);
        }
    }
    if (children != nullptr)
    {
        XFree(children);
    }
    return found;
}

// The window manager's close request: WM_PROTOCOLS with WM_DELETE_WINDOW.
void sendCloseRequest(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// How many different colours the window shows in the band of the words at its top.
size_t coloursAtTheTop(Display* display, Window window)
{
    XImage* image = XGetImage(display, window, 200, 20, 240, 40, AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        return 0;
    }
    std::set<unsigned long> colours;
    for (int y = 0; y < image->height; ++y)
    {
        for (int x = 0; x < image->width; ++x)
        {
            colours.insert(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return colours.size();
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t countLines(const std::string& text, const std::string& prefix)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

class OfflineProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A window that goes away between the search and a request is no reason to end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "needs a display (run under Xvfb)";
        folder = fs::path(::testing::TempDir()) / ("offline-program-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "data");
        fs::create_directories(folder / "cache");
    }

    void TearDown() override
    {
        if (child > 0)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (display != nullptr)
        {
            XCloseDisplay(display);
        }
        fs::remove_all(folder);
    }

    // Starts the program with no arguments, its output in one file.
    void launch(const fs::path& settings)
    {
        const fs::path output = folder / "output.txt";
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("SKYLOFTBALL_SETTINGS", settings.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
            ::setenv("ALSOFT_DRIVERS", "null", 1);
            // In the address-sanitizer build the program's exit is checked for memory errors but
            // not for leaks: the X and GL libraries it loads at run time are unloaded by then, and
            // a few hundred bytes they keep can be traced to no module. The in-process tests of
            // the real application (OfflineAppGLTest) keep the leak check for the game's own code.
            if (const char* options = std::getenv("ASAN_OPTIONS"))
            {
                const std::string withoutLeaks = std::string(options) + ":detect_leaks=0";
                ::setenv("ASAN_OPTIONS", withoutLeaks.c_str(), 1);
            }
            ::execl(ZID_SKYLOFTBALL_PROGRAM, ZID_SKYLOFTBALL_PROGRAM, static_cast<char*>(nullptr));
            std::_Exit(127);
        }
    }

    bool running()
    {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
        {
            child = -1;
            exitStatus = status;
            return false;
        }
        return true;
    }

    // Waits up to `limit` for the program to end; its wait status, or none.
    std::optional<int> waitForExit(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until)
        {
            if (!running())
            {
                return exitStatus;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    Display* display = nullptr;
    fs::path folder;
    pid_t child = -1;
    int exitStatus = 0;
};

TEST_F(OfflineProgram, showsTheOfflineMenuUntilItsWindowIsClosed)
{
    // No listener there: the game's connection is refused.
    const int port = skyloftball::server::test::freePort();
    ASSERT_GT(port, 0);
    const fs::path settings = folder / "settings.properties";
    std::ofstream(settings) << "tolvaneSite=https://127.0.0.1:" << port << "\n";
    launch(settings);

    std::optional<Window> window;
    for (int i = 0; i < 300 && !window; ++i)
    {
        ASSERT_TRUE(running()) << "ended before its window appeared:\n" << readAll(folder / "output.txt");
        window = findWindow(display, DefaultRootWindow(display), "Skyloftball");
        if (!window)
        {
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(window.has_value()) << "no window titled Skyloftball";

    // Three seconds of the attract match; the words at the top show more than the field colour.
    size_t mostColours = 0;
    for (int i = 0; i < 6; ++i)
    {
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(running()) << "ended while the menu showed:\n" << readAll(folder / "output.txt");
        mostColours = std::max(mostColours, coloursAtTheTop(display, *window));
    }
    EXPECT_GE(mostColours, 2u);

    sendCloseRequest(display, *window);
    const std::optional<int> status = waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "still running 10 s after the close request";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ":\n"
                                    << readAll(folder / "output.txt");
    EXPECT_EQ(WEXITSTATUS(*status), 0) << readAll(folder / "output.txt");

    const std::string output = readAll(folder / "output.txt");
    EXPECT_EQ(countLines(output, "[Error] Could not connect to website: "), 1u) << output;
    EXPECT_EQ(countLines(output, "[Error]"), 1u) << output;
}

} // namespace
