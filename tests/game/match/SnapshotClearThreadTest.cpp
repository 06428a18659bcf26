// The set-up's clear of an earlier match's snapshot while the receive thread stores one of the new
// match: the stale one goes, the new one is never erased, whichever comes first.

#include "game/Skyloftball.hpp"
#include "game/match/OnlineMatch.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/match/SnapshotFixtures.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

class SnapshotClear : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Skyloftball::onlineMatchTeamSize = 2;
        Skyloftball::currentMatchId = 2;
    }
    void TearDown() override
    {
        Skyloftball::latestSnapshot.reset();
        Skyloftball::onlineMatchTeamSize = 0;
        Skyloftball::currentMatchId = 0;
    }

    std::shared_ptr<const link::CheckedSnapshot> stale = testing::snapshotOf(2, 1).checked(2);
    std::shared_ptr<const zid::JsonValue> current = testing::snapshotOf(2, 2).json();
    link::LinkShared::Receiver state{Skyloftball::linkShared, [] {}};
};

TEST_F(SnapshotClear, dropsAnEarlierMatchsSnapshotAndKeepsOneOfThisMatch)
{
    Skyloftball::latestSnapshot.store(stale);
    EXPECT_TRUE(OnlineMatch::clearStaleSnapshot());
    EXPECT_FALSE(Skyloftball::latestSnapshot.isSet());

    state.storeSnapshot(current);
    EXPECT_FALSE(OnlineMatch::clearStaleSnapshot());
    ASSERT_TRUE(Skyloftball::latestSnapshot.isSet());
    EXPECT_EQ(Skyloftball::latestSnapshot.load()->json, current);
    EXPECT_FALSE(OnlineMatch::clearStaleSnapshot());
}

// The receive thread stays up; each round both threads start together and the clear begins a
// little later every round, so that across the rounds the store lands before, inside and after
// the clear's read, check and removal.
TEST_F(SnapshotClear, aSnapshotStoredWhileTheClearRunsStays)
{
    constexpr int ROUNDS = 20000;
    std::atomic<int> started{0};
    std::atomic<int> stored{0};
    std::thread receiver(
        [&]
        {
            for (int round = 1; round <= ROUNDS; ++round)
            {
                while (started.load(std::memory_order_acquire) < round)
                {
                }
                state.storeSnapshot(current);
                stored.store(round, std::memory_order_release);
            }
        });
    std::atomic<int> delay{0};
    int misses = 0;
    for (int round = 1; round <= ROUNDS; ++round)
    {
        Skyloftball::latestSnapshot.store(stale);
        started.store(round, std::memory_order_release);
        for (int spin = 0; spin < (round % 97) * 4; ++spin)
        {
            delay.fetch_add(1, std::memory_order_relaxed);
        }
        OnlineMatch::clearStaleSnapshot();
        while (stored.load(std::memory_order_acquire) < round)
        {
        }
        const auto held = Skyloftball::latestSnapshot.load();
        misses += held != nullptr && held->json == current ? 0 : 1;
    }
    receiver.join();
    EXPECT_EQ(misses, 0) << "rounds that lost the new match's snapshot";
}

} // namespace
} // namespace skyloftball
