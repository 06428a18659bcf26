// Requests that race on one row, each on its own thread and connection, as the workers run them:
// the store's conditional updates let exactly the right number win.

#include "server/store/StoreKinds.hpp"

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

// This count has to exceed what each race can grant, or nobody would lose: one seat, seven free
// tournament places, OPEN_MATCHES_PER_ACCOUNT open matches. The level-time test also uses it as a
// modulus.
constexpr int RACERS = 32;

template <class K> class StoreRaceTest : public StoreFixture<K>
{
protected:
    // Runs `request(i)` for i in 0..RACERS-1 on as many threads, released together.
    template <class F> std::vector<Outcome> race(F request)
    {
        // Slots start at NotFound, so a racer that stored no result is counted neither as Done nor
        // as Refused. The vector has its full size before any thread runs, and each thread writes
        // its own element, so no lock is needed.
        std::vector<Outcome> outcomes(RACERS, Outcome::NotFound);
        // An exception that left a thread's function would end the whole program, so it is kept
        // here and thrown again on the test's thread.
        std::vector<std::exception_ptr> errors(RACERS);
        std::latch start(RACERS);
        std::vector<std::thread> threads;
        for (int i = 0; i < RACERS; ++i)
        {
            threads.emplace_back(
                [&, i]
                {
                    start.arrive_and_wait();
                    try
                    {
                        outcomes[static_cast<size_t>(i)] = request(i);
                    }
                    catch (...)
                    {
                        errors[static_cast<size_t>(i)] = std::current_exception();
                    }
                });
        }
        // All threads are joined before anything is thrown or returned: they hold references to
        // the locals here, and destroying a std::thread that is still joinable terminates the
        // program.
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
        return outcomes;
    }

    // Made one after another before the race, so that ids[i] is the account named prefix + i and
    // belongs to racer i.
    std::vector<AccountId> players(const char* prefix)
    {
        std::vector<AccountId> ids;
        for (int i = 0; i < RACERS; ++i)
        {
            ids.push_back(this->account(prefix + std::to_string(i)));
        }
        return ids;
    }
};
using Kinds = ::testing::Types<MemoryKind, SqliteKind, PostgresKind>;
TYPED_TEST_SUITE(StoreRaceTest, Kinds);

TYPED_TEST(StoreRaceTest, thirtyTwoGuestsForOneMatchGiveOneSeat)
{
    AccountId host = this->account("host");
    MatchId match = this->store->write([&](Transaction& t) { return t.newMatch(host, 3, 5, true).id; });
    auto guests = this->players("guest");
    auto outcomes = this->race(
        [&](int i)
        {
            return this->store->write([&](Transaction& t)
                                      { return t.takeSeat(guests[static_cast<size_t>(i)], match, 2); });
        });
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Done), 1);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Refused), RACERS - 1);
    // The index of the one Done is the number of the winning guest, which the stored guest name
    // must match: the store has to seat the very request it answered with Done.
    auto winner = std::find(outcomes.begin(), outcomes.end(), Outcome::Done) - outcomes.begin();
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.otherMember(host, match); }).name,
              "guest" + std::to_string(winner));
}

// 7 and 32 share no factor, so (i * 7) % 32 takes each value from 0 to 31 once. Racer 1 reports
// 993, racer 5 reports 997 (35 % 32 = 3) and racer 9 the best, 969 (63 % 32 = 31).
TYPED_TEST(StoreRaceTest, racingTimesOfOneLevelKeepTheBest)
{
    AccountId ann = this->account("ann");
    // Times 1000 down to 969 in an order that the threads shuffle anyway.
    this->race(
        [&](int i)
        {
            return this->store->write([&](Transaction& t)
                                      { return t.recordLevelTime(ann, 1, 1000 - (i * 7) % RACERS); });
        });
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.levelTime(ann, 1); }), 1000 - (RACERS - 1));
}

TYPED_TEST(StoreRaceTest, racingJoinsFillATournamentExactly)
{
    AccountId creator = this->account("creator");
    MatchId tournament =
        this->store->write([&](Transaction& t) { return t.newTournament(creator, 3, 5, 3).id; });
    auto joiners = this->players("p");
    auto outcomes = this->race(
        [&](int i)
        {
            return this->store->write(
                [&](Transaction& t)
                { return t.joinTournament(joiners[static_cast<size_t>(i)], tournament, true); });
        });
    // Eight places with the creator's taken.
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Done), 7);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Refused), RACERS - 7);
}

TYPED_TEST(StoreRaceTest, racingNewMatchesOfOneHostStopAtTheLimit)
{
    AccountId host = this->account("host");
    // The racers send the same request for the same host, so the index is not used. Counting the
    // open matches and adding one must act as a single step, or two racers could both see the last
    // free place.
    auto outcomes = this->race(
        [&](int)
        { return this->store->write([&](Transaction& t) { return t.newMatch(host, 3, 5, true).outcome; }); });
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Done), OPEN_MATCHES_PER_ACCOUNT);
}

} // namespace
} // namespace skyloftball::server::test
