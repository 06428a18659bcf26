// The SQLite store's writes through one connection: writes queued behind a running one share its
// commit, each in a savepoint, so that one that fails is rolled back alone; a write is answered
// after the sync that holds it; a full database fails the writes of the batch it hits.

#include "server/store/TempFolder.hpp"
#include "store/Store.hpp"

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

class GroupWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options.kind = StoreKind::Sqlite;
        options.dataFolder = folder.path();
        store = openStore(options);
        for (int i = 0; i < 4; ++i)
        {
            ids.push_back(
                store->write([&](Transaction& t)
                             { return *t.addAccount("p" + std::to_string(i), "key-" + std::to_string(i)); }));
        }
    }

    std::optional<std::string> teamSize(AccountId id)
    {
        return store->read([&](Transaction& t) { return t.value(id, "teamsize"); });
    }

    TempFolder folder;
    StoreOptions options;
    std::unique_ptr<Store> store;
    std::vector<AccountId> ids;
};

TEST_F(GroupWriterTest, aFailingWriteInABatchIsRolledBackAloneAndTheOthersAreKept)
{
    // The first write holds the writer while three more queue behind it, so that they share a
    // batch; the third of them changes a value and then fails.
    std::latch inside(1);
    std::atomic<int> queued{0};
    std::vector<std::thread> writers;
    std::vector<std::string> outcomes(4);
    writers.emplace_back(
        [&]
        {
            store->write(
                [&](Transaction& t)
                {
                    t.setNumber(ids[0], "teamsize", 5);
                    inside.count_down();
                    // Long enough for the others to be waiting for their turn.
                    std::this_thread::sleep_for(300ms);
                });
            outcomes[0] = "kept";
        });
    inside.wait();
    for (int i = 1; i < 4; ++i)
    {
        writers.emplace_back(
            [&, i]
            {
                ++queued;
                try
                {
                    store->write(
                        [&](Transaction& t)
                        {
                            t.setNumber(ids[static_cast<size_t>(i)], "teamsize", 6);
                            if (i == 2)
                            {
                                throw std::runtime_error("refused");
                            }
                        });
                    outcomes[static_cast<size_t>(i)] = "kept";
                }
                catch (const std::runtime_error& e)
                {
                    outcomes[static_cast<size_t>(i)] = e.what();
                }
            });
    }
    for (auto& w : writers)
    {
        w.join();
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"kept", "kept", "refused", "kept"}));
    EXPECT_EQ(teamSize(ids[0]), "5");
    EXPECT_EQ(teamSize(ids[1]), "6");
    EXPECT_EQ(teamSize(ids[2]), "3") << "the failed write left its change behind";
    EXPECT_EQ(teamSize(ids[3]), "6");
}

TEST_F(GroupWriterTest, theWritesThatQueueUpRunOnTheThreadOfTheFirstOfThem)
{
    // While one write holds the writer, three more queue up. The first of them leads their batch
    // and runs all three bodies itself, so a batch costs no wake-up a write; each writer still
    // gets its own answer.
    std::latch inside(1);
    std::latch queued(3);
    std::mutex seenLock;
    std::vector<std::thread::id> ranOn(4);
    std::vector<std::thread::id> callers(4);
    std::vector<Outcome> outcomes(4, Outcome::Refused);
    std::vector<std::thread> writers;
    writers.emplace_back(
        [&]
        {
            callers[0] = std::this_thread::get_id();
            outcomes[0] = store->write(
                [&](Transaction& t)
                {
                    ranOn[0] = std::this_thread::get_id();
                    inside.count_down();
                    queued.wait();
                    // The three are queued (counted down just before their write); give them the
                    // moment to reach the writer.
                    std::this_thread::sleep_for(200ms);
                    return t.setNumber(ids[0], "teamsize", 4);
                });
        });
    inside.wait();
    for (size_t i = 1; i < 4; ++i)
    {
        writers.emplace_back(
            [&, i]
            {
                callers[i] = std::this_thread::get_id();
                queued.count_down();
                outcomes[i] = store->write(
                    [&, i](Transaction& t)
                    {
                        {
                            std::lock_guard held(seenLock);
                            ranOn[i] = std::this_thread::get_id();
                        }
                        return t.setNumber(ids[i], "teamsize", 5 + static_cast<int>(i) % 2);
                    });
            });
    }
    for (auto& w : writers)
    {
        w.join();
    }
    EXPECT_EQ(outcomes, std::vector<Outcome>(4, Outcome::Done));
    EXPECT_EQ(ranOn[0], callers[0]);
    EXPECT_EQ(ranOn[1], ranOn[2]) << "the queued writes each ran on a thread of their own";
    EXPECT_EQ(ranOn[2], ranOn[3]) << "the queued writes each ran on a thread of their own";
    EXPECT_NE(ranOn[1], callers[0]) << "the first batch's leader ran the next batch too";
    EXPECT_EQ(teamSize(ids[0]), "4");
    EXPECT_EQ(teamSize(ids[1]), "6");
    EXPECT_EQ(teamSize(ids[2]), "5");
    EXPECT_EQ(teamSize(ids[3]), "6");
}

TEST_F(GroupWriterTest, anAnsweredWriteIsInTheDatabaseFileForAnotherConnection)
{
    store->write([&](Transaction& t) { return t.setNumber(ids[1], "teamsize", 7); });
    // A store opened afresh reads what the first one answered.
    auto other = openStore(options);
    EXPECT_EQ(other->read([&](Transaction& t) { return t.value(ids[1], "teamsize"); }), "7");
}

TEST_F(GroupWriterTest, aFullDatabaseFailsTheGrowingWritesAndKeepsTheAnsweredOnes)
{
    store.reset();
    options.maxPageCount = 1;
    store = openStore(options);
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    std::atomic<int> keptNumbers{0};
    for (int i = 0; i < 8; ++i)
    {
        writers.emplace_back(
            [&, i]
            {
                try
                {
                    if (i % 2 == 0)
                    {
                        store->write(
                            [&](Transaction& t) {
                                t.setPicture(ids[0], "p" + std::to_string(i) + ".png",
                                             std::string(64 * 1024, 'p'));
                            });
                    }
                    else
                    {
                        store->write([&](Transaction& t) { return t.setNumber(ids[1], "teamsize", 4); });
                    }
                    if (i % 2 == 1)
                    {
                        ++keptNumbers;
                    }
                }
                catch (const StoreError&)
                {
                    ++failed;
                }
            });
    }
    for (auto& w : writers)
    {
        w.join();
    }
    EXPECT_GE(failed.load(), 4) << "every picture is refused";
    for (int i = 0; i < 8; i += 2)
    {
        EXPECT_EQ(
            store->read([&](Transaction& t) { return t.pictureBytes("p" + std::to_string(i) + ".png"); }),
            std::nullopt);
    }
    // The store goes on working.
    EXPECT_EQ(store->write([&](Transaction& t) { return t.setNumber(ids[3], "teamsize", 2); }),
              Outcome::Done);
    EXPECT_EQ(teamSize(ids[3]), "2");
    // Every write that was answered is there.
    if (keptNumbers > 0)
    {
        EXPECT_EQ(teamSize(ids[1]), "4");
    }
}

} // namespace
} // namespace skyloftball::server::test
