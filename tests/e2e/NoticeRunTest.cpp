// Notices between two players, each in a window of their own, as they meet them: Ann creates a
// match and leaves its lobby; Bob joins it from the open matches, and his lobby's request reaches
// her window; her "I'm busy" reaches Bob's window as "is busy right now.", which "Okay" dismisses
// for good (the menu built again and both games restarted show no dialog, and the server holds
// nothing more for either). And a friend's level win: Ann's announcements reach Bob's window as
// the beaten-time and new-level notices.
//
// Winning a level by scripted input is left to the level run: here Ann wins through the game's
// own win path without a window. Her time and highest level go to the web service as the game
// writes them after a win, and the game's tellFriends sends the announcements frame after frame
// over a secured link of the deployment's key store, until the server's stop answers come.

#include "DtlsTestClient.hpp"
#include "GameTrace.hpp"
#include "RunFixture.hpp"
#include "game/link/LevelAnnouncements.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "pki/Pki.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace skyloftball::e2e
{
namespace
{

using namespace std::chrono_literals;

// The two windows stand side by side on the display.
constexpr int SECOND_WINDOW_X = 640;

// The main menu's scene in the game's trace.
constexpr int MAIN_MENU = 1;

// Every notice dialog: 400 by 165 at (130, 300), on the frisbee colour.
constexpr Area DIALOG{130, 300, 400, 165};
constexpr uint32_t FRISBEE_COLOUR = 0xFFFFFF;
// Buttons of the dialogs, in the world: the dialog's corner plus the button's place in it.
constexpr std::pair<int, int> BUSY{130 + 270, 300 + 20};
constexpr std::pair<int, int> CONFIRMATION_OKAY{130 + 140, 300 + 40};
constexpr std::pair<int, int> LEVEL_NOTICE_OKAY{130 + 140, 300 + 15};

// The screens on the way from the signed-in menu to the lobby of an open match.
constexpr std::pair<int, int> TWO_PLAYER{220, 290};
constexpr std::pair<int, int> ONLINE_MULTIPLAYER{160, 240};
constexpr std::pair<int, int> CREATE_MATCH{190, 360};
constexpr std::pair<int, int> SETTINGS_NEXT{330, 40};
constexpr std::pair<int, int> JOIN_MATCH{190, 260};
constexpr std::pair<int, int> COLOURS_NEXT{330, 40};
constexpr std::pair<int, int> FIRST_OPEN_MATCH{8, 269};
constexpr std::pair<int, int> COME_BACK_LATER{190, 110};
constexpr std::pair<int, int> SIGNED_IN_QUIT{220, 90};
// The lobby's line of text ("WAITING" "FOR" "HOST..."), above its two passing players.
constexpr Area LOBBY_TEXT{0, 390, 640, 60};

// The sign-in code a code file holds (its first line).
std::string codeIn(const std::filesystem::path& codeFile)
{
    std::string code = readFile(codeFile);
    return code.substr(0, code.find('\n'));
}

// The game's datagram sender over a DTLS client of the tests; counts what the sender logs (a
// refused send).
class TestTransport : public link::DatagramTransport, public link::LinkLog
{
public:
    explicit TestTransport(server::test::DtlsTestClient& client_) : client(client_) {}
    bool send(std::string_view bytes) override { return client.send(std::string(bytes)); }
    void log(std::u16string_view, std::u16string_view) override { ++logged; }
    void trace(const std::exception_ptr&) override { ++logged; }

    server::test::DtlsTestClient& client;
    int logged = 0;
};

// Ann (`codeFile`) and Bob, friends; the menu golden images' colours and match settings, the same
// for both players.
class NoticeRun : public ServedRunFixture
{
protected:
    void beforeServing() override
    {
        bobCode = server->addPlayer("bob");
        server->addFriend("ann", "bob");
    }

    void serving() override
    {
        for (const auto& code : {codeFile, bobCode})
        {
            ASSERT_NO_FATAL_FAILURE(fixProfile(code, 5));
        }
    }

    // Starts the game signed in with `code`, its window at `x` on the display; waits for the
    // whole profile and the signed-in menu (`menu` its golden image).
    unsigned long signIn(GameProcess& game, const std::filesystem::path& code, int x, const std::string& menu)
    {
        const unsigned long window = launch(game, settings(), {code.string()});
        if (window == 0)
        {
            return 0;
        }
        EXPECT_TRUE(game.waitForLines("[Load]", 19, STEP_LIMIT)) << game.output();
        // Placed once the game has shown its window where it chose (the middle of the display).
        EXPECT_TRUE(screen.place(window, x, 0)) << "the window stays where it is";
        expectMenu(window, menu);
        return window;
    }

    void expectMenu(unsigned long window, const std::string& golden)
    {
        screen.focus(window);
        screen.restPointer(window);
        const Comparison shown =
            screen.waitForPicture(window, golden, Area{}, Match::Colours, PICTURE_LIMIT, UNDER_THE_MATCH);
        EXPECT_TRUE(shown.matches) << golden << ": " << shown.note;
    }

    // Waits until `area` of the window shows its golden image `golden`. Making goldens, the screen
    // is given a moment to come up first, since the pictures are then taken at once.
    bool waitForScreen(unsigned long window, const std::string& golden, const Area& area = {})
    {
        screen.focus(window);
        screen.restPointer(window);
        if (updatingGoldens())
        {
            std::this_thread::sleep_for(3s);
        }
        const Comparison shown = screen.waitForPicture(window, golden, area, Match::Colours, PICTURE_LIMIT);
        EXPECT_TRUE(shown.matches) << golden << ": " << shown.note;
        return shown.matches;
    }

    void click(unsigned long window, std::pair<int, int> at)
    {
        screen.focus(window);
        screen.clickAt(window, at.first, at.second);
    }

    // One button and the screen it leads to (its golden image, in `area` of the window).
    struct Step
    {
        std::pair<int, int> button;
        const char* golden;
        Area area{};
    };

    // Clicks each step's button and waits for its screen; false at the first screen that does
    // not come.
    bool walk(unsigned long window, std::initializer_list<Step> steps)
    {
        for (const Step& step : steps)
        {
            click(window, step.button);
            if (!waitForScreen(window, step.golden, step.area))
            {
                return false;
            }
        }
        return true;
    }

    // No dialog over the window's screen: the dialog's place is not mostly frisbee-coloured.
    bool noDialog(unsigned long window) const
    {
        return screen.grab(window, DIALOG).commonest() != FRISBEE_COLOUR;
    }

    // The attract match behind the window's menu plays on: the frisbee's holder throws it, along
    // x towards the middle of the field, as often as it gets it back; the game's trace shows it
    // leave the holder, and the window changes ten times meanwhile. Left alone the attract
    // match stands still but for the holder's rings, and the logo, drawn over the match, hides
    // them whole when the holder stands behind it: the picture alone cannot tell a match that has
    // stopped from one that only shows nothing moving. One throw is not enough either: a member
    // behind the logo may catch it there. Team 1's human throws to the right with W and to the
    // left with S, team 2's with K and I.
    void expectAttractMatchPlays(unsigned long window, GameProcess& game)
    {
        // A holder that still holds (a press the game did not take) or holds again is pressed
        // for once this many steps have passed since the last press.
        constexpr int64_t PRESS_AGAIN_STEPS = 30;
        constexpr int COUNT = 10;
        GameTrace trace(game.traceFile());
        // Only what follows counts, on this menu as it stands (a menu built again sets up a new
        // attract match).
        const TracedState start = trace.latest();
        int lastHolder = start.holder;
        std::optional<TracedState> holding;
        const auto onThisMenu = [&](const TracedState& s)
        { return s.scene == MAIN_MENU && !s.pause && s.builds == start.builds; };
        if (start.known() && onThisMenu(start) && start.holder >= 0)
        {
            holding = start;
        }
        screen.focus(window);
        screen.restPointer(window);
        Picture previous = screen.grab(window);
        int changes = 0;
        int throws = 0;
        int64_t pressedAt = -PRESS_AGAIN_STEPS;
        std::string pressed;
        waitUntil(
            [&]
            {
                trace.readNew(
                    [&](const TracedState& s)
                    {
                        const bool here = onThisMenu(s);
                        // The holder let go, or another has it: a throw left the holder.
                        throws += here && lastHolder >= 0 && s.holder != lastHolder ? 1 : 0;
                        lastHolder = s.holder;
                        holding = here && s.holder >= 0 ? std::optional(s) : std::nullopt;
                    });
                if (holding && holding->step >= pressedAt + PRESS_AGAIN_STEPS)
                {
                    if (const TracedMember* thrower = holding->member(holding->holder))
                    {
                        const bool rightwards = thrower->x < WORLD_WIDTH / 2.0f;
                        const char* key =
                            thrower->kind == '1' ? (rightwards ? "w" : "s") : (rightwards ? "k" : "i");
                        screen.pressKey(key);
                        pressedAt = holding->step;
                        pressed += key;
                    }
                    holding.reset();
                }
                Picture now = screen.grab(window);
                if (!now.empty() && now.rgba != previous.rgba)
                {
                    ++changes;
                    previous = std::move(now);
                }
                return changes >= COUNT && throws > 0;
            },
            STEP_LIMIT);
        EXPECT_GE(changes, COUNT) << "the window stands still; keys pressed: " << pressed;
        EXPECT_GT(throws, 0) << "no throw left the holder; keys pressed: " << pressed;
    }

    // `read(Transaction&)` in one reading transaction of the server's store, opened beside the
    // running server for this one reading.
    template <typename Read> auto readStore(Read read) const
    {
        server::StoreOptions options;
        options.kind = server::StoreKind::Sqlite;
        options.dataFolder = server->dataFolder();
        const auto store = server::openStore(options);
        return store->read(read);
    }

    // The notices the server still pushes to `name` (its held ones, not yet answered or finished).
    std::vector<server::HeldNotice> held(const std::string& name) const
    {
        return readStore(
            [&](server::Transaction& t)
            {
                const auto account = t.accountByName(name);
                return account ? t.heldNotices(account->id, std::time(nullptr))
                               : std::vector<server::HeldNotice>{};
            });
    }

    // Whether the server holds a notice for `name` whose datagram contains `part`.
    bool holds(const std::string& name, const std::string& part) const
    {
        for (const server::HeldNotice& notice : held(name))
        {
            if (notice.text.find(part) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    // The id of the first open match `name` may join, as the store lists them (empty: none).
    std::string openMatchOf(const std::string& name) const
    {
        return readStore(
            [&](server::Transaction& t)
            {
                const auto account = t.accountByName(name);
                const server::Rows rows =
                    account ? t.openMatches(account->id, false, server::MatchOrder::TeamSize)
                            : server::Rows{};
                return rows.empty() || rows[0].size() < 4 ? std::string() : rows[0][3];
            });
    }

    // The other member of `match` as the store seats it, seen from `name`.
    std::string otherMember(const std::string& name, server::MatchId match) const
    {
        return readStore(
            [&](server::Transaction& t)
            {
                const auto account = t.accountByName(name);
                return account ? t.otherMember(account->id, match).name : std::string();
            });
    }

    static std::string describe(const std::vector<server::HeldNotice>& notices)
    {
        std::string text;
        for (const server::HeldNotice& notice : notices)
        {
            text += notice.text + "\n";
        }
        return text;
    }

    std::filesystem::path bobCode;
};

TEST_F(NoticeRun, anInvitationAnsweredBusyReachesTheOtherWindowAndOnceDismissedStaysAway)
{
    GameProcess ann(scratch, "ann");
    GameProcess bob(scratch, "bob");
    const unsigned long annWindow = signIn(ann, codeFile, 0, "notices-menu-ann");
    ASSERT_NE(annWindow, 0u);
    const unsigned long bobWindow = signIn(bob, bobCode, SECOND_WINDOW_X, "notices-menu-bob");
    ASSERT_NE(bobWindow, 0u);
    ASSERT_FALSE(HasFailure());

    // Ann creates a match, sees its lobby and comes back later.
    ASSERT_TRUE(walk(annWindow, {{TWO_PLAYER, "notices-multiplayer-menu"},
                                 {ONLINE_MULTIPLAYER, "notices-online-options"},
                                 {CREATE_MATCH, "notices-match-settings"},
                                 {SETTINGS_NEXT, "notices-lobby-host", LOBBY_TEXT}}));
    std::string matchId;
    ASSERT_TRUE(waitUntil([&] { return !(matchId = openMatchOf("bob")).empty(); }, STEP_LIMIT))
        << server->log();
    click(annWindow, COME_BACK_LATER);
    expectMenu(annWindow, "notices-menu-ann");

    // Bob joins it from the open matches and waits in its lobby as the guest.
    ASSERT_TRUE(walk(bobWindow, {{TWO_PLAYER, "notices-multiplayer-menu"},
                                 {ONLINE_MULTIPLAYER, "notices-online-options"},
                                 {JOIN_MATCH, "notices-join-colours"},
                                 {COLOURS_NEXT, "notices-open-matches"},
                                 {FIRST_OPEN_MATCH, "notices-lobby-guest", LOBBY_TEXT}}));

    // His lobby's request reaches Ann's menu: "bob is ready to face you in your independent match 1."
    ASSERT_TRUE(waitForScreen(annWindow, "notices-request-dialog", DIALOG)) << ann.output();
    // Her game answers the server's repeat, which ends the push; then she is busy.
    ASSERT_TRUE(waitUntil([&] { return !holds("ann", "\"add_notification\":true"); }, STEP_LIMIT))
        << describe(held("ann"));
    click(annWindow, BUSY);
    screen.restPointer(annWindow);
    EXPECT_TRUE(waitUntil([&] { return noDialog(annWindow); }, STEP_LIMIT)) << "the request is still shown";

    // The answer reaches Bob's window over his lobby: "ann is busy right now."
    ASSERT_TRUE(waitForScreen(bobWindow, "notices-busy-dialog", DIALOG)) << bob.output();
    ASSERT_TRUE(waitUntil([&] { return !holds("bob", "\"coming\":false"); }, STEP_LIMIT))
        << "the answer was not acknowledged:\n"
        << describe(held("bob"));
    click(bobWindow, CONFIRMATION_OKAY);
    screen.restPointer(bobWindow);
    // The dialog goes (the click shows a frame or more later), and the lobby's text shows again
    // where it stood.
    EXPECT_TRUE(waitUntil([&] { return noDialog(bobWindow); }, STEP_LIMIT)) << "the answer is still shown";
    ASSERT_TRUE(waitForScreen(bobWindow, "notices-lobby-guest", LOBBY_TEXT));

    // The menu built again: nothing comes back while its attract match plays on.
    click(bobWindow, COME_BACK_LATER);
    expectMenu(bobWindow, "notices-menu-bob");
    expectAttractMatchPlays(bobWindow, bob);
    EXPECT_TRUE(noDialog(bobWindow));
    EXPECT_TRUE(noDialog(annWindow));

    // Both games restarted and signed in again: no dialog on either, nothing held for either.
    click(annWindow, SIGNED_IN_QUIT);
    expectExitZero(ann, "after a click on Quit");
    click(bobWindow, SIGNED_IN_QUIT);
    expectExitZero(bob, "after a click on Quit");
    GameProcess annAgain(scratch, "ann-again");
    GameProcess bobAgain(scratch, "bob-again");
    const unsigned long annWindowAgain = signIn(annAgain, codeFile, 0, "notices-menu-ann");
    ASSERT_NE(annWindowAgain, 0u);
    const unsigned long bobWindowAgain = signIn(bobAgain, bobCode, SECOND_WINDOW_X, "notices-menu-bob");
    ASSERT_NE(bobWindowAgain, 0u);
    expectAttractMatchPlays(annWindowAgain, annAgain);
    expectAttractMatchPlays(bobWindowAgain, bobAgain);
    EXPECT_TRUE(noDialog(annWindowAgain));
    EXPECT_TRUE(noDialog(bobWindowAgain));
    EXPECT_TRUE(held("ann").empty()) << describe(held("ann"));
    EXPECT_TRUE(held("bob").empty()) << describe(held("bob"));
    // Bob took the guest seat through the open matches' row, and keeps it.
    EXPECT_EQ(otherMember("ann", std::stoll(matchId)), "bob");

    click(annWindowAgain, SIGNED_IN_QUIT);
    expectExitZero(annAgain, "after a click on Quit");
    click(bobWindowAgain, SIGNED_IN_QUIT);
    expectExitZero(bobAgain, "after a click on Quit");
}

TEST_F(NoticeRun, aFriendsLevelWinReachesTheWindowAsTheBeatenAndNewLevelNotices)
{
    // Bob's best time on level 1 is 50 s; Ann then wins it in 20 s. Each time and highest level
    // as the game writes them after a win.
    const auto won = [&](const std::filesystem::path& code, int frames)
    {
        EXPECT_TRUE(server->write(code, "        \"column\": \"leveltime\",\n        \"value\": \"" +
                                            std::to_string(frames) + "\",\n        \"level\": \"1\""))
            << server->log();
        EXPECT_TRUE(server->write(code, "        \"column\": \"hspl\"")) << server->log();
    };
    won(bobCode, 3000);
    ASSERT_FALSE(HasFailure());

    GameProcess bob(scratch, "bob");
    const unsigned long bobWindow = signIn(bob, bobCode, 0, "notices-menu-bob");
    ASSERT_NE(bobWindow, 0u);
    ASSERT_FALSE(HasFailure());

    won(codeFile, 1200);
    ASSERT_FALSE(HasFailure());

    // Ann's game on its won level's result screen: its presence first, then tellFriends every
    // frame; the new level counts once its save is confirmed, which follows the time's.
    const server::PkiFiles pki(server->keyStoreFolder());
    server::test::DtlsTestClient link(server::test::ClientCredentials{
        pki.keyStore, server::Pki::keyStorePasswordSetting(), pki.caCertificate});
    ASSERT_TRUE(link.connect(server->matchPort())) << server->log();
    const std::string digest = server::codeDigest(codeIn(codeFile));
    const link::Sender ann{digest, u"ann"};
    link.send("    {\n        \"lumcode\": \"" + digest +
              "\",\n        \"user\": \"ann\",\n        \"game\": \"skyloftball\",\n        \"online\": "
              "true\n    }\n");
    ASSERT_TRUE(link.receiveExactly(R"({"game":"skyloftball","online":true})", 5s)) << server->log();

    TestTransport transport(link);
    link::DatagramSender sender(&transport, transport);
    link::LinkDatagramBuilder builder;
    link::BeatenFlag beaten;
    std::atomic<bool> newLevel{false};
    int mailRequests = 0;
    link::WinAnnouncement win;
    win.sendNotifications = true;
    win.levelNotifications = &newLevel;
    win.emailLosers = [&](int32_t level)
    {
        ++mailRequests;
        EXPECT_TRUE(
            server->write(codeFile, "        \"column\": \"emaillosers\",\n        \"send_notifications\": "
                                    "true,\n        \"level\": " +
                                        std::to_string(level)));
    };
    bool levelStopped = false;
    const auto until = std::chrono::steady_clock::now() + STEP_LIMIT;
    while (!levelStopped && std::chrono::steady_clock::now() < until)
    {
        link::tellFriends(1, beaten, win, ann, builder, sender);
        // A frame's time for the server's answers.
        const std::optional<std::string> answer = link.receive(16ms);
        if (answer && answer->find("\"stop_beaten\":true") != std::string::npos && beaten.stop())
        {
            newLevel = true;
        }
        else if (answer && answer->find("\"stop_hspl\":true") != std::string::npos && newLevel.load())
        {
            newLevel = false;
            levelStopped = true;
        }
    }
    EXPECT_EQ(beaten.get(), link::BeatenFlag::State::False) << "no stop of the beaten announcement";
    EXPECT_TRUE(levelStopped) << "no stop of the new-level announcement";
    EXPECT_EQ(mailRequests, 1);
    EXPECT_EQ(transport.logged, 0);

    // Bob's window shows both, one after the other: "Level 1 / ann / has beaten your time / by
    // 0:30." and "Level 1 / ann / has beaten the level in / 0:20.". The server makes each from
    // its own announcement as its store work ends, so they may come in either order.
    struct Shown
    {
        const char* golden;
        const char* marker;
    };
    std::vector<Shown> due{{"notices-beaten-dialog", "\"check_beaten\":true"},
                           {"notices-new-level-dialog", "\"new_hspl\":true"}};
    while (!due.empty())
    {
        screen.restPointer(bobWindow);
        auto shown = due.end();
        if (updatingGoldens())
        {
            shown = due.begin();
            ASSERT_TRUE(waitForScreen(bobWindow, shown->golden, DIALOG));
        }
        else
        {
            // Nothing moves over a dialog: one picture that matches is the dialog.
            waitUntil(
                [&]
                {
                    shown = std::find_if(
                        due.begin(), due.end(),
                        [&](const Shown& s)
                        { return screen.compare(bobWindow, s.golden, DIALOG, Match::Colours).matches; });
                    return shown != due.end();
                },
                PICTURE_LIMIT);
            ASSERT_NE(shown, due.end())
                << "no level notice on Bob's window; still due: " << due.front().golden << "\n"
                << bob.output();
        }
        const std::string marker = shown->marker;
        const std::string dismissed = shown->golden;
        ASSERT_TRUE(waitUntil([&] { return !holds("bob", marker); }, STEP_LIMIT)) << describe(held("bob"));
        due.erase(shown);
        click(bobWindow, LEVEL_NOTICE_OKAY);
        // The dismissed dialog goes; the other one, which differs from it in one line, or none
        // follows.
        EXPECT_TRUE(
            waitUntil([&] { return !screen.compare(bobWindow, dismissed, DIALOG, Match::Colours).matches; },
                      STEP_LIMIT))
            << dismissed << " is still shown";
    }
    expectMenu(bobWindow, "notices-menu-bob");
    expectAttractMatchPlays(bobWindow, bob);
    EXPECT_TRUE(noDialog(bobWindow));
    EXPECT_TRUE(held("bob").empty()) << describe(held("bob"));

    click(bobWindow, SIGNED_IN_QUIT);
    expectExitZero(bob, "after a click on Quit");
}

} // namespace
} // namespace skyloftball::e2e
