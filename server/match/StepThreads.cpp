/*
 * Splits rounds of indexed work between the calling thread and a set of sleeping helpers. run()
 * publishes a round under the lock, wakes helpers and then drains chunks itself. Caller and
 * helpers claim chunks through one atomic ticket and add what they finished to a shared tally; the
 * thread that completes the tally wakes the caller, which then rethrows the first failure kept.
 */
#include "match/StepThreads.hpp"

#include "match/StorePool.hpp"
#include "utils/ThreadName.hpp"

#include <algorithm>
#include <sched.h>
#include <string>

namespace skyloftball::server
{

StepThreads::StepThreads(size_t threads)
{
    // Counts from 1 because the caller is the first thread: 4 threads start MatchStep1 to
    // MatchStep3.
    for (size_t i = 1; i < threads; ++i)
    {
        helpers_.emplace_back(
            [this, i]
            {
                zid::nameCurrentThread("MatchStep" + std::to_string(i));
                help();
            });
    }
}

StepThreads::~StepThreads()
{
    {
        // Set under the lock, so a helper between testing its condition and falling asleep cannot
        // miss the notice.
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
        failed_ = nullptr;
        done_.store(0, std::memory_order_relaxed);
        ++round_;
        // Published last: a helper still draining can claim the moment this lands, without the
        // lock, so work_ and done_ must already be this round's.
        ticket_.store(static_cast<uint64_t>(n) << 32, std::memory_order_release);
    }
    // As many helpers as there are chunks beyond the caller's first.
    const size_t wanted = std::min(helpers_.size(), (n + CHUNK - 1) / CHUNK - 1);
    // For 40 items, (40 + 15) / 16 - 1 wakes 2 helpers.
    for (size_t i = 0; i < wanted; ++i)
    {
        begin_.notify_one();
    }
    drain();
    std::unique_lock<std::mutex> held(lock_);
    end_.wait(held, [&] { return done_.load(std::memory_order_acquire) == count_; });
    work_ = nullptr;
    if (failed_)
    {
        std::exception_ptr failure = failed_;
        failed_ = nullptr;
        held.unlock();
        std::rethrow_exception(failure);
    }
}

bool StepThreads::claim(size_t& first, size_t& last, size_t& count)
{
    uint64_t ticket = ticket_.load(std::memory_order_acquire);
    for (;;)
    {
        const uint64_t n = ticket >> 32;
        const uint64_t next = ticket & 0xffff'ffffu;
        if (next >= n)
        {
            return false;
        }
        // With 40 items and 32 claimed this adds 8, not 16, so the low half stops at the count and
        // never carries into the high half.
        const uint64_t claimed = ticket + std::min<uint64_t>(CHUNK, n - next);
        if (ticket_.compare_exchange_weak(ticket, claimed, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
        {
            first = static_cast<size_t>(next);
            last = static_cast<size_t>(claimed & 0xffff'ffffu);
            count = static_cast<size_t>(n);
            return true;
        }
    }
}

void StepThreads::drain()
{
    size_t first = 0;
    size_t last = 0;
    size_t count = 0;
    while (claim(first, last, count))
    {
        for (size_t i = first; i < last; ++i)
        {
            try
            {
                (*work_)(i);
            }
            catch (...)
            {
                // A failed item still counts as done below; otherwise the caller would wait for
                // ever.
                std::lock_guard<std::mutex> held(lock_);
                if (!failed_)
                {
                    failed_ = std::current_exception();
                }
            }
        }
        // fetch_add returns the tally before the addition, so just one thread sees the sum reach
        // the count.
        if (done_.fetch_add(last - first, std::memory_order_acq_rel) + (last - first) == count)
        {
            std::lock_guard<std::mutex> held(lock_);
            end_.notify_one();
        }
    }
}

void StepThreads::help()
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> held(lock_);
    for (;;)
    {
        // A helper that slept through several rounds joins only the newest.
        begin_.wait(held, [&] { return stop_ || round_ != seen; });
        if (stop_)
        {
            return;
        }
        seen = round_;
        held.unlock();
        drain();
        held.lock();
    }
}

size_t StepThreads::cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can be smaller than the machine; the fallback may report 0, hence the max.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
    {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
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
