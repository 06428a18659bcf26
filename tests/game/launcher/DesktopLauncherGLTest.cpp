// The launcher: its configuration, and the skyloftball program run as a child process (the
// window cases under Xvfb).

#include "backends/desktop/GlfwStartup.hpp"
#include "game/base/CommandLine.hpp"
#include "game/launcher/DesktopLauncher.hpp"
#include "support/TestPaths.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

// Last: Xlib defines None, Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// POSIX leaves the declaration of environ to the program; Program copies the child's environment
// from it.
extern char** environ;

namespace skyloftball
{
namespace
{

// One row of the rate table: the monitor's refresh rate and the frame limit expected for it.
struct RateCase
{
    const char* name;
    int32_t refreshRate;
    int32_t fps;
};

class ForegroundRate : public testing::TestWithParam<RateCase>
{
};

// A known rate gives one more, so 60 becomes 61 and 144 becomes 145. Zero and negative rates count
// as unknown and give 61. The largest int32_t stays as it is, since adding one would overflow.
TEST_P(ForegroundRate, isOneAboveTheRefreshRateOr61WhenTheRateIsUnknown)
{
    EXPECT_EQ(DesktopLauncher::foregroundFPSFor(GetParam().refreshRate), GetParam().fps);
}

INSTANTIATE_TEST_SUITE_P(Rates, ForegroundRate,
                         testing::Values(RateCase{"sixty", 60, 61}, RateCase{"high", 144, 145},
                                         RateCase{"zeroIsUnknown", 0, 61}, RateCase{"negative", -1, 61},
                                         RateCase{"largestStays", std::numeric_limits<int32_t>::max(),
                                                  std::numeric_limits<int32_t>::max()}),
                         [](const testing::TestParamInfo<RateCase>& p) { return std::string(p.param.name); });

// Compares the launcher's configuration with a default-constructed one: the changed settings are
// checked by value, the others against the defaults. Asking for the configuration must leave GLFW
// started, because the test then reads the monitor's video mode itself to work out the expected
// frame limit.
TEST(DesktopLauncherGL, defaultConfigurationChangesTheFiveLauncherSettings)
{
    const zid::DesktopApplicationConfiguration config = DesktopLauncher::getDefaultConfiguration();
    const zid::DesktopApplicationConfiguration defaults;
    ASSERT_TRUE(zid::GlfwStartup::isStarted());
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);

    EXPECT_EQ(config.title.value_or(u""), u"Skyloftball");
    EXPECT_TRUE(config.vSyncEnabled);
    EXPECT_EQ(config.foregroundFPS, DesktopLauncher::foregroundFPSFor(mode->refreshRate));
    EXPECT_GT(config.foregroundFPS, 1);
    EXPECT_EQ(config.windowWidth, 640);
    EXPECT_EQ(config.windowHeight, 480);
    EXPECT_EQ(config.windowIconFileType, zid::Files::FileType::Internal);
    EXPECT_EQ(config.windowIconPaths,
              (std::vector<std::u16string>{u"skyloftball128.png", u"skyloftball64.png", u"skyloftball32.png",
                                           u"skyloftball16.png"}));
    // Everything else keeps the engine's defaults.
    EXPECT_EQ(config.idleFPS, defaults.idleFPS);
    EXPECT_EQ(config.windowX, defaults.windowX);
    EXPECT_EQ(config.windowResizable, defaults.windowResizable);
    EXPECT_EQ(config.glEmulation, defaults.glEmulation);
    EXPECT_EQ(config.depth, defaults.depth);
    EXPECT_EQ(config.disableAudio, defaults.disableAudio);
}

// The program as a child process; its standard output and error are collected.
class Program
{
public:
    // `extraEnvironment`: "NAME=value" entries added to this process's environment.
    explicit Program(const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnvironment = {})
    {
        // If a pipe cannot be made, pid stays -1, and the tests stop at their check that it is
        // above 0.
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output and error become the write ends of the two pipes; the read
        // ends belong to this process alone, so the child closes its copies.
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        // By convention the first argument is the program itself. The argv pointers point into
        // these strings, so the vector must not change once they have been taken.
        std::vector<std::string> all{ZID_SKYLOFTBALL};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
        {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> extra = extraEnvironment;
        std::vector<char*> env;
        // An extra entry replaces an inherited one of the same name (the first of two wins in getenv).
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string_view entry(*e);
            const bool replaced =
                std::any_of(extra.begin(), extra.end(),
                            [&](const std::string& x)
                            {
                                const size_t eq = x.find('=');
                                // The names are compared with their equals sign. For
                                // "ASAN_OPTIONS=detect_leaks=0" the first '=' is at index 12, so
                                // 13 characters are compared, and a longer name that merely starts
                                // with ASAN_OPTIONS does not match.
                                return entry.substr(0, eq + 1) == std::string_view(x).substr(0, eq + 1);
                            });
            if (!replaced)
            {
                env.push_back(*e);
            }
        }
        for (std::string& e : extra)
        {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
        if (posix_spawn(&pid, ZID_SKYLOFTBALL, &actions, nullptr, argv.data(), env.data()) != 0)
        {
            // After a failed spawn the content of pid is unspecified, so it is put back to the
            // value that means no child.
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its write ends: a read reports the end of the data only when
        // no process holds the pipe open for writing, so drain would otherwise never return.
        close(outPipe[1]);
        close(errPipe[1]);
    }
    // A test that leaves early through a failed ASSERT still has its child running; it is killed
    // and then reaped so that neither a process nor a zombie remains. Read ends that finish() has
    // already closed are -1 and are skipped.
    ~Program()
    {
        if (pid > 0 && !waited)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {outPipe[0], errPipe[0]})
        {
            if (fd >= 0)
            {
                close(fd);
            }
        }
    }

    // Waits for the end and reads the output; the exit status, or -1 when it did not exit.
    int finish()
    {
        // The output is read before waitpid, because waiting first would hang on a child that is
        // blocked writing to a full pipe.
        drain(outPipe[0], out);
        drain(errPipe[0], err);
        int wstatus = 0;
        waited = waitpid(pid, &wstatus, 0) == pid;
        // A child ended by a signal has no exit status and gives -1, which no expected status in
        // this file equals.
        return waited && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    // Whether the program has ended within the time, without reading its output.
    bool endsWithin(std::chrono::milliseconds time, int& status)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end)
        {
            int wstatus = 0;
            if (waitpid(pid, &wstatus, WNOHANG) == pid)
            {
                waited = true;
                status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Stays -1 when the child could not be started, so tests check it before they use the other
    // methods.
    pid_t pid = -1;
    std::string out;
    std::string err;

private:
    // Appends whatever arrives until read returns 0 at the end of the data, or an error. The
    // descriptor is taken by reference and set to -1 after closing, so the destructor does not
    // close the same number twice.
    static void drain(int& fd, std::string& into)
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
        {
            into.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        fd = -1;
    }

    // Index 0 is the read end and index 1 the write end; -1 marks a pipe that was never opened.
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // Set once waitpid has reaped the child. From then on the system may give the pid to another
    // process, so the destructor must not signal it.
    bool waited = false;
};

// One command line with the exit status and output expected from it. An empty errStart means that
// standard error must be empty, not that its content does not matter.
struct ExitCase
{
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    // Expected at the start of standard error (the error's trace follows).
    std::string errStart;
};

class LauncherExit : public testing::TestWithParam<ExitCase>
{
};

TEST_P(LauncherExit, endsBeforeAnyWindowWithTheCommandLinesStatus)
{
    const ExitCase& c = GetParam();
    Program program(c.args);
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(program.finish(), c.status);
    EXPECT_EQ(program.out, c.out);
    EXPECT_EQ(program.err.substr(0, c.errStart.size()), c.errStart);
    // Comparing an empty prefix succeeds for any output, so the cases without an expected error
    // need this check of the whole text.
    if (c.errStart.empty())
    {
        EXPECT_EQ(program.err, "");
    }
}

// The program ends the usage text with a line break, which the exact comparison of standard output
// has to include.
const std::string usage = std::string(CommandLine::USAGE) + "\n";

// The help cases show that the flag wins wherever it stands, even after an invalid argument or in
// fourth place, and that "--HELP" works as well. A bad argument gives status 1, with the message
// on standard error and nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LauncherExit,
    testing::Values(
        ExitCase{"help", {"--help"}, 0, usage, ""}, ExitCase{"shortHelp", {"-h"}, 0, usage, ""},
        ExitCase{"helpBeatsAnInvalidArgument", {"--bogus", "-h"}, 0, usage, ""},
        ExitCase{"helpAfterTheThirdArgument", {"--mute", "--nosave", "a.lumcode", "--HELP"}, 0, usage, ""},
        ExitCase{"invalidArgument",
                 {"--bogus"},
                 1,
                 "",
                 "ArgumentError: \"--bogus\" is not a valid argument. It needs to be a file or "
                 "flag. Try "
                 "\"--help\" for more information."},
        ExitCase{"fileWithoutDot",
                 {"--mute", "code"},
                 1,
                 "",
                 "ArgumentError: \"code\" is not a valid argument. It needs to be a file or flag. Try "
                 "\"--help\" for more information."}),
    [](const testing::TestParamInfo<ExitCase>& p) { return std::string(p.param.name); });

// The top-level X window named `title`, searched among the root's children and theirs.
Window findWindow(Display* display, Window parent, const std::string& title, int depth)
{
    // The search goes depth first and returns the first match, or 0 when there is none. With depth
    // 2 it looks at the children of the starting window and at two further levels below them.
    Window root = 0;
    Window parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0)
    {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr)
        {
            if (title == name)
            {
                found = children[i];
            }
            // Xlib allocates both the name and the list of children, and the caller has to release
            // them with XFree.
            XFree(name);
        }
        // A window manager may wrap a program's window in a frame of its own, which puts the
        // titled window below the root's direct children.
        if (found == 0 && depth > 0)
        {
            found = findWindow(display, children[i], title, depth - 1);
        }
    }
    if (children != nullptr)
    {
        XFree(children);
    }
    return found;
}

// Runs the real program from its start to a normal close: wait for the window, check its size, ask
// it to close, then check the exit status and the error output.
TEST(DesktopLauncherGL, programOpensItsWindowAndEndsWithZeroWhenTheWindowIsClosed)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display (run under xvfb-run)";
    // Under the sanitizers, GL drivers unloaded by glfwTerminate leave one allocation that the leak
    // check of the program's exit would report (and turn into exit status 1); the in-process
    // application tests keep the leak check on.
    Program program({}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(program.pid, 0);

    Window window = 0;
    XWindowAttributes attributes{};
    // The window appears some time after the spawn, so it is polled for up to 20 seconds, with 50
    // milliseconds between attempts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        window = findWindow(display, DefaultRootWindow(display), "Skyloftball", 2);
        if (window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable)
        {
            break;
        }
        // A window that was found but is not yet viewable is forgotten, so that running out of
        // time leaves 0 and the assertion below fails.
        window = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(window, 0u) << "no viewable window titled Skyloftball";
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);

    // Let it run some frames, then close it as a window manager would.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = -1;
    ASSERT_FALSE(program.endsWithin(std::chrono::milliseconds(0), status)) << "ended by itself: " << status;
    // This is the close request of the X window manager protocol: a WM_PROTOCOLS message whose
    // first value is the WM_DELETE_WINDOW atom. Format 32 means that the data is read as longs.
    // The program may therefore shut down in order, where a kill would give no exit status of 0.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the program.
    XSendEvent(display, window, False, NoEventMask, &close);
    // XSendEvent only places the request in Xlib's buffer; the flush sends it to the server.
    XFlush(display);
    XCloseDisplay(display);

    // The program ends by itself; its output is read once it has closed its pipes.
    EXPECT_EQ(program.finish(), 0) << program.err;
    // Without a web-service address the game stays offline after one error line.
    size_t errors = 0;
    // Each search starts one character after the last hit, so the same marker is not found twice.
    // The count must be exactly one, and the check after it ties that one error to the failed
    // connection.
    for (size_t at = program.err.find("[Error] "); at != std::string::npos;
         at = program.err.find("[Error] ", at + 1))
    {
        ++errors;
    }
    EXPECT_EQ(errors, 1u) << program.err;
    EXPECT_NE(program.err.find("[Error] Could not connect to website: "), std::string::npos) << program.err;
}

} // namespace
} // namespace skyloftball
