/*
 * Runs store work on worker threads between two queues. submit() and submitAll() fill a bounded
 * queue under one lock; a worker takes a job, runs it with no lock held, puts the outcome on the
 * done list under a second lock and calls the wake callback. The loop then collects the whole list
 * with take().
 */
#include "match/StorePool.hpp"

#include "utils/ThreadName.hpp"

#include <algorithm>
#include <ctime>
#include <exception>
#include <pthread.h>

namespace skyloftball::server
{

namespace
{

// Marks the notices sent, each recipient's (listed together) at once.
void markSent(Transaction& t, const std::vector<std::pair<AccountId, int64_t>>& marks)
{
    // Groups neighbours only: (7,1), (7,2), (9,5) makes two calls, 7 with ids 1 and 2, then 9 with
    // id 5. A recipient whose marks are not adjacent gets a call for each run.
    std::vector<int64_t> ids;
    for (size_t i = 0; i < marks.size();)
    {
        const AccountId recipient = marks[i].first;
        ids.clear();
        for (; i < marks.size() && marks[i].first == recipient; ++i)
        {
            ids.push_back(marks[i].second);
        }
        t.markNoticesSent(recipient, ids);
    }
}

} // namespace

int64_t threadCpuNanos(std::thread& thread)
{
    clockid_t clock{};
    timespec used{};
    // A thread that was never started or is already joined has no clock to ask for, so it is ruled
    // out first.
    if (thread.joinable() && ::pthread_getcpuclockid(thread.native_handle(), &clock) == 0 &&
        ::clock_gettime(clock, &used) == 0)
    {
        return static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
    }
    return 0;
}

StorePool::StorePool(Store& store, DatagramHandler& handler, size_t capacity)
    : store_(store), handler_(handler), capacity_(capacity)
{
}

StorePool::~StorePool()
{
    stop();
}

void StorePool::start(size_t workers, LobbyHook lobby, std::function<void()> wake)
{
    // The callbacks are stored before the first worker exists, because workers read them without a
    // lock.
    lobby_ = std::move(lobby);
    wake_ = std::move(wake);
    stop_ = false;
    for (size_t i = 0; i < std::max<size_t>(1, workers); ++i)
    {
        workers_.emplace_back(
            [this, i]
            {
                zid::nameCurrentThread("MatchStore" + std::to_string(i));
                work();
            });
    }
}

void StorePool::stop()
{
    {
        std::lock_guard<std::mutex> held(lock_);
        stop_ = true;
    }
    wakeWorkers_.notify_all();
    for (std::thread& w : workers_)
    {
        w.join();
    }
    // Emptied so that a second stop(), such as the destructor's, finds nothing to join.
    workers_.clear();
}

bool StorePool::submit(StoreJob job)
{
    {
        std::lock_guard<std::mutex> held(lock_);
        // Only waiting jobs count towards the capacity; one that a worker has taken out no longer
        // does.
        if (jobs_.size() >= capacity_)
        {
            return false;
        }
        jobs_.push_back(std::move(job));
    }
    wakeWorkers_.notify_one();
    return true;
}

size_t StorePool::submitAll(std::vector<StoreJob>& jobs)
{
    size_t taken = 0;
    {
        std::lock_guard<std::mutex> held(lock_);
        for (StoreJob& job : jobs)
        {
            if (jobs_.size() >= capacity_)
            {
                break;
            }
            jobs_.push_back(std::move(job));
            ++taken;
        }
    }
    // Jobs beyond the capacity are destroyed here, so the returned count is the caller's only sign
    // of them.
    jobs.clear();
    if (taken == 1)
    {
        wakeWorkers_.notify_one();
    }
    else if (taken > 1)
    {
        wakeWorkers_.notify_all();
    }
    return taken;
}

void StorePool::take(std::vector<StoreDone>& into)
{
    // The swap keeps the lock brief and hands the emptied vector's storage back to the workers for
    // reuse.
    into.clear();
    std::lock_guard<std::mutex> held(doneLock_);
    into.swap(done_);
}

int64_t StorePool::cpuNanos()
{
    int64_t total = 0;
    for (std::thread& w : workers_)
    {
        total += threadCpuNanos(w);
    }
    return total;
}

void StorePool::work()
{
    for (;;)
    {
        StoreJob job;
        {
            std::unique_lock<std::mutex> held(lock_);
            wakeWorkers_.wait(held, [&] { return stop_ || !jobs_.empty(); });
            // Tested before the queue, so a stop leaves waiting jobs unrun.
            if (stop_)
            {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        DatagramResult result;
        // The kind of job follows from its fields; if both marks and finishFor were set, the marks
        // would win.
        const bool datagram = job.finishFor == 0 && job.marks.empty();
        try
        {
            if (datagram)
            {
                result = handler_.handle(job.text);
            }
            else if (!job.marks.empty())
            {
                store_.write([&](Transaction& t) { markSent(t, job.marks); });
            }
            else
            {
                store_.write([&](Transaction& t) { t.finishNotice(job.finishFor, job.finishId); });
            }
        }
        catch (const std::exception&)
        {
            // Out of memory, or the store failed: nothing was acknowledged, the client repeats; an
            // unfinished notice is pushed again at its recipient's next presence.
            result = DatagramResult{};
            result.dropped = DropReason::StoreFailed;
        }
        // Runs before the result is moved to the done list, so notices the hook adds travel with
        // it.
        if (datagram && !job.recheck && result.dropped == DropReason::None && result.lobby && lobby_)
        {
            lobby_(job.session, result);
        }
        {
            std::lock_guard<std::mutex> held(doneLock_);
            // The marks go back even when the write failed; result.dropped tells the two cases
            // apart.
            done_.push_back(StoreDone{job.session, std::move(result), datagram, std::move(job.marks),
                                      job.received, job.recheck});
        }
        // Called after the push and outside the lock, so whoever it wakes finds the outcome
        // already there.
        wake_();
    }
}

} // namespace skyloftball::server
