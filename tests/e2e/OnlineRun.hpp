#pragma once

// Two players on one machine, as `run-game.sh --second` gives them: the host's window and the
// guest's side by side on the test's display, both signed in against one real server. The host
// makes a match through the menus (Two Player, Online Multiplayer, Create Match, Next), the guest
// finds it on the open-matches board (Join Match, Next, the board's first row) and joins; both
// lobbies count down and open the match screen. The runs that share this way in go on from there.

#include "GameTrace.hpp"
#include "RunFixture.hpp"
#include "store/Store.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skyloftball::e2e
{

// Both profiles have the goldens' colours and two a side, so that the field stays clear of the
// texts the run looks at; the match is played to this score.
inline constexpr int ONLINE_SCORE_LIMIT = 1;

// Buttons' lower-left corners in the world.
inline constexpr std::pair<int, int> MENU_TWO_PLAYER{220, 290};
inline constexpr std::pair<int, int> MENU_ONLINE_MULTIPLAYER{160, 240};
inline constexpr std::pair<int, int> MENU_CREATE_MATCH{190, 360};
inline constexpr std::pair<int, int> MENU_JOIN_MATCH{190, 260};
inline constexpr std::pair<int, int> MENU_YOUR_MATCHES{190, 160};
inline constexpr std::pair<int, int> CUSTOMIZATION_NEXT{330, 40};
inline constexpr std::pair<int, int> BOARD_FIRST_ROW{8, 269};
inline constexpr std::pair<int, int> PAUSE_MAIN_MENU{260, 235};
inline constexpr std::pair<int, int> RESULT_BUTTON{240, 170};

// The signed-in menu's golden is left out where the attract match runs over its texts and on the
// welcome button, which names the player (the golden's is the host's).
inline const std::vector<Area> MENU_MASKS{
    {0, 370, 640, 45}, {0, 445, 640, 35}, {150, 15, 340, 25}, {40, 245, 175, 85}};
// The lobby's line of text.
inline constexpr Area LOBBY_TEXT{0, 420, 640, 45};
// The match screen's top line: both scores and both names.
inline constexpr Area MATCH_TOP{0, 440, 640, 40};
// The pause menu's forfeit button with room for its longer label ("Main Menu" until the first
// press).
inline constexpr Area FORFEIT_BUTTON{60, 225, 500, 45};
// The result text over the field and the result button under it.
inline constexpr Area RESULT{185, 160, 340, 190};

// Ann hosts (`codeFile`), Bob is the guest (`guestCode`).
class OnlineRun : public ServedRunFixture
{
protected:
    void beforeServing() override { guestCode = server->addPlayer("bob"); }

    void serving() override
    {
        for (const auto& code : {codeFile, guestCode})
        {
            ASSERT_NO_FATAL_FAILURE(fixProfile(code, ONLINE_SCORE_LIMIT));
        }
    }

    void TearDown() override
    {
        host.reset();
        guest.reset();
        ServedRunFixture::TearDown();
    }

    // Starts a player's game with its code file, its window at `left` across the display, and
    // waits for its signed-in menu.
    unsigned long signIn(GameProcess& game, const std::filesystem::path& code, int left)
    {
        const unsigned long window = launch(game, settings(), {code.string()});
        if (window == 0)
        {
            return 0;
        }
        places[window] = left;
        place(window);
        EXPECT_TRUE(game.waitForLines("[Load]", 19, STEP_LIMIT)) << game.output();
        EXPECT_TRUE(showsMenu(window)) << game.output();
        return window;
    }

    // Puts the window back at its own place on the display, beside the other (the program
    // centres its window when it shows it, which may come after an earlier move).
    void place(unsigned long window)
    {
        const auto found = places.find(window);
        if (found != places.end())
        {
            EXPECT_TRUE(screen.place(window, found->second, 0)) << "the window stays where it is";
        }
    }

    // The window at its place, raised and focused: the keys typed next go to it.
    void focusOn(unsigned long window)
    {
        place(window);
        screen.focus(window);
        screen.restPointer(window);
    }

    // Waits for the golden `name` in `area` of the window, the pointer resting clear of buttons.
    // When the goldens are being made, the picture is taken once the window has left what it
    // showed before the last press and `steady` (an area without moving parts on that screen,
    // empty for none) has stood still for a while.
    bool showsScreen(unsigned long window, const std::string& name, const Area& area = {},
                     std::optional<Area> steady = std::nullopt)
    {
        place(window);
        screen.restPointer(window);
        if (updatingGoldens())
        {
            settle(window, steady);
        }
        const Comparison shown = screen.waitForPicture(window, name, area, Match::Colours, PICTURE_LIMIT);
        EXPECT_TRUE(shown.matches) << name << ": " << shown.note;
        return shown.matches;
    }

    // Waits for the signed-in menu (the sign-in run's golden, which these runs do not make).
    bool showsMenu(unsigned long window)
    {
        place(window);
        screen.restPointer(window);
        if (updatingGoldens())
        {
            // Only so that what follows starts from the menu: a single picture may well have a
            // player over a text, so this is no check.
            waitUntil(
                [&] {
                    return screen.compare(window, "signed-in-menu", Area{}, Match::Colours, MENU_MASKS)
                        .matches;
                },
                STEP_LIMIT);
            return true;
        }
        const Comparison shown = screen.waitForPicture(window, "signed-in-menu", Area{}, Match::Colours,
                                                       PICTURE_LIMIT, MENU_MASKS);
        EXPECT_TRUE(shown.matches) << "signed-in menu: " << shown.note;
        if (!shown.matches)
        {
            const std::filesystem::path kept = keptFile("online-menu-" + std::to_string(window) + ".png");
            writePng(kept, screen.grab(window));
            ADD_FAILURE() << "the window's whole picture is in " << kept;
        }
        return shown.matches;
    }

    // A click on the window's button at `corner`, the window raised and focused first.
    void press(unsigned long window, std::pair<int, int> corner)
    {
        focusOn(window);
        if (updatingGoldens())
        {
            beforePress = {window, screen.grab(window)};
        }
        screen.clickAt(window, corner.first, corner.second);
    }

    static bool isBlank(const Picture& picture)
    {
        for (int y = 0; y < picture.height; ++y)
        {
            for (int x = 0; x < picture.width; ++x)
            {
                if (picture.rgb(x, y) != picture.rgb(0, 0))
                {
                    return false;
                }
            }
        }
        return true;
    }

    void settle(unsigned long window, std::optional<Area> steady)
    {
        if (beforePress.first == window)
        {
            const Picture before = beforePress.second;
            waitUntil([&] { return screen.grab(window).rgba != before.rgba; }, PICTURE_LIMIT);
        }
        if (steady)
        {
            Picture last;
            auto since = std::chrono::steady_clock::now();
            waitUntil(
                [&]
                {
                    Picture now = screen.grab(window, *steady);
                    if (now.rgba != last.rgba)
                    {
                        last = std::move(now);
                        since = std::chrono::steady_clock::now();
                    }
                    // A blank area is a screen between two (the lobby's text lies lower).
                    const bool blank = last.empty() || isBlank(last);
                    return !blank &&
                           std::chrono::steady_clock::now() - since > std::chrono::milliseconds(1500);
                },
                PICTURE_LIMIT, std::chrono::milliseconds(100));
        }
    }

    // Both players signed in, the host's match made and joined, both match screens open. The
    // host's lobby is kept as the README's screenshot while it waits.
    void playersReachTheMatch()
    {
        ASSERT_NO_FATAL_FAILURE(bothSignIn());
        ASSERT_NO_FATAL_FAILURE(hostWaitsInALobby());
        ASSERT_NO_FATAL_FAILURE(guestJoinsTheMatch());
    }

    // Both games started, each signed in at its signed-in menu.
    void bothSignIn()
    {
        host = std::make_unique<GameProcess>(scratch, "host");
        guest = std::make_unique<GameProcess>(scratch, "guest");
        hostWindow = signIn(*host, codeFile, 0);
        ASSERT_NE(hostWindow, 0u);
        guestWindow = signIn(*guest, guestCode, WORLD_WIDTH);
        ASSERT_NE(guestWindow, 0u);
        ASSERT_FALSE(HasFailure());
    }

    // The host makes a match from its menu and waits in its lobby.
    void hostWaitsInALobby()
    {
        // The host: Two Player, Online Multiplayer, Create Match, Next.
        press(hostWindow, MENU_TWO_PLAYER);
        ASSERT_TRUE(showsScreen(hostWindow, "online-multiplayer-menu", {}, Area{}));
        press(hostWindow, MENU_ONLINE_MULTIPLAYER);
        ASSERT_TRUE(showsScreen(hostWindow, "online-options-menu", {}, Area{}));
        press(hostWindow, MENU_CREATE_MATCH);
        ASSERT_TRUE(showsScreen(hostWindow, "online-match-customization", {}, Area{}));
        press(hostWindow, CUSTOMIZATION_NEXT);
        ASSERT_TRUE(showsScreen(hostWindow, "online-lobby-waiting", {}, LOBBY_TEXT));
        screen.keepScreenshot(hostWindow, "lobby");
        // The new match is stored once the web service has answered its request.
        ASSERT_TRUE(waitUntil([&] { return storedMatches("ann").size() == 1; }, STEP_LIMIT)) << server->log();
    }

    // The guest joins the host's match from its menu; both lobbies count down and open the match.
    void guestJoinsTheMatch()
    {
        // The guest: Two Player, Online Multiplayer, Join Match, Next, the first row of the board.
        press(guestWindow, MENU_TWO_PLAYER);
        ASSERT_TRUE(showsScreen(guestWindow, "online-multiplayer-menu", {}, Area{}));
        press(guestWindow, MENU_ONLINE_MULTIPLAYER);
        ASSERT_TRUE(showsScreen(guestWindow, "online-options-menu", {}, Area{}));
        press(guestWindow, MENU_JOIN_MATCH);
        ASSERT_TRUE(showsScreen(guestWindow, "online-colour-customization", {}, Area{}));
        press(guestWindow, CUSTOMIZATION_NEXT);
        ASSERT_TRUE(showsScreen(guestWindow, "online-open-matches", {}, Area{}));
        press(guestWindow, BOARD_FIRST_ROW);

        // The lobbies count down and both open the match screen with the two names.
        ASSERT_TRUE(showsScreen(guestWindow, "online-match-top", MATCH_TOP, MATCH_TOP))
            << guest->output() << server->log();
        ASSERT_TRUE(showsScreen(hostWindow, "online-match-top", MATCH_TOP, MATCH_TOP))
            << host->output() << server->log();
    }

    // Escape in the game's match, and its pause menu on the screen. The pause buttons take a
    // press only from the frame after the pause shows them: a press that comes sooner (a loaded
    // machine may take the key and the click in one frame) finds no button. The game's trace
    // tells when that frame has come; the picture alone cannot, since players standing beside
    // the buttons let off the pixels near them.
    void pauses(GameProcess& game, unsigned long window)
    {
        GameTrace trace(game.traceFile());
        focusOn(window);
        screen.pressKey("Escape");
        const std::optional<TracedState> paused =
            trace.waitFor([](const TracedState& state) { return state.pause; }, STEP_LIMIT);
        ASSERT_TRUE(paused.has_value()) << "the match did not pause:\n" << game.output();
        const std::optional<TracedState> shown =
            trace.waitFor([&](const TracedState& state) { return state.step > paused->step; }, STEP_LIMIT);
        ASSERT_TRUE(shown.has_value()) << "no frame after the pause:\n" << game.output();
        ASSERT_TRUE(showsScreen(window, "online-pause", FORFEIT_BUTTON, FORFEIT_BUTTON));
    }

    // In the match: both players steer a little; then the host pauses, its first press on Main
    // Menu asks for confirmation, the second forfeits and leads to the main menu. The guest reads
    // the forfeit over its result button, which leads home, and the store counts the result once
    // on each side.
    void hostForfeitsAndTheGuestWins()
    {
        // Both players hold a movement key in their own window for a few frames of the match (the run
        // does not follow the members, so this only sends the keys through the real input path while
        // the match goes on).
        for (const auto& [window, key] : {std::pair{guestWindow, "l"}, std::pair{hostWindow, "d"}})
        {
            focusOn(window);
            screen.holdKey(key);
            EXPECT_TRUE(screen.waitForFrames(window, 20, Area{}, STEP_LIMIT));
            screen.releaseKey(key);
        }
        EXPECT_EQ(storedValue("ann", "onlinegameslost"), "0");
        EXPECT_EQ(storedValue("bob", "onlinegameswon"), "0");

        ASSERT_NO_FATAL_FAILURE(pauses(*host, hostWindow));
        press(hostWindow, PAUSE_MAIN_MENU);
        ASSERT_TRUE(showsScreen(hostWindow, "online-forfeit-confirm", FORFEIT_BUTTON, FORFEIT_BUTTON))
            << host->output();
        press(hostWindow, PAUSE_MAIN_MENU);
        EXPECT_TRUE(showsMenu(hostWindow)) << host->output();

        // The guest reads "Team 1 Forfeits" over its result button; the button leads home.
        ASSERT_TRUE(showsScreen(guestWindow, "online-guest-wins-by-forfeit", RESULT, RESULT))
            << guest->output();
        press(guestWindow, RESULT_BUTTON);
        EXPECT_TRUE(showsMenu(guestWindow)) << guest->output();

        // One result, counted once on each side.
        EXPECT_TRUE(waitUntil([&] { return storedValue("bob", "onlinegameswon") == "1"; }, STEP_LIMIT))
            << server->log();
        EXPECT_EQ(storedValue("ann", "onlinegameslost"), "1");
        EXPECT_EQ(storedValue("ann", "onlinegameswon"), "0");
        EXPECT_EQ(storedValue("bob", "onlinegameslost"), "0");
        EXPECT_TRUE(storedMatches("ann").empty()) << "the decided match is no longer live";
    }

    // `read(Transaction&)` in one reading transaction of the server's store, beside the server.
    template <typename Read> auto readStore(Read&& read) const
    {
        server::StoreOptions options;
        options.kind = server::StoreKind::Sqlite;
        options.dataFolder = server->dataFolder();
        options.readOnly = true;
        const std::unique_ptr<server::Store> store = server::openStore(options);
        return store->read(read);
    }

    // The rows of `player`'s own live matches in the server's store: team size, score limit, the
    // opponent (or "open"), id, who starts, 0, host, "Host" or "Guest".
    server::Rows storedMatches(const std::string& player) const
    {
        return readStore(
            [&](server::Transaction& t)
            {
                const std::optional<server::Account> account = t.accountByName(player);
                return account ? t.yourMatches(account->id, false) : server::Rows{};
            });
    }

    // A profile value of `player` in the server's store.
    std::string storedValue(const std::string& player, const std::string& column) const
    {
        return readStore(
            [&](server::Transaction& t)
            {
                const std::optional<server::Account> account = t.accountByName(player);
                return account ? t.value(account->id, column).value_or("") : std::string();
            });
    }

    std::filesystem::path guestCode;
    std::unique_ptr<GameProcess> host;
    std::unique_ptr<GameProcess> guest;
    unsigned long hostWindow = 0;
    unsigned long guestWindow = 0;
    // The window last pressed and its picture just before (kept while the goldens are made).
    std::pair<unsigned long, Picture> beforePress{0, {}};
    // Where each window's left edge belongs on the display.
    std::map<unsigned long, int> places;
};

} // namespace skyloftball::e2e
