#pragma once

// The listener's task queue: a fixed set of worker threads and a bounded queue of waiting tasks.
// enqueue() blocks the caller while the queue is full; tryEnqueue() never blocks and refuses the
// task instead, which is what the listener's I/O threads use (they must never wait for a worker).
//
// Threads: enqueue and tryEnqueue from any thread, shutdown from whoever stops the server (once).
// Tasks run on the workers. shutdown lets the workers finish the tasks already queued, then joins
// them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace skyloftball::server
{

class WorkerQueue final
{
public:
    static constexpr size_t DEFAULT_WORKERS = 64;
    static constexpr size_t DEFAULT_CAPACITY = 4096;

    WorkerQueue(size_t workers, size_t capacity);
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Waits while `capacity` tasks are waiting; after shutdown the task is dropped.
    void enqueue(std::function<void()> fn);
    // False, with the task dropped, when `capacity` tasks are waiting or after shutdown.
    bool tryEnqueue(std::function<void()> fn);
    void shutdown();

    // Tasks waiting for a worker (not those running).
    size_t waiting() const;

private:
    void work();

    const size_t capacity;
    mutable std::mutex lock;
    std::condition_variable hasTask;
    std::condition_variable hasRoom;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::vector<std::thread> threads;
};

} // namespace skyloftball::server
