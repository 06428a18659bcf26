// The tournament sweep on its own thread: a round at start, then one every period at the engine's
// clock, deciding the matches left unplayed for a week by who came to their lobbies.

#include "store/TournamentSweep.hpp"

#include "store/MemoryStore.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

constexpr std::int64_t START = 1'800'000'000;

class TournamentSweepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = openMemoryStore();
        engine = std::make_unique<Tournaments>(*store, [this] { return clock.load(); }, [] { return true; });
        store->write(
            [&](Transaction& t)
            {
                for (const char* name : {"p1", "p2", "p3", "p4"})
                    players.push_back(*t.addAccount(name, std::string("key-") + name));
                tournament = t.newTournament(players[0], 2, 3, 2).id;
            });
        for (std::size_t i = 1; i < players.size(); ++i)
            store->write([&](Transaction& t) { engine->join(t, players[i], tournament, true); });
        for (AccountId p : {players[0], players[2]})
            matches.push_back(store->read([&](Transaction& t) { return t.nextOpponent(p, tournament)->id; }));
    }

    bool decided(MatchId m)
    {
        return store->read([&](Transaction& t) { return t.tournamentMatch(m)->decided; });
    }

    // Waits until `done` holds, at most two seconds.
    template <class F> static bool within(F done)
    {
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    std::unique_ptr<Store> store;
    std::atomic<std::int64_t> clock{START};
    std::unique_ptr<Tournaments> engine;
    std::vector<AccountId> players;
    std::vector<MatchId> matches;
    MatchId tournament = 0;
    std::mutex lock;
    TournamentEvents seen;
    std::vector<std::string> lines;
};

TEST_F(TournamentSweepTest, expiresTheWeekOldMatchesAtStartAndEachRoundAfter)
{
    // p1 came to the first match's lobby; nobody came to the second.
    store->write([&](Transaction& t) { t.noteLobbyVisit(matches[0], players[0], START + 60); });
    // Already a week old when the sweep starts: its first round decides them, with no wait.
    clock = START + Tournaments::EXPIRY;
    TournamentSweep sweep(
        *engine, 1h, [&](const std::string& line) { std::lock_guard held(lock); lines.push_back(line); },
        [&](const TournamentEvents& events)
        {
            std::lock_guard held(lock);
            seen.insert(seen.end(), events.begin(), events.end());
        });
    sweep.start();
    ASSERT_TRUE(within([&] { return sweep.rounds() >= 1; }));
    EXPECT_TRUE(decided(matches[0]));
    EXPECT_TRUE(decided(matches[1]));
    // The one who came wins by default and then the tournament, its final's other place empty.
    EXPECT_EQ(store->read([&](Transaction& t) { return t.tournamentWinner(tournament); }), "p1");
    std::lock_guard held(lock);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().kind, TournamentEventKind::DefaultWin);
    EXPECT_EQ(seen.front().player, players[0]);
    EXPECT_EQ(seen.back().kind, TournamentEventKind::Won);
    ASSERT_EQ(lines.size(), 1u);
}

TEST_F(TournamentSweepTest, aMatchBecomesDueBetweenRoundsAndIsDecidedAtTheNext)
{
    TournamentSweep sweep(*engine, 20ms);
    sweep.start();
    ASSERT_TRUE(within([&] { return sweep.rounds() >= 2; }));
    EXPECT_FALSE(decided(matches[0]));
    clock = START + Tournaments::EXPIRY - 1;
    const std::uint64_t before = sweep.rounds();
    ASSERT_TRUE(within([&] { return sweep.rounds() >= before + 2; }));
    EXPECT_FALSE(decided(matches[0])) << "a second short of the week";
    clock = START + Tournaments::EXPIRY;
    EXPECT_TRUE(within([&] { return decided(matches[0]) && decided(matches[1]); }));
    sweep.stop();
    const std::uint64_t stopped = sweep.rounds();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(sweep.rounds(), stopped);
    // Neither came to either lobby: no contest, and the tournament ends without a winner.
    EXPECT_EQ(store->read([&](Transaction& t) { return t.tournamentWinner(tournament); }), "");
}

} // namespace
} // namespace skyloftball::server::test
