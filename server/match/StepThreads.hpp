#pragma once

// A few threads that share out one round of work with its caller: run(n, work) calls work(i) for
// every i below n, each on exactly one thread, and returns once all have run. The helpers sleep
// between rounds; a round of at most CHUNK items runs on the caller alone. The caller waits for
// the items, not for the helpers: one that wakes late (a busy machine) finds the round done and
// holds nobody up.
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
    // Items a thread takes at once: a match's step or a session's read is some 10 to 50 us, and
    // waking a helper costs about as much as a few of them.
    static constexpr size_t CHUNK = 16;

    // `threads` counts the caller: 0 or 1 starts no helper.
    explicit StepThreads(size_t threads);
    ~StepThreads();
    StepThreads(const StepThreads&) = delete;
    StepThreads& operator=(const StepThreads&) = delete;

    // Rethrows the first exception a work item threw, after the round has ended.
    void run(size_t n, const std::function<void(size_t)>& work);
    // The cores this process may run on (at least 1).
    static size_t cores();
    // Threads that share a round, the caller included.
    size_t threads() const noexcept { return helpers_.size() + 1; }
    // CPU time the helpers used so far (nanoseconds).
    int64_t cpuNanos();

private:
    void help();
    void drain();
    // Claims the next items of the current round, [first, last) of `count`; false when none is
    // left.
    bool claim(size_t& first, size_t& last, size_t& count);

    std::vector<std::thread> helpers_;
    std::mutex lock_;
    std::condition_variable begin_;
    std::condition_variable end_;
    bool stop_ = false;
    // The round's item count (high 32 bits) and its next unclaimed item (low 32 bits); a claim is
    // a compare-and-swap on both, so whichever round it lands in, it is that round's.
    std::atomic<uint64_t> ticket_{0};
    uint64_t round_ = 0;
    // Set before the round's ticket is published; read only by a thread holding a claim.
    const std::function<void(size_t)>* work_ = nullptr;
    // The caller's own copy of the round's count.
    size_t count_ = 0;
    std::atomic<size_t> done_{0};
    std::exception_ptr failed_;
};

} // namespace skyloftball::server
