#pragma once

// The worker threads of the HTTP client. Workers are created on demand and named prefix + n, n
// counting 0, 1, 2 ... per pool. With UNBOUNDED a task goes to an idle worker or to a new one and
// never waits; with a bound, at most that many workers run and further tasks wait in a first-in
// first-out queue. A worker idle for `idleTimeout` ends; the pool joins ended workers when it next
// submits and at shutdown.
//
// shutdown() refuses new tasks, lets the workers run every task already queued, and joins them, so
// no worker outlives the pool. Tasks must therefore finish in bounded time once their owner asked
// them to stop (the client aborts its transfers first). An exception escaping a task is dropped.
//
// Threads: submit and shutdown from any thread except a worker of this pool (a worker calling
// shutdown would wait for itself).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace zid
{

class NetWorkerPool
{
public:
    static constexpr int32_t UNBOUNDED = 2147483647;

    NetWorkerPool(int32_t maxThreads, std::string namePrefix,
                  std::chrono::milliseconds idleTimeout = std::chrono::seconds(60));
    ~NetWorkerPool();
    NetWorkerPool(const NetWorkerPool&) = delete;
    NetWorkerPool& operator=(const NetWorkerPool&) = delete;

    // Hands the task to a worker; false (and the task dropped) once the pool was shut down or when
    // no thread could be started.
    bool submit(std::function<void()> task);

    // Refuses new tasks, runs the queued ones and joins every worker. Idempotent.
    void shutdown();

    // Workers alive now.
    int32_t workerCount() const;

    // The name of the calling thread when it is a worker of any pool, else empty.
    static const std::string& currentWorkerName() noexcept;

private:
    struct Worker
    {
        std::thread thread;
        bool ended = false;
    };

    void run(Worker& self, std::function<void()> first);
    void reapEnded(std::unique_lock<std::mutex>& held);

    int32_t maxThreads;
    std::string namePrefix;
    std::chrono::milliseconds idleTimeout;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::list<Worker> workers;
    int32_t alive = 0;
    int32_t idle = 0;
    int64_t nextNumber = 0;
    bool stopping = false;
};

} // namespace zid
