// The tournament rules when their steps race, each on its own thread and connection: joins for the
// last places pair round 1 once, and the two halves of a bracket decided at once pair the final
// once.

#include "server/store/StoreKinds.hpp"
#include "store/Tournaments.hpp"

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

// Base for tests that run one step on several threads at once. Results and failures come back to
// the test thread, where the expectations are checked.
template <class K> class TournamentsRaceTest : public StoreFixture<K>
{
protected:
    // Runs `step(i)` for i in 0..count-1 on as many threads, released together; the events of all.
    template <class F> TournamentEvents race(int count, F step)
    {
        // One slot per thread, sized before any thread starts, so the threads write to different
        // elements and need no lock.
        std::vector<TournamentEvents> events(static_cast<size_t>(count));
        std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
        // Holds the threads until all of them have been started; without it an early thread could
        // finish its step before a later one exists.
        std::latch start(count);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
        {
            // The index is copied because the loop changes it. The rest is captured by reference
            // and outlives the threads, which are joined below.
            threads.emplace_back(
                [&, i]
                {
                    start.arrive_and_wait();
                    try
                    {
                        events[static_cast<size_t>(i)] = step(i);
                    }
                    catch (...)
                    {
                        // An exception leaving a thread's function would end the whole program, so
                        // it is kept here and rethrown on the test thread.
                        errors[static_cast<size_t>(i)] = std::current_exception();
                    }
                });
        }
        // All threads are joined before any error is rethrown, since destroying a joinable
        // std::thread during unwinding calls std::terminate.
        for (auto& t : threads)
        {
            t.join();
        }
        for (auto& e : errors)
        {
            if (e)
            {
                std::rethrow_exception(e);
            }
        }
        TournamentEvents all;
        for (auto& e : events)
        {
            all.insert(all.end(), e.begin(), e.end());
        }
        return all;
    }

    // Counts events, not matches: a pairing reports one event per player, so a single pairing
    // counts as 2.
    static int count(const TournamentEvents& events, TournamentEventKind kind)
    {
        int n = 0;
        for (const TournamentEvent& e : events)
        {
            n += e.kind == kind ? 1 : 0;
        }
        return n;
    }
};
using SqlKinds = ::testing::Types<SqliteKind, PostgresKind>;
TYPED_TEST_SUITE(TournamentsRaceTest, SqlKinds);

// Each repetition uses new accounts and a new tournament, giving the threads another chance to
// interleave differently.
constexpr int ROUNDS = 8;

// Two brackets make four places. The creator and one early joiner hold two of them, so four racers
// compete for the remaining two.
TYPED_TEST(TournamentsRaceTest, racingJoinsPairRoundOneOnce)
{
    Tournaments engine(*this->store);
    for (int r = 0; r < ROUNDS; ++r)
    {
        const std::string prefix = "r" + std::to_string(r);
        AccountId creator = this->account(prefix + "c");
        AccountId early = this->account(prefix + "e");
        std::vector<AccountId> racers;
        for (int i = 0; i < 4; ++i)
        {
            racers.push_back(this->account(prefix + "x" + std::to_string(i)));
        }
        const MatchId t = this->store->write(
            [&](Transaction& tx)
            {
                MatchId id = tx.newTournament(creator, 3, 5, 2).id;
                engine.join(tx, early, id, true);
                return id;
            });
        // Starts from an outcome that neither count below looks for, so a slot left unwritten
        // cannot pass as a join or a refusal.
        std::vector<Outcome> outcomes(4, Outcome::NotFound);
        TournamentEvents events =
            this->race(4,
                       [&](int i)
                       {
                           JoinResult joined = this->store->write(
                               [&](Transaction& tx)
                               { return engine.join(tx, racers[static_cast<size_t>(i)], t, true); });
                           outcomes[static_cast<size_t>(i)] = joined.outcome;
                           return joined.events;
                       });
        EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Done), 2);
        EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Refused), 2);
        EXPECT_EQ(this->count(events, TournamentEventKind::Paired), 4) << "two matches, two players each";
    }
}

// Both round 1 matches are decided at the same time. Whichever transaction sees both winners has
// to create the final, and the other must not create a second one.
TYPED_TEST(TournamentsRaceTest, bothHalvesDecidedAtOncePairTheFinalOnce)
{
    Tournaments engine(*this->store);
    for (int r = 0; r < ROUNDS; ++r)
    {
        const std::string prefix = "h" + std::to_string(r);
        std::vector<AccountId> p;
        for (int i = 0; i < 4; ++i)
        {
            p.push_back(this->account(prefix + "p" + std::to_string(i)));
        }
        std::vector<MatchId> matches;
        const MatchId t = this->store->write(
            [&](Transaction& tx)
            {
                MatchId id = tx.newTournament(p[0], 3, 5, 2).id;
                for (int i = 1; i < 4; ++i)
                {
                    // The third of these joins takes the fourth place and so pairs round 1 before
                    // the race begins.
                    engine.join(tx, p[static_cast<size_t>(i)], id, true);
                }
                return id;
            });
        // Players 0 and 2 host the two matches, so matches[0] is between p[0] and p[1], and
        // matches[1] between p[2] and p[3].
        for (int host : {0, 2})
        {
            matches.push_back(this->store->read(
                [&](Transaction& tx) { return tx.nextOpponent(p[static_cast<size_t>(host)], t)->id; }));
        }
        // On PostgreSQL both transactions have begun before either decides its match; SQLite runs
        // one write transaction at a time, and there the second waits at its begin.
        constexpr bool concurrent = std::is_same_v<TypeParam, PostgresKind>;
        // With a count of 2 on SQLite, the thread inside its write transaction would wait for one
        // that cannot begin until it ends. A count of 1 lets thread 0 straight through.
        std::latch begun(concurrent ? 2 : 1);
        TournamentEvents events =
            this->race(2,
                       [&](int i)
                       {
                           return this->store->write(
                               [&](Transaction& tx)
                               {
                                   // On SQLite thread 1 must skip the latch, because arriving more
                                   // often than its count is undefined behaviour.
                                   if (concurrent || i == 0)
                                   {
                                       begun.arrive_and_wait();
                                   }
                                   const auto k = static_cast<size_t>(i);
                                   // The host of each match wins: thread 0 reports p[0] for
                                   // matches[0], thread 1 reports p[2] for matches[1].
                                   return engine.matchDecided(tx, matches[k], p[2 * k], engine.now());
                               });
                       });
        EXPECT_EQ(this->count(events, TournamentEventKind::Paired), 2) << "one final";
        // Asked from both sides, the final must be one and the same match; two separate finals
        // would show as different ids.
        auto a = this->store->read([&](Transaction& tx) { return tx.nextOpponent(p[0], t); });
        auto b = this->store->read([&](Transaction& tx) { return tx.nextOpponent(p[2], t); });
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->id, b->id);
        EXPECT_EQ(a->host, prefix + "p0") << "the winner of the first half hosts";
    }
}

} // namespace
} // namespace skyloftball::server::test
