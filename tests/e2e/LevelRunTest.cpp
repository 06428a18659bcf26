// A single-player level as a player meets it: from the signed-in main menu through Single
// Player, the colour screen, the level select and the picture chooser (cancelled) into level 1,
// played with the keyboard to a win by a player that steers by the game's state trace (where the
// player, the frisbees, the targets and the enemies stand, step by step). The win shows "You Win";
// the level's time reaches the server's store and its time board; with --nosave the win stores
// nothing and the game writes nothing.

#include "GameTrace.hpp"
#include "LocalServer.hpp"
#include "RunFixture.hpp"
#include "store/SqliteStore.hpp"
#include "support/Sanitizers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace skyloftball::e2e
{
namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The profile's colours: each kind of thing on the level's field has its own (the player, the
// shields, the enemies, the targets, the frisbees); the shields' also draws the clock and the
// times of the board.
constexpr uint32_t SHIELD = 0x00ff00;
constexpr uint32_t ITEM_COLOURS[] = {0xff0000, SHIELD, 0x0000ff, 0xffff00, 0xffffff};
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
// The own row's time on the time board: it is the run's own, so the golden leaves it out.
constexpr Area OWN_TIME{440, 262, 200, 43};

// The level's geometry, in game units (the window shows the world one to one).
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

// An item of the level as the trace shows it: where it stood at the step of the state, and its
// step per game step once two sightings agree (items walk in a straight line at 2 a step on
// each axis they move on until they leave the field; a thrown frisbee flies at 3).
struct Item
{
    int id = -1;
    float x = 0;
    float y = 0;
    bool moving = false;
    float stepX = 0;
    float stepY = 0;

    float xAt(int64_t steps) const { return x + (moving ? stepX * static_cast<float>(steps) : 0.0f); }
    float yAt(int64_t steps) const { return y + (moving ? stepY * static_cast<float>(steps) : 0.0f); }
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
    Won,
    Lost,
    TimedOut, // still playing at the limit
    Gone,     // the window or the process went away
};

// Plays a level to its end with the arrow keys (walking) and the throw keys, steered by the
// game's state trace: each new state gives the player, the frisbees, the targets and the enemies
// and their paths, then the keys for the next moment. With a frisbee in hand the player walks to
// the middle of the field; once a throw would hit a target, it pauses the level (the field then
// stands still), works the throw out again from the still field and ends the pause with the
// throw's key in the same event poll as the click on Resume, so that the frisbee leaves in the
// first step after the pause, from exactly the state the throw was aimed at. Without a frisbee
// it walks to where it meets the nearest lying one.
class LevelPlayer
{
public:
    // `screenshot` names the README's picture of the level, kept at the first throw (none when
    // empty).
    LevelPlayer(GameScreen& screen_, unsigned long window_, GameTrace& trace_, std::string screenshot_ = {})
        : screen(screen_), window(window_), trace(trace_), screenshot(std::move(screenshot_))
    {
    }
    ~LevelPlayer() { steer(0, 0); }
    LevelPlayer(const LevelPlayer&) = delete;
    LevelPlayer& operator=(const LevelPlayer&) = delete;

    Outcome play(std::chrono::seconds limit)
    {
        const Clock::time_point until = Clock::now() + limit;
        Clock::time_point lastNews = Clock::now();
        while (Clock::now() < until)
        {
            bool news = false;
            trace.readNew(
                [&](const TracedState& s)
                {
                    see(s);
                    news = true;
                });
            if (!news)
            {
                if (Clock::now() - lastNews > 2s && screen.grab(window, Area{0, 0, 1, 1}).empty())
                {
                    return Outcome::Gone;
                }
                std::this_thread::sleep_for(1ms);
                continue;
            }
            lastNews = Clock::now();
            if (state.won || state.lost)
            {
                steer(0, 0);
                return state.won ? Outcome::Won : Outcome::Lost;
            }
            if (state.pause)
            {
                // The Escape that cancels the picture chooser may reach the level as well, which
                // then opens paused; "Resume" goes on.
                steer(0, 0);
                if (state.step - resumedAt > 30)
                {
                    screen.clickAt(window, RESUME.first, RESUME.second);
                    screen.restPointer(window);
                    resumedAt = state.step;
                }
                continue;
            }
            decide();
        }
        steer(0, 0);
        return Outcome::TimedOut;
    }

    int throws() const { return thrown; }
    // The newest state taken.
    const TracedState& last() const { return state; }
    // The steps the level ran unpaused while the run watched, and how many times it paused
    // (each pause may hide up to a frame's steps from the count).
    int64_t unpausedSteps() const { return counted; }
    int pauses() const { return pausesSeen; }
    std::string account() const
    {
        const TracedMember* p = state.member(state.player);
        return std::to_string(thrown) + " throws (" + std::to_string(unthrown) + " not taken, " +
               std::to_string(aimedPauses) + " pauses to aim), " + std::to_string(pickups) +
               " frisbees picked up, the player " +
               (p != nullptr ? "at " + std::to_string(int(p->x)) + "," + std::to_string(int(p->y))
                             : std::string("gone")) +
               ", health " + std::to_string(state.health) + ", " + std::to_string(targets.size()) +
               " targets and " + std::to_string(frisbees.size()) + " lying frisbees at step " +
               std::to_string(state.step) + " (scene " + std::to_string(state.scene) +
               (state.pause ? ", paused)" : ")");
    }

private:
    // Takes one state: the level's unpaused steps, the items and their paths, the holder.
    void see(const TracedState& s)
    {
        const bool level = s.scene == LEVEL_SCENE && s.member(s.player) != nullptr;
        if (level && inLevel && s.step > state.step)
        {
            // A step that starts paused stays so (the click on Resume comes before a frame's
            // steps); the step that pauses does not count either.
            counted += s.pause ? 0 : s.step - state.step;
            pausesSeen += !state.pause && s.pause ? 1 : 0;
        }
        if (level && !inLevel)
        {
            inLevel = true;
            counted = 0;
        }
        const bool still = s.pause || state.pause;
        const int64_t dt = s.step - state.step;
        std::vector<Item> nextTargets;
        std::vector<Item> nextFrisbees;
        std::vector<Item> nextEnemies;
        flying = false;
        for (const TracedMember& m : s.members)
        {
            if (m.kind == 'F' && m.thrown)
            {
                flying = true;
                continue;
            }
            std::vector<Item>* into = m.kind == 'T'   ? &nextTargets
                                      : m.kind == 'E' ? &nextEnemies
                                      : m.kind == 'F' && !(s.holder == s.player && m.id == s.frisbee)
                                          ? &nextFrisbees
                                          : nullptr;
            if (into == nullptr)
            {
                continue;
            }
            Item item;
            item.id = m.id;
            item.x = m.x;
            item.y = m.y;
            const std::vector<Item>& before = m.kind == 'T' ? targets : m.kind == 'E' ? enemies : frisbees;
            for (const Item& was : before)
            {
                if (was.id != m.id)
                {
                    continue;
                }
                // While the field stands still the path stays as it was.
                if (still || dt <= 0)
                {
                    item.moving = was.moving;
                    item.stepX = was.stepX;
                    item.stepY = was.stepY;
                    break;
                }
                const float sx = (m.x - was.x) / static_cast<float>(dt);
                const float sy = (m.y - was.y) / static_cast<float>(dt);
                if (std::abs(sx) <= WALK + 0.01f && std::abs(sy) <= WALK + 0.01f)
                {
                    item.moving = true;
                    item.stepX = sx;
                    item.stepY = sy;
                }
                break;
            }
            into->push_back(item);
        }
        targets = std::move(nextTargets);
        frisbees = std::move(nextFrisbees);
        enemies = std::move(nextEnemies);
        const bool holds = s.holder >= 0 && s.holder == s.player;
        pickups += holds && !holding ? 1 : 0;
        holding = holds;
        state = s;
        if (const TracedMember* p = s.member(s.player))
        {
            playerX = p->x;
            playerY = p->y;
        }
    }

    void decide()
    {
        if (state.member(state.player) == nullptr)
        {
            steer(0, 0);
            return;
        }
        // Enemies first: each touch costs health, and the level is lost at none.
        if (dodge())
        {
            return;
        }
        if (flying)
        {
            // A frisbee is on its way: the player stands still until it has hit, so that the
            // target stays far enough from it.
            steer(0, 0);
            return;
        }
        if (!holding)
        {
            chase();
            return;
        }
        if (stillSince >= 0 && state.step - stillSince > 6 && state.step - triedAt > 20 && aim(MAX_DELAY))
        {
            pauseAndThrow();
            return;
        }
        walkTo(HOME_X, HOME_Y);
    }

    // Pauses the level, aims again at the still field and, with a throw that hits, ends the
    // pause with it.
    void pauseAndThrow()
    {
        ++aimedPauses;
        triedAt = state.step;
        if (thrown == 0 && !screenshot.empty())
        {
            screen.keepScreenshot(window, screenshot);
        }
        screen.pressKey("p");
        // The pause, and a frame after it, whose buttons then take clicks.
        int64_t pausedAt = -1;
        const bool still = follow(
            [&]
            {
                pausedAt = state.pause ? (pausedAt < 0 ? state.step : pausedAt) : -1;
                return state.won || state.lost || (pausedAt >= 0 && state.step > pausedAt);
            });
        if (!still || state.won || state.lost)
        {
            return;
        }
        const std::optional<size_t> shot = aim(1);
        if (shot)
        {
            screen.clickWithKey(window, RESUME.first, RESUME.second, THROWS[*shot].key);
        }
        else
        {
            screen.clickAt(window, RESUME.first, RESUME.second);
        }
        screen.restPointer(window);
        resumedAt = state.step;
        const int held = state.frisbee;
        const bool resumed = follow([&] { return !state.pause; });
        triedAt = state.step;
        if (shot && resumed)
        {
            // The click and the key reached the game in two polls when the same frisbee is still
            // in hand and none flies: the key went to a paused step, which throws nothing. (The
            // player may pick up another one in the step that throws.)
            if (!flying && holding && state.frisbee == held)
            {
                ++unthrown;
            }
            else
            {
                ++thrown;
            }
        }
    }

    // Takes the states the game writes until `done` holds; false after STEP_LIMIT.
    template <typename Done> bool follow(Done&& done)
    {
        return waitUntil(
            [&]
            {
                trace.readNew([&](const TracedState& s) { see(s); });
                return done();
            },
            STEP_LIMIT, 1ms);
    }

    // The throw, if any, that hits a target for every delay from the state to the throw of up
    // to `delays` steps; the one whose latest hit comes soonest.
    std::optional<size_t> aim(int delays) const
    {
        std::optional<size_t> chosen;
        int chosenStep = 0;
        for (const Item& target : targets)
        {
            if (!target.moving)
            {
                continue;
            }
            for (size_t i = 0; i < std::size(THROWS); ++i)
            {
                int latest = 0;
                bool hits = true;
                for (int delay = 0; delay <= delays && hits; ++delay)
                {
                    const int step = hitStep(THROWS[i], target, delay);
                    hits = step > 0;
                    latest = std::max(latest, step);
                }
                if (hits && (!chosen || latest < chosenStep))
                {
                    chosen = i;
                    chosenStep = latest;
                }
            }
        }
        return chosen;
    }

    // The step (from the state's) at which a frisbee thrown `delay` steps after it hits `target`
    // while it stands far enough from the player; 0 when it misses, leaves the field first or may
    // be spent on a target close to the player on the way.
    int hitStep(const Throw& how, const Item& target, int delay) const
    {
        float fx = playerX + how.offsetX;
        float fy = playerY + how.offsetY;
        for (int k = 1; k < 240; ++k)
        {
            const int64_t when = delay + k;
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
            for (const Item& other : targets)
            {
                if (other.id != target.id && chebyshev(other.xAt(when), other.yAt(when), fx, fy) <= HIT + 6 &&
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
    bool dodge()
    {
        const auto danger = [&](float px, float py, int steps)
        {
            for (const Item& e : enemies)
            {
                for (int k = 0; k <= steps; k += 2)
                {
                    if (chebyshev(e.xAt(k), e.yAt(k), px, py) <= TOUCH + 12)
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
                    const float px =
                        std::clamp(playerX + WALK * static_cast<float>(dx * k), SAFE_LOW_X, SAFE_HIGH_X);
                    const float py =
                        std::clamp(playerY + WALK * static_cast<float>(dy * k), SAFE_LOW_Y, SAFE_HIGH_Y);
                    for (const Item& e : enemies)
                    {
                        room = std::min(room, chebyshev(e.xAt(k), e.yAt(k), px, py));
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
    void chase()
    {
        float aimX = HOME_X;
        float aimY = HOME_Y;
        int soonest = std::numeric_limits<int>::max();
        for (const Item& f : frisbees)
        {
            for (int k = 0; k < 400 && k < soonest; ++k)
            {
                // A few steps pass before the keys act.
                const float fx = f.xAt(k + 3);
                const float fy = f.yAt(k + 3);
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
    // player is near.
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
            stillSince = -1;
        }
        else if (stillSince < 0)
        {
            stillSince = state.step;
        }
    }

    // A throw is taken when it hits for every delay up to this many steps; the throw itself then
    // goes from the paused field with none.
    static constexpr int MAX_DELAY = 8;
    static constexpr int LEVEL_SCENE = 5;

    GameScreen& screen;
    unsigned long window;
    GameTrace& trace;
    std::string screenshot;
    TracedState state;
    bool inLevel = false;
    int64_t counted = 0;
    int pausesSeen = 0;
    float playerX = 43;
    float playerY = 300;
    bool holding = false;
    bool flying = false;
    std::vector<Item> frisbees;
    std::vector<Item> targets;
    std::vector<Item> enemies;
    int64_t stillSince = -1;
    int64_t triedAt = -1000;
    int64_t resumedAt = -1000;
    bool rightHeld = false;
    bool leftHeld = false;
    bool upHeld = false;
    bool downHeld = false;
    int thrown = 0;
    int unthrown = 0;
    int aimedPauses = 0;
    int pickups = 0;
};

class LevelRun : public RunFixture
{
protected:
    void SetUp() override
    {
#if ZID_UNDER_SANITIZER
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
    // picture chooser cancelled.
    void enterLevel(unsigned long window)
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
    }

    // What the level's own clock should have counted: the unpaused steps the run saw, and the
    // pauses, each of which may hide a frame's steps from that count.
    struct Played
    {
        int64_t steps = 0;
        int pauses = 0;
    };

    // Plays the level to its end and expects it won: "You Win" over the field, and in the log the
    // win's read of the stored time, which has none yet.
    Played winLevel(unsigned long window, GameProcess& game, const std::string& screenshot = {})
    {
        GameTrace trace(game.traceFile());
        LevelPlayer player(screen, window, trace, screenshot);
        const Outcome outcome = player.play(150s);
        EXPECT_EQ(outcome, Outcome::Won) << player.account() << "\n" << game.output();
        // The won level stands still: the player (with its health, which varies) and the items
        // stay about where the trace shows them; the golden is compared around them. (The
        // window may show the player where it stood a few steps before the win: its disc is
        // left out generously.)
        std::vector<Area> masks;
        for (const TracedMember& m : player.last().members)
        {
            const int reach = m.kind == 'p' ? 70 : 32;
            masks.push_back(
                Area{static_cast<int>(m.x) - reach, static_cast<int>(m.y) - reach, 2 * reach, 2 * reach});
        }
        // And wherever the window shows a disc of an item's colour (it may show one a step or two
        // older than the trace's last line).
        const Picture result = screen.grab(window, LEVEL_RESULT);
        for (const uint32_t colour : ITEM_COLOURS)
        {
            for (const Patch& p : patchesOf(result, LEVEL_RESULT, colour, 0, 2, 300))
            {
                const bool disc = p.width() >= 20 && p.width() <= 58 && p.height() >= 20 &&
                                  p.height() <= 58 &&
                                  2 * p.pixels >= static_cast<size_t>(p.width() * p.height());
                if (disc)
                {
                    masks.push_back(Area{p.left - 6, p.bottom - 6, p.width() + 12, p.height() + 12});
                }
            }
        }
        // "You Win" is drawn once by each member still on the field, over itself: its solid strokes
        // stay the same, but its blended edges redden with every draw, so the golden keeps only the
        // title's solid red (its blended pixels are transparent there).
        const Comparison won =
            screen.waitForPicture(window, "level-won", LEVEL_RESULT, Match::Colours, PICTURE_LIMIT, masks);
        EXPECT_TRUE(won.matches) << won.note << " (" << player.account() << ")";
        EXPECT_GE(player.throws(), 3) << "three targets, each hit by a throw";
        EXPECT_TRUE(game.waitForLines(NOT_STORED_YET, 1, STEP_LIMIT)) << game.output();
        return Played{player.unpausedSteps(), player.pauses()};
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

    enterLevel(window);
    ASSERT_FALSE(HasFatalFailure());
    const Played played = winLevel(window, game, "level");
    ASSERT_FALSE(HasFatalFailure());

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
    // The level's clock counts its unpaused steps from the chooser's end to the win.
    EXPECT_NEAR(frames, played.steps, 4 + 4 * played.pauses) << played.pauses << " pauses";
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
