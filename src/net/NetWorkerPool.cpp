/*
 * Runs submitted tasks on threads that are started on demand and reused. submit gives a task to an
 * unclaimed idle worker, queues it when the bound is reached, or starts a worker with it as first
 * task; run then alternates between executing and waiting on the queue. One mutex guards the
 * queue, the worker list and the counters, while the tasks themselves run outside it.
 */
#include "net/NetWorkerPool.hpp"

#include "utils/ThreadName.hpp"

#include <exception>
#include <system_error>
#include <utility>

namespace zid
{
namespace
{

thread_local std::string workerName;

} // namespace

NetWorkerPool::NetWorkerPool(int32_t maxThreads_, std::string namePrefix_,
                             std::chrono::milliseconds idleTimeout_)
    : maxThreads(maxThreads_ < 1 ? 1 : maxThreads_), namePrefix(std::move(namePrefix_)),
      idleTimeout(idleTimeout_)
{
}

NetWorkerPool::~NetWorkerPool()
{
    shutdown();
}

const std::string& NetWorkerPool::currentWorkerName() noexcept
{
    return workerName;
}

bool NetWorkerPool::submit(std::function<void()> task)
{
    std::unique_lock<std::mutex> held(lock);
    if (stopping)
    {
        return false;
    }
    reapEnded(held);
    // An idle worker not yet claimed by an earlier queued task takes it.
    if (static_cast<size_t>(idle) > queue.size())
    {
        // With two idle workers and one queued task, 2 > 1 leaves a sleeper free for this one.
        queue.push_back(std::move(task));
        wake.notify_one();
        return true;
    }
    if (maxThreads != UNBOUNDED && alive >= maxThreads)
    {
        // No wake-up is needed, because a busy worker looks at the queue again before it sleeps.
        queue.push_back(std::move(task));
        return true;
    }
    Worker& worker = workers.emplace_back();
    try
    {
        worker.thread = std::thread(&NetWorkerPool::run, this, std::ref(worker), std::move(task));
    }
    catch (const std::system_error&)
    {
        // An entry without a started thread must not stay behind for reapEnded or shutdown.
        workers.pop_back();
        return false;
    }
    // The new thread waits for the lock in run until submit returns, so it cannot lower the count
    // before this.
    ++alive;
    return true;
}

void NetWorkerPool::run(Worker& self, std::function<void()> first)
{
    int64_t number = 0;
    {
        std::lock_guard<std::mutex> held(lock);
        number = nextNumber++;
    }
    workerName = namePrefix + std::to_string(number);
    nameCurrentThread(workerName);

    std::function<void()> task = std::move(first);
    while (true)
    {
        if (task)
        {
            try
            {
                task();
            }
            catch (...)
            {
                // A task reports its own failures; nothing may end the worker abruptly.
            }
            // Releases what the task captured before a possibly long idle wait.
            task = nullptr;
        }
        std::unique_lock<std::mutex> held(lock);
        ++idle;
        const bool woken = wake.wait_for(held, idleTimeout, [this] { return !queue.empty() || stopping; });
        --idle;
        // The queue is tested before the stop flag, so tasks queued before shutdown still run.
        if (!queue.empty())
        {
            task = std::move(queue.front());
            queue.pop_front();
            continue;
        }
        if (!woken || stopping)
        {
            --alive;
            self.ended = true;
            return;
        }
    }
}

void NetWorkerPool::reapEnded(std::unique_lock<std::mutex>& held)
{
    (void)held;
    for (auto it = workers.begin(); it != workers.end();)
    {
        if (it->ended)
        {
            // The worker touches nothing of the pool after setting `ended` under the lock, so the
            // join only waits for its thread function to return.
            it->thread.join();
            it = workers.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void NetWorkerPool::shutdown()
{
    std::list<Worker> joining;
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
        wake.notify_all();
        // Splicing leaves the list nodes where they are, so the reference each thread has to its
        // own entry stays valid. The joins follow without the lock, which the workers need in
        // order to finish.
        joining.splice(joining.end(), workers);
    }
    for (Worker& worker : joining)
    {
        if (worker.thread.joinable())
        {
            worker.thread.join();
        }
    }
}

int32_t NetWorkerPool::workerCount() const
{
    std::lock_guard<std::mutex> held(lock);
    return alive;
}

} // namespace zid
