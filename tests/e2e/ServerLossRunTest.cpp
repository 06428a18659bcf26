// The server lost in the middle of an online match: both players on the match screen, then the
// server program is killed. For about ten seconds nothing changes (the last snapshot stays on the
// screen, no result, no dialog, no crash); then each match ends as lost, "Connection Lost" over
// the own side's result button. Each game reports the other player as dropped; that write cannot
// reach the web service, so NOT SAVED shows and the log names the match. The datagrams that cannot
// be sent meanwhile are logged about once a second. The server comes back on the same data folder
// and ports, the games start again and sign in, and what the server had acknowledged before the
// kill is still there: both players, their records and the match as it was stored.
//
// The server killed under two running games outside a match, the host waiting in its lobby and
// the guest on its menu: the lobby says that the server is gone, and once the server is started
// again both games have their sessions back within seconds without a restart or a click, the
// lobby waits again, and the guest joins and both play.

#include "OnlineRun.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace skyloftball::e2e
{
namespace
{

using namespace std::chrono_literals;

// A match ends as lost 10 s after its last snapshot; until shortly before, the screens stand
// still, and it has ended a little after (frames and pictures take their time on a busy machine).
constexpr std::chrono::milliseconds STILL_UNTIL{8000};
constexpr std::chrono::milliseconds LOST_BY{14000};
constexpr std::pair<int, int> SIGNED_IN_QUIT{220, 90};
// A game has its session back this long after the server answers again, at most.
constexpr std::chrono::milliseconds RECONNECTED_WITHIN{15000};
constexpr const char* NO_ANSWER = "[Main UDP Thread] No answer from the server on this session";
// The lower edge of the NOT SAVED box, inside it: all the first profile colour while it shows.
constexpr Area NOT_SAVED_EDGE{172, 182, 296, 20};
constexpr uint32_t COLOUR1 = 0xff0000;
// The own matches board's first row, below its Back button.
constexpr Area YOUR_FIRST_ROW{0, 262, 640, 40};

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
    // Whether both windows keep the members and the frisbee where their last snapshot put them,
    // with no result or box over them, from the moment they have come to rest until `until`.
    bool bothKeepTheirLastPicture(std::chrono::steady_clock::time_point until)
    {
        const unsigned long windows[] = {hostWindow, guestWindow};
        std::vector<uint32_t> last[2];
        // The members glide to the last snapshot's places within one snapshot interval.
        std::this_thread::sleep_for(1s);
        for (int i = 0; i < 2; ++i)
        {
            place(windows[i]);
            last[i] = solidParts(screen.grab(windows[i]));
        }
        while (std::chrono::steady_clock::now() < until)
        {
            for (int i = 0; i < 2; ++i)
            {
                const Picture now = screen.grab(windows[i]);
                if (solidParts(now) != last[i])
                {
                    const auto kept = keptFile("changed.png");
                    writePng(kept, now);
                    ADD_FAILURE() << "a match screen changed too early with no server (the picture is in "
                                  << kept << ")";
                    return false;
                }
            }
            std::this_thread::sleep_for(200ms);
        }
        return true;
    }

    // Whether the window's NOT SAVED box is showing now.
    bool showsNotSaved(unsigned long window)
    {
        const Picture edge = screen.grab(window, NOT_SAVED_EDGE);
        if (edge.empty())
        {
            return false;
        }
        for (int y = 0; y < edge.height; ++y)
        {
            for (int x = 0; x < edge.width; ++x)
            {
                if (edge.rgb(x, y) != COLOUR1)
                {
                    return false;
                }
            }
        }
        return true;
    }
};

TEST_F(ServerLossRun, aServerKilledDuringAMatchEndsItAsLostAndItsAcknowledgedDataOutlivesIt)
{
    ASSERT_NO_FATAL_FAILURE(playersReachTheMatch());
    const server::Rows hostRows = storedMatches("ann");
    const server::Rows guestRows = storedMatches("bob");
    ASSERT_EQ(hostRows.size(), 1u);
    ASSERT_EQ(guestRows.size(), 1u);

    server->kill();
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_TRUE(bothKeepTheirLastPicture(killed + STILL_UNTIL));
    for (const unsigned long window : {hostWindow, guestWindow})
    {
        EXPECT_TRUE(screen.compare(window, "online-match-top", MATCH_TOP, Match::Colours).matches);
    }

    // The silence ends both matches; each game's report of the other player's drop is lost at
    // once, and its NOT SAVED box shows for a few seconds.
    bool boxShown[2] = {false, false};
    waitUntil(
        [&]
        {
            boxShown[0] = boxShown[0] || showsNotSaved(hostWindow);
            boxShown[1] = boxShown[1] || showsNotSaved(guestWindow);
            return boxShown[0] && boxShown[1];
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(killed + LOST_BY -
                                                              std::chrono::steady_clock::now()),
        50ms);
    EXPECT_TRUE(boxShown[0]) << host->output();
    EXPECT_TRUE(boxShown[1]) << guest->output();
    // Not before: the screens stood still with no box until STILL_UNTIL after the kill (above).
    // The game counts its 10 s from the last snapshot it got, which on a busy machine can come a
    // second or two before the kill, so the box's own moment is no closer bound than that.
    EXPECT_TRUE(
        waitUntil([&] { return !showsNotSaved(hostWindow) && !showsNotSaved(guestWindow); }, STEP_LIMIT));

    // "Connection Lost" over each player's own result button.
    EXPECT_TRUE(showsScreen(hostWindow, "online-host-connection-lost", RESULT, RESULT)) << host->output();
    EXPECT_TRUE(showsScreen(guestWindow, "online-guest-connection-lost", RESULT, RESULT)) << guest->output();
    ASSERT_TRUE(host->running()) << host->output();
    ASSERT_TRUE(guest->running()) << guest->output();

    for (const auto& [game, window, seat] : {std::tuple{host.get(), hostWindow, "dropplayer2"},
                                             std::tuple{guest.get(), guestWindow, "dropplayer1"}})
    {
        EXPECT_EQ(game->countLines("[Warning] No snapshot from the match server for 10 seconds"), 1u)
            << game->output();
        // The lost report names the seat and the match.
        EXPECT_TRUE(game->waitForLines("[updateData] Failed: ", 1, STEP_LIMIT)) << game->output();
        EXPECT_NE(game->output().find(std::string("(") + seat + " of match "), std::string::npos)
            << game->output();
        EXPECT_EQ(game->countLines("[Error"), 0u) << game->output();
        // At most a line a second of datagrams that could not be sent since the kill.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - killed);
        EXPECT_LE(game->countLines("[Couldn't Send Packet]"), static_cast<size_t>(seconds.count()) + 2)
            << game->output();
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

TEST_F(ServerLossRun, twoRunningGamesFindAKilledServerAgainAndPlayWithoutARestart)
{
    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    ASSERT_TRUE(waitUntil([&] { return server->openSessions() == 2; }, STEP_LIMIT)) << server->openSessions();
    ASSERT_NO_FATAL_FAILURE(hostWaitsInALobby());

    server->kill();
    // No word from the server: the link gives the session up and the lobby says so, in place of
    // its waiting line.
    EXPECT_TRUE(host->waitForLines(NO_ANSWER, 1, STEP_LIMIT)) << host->output();
    EXPECT_TRUE(showsScreen(hostWindow, "online-lobby-no-connection", LOBBY_TEXT, LOBBY_TEXT))
        << host->output();

    ASSERT_TRUE(server->restart()) << server->log();
    const auto answering = std::chrono::steady_clock::now();
    // Both games open a new session by themselves, the guest without a click on its menu.
    EXPECT_TRUE(waitUntil([&] { return server->openSessions() == 2; }, RECONNECTED_WITHIN))
        << server->openSessions() << " sessions\n"
        << host->output() << guest->output();
    std::cout << "both sessions back "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       answering)
                     .count()
              << " ms after the server answered again\n";
    EXPECT_TRUE(showsScreen(hostWindow, "online-lobby-waiting", {}, LOBBY_TEXT)) << host->output();

    // And they play.
    ASSERT_NO_FATAL_FAILURE(guestJoinsTheMatch());
    for (GameProcess* game : {host.get(), guest.get()})
    {
        EXPECT_EQ(game->countLines("[Error"), 0u) << game->output();
        EXPECT_EQ(game->countLines(NO_ANSWER), 1u) << game->output();
    }
}

// The lines of the server's log from `from` on that name `column` for `account` and answer 200.
std::vector<size_t> answered(const std::string& log, size_t from, const std::string& column, int64_t account)
{
    std::vector<size_t> at;
    const std::string what = " column=" + column + " status=200 ";
    const std::string who = " account=" + std::to_string(account);
    for (size_t start = from; start < log.size();)
    {
        const size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        if (line.find(what) != std::string::npos &&
            (line.size() >= who.size() && line.compare(line.size() - who.size(), who.size(), who) == 0))
        {
            at.push_back(start);
        }
        start = end + 1;
    }
    return at;
}

// The server killed mid-match and the host's forfeit confirmed while it is down: the host sees
// its menu with NOT SAVED, the guest "Connection Lost". Started again, the service stores what the
// players saw: the forfeit is the host's loss and the guest's win, however the two games' held
// writes reach it, the guest's click on its result screen gives up no seat of its own, neither
// list offers the match again, and each game reads its record once, after the result is stored.
TEST_F(ServerLossRun, aForfeitMadeWhileTheServerIsDownIsStoredAsTheForfeitersLoss)
{
    ASSERT_NO_FATAL_FAILURE(playersReachTheMatch());
    const server::Rows hostRows = storedMatches("ann");
    ASSERT_EQ(hostRows.size(), 1u);
    ASSERT_GE(hostRows[0].size(), 4u);
    const int64_t matchId = std::stoll(hostRows[0][3]);
    const auto [ann, bob] = readStore(
        [](server::Transaction& t) {
            return std::pair{t.accountByName("ann").value().id, t.accountByName("bob").value().id};
        });

    // The match server has stored the start of its play (the screens may open a moment before).
    ASSERT_TRUE(waitUntil(
        [&] { return readStore([&](server::Transaction& t) { return t.liveMatchFlags(matchId).started; }); },
        STEP_LIMIT));
    server->kill();
    // The host pauses and confirms the forfeit: its seat cannot reach the service.
    ASSERT_NO_FATAL_FAILURE(pauses(*host, hostWindow));
    press(hostWindow, PAUSE_MAIN_MENU);
    ASSERT_TRUE(showsScreen(hostWindow, "online-forfeit-confirm", FORFEIT_BUTTON, FORFEIT_BUTTON))
        << host->output();
    press(hostWindow, PAUSE_MAIN_MENU);
    const std::string forfeit = "(dropplayer1 of match " + std::to_string(matchId) + ")";
    EXPECT_TRUE(host->waitForLines("[updateData] Failed: ", 1, STEP_LIMIT)) << host->output();
    EXPECT_NE(host->output().find(forfeit), std::string::npos) << host->output();
    EXPECT_TRUE(showsMenu(hostWindow)) << host->output();

    // The guest's match ends as lost; its report of the host cannot reach the service either.
    EXPECT_TRUE(showsScreen(guestWindow, "online-guest-connection-lost", RESULT, RESULT)) << guest->output();
    EXPECT_TRUE(guest->waitForLines("[updateData] Failed: ", 1, STEP_LIMIT)) << guest->output();
    EXPECT_EQ(storedValue("ann", "onlinegameslost"), "0");

    // The server again: both held writes go out on their own and are stored.
    const size_t restartedAt = server->log().size();
    ASSERT_TRUE(server->restart()) << server->log();
    EXPECT_TRUE(host->waitForLines("[updateData] Saved after all " + forfeit, 1, STEP_LIMIT))
        << host->output();
    EXPECT_TRUE(guest->waitForLines("[updateData] Saved after all " + forfeit, 1, STEP_LIMIT))
        << guest->output();
    EXPECT_TRUE(waitUntil([&] { return storedValue("bob", "onlinegameswon") == "1"; }, STEP_LIMIT))
        << server->log();
    EXPECT_EQ(storedValue("ann", "onlinegameslost"), "1");
    EXPECT_EQ(storedValue("ann", "onlinegameswon"), "0");
    EXPECT_EQ(storedValue("bob", "onlinegameslost"), "0");
    const server::LiveMatchFlags flags =
        readStore([&](server::Transaction& t) { return t.liveMatchFlags(matchId); });
    EXPECT_TRUE(flags.ended);
    EXPECT_TRUE(flags.hostLeft);
    EXPECT_FALSE(flags.guestLeft);

    // The guest leaves its "Connection Lost" screen for the menu.
    press(guestWindow, RESULT_BUTTON);
    EXPECT_TRUE(showsMenu(guestWindow)) << guest->output();

    // Neither list offers the match again, on the service or on the players' own boards.
    EXPECT_TRUE(storedMatches("ann").empty());
    EXPECT_TRUE(storedMatches("bob").empty());
    for (const unsigned long window : {hostWindow, guestWindow})
    {
        press(window, MENU_TWO_PLAYER);
        ASSERT_TRUE(showsScreen(window, "online-multiplayer-menu", {}, Area{}));
        press(window, MENU_ONLINE_MULTIPLAYER);
        ASSERT_TRUE(showsScreen(window, "online-options-menu", {}, Area{}));
        press(window, MENU_YOUR_MATCHES);
        ASSERT_TRUE(showsScreen(window, "online-colour-customization", {}, Area{}));
        press(window, CUSTOMIZATION_NEXT);
        EXPECT_TRUE(showsScreen(window, "online-your-matches-none", {}, Area{}));
        // Where the board's first row would stand: the field alone.
        EXPECT_TRUE(isBlank(screen.grab(window, YOUR_FIRST_ROW)));
    }

    // What each game sent after the restart: the seats of the forfeit and of the guest's report,
    // never the guest's own; the two record items once each a player, after the result was stored.
    const std::string log = server->log();
    EXPECT_EQ(answered(log, restartedAt, "dropplayer1", ann).size(), 1u) << log.substr(restartedAt);
    EXPECT_EQ(answered(log, restartedAt, "dropplayer1", bob).size(), 1u) << log.substr(restartedAt);
    EXPECT_TRUE(answered(log, restartedAt, "dropplayer2", bob).empty()) << log.substr(restartedAt);
    const size_t decided = std::max(answered(log, restartedAt, "dropplayer1", ann).front(),
                                    answered(log, restartedAt, "dropplayer1", bob).front());
    for (const auto& [name, account] : {std::pair{"ann", ann}, std::pair{"bob", bob}})
    {
        for (const char* item : {"onlinegameswon", "onlinegameslost"})
        {
            const std::vector<size_t> reads = answered(log, restartedAt, item, account);
            ASSERT_EQ(reads.size(), 1u) << name << " " << item << "\n" << log.substr(restartedAt);
            if (std::string(name) == "bob")
            {
                EXPECT_GT(reads[0], decided) << "the guest's read follows the stored result";
            }
            else
            {
                EXPECT_GT(reads[0], answered(log, restartedAt, "dropplayer1", ann).front());
            }
        }
    }
    EXPECT_EQ(host->countLines("[Error"), 0u) << host->output();
    EXPECT_EQ(guest->countLines("[Error"), 0u) << guest->output();
    for (const auto& [game, window] :
         {std::pair{host.get(), hostWindow}, std::pair{guest.get(), guestWindow}})
    {
        screen.close(window);
        expectExitZero(*game, "after the close request");
    }
}

} // namespace
} // namespace skyloftball::e2e
