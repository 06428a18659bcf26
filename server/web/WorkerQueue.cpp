/*
 * Runs submitted tasks on a fixed set of threads that share one queue, with one mutex guarding the
 * queue, the idle list and the counters. A submitter appends its task and picks at most one
 * sleeper under that lock, then signals it outside. Each worker loops: it takes the oldest task,
 * runs it unlocked, and sleeps on its own condition variable only once the queue is empty.
 * Shutdown sets a flag that turns new tasks away, wakes everyone and joins.
 */
#include "web/WorkerQueue.hpp"

#include "utils/ThreadName.hpp"

#include <string>

namespace skyloftball::server
{

// A capacity of 0 becomes 1, since otherwise enqueue would wait for room that could never appear.
WorkerQueue::WorkerQueue(size_t workers, size_t capacity_) : capacity(capacity_ == 0 ? 1 : capacity_)
{
    sleepers.reserve(workers);
    idle.reserve(workers);
    threads.reserve(workers);
    for (size_t i = 0; i < workers; ++i)
    {
        sleepers.push_back(std::make_unique<Sleeper>());
        Sleeper& self = *sleepers.back();
        threads.emplace_back(
            [this, i, &self]
            {
                zid::nameCurrentThread("WebWorker" + std::to_string(i));
                work(self);
            });
    }
}

WorkerQueue::~WorkerQueue()
{
    shutdown();
}

WorkerQueue::Sleeper* WorkerQueue::sleeperFor()
{
    // With 2 tasks waiting and 1 worker coming, another sleeper is woken; with 2 waiting and 2
    // coming, none is.
    if (idle.empty() || tasks.size() <= coming)
    {
        return nullptr;
    }
    Sleeper* next = idle.back();
    idle.pop_back();
    // Set under the lock together with leaving the idle list, so a later task cannot pick the same
    // worker, and the worker can tell this wake from a spurious one.
    next->woken = true;
    ++coming;
    ++wakes;
    return next;
}

void WorkerQueue::enqueue(std::function<void()> fn)
{
    Sleeper* wake = nullptr;
    {
        std::unique_lock<std::mutex> held(lock);
        ++roomWaiters;
        hasRoom.wait(held, [this] { return stopping || tasks.size() < capacity; });
        --roomWaiters;
        if (stopping)
        {
            return;
        }
        tasks.push_back(std::move(fn));
        ++taken;
        wake = sleeperFor();
    }
    // Signalled after the lock is let go, so that the worker does not wake only to wait for it.
    if (wake != nullptr)
    {
        wake->wake.notify_one();
    }
}

bool WorkerQueue::tryEnqueue(std::function<void()> fn)
{
    Sleeper* wake = nullptr;
    {
        std::lock_guard<std::mutex> held(lock);
        if (stopping || tasks.size() >= capacity)
        {
            return false;
        }
        tasks.push_back(std::move(fn));
        ++taken;
        wake = sleeperFor();
    }
    if (wake != nullptr)
    {
        wake->wake.notify_one();
    }
    return true;
}

void WorkerQueue::shutdown()
{
    {
        std::lock_guard<std::mutex> held(lock);
        if (stopping && threads.empty())
        {
            return;
        }
        stopping = true;
    }
    for (const auto& sleeper : sleepers)
    {
        // Taking the lock orders the signal after the sleeper's last look at `stopping`.
        std::lock_guard<std::mutex> held(lock);
        sleeper->wake.notify_all();
    }
    hasRoom.notify_all();
    for (std::thread& t : threads)
    {
        if (t.joinable())
        {
            t.join();
        }
    }
    // The empty vector makes a later call, such as the destructor's, return early.
    threads.clear();
}

size_t WorkerQueue::waiting() const
{
    std::lock_guard<std::mutex> held(lock);
    return tasks.size();
}

size_t WorkerQueue::idleWorkers() const
{
    std::lock_guard<std::mutex> held(lock);
    return idle.size();
}

size_t WorkerQueue::wakeUps() const
{
    std::lock_guard<std::mutex> held(lock);
    return wakes;
}

size_t WorkerQueue::accepted() const
{
    std::lock_guard<std::mutex> held(lock);
    return taken;
}

void WorkerQueue::work(Sleeper& self)
{
    std::unique_lock<std::mutex> held(lock);
    while (true)
    {
        // A busy worker may already have taken the task; this one then finds the queue empty and
        // goes back to sleep.
        if (self.woken)
        {
            self.woken = false;
            --coming;
        }
        // Checked before the stop flag, so queued tasks are drained before a worker exits.
        if (!tasks.empty())
        {
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            const bool someoneWaitsForRoom = roomWaiters > 0;
            held.unlock();
            if (someoneWaitsForRoom)
            {
                hasRoom.notify_one();
            }
            task();
            // Destroyed before the lock is taken again: what it holds may take locks of its own.
            task = nullptr;
            held.lock();
            continue;
        }
        if (stopping)
        {
            return;
        }
        idle.push_back(&self);
        self.wake.wait(held, [&] { return self.woken || stopping; });
        if (!self.woken)
        {
            // Woken by shutdown while still counted idle.
            std::erase(idle, &self);
        }
    }
}

} // namespace skyloftball::server
