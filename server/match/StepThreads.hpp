#pragma once

// A few threads that share out one round of work with its caller: run(n, work) calls work(i) for
// every i below n, each on exactly one thread, and returns once all have run. The helpers sleep
// between rounds; a round of at most CHUNK items runs on the caller alone.
//
// Ordering: everything the caller did before run() is seen by the work, and everything the work
// did is seen by the caller after run() returns.
//
// Threads: one thread calls run() (not from within work); cpuNanos() from any thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace skyloftball::server
{

class StepThreads
{
public:
    // Items a thread takes at once.
    static constexpr size_t CHUNK = 4;

    // `threads` counts the caller: 0 or 1 starts no helper.
    explicit StepThreads(size_t threads);
    ~StepThreads();
    StepThreads(const StepThreads&) = delete;
    StepThreads& operator=(const StepThreads&) = delete;

    // Rethrows the first exception a work item threw, after the round has ended.
    void run(size_t n, const std::function<void(size_t)>& work);
    // Threads that share a round, the caller included.
    size_t threads() const noexcept { return helpers_.size() + 1; }
    // CPU time the helpers used so far (nanoseconds).
    int64_t cpuNanos();

private:
    void help();
    void drain();

    std::vector<std::thread> helpers_;
    std::mutex lock_;
    std::condition_variable begin_;
    std::condition_variable end_;
    uint64_t round_ = 0;
    bool stop_ = false;
    size_t busy_ = 0;
    const std::function<void(size_t)>* work_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    std::exception_ptr failed_;
};

} // namespace skyloftball::server
