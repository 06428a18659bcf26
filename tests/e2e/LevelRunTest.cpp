// A single-player level as a player meets it: from the signed-in main menu through Single
// Player, the colour screen, the level select and the picture chooser (cancelled) into level 1,
// played with the keyboard to a win by a player that steers from what the window shows: the player,
// the frisbees and the targets found by their colours in pictures of the window. The win shows
// "You Win"; the level's time reaches the server's store and its time board; with --nosave the
// win stores nothing and the game writes nothing.

#include "LocalServer.hpp"
#include "RunFixture.hpp"
#include "store/SqliteStore.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

namespace skyloftball::e2e
{
namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The profile's colours: each kind of thing on the level's field has its own.
constexpr uint32_t PLAYER = 0xff0000;  // color1
constexpr uint32_t SHIELD = 0x00ff00;  // color2, also the clock and the times of the board
constexpr uint32_t ENEMY = 0x0000ff;   // color3
constexpr uint32_t TARGET = 0xffff00;  // color4
constexpr uint32_t FRISBEE = 0xffffff; // frisbeecolor
const std::pair<const char*, const char*> COLOURS[] = {
    {"color1", "ff0000ff"}, {"color2", "00ff00ff"},     {"color3", "0000ffff"},
    {"color4", "ffff00ff"}, {"fieldcolor", "000080ff"}, {"frisbeecolor", "ffffffff"},
};

// Lower-left corners of the buttons on the way (world coordinates).
constexpr std::pair<int, int> SINGLE_PLAYER{220, 330};
constexpr std::pair<int, int> NEXT{330, 40};
constexpr std::pair<int, int> SEE_TIME_LEADERBOARD{190, 240};
constexpr std::pair<int, int> RESULT_MAIN_MENU{240, 170};
constexpr std::pair<int, int> RESUME{260, 290};

// The game's log line when the win asks for the stored time and the player has none.
constexpr const char* NOT_STORED_YET =
    "[getData] Notice: Data was not found when getting leveltime from single player win";

// Where each screen shows what tells it apart.
constexpr Area MENU_SINGLE_PLAYER{210, 280, 240, 80};
constexpr Area COLOUR_SCREEN_TITLE{180, 435, 300, 45};
constexpr Area LEVEL_SELECT_TITLE{180, 385, 300, 95};
constexpr Area PICTURE_CHOOSER_TITLE{100, 435, 440, 45};
constexpr Area LEVEL_RESULT{140, 100, 360, 240};
// The player's disc where it waits for a shot, with its health on it.
constexpr Area WAITING_PLAYER{290, 210, 64, 64};
// The own row's time on the time board: it is the run's own, so the golden leaves it out.
constexpr Area OWN_TIME{440, 262, 200, 43};

// The level's geometry, in game units (the window shows the world one to one).
constexpr float RADIUS = 25;
constexpr int STEPS_PER_SECOND = 60;
constexpr float WALK = 2;        // the player's step per axis
constexpr float FLIGHT = 3;      // a thrown frisbee's step per axis
constexpr float HIT = 30;        // a thrown frisbee hits a target this close (both axes)
constexpr float TOO_CLOSE = 140; // a target this close to the player cannot be hit
constexpr float COLLECT = 50;    // the player picks up a frisbee this close
constexpr float TOUCH = 40;      // an enemy hurts the player this close
// Items wander between these bounds, then reappear at the top or bottom edge.
constexpr float ITEM_LOW_X = -18;
constexpr float ITEM_HIGH_X = 640;
constexpr float ITEM_LOW_Y = -48;
constexpr float ITEM_HIGH_Y = 512;
// Where the player may walk: its whole disc stays in the window, where it can be seen.
constexpr float SAFE_LOW_X = 35;
constexpr float SAFE_HIGH_X = 605;
constexpr float SAFE_LOW_Y = 35;
constexpr float SAFE_HIGH_Y = 445;
// Where the player waits for a shot.
constexpr float HOME_X = 320;
constexpr float HOME_Y = 240;

float chebyshev(float ax, float ay, float bx, float by)
{
    return std::max(std::abs(ax - bx), std::abs(ay - by));
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A disc seen in a picture: its centre, and whether the whole disc showed (else the centre is
// a guess from what was not covered).
struct Disc
{
    float x = 0;
    float y = 0;
    bool whole = false;
    Patch patch;
};

// The discs of one colour: patches of a disc's size and fill; a disc cut by the window's edge
// has its centre from the side that shows.
std::vector<Disc> discsOf(const Picture& picture, uint32_t rgb, float radius, size_t minimum, int gap = 4)
{
    std::vector<Disc> discs;
    const int diameter = static_cast<int>(2 * radius);
    for (const Patch& p : patchesOf(picture, Area{}, rgb, 0, gap, minimum))
    {
        const int w = p.width();
        const int h = p.height();
        const bool sized = w <= diameter + 8 && h <= diameter + 8 && w >= diameter / 3 && h >= diameter / 3;
        if (!sized || static_cast<double>(p.pixels) < 0.4 * w * h)
        {
            continue;
        }
        const auto centre =
            [radius, diameter](int low, int high, int extent, int edge, float middle, bool& known)
        {
            known = true;
            if (extent >= diameter - 4)
            {
                return middle;
            }
            if (low <= 0)
            {
                return static_cast<float>(high) - radius + 0.5f;
            }
            if (high >= edge)
            {
                return static_cast<float>(low) + radius - 0.5f;
            }
            known = false;
            return middle;
        };
        bool knownX = false;
        bool knownY = false;
        Disc d;
        d.x = centre(p.left, p.right, w, WORLD_WIDTH - 1, p.centreX(), knownX);
        d.y = centre(p.bottom, p.top, h, WORLD_HEIGHT - 1, p.centreY(), knownY);
        d.whole = knownX && knownY;
        d.patch = p;
        discs.push_back(d);
    }
    return discs;
}

// An item followed over the pictures: items walk in a straight line at 2 a step on each axis they
// move on (never only sideways) until they leave the field, so a few sightings give its path.
struct Track
{
    std::deque<std::array<double, 3>> seen; // time in seconds, x, y: whole sightings only
    double lastTime = 0;
    float lastX = 0;
    float lastY = 0;
    bool moving = false; // the step is known
    float stepX = 0;
    float stepY = 0;
    double originX = 0; // the path: origin + step * steps since the run's start
    double originY = 0;

    float xAt(double t) const
    {
        return moving ? static_cast<float>(originX + stepX * t * STEPS_PER_SECOND) : lastX;
    }
    float yAt(double t) const
    {
        return moving ? static_cast<float>(originY + stepY * t * STEPS_PER_SECOND) : lastY;
    }

    void add(double t, const Disc& d)
    {
        if (moving && chebyshev(xAt(t), yAt(t), d.x, d.y) > 10 && d.whole)
        {
            // A new direction, or back at an edge.
            seen.clear();
            moving = false;
        }
        lastTime = t;
        lastX = d.x;
        lastY = d.y;
        if (!d.whole)
        {
            return;
        }
        seen.push_back({t, d.x, d.y});
        while (seen.size() > 2 && t - seen.front()[0] > 0.6)
        {
            seen.pop_front();
        }
        fit();
    }

    // The step from a line through the sightings, snapped to what items walk: -2, 0 or 2 across,
    // -2 or 2 up and down.
    void fit()
    {
        moving = false;
        if (seen.size() < 3 || seen.back()[0] - seen.front()[0] < 0.08)
        {
            return;
        }
        double mt = 0, mx = 0, my = 0;
        for (const auto& s : seen)
        {
            mt += s[0];
            mx += s[1];
            my += s[2];
        }
        const double n = static_cast<double>(seen.size());
        mt /= n;
        mx /= n;
        my /= n;
        double tt = 0, tx = 0, ty = 0;
        for (const auto& s : seen)
        {
            tt += (s[0] - mt) * (s[0] - mt);
            tx += (s[0] - mt) * (s[1] - mx);
            ty += (s[0] - mt) * (s[2] - my);
        }
        const double vx = tx / tt / STEPS_PER_SECOND;
        const double vy = ty / tt / STEPS_PER_SECOND;
        const double sx = std::round(vx / WALK) * WALK;
        const double sy = vy < 0 ? -WALK : WALK;
        if (std::abs(sx) > WALK || std::abs(vx - sx) > 0.6 || std::abs(vy - sy) > 0.6)
        {
            return;
        }
        stepX = static_cast<float>(sx);
        stepY = static_cast<float>(sy);
        originX = mx - sx * mt * STEPS_PER_SECOND;
        originY = my - sy * mt * STEPS_PER_SECOND;
        moving = true;
    }
};

// Tracks of one kind of item, matched to each picture's discs by their expected places.
class Tracks
{
public:
    void update(double t, const std::vector<Disc>& discs)
    {
        std::vector<std::tuple<float, size_t, size_t>> pairs;
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            const Track& k = tracks[i];
            const float gate =
                k.moving ? 14.0f : 14.0f + 3.0f * static_cast<float>((t - k.lastTime) * STEPS_PER_SECOND);
            for (size_t j = 0; j < discs.size(); ++j)
            {
                const float d = chebyshev(k.xAt(t), k.yAt(t), discs[j].x, discs[j].y);
                if (d <= gate)
                {
                    pairs.emplace_back(d, i, j);
                }
            }
        }
        std::sort(pairs.begin(), pairs.end());
        std::vector<bool> trackTaken(tracks.size(), false);
        std::vector<bool> discTaken(discs.size(), false);
        for (const auto& [d, i, j] : pairs)
        {
            if (!trackTaken[i] && !discTaken[j])
            {
                trackTaken[i] = discTaken[j] = true;
                tracks[i].add(t, discs[j]);
            }
        }
        for (size_t j = 0; j < discs.size(); ++j)
        {
            if (!discTaken[j])
            {
                Track k;
                k.add(t, discs[j]);
                tracks.push_back(k);
            }
        }
        // Items out of sight for a while have left the field or been covered: they are found
        // again as new tracks.
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                    [t](const Track& k) { return t - k.lastTime > 0.4; }),
                     tracks.end());
    }

    const std::vector<Track>& all() const { return tracks; }

private:
    std::vector<Track> tracks;
};

// The eight throws of the player (the left-side player's keys) and where each puts the frisbee.
struct Throw
{
    const char* key;
    int dx;
    int dy;
    float offsetX;
    float offsetY;
};
constexpr Throw THROWS[] = {
    {"w", 1, 0, 25, 0}, {"s", -1, 0, -25, 0}, {"a", 0, 1, 0, 25},   {"d", 0, -1, 0, -25},
    {"q", 1, 1, 7, 25}, {"e", 1, -1, 7, -25}, {"z", -1, 1, -7, 25}, {"c", -1, -1, -7, -25},
};

enum class Outcome
{
    Ended,    // the level ended (won or lost: the texts over the field tell which)
    TimedOut, // still playing at the limit
    Gone,     // the window or the process went away
};

// Plays a level to its end with the arrow keys (walking) and the throw keys. Each round: a
// picture, the player, frisbees, targets and enemies in it, then the keys for the next moment.
// With a frisbee in hand the player walks to the middle of the field and throws once a throw
// hits a target whatever the delay between the picture and the key (within a few steps);
// without one it walks to where it meets the nearest lying frisbee.
class LevelPlayer
{
public:
    // `screenshot` names the README's picture of the level, kept at the first throw (none when
    // empty).
    LevelPlayer(GameScreen& screen_, unsigned long window_, std::string screenshot_ = {})
        : screen(screen_), window(window_), screenshot(std::move(screenshot_))
    {
    }
    ~LevelPlayer() { steer(0, 0); }
    LevelPlayer(const LevelPlayer&) = delete;
    LevelPlayer& operator=(const LevelPlayer&) = delete;

    Outcome play(std::chrono::seconds limit)
    {
        const Clock::time_point until = Clock::now() + limit;
        while (Clock::now() < until)
        {
            const Picture picture = screen.grab(window);
            if (picture.empty())
            {
                return Outcome::Gone;
            }
            const double t = secondsSince(start);
            if (ended(picture))
            {
                steer(0, 0);
                endedAt = Clock::now();
                return Outcome::Ended;
            }
            if (paused(picture))
            {
                // The Escape that cancels the picture chooser may reach the level as well, which
                // then opens paused; "Resume" goes on.
                steer(0, 0);
                if (t - resumedAt > 0.5)
                {
                    screen.clickAt(window, RESUME.first, RESUME.second);
                    screen.restPointer(window);
                    resumedAt = t;
                }
                continue;
            }
            look(picture, t);
            decide(t);
            std::this_thread::sleep_for(5ms);
        }
        steer(0, 0);
        return Outcome::TimedOut;
    }

    int throws() const { return thrown; }
    // When the level's end first showed.
    Clock::time_point end() const { return endedAt; }
    std::string account() const
    {
        const double now = secondsSince(start);
        return std::to_string(thrown) + " throws, " + std::to_string(pickups) +
               " frisbees picked up, the player " +
               (playerSeen
                    ? "last seen at " + std::to_string(int(playerX)) + "," + std::to_string(int(playerY)) +
                          " " + std::to_string(now - playerSeenAt) + " s ago"
                    : "never seen") +
               ", " + std::to_string(targets.all().size()) + " targets and " +
               std::to_string(frisbees.all().size()) + " lying frisbees in the last picture";
    }

private:
    // "You Win" or the lost level's words over the field: the player's colour across more of the
    // band they stand in than the player's disc and rings take.
    static bool ended(const Picture& picture)
    {
        int left = WORLD_WIDTH;
        int right = -1;
        for (int x = 0; x < picture.width; ++x)
        {
            int count = 0;
            for (int y = 285; y <= 335; ++y)
            {
                count += picture.rgb(x, WORLD_HEIGHT - 1 - y) == PLAYER ? 1 : 0;
            }
            if (count >= 2)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        return right - left > 150;
    }

    // The pause buttons: "Resume" in the enemies' colour, a text rather than a disc.
    static bool paused(const Picture& picture)
    {
        size_t pixels = 0;
        for (const Patch& p : patchesOf(picture, Area{}, ENEMY, 0, 4, 10))
        {
            const bool onResume = p.left >= RESUME.first && p.right <= RESUME.first + 100 &&
                                  p.bottom >= RESUME.second - 5 && p.top <= RESUME.second + 30;
            pixels += onResume && p.height() <= 24 ? p.pixels : 0;
        }
        return pixels >= 60;
    }

    void look(const Picture& picture, double t)
    {
        // The player: the disc of its colour nearest to where it was (the level's number is drawn
        // in the same colour, thinner; its rings around it while it holds a frisbee are apart from
        // it). The frisbee in its hand covers its right side, so its left edge tells where it is.
        const Disc* best = nullptr;
        const std::vector<Disc> players = discsOf(picture, PLAYER, RADIUS, 400, 2);
        for (const Disc& d : players)
        {
            if (d.patch.height() >= 2 * RADIUS - 4 && d.patch.width() >= RADIUS &&
                (best == nullptr ||
                 chebyshev(d.x, d.y, playerX, playerY) < chebyshev(best->x, best->y, playerX, playerY)))
            {
                best = &d;
            }
        }
        if (best != nullptr)
        {
            const float x = best->patch.left > 0 ? static_cast<float>(best->patch.left) + RADIUS - 0.5f
                                                 : static_cast<float>(best->patch.right) - RADIUS + 0.5f;
            // Lost for a moment (covered, or mistaken): found again wherever it is.
            if (!playerSeen || chebyshev(x, best->y, playerX, playerY) < 60 || t - playerSeenAt > 0.3)
            {
                playerX = x;
                playerY = best->y;
                playerSeen = true;
                playerSeenAt = t;
            }
        }
        // Lying frisbees are full discs; a held or flying one is half as wide.
        std::vector<Disc> lying;
        for (const Disc& d : discsOf(picture, FRISBEE, RADIUS, 300))
        {
            if (d.patch.width() > 32 || d.patch.height() > 32)
            {
                lying.push_back(d);
            }
        }
        // The frisbee in hand may be covered for a moment; it counts as gone when it has not shown
        // for a while, or at once after a throw (the thrown one leaves from beside the player).
        for (const Disc& d : discsOf(picture, FRISBEE, 13, 120))
        {
            if (playerSeen && t > thrownAt + 0.25 && chebyshev(d.x, d.y, playerX + 30, playerY) < 8)
            {
                heldSeen = t;
            }
        }
        holding = t - heldSeen < 0.3;
        pickups += holding && !wasHolding ? 1 : 0;
        wasHolding = holding;
        frisbees.update(t, lying);
        targets.update(t, discsOf(picture, TARGET, RADIUS, 250));
        enemies.update(t, discsOf(picture, ENEMY, RADIUS, 250));
    }

    void decide(double t)
    {
        if (!playerSeen || t - playerSeenAt > 0.2)
        {
            steer(0, 0);
            return;
        }
        // Enemies first: each touch costs health, and the level is lost at none.
        if (dodge(t))
        {
            return;
        }
        if (t < flightUntil)
        {
            // A frisbee is on its way: the player stands still until it has hit, so that the
            // target stays far enough from it.
            steer(0, 0);
            return;
        }
        if (!holding)
        {
            chase(t);
            return;
        }
        if (stillSince > 0 && t - stillSince > 0.1)
        {
            if (const std::optional<std::pair<size_t, int>> shot = aim(t))
            {
                const Throw& how = THROWS[shot->first];
                screen.holdKey(how.key);
                std::this_thread::sleep_for(30ms);
                screen.releaseKey(how.key);
                ++thrown;
                thrownAt = secondsSince(start);
                heldSeen = -1;
                if (thrown == 1 && !screenshot.empty())
                {
                    screen.keepScreenshot(window, screenshot);
                }
                flightUntil = thrownAt + (shot->second + 12) / double(STEPS_PER_SECOND);
                return;
            }
        }
        walkTo(HOME_X, HOME_Y);
    }

    // The throw, if any, that hits a target soonest for every delay from the picture to the throw
    // of up to MAX_DELAY steps; gives the throw and the step of the latest hit.
    std::optional<std::pair<size_t, int>> aim(double t) const
    {
        constexpr int MAX_DELAY = 8;
        std::optional<std::pair<size_t, int>> chosen;
        for (const Track& target : targets.all())
        {
            if (!target.moving)
            {
                continue;
            }
            for (size_t i = 0; i < std::size(THROWS); ++i)
            {
                int latest = 0;
                bool hits = true;
                for (int delay = 0; delay <= MAX_DELAY && hits; delay += 2)
                {
                    const int step = hitStep(THROWS[i], target, t, delay);
                    hits = step > 0;
                    latest = std::max(latest, step);
                }
                if (hits && (!chosen || latest < chosen->second))
                {
                    chosen = std::make_pair(i, latest);
                }
            }
        }
        return chosen;
    }

    // The step (from now) at which a frisbee thrown `delay` steps from now hits `target` while
    // it stands far enough from the player; 0 when it misses, leaves the field first or may be
    // spent on a target close to the player on the way.
    int hitStep(const Throw& how, const Track& target, double t, int delay) const
    {
        float fx = playerX + how.offsetX;
        float fy = playerY + how.offsetY;
        const double at = t + delay / double(STEPS_PER_SECOND);
        for (int k = 1; k < 240; ++k)
        {
            const double when = at + k / double(STEPS_PER_SECOND);
            if (fx >= ITEM_HIGH_X || fx <= ITEM_LOW_X || fy >= ITEM_HIGH_Y || fy <= ITEM_LOW_Y)
            {
                return 0;
            }
            fx += FLIGHT * static_cast<float>(how.dx);
            fy += FLIGHT * static_cast<float>(how.dy);
            const float tx = target.xAt(when);
            const float ty = target.yAt(when);
            if (tx >= ITEM_HIGH_X || tx <= ITEM_LOW_X || ty >= ITEM_HIGH_Y || ty <= ITEM_LOW_Y)
            {
                return 0;
            }
            for (const Track& other : targets.all())
            {
                if (&other != &target && other.moving &&
                    chebyshev(other.xAt(when), other.yAt(when), fx, fy) <= HIT + 6 &&
                    chebyshev(other.xAt(when), other.yAt(when), playerX, playerY) <= TOO_CLOSE + 12)
                {
                    return 0;
                }
            }
            const float gap = chebyshev(tx, ty, fx, fy);
            if (gap <= HIT + 6)
            {
                // From the first step the frisbee may touch it, the target must stand far off.
                if (chebyshev(tx, ty, playerX, playerY) <= TOO_CLOSE + 14)
                {
                    return 0;
                }
                if (gap <= HIT - 6)
                {
                    return k + delay;
                }
            }
        }
        return 0;
    }

    // Steps aside when an enemy is about to touch the player; true while it does.
    bool dodge(double t)
    {
        const auto danger = [&](float px, float py, int steps)
        {
            for (const Track& e : enemies.all())
            {
                for (int k = 0; k <= steps; k += 2)
                {
                    const double when = t + k / double(STEPS_PER_SECOND);
                    if (chebyshev(e.xAt(when), e.yAt(when), px, py) <= TOUCH + 12)
                    {
                        return true;
                    }
                }
            }
            return false;
        };
        if (!danger(playerX, playerY, 40))
        {
            return false;
        }
        int bestX = 0;
        int bestY = 0;
        float bestRoom = -1;
        for (int dx = -1; dx <= 1; ++dx)
        {
            for (int dy = -1; dy <= 1; ++dy)
            {
                float room = 1e9f;
                for (int k = 0; k <= 40; k += 2)
                {
                    const double when = t + k / double(STEPS_PER_SECOND);
                    const float px =
                        std::clamp(playerX + WALK * static_cast<float>(dx * k), SAFE_LOW_X, SAFE_HIGH_X);
                    const float py =
                        std::clamp(playerY + WALK * static_cast<float>(dy * k), SAFE_LOW_Y, SAFE_HIGH_Y);
                    for (const Track& e : enemies.all())
                    {
                        room = std::min(room, chebyshev(e.xAt(when), e.yAt(when), px, py));
                    }
                }
                if (room > bestRoom)
                {
                    bestRoom = room;
                    bestX = dx;
                    bestY = dy;
                }
            }
        }
        steer(bestX, bestY);
        return true;
    }

    // Walks to where the player meets a lying frisbee soonest.
    void chase(double t)
    {
        float aimX = HOME_X;
        float aimY = HOME_Y;
        int soonest = std::numeric_limits<int>::max();
        for (const Track& f : frisbees.all())
        {
            for (int k = 0; k < 400 && k < soonest; ++k)
            {
                const double when = t + (k + 3) / double(STEPS_PER_SECOND);
                const float fx = f.xAt(when);
                const float fy = f.yAt(when);
                if (fx >= ITEM_HIGH_X || fx <= ITEM_LOW_X || fy >= ITEM_HIGH_Y || fy <= ITEM_LOW_Y)
                {
                    break;
                }
                // Where the player may stand.
                const float sx = std::clamp(fx, SAFE_LOW_X, SAFE_HIGH_X);
                const float sy = std::clamp(fy, SAFE_LOW_Y, SAFE_HIGH_Y);
                if (chebyshev(sx, sy, fx, fy) <= COLLECT - 15 &&
                    chebyshev(sx, sy, playerX, playerY) <= WALK * 0.9f * static_cast<float>(k) + COLLECT - 15)
                {
                    soonest = k;
                    aimX = sx;
                    aimY = sy;
                }
            }
        }
        walkTo(aimX, aimY);
    }

    void walkTo(float x, float y)
    {
        const auto axis = [](float gap) { return gap > 4 ? 1 : gap < -4 ? -1 : 0; };
        steer(axis(x - playerX), axis(y - playerY));
    }

    // Holds the arrow keys of the direction (each axis -1, 0 or 1); never towards an edge the
    // player is near, where its disc would leave the window.
    void steer(int dx, int dy)
    {
        if ((dx < 0 && playerX < SAFE_LOW_X) || (dx > 0 && playerX > SAFE_HIGH_X))
        {
            dx = 0;
        }
        if ((dy < 0 && playerY < SAFE_LOW_Y) || (dy > 0 && playerY > SAFE_HIGH_Y))
        {
            dy = 0;
        }
        const auto key = [this](const char* name, bool& held, bool want)
        {
            if (held != want)
            {
                want ? screen.holdKey(name) : screen.releaseKey(name);
                held = want;
            }
        };
        key("Right", rightHeld, dx > 0);
        key("Left", leftHeld, dx < 0);
        key("Up", upHeld, dy > 0);
        key("Down", downHeld, dy < 0);
        if (dx != 0 || dy != 0)
        {
            stillSince = 0;
        }
        else if (stillSince <= 0)
        {
            stillSince = secondsSince(start);
        }
    }

    GameScreen& screen;
    unsigned long window;
    std::string screenshot;
    Clock::time_point start = Clock::now();
    float playerX = 43;
    float playerY = 300;
    bool playerSeen = false;
    double playerSeenAt = 0;
    bool holding = false;
    bool wasHolding = false;
    Tracks frisbees;
    Tracks targets;
    Tracks enemies;
    double flightUntil = 0;
    double stillSince = 0;
    bool rightHeld = false;
    bool leftHeld = false;
    bool upHeld = false;
    bool downHeld = false;
    int thrown = 0;
    int pickups = 0;
    double heldSeen = -1;
    double resumedAt = -1;
    Clock::time_point endedAt;
    double thrownAt = -1;
};

class LevelRun : public RunFixture
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The player is steered from pictures of the window as the level runs; the sanitizer
        // build's game draws too few frames a second for its throws to be aimed.
        GTEST_SKIP() << "the steered level needs the game's normal speed";
#endif
        RunFixture::SetUp();
        if (HasFatalFailure())
        {
            return;
        }
        server = std::make_unique<LocalServer>(scratch);
        codeFile = server->addPlayer("ann");
        ASSERT_TRUE(server->start(true)) << server->log();
        for (const auto& [column, value] : COLOURS)
        {
            ASSERT_TRUE(server->writeProfile(codeFile, column, value)) << column << "\n" << server->log();
        }
    }

    GameSettings settings() const
    {
        // Through the test front, which records every request the game sends.
        return GameSettings{server->frontPort(), server->keyStoreFolder(), server->matchPort(), {}};
    }

    // The store's level times as "name level frames", and the highest levels as "name hspl".
    std::vector<std::string> storedTimes() const
    {
        return query("SELECT a.name, t.level, t.frames FROM level_times t JOIN accounts a ON a.id = "
                     "t.account ORDER BY a.name, t.level");
    }
    std::vector<std::string> storedHighestLevels() const
    {
        return query("SELECT name, hspl FROM accounts ORDER BY name");
    }

    std::vector<std::string> query(const char* sql) const
    {
        server::SqliteOptions options;
        options.readOnly = true;
        const auto connection = server::openSqliteConnection(server->dataFolder() / "store.sqlite3", options);
        std::vector<std::string> lines;
        for (const server::SqlRow& row : connection->rows(sql))
        {
            std::string line;
            for (const auto& field : row)
            {
                line += (line.empty() ? "" : " ") + field.value_or("NULL");
            }
            lines.push_back(line);
        }
        return lines;
    }

    // The requests of the recording whose first line starts with `start` and that carry `column`.
    size_t recorded(const std::string& start, const std::string& column) const
    {
        size_t count = 0;
        for (const std::string& raw : server->recordedRequests())
        {
            count +=
                raw.rfind(start, 0) == 0 &&
                        (column.empty() || raw.find("\"column\": \"" + column + "\"") != std::string::npos)
                    ? 1
                    : 0;
        }
        return count;
    }

    // From the signed-in menu through the colour screen and the level select into level 1, the
    // picture chooser cancelled; the moment the level started.
    Clock::time_point enterLevel(unsigned long window)
    {
        screen.restPointer(window);
        screen.clickAt(window, SINGLE_PLAYER.first, SINGLE_PLAYER.second);
        screen.restPointer(window);
        const Comparison colours = screen.waitForPicture(window, "level-colour-screen", COLOUR_SCREEN_TITLE,
                                                         Match::Colours, PICTURE_LIMIT);
        EXPECT_TRUE(colours.matches) << colours.note;
        screen.clickAt(window, NEXT.first, NEXT.second);
        screen.restPointer(window);
        const Comparison select =
            screen.waitForPicture(window, "level-select", LEVEL_SELECT_TITLE, Match::Colours, PICTURE_LIMIT);
        EXPECT_TRUE(select.matches) << select.note;
        screen.clickAt(window, NEXT.first, NEXT.second);
        screen.restPointer(window);
        const Comparison chooser = screen.waitForPicture(
            window, "level-picture-chooser", PICTURE_CHOOSER_TITLE, Match::Colours, PICTURE_LIMIT);
        EXPECT_TRUE(chooser.matches) << chooser.note;
        screen.pressKey("Escape");
        return Clock::now();
    }

    // Plays the level to its end and expects it won: "You Win" over the field, and in the log the
    // win's read of the stored time, which has none yet. Gives the moment the win showed.
    Clock::time_point winLevel(unsigned long window, GameProcess& game, const std::string& screenshot = {})
    {
        LevelPlayer player(screen, window, screenshot);
        const Outcome outcome = player.play(150s);
        EXPECT_EQ(outcome, Outcome::Ended) << player.account() << "\n" << game.output();
        const Comparison won = screen.waitForPicture(window, "level-won", LEVEL_RESULT, Match::Colours,
                                                     PICTURE_LIMIT, {WAITING_PLAYER});
        EXPECT_TRUE(won.matches) << won.note << " (" << player.account() << ")";
        EXPECT_GE(player.throws(), 3) << "three targets, each hit by a throw";
        EXPECT_TRUE(game.waitForLines(NOT_STORED_YET, 1, STEP_LIMIT)) << game.output();
        return player.end();
    }

    std::unique_ptr<LocalServer> server;
    std::filesystem::path codeFile;
};

// The time of the won level reaches the store (the level's own clock, which the run watched),
// the highest level passed goes up to 1, and the time board of level 1 shows it as the player's
// own row above the other player's.
TEST_F(LevelRun, aWonLevelStoresItsTimeAndTheTimeBoardShowsIt)
{
    // Another player's slower time: the board then has a row the golden holds whole.
    const std::filesystem::path other = server->addPlayer("bob");
    ASSERT_TRUE(server->writeLevelTime(other, 1, 25000)) << server->log();
    GameProcess game(scratch, "game");
    const unsigned long window = launch(game, settings(), {codeFile.string()});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(game.waitForLines("[Load]", 19, STEP_LIMIT)) << game.output();

    const Clock::time_point started = enterLevel(window);
    ASSERT_FALSE(HasFatalFailure());
    const Clock::time_point won = winLevel(window, game, "level");
    ASSERT_FALSE(HasFatalFailure());
    const double played = std::chrono::duration<double>(won - started).count();

    // The read of the stored time, the write of the better one and the raised highest level.
    ASSERT_TRUE(waitUntil(
        [&] {
            return storedHighestLevels() == std::vector<std::string>{"ann 1", "bob 0"};
        },
        STEP_LIMIT))
        << server->log();
    const std::vector<std::string> times = storedTimes();
    ASSERT_EQ(times.size(), 2u) << server->log();
    EXPECT_EQ(times[1], "bob 1 25000");
    ASSERT_EQ(times[0].rfind("ann 1 ", 0), 0u) << times[0];
    const int frames = std::stoi(times[0].substr(6));
    // The level's clock counts 60 frames a second from the chooser's end to the win.
    EXPECT_GT(frames, (played - 3) * STEPS_PER_SECOND) << played << " s";
    EXPECT_LT(frames, (played + 1) * STEPS_PER_SECOND) << played << " s";
    const std::string log = server->log();
    EXPECT_NE(log.find("POST /getinfo column=leveltime status="), std::string::npos) << log;
    EXPECT_NE(log.find("POST /updateinfo column=leveltime status=200"), std::string::npos) << log;
    EXPECT_EQ(recorded("POST /updateinfo", "leveltime"), 1u);

    // Back to the menu and on to the time board of level 1.
    screen.clickAt(window, RESULT_MAIN_MENU.first, RESULT_MAIN_MENU.second);
    screen.restPointer(window);
    const Comparison menu = screen.waitForPicture(window, "level-menu-single-player", MENU_SINGLE_PLAYER,
                                                  Match::Colours, PICTURE_LIMIT);
    ASSERT_TRUE(menu.matches) << menu.note;
    screen.clickAt(window, SINGLE_PLAYER.first, SINGLE_PLAYER.second);
    screen.restPointer(window);
    const Comparison colours = screen.waitForPicture(window, "level-colour-screen", COLOUR_SCREEN_TITLE,
                                                     Match::Colours, PICTURE_LIMIT);
    ASSERT_TRUE(colours.matches) << colours.note;
    screen.clickAt(window, NEXT.first, NEXT.second);
    screen.restPointer(window);
    ASSERT_TRUE(screen
                    .waitForPicture(window, "level-select-after-win", LEVEL_SELECT_TITLE, Match::Colours,
                                    PICTURE_LIMIT)
                    .matches);
    screen.clickAt(window, SEE_TIME_LEADERBOARD.first, SEE_TIME_LEADERBOARD.second);
    screen.restPointer(window);
    const Comparison board =
        screen.waitForPicture(window, "level-time-board", Area{}, Match::Colours, PICTURE_LIMIT, {OWN_TIME});
    EXPECT_TRUE(board.matches) << board.note;
    // The own time is drawn where the golden leaves it out: a few characters in the time colour.
    int left = WORLD_WIDTH;
    int right = -1;
    for (const Patch& p : patchesOf(screen.grab(window, OWN_TIME), OWN_TIME, SHIELD, 0, 1, 10))
    {
        left = std::min(left, p.left);
        right = std::max(right, p.right);
    }
    EXPECT_GT(right - left, 40) << "no time in the own row";
    // The win's read is the one request that found nothing; no write failed.
    EXPECT_EQ(game.countLines("[getData]"), 1u) << game.output();
    EXPECT_EQ(game.countLines("[updateData]"), 0u) << game.output();
}

// With --nosave the won level still asks for the stored time but writes nothing: no time, no
// highest level, no request to the write path at all.
TEST_F(LevelRun, withNoSaveAWonLevelStoresNothing)
{
    GameProcess game(scratch, "game");
    const unsigned long window = launch(game, settings(), {"--nosave", codeFile.string()});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(game.waitForLines("[Load]", 19, STEP_LIMIT)) << game.output();
    enterLevel(window);
    ASSERT_FALSE(HasFatalFailure());
    winLevel(window, game);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(game.countLines(NOT_STORED_YET), 1u) << game.output();

    // The win's read goes out and is answered; nothing follows it.
    ASSERT_TRUE(waitUntil([&] { return recorded("POST /getinfo", "leveltime") == 1; }, STEP_LIMIT))
        << server->log();
    ASSERT_TRUE(waitUntil(
        [&] { return server->log().find("POST /getinfo column=leveltime status=") != std::string::npos; },
        STEP_LIMIT))
        << server->log();
    // A write would follow the read's answer at once; the way back to the menu takes frames
    // enough for it to reach the server.
    screen.clickAt(window, RESULT_MAIN_MENU.first, RESULT_MAIN_MENU.second);
    screen.restPointer(window);
    const Comparison menu = screen.waitForPicture(window, "level-menu-single-player", MENU_SINGLE_PLAYER,
                                                  Match::Colours, PICTURE_LIMIT);
    EXPECT_TRUE(menu.matches) << menu.note;
    EXPECT_EQ(recorded("POST /updateinfo", ""), 0u);
    EXPECT_EQ(recorded("POST /getinfo", "hspl"), 1u) << "only the profile's read";
    EXPECT_TRUE(storedTimes().empty());
    EXPECT_EQ(storedHighestLevels(), std::vector<std::string>{"ann 0"});
    EXPECT_EQ(server->log().find("/updateinfo column=leveltime"), std::string::npos) << server->log();
}

} // namespace
} // namespace skyloftball::e2e
