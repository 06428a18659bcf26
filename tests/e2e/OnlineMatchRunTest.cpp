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

#include <cstdint>
#include <string>
#include <utility>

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

    const size_t forfeitAt = server->log().size();
    ASSERT_NO_FATAL_FAILURE(hostForfeitsAndTheGuestWins());
    // Each player reads its record once after the forfeit, the forfeiter too, though the guest's
    // game gets the result ten times; the guest's result button gives up no seat of its own.
    const auto [ann, bob] = readStore(
        [](server::Transaction& t) {
            return std::pair{t.accountByName("ann").value().id, t.accountByName("bob").value().id};
        });
    const auto lines = [&](const std::string& column, int64_t account)
    {
        const std::string log = server->log();
        const std::string what = " column=" + column + " status=200 ";
        const std::string who = " account=" + std::to_string(account) + "\n";
        size_t n = 0;
        for (size_t at = log.find(what, forfeitAt); at != std::string::npos; at = log.find(what, at + 1))
        {
            n += log.compare(log.find('\n', at) - who.size() + 1, who.size(), who) == 0;
        }
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return lines("onlinegameslost", ann) > 0; }, STEP_LIMIT)) << server->log();
    for (const auto& [name, account] : {std::pair{"ann", ann}, std::pair{"bob", bob}})
    {
        EXPECT_EQ(lines("onlinegameswon", account), 1u) << name << "\n" << server->log().substr(forfeitAt);
        EXPECT_EQ(lines("onlinegameslost", account), 1u) << name << "\n" << server->log().substr(forfeitAt);
    }
    EXPECT_EQ(lines("dropplayer1", ann), 1u);
    EXPECT_EQ(lines("dropplayer2", bob), 0u) << server->log().substr(forfeitAt);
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
