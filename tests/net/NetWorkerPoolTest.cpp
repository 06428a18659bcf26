// The HTTP client's worker pool: names, bounds, the waiting queue, idle ends and shutdown.

#include "net/NetWorkerPool.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using namespace std::chrono_literals;

// Tasks block on it until released, so a test controls how many run at once.
class Gate
{
public:
    // The caller is counted before it blocks. Once the gate is open the predicate is already true,
    // so a task that arrives after release passes straight through.
    void wait()
    {
        std::unique_lock<std::mutex> held(lock);
        ++waiting;
        // Blocked tasks and the test's own waitForWaiting share one condition variable. With
        // notify_one the wake-up could go to a blocked task and leave the test waiting out its
        // limit.
        changed.notify_all();
        changed.wait(held, [this] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> held(lock);
        open = true;
        changed.notify_all();
    }
    // Gives up after 5 seconds and returns false, so this wait ends even if too few tasks arrive.
    bool waitForWaiting(int count)
    {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, 5s, [&] { return waiting >= count; });
    }
    int waitingNow()
    {
        std::lock_guard<std::mutex> held(lock);
        return waiting;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    // Arrivals so far. It is not lowered when tasks pass, so it still counts them after release.
    int waiting = 0;
    bool open = false;
};

TEST(NetWorkerPool, namesWorkersByPrefixAndCountAndTellsThemTheirName)
{
    NetWorkerPool pool(NetWorkerPool::UNBOUNDED, "NetThread");
    Gate gate;
    std::mutex lock;
    std::set<std::string> names;
    std::set<std::string> systemNames;
    // All three tasks are held at the gate, so no worker goes idle and takes a second task; each
    // name must come from a different worker.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(pool.submit(
            [&]
            {
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                {
                    // The lock's scope ends before gate.wait(). Held across it, the first task
                    // would block the other two and the count of 3 would not be reached.
                    std::lock_guard<std::mutex> held(lock);
                    names.insert(NetWorkerPool::currentWorkerName());
                    systemNames.insert(name);
                }
                gate.wait();
            }));
    }
    ASSERT_TRUE(gate.waitForWaiting(3));
    EXPECT_EQ(pool.workerCount(), 3) << "an unbounded pool starts a worker for each busy task";
    gate.release();
    // The sets are read below without the lock, which relies on shutdown having joined the
    // workers.
    pool.shutdown();
    const std::set<std::string> expected{"NetThread0", "NetThread1", "NetThread2"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(systemNames, expected);
    EXPECT_EQ(NetWorkerPool::currentWorkerName(), "");
}

TEST(NetWorkerPool, anIdleWorkerTakesTheNextTaskInsteadOfANewThread)
{
    NetWorkerPool pool(NetWorkerPool::UNBOUNDED, "W");
    std::atomic<int> done{0};
    std::string firstName;
    std::string secondName;
    ASSERT_TRUE(pool.submit(
        [&]
        {
            firstName = NetWorkerPool::currentWorkerName();
            ++done;
        }));
    // The second task must not be submitted while the worker is busy, or the unbounded pool could
    // start W1 for it.
    while (done.load() < 1)
    {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(20ms); // lets the worker reach its idle wait
    ASSERT_TRUE(pool.submit(
        [&]
        {
            secondName = NetWorkerPool::currentWorkerName();
            ++done;
        }));
    pool.shutdown();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(firstName, "W0");
    EXPECT_EQ(secondName, "W0");
}

TEST(NetWorkerPool, aBoundedPoolQueuesTasksFirstInFirstOut)
{
    NetWorkerPool pool(2, "B");
    Gate gate;
    std::mutex lock;
    std::vector<int> order;
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(pool.submit([&] { gate.wait(); }));
    }
    ASSERT_TRUE(gate.waitForWaiting(2));
    // The index is captured by value because the loop has moved on, or ended, by the time a queued
    // task runs.
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(pool.submit(
            [&, i]
            {
                std::lock_guard<std::mutex> held(lock);
                order.push_back(i);
            }));
    }
    EXPECT_EQ(pool.workerCount(), 2);
    // Gives a task that wrongly skipped the queue time to show up in the vector before the check.
    std::this_thread::sleep_for(20ms);
    {
        std::lock_guard<std::mutex> held(lock);
        EXPECT_TRUE(order.empty()) << "queued tasks wait while both workers are busy";
    }
    gate.release();
    pool.shutdown();
    ASSERT_EQ(order.size(), 5u);
    // Two workers take from one queue in order; each task starts in queue order.
    EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pool.workerCount(), 0);
}

TEST(NetWorkerPool, oneWorkerRunsQueuedTasksInSubmissionOrder)
{
    // With a single worker, tasks also finish in the order they start, so the exact sequence can
    // be compared. The vector needs no mutex: that worker alone writes it, and the test reads it
    // after shutdown.
    NetWorkerPool pool(1, "S");
    Gate gate;
    std::vector<int> order;
    ASSERT_TRUE(pool.submit([&] { gate.wait(); }));
    ASSERT_TRUE(gate.waitForWaiting(1));
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(pool.submit([&, i] { order.push_back(i); }));
    }
    gate.release();
    pool.shutdown();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(NetWorkerPool, idleWorkersEndAfterTheIdleTime)
{
    NetWorkerPool pool(NetWorkerPool::UNBOUNDED, "I", 30ms);
    std::atomic<int> done{0};
    ASSERT_TRUE(pool.submit([&] { ++done; }));
    ASSERT_TRUE(pool.submit([&] { ++done; }));
    // Polls for up to 500 x 5 ms = 2.5 s, far beyond the 30 ms idle time, and stops as soon as the
    // count is zero.
    for (int i = 0; i < 500 && pool.workerCount() > 0; ++i)
    {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(pool.workerCount(), 0);
    EXPECT_EQ(done.load(), 2);
    // The pool still works: a new worker, numbered on.
    std::string name;
    ASSERT_TRUE(pool.submit([&] { name = NetWorkerPool::currentWorkerName(); }));
    pool.shutdown();
    // Both answers are valid: if the first worker was free in time it ran both early tasks and
    // only I0 was used; otherwise I0 and I1 were, and the next number is 2.
    EXPECT_TRUE(name == "I1" || name == "I2") << name;
}

TEST(NetWorkerPool, shutdownRunsQueuedTasksJoinsAndRefusesNewOnes)
{
    NetWorkerPool pool(1, "D");
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(pool.submit(
            [&]
            {
                std::this_thread::sleep_for(5ms);
                ++ran;
            }));
    }
    pool.shutdown();
    EXPECT_EQ(ran.load(), 4);
    EXPECT_EQ(pool.workerCount(), 0);
    // A refused task must not run later either, so the count is checked again after the second
    // shutdown, which must be harmless.
    EXPECT_FALSE(pool.submit([&] { ++ran; }));
    pool.shutdown();
    EXPECT_EQ(ran.load(), 4);
}

TEST(NetWorkerPool, aThrowingTaskLeavesItsWorkerRunning)
{
    NetWorkerPool pool(1, "T");
    std::atomic<int> ran{0};
    // An exception that leaves a thread's function ends the process through std::terminate, so the
    // pool has to catch it around the task. submit still returns true, since the throw happens on
    // the worker.
    ASSERT_TRUE(pool.submit([] { throw std::runtime_error("task broke"); }));
    ASSERT_TRUE(pool.submit([&] { ++ran; }));
    pool.shutdown();
    EXPECT_EQ(ran.load(), 1);
}

} // namespace
} // namespace zid
