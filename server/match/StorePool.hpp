#pragma once

// The match server's store work: a bounded queue and a few worker threads, so that a slow store
// never stalls the loop. A job is a datagram for the handler, notices to mark sent, or a notice
// whose pushes are over; each comes back done through take(), after the wake callback.
//
// Limits: at most `capacity` jobs wait; submit() refuses the next one. A store that fails turns
// a datagram into a StoreFailed drop (nothing was answered, the client repeats).
//
// Threads: submit() and take() from the loop; the workers run the handler, the store and the
// lobby callback. start() and stop() from the controlling thread.

#include "match/DatagramHandler.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace skyloftball::server
{

struct StoreJob
{
    // The session a datagram came over.
    uint64_t session = 0;
    std::string text;
    // Non-zero: finish notice `finishId` of this recipient.
    AccountId finishFor = 0;
    int64_t finishId = 0;
    // A datagram: when the loop read it.
    std::chrono::steady_clock::time_point received{};
    // Non-empty: mark these notices (recipient, id) sent, in one transaction.
    std::vector<std::pair<AccountId, int64_t>> marks{};
    // A datagram the loop has acted on already, read again only for what the store says of its
    // sender: no lobby hook runs for it.
    bool recheck = false;

    static StoreJob datagram(uint64_t session, std::string text,
                             std::chrono::steady_clock::time_point received)
    {
        StoreJob job;
        job.session = session;
        job.text = std::move(text);
        job.received = received;
        return job;
    }

    static StoreJob rechecking(uint64_t session, std::string text,
                               std::chrono::steady_clock::time_point received)
    {
        StoreJob job = datagram(session, std::move(text), received);
        job.recheck = true;
        return job;
    }

    static StoreJob marking(std::vector<std::pair<AccountId, int64_t>> marks)
    {
        StoreJob job;
        job.marks = std::move(marks);
        return job;
    }

    static StoreJob finishing(AccountId recipient, int64_t id)
    {
        StoreJob job;
        job.finishFor = recipient;
        job.finishId = id;
        return job;
    }
};

struct StoreDone
{
    uint64_t session = 0;
    DatagramResult result;
    bool datagram = true;
    std::vector<std::pair<AccountId, int64_t>> marked{};
    std::chrono::steady_clock::time_point received{};
    bool recheck = false;
};

class StorePool
{
public:
    // Called on a worker with each lobby datagram the handler accepted, before it comes back; it
    // may add to the result's queued and withdrawn notices.
    using LobbyHook = std::function<void(uint64_t session, DatagramResult& result)>;

    // `store` and `handler` are borrowed and must outlive the pool.
    StorePool(Store& store, DatagramHandler& handler, size_t capacity);
    ~StorePool();
    StorePool(const StorePool&) = delete;
    StorePool& operator=(const StorePool&) = delete;

    // Starts `workers` threads (at least one); `wake` runs on a worker after each job is done.
    void start(size_t workers, LobbyHook lobby, std::function<void()> wake);
    // Ends and joins the workers; jobs still queued are dropped. Idempotent.
    void stop();

    // False when the queue is full.
    bool submit(StoreJob job);
    // Queues `jobs` in order, waking the workers once, as far as the queue takes them; returns how
    // many it took (from the front). `jobs` is emptied.
    size_t submitAll(std::vector<StoreJob>& jobs);
    // Moves the jobs done so far into `into` (emptied first).
    void take(std::vector<StoreDone>& into);
    // CPU time the workers used so far (nanoseconds).
    int64_t cpuNanos();

private:
    void work();

    Store& store_;
    DatagramHandler& handler_;
    size_t capacity_;
    LobbyHook lobby_;
    std::function<void()> wake_;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable wakeWorkers_;
    std::deque<StoreJob> jobs_;
    bool stop_ = false;
    std::mutex doneLock_;
    std::vector<StoreDone> done_;
};

// CPU time `thread` used so far (nanoseconds); 0 when it is not running.
int64_t threadCpuNanos(std::thread& thread);

} // namespace skyloftball::server
