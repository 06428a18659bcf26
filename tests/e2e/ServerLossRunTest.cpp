// The server lost in the middle of an online match: both players on the match screen, then the
// server program is killed. A silent server changes nothing on the client: the last snapshot
// stays on the screen, no result, no dialog, no crash, past the receive thread's own time-out.
// Each player leaves through the pause menu's Main Menu (its forfeit cannot reach anyone). The
// server comes back on the same data folder and ports, the games start again and sign in, and
// what the server had acknowledged before the kill is still there: both players, their records
// and the match as it was stored.

#include "GameTrace.hpp"
#include "OnlineRun.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

namespace skyloftball::e2e
{
namespace
{

using namespace std::chrono_literals;

// The receive thread waits this long for a datagram and then simply waits again: the watch
// after the kill lasts past it.
constexpr std::chrono::milliseconds RECEIVE_TIME_OUT{10000};
constexpr std::pair<int, int> SIGNED_IN_QUIT{220, 90};

// What stands still on a match screen when no snapshot comes: the members' and the frisbee's
// discs, the score digits, the lines across the field (a pixel whose square of SOLID by SOLID
// pixels has one colour other than the field's), each with its colour. Left out: the stall rings
// that pulse around a holder on every frame, snapshots or not, and the thin strokes of texts.
constexpr int SOLID = 5;

std::vector<uint32_t> solidParts(const Picture& picture)
{
    std::vector<uint32_t> parts(static_cast<size_t>(picture.width) * picture.height, 0);
    if (picture.empty())
    {
        return parts;
    }
    const uint32_t field = picture.commonest();
    for (int y = 0; y + SOLID <= picture.height; ++y)
    {
        for (int x = 0; x + SOLID <= picture.width; ++x)
        {
            const uint32_t value = picture.rgb(x, y);
            bool solid = value != field;
            for (int dy = 0; dy < SOLID && solid; ++dy)
            {
                for (int dx = 0; dx < SOLID && solid; ++dx)
                {
                    solid = picture.rgb(x + dx, y + dy) == value;
                }
            }
            if (solid)
            {
                parts[static_cast<size_t>(y + SOLID / 2) * picture.width + x + SOLID / 2] =
                    value | 0xff000000u;
            }
        }
    }
    return parts;
}

class ServerLossRun : public OnlineRun
{
protected:
    // Whether `window` keeps the members and the frisbee where its last snapshot put them, with no
    // result or dialog over them, from the moment they have come to rest until `watch` has passed.
    bool keepsItsLastPicture(unsigned long window, GameProcess& game, std::chrono::milliseconds watch)
    {
        place(window);
        // The members glide to the last snapshot's places within one snapshot interval. At rest
        // means unchanged for a second and for a second's worth of the game's steps (a loaded
        // machine may let a second pass with few of them).
        GameTrace trace(game.traceFile());
        std::vector<uint32_t> last = solidParts(screen.grab(window));
        auto since = std::chrono::steady_clock::now();
        int64_t sinceStep = trace.latest().step;
        const bool settled = waitUntil(
            [&]
            {
                std::vector<uint32_t> now = solidParts(screen.grab(window));
                const int64_t step = trace.latest().step;
                if (now != last)
                {
                    last = std::move(now);
                    since = std::chrono::steady_clock::now();
                    sinceStep = step;
                }
                return std::chrono::steady_clock::now() - since > 1s && step - sinceStep >= 60;
            },
            STEP_LIMIT, 100ms);
        if (!settled)
        {
            ADD_FAILURE() << "the members kept moving after the server was gone";
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + watch;
        while (std::chrono::steady_clock::now() < until)
        {
            const Picture now = screen.grab(window);
            if (solidParts(now) != last)
            {
                writePng(std::filesystem::temp_directory_path() / "skyloftball-e2e-server-loss-changed.png",
                         now);
                ADD_FAILURE() << "the match screen changed with no server (the picture is in "
                              << (std::filesystem::temp_directory_path() /
                                  "skyloftball-e2e-server-loss-changed.png")
                              << ")";
                return false;
            }
            std::this_thread::sleep_for(200ms);
        }
        return true;
    }
};

TEST_F(ServerLossRun, aServerKilledDuringAMatchChangesNothingAndItsAcknowledgedDataOutlivesIt)
{
    ASSERT_NO_FATAL_FAILURE(playersReachTheMatch());
    const server::Rows hostRows = storedMatches("ann");
    const server::Rows guestRows = storedMatches("bob");
    ASSERT_EQ(hostRows.size(), 1u);
    ASSERT_EQ(guestRows.size(), 1u);

    server->kill();
    for (const auto& [game, window] :
         {std::pair{host.get(), hostWindow}, std::pair{guest.get(), guestWindow}})
    {
        EXPECT_TRUE(keepsItsLastPicture(window, *game, RECEIVE_TIME_OUT + 2s));
        // Still the match screen: both names and both scores on the top line.
        EXPECT_TRUE(screen.compare(window, "online-match-top", MATCH_TOP, Match::Colours).matches);
    }
    ASSERT_TRUE(host->running()) << host->output();
    ASSERT_TRUE(guest->running()) << guest->output();

    // Each player leaves through the pause menu: Main Menu, then its confirmation.
    for (const auto& [game, window] :
         {std::pair{host.get(), hostWindow}, std::pair{guest.get(), guestWindow}})
    {
        focusOn(window);
        screen.pressKey("Escape");
        press(window, PAUSE_MAIN_MENU);
        ASSERT_TRUE(showsScreen(window, "online-forfeit-confirm", FORFEIT_BUTTON, FORFEIT_BUTTON))
            << game->output();
        press(window, PAUSE_MAIN_MENU);
        EXPECT_TRUE(showsMenu(window)) << game->output();
        // The forfeit's report to the web service could not be sent: logged, and the game went on.
        EXPECT_TRUE(game->waitForLines("[updateData] Failed: ", 1, STEP_LIMIT)) << game->output();
        EXPECT_EQ(game->countLines("[Error"), 0u) << game->output();
        screen.close(window);
        expectExitZero(*game, "after the close request");
    }

    // The server again, on the same folder and ports: the players and the match are as they
    // were acknowledged, and nobody has won or lost.
    ASSERT_TRUE(server->restart()) << server->log();
    EXPECT_EQ(storedMatches("ann"), hostRows);
    EXPECT_EQ(storedMatches("bob"), guestRows);
    for (const char* player : {"ann", "bob"})
    {
        EXPECT_EQ(storedValue(player, "onlinegameswon"), "0") << player;
        EXPECT_EQ(storedValue(player, "onlinegameslost"), "0") << player;
    }

    // Both games again: each signs in with its code file to its full profile and menu.
    for (auto* slot : {&host, &guest})
    {
        const bool isHost = slot == &host;
        slot->reset();
        *slot = std::make_unique<GameProcess>(scratch, isHost ? "host" : "guest");
        const unsigned long window = signIn(**slot, isHost ? codeFile : guestCode, isHost ? 0 : WORLD_WIDTH);
        ASSERT_NE(window, 0u);
        EXPECT_EQ((*slot)->countLines("[Load]"), 19u) << (*slot)->output();
        press(window, SIGNED_IN_QUIT);
        expectExitZero(**slot, "after a click on Quit");
    }
}

} // namespace
} // namespace skyloftball::e2e
