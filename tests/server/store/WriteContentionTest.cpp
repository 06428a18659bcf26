// Writers contending for the SQLite store, each on its own thread and its own account, as the web
// service's workers run them: every write is answered quickly and no writer is starved. Small
// figures for the test pass; SKYLOFTBALL_ABUSE_FULL=1 runs the full ones (the benchmark script
// does).

#include "server/store/TempFolder.hpp"
#include "store/Store.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using Clock = std::chrono::steady_clock;

bool fullFigures()
{
    const char* full = std::getenv("SKYLOFTBALL_ABUSE_FULL");
    return full != nullptr && std::string(full) == "1";
}

TEST(WriteContention, everyWriterIsServedPromptlyAndFairly)
{
    const int writers = fullFigures() ? 100 : 32;
    const auto span = fullFigures() ? std::chrono::seconds(10) : std::chrono::seconds(3);
    TempFolder folder;
    StoreOptions options;
    options.kind = StoreKind::Sqlite;
    options.dataFolder = folder.path();
    auto store = openStore(options);
    std::vector<AccountId> ids;
    for (int i = 0; i < writers; ++i)
    {
        ids.push_back(
            store->write([&](Transaction& t)
                         { return *t.addAccount("w" + std::to_string(i), "key-" + std::to_string(i)); }));
    }

    std::vector<std::vector<double>> millis(static_cast<size_t>(writers));
    std::latch start(writers);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
    {
        threads.emplace_back(
            [&, w]
            {
                auto& mine = millis[static_cast<size_t>(w)];
                start.arrive_and_wait();
                const auto end = Clock::now() + span;
                for (int64_t n = 0; Clock::now() < end && n < 100000; ++n)
                {
                    const auto begin = Clock::now();
                    try
                    {
                        store->write(
                            [&](Transaction& t)
                            { return t.setNumber(ids[static_cast<size_t>(w)], "teamsize", 2 + n % 6); });
                    }
                    catch (const StoreError&)
                    {
                        // A writer kept waiting past the busy time-out: counted, and its time too.
                        ++failed;
                    }
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }

    std::vector<double> all;
    std::vector<size_t> counts;
    for (const auto& mine : millis)
    {
        all.insert(all.end(), mine.begin(), mine.end());
        counts.push_back(mine.size());
    }
    ASSERT_FALSE(all.empty());
    std::sort(all.begin(), all.end());
    std::sort(counts.begin(), counts.end());
    const double p99 = all[all.size() * 99 / 100];
    const double worst = all.back();
    const size_t median = counts[counts.size() / 2];
    std::printf("%d writers for %lld s: %zu writes (%d failed), p50 %.1f ms, p99 %.1f ms, max %.1f ms; "
                "writes per writer "
                "min %zu, median %zu, max %zu\n",
                writers, static_cast<long long>(span.count()), all.size(), failed.load(), all[all.size() / 2],
                p99, worst, counts.front(), median, counts.back());
    EXPECT_EQ(failed.load(), 0) << "writes failed for waiting too long";
    // The full run holds the goals (p99 50 ms, worst 250 ms). The test pass runs beside other tests
    // on a shared machine, where a loaded core or one slow sync (a WAL checkpoint) costs tens of
    // milliseconds more; its bounds still catch writers contending for the lock, whose p99 was
    // 1.7 s and worst several seconds.
    EXPECT_LE(p99, fullFigures() ? 50.0 : 250.0);
    EXPECT_LE(worst, fullFigures() ? 250.0 : 1000.0);
    EXPECT_GE(counts.front() * 2, median) << "a writer got less than half the median";
    EXPECT_LE(counts.back(), median * 2) << "a writer got more than twice the median";
}

} // namespace
} // namespace skyloftball::server::test
