#include "match/StepThreads.hpp"

#include "match/StorePool.hpp"

#include <algorithm>

namespace skyloftball::server
{

StepThreads::StepThreads(size_t threads)
{
    for (size_t i = 1; i < threads; ++i)
    {
        helpers_.emplace_back([this] { help(); });
    }
}

StepThreads::~StepThreads()
{
    {
        std::lock_guard<std::mutex> held(lock_);
        stop_ = true;
    }
    begin_.notify_all();
    for (std::thread& t : helpers_)
    {
        t.join();
    }
}

void StepThreads::run(size_t n, const std::function<void(size_t)>& work)
{
    if (helpers_.empty() || n <= CHUNK)
    {
        for (size_t i = 0; i < n; ++i)
        {
            work(i);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> held(lock_);
        work_ = &work;
        count_ = n;
        next_.store(0, std::memory_order_relaxed);
        busy_ = helpers_.size();
        failed_ = nullptr;
        ++round_;
    }
    begin_.notify_all();
    drain();
    std::unique_lock<std::mutex> held(lock_);
    end_.wait(held, [&] { return busy_ == 0; });
    work_ = nullptr;
    if (failed_)
    {
        std::exception_ptr failure = failed_;
        failed_ = nullptr;
        held.unlock();
        std::rethrow_exception(failure);
    }
}

void StepThreads::drain()
{
    for (;;)
    {
        const size_t first = next_.fetch_add(CHUNK, std::memory_order_relaxed);
        if (first >= count_)
        {
            return;
        }
        const size_t last = std::min(count_, first + CHUNK);
        for (size_t i = first; i < last; ++i)
        {
            try
            {
                (*work_)(i);
            }
            catch (...)
            {
                std::lock_guard<std::mutex> held(lock_);
                if (!failed_)
                {
                    failed_ = std::current_exception();
                }
            }
        }
    }
}

void StepThreads::help()
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> held(lock_);
    for (;;)
    {
        begin_.wait(held, [&] { return stop_ || round_ != seen; });
        if (stop_)
        {
            return;
        }
        seen = round_;
        held.unlock();
        drain();
        held.lock();
        if (--busy_ == 0)
        {
            end_.notify_one();
        }
    }
}

int64_t StepThreads::cpuNanos()
{
    int64_t total = 0;
    for (std::thread& t : helpers_)
    {
        total += threadCpuNanos(t);
    }
    return total;
}

} // namespace skyloftball::server
