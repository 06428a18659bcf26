#include "web/WorkerQueue.hpp"

#include "utils/ThreadName.hpp"

#include <string>

namespace skyloftball::server
{

WorkerQueue::WorkerQueue(size_t workers, size_t capacity_) : capacity(capacity_ == 0 ? 1 : capacity_)
{
    threads.reserve(workers);
    for (size_t i = 0; i < workers; ++i)
    {
        threads.emplace_back(
            [this, i]
            {
                zid::nameCurrentThread("WebWorker" + std::to_string(i));
                work();
            });
    }
}

WorkerQueue::~WorkerQueue()
{
    shutdown();
}

void WorkerQueue::enqueue(std::function<void()> fn)
{
    std::unique_lock<std::mutex> held(lock);
    hasRoom.wait(held, [this] { return stopping || tasks.size() < capacity; });
    if (stopping)
    {
        return;
    }
    tasks.push_back(std::move(fn));
    hasTask.notify_one();
}

bool WorkerQueue::tryEnqueue(std::function<void()> fn)
{
    std::lock_guard<std::mutex> held(lock);
    if (stopping || tasks.size() >= capacity)
    {
        return false;
    }
    tasks.push_back(std::move(fn));
    hasTask.notify_one();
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
    hasTask.notify_all();
    hasRoom.notify_all();
    for (std::thread& t : threads)
    {
        if (t.joinable())
        {
            t.join();
        }
    }
    threads.clear();
}

size_t WorkerQueue::waiting() const
{
    std::lock_guard<std::mutex> held(lock);
    return tasks.size();
}

void WorkerQueue::work()
{
    while (true)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> held(lock);
            hasTask.wait(held, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty())
            {
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
            hasRoom.notify_one();
        }
        task();
    }
}

} // namespace skyloftball::server
