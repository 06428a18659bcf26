#pragma once

// The listener's task queue: a fixed set of worker threads and a bounded queue of waiting tasks.
// enqueue() blocks the caller while the queue is full; tryEnqueue() never blocks and refuses the
// task instead, which is what the listener's I/O threads use (they must never wait for a worker).
//
// Wake-ups: a sleeping worker is woken only when a waiting task has no woken worker coming for it
// already, and the one woken is the worker that went to sleep last, whose stack and caches are
// still warm. When none sleeps nothing is signalled: a busy worker takes the next waiting task
// without sleeping in between, so a burst is served by the workers already running rather than
// by a wake-up a task. A busy worker is deliberately not counted as coming: it may be in a store
// call that blocks (a sync), and a task must not wait for it while another worker sleeps.
//
// Threads: enqueue and tryEnqueue from any thread, shutdown from whoever stops the server (once).
// Tasks run on the workers. shutdown lets the workers finish the tasks already queued, then joins
// them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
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
    // Workers asleep with nothing to do.
    size_t idleWorkers() const;
    // Times a sleeping worker was woken for a task, since the start.
    size_t wakeUps() const;
    // Tasks taken by enqueue or tryEnqueue since the start (counted under the lock they take
    // anyway, so the count costs a task nothing more).
    size_t accepted() const;

private:
    // One worker's place to sleep: it is woken alone, never with the others.
    struct Sleeper
    {
        std::condition_variable wake;
        bool woken = false;
    };

    // With the lock held, after a task was added: the sleeper to wake, or null when a worker is
    // already on its way to the waiting tasks.
    Sleeper* sleeperFor();
    void work(Sleeper& self);

    const size_t capacity;
    mutable std::mutex lock;
    std::condition_variable hasRoom;
    size_t roomWaiters = 0;
    std::deque<std::function<void()>> tasks;
    // Asleep, the last to sleep at the back.
    std::vector<Sleeper*> idle;
    // Woken and not yet past the queue: each takes a waiting task, if one is left, before it
    // sleeps again.
    size_t coming = 0;
    size_t wakes = 0;
    size_t taken = 0;
    bool stopping = false;
    std::vector<std::unique_ptr<Sleeper>> sleepers;
    std::vector<std::thread> threads;
};

} // namespace skyloftball::server
