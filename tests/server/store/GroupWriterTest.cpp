// The SQLite store's writes through one connection: writes queued behind a running one share its
// commit, each in a savepoint, so that one that fails is rolled back alone; a write is answered
// only after a sync that began after its commit, while the next batch commits; a failed sync fails
// the writes it was to cover; a full database fails the writes of the batch it hits.

#include "store/GroupWriter.hpp"

#include "server/store/TempFolder.hpp"
#include "store/Migrations.hpp"
#include "store/SqlStore.hpp"
#include "store/SqliteStore.hpp"
#include "store/Store.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

TEST_F(GroupWriterTest, everyBodyRunsOnTheWritersOwnThreadAndEachCallerGetsItsAnswer)
{
    // While one write holds the writer, three more queue up and form the next batch. Every body
    // runs on a thread of the writer, none on a caller's (the callers only wait), and a batch's
    // bodies on one thread, so a batch costs no wake-up of a caller to lead it; each writer still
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
    EXPECT_EQ(ranOn[1], ranOn[2]) << "the queued writes ran on threads of their own";
    EXPECT_EQ(ranOn[2], ranOn[3]) << "the queued writes ran on threads of their own";
    for (size_t i = 0; i < 4; ++i)
    {
        for (size_t body = 0; body < 4; ++body)
        {
            EXPECT_NE(ranOn[body], callers[i]) << "body " << body << " ran on the thread of caller " << i;
        }
    }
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

// A real connection whose next commit fails as a full disk fails it, in the store's own words.
class FailingCommit final : public SqlConnection
{
public:
    explicit FailingCommit(std::unique_ptr<SqlConnection> real_) : real(std::move(real_)) {}
    Dialect dialect() const override { return real->dialect(); }
    std::vector<SqlRow> query(std::string_view sql, std::span<const SqlValue> params) override
    {
        return real->query(sql, params);
    }
    int64_t execute(std::string_view sql, std::span<const SqlValue> params) override
    {
        return real->execute(sql, params);
    }
    void script(std::string_view sql) override { real->script(sql); }
    void begin(bool write) override { real->begin(write); }
    void commit() override
    {
        if (failNext.exchange(false))
        {
            throw StoreError("Store failure: database or disk is full");
        }
        real->commit();
    }
    bool rollback() noexcept override { return real->rollback(); }
    bool inTransaction() const noexcept override { return real->inTransaction(); }

    std::atomic<bool> failNext{false};

private:
    std::unique_ptr<SqlConnection> real;
};

TEST(GroupWriterCommit, aFailedCommitFailsTheBatchWithTheStoresOwnMessage)
{
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite3";
    auto schema = openSqliteConnection(file, {});
    prepareSchema(*schema, false);
    auto failing = std::make_unique<FailingCommit>(openSqliteConnection(file, {}));
    FailingCommit& connection = *failing;
    GroupWriter writer(std::move(failing));
    AccountId id = 0;
    writer.run([&](Transaction& t) { id = t.addAccount("p", "key").value(); });
    connection.failNext = true;
    try
    {
        writer.run([&](Transaction& t) { t.setNumber(id, "teamsize", 5); });
        ADD_FAILURE() << "the write was kept";
    }
    catch (const StoreError& e)
    {
        EXPECT_EQ(std::string(e.what()), "Store failure: database or disk is full");
    }
    // The writer goes on.
    writer.run([&](Transaction& t) { t.setNumber(id, "teamsize", 4); });
    schema->begin(false);
    EXPECT_EQ(makeSqlTransaction(*schema, false)->value(id, "teamsize"), "4");
    schema->commit();
}

// A sync that the test lets through one at a time: the n-th call returns once `release(n)` was
// called, and throws when n is in `failing`.
class HeldSync
{
public:
    void operator()()
    {
        if (++running_ > 1)
        {
            ++overlapped;
        }
        struct Leave
        {
            std::atomic<int>& running;
            ~Leave() { --running; }
        } leave{running_};
        std::this_thread::sleep_for(pause);
        std::unique_lock lock(mutex_);
        const int number = ++entered_;
        changed_.notify_all();
        if (onEnter)
        {
            onEnter(number);
        }
        changed_.wait(lock, [&] { return allowed_ >= number; });
        if (failing.count(number) != 0)
        {
            throw StoreError("Store failure: cannot sync the log: held back by the test");
        }
    }

    // Waits (up to 5 s) until the n-th sync has begun.
    bool waitEntered(int n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return entered_ >= n; });
    }

    int entered()
    {
        std::lock_guard lock(mutex_);
        return entered_;
    }

    void release(int n)
    {
        std::lock_guard lock(mutex_);
        allowed_ = n;
        changed_.notify_all();
    }

    std::set<int> failing;
    // Called on the syncing thread as the sync begins, with its number.
    std::function<void(int)> onEnter;
    // How long each sync takes before it waits for its release.
    std::chrono::microseconds pause{0};
    // Syncs that began while another one ran.
    std::atomic<int> overlapped{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    int allowed_ = 0;
    std::atomic<int> running_{0};
};

// A writer over its own database file with a sync the test holds back, and a second connection
// that reads what is committed.
class GroupWriterSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto file = folder.path() / "store.sqlite3";
        auto first = openSqliteConnection(file, {});
        prepareSchema(*first, false);
        reader = std::move(first);
        auto connection = openSqliteConnection(file, {});
        connection->script("PRAGMA synchronous=NORMAL");
        writer = std::make_unique<GroupWriter>(std::move(connection), [this] { sync(); });
        sync.release(1000);
        for (int i = 0; i < 4; ++i)
        {
            writer->run(
                [&](Transaction& t) {
                    ids.push_back(t.addAccount("p" + std::to_string(i), "key-" + std::to_string(i)).value());
                });
        }
        sync.release(sync.entered());
    }

    void TearDown() override
    {
        // Whatever a failed test left waiting is let through.
        sync.release(1000);
        for (auto& w : writes)
        {
            if (w->thread.joinable())
            {
                w->thread.join();
            }
        }
    }

    // A write on a thread of its own, setting an account's team size.
    struct Pending
    {
        std::thread thread;
        std::atomic<bool> answered{false};
        std::string outcome;
    };

    Pending& setTeamSize(size_t account, int size)
    {
        writes.push_back(std::make_unique<Pending>());
        Pending& p = *writes.back();
        p.thread = std::thread(
            [this, &p, account, size]
            {
                try
                {
                    writer->run([&](Transaction& t) { t.setNumber(ids[account], "teamsize", size); });
                    p.outcome = "kept";
                }
                catch (const StoreError& e)
                {
                    p.outcome = e.what();
                }
                p.answered = true;
            });
        return p;
    }

    std::optional<std::string> committedTeamSize(size_t account)
    {
        reader->begin(false);
        auto value = makeSqlTransaction(*reader, false)->value(ids[account], "teamsize");
        reader->commit();
        return value;
    }

    // Waits (up to 5 s) until the reader sees the team size committed.
    bool waitCommitted(size_t account, const std::string& size)
    {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (committedTeamSize(account) != size)
        {
            if (std::chrono::steady_clock::now() > end)
            {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    TempFolder folder;
    HeldSync sync;
    std::unique_ptr<SqlConnection> reader;
    std::unique_ptr<GroupWriter> writer;
    std::vector<AccountId> ids;
    std::vector<std::unique_ptr<Pending>> writes;
};

TEST_F(GroupWriterSyncTest, aWriteIsAnsweredOnlyOnceASyncThatBeganAfterItsCommitHasCompleted)
{
    const int before = sync.entered();
    std::optional<std::string> seenAsSyncBegan;
    sync.onEnter = [&](int) { seenAsSyncBegan = committedTeamSize(0); };
    Pending& write = setTeamSize(0, 5);
    ASSERT_TRUE(sync.waitEntered(before + 1));
    // Committed (a reader sees it) but not durable yet: its writer waits.
    EXPECT_EQ(seenAsSyncBegan, "5") << "the sync began before the commit it was to cover";
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(write.answered) << "answered before its sync completed";
    sync.release(before + 1);
    write.thread.join();
    EXPECT_EQ(write.outcome, "kept");
}

// A queued write: its caller goes on at once; finish() comes on a thread of the writer once the
// sync that covers it has completed, with what its body threw, if anything.
class NotedWrite final : public QueuedWrite
{
public:
    NotedWrite(std::function<void(Transaction&)> body) : body_(std::move(body)) {}

    void run(Transaction& tx) override { body_(tx); }

    void finish(std::exception_ptr error) noexcept override
    {
        std::lock_guard held(lock_);
        thread_ = std::this_thread::get_id();
        try
        {
            if (error)
            {
                std::rethrow_exception(error);
            }
            outcome_ = "kept";
        }
        catch (const std::exception& e)
        {
            outcome_ = e.what();
        }
        done_.notify_all();
    }

    // The outcome once finished, or empty after 5 s.
    std::string waitOutcome()
    {
        std::unique_lock held(lock_);
        done_.wait_for(held, 5s, [this] { return !outcome_.empty(); });
        return outcome_;
    }

    std::string outcomeNow()
    {
        std::lock_guard held(lock_);
        return outcome_;
    }

    std::thread::id finishedOn()
    {
        std::lock_guard held(lock_);
        return thread_;
    }

private:
    std::function<void(Transaction&)> body_;
    std::mutex lock_;
    std::condition_variable done_;
    std::string outcome_;
    std::thread::id thread_;
};

TEST_F(GroupWriterSyncTest, aQueuedWriteIsFinishedOnlyOnceItsSyncHasCompletedWithItsOwnOutcome)
{
    const int before = sync.entered();
    NotedWrite kept([&](Transaction& t) { t.setNumber(ids[0], "teamsize", 6); });
    NotedWrite refused(
        [&](Transaction& t)
        {
            t.setNumber(ids[1], "teamsize", 7);
            throw std::runtime_error("refused by its body");
        });
    writer->submit(kept);
    writer->submit(refused);
    ASSERT_TRUE(sync.waitEntered(before + 1));
    EXPECT_TRUE(waitCommitted(0, "6"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(kept.outcomeNow(), "") << "finished before its sync completed";
    sync.release(1000);
    EXPECT_EQ(kept.waitOutcome(), "kept");
    EXPECT_EQ(refused.waitOutcome(), "refused by its body");
    EXPECT_EQ(committedTeamSize(1), "3") << "the refused write left its change behind";
    EXPECT_NE(kept.finishedOn(), std::this_thread::get_id());
}

TEST_F(GroupWriterSyncTest, theNextBatchCommitsWhileASyncRunsAndWaitsForASyncOfItsOwn)
{
    const int before = sync.entered();
    const size_t batchesBefore = writer->batches();
    Pending& first = setTeamSize(0, 5);
    ASSERT_TRUE(sync.waitEntered(before + 1));
    Pending& second = setTeamSize(1, 6);
    EXPECT_TRUE(waitCommitted(1, "6")) << "the second batch did not commit while the first one synced";
    EXPECT_EQ(sync.entered(), before + 1) << "two syncs ran at once";
    sync.release(before + 1);
    first.thread.join();
    EXPECT_EQ(first.outcome, "kept");
    // The sync that began before the second batch committed does not cover it.
    ASSERT_TRUE(sync.waitEntered(before + 2));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(second.answered) << "answered by a sync that began before its commit";
    sync.release(before + 2);
    second.thread.join();
    EXPECT_EQ(second.outcome, "kept");
    EXPECT_EQ(writer->batches(), batchesBefore + 2);
}

TEST_F(GroupWriterSyncTest, aFailedSyncFailsItsWritesThoseCommittedWhileItRanAndEveryLaterOne)
{
    const int before = sync.entered();
    sync.failing = {before + 1};
    Pending& failed = setTeamSize(0, 5);
    ASSERT_TRUE(sync.waitEntered(before + 1));
    // Two batches commit while the failing sync runs. Once it has failed, no later sync can be
    // trusted to cover them (the system may have dropped the log's pages before theirs).
    Pending& second = setTeamSize(1, 6);
    ASSERT_TRUE(waitCommitted(1, "6"));
    Pending& third = setTeamSize(2, 2);
    ASSERT_TRUE(waitCommitted(2, "2"));
    sync.release(before + 2);
    for (Pending* p : {&failed, &second, &third})
    {
        p->thread.join();
    }
    const std::string broken =
        "Store failure: an earlier sync of the log failed; no write is taken until the store is opened again";
    EXPECT_EQ(failed.outcome, "Store failure: cannot sync the log: held back by the test");
    EXPECT_EQ(second.outcome, broken);
    EXPECT_EQ(third.outcome, broken);
    EXPECT_EQ(sync.entered(), before + 1) << "a sync ran after one had failed";
    // Later writes are refused at once, their bodies not run.
    sync.release(1000);
    const std::optional<std::string> sizeBefore = committedTeamSize(3);
    Pending& after = setTeamSize(3, 4);
    after.thread.join();
    EXPECT_EQ(after.outcome, broken);
    EXPECT_EQ(committedTeamSize(3), sizeBefore);
    EXPECT_EQ(sync.entered(), before + 1);
}

TEST_F(GroupWriterSyncTest, aWriteRefusedInASyncedBatchKeepsItsOwnErrorWhenTheSyncFails)
{
    const int before = sync.entered();
    sync.failing = {before + 1};
    std::string outcome;
    std::thread refused(
        [&]
        {
            try
            {
                writer->run([](Transaction&) { throw std::runtime_error("refused"); });
                outcome = "kept";
            }
            catch (const std::exception& e)
            {
                outcome = e.what();
            }
        });
    const bool synced = sync.waitEntered(before + 1);
    sync.release(before + 1);
    refused.join();
    EXPECT_TRUE(synced) << "a refusal in a committed batch was answered before its sync";
    EXPECT_EQ(outcome, "refused");
}

TEST_F(GroupWriterSyncTest, syncsNeverOverlapWhileManyWritersCommit)
{
    // Each sync takes a moment and is let through; writers keep committing beside it.
    sync.release(1 << 30);
    sync.pause = 300us;
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w)
    {
        writers.emplace_back(
            [&, w]
            {
                for (int i = 0; i < 150; ++i)
                {
                    writer->run([&](Transaction& t)
                                { t.setNumber(ids[static_cast<size_t>(w % 4)], "teamsize", 2 + i % 5); });
                }
            });
    }
    for (auto& t : writers)
    {
        t.join();
    }
    EXPECT_EQ(sync.overlapped.load(), 0) << "two syncs ran at once";
    EXPECT_LT(sync.entered(), 8 * 150) << "no sync covered more than one batch";
}

// Writers killed mid-stream: the store reopens whole and holds every write that was answered.
TEST(GroupWriterCrash, aKilledWriterLosesNoAnsweredWrite)
{
    TempFolder folder;
    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(answers[0]);
        StoreOptions options;
        options.dataFolder = folder.path();
        auto store = openStore(options);
        std::vector<std::thread> writers;
        std::mutex pipeLock;
        for (int w = 0; w < 8; ++w)
        {
            writers.emplace_back(
                [&, w]
                {
                    for (int i = 0;; ++i)
                    {
                        const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                        store->write([&](Transaction& t) { (void)t.addAccount(name, "key-" + name); });
                        const std::string line = name + "\n";
                        std::lock_guard held(pipeLock);
                        if (::write(answers[1], line.data(), line.size()) < 0)
                        {
                            ::_exit(1);
                        }
                    }
                });
        }
        std::this_thread::sleep_for(60s);
        ::_exit(2); // killed long before
    }
    ::close(answers[1]);
    std::set<std::string> answered;
    std::string partial;
    char buffer[4096];
    bool stopped = false;
    while (answered.size() < 3000 && !stopped)
    {
        const ssize_t n = ::read(answers[0], buffer, sizeof buffer);
        stopped = n <= 0;
        for (ssize_t i = 0; i < n; ++i)
        {
            if (buffer[i] == '\n')
            {
                answered.insert(partial);
                partial.clear();
            }
            else
            {
                partial += buffer[i];
            }
        }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(answers[0]);
    ASSERT_FALSE(stopped) << "the writers stopped";
    ASSERT_TRUE(WIFSIGNALED(status));

    auto check = openSqliteConnection(folder.path() / "store.sqlite3", {});
    EXPECT_EQ(check->rows("PRAGMA integrity_check"), (std::vector<SqlRow>{{"ok"}}));
    std::set<std::string> kept;
    for (const SqlRow& row : check->rows("SELECT name FROM accounts"))
    {
        kept.insert(*row[0]);
    }
    for (const std::string& name : answered)
    {
        EXPECT_EQ(kept.count(name), 1u) << name << " was answered and is not in the store";
    }
}

} // namespace
} // namespace skyloftball::server::test
