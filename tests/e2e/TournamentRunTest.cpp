// A tournament of two brackets (four places) as its players meet it: two skyloftball windows side
// by side, Ann and Bob, and two headless players, Cat and Dan, against the real server program.
// Ann creates the tournament through her screens, Bob joins it from the open tournaments board,
// Cat and Dan join through the web service. Round one pairs Ann with Bob and Cat with Dan; in both
// the guest forfeits (Bob from his pause menu, Dan by datagram): a played score is left to the
// match tests, since scripted keys against the server's players decide no match reliably. The
// final pairs Ann, hosting, with Cat, who forfeits; Ann's result button leads to the trophy and
// the store names her the winner. Ann and Bob have their in-game match and tournament notices
// turned off: the notice runs test those dialogs, which would come here over any screen.

#include "HeadlessPlayer.hpp"
#include "RunFixture.hpp"
#include "store/Store.hpp"

#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace skyloftball::e2e
{
namespace
{

// Buttons (lower-left corners in the world) along the way.
constexpr std::pair<int, int> TWO_PLAYER{220, 290};
constexpr std::pair<int, int> ONLINE_MULTIPLAYER{160, 240};
constexpr std::pair<int, int> ADD_TOURNAMENT{190, 310};
constexpr std::pair<int, int> JOIN_TOURNAMENT{190, 210};
constexpr std::pair<int, int> YOUR_TOURNAMENTS{190, 110};
constexpr std::pair<int, int> NEXT{330, 40};
constexpr std::pair<int, int> OKAY{220, 170};
constexpr std::pair<int, int> OPEN_TOURNAMENT_ROW{8, 229};
constexpr std::pair<int, int> JOIN_YES{228, 129};
constexpr std::pair<int, int> YOUR_TOURNAMENT_ROW{8, 324};
constexpr std::pair<int, int> ATTEND_MATCH{200, 110};
constexpr std::pair<int, int> PAUSED_MAIN_MENU{260, 235};
constexpr std::pair<int, int> RESULT_BUTTON{240, 170};

// The signed-in menu's first three buttons ("Single Player", "Two Player", "How To Play"), where
// the attract match may run over them.
constexpr Area MENU_BUTTON{200, 240, 280, 130};
// The two scores of a running match (the players may cross them).
constexpr Area SCORES{200, 395, 240, 85};
// The pause menu's two buttons; the forfeit's question in place of the second.
constexpr Area PAUSE_BUTTONS{250, 225, 240, 105};
constexpr Area FORFEIT_QUESTION{250, 225, 390, 45};
// "Team 2 Forfeits" over the host's result button.
constexpr Area FORFEIT_RESULT{180, 160, 320, 200};

// The field below the scores.
constexpr Area FIELD{0, 0, 640, 390};

constexpr int SIDE_BY_SIDE = 640;

// The result datagram of `match` that `player` received, if one came.
std::optional<Received> resultOf(const HeadlessPlayer& player, server::MatchId match)
{
    const std::vector<Received> results = player.receivedWhere(
        [&](const Received& r)
        { return r.has("winningTeam") && r.value("match_id") == std::to_string(match); });
    return results.empty() ? std::nullopt : std::optional<Received>(results.front());
}

class TournamentRun : public ServedRunFixture
{
protected:
    void beforeServing() override
    {
        codeFiles["ann"] = codeFile;
        for (const char* who : {"bob", "cat", "dan"})
        {
            codeFiles[who] = server->addPlayer(who);
        }
    }

    void serving() override
    {
        for (const char* who : {"ann", "bob"})
        {
            ASSERT_NO_FATAL_FAILURE(fixWindowProfile(codeFiles[who]));
        }
        server::StoreOptions options;
        options.kind = server::StoreKind::Sqlite;
        options.dataFolder = server->dataFolder();
        store = server::openStore(options);
    }

    void TearDown() override
    {
        if (HasFailure())
        {
            // What each player saw and said, and what the server said, for the failure.
            for (const auto& [who, game] : games)
            {
                const std::filesystem::path shot = keptFile(who + "-last.png");
                if (windows[who] != 0 && writePng(shot, screen.grab(windows[who])))
                {
                    std::cout << who << "'s last picture: " << shot.string() << "\n";
                }
                std::cout << "--- " << who << "\n" << game->output();
            }
            if (server)
            {
                std::cout << "--- server\n" << server->log();
            }
        }
        games.clear();
        store.reset();
        ServedRunFixture::TearDown();
    }

    // Every window's colours fixed, so that both windows draw the same menus; two a side to three,
    // in two brackets.
    void fixWindowProfile(const std::filesystem::path& code)
    {
        ASSERT_NO_FATAL_FAILURE(fixProfile(code, 3));
        ASSERT_TRUE(server->writeProfile(code, "brackets", 2)) << server->log();
        // No in-game notices of matches and tournaments: their dialogs come when the server pushes
        // them, over whichever screen is shown, and would take the clicks meant for the screens.
        for (const char* kind : {"inapp_match", "inapp_tourney", "inapp_tourneywin", "inapp_defaultwinmatch",
                                 "inapp_defaultwintourney"})
        {
            ASSERT_TRUE(server->flipNotification(code, kind)) << kind << "\n" << server->log();
        }
    }

    // Starts the player's window signed in with the code file; once the profile has loaded (the
    // window has been placed by then) it is moved to `left` on the screen.
    unsigned long open(const std::string& who, int left)
    {
        games[who] = std::make_unique<GameProcess>(scratch, who);
        GameProcess& game = *games[who];
        const unsigned long window = launch(game, settings(), {codeFiles[who].string()});
        windows[who] = window;
        if (window == 0)
        {
            return 0;
        }
        EXPECT_TRUE(game.waitForLines("[Load]", 19, STEP_LIMIT)) << game.output();
        EXPECT_TRUE(screen.place(window, left, 0)) << who << "'s window not moved";
        return window;
    }

    // Waits until the window shows the golden `name` in `area`. While goldens are made, the screen
    // is first let change from `before` and come to rest (a moving screen is taken as it is).
    ::testing::AssertionResult shows(unsigned long window, const std::string& name, const Area& area,
                                     const Picture& before = {})
    {
        screen.restPointer(window);
        const bool making = updatingGoldens() && made.insert(name).second;
        if (making)
        {
            if (!before.empty())
            {
                waitUntil([&] { return screen.grab(window, area).rgba != before.rgba; }, STEP_LIMIT);
            }
            // At rest: the same picture for a second and a half (a lobby's count changes faster).
            Picture last = screen.grab(window, area);
            int still = 0;
            waitUntil(
                [&]
                {
                    Picture now = screen.grab(window, area);
                    still = now.rgba == last.rgba ? still + 1 : 0;
                    last = std::move(now);
                    return still >= 5;
                },
                std::chrono::milliseconds(10000), std::chrono::milliseconds(300));
        }
        // A golden is made from its first screen of the run; the later ones are held against it.
        // While goldens are made, a later screen that does not match is taken into the golden too
        // (a player of the attract match may have stood on it all through the first).
        const bool holding = updatingGoldens() && !making;
        if (holding)
        {
            ::setenv("SKYLOFTBALL_E2E_UPDATE", "0", 1);
        }
        Comparison seen = screen.waitForPicture(window, name, area, Match::Colours,
                                                holding ? std::chrono::milliseconds(10000) : PICTURE_LIMIT);
        if (holding)
        {
            ::setenv("SKYLOFTBALL_E2E_UPDATE", "1", 1);
            if (!seen.matches)
            {
                std::cout << "taken into " << name << ": " << seen.note << "\n";
                seen = screen.waitForPicture(window, name, area, Match::Colours, PICTURE_LIMIT);
            }
        }
        if (seen.matches)
        {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "not shown: " << name << " (" << seen.note << ")";
    }

    // A click on the button at `at`, then the screen it leads to.
    ::testing::AssertionResult clickTo(unsigned long window, std::pair<int, int> at, const std::string& name,
                                       const Area& area = {})
    {
        const Picture before = screen.grab(window, area);
        screen.clickAt(window, at.first, at.second);
        return shows(window, name, area, before);
    }

    // From the signed-in main menu to the online menu.
    void toOnlineMenu(unsigned long window)
    {
        ASSERT_TRUE(shows(window, "tourney-main-menu", MENU_BUTTON));
        ASSERT_TRUE(clickTo(window, TWO_PLAYER, "tourney-multiplayer-menu"));
        ASSERT_TRUE(clickTo(window, ONLINE_MULTIPLAYER, "tourney-online-menu"));
    }

    // From the main menu through the player's tournaments and the overview (which names the next
    // opponent) into the lobby of the tournament's next match.
    void attendNextMatch(unsigned long window, const std::string& opponent)
    {
        ASSERT_NO_FATAL_FAILURE(toOnlineMenu(window));
        ASSERT_TRUE(clickTo(window, YOUR_TOURNAMENTS, "tourney-colours"));
        ASSERT_TRUE(clickTo(window, NEXT, "tourney-your-tournaments"));
        ASSERT_TRUE(clickTo(window, YOUR_TOURNAMENT_ROW, "tourney-overview-" + opponent));
        ASSERT_TRUE(clickTo(window, ATTEND_MATCH, "tourney-colours"));
        screen.clickAt(window, NEXT.first, NEXT.second);
        screen.restPointer(window);
    }

    server::AccountId account(const std::string& who)
    {
        const auto found = store->read([&](server::Transaction& t) { return t.accountByName(who); });
        return found ? found->id : 0;
    }

    // The next match of `who` in the tournament, once the store holds it against `opponent`.
    server::MatchId nextMatch(const std::string& who, const std::string& opponent)
    {
        const server::AccountId id = account(who);
        std::optional<server::NextMatch> next;
        waitUntil(
            [&]
            {
                next = store->read([&](server::Transaction& t) { return t.nextOpponent(id, tournament); });
                return next && next->opponent == opponent;
            },
            STEP_LIMIT);
        EXPECT_TRUE(next && next->opponent == opponent) << who << " is not paired with " << opponent;
        return next && next->opponent == opponent ? next->id : 0;
    }

    std::map<std::string, std::filesystem::path> codeFiles;
    std::unique_ptr<server::Store> store;
    server::MatchId tournament = 0;
    std::map<std::string, std::unique_ptr<GameProcess>> games;
    std::map<std::string, unsigned long> windows;
    // Goldens made in this run (while they are being made).
    std::set<std::string> made;
};

TEST_F(TournamentRun, fourPlayersPlayTwoBracketsToTheWinnersTrophy)
{
    const unsigned long ann = open("ann", 0);
    ASSERT_NE(ann, 0u);
    const unsigned long bob = open("bob", SIDE_BY_SIDE);
    ASSERT_NE(bob, 0u);
    GameProcess& annGame = *games["ann"];
    GameProcess& bobGame = *games["bob"];

    // Ann: Add Tournament, the settings with their brackets (two a side to three over two brackets,
    // from her profile), Next; "Tournament Created", and the store holds her tournament.
    ASSERT_NO_FATAL_FAILURE(toOnlineMenu(ann));
    ASSERT_TRUE(clickTo(ann, ADD_TOURNAMENT, "tourney-tournament-settings"));
    ASSERT_TRUE(clickTo(ann, NEXT, "tourney-created"));
    const server::AccountId annId = account("ann");
    server::Rows entered;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            entered = store->read([&](server::Transaction& t) { return t.yourTournaments(annId); });
            return !entered.empty();
        },
        STEP_LIMIT));
    ASSERT_EQ(entered.size(), 1u);
    ASSERT_GE(entered[0].size(), 4u);
    EXPECT_EQ(entered[0][1], "2");
    EXPECT_EQ(entered[0][2], "3");
    EXPECT_EQ(entered[0][3], "2");
    tournament = std::stoll(entered[0][0]);
    ASSERT_TRUE(clickTo(ann, OKAY, "tourney-main-menu", MENU_BUTTON));

    // Bob: Join Tournament, his colours, the open tournaments with Ann's as the one row; the row's
    // question, Yes, "Joined Tournament", and the store holds his place.
    ASSERT_NO_FATAL_FAILURE(toOnlineMenu(bob));
    ASSERT_TRUE(clickTo(bob, JOIN_TOURNAMENT, "tourney-colours"));
    ASSERT_TRUE(clickTo(bob, NEXT, "tourney-open-tournaments"));
    ASSERT_TRUE(clickTo(bob, OPEN_TOURNAMENT_ROW, "tourney-join-question"));
    ASSERT_TRUE(clickTo(bob, JOIN_YES, "tourney-joined"));
    const server::AccountId bobId = account("bob");
    const server::AccountId catId = account("cat");
    EXPECT_TRUE(waitUntil(
        [&]
        { return store->read([&](server::Transaction& t) { return t.yourTournaments(bobId); }).size() == 1; },
        STEP_LIMIT));
    ASSERT_TRUE(clickTo(bob, OKAY, "tourney-main-menu", MENU_BUTTON));

    // Cat and Dan come online and take places 3 and 4 over the web; the last place pairs round one.
    HeadlessPlayer cat(*server, "cat", codeFiles["cat"]);
    HeadlessPlayer dan(*server, "dan", codeFiles["dan"]);
    for (HeadlessPlayer* headless : {&cat, &dan})
    {
        ASSERT_TRUE(headless->goOnline()) << headless->name();
        ASSERT_TRUE(headless->joinTournament(tournament)) << headless->name();
    }
    const server::MatchId upper = nextMatch("ann", "bob");
    const server::MatchId lower = nextMatch("cat", "dan");
    ASSERT_NE(upper, 0);
    ASSERT_NE(lower, 0);

    // The lower match: both headless players come to its lobby; Dan forfeits once it runs.
    cat.enterLobby(lower, false);
    dan.enterLobby(lower, false);
    ASSERT_TRUE(waitUntil(
        [&]
        {
            cat.pump();
            dan.pump();
            return cat.sawSnapshot() && dan.sawSnapshot();
        },
        STEP_LIMIT, std::chrono::milliseconds(16)));
    cat.play(lower);
    dan.play(lower);
    ASSERT_TRUE(waitUntil(
        [&]
        {
            dan.forfeit(lower);
            cat.pump();
            return resultOf(cat, lower).has_value();
        },
        STEP_LIMIT, std::chrono::milliseconds(16)));
    EXPECT_EQ(resultOf(cat, lower)->value("winningTeam"), "1");
    EXPECT_EQ(resultOf(cat, lower)->value("reason"), "forfeit");
    cat.stopPlaying();
    dan.stopPlaying();

    // The upper match: both windows attend it from their tournaments; the lobby counts down and
    // the match runs on both.
    ASSERT_NO_FATAL_FAILURE(attendNextMatch(ann, "bob"));
    ASSERT_NO_FATAL_FAILURE(attendNextMatch(bob, "ann"));
    ASSERT_TRUE(shows(ann, "tourney-match-scores", SCORES));
    ASSERT_TRUE(shows(bob, "tourney-match-scores", SCORES));
    // The lobbies show 0 up to a second before the server's count ends and the match goes live;
    // a forfeit before that finds no match to end. Live, the server's snapshots move Ann's
    // players (before the first her screen stands still).
    ASSERT_TRUE(screen.waitForFrames(ann, 10, FIELD, STEP_LIMIT));

    // Bob gives up: Escape pauses, the pause menu's Main Menu asks, a second press forfeits and
    // leads to his main menu. Ann's side shows "Team 2 Forfeits"; her result button leads home,
    // since the tournament has no winner yet.
    screen.focus(bob);
    screen.pressKey("Escape");
    ASSERT_TRUE(shows(bob, "tourney-pause", PAUSE_BUTTONS));
    ASSERT_TRUE(clickTo(bob, PAUSED_MAIN_MENU, "tourney-forfeit-question", FORFEIT_QUESTION));
    ASSERT_TRUE(clickTo(bob, PAUSED_MAIN_MENU, "tourney-main-menu", MENU_BUTTON));
    ASSERT_TRUE(shows(ann, "tourney-forfeit-result", FORFEIT_RESULT));
    const server::MatchId finalMatch = nextMatch("ann", "cat");
    ASSERT_NE(finalMatch, 0);
    ASSERT_TRUE(clickTo(ann, RESULT_BUTTON, "tourney-main-menu", MENU_BUTTON));

    // The final: Ann hosts Cat, who waits in the lobby and forfeits once the match runs on
    // Ann's screen.
    ASSERT_NO_FATAL_FAILURE(attendNextMatch(ann, "cat"));
    const size_t snapshotsBefore = cat.snapshotCount();
    cat.enterLobby(finalMatch, false);
    ASSERT_TRUE(waitUntil(
        [&]
        {
            cat.pump();
            return cat.snapshotCount() > snapshotsBefore;
        },
        PICTURE_LIMIT, std::chrono::milliseconds(16)));
    // No inputs from Cat: a match gives its players half a minute before the first.
    ASSERT_TRUE(shows(ann, "tourney-match-scores", SCORES));
    ASSERT_TRUE(waitUntil(
        [&]
        {
            cat.forfeit(finalMatch);
            cat.pump();
            return resultOf(cat, finalMatch).has_value();
        },
        STEP_LIMIT, std::chrono::milliseconds(16)));
    EXPECT_EQ(resultOf(cat, finalMatch)->value("winningTeam"), "1");
    EXPECT_EQ(resultOf(cat, finalMatch)->value("reason"), "forfeit");
    ASSERT_TRUE(shows(ann, "tourney-forfeit-result", FORFEIT_RESULT));

    // Her result button: the winner's reply names her, so the trophy screen follows, and the store
    // holds her as the winner with both wins and the tournament.
    ASSERT_TRUE(clickTo(ann, RESULT_BUTTON, "tourney-trophy"));
    EXPECT_EQ(store->read([&](server::Transaction& t) { return t.tournamentWinner(tournament); }), "ann");
    store->read(
        [&](server::Transaction& t)
        {
            EXPECT_EQ(t.value(annId, "onlinegameswon"), "2");
            EXPECT_EQ(t.value(bobId, "onlinegameslost"), "1");
            EXPECT_EQ(t.value(catId, "onlinegameswon"), "1");
            EXPECT_EQ(t.value(catId, "onlinegameslost"), "1");
            // The online board by tournaments won: Ann first with her one (rank, name, won, lost,
            // tournaments won).
            const server::Rows board = t.onlineBoard(annId, false, server::OnlineOrder::TournamentsWon);
            ASSERT_FALSE(board.empty());
            ASSERT_EQ(board[0].size(), 5u);
            EXPECT_EQ(board[0][1], "ann");
            EXPECT_EQ(board[0][4], "1");
        });
    screen.keepScreenshot(ann, "trophy");

    ASSERT_TRUE(clickTo(ann, OKAY, "tourney-main-menu", MENU_BUTTON));
    screen.close(ann);
    screen.close(bob);
    expectExitZero(annGame, "after the close request");
    expectExitZero(bobGame, "after the close request");
}

} // namespace
} // namespace skyloftball::e2e
