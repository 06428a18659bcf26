// The listener's worker queue: a full queue makes enqueue wait and tryEnqueue refuse at once (the
// I/O threads must never wait), and shutdown runs what was queued before it joins. Wake-ups: the
// worker that slept last is the one woken, a burst behind a busy worker costs no wake-up, and a
// task never waits for a busy worker while another one sleeps.

#include "web/WorkerQueue.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

// A task that holds its worker until released.
class Gate
{
public:
    // Counts the caller before blocking, so waitForWaiters sees it. The count never falls and the
    // gate never closes again, so a wait after release returns at once.
    void wait()
    {
        std::unique_lock<std::mutex> held(lock);
        ++waiting;
        changed.notify_all();
        changed.wait(held, [this] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> held(lock);
        open = true;
        changed.notify_all();
    }
    // The count is of arrivals so far, not of threads still blocked. The time limit turns a
    // missing worker into a false result instead of a hang.
    bool waitForWaiters(int count)
    {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, std::chrono::seconds(5), [&] { return waiting >= count; });
    }

private:
    std::mutex lock;
    // Serves both directions, a waiter arriving and the gate opening. That is why notify_all is
    // used: notify_one could wake a thread whose own condition is still false.
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;
};

TEST(WorkerQueue, aFullQueueMakesEnqueueWaitForRoom)
{
    WorkerQueue queue(1, 2);
    Gate gate;
    std::atomic<int> ran{0};
    queue.enqueue(
        [&]
        {
            gate.wait();
            ++ran;
        });
    // From here the only worker is held in the gate, so the next two tasks stay queued and fill
    // both places.
    ASSERT_TRUE(gate.waitForWaiters(1));
    queue.enqueue([&] { ++ran; });
    queue.enqueue([&] { ++ran; });
    EXPECT_EQ(queue.waiting(), 2u);

    std::atomic<bool> third{false};
    std::thread acceptLoop(
        [&]
        {
            queue.enqueue([&] { ++ran; });
            third = true;
        });
    // That a call has not returned can only be shown by giving it time to do so.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(third) << "enqueue returned although the queue was full";

    gate.release();
    // The release lets the worker take a task, which makes the room the blocked enqueue needs.
    // Joining before shutdown ensures the fourth task is in, so the total is 1 gated + 2 queued +
    // 1 late = 4.
    acceptLoop.join();
    EXPECT_TRUE(third);
    queue.shutdown();
    EXPECT_EQ(ran, 4);
}

TEST(WorkerQueue, tryEnqueueRefusesAtOnceWhenFullOrShutDown)
{
    WorkerQueue queue(1, 1);
    Gate gate;
    std::atomic<int> ran{0};
    ASSERT_TRUE(queue.tryEnqueue(
        [&]
        {
            gate.wait();
            ++ran;
        }));
    // With a single place, a gated task still in the queue would make the next tryEnqueue fail.
    ASSERT_TRUE(gate.waitForWaiters(1));
    EXPECT_TRUE(queue.tryEnqueue([&] { ++ran; }));
    const auto start = std::chrono::steady_clock::now();
    // Adds 100 rather than 1, so a refused task that ran anyway would stand out in the total.
    EXPECT_FALSE(queue.tryEnqueue([&] { ran += 100; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    gate.release();
    queue.shutdown();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(queue.tryEnqueue([&] { ++ran; }));
    // Only the tasks taken count as accepted, not those refused.
    EXPECT_EQ(queue.accepted(), 2u);
}

TEST(WorkerQueue, shutdownRunsTheQueuedTasksAndJoins)
{
    std::atomic<int> ran{0};
    {
        // The 256 places hold all 100 tasks, so no enqueue waits. At 100 microseconds each, four
        // workers need at least 2.5 ms, so tasks can still be queued when shutdown begins.
        WorkerQueue queue(4, 256);
        for (int i = 0; i < 100; ++i)
        {
            queue.enqueue(
                [&]
                {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                    ++ran;
                });
        }
        queue.shutdown();
        EXPECT_EQ(ran, 100);
        // The queue is destroyed at the end of this scope, so the check after it also covers the
        // destructor.
        queue.enqueue([&] { ++ran; });
    }
    EXPECT_EQ(ran, 100) << "nothing runs after shutdown";
}

bool waitUntilIdle(const WorkerQueue& queue, size_t workers)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (queue.idleWorkers() < workers || queue.waiting() > 0)
    {
        if (std::chrono::steady_clock::now() > until)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(WorkerQueue, anIdleQueueWakesTheWorkerThatSleptLast)
{
    constexpr size_t WORKERS = 8;
    WorkerQueue queue(WORKERS, 16);
    std::set<std::thread::id> ranOn;
    for (int round = 0; round < 20; ++round)
    {
        // A worker that has just set the promise is still on its way back to sleep. Each round
        // must start with all eight asleep, or neither the choice of worker nor the wake-up count
        // would be certain.
        ASSERT_TRUE(waitUntilIdle(queue, WORKERS));
        std::promise<std::thread::id> where;
        ASSERT_TRUE(queue.tryEnqueue([&] { where.set_value(std::this_thread::get_id()); }));
        // Taking the future after the task may have run is fine, since the promise keeps the
        // value.
        auto future = where.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        ranOn.insert(future.get());
    }
    EXPECT_EQ(ranOn.size(), 1u) << "one request after another should keep one warm worker";
    EXPECT_EQ(queue.wakeUps(), 20u);
}

TEST(WorkerQueue, aBurstBehindABusyWorkerCostsNoWakeUp)
{
    WorkerQueue queue(1, 64);
    ASSERT_TRUE(waitUntilIdle(queue, 1));
    Gate gate;
    std::atomic<int> ran{0};
    ASSERT_TRUE(queue.tryEnqueue([&] { gate.wait(); }));
    ASSERT_TRUE(gate.waitForWaiters(1));
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(queue.tryEnqueue([&] { ++ran; }));
    }
    gate.release();
    // Joins the worker, so both counts below are final.
    queue.shutdown();
    EXPECT_EQ(ran, 10);
    EXPECT_EQ(queue.wakeUps(), 1u) << "the busy worker takes the burst on its way back";
}

TEST(WorkerQueue, aTaskDoesNotWaitForABusyWorkerWhileAnotherSleeps)
{
    constexpr size_t WORKERS = 4;
    WorkerQueue queue(WORKERS, 16);
    ASSERT_TRUE(waitUntilIdle(queue, WORKERS));
    Gate gate;
    // Stops one short of WORKERS: three tasks hold three workers and the fourth stays asleep.
    for (size_t i = 0; i + 1 < WORKERS; ++i)
    {
        ASSERT_TRUE(queue.tryEnqueue([&] { gate.wait(); }));
    }
    // Checked without ASSERT: the gate must open before the queue goes, or its workers never end.
    const bool allHeld = gate.waitForWaiters(static_cast<int>(WORKERS - 1));
    EXPECT_TRUE(allHeld) << "a gated task waited for a busy worker while others slept";
    std::promise<void> done;
    if (allHeld)
    {
        EXPECT_TRUE(queue.tryEnqueue([&] { done.set_value(); }));
        EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "the task waited behind busy workers while one slept";
    }
    gate.release();
    // Tasks refer to the gate and the promise on this stack, so the workers must be joined before
    // either goes.
    queue.shutdown();
}

} // namespace
} // namespace skyloftball::server
