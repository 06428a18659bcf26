#pragma once

// The 60 Hz step of the live matches: a timerfd on the loop's epoll, and how late each step ran.
// A loop that falls behind runs every step it owes (each expiration is a step); the lateness of
// the last LATENESS_RING steps and the CPU time inside them (the loop's and its helpers') are kept
// for timing().
//
// Threads: open(), fired() and release() on the loop (open before it runs); timing() from any
// thread.

#include "match/MatchServer.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace skyloftball::server
{

class StepTimer
{
public:
    static constexpr size_t LATENESS_RING = 8192;

    StepTimer() = default;
    ~StepTimer();
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

    // Starts the timer, watched on `epollFd` under `tag`. Throws zid::IoError when it cannot.
    void open(int epollFd, uint64_t tag);
    // The timer fired: runs `step` once per step due, timing each; `helperCpu` gives the CPU time
    // the threads that share the steps have used so far.
    void fired(const std::function<void()>& step, const std::function<int64_t()>& helperCpu);
    // Closes the timer. Idempotent.
    void release();
    // Whether the next step is due by `now` (false before open() and after release()).
    bool due(std::chrono::steady_clock::time_point now) const noexcept;

    // The lateness figures cover the steps after the first `since` (those still in the ring).
    StepTiming timing(uint64_t since = 0) const;

private:
    int fd_ = -1;
    std::chrono::steady_clock::time_point first_{};
    uint64_t run_ = 0;
    mutable std::mutex lock_;
    std::vector<int64_t> lateness_ = std::vector<int64_t>(LATENESS_RING, 0);
    uint64_t count_ = 0;
    int64_t cpu_ = 0;
};

} // namespace skyloftball::server
