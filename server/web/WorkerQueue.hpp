#pragma once

// The listener's task queue: a fixed set of worker threads and a bounded queue of waiting
// connections. enqueue() blocks the caller (the accept loop) while the queue is full, so excess
// connections wait in the kernel's backlog instead of in memory; nothing is ever refused here.
//
// Threads: enqueue from the accept loop, shutdown from whoever stops the server (once). Tasks run
// on the workers. shutdown lets the workers finish the tasks already queued, then joins them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>
#include <vector>

namespace skyloftball::server
{

class WorkerQueue final : public httplib::TaskQueue
{
public:
    static constexpr size_t DEFAULT_WORKERS = 64;
    static constexpr size_t DEFAULT_CAPACITY = 256;

    WorkerQueue(size_t workers, size_t capacity);
    ~WorkerQueue() override;
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Waits while `capacity` tasks are waiting; after shutdown the task is dropped.
    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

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
