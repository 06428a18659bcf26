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

    ASSERT_NO_FATAL_FAILURE(hostForfeitsAndTheGuestWins());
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
