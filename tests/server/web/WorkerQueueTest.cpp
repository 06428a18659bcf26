// The listener's worker queue: a full queue makes enqueue wait and tryEnqueue refuse at once (the
// I/O threads must never wait), and shutdown runs what was queued before it joins.

#include "web/WorkerQueue.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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
    bool waitForWaiters(int count)
    {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, std::chrono::seconds(5), [&] { return waiting >= count; });
    }

private:
    std::mutex lock;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(third) << "enqueue returned although the queue was full";

    gate.release();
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
    ASSERT_TRUE(gate.waitForWaiters(1));
    EXPECT_TRUE(queue.tryEnqueue([&] { ++ran; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.tryEnqueue([&] { ran += 100; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    gate.release();
    queue.shutdown();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(queue.tryEnqueue([&] { ++ran; }));
}

TEST(WorkerQueue, shutdownRunsTheQueuedTasksAndJoins)
{
    std::atomic<int> ran{0};
    {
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
        queue.enqueue([&] { ++ran; });
    }
    EXPECT_EQ(ran, 100) << "nothing runs after shutdown";
}

} // namespace
} // namespace skyloftball::server
