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

    // Each write takes a ticket just before it is handed to the store, and its body, which the
    // store runs one at a time, takes the next place in the order served. A write served after a
    // write with a later ticket was passed in the store's queue (or in the few instructions between
    // its ticket and the queue). Writers that reach the queue together pass one another, as
    // their threads happen to run; a writer whose write is passed by two writes of one other
    // writer was lapped: that writer was answered and came back while this write still waited.
    // A writer thread that the machine's scheduler keeps off a core makes fewer writes, but is
    // not lapped while it waits: laps measure the store, where writes per writer in a fixed time
    // would measure the scheduler too.
    struct Served
    {
        int64_t ticket;
        int64_t place;
    };
    std::vector<std::vector<double>> millis(static_cast<size_t>(writers));
    std::vector<std::vector<Served>> served(static_cast<size_t>(writers));
    std::atomic<int64_t> tickets{0};
    std::atomic<int64_t> places{0};
    std::latch start(writers);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
    {
        threads.emplace_back(
            [&, w]
            {
                auto& mine = millis[static_cast<size_t>(w)];
                auto& order = served[static_cast<size_t>(w)];
                start.arrive_and_wait();
                const auto end = Clock::now() + span;
                for (int64_t n = 0; Clock::now() < end && n < 100000; ++n)
                {
                    const auto begin = Clock::now();
                    int64_t place = -1;
                    const int64_t ticket = tickets.fetch_add(1);
                    try
                    {
                        store->write(
                            [&](Transaction& t)
                            {
                                place = places.fetch_add(1);
                                return t.setNumber(ids[static_cast<size_t>(w)], "teamsize", 2 + n % 6);
                            });
                    }
                    catch (const StoreError&)
                    {
                        // A writer kept waiting past the busy time-out: counted, and its time too.
                        ++failed;
                    }
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                    if (place >= 0)
                    {
                        order.push_back({ticket, place});
                    }
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }

    // For every write, its laps: of each other writer's writes that passed it, all but the first.
    // A writer's tickets and places both rise, so the writes of writer v that passed a write of w
    // (ticket after, place before) are a run of v's, found with two pointers that only move
    // forward along w's writes.
    std::vector<std::vector<int64_t>> laps(static_cast<size_t>(writers));
    for (size_t w = 0; w < static_cast<size_t>(writers); ++w)
    {
        const auto& mine = served[w];
        laps[w].assign(mine.size(), 0);
        for (size_t v = 0; v < static_cast<size_t>(writers); ++v)
        {
            if (v == w)
            {
                continue;
            }
            const auto& theirs = served[v];
            size_t after = 0;  // their first write with a later ticket
            size_t before = 0; // their first write served later
            for (size_t x = 0; x < mine.size(); ++x)
            {
                while (after < theirs.size() && theirs[after].ticket < mine[x].ticket)
                {
                    ++after;
                }
                while (before < theirs.size() && theirs[before].place < mine[x].place)
                {
                    ++before;
                }
                if (before > after + 1)
                {
                    laps[w][x] += static_cast<int64_t>(before - after - 1);
                }
            }
        }
    }

    std::vector<double> all;
    std::vector<size_t> counts;
    std::vector<double> meanLaps;
    for (size_t w = 0; w < static_cast<size_t>(writers); ++w)
    {
        all.insert(all.end(), millis[w].begin(), millis[w].end());
        counts.push_back(millis[w].size());
        std::vector<int64_t>& mine = laps[w];
        ASSERT_FALSE(mine.empty()) << "writer " << w << " was never served";
        // Its one write in a hundred most lapped left out (below).
        std::sort(mine.begin(), mine.end());
        const size_t kept = mine.size() - mine.size() / 100;
        int64_t sum = 0;
        for (size_t k = 0; k < kept; ++k)
        {
            sum += mine[k];
        }
        meanLaps.push_back(static_cast<double>(sum) / static_cast<double>(kept));
    }
    ASSERT_FALSE(all.empty());
    std::sort(all.begin(), all.end());
    std::sort(counts.begin(), counts.end());
    const double p99 = all[all.size() * 99 / 100];
    const double worst = all.back();
    const double mostLapped = *std::max_element(meanLaps.begin(), meanLaps.end());
    std::printf("%d writers for %lld s: %zu writes (%d failed), p50 %.1f ms, p99 %.1f ms, max %.1f ms; "
                "writes per writer min %zu, median %zu, max %zu; laps of a writer's write "
                "on average at most %.2f\n",
                writers, static_cast<long long>(span.count()), all.size(), failed.load(), all[all.size() / 2],
                p99, worst, counts.front(), counts[counts.size() / 2], counts.back(), mostLapped);
    EXPECT_EQ(failed.load(), 0) << "writes failed for waiting too long";
    // The full run holds the goals (p99 50 ms, worst 250 ms). The test pass runs beside other tests
    // on a shared machine, where a loaded core or one slow sync (a WAL checkpoint) costs tens of
    // milliseconds more; its bounds still catch writers contending for the lock, whose p99 was
    // 1.7 s and worst several seconds.
    EXPECT_LE(p99, fullFigures() ? 50.0 : 250.0);
    EXPECT_LE(worst, fullFigures() ? 250.0 : 1000.0);
    // First come, first served: a write is lapped only when the others go on through whole
    // batches in the moment between its ticket and its arrival in the queue, that is when its
    // thread is taken off its core in that moment (at a load of 28 to 52 on 7 cores, in the normal
    // build and under the address sanitizer: under one write in a hundred, by up to 160). Each
    // writer's writes, its one in a hundred most lapped left out, are lapped on average less than
    // once. A queue that put some writers' writes back behind the others' for up to 20 batches,
    // leaving those writers a fifth to a quarter slower, had them lapped 1.1 to 2 times on
    // average; one that did so for up to 5 batches (as much slower) was not caught.
    EXPECT_LT(mostLapped, 1.0) << "a writer's writes were lapped in the queue by other writers";
}

} // namespace
} // namespace skyloftball::server::test
