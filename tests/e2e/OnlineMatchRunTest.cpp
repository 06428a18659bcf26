// An online match between two windows on one machine, from the menus to its result: the host
// makes the match, the guest joins it from the open-matches board, both lobbies count down, both
// play, and the host gives the match up through the pause menu's two presses. The guest's window
// shows the forfeit and its result button; the store counts one win for the guest and one loss
// for the host.
//
// The result is a forfeit, not a score: the match server plays the computer's members with a
// seed of its own and takes the players' inputs as they arrive, so no fixed key script reaches a
// goal on every run, and the test cannot see the field to steer as a player does.

#include "OnlineRun.hpp"

namespace skyloftball::e2e
{
namespace
{

class OnlineMatchRun : public OnlineRun
{
};

TEST_F(OnlineMatchRun, theHostMakesAMatchTheGuestJoinsItAndTheHostsForfeitIsTheGuestsWin)
{
    ASSERT_NO_FATAL_FAILURE(playersReachTheMatch());
    // The match is stored as the guest's too, with both seats taken.
    const server::Rows guestRows = storedMatches("bob");
    ASSERT_EQ(guestRows.size(), 1u);
    ASSERT_GE(guestRows[0].size(), 8u);
    EXPECT_EQ(guestRows[0][2], "ann");
    EXPECT_EQ(guestRows[0][7], "Guest");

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

    // The host pauses; its first press on Main Menu asks for confirmation, the second forfeits and
    // leads to the main menu.
    focusOn(hostWindow);
    screen.pressKey("Escape");
    press(hostWindow, PAUSE_MAIN_MENU);
    ASSERT_TRUE(showsScreen(hostWindow, "online-forfeit-confirm", FORFEIT_BUTTON, FORFEIT_BUTTON))
        << host->output();
    press(hostWindow, PAUSE_MAIN_MENU);
    EXPECT_TRUE(showsMenu(hostWindow)) << host->output();

    // The guest reads "Team 1 Forfeits" over its result button; the button leads home.
    ASSERT_TRUE(showsScreen(guestWindow, "online-guest-wins-by-forfeit", RESULT, RESULT)) << guest->output();
    press(guestWindow, RESULT_BUTTON);
    EXPECT_TRUE(showsMenu(guestWindow)) << guest->output();

    // One result, counted once on each side.
    EXPECT_TRUE(waitUntil([&] { return storedValue("bob", "onlinegameswon") == "1"; }, STEP_LIMIT))
        << server->log();
    EXPECT_EQ(storedValue("ann", "onlinegameslost"), "1");
    EXPECT_EQ(storedValue("ann", "onlinegameswon"), "0");
    EXPECT_EQ(storedValue("bob", "onlinegameslost"), "0");
    EXPECT_TRUE(storedMatches("ann").empty()) << "the decided match is no longer live";
    EXPECT_EQ(host->countLines("[Error]"), 0u) << host->output();
    EXPECT_EQ(guest->countLines("[Error]"), 0u) << guest->output();

    for (auto* game : {host.get(), guest.get()})
    {
        screen.close(game == host.get() ? hostWindow : guestWindow);
        expectExitZero(*game, "after the close request");
    }
}

} // namespace
} // namespace skyloftball::e2e
