// The SQL store's pool of connections, over connections that only count: a connection serves one
// transaction at a time, a new one is opened only when none is idle anywhere (in the pool or in a
// thread's slot), a limited pool hands a freed connection to the transaction waiting for it, and
// the store closes every connection it opened.

#include "store/SqlStore.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

struct Counts
{
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    // Transactions begun on a connection that already had one open.
    std::atomic<int> overlapping{0};
};

// A connection that runs no statement: it notes its transactions and its closing.
class CountingConnection final : public SqlConnection
{
public:
    explicit CountingConnection(Counts& counts) : counts_(counts) { ++counts_.opened; }
    ~CountingConnection() override { ++counts_.closed; }

    Dialect dialect() const override { return Dialect::Sqlite; }
    std::vector<SqlRow> query(std::string_view, std::span<const SqlValue>) override { return {}; }
    int64_t execute(std::string_view, std::span<const SqlValue>) override { return 0; }
    void script(std::string_view) override {}

    void begin(bool) override
    {
        if (busy_.exchange(true))
        {
            ++counts_.overlapping;
        }
    }
    void commit() override { busy_ = false; }
    bool rollback() noexcept override
    {
        busy_ = false;
        return true;
    }
    bool inTransaction() const noexcept override { return busy_; }

private:
    Counts& counts_;
    std::atomic<bool> busy_{false};
};

std::unique_ptr<SqlStore> countingStore(Counts& counts, size_t limit)
{
    return std::make_unique<SqlStore>([&counts] { return std::make_unique<CountingConnection>(counts); },
                                      nullptr, limit);
}

void readOnce(Store& store)
{
    store.read([](Transaction&) {});
}

// `threads` threads at once, each reading `times` times.
void readOnThreads(Store& store, int threads, int times)
{
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
    {
        readers.emplace_back(
            [&store, times]
            {
                for (int i = 0; i < times; ++i)
                {
                    readOnce(store);
                }
            });
    }
    for (std::thread& reader : readers)
    {
        reader.join();
    }
}

TEST(SqlStorePool, noConnectionServesTwoTransactionsAtOnce)
{
    Counts counts;
    auto store = countingStore(counts, 0);
    constexpr int THREADS = 16;
    readOnThreads(*store, THREADS, 2000);
    EXPECT_EQ(counts.overlapping, 0);
    EXPECT_GE(counts.opened, 1);
    EXPECT_LE(counts.opened, THREADS);
}

TEST(SqlStorePool, threadsOneAfterAnotherShareOneConnection)
{
    // Each thread leaves the connection in its own slot; the next finds its slot empty and must
    // take that idle connection rather than open another.
    Counts counts;
    auto store = countingStore(counts, 0);
    for (int t = 0; t < 8; ++t)
    {
        std::thread([&] { readOnce(*store); }).join();
    }
    EXPECT_EQ(counts.opened, 1);
}

TEST(SqlStorePool, aLimitedPoolHandsItsFreedConnectionToTheWaitingTransaction)
{
    Counts counts;
    auto store = countingStore(counts, 1);
    std::promise<void> holding;
    std::promise<void> release;
    std::thread holder(
        [&]
        {
            store->read(
                [&](Transaction&)
                {
                    holding.set_value();
                    release.get_future().wait();
                });
            // Ends with its connection back where a transaction of another thread finds it.
        });
    holding.get_future().wait();
    auto waiting = std::async(std::launch::async, [&] { readOnce(*store); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout) << "the limit of one was passed";
    release.set_value();
    holder.join();
    EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready) << "the freed connection never came";
    EXPECT_EQ(counts.opened, 1);
}

TEST(SqlStorePool, theStoreClosesEveryConnectionItsThreadsHeld)
{
    Counts counts;
    auto store = countingStore(counts, 0);
    readOnThreads(*store, 4, 100);
    ASSERT_GE(counts.opened, 1);
    store.reset();
    EXPECT_EQ(counts.closed, counts.opened);
}

} // namespace
} // namespace skyloftball::server::test
