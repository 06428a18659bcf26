// Reads that never wait, over SQLite on a file (Store::tryRead): they read what a read that may
// wait reads, a write answered before them included, and give up at once, with nothing read, when
// a page they need is not in memory, when another connection holds the lock they need, or when
// every connection of theirs is in use; a read that may wait then answers as before, and the
// connection that gave up reads again once the page or the lock is there.

#include "store/SqliteNoWait.hpp"

#include "server/support/PageCache.hpp"
#include "store/SqliteStore.hpp"
#include "store/Store.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

namespace fs = std::filesystem;

class SqliteNoWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "nowait-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        StoreOptions options;
        options.kind = StoreKind::Sqlite;
        options.dataFolder = folder;
        store = openStore(options);
        if (!readsWithoutWaitingWork(database().c_str()))
        {
            GTEST_SKIP() << "the file system of " << folder
                         << " cannot tell a page in memory from one that is not";
        }
    }

    void TearDown() override
    {
        store.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    AccountId add(const std::string& name)
    {
        return store->write([&](Transaction& tx) { return tx.addAccount(name, "key-of-" + name).value(); });
    }

    std::optional<AccountId> tryFind(const std::string& name)
    {
        return store->tryRead(
            [&](Transaction& tx) -> std::optional<AccountId>
            {
                const std::optional<Account> found = tx.accountByKey("key-of-" + name);
                return found ? std::optional<AccountId>(found->id) : std::nullopt;
            });
    }

    fs::path database() const { return folder / "store.sqlite3"; }

    fs::path folder;
    std::unique_ptr<Store> store;
};

TEST_F(SqliteNoWait, readsWhatAReadThatMayWaitReads)
{
    ASSERT_TRUE(store->triesReads());
    EXPECT_EQ(tryFind("ann"), std::nullopt);
    const AccountId ann = add("ann");
    EXPECT_EQ(tryFind("ann"), ann);
    const AccountId bea = add("bea");
    EXPECT_EQ(tryFind("bea"), bea);
    EXPECT_EQ(store->read([](Transaction& tx) { return tx.accountByKey("key-of-bea")->id; }), bea);
}

TEST_F(SqliteNoWait, aPageNotInMemoryIsRefusedUntilAReadThatMayWaitBringsItIn)
{
    if (!canDropCachedPages(folder))
    {
        GTEST_SKIP() << "the file system of " << folder << " keeps every page in memory or cannot tell";
    }
    // Each write changes the log, so the next read of every connection reads its pages again. The
    // system may keep a page it was asked to drop: a few tries, each with a new write.
    bool refused = false;
    for (int attempt = 0; attempt < 5 && !refused; ++attempt)
    {
        const std::string name = "player" + std::to_string(attempt);
        const AccountId added = add(name);
        dropCachedPages(database());
        dropCachedPages(fs::path(database().string() + "-wal"));
        try
        {
            EXPECT_EQ(tryFind(name), added) << "answered from pages kept in memory";
            continue;
        }
        catch (const StoreWouldWait&)
        {
            refused = true;
        }
        const std::string key = "key-of-" + name;
        EXPECT_EQ(store->read([&](Transaction& tx) { return tx.accountByKey(key)->id; }), added);
        EXPECT_EQ(tryFind(name), added);
    }
    EXPECT_TRUE(refused) << "no read was refused after its pages were dropped";
}

TEST_F(SqliteNoWait, everyConnectionComesBackWhenAllAreInUse)
{
    int reached = 0;
    std::function<void()> deeper = [&]
    {
        store->tryRead(
            [&](Transaction&)
            {
                ++reached;
                deeper();
            });
    };
    EXPECT_THROW(deeper(), StoreWouldWait);
    const int first = reached;
    EXPECT_GT(first, 0);
    reached = 0;
    EXPECT_THROW(deeper(), StoreWouldWait);
    EXPECT_EQ(reached, first) << "a connection was not given back when its read gave up";
}

// One connection that never waits, beside a plain one that holds the database's exclusive lock (a
// database in the rollback journal's mode, where a writer's lock keeps readers out).
TEST(SqliteNoWaitConnection, aLockHeldElsewhereIsRefusedAtOnceAndReadOnceLetGo)
{
    std::string pattern = (fs::temp_directory_path() / "nowait-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path file = folder / "locked.sqlite3";
    if (!readsWithoutWaitingWork(file.c_str()))
    {
        fs::remove_all(folder);
        GTEST_SKIP() << "the file system of " << folder
                     << " cannot tell a page in memory from one that is not";
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (7)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    {
        SqliteOptions options;
        options.neverWait = true;
        const std::unique_ptr<SqlConnection> reader = openSqliteConnection(file, options);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto start = std::chrono::steady_clock::now();
        reader->begin(false);
        EXPECT_THROW(reader->rows("SELECT x FROM t"), StoreWouldWait);
        // A plain connection would have waited its 5 s busy time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_TRUE(reader->rollback());

        ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        reader->begin(false);
        const auto rows = reader->rows("SELECT x FROM t");
        reader->commit();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], "7");
    }
    sqlite3_close(holder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// On a file system that cannot tell a page in memory from one that is not (tmpfs on many
// kernels), the store opens as it always did, without connections that never wait: every read
// goes to a worker.
TEST(SqliteNoWaitFallback, aStoreWhereTheSystemCannotTellOpensAndReadsAsBefore)
{
    const fs::path memoryBacked = "/dev/shm";
    std::error_code missing;
    if (!fs::is_directory(memoryBacked, missing))
    {
        GTEST_SKIP() << memoryBacked << " is not here";
    }
    std::string pattern = (memoryBacked / "nowait-shm-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    if (readsWithoutWaitingWork((folder / "store.sqlite3").c_str()))
    {
        fs::remove_all(folder);
        GTEST_SKIP() << "this system tells pages in memory apart on " << memoryBacked;
    }
    {
        StoreOptions options;
        options.kind = StoreKind::Sqlite;
        options.dataFolder = folder;
        const std::unique_ptr<Store> store = openStore(options);
        EXPECT_FALSE(store->triesReads());
        const AccountId ann =
            store->write([](Transaction& tx) { return tx.addAccount("ann", "key-of-ann").value(); });
        EXPECT_EQ(store->read([](Transaction& tx) { return tx.accountByKey("key-of-ann")->id; }), ann);
        EXPECT_THROW(
            store->tryRead([](Transaction& tx) { return tx.accountByKey("key-of-ann").has_value(); }),
            StoreWouldWait);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
} // namespace skyloftball::server::test
