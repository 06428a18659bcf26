// The real skyloftball program against the real skyloftball-server (test mode: its scripted front
// beside the main port, the match server on a free UDP port), on the test's display (Xvfb). The
// program is started with a sign-in code file made by add-player; the test reads its log, asks the
// front's control socket for the requests it recorded, and clicks into the window through XTest
// at the menu's button corners, as a player would.

#include "server/support/EngineClient.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Credential.hpp"
#include "store/SqliteStore.hpp"
#include "support/TestPaths.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// After the test framework, which X11's macros None, Bool and Status would otherwise break.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#undef None
#undef Bool
#undef Status

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using skyloftball::server::test::readWhole;
using skyloftball::server::test::runProgram;
using skyloftball::server::test::ServedProgram;

constexpr int WIDTH = 640;
constexpr int WORLD_HEIGHT = 480;

// The account's colours (RRGGBB) where a test sets them: none is a palette colour, so whatever a
// swatch click picks differs from what the screen was built with.
constexpr uint32_t COLOUR1 = 0xc83232;
constexpr uint32_t COLOUR2 = 0x32b432;
constexpr uint32_t COLOUR3 = 0x3c3cdc;
constexpr uint32_t COLOUR4 = 0xdcdc3c;
constexpr uint32_t FIELD = 0x1e1e50;
constexpr uint32_t FRISBEE = 0xf0f0f0;

std::string hexColour(uint32_t rgb)
{
    char text[7] = {};
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(rgb));
    return text;
}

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
        found = windowName(display, children[i]) == title ? std::optional<Window>(children[i])
                                                          : findWindow(display, children[i], title);
    }
    if (children != nullptr)
    {
        XFree(children);
    }
    return found;
}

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

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// One line to the scripted front's control socket and its one-line answer.
std::string control(const fs::path& socketPath, const std::string& line)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        if (s >= 0)
        {
            ::close(s);
        }
        return {};
    }
    const std::string sent = line + "\n";
    if (::write(s, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
    {
        ::close(s);
        return {};
    }
    std::string answer;
    char c = 0;
    while (::read(s, &c, 1) == 1 && c != '\n')
    {
        answer.push_back(c);
    }
    ::close(s);
    return answer;
}

// The raw requests of the front's recordings, oldest first.
std::vector<std::string> recordedRequests(const fs::path& socketPath)
{
    const std::string answer = control(socketPath, R"({"command": "recordings"})");
    std::vector<std::string> raws;
    const std::regex hex("\"([0-9a-fA-F]+)\"");
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), hex); it != std::sregex_iterator();
         ++it)
    {
        raws.push_back(fromHex((*it)[1].str()));
    }
    return raws;
}

// The columns the recorded reads asked for, oldest first.
std::vector<std::string> readColumns(const fs::path& socketPath)
{
    std::vector<std::string> columns;
    const std::regex column("\"column\": \"([a-z_0-9]+)\"");
    for (const std::string& raw : recordedRequests(socketPath))
    {
        std::smatch found;
        if (raw.rfind("POST /getinfo ", 0) == 0 && std::regex_search(raw, found, column))
        {
            columns.push_back(found[1].str());
        }
    }
    return columns;
}

// The request lines ("POST /getinfo HTTP/1.1") of the front's recordings, oldest first.
std::vector<std::string> recordedRequestLines(const fs::path& socketPath)
{
    const std::string answer = control(socketPath, R"({"command": "recordings"})");
    std::vector<std::string> lines;
    const std::regex hex("\"([0-9a-fA-F]+)\"");
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), hex); it != std::sregex_iterator();
         ++it)
    {
        const std::string raw = fromHex((*it)[1].str());
        lines.push_back(raw.substr(0, raw.find("\r\n")));
    }
    return lines;
}

// The window's pixels as the player sees them, read back through X, with world coordinates (y
// upward) for the look-ups.
class Capture
{
public:
    Capture(Display* display, Window window)
    {
        XImage* image = XGetImage(display, window, 0, 0, WIDTH, WORLD_HEIGHT, AllPlanes, ZPixmap);
        if (image == nullptr)
        {
            return;
        }
        pixels.resize(static_cast<size_t>(WIDTH) * WORLD_HEIGHT);
        for (int row = 0; row < WORLD_HEIGHT; ++row)
        {
            for (int column = 0; column < WIDTH; ++column)
            {
                const unsigned long pixel = XGetPixel(image, column, row);
                pixels[static_cast<size_t>(row) * WIDTH + column] =
                    static_cast<uint32_t>(((pixel & image->red_mask) >> shift(image->red_mask)) << 16 |
                                          ((pixel & image->green_mask) >> shift(image->green_mask)) << 8 |
                                          ((pixel & image->blue_mask) >> shift(image->blue_mask)));
            }
        }
        XDestroyImage(image);
    }

    bool valid() const { return !pixels.empty(); }

    // 0xRRGGBB at world (x, y); NO_PIXEL when the window could not be read.
    uint32_t at(int x, int y) const
    {
        return pixels.empty()
                   ? NO_PIXEL
                   : pixels[static_cast<size_t>(WORLD_HEIGHT - 1 - y) * WIDTH + static_cast<size_t>(x)];
    }

    static constexpr uint32_t NO_PIXEL = 0xff000000;

    // How many pixels of the world rectangle (x, y, width, height) are within `tolerance` of
    // `colour` in every channel.
    int count(int x, int y, int width, int height, uint32_t colour, int tolerance = 8) const
    {
        int found = 0;
        for (int row = y; row < y + height; ++row)
        {
            for (int column = x; column < x + width; ++column)
            {
                found += near(at(column, row), colour, tolerance) ? 1 : 0;
            }
        }
        return found;
    }

    static bool near(uint32_t a, uint32_t b, int tolerance)
    {
        if ((a >> 24) != (b >> 24))
        {
            return false;
        }
        for (int s = 0; s < 24; s += 8)
        {
            if (std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)) > tolerance)
            {
                return false;
            }
        }
        return true;
    }

    // A portable pixmap of the capture, for a look at a failure.
    void save(const fs::path& file) const
    {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << WIDTH << " " << WORLD_HEIGHT << "\n255\n";
        for (const uint32_t pixel : pixels)
        {
            const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                                 static_cast<char>(pixel)};
            out.write(rgb, 3);
        }
    }

private:
    static int shift(unsigned long mask)
    {
        int s = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++s;
        }
        return s;
    }

    std::vector<uint32_t> pixels;
};

// What the screens show, in the account's colours of setColours. Text pixels are counted in the
// text's own colour, which no other drawing in the region has.
bool swatchFilled(const Capture& c, int x, int y, uint32_t colour)
{
    // The inside of the 60 by 30 swatch whose lower-left corner is (x, y).
    return c.count(x + 10, y + 8, 40, 14, colour, 2) == 40 * 14;
}

bool colourScreenShown(const Capture& c)
{
    return swatchFilled(c, 520, 300, COLOUR2) && swatchFilled(c, 180, 250, COLOUR3) &&
           swatchFilled(c, 520, 200, FRISBEE);
}

// `first`: the first colour as it stands (a swatch click sets it before its write is answered).
bool levelSelectShown(const Capture& c, uint32_t first)
{
    // "Level Shift" in the first colour, and the field where the colour screen has a swatch.
    return c.count(186, 343, 120, 22, first) > 40 && c.count(520, 300, 60, 30, FIELD, 2) == 60 * 30;
}

bool chooserShown(const Capture& c)
{
    // The chooser's window covers the middle of the field.
    return c.count(200, 150, 300, 150, FIELD, 2) == 0;
}

// The chooser faded in on any field: the lower part of its list (below the entries) all in the
// list's own dark grey, which is no colour of the palette that the signed-out menu is drawn from.
bool chooserListShown(const Capture& c)
{
    return c.count(220, 140, 340, 120, 0x1e2126, 2) == 340 * 120;
}

bool welcomeShown(const Capture& c)
{
    // "Welcome,", the name, " (Sign Out)": three lines of text in the fourth colour at (50, 250).
    return c.count(50, 287, 90, 14, COLOUR4, 2) > 30 && c.count(70, 270, 50, 14, COLOUR4, 2) > 15 &&
           c.count(50, 253, 90, 14, COLOUR4, 2) > 30;
}

// The most frequent colour of the window (every fourth pixel of every fourth row): the field's on
// every screen that draws on the field.
uint32_t fieldColour(const Capture& c)
{
    std::map<uint32_t, int> everywhere;
    for (int row = 0; row < WORLD_HEIGHT; row += 4)
    {
        for (int column = 0; column < WIDTH; column += 4)
        {
            ++everywhere[c.at(column, row)];
        }
    }
    uint32_t field = 0;
    for (const auto& [colour, n] : everywhere)
    {
        field = n > everywhere[field] ? colour : field;
    }
    return field;
}

bool levelShown(const Capture& c, uint32_t first)
{
    // The big level number at the top and "Time Left:" at the bottom, both in the first colour.
    return !chooserShown(c) && c.count(290, 415, 60, 60, first) > 100 &&
           c.count(180, 22, 120, 24, first) > 60;
}

class MenuProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "needs a display (run under Xvfb)";
        folder = fs::path(::testing::TempDir()) /
                 ("menu-program-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        for (const char* sub : {"config", "cache", "share", "home", "data"})
        {
            fs::create_directories(folder / sub);
        }
        fs::permissions(folder / "data", fs::perms::owner_all, fs::perm_options::replace);
        data = folder / "data" / "server";
        if (!startsTestServer)
        {
            return;
        }
        const auto init = runProgram(folder, {"--data", data.string(), "init"});
        ASSERT_EQ(init.status, 0) << init.err;
        const auto added = runProgram(
            folder, {"--data", data.string(), "add-player", "ann", "--code-file", codeFile().string()});
        ASSERT_EQ(added.status, 0) << added.err;
        server = std::make_unique<ServedProgram>(folder / "serve.log",
                                                 std::vector<std::string>{"--data", data.string(), "serve",
                                                                          "--port", "0", "--match-port", "0",
                                                                          "--test-mode", "--test-port", "0"});
        ASSERT_TRUE(server->waitForLog("test mode on https://127.0.0.1:", 15000))
            << readWhole(folder / "serve.log");
        const std::string log = readWhole(folder / "serve.log");
        mainPort = portAfter(log, "serving https://127.0.0.1:");
        matchPort = portAfter(log, "match server on udp 127.0.0.1:");
        frontPort = portAfter(log, "test mode on https://127.0.0.1:");
        ASSERT_GT(mainPort, 0) << log;
        ASSERT_GT(matchPort, 0) << log;
        ASSERT_GT(frontPort, 0) << log;
    }

    // The account's six colours, written through the main port (the front records nothing of it).
    void setColours()
    {
        std::string code = readWhole(codeFile());
        code = code.substr(0, code.find('\n'));
        skyloftball::server::test::EngineClient client((data / "pki" / "ca.pem").string());
        const std::pair<const char*, uint32_t> colours[] = {
            {"color1", COLOUR1}, {"color2", COLOUR2},   {"color3", COLOUR3},
            {"color4", COLOUR4}, {"fieldcolor", FIELD}, {"frisbeecolor", FRISBEE},
        };
        for (const auto& [column, rgb] : colours)
        {
            const std::string value = hexColour(rgb) + "ff";
            const auto written = client.post(
                "https://127.0.0.1:" + std::to_string(mainPort) + "/updateinfo",
                skyloftball::server::test::gameBody(skyloftball::server::codeDigest(code),
                                                    std::string("        \"column\": \"") + column +
                                                        "\",\n        \"value\": \"" + value + "\""));
            ASSERT_EQ(written.status, 200) << column << ": " << written.body << written.failure;
        }
    }

    void TearDown() override
    {
        if (child > 0)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        server.reset();
        if (display != nullptr)
        {
            XCloseDisplay(display);
        }
        fs::remove_all(folder);
    }

    static int portAfter(const std::string& log, const std::string& prefix)
    {
        const size_t at = log.find(prefix);
        return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + prefix.size());
    }

    fs::path codeFile() const { return folder / "ann.lumcode"; }
    fs::path controlSocket() const { return data / "test-control.sock"; }
    std::string output() const { return readWhole(folder / "output.txt"); }

    // The program with the settings of a deployment whose web service is on `webPort`, and
    // `arguments`.
    void launch(int webPort, const std::vector<std::string>& arguments)
    {
        const fs::path settings = folder / "settings.properties";
        std::ofstream(settings) << "tolvaneSite=https://127.0.0.1:" << webPort << "\n"
                                << "keyStoreFolder=" << (data / "pki").string() << "\n"
                                << "mainUdpServer=127.0.0.1\nmainPort=" << matchPort << "\n";
        const fs::path out = folder / "output.txt";
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::chdir(folder.c_str());
            ::setenv("SKYLOFTBALL_SETTINGS", settings.c_str(), 1);
            ::setenv("HOME", (folder / "home").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
            ::setenv("ALSOFT_DRIVERS", "null", 1);
            if (const char* options = std::getenv("ASAN_OPTIONS"))
            {
                const std::string withoutLeaks = std::string(options) + ":detect_leaks=0";
                ::setenv("ASAN_OPTIONS", withoutLeaks.c_str(), 1);
            }
            std::vector<std::string> copies = arguments;
            std::vector<char*> argv{const_cast<char*>(ZID_SKYLOFTBALL_PROGRAM)};
            for (std::string& a : copies)
            {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(ZID_SKYLOFTBALL_PROGRAM, argv.data());
            std::_Exit(127);
        }
        for (int i = 0; i < 300 && !window; ++i)
        {
            ASSERT_TRUE(running()) << "ended before its window appeared:\n" << output();
            window = findWindow(display, DefaultRootWindow(display), "Skyloftball");
            if (!window)
            {
                std::this_thread::sleep_for(50ms);
            }
        }
        ASSERT_TRUE(window.has_value()) << "no window titled Skyloftball";
    }

    bool running()
    {
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, WNOHANG) == child)
        {
            child = -1;
            exitStatus = status;
        }
        return child > 0;
    }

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

    // Waits until the program's output holds `count` lines starting with `prefix`.
    bool waitForLines(const std::string& prefix, size_t count, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until && running())
        {
            if (countLines(output(), prefix) >= count)
            {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return countLines(output(), prefix) >= count;
    }

    // A press and release of the first button a few pixels inside the lower-left corner (x, y)
    // of a widget, in the game's world (y upward).
    void clickAt(float x, float y)
    {
        int rootX = 0;
        int rootY = 0;
        Window childOut = 0;
        XTranslateCoordinates(display, *window, DefaultRootWindow(display), static_cast<int>(x) + 6,
                              WORLD_HEIGHT - static_cast<int>(y) - 6, &rootX, &rootY, &childOut);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(100ms);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(100ms);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(200ms);
        // Off every button, so that none is drawn in its hover colour afterwards.
        XTranslateCoordinates(display, *window, DefaultRootWindow(display), WIDTH - 2, 2, &rootX, &rootY,
                              &childOut);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
    }

    void typeText(const std::string& text)
    {
        for (const char c : text)
        {
            const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(std::string(1, c).c_str()));
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(50ms);
        }
    }

    void pressKey(const char* keysym)
    {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(100ms);
    }

    // Signed in from the code file (the account's colours set): the 19 profile items in, still 19
    // a moment later, and the signed-in menu built, so that a click finds its buttons.
    void expectSignedInFromTheCodeFile()
    {
        ASSERT_TRUE(waitForLines("[Load]", 19, 20s)) << output();
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(running()) << output();
        EXPECT_EQ(countLines(output(), "[Load]"), 19u) << output();
        EXPECT_EQ(countLines(output(), "[Error]"), 0u) << output();
        ASSERT_TRUE(waitForScreen("signed-in menu", welcomeShown));
    }

    // Where a failed wait keeps its last capture, beside the test's temporary folder.
    static fs::path keptCapture(const std::string& what)
    {
        return fs::path(::testing::TempDir()) /
               ("menu-program-" + std::to_string(::getpid()) + "-" + what + ".ppm");
    }

    // Waits until a capture of the window passes `shows`; on failure the last capture is kept
    // beside the test's temporary folder for a look.
    bool waitForScreen(const std::string& what, const std::function<bool(const Capture&)>& shows,
                       std::chrono::milliseconds limit = 10s)
    {
        return waitUntil(
            what,
            [&]
            {
                const Capture now(display, *window);
                return now.valid() && shows(now);
            },
            limit);
    }

    // Waits until `holds` (which may take captures of its own, as the steady counts do) is true;
    // on failure a capture of the window is kept for a look.
    bool waitUntil(const std::string& what, const std::function<bool()>& holds,
                   std::chrono::milliseconds limit = 10s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until && running())
        {
            if (holds())
            {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        if (!running())
        {
            ADD_FAILURE() << "ended before " << what << ":\n" << output();
            return false;
        }
        const fs::path kept = keptCapture(what);
        Capture(display, *window).save(kept);
        ADD_FAILURE() << "no " << what << " within " << limit.count() << " ms; last capture in " << kept
                      << "\n"
                      << output();
        return false;
    }

    // The Enter Code button's colour once the signed-out menu is drawn: the window shows before
    // the program's first frame, which a loaded machine (software GL) draws seconds later, and a
    // colour read off an undrawn window is no colour of the menu. Read again until the button's
    // line holds more than 30 steady pixels of it.
    std::optional<uint32_t> waitForSignedOutMenu()
    {
        uint32_t colour = Capture::NO_PIXEL;
        const bool drawn = waitUntil(
            "signed-out menu",
            [&]
            {
                colour = enterCodeColour();
                return colour != Capture::NO_PIXEL && steadyCount(400, 90, 90, 15, colour) > 30;
            },
            20s);
        return drawn ? std::optional<uint32_t>(colour) : std::nullopt;
    }

    // The colour of the signed-out menu's Enter Code button (drawn at random, like every
    // signed-out colour), read off the screen: of the pixels that three captures a moment apart
    // agree on (what the attract match's moving members do not cover), the colour other than the
    // field's (the most frequent of the window) that is most common in both the word "PLAY" (the
    // whole word, x 398 to 461: a member covers a part of it only), drawn in the same colour, and
    // the button's line at (405, 90), the line's own rectangle only: a member standing beside the
    // line, in its colour and over a part of PLAY, would be taken for the button otherwise. A
    // colour that stands over the line as a patch wider than a letter's stroke is a member's.
    uint32_t enterCodeColour()
    {
        const uint32_t field = fieldColour(Capture(display, *window));
        // Of the steady pixels of a rectangle, each colour's count and its longest run along a
        // row. The strokes of the button's letters are at most 7 px long, while a member standing
        // over the line (two of a team may stand over the line and over PLAY at once) is one patch
        // of its colour tens of pixels wide.
        struct Colours
        {
            std::map<uint32_t, int> counts;
            std::map<uint32_t, int> longestRun;
        };
        const auto steadyColours = [this](int x, int y, int width, int height)
        {
            Colours found;
            const std::vector<uint32_t> pixels = steadyPixels(x, y, width, height);
            const size_t rowLength = static_cast<size_t>(width);
            for (size_t i = 0, run = 0; i < pixels.size(); ++i)
            {
                run = i % rowLength != 0 && pixels[i] == pixels[i - 1] ? run + 1 : 1;
                if (pixels[i] != NOT_STEADY && pixels[i] != Capture::NO_PIXEL)
                {
                    ++found.counts[pixels[i]];
                    int& longest = found.longestRun[pixels[i]];
                    longest = std::max(longest, static_cast<int>(run));
                }
            }
            return found;
        };
        constexpr int LONGEST_STROKE = 10;
        const std::map<uint32_t, int> play = steadyColours(395, 428, 72, 30).counts;
        Colours button = steadyColours(400, 90, 90, 15);
        uint32_t best = Capture::NO_PIXEL;
        int bestCount = 0;
        for (const auto& [colour, n] : play)
        {
            const int both = std::min(n, button.counts[colour]);
            if (colour != field && button.longestRun[colour] <= LONGEST_STROKE && both > bestCount)
            {
                best = colour;
                bestCount = both;
            }
        }
        return best;
    }

    // Pixels of the rectangle equal to `colour` in three captures a moment apart.
    int steadyCount(int x, int y, int width, int height, uint32_t colour)
    {
        const std::vector<uint32_t> steady = steadyPixels(x, y, width, height);
        return static_cast<int>(std::count(steady.begin(), steady.end(), colour));
    }

    static constexpr uint32_t NOT_STEADY = 0xfe000000;

    // The rectangle's pixels, row by row, NOT_STEADY where three captures 300 ms apart differ.
    std::vector<uint32_t> steadyPixels(int x, int y, int width, int height)
    {
        std::vector<Capture> captures;
        for (int i = 0; i < 3; ++i)
        {
            captures.emplace_back(display, *window);
            std::this_thread::sleep_for(300ms);
        }
        std::vector<uint32_t> pixels;
        for (int row = y; row < y + height; ++row)
        {
            for (int column = x; column < x + width; ++column)
            {
                const uint32_t first = captures[0].at(column, row);
                const bool same =
                    first == captures[1].at(column, row) && first == captures[2].at(column, row);
                pixels.push_back(same ? first : NOT_STEADY);
            }
        }
        return pixels;
    }

    // The recorded /updateinfo bodies whose column is `column`, oldest first.
    std::vector<std::string> writes(const std::string& column)
    {
        std::vector<std::string> bodies;
        for (const std::string& raw : recordedRequests(controlSocket()))
        {
            const size_t body = raw.find("\r\n\r\n");
            if (raw.rfind("POST /updateinfo ", 0) == 0 && body != std::string::npos &&
                raw.find("\"column\": \"" + column + "\"", body) != std::string::npos)
            {
                bodies.push_back(raw.substr(body + 4));
            }
        }
        return bodies;
    }

    // The "value" of the first write of `column`, once the front has recorded it.
    std::string waitForWrite(const std::string& column)
    {
        const std::regex value("\"value\": \"?([^\",\n]*)\"?");
        for (int i = 0; i < 100; ++i)
        {
            const std::vector<std::string> bodies = writes(column);
            std::smatch found;
            if (!bodies.empty() && std::regex_search(bodies.front(), found, value))
            {
                return found[1].str();
            }
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    // The store of the running server, read only (its WAL lets a reader beside the server).
    std::unique_ptr<skyloftball::server::Store> openStore() const
    {
        skyloftball::server::SqliteOptions options;
        options.readOnly = true;
        return skyloftball::server::openSqliteStore(data / "store.sqlite3", options);
    }

    std::string annValue(const std::string& column) const
    {
        return openStore()->read(
            [&](skyloftball::server::Transaction& t)
            {
                const auto ann = t.accountByName("ann");
                return ann ? t.value(ann->id, column).value_or("") : std::string();
            });
    }

    std::string annCode() const
    {
        std::string code = readWhole(codeFile());
        return code.substr(0, code.find('\n'));
    }

    void expectExitZeroAfter(const char* what)
    {
        const std::optional<int> status = waitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "still running 10 s after " << what << ":\n" << output();
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ":\n" << output();
        EXPECT_EQ(WEXITSTATUS(*status), 0) << output();
    }

    // False: the fixture makes the folders only, and the test starts a server of its own.
    bool startsTestServer = true;
    Display* display = nullptr;
    fs::path folder;
    fs::path data;
    std::unique_ptr<ServedProgram> server;
    int mainPort = -1;
    int matchPort = -1;
    int frontPort = -1;
    pid_t child = -1;
    int exitStatus = 0;
    std::optional<Window> window;
};

// The code file's account signs in: 19 profile items, their requests recorded (14 together, then
// 5 once the first colour is in), and the signed-in menu, whose Quit (at 220, 90, where the signed-out
// menu has nothing) ends the program with 0.
TEST_F(MenuProgram, aCodeFileArgumentSignsInToTheSignedInMenu)
{
    setColours();
    launch(frontPort, {codeFile().string()});
    expectSignedInFromTheCodeFile();
    const std::vector<std::string> lines = recordedRequestLines(controlSocket());
    size_t profile = 0;
    for (const std::string& line : lines)
    {
        profile += line.rfind("POST /getinfo ", 0) == 0 ? 1 : 0;
    }
    // The sign-in check and the 19 profile reads: the five colours after the first go out only
    // once the first is in, so they are recorded after it.
    EXPECT_EQ(profile, 20u) << ::testing::PrintToString(lines);
    const std::vector<std::string> columns = readColumns(controlSocket());
    ASSERT_EQ(columns.size(), 20u) << ::testing::PrintToString(columns);
    EXPECT_EQ(columns[0], "username");
    const auto at = [&](const std::string& name)
    { return std::find(columns.begin(), columns.end(), name) - columns.begin(); };
    // Only that order is certain: the other first reads are answered by the server's workers side
    // by side, so one of them may still be recorded after a later colour.
    for (const char* later : {"color2", "color3", "color4", "frisbeecolor", "fieldcolor"})
    {
        EXPECT_GT(at(later), at("color1")) << later;
    }
    clickAt(220, 90);
    expectExitZeroAfter("a click on Quit");
}

TEST_F(MenuProgram, aCodeFileArgumentSignsInAgainstTheMainPort)
{
    setColours();
    launch(mainPort, {codeFile().string()});
    expectSignedInFromTheCodeFile();
    clickAt(220, 90);
    expectExitZeroAfter("a click on Quit");
}

// A wrong code typed into the field and sent: the check goes out, the game stays on the signed-out
// menu, rebuilt with the notice "Code Not" "Accepted" on the Enter Code button; the next build
// (after the open chooser is cancelled) says "Enter Code" again. The signed-out colours are drawn
// at random, so the button's colour is read off the screen, and only pixels that stay put while
// the attract match runs are counted. The menu's Quit sits at
// (220, 170).
TEST_F(MenuProgram, aWrongTypedCodeShowsItsNoticeOnceOnTheSignedOutMenu)
{
    launch(frontPort, {});
    const std::optional<uint32_t> fourth = waitForSignedOutMenu();
    ASSERT_TRUE(running()) << output();
    ASSERT_TRUE(fourth.has_value());
    // "Enter Code" is one line at the button's corner (405, 90); the notice has a second line
    // above it.
    const auto lines = [&]
    { return std::pair(steadyCount(400, 90, 90, 15, *fourth), steadyCount(400, 106, 90, 16, *fourth)); };
    const auto [enterCode, aboveEnterCode] = lines();
    EXPECT_GT(enterCode, 30);
    EXPECT_EQ(aboveEnterCode, 0);

    const size_t before = recordedRequestLines(controlSocket()).size();
    clickAt(240, 40);
    typeText("wrongcode");
    clickAt(405, 90);
    EXPECT_TRUE(waitUntil("code check request",
                          [&] { return recordedRequestLines(controlSocket()).size() > before; }));
    std::pair<int, int> notice;
    EXPECT_TRUE(waitUntil("Code Not Accepted notice",
                          [&]
                          {
                              notice = lines();
                              return notice.first > 30 && notice.second > 30;
                          }));
    const auto [accepted, codeNot] = notice;
    EXPECT_GT(accepted, 30);
    EXPECT_GT(codeNot, 30);
    EXPECT_EQ(countLines(output(), "[Load]"), 0u) << output();
    // One build shows it, and it stays on that build.
    std::this_thread::sleep_for(1s);
    EXPECT_GT(lines().second, 30);

    clickAt(220, 210);
    ASSERT_TRUE(waitForScreen("code file chooser", chooserListShown));
    pressKey("Escape");
    std::pair<int, int> back;
    EXPECT_TRUE(waitUntil("Enter Code again",
                          [&]
                          {
                              back = lines();
                              return back.first > 30;
                          }));
    const auto [again, aboveAgain] = back;
    EXPECT_GT(again, 30);
    EXPECT_LE(std::abs(again - enterCode), 5) << "\"Enter Code\" again";
    EXPECT_EQ(aboveAgain, 0);
    clickAt(220, 170);
    expectExitZeroAfter("a click on Quit");
}

// Save LUMCode File with "mine" typed: mine.lumcode in the chooser's folder (home) holds the code
// and a line feed, readable by its owner only.
TEST_F(MenuProgram, saveCodeFileWritesTheCodeThere)
{
    setColours();
    launch(frontPort, {codeFile().string()});
    expectSignedInFromTheCodeFile();
    clickAt(220, 170);
    ASSERT_TRUE(waitForScreen("save chooser", chooserShown));
    // The chooser's name field, below its list.
    clickAt(244, 119);
    typeText("mine");
    pressKey("Return");
    const fs::path saved = folder / "home" / "mine.lumcode";
    for (int i = 0; i < 50 && !fs::exists(saved); ++i)
    {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(fs::exists(saved)) << output();
    std::string code = readWhole(codeFile());
    code = code.substr(0, code.find('\n'));
    EXPECT_EQ(readWhole(saved), code + "\n");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(saved.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    sendCloseRequest(display, *window);
    expectExitZeroAfter("the close request");
}

// An account without colours gets the six drawn at its first sign-in, written at once; the front
// refuses those writes with 500: each is logged under "updateData", the game goes on (the program
// does not end on a refusal) and ends with 0 when its window is closed.
TEST_F(MenuProgram, aRefusedColourWriteIsLoggedAndTheGameGoesOn)
{
    const std::string scripted = control(
        controlSocket(),
        R"({"command": "script", "path": "/updateinfo", "count": 6, "status": 500, "body": "refused"})");
    ASSERT_NE(scripted.find("\"ok\": true"), std::string::npos) << scripted;
    launch(frontPort, {codeFile().string()});
    ASSERT_TRUE(waitForLines("[updateData]", 1, 20s)) << output();
    ASSERT_TRUE(waitForLines("[Load] Game has loaded all the colors.", 1, 10s)) << output();
    ASSERT_TRUE(waitForLines("[updateData]", 6, 10s)) << output();
    // None more comes, and the game goes on.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(running()) << output();
    size_t refused = 0;
    for (const std::string& raw : recordedRequests(controlSocket()))
    {
        refused += raw.rfind("POST /updateinfo ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(refused, 6u);
    EXPECT_EQ(countLines(output(), "[updateData]"), 6u) << output();
    sendCloseRequest(display, *window);
    expectExitZeroAfter("the close request");
}

// Single Player through each screen before a level, as a player goes: the colour screen, whose
// swatch is built again in the colour its acknowledged write saved; Next to the level select;
// Next to the picture chooser; Escape cancels it and the level starts.
TEST_F(MenuProgram, singlePlayerLeadsThroughItsScreensIntoTheLevel)
{
    setColours();
    launch(frontPort, {codeFile().string()});
    expectSignedInFromTheCodeFile();
    clickAt(220, 330);
    ASSERT_TRUE(waitForScreen("colour screen", [](const Capture& c)
                              { return colourScreenShown(c) && swatchFilled(c, 180, 300, COLOUR1); }));
    clickAt(180, 300);
    const std::string saved = waitForWrite("color1");
    ASSERT_EQ(saved.size(), 8u) << ::testing::PrintToString(writes("color1"));
    const uint32_t picked = static_cast<uint32_t>(std::stoul(saved.substr(0, 6), nullptr, 16));
    ASSERT_NE(picked, COLOUR1);
    EXPECT_TRUE(waitForScreen("swatch in the saved colour", [picked](const Capture& c)
                              { return colourScreenShown(c) && swatchFilled(c, 180, 300, picked); }));
    EXPECT_EQ(annValue("color1"), saved);
    clickAt(330, 40);
    ASSERT_TRUE(
        waitForScreen("level select", [picked](const Capture& c) { return levelSelectShown(c, picked); }));
    clickAt(330, 40);
    ASSERT_TRUE(waitForScreen("picture chooser", chooserShown));
    pressKey("Escape");
    ASSERT_TRUE(waitForScreen("level", [picked](const Capture& c) { return levelShown(c, picked); }));
    EXPECT_EQ(countLines(output(), "[Error]"), 0u) << output();
    sendCloseRequest(display, *window);
    expectExitZeroAfter("the close request");
}

// Two Player, Online Multiplayer, Create Match; the team size's "+" saved and acknowledged; Next
// sends one new-match request, byte for byte what the game's wire form says, and shows the
// lobby at once. The lobby holds the id the server gave the match: its Delete Match (pressed
// twice, the second time where it moved to confirm) names that id.
TEST_F(MenuProgram, twoPlayerCreatesAnOnlineMatchAndWaitsInItsLobby)
{
    setColours();
    launch(frontPort, {codeFile().string()});
    expectSignedInFromTheCodeFile();
    clickAt(220, 290);
    ASSERT_TRUE(waitForScreen(
        "multiplayer menu", [](const Capture& c)
        { return c.count(146, 430, 30, 25, COLOUR1) > 20 && c.count(360, 430, 50, 25, COLOUR2) > 20; }));
    clickAt(160, 240);
    ASSERT_TRUE(waitForScreen("online menu",
                              [](const Capture& c)
                              {
                                  return c.count(146, 430, 30, 25, COLOUR1) == 0 &&
                                         c.count(186, 430, 30, 25, COLOUR1) > 20 &&
                                         c.count(320, 430, 30, 25, COLOUR2) > 20;
                              }));
    clickAt(190, 360);
    ASSERT_TRUE(
        waitForScreen("match screen", [](const Capture& c)
                      { return swatchFilled(c, 185, 300, COLOUR1) && swatchFilled(c, 515, 300, COLOUR2); }));
    const int teamSize = std::stoi(annValue("teamsize"));
    const int expected = teamSize < 7 ? teamSize + 1 : 2;
    clickAt(205, 140);
    ASSERT_EQ(waitForWrite("teamsize"), std::to_string(expected));
    for (int i = 0; i < 50 && annValue("teamsize") != std::to_string(expected); ++i)
    {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(annValue("teamsize"), std::to_string(expected));
    // A moment for the acknowledgement's rebuild.
    std::this_thread::sleep_for(1s);
    clickAt(330, 40);
    ASSERT_TRUE(waitForScreen(
        "lobby", [](const Capture& c)
        { return c.count(58, 415, 100, 30, COLOUR1) > 40 && c.count(368, 415, 150, 30, COLOUR4) > 40; }));

    const std::vector<std::string> added = writes("newmatch");
    ASSERT_EQ(added.size(), 1u);
    // The lobby shows at the click; the server records the request when it arrives and commits
    // the match a moment later, so the store is asked until it holds it.
    std::pair<std::string, std::string> stored;
    for (int i = 0; i < 100 && stored.first.empty(); ++i)
    {
        if (i > 0)
        {
            std::this_thread::sleep_for(50ms);
        }
        stored = openStore()->read(
            [](skyloftball::server::Transaction& t)
            {
                const auto ann = t.accountByName("ann");
                const auto rows = ann ? t.yourMatches(ann->id, false) : skyloftball::server::Rows{};
                return rows.size() == 1 && rows[0].size() > 4 ? std::pair(rows[0][3], rows[0][4])
                                                              : std::pair(std::string(), std::string());
            });
    }
    const auto [matchId, player1Starts] = stored;
    ASSERT_FALSE(matchId.empty()) << "the store holds no match of ann's";
    // The starting side is drawn at random; the store keeps the one the request carried.
    ASSERT_TRUE(player1Starts == "true" || player1Starts == "false") << player1Starts;
    const std::string fields =
        "        \"column\": \"newmatch\",\n        \"teamsize\": " + std::to_string(expected) +
        ",\n        \"scorelimit\": " + annValue("scorelimit") +
        ",\n        \"player1_starts\": " + player1Starts;
    EXPECT_EQ(added[0],
              skyloftball::server::test::gameBody(skyloftball::server::codeDigest(annCode()), fields));

    clickAt(190, 160);
    std::this_thread::sleep_for(500ms);
    clickAt(220, 160);
    std::vector<std::string> deleted;
    for (int i = 0; i < 50 && deleted.empty(); ++i)
    {
        std::this_thread::sleep_for(100ms);
        deleted = writes("deletematch");
    }
    ASSERT_EQ(deleted.size(), 1u) << output();
    EXPECT_NE(deleted[0].find("\"match_id\": " + matchId + ",\n"), std::string::npos)
        << "the server's id " << matchId << " in " << deleted[0];
    sendCloseRequest(display, *window);
    expectExitZeroAfter("the close request");
}

// A swatch's write refused with 500: its "updateData" line, the "NOT SAVED" box over the screen
// (in the first colour, the text in the second), no rebuild, and the game goes on: Next still
// leads to the level select, and closing the window ends the program with 0.
TEST_F(MenuProgram, aRefusedSwatchWriteShowsNotSavedAndTheGameGoesOn)
{
    setColours();
    launch(frontPort, {codeFile().string()});
    expectSignedInFromTheCodeFile();
    clickAt(220, 330);
    ASSERT_TRUE(waitForScreen("colour screen", [](const Capture& c)
                              { return colourScreenShown(c) && swatchFilled(c, 180, 300, COLOUR1); }));
    const std::string scripted = control(
        controlSocket(),
        R"({"command": "script", "path": "/updateinfo", "column": "color1", "status": 500, "body": "refused"})");
    ASSERT_NE(scripted.find("\"ok\": true"), std::string::npos) << scripted;
    clickAt(180, 300);
    ASSERT_TRUE(waitForLines("[updateData]", 1, 10s)) << output();
    // The click set the first colour before the write went out; the box is drawn in it.
    const std::string refused = waitForWrite("color1");
    ASSERT_EQ(refused.size(), 8u);
    const uint32_t picked = static_cast<uint32_t>(std::stoul(refused.substr(0, 6), nullptr, 16));
    EXPECT_TRUE(waitForScreen(
        "NOT SAVED box",
        [picked](const Capture& c) {
            return c.count(172, 182, 296, 20, picked) == 296 * 20 &&
                   c.count(178, 250, 280, 40, COLOUR2) > 200;
        },
        3s));
    ASSERT_EQ(writes("color1").size(), 1u);
    EXPECT_EQ(annValue("color1"), hexColour(COLOUR1) + "ff");
    // The box goes after its few seconds; the refused write brought no rebuild.
    EXPECT_TRUE(waitForScreen("colour screen without the box", [](const Capture& c)
                              { return colourScreenShown(c) && swatchFilled(c, 180, 300, COLOUR1); }));
    clickAt(330, 40);
    EXPECT_TRUE(
        waitForScreen("level select", [picked](const Capture& c) { return levelSelectShown(c, picked); }));
    EXPECT_EQ(countLines(output(), "[updateData]"), 1u) << output();
    sendCloseRequest(display, *window);
    expectExitZeroAfter("the close request");
}

// The local server as a player runs it: tools/local-server.sh in a scratch data folder (it makes
// the deployment there), a player made with add-player beside it, and the game pointed at it.
class LocalServerMenu : public MenuProgram
{
protected:
    void SetUp() override
    {
        startsTestServer = false;
        MenuProgram::SetUp();
        if (HasFatalFailure())
        {
            return;
        }
        data = folder / "data" / "local";
        // The script needs a number before the server binds.
        mainPort = skyloftball::server::test::freePort();
        ASSERT_GT(mainPort, 0);
        const std::string start = "SKYLOFTBALL_SERVER='" + std::string(SKYLOFTBALL_SERVER_PROGRAM) +
                                  "' bash '" + ZID_SOURCE_DIR + "/tools/local-server.sh' --data '" +
                                  data.string() + "' --port " + std::to_string(mainPort) +
                                  " --match-port 0 >'" + (folder / "local.txt").string() + "' 2>&1";
        ASSERT_EQ(std::system(start.c_str()), 0) << readWhole(folder / "local.txt");
        scriptStarted = true;
        matchPort = portAfter(readWhole(data / "server.log"), "match server on udp 127.0.0.1:");
        ASSERT_GT(matchPort, 0) << readWhole(data / "server.log");
        const auto added = runProgram(
            folder, {"--data", data.string(), "add-player", "ann", "--code-file", codeFile().string()});
        ASSERT_EQ(added.status, 0) << added.err;
    }

    void TearDown() override
    {
        if (scriptStarted)
        {
            const std::string stop = "bash '" + std::string(ZID_SOURCE_DIR) +
                                     "/tools/local-server.sh' stop --data '" + data.string() +
                                     "' >/dev/null 2>&1";
            EXPECT_EQ(std::system(stop.c_str()), 0);
        }
        MenuProgram::TearDown();
    }

    bool scriptStarted = false;
};

// The game starts on the signed-out menu ("Enter Code" at (405, 90), no profile loaded); Open
// LUMcode File lists the code file in the home folder, and opening it signs in: the 19 profile
// items, then the signed-in menu, whose welcome button names the player ("Welcome,", "ann",
// " (Sign Out)" in the fourth colour at (50, 250)), and whose Quit ends the program with 0.
TEST_F(LocalServerMenu, aCodeFileFromAddPlayerSignsInFromTheSignedOutMenu)
{
    setColours();
    fs::copy_file(codeFile(), folder / "home" / "ann.lumcode");
    launch(mainPort, {});
    const std::optional<uint32_t> fourth = waitForSignedOutMenu();
    ASSERT_TRUE(running()) << output();
    ASSERT_TRUE(fourth.has_value());
    EXPECT_GT(steadyCount(400, 90, 90, 15, *fourth), 30) << "no \"Enter Code\" on the signed-out menu";
    EXPECT_EQ(countLines(output(), "[Load]"), 0u) << output();
    EXPECT_EQ(Capture(display, *window).count(50, 250, 100, 55, COLOUR4, 2), 0);

    clickAt(220, 210);
    ASSERT_TRUE(waitForScreen("code file chooser", chooserListShown));
    // The chooser's first (and only) entry, then Enter opens it.
    clickAt(190, 335);
    pressKey("Return");
    // While the check of the opened file is out, the chooser's scene logs that the game is loading.
    ASSERT_TRUE(waitForLines("[Load] Game has loaded", 19, 20s)) << output();
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(running()) << output();
    EXPECT_EQ(countLines(output(), "[Load] Game has loaded"), 19u) << output();
    EXPECT_EQ(countLines(output(), "[Error]"), 0u) << output();
    EXPECT_TRUE(waitForScreen("welcome button", welcomeShown));
    clickAt(220, 90);
    expectExitZeroAfter("a click on Quit");
}

} // namespace
