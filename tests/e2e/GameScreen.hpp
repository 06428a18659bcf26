#pragma once

// The test's X display as a player meets it: the game's windows found by their process, pointer
// and key input through XTest at the game's world positions (640 by 480, origin at the lower left,
// y up), the window manager's close request, and window pictures compared with golden images.
// X11's headers stay in the source file (their macros None, Bool and Status break other headers).
// Owned by one test; the display connection is not shared between threads.

#include "KeptFile.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct _XDisplay;

namespace skyloftball::e2e
{

inline constexpr int WORLD_WIDTH = 640;
inline constexpr int WORLD_HEIGHT = 480;

// A rectangle in the world: lower-left corner, width and height.
struct Area
{
    int x = 0;
    int y = 0;
    int width = WORLD_WIDTH;
    int height = WORLD_HEIGHT;
};

// A picture of a window or of an area of it: RGBA bytes, rows from the top.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool empty() const { return rgba.empty(); }
    // The pixel's red, green and blue as 0xRRGGBB; (x, y) from the top left of the picture.
    uint32_t rgb(int x, int y) const;
    // The colour most pixels have (the field behind the menu).
    uint32_t commonest() const;
};

// A patch of one colour in a picture: its centre in world units (y up) and the pixels it covers.
struct Spot
{
    int x = 0;
    int y = 0;
    size_t pixels = 0;
};

// The pixels of exactly `rgb` inside the world area `within` of `picture`, a picture of `area`;
// their centre when there are any.
std::optional<Spot> colourIn(const Picture& picture, const Area& area, uint32_t rgb, const Area& within);

// A patch of one colour in a picture of a world area (a disc, a glyph): its bounding box in the
// world (left and bottom inclusive, y up) and the number of its pixels.
struct Patch
{
    int left = 0;
    int bottom = 0;
    int right = 0;
    int top = 0;
    size_t pixels = 0;

    int width() const { return right - left + 1; }
    int height() const { return top - bottom + 1; }
    float centreX() const { return 0.5f * static_cast<float>(left + right); }
    float centreY() const { return 0.5f * static_cast<float>(bottom + top); }
};

// The patches of `picture` (taken of `area`) whose pixels have the colour `rgb` (0xRRGGBB), each
// channel within `tolerance`. The picture is cut into cells of `gap` by `gap` pixels; pixels of
// the colour in touching cells belong to one patch, so a gap narrower than `gap` never splits one
// (a disc with a text or a picture drawn over it stays one patch). With `solid` above 0 a pixel
// counts only when every pixel up to `solid` away (across and along, inside the picture) has the
// colour too: the inside of a disc, not a line or a glyph stroke. Patches of fewer than `minimum`
// counted pixels are left out. Largest first.
std::vector<Patch> patchesOf(const Picture& picture, const Area& area, uint32_t rgb, int tolerance = 0,
                             int gap = 4, size_t minimum = 1, int solid = 0);

// The world area within which waitForPicture looks for players standing on or near `area`: `area`
// widened by the reach of a player and its stall rings, inside the window. A player just outside
// `area` reaches into it with the edge of its disc or with its rings.
Area aroundOf(const Area& area);
// The part of `picture` (taken of `from`) that shows `area`, which `from` holds.
Picture cutOut(const Picture& picture, const Area& from, const Area& area);
// The pixels of a picture of `area` that lie within the reach of a player standing in `around` (a
// picture of `from`, which holds `area`): a solid patch of one colour other than the background,
// which a glyph's stroke is too thin to be, and no wider or taller than a few players (a dialog's
// panel is no player), unless `shown` (a pixel of the `area` picture) says that the screen itself
// has it there (the logo's flat colours). Outside `area` nothing else tells.
std::vector<bool> nearPlayers(const Picture& around, const Area& from, const Area& area,
                              const std::function<bool(size_t)>& shown);

// How a picture is held against its golden image.
enum class Match
{
    // Each channel within the tolerance.
    Colours,
    // Only where the picture lies well clear of its commonest colour: the form of texts and
    // widgets whatever colours a run drew (the signed-out menu's colours are random).
    Shapes,
    // As Shapes, and the golden's strokes are compared inside the masks as well: a text drawn
    // over something that comes and goes has to show there too, only the field around it may
    // be covered.
    Strokes,
};

struct Comparison
{
    bool matches = false;
    // Compared pixels that differ, and all compared pixels (the golden's transparent ones are
    // left out: they are where something moves).
    size_t differing = 0;
    size_t compared = 0;
    std::string note;
};

class GameScreen
{
public:
    // Opens the display of DISPLAY; `ok()` false when there is none.
    GameScreen();
    ~GameScreen();
    GameScreen(const GameScreen&) = delete;
    GameScreen& operator=(const GameScreen&) = delete;

    bool ok() const { return display != nullptr; }

    // Waits for the window titled "Skyloftball" of process `pid`; none after `limit` or when
    // `alive` (the process) gives false.
    template <typename Alive>
    std::optional<unsigned long> waitForWindow(pid_t pid, Alive&& alive, std::chrono::milliseconds limit);
    std::optional<unsigned long> findWindow(pid_t pid) const;

    // Moves the window's top-left corner to (x, y) of the screen, so that two windows stand side
    // by side and neither covers the other (a covered part cannot be pictured), then focuses it;
    // false when the window is not there after a while.
    bool place(unsigned long window, int x, int y);
    // Raises the window and gives it the keyboard focus, as a desktop does for the window a
    // player acts on.
    void focus(unsigned long window);

    // A click of the first button a few pixels inside the lower-left corner (x, y) of a widget.
    void clickAt(unsigned long window, int x, int y);
    // A click like clickAt whose button release goes to the display in one batch with the press
    // of the key of `keysym`, the key first: the game takes both in one event poll, so a key
    // that a click's frame lets act (a throw as a pause ends) acts in the first step after it.
    void clickWithKey(unsigned long window, int x, int y, const char* keysym);
    // The pointer to the middle of the window's right edge, where no screen has a widget (a
    // pointer that left the window leaves the widget it was last over in its hover colour).
    void restPointer(unsigned long window);
    // A press and release of the key of `keysym` ("Return", "Escape", "a").
    void pressKey(const char* keysym);
    void typeText(const std::string& text);
    // The key of `keysym` goes down (and stays down) or comes up: keys a game polls while held.
    void holdKey(const char* keysym);
    void releaseKey(const char* keysym);
    // The window manager's close request (WM_PROTOCOLS, WM_DELETE_WINDOW), as a desktop sends it.
    void close(unsigned long window);

    // The window's picture (or of `area` of it); empty when the window is gone.
    Picture grab(unsigned long window, const Area& area = {}) const;

    // Compares the window's `area` with the golden image `name`, leaving out `masks` (world areas
    // where something moves: texts the attract match runs over). A golden pixel is compared when it
    // and its eight neighbours are opaque: glyph edges blend with whatever lies beneath them.
    Comparison compare(unsigned long window, const std::string& name, const Area& area, Match match,
                       const std::vector<Area>& masks = {}) const;
    // Waits until every compared pixel of the golden `name` has matched the window's `area` in one
    // of the pictures taken meanwhile (a player running over a widget only delays the match; a
    // missing or wrong widget never matches); the last comparison. With SKYLOFTBALL_E2E_UPDATE=1
    // the golden is made instead from a series of pictures: pixels that change during it, or show
    // the background, become transparent; an existing golden keeps only what both agree on.
    Comparison waitForPicture(unsigned long window, const std::string& name, const Area& area, Match match,
                              std::chrono::milliseconds limit, const std::vector<Area>& masks = {});
    // Waits until the window has shown `count` different pictures of `area` one after the other
    // (it keeps drawing: every event sent before this call has been taken by a frame).
    bool waitForFrames(unsigned long window, int count, const Area& area, std::chrono::milliseconds limit);

    // With SKYLOFTBALL_E2E_SHOTS naming a folder, the window's whole picture goes there as
    // `name`.png (the README's screenshots); nothing otherwise.
    void keepScreenshot(unsigned long window, const std::string& name) const;

private:
    _XDisplay* display = nullptr;
};

template <typename Alive>
std::optional<unsigned long> GameScreen::waitForWindow(pid_t pid, Alive&& alive,
                                                       std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until && alive())
    {
        if (const std::optional<unsigned long> found = findWindow(pid))
        {
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// Writes `picture` as a PNG; false when it cannot.
bool writePng(const std::filesystem::path& file, const Picture& picture);
// Reads a PNG as RGBA; empty when it cannot.
Picture readPng(const std::filesystem::path& file);

} // namespace skyloftball::e2e
