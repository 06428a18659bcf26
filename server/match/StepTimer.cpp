/*
 * Drives fixed-rate steps from a timerfd and measures them. open() arms the timer and fixes the
 * time of the first step; fired() reads how many periods have passed and runs that many steps,
 * comparing each with its ideal time. The results go into a ring and a CPU total under the lock,
 * which timing() copies out before it sorts.
 */
#include "match/StepTimer.hpp"

#include "utils/Errors.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace skyloftball::server
{

namespace
{

// At 60 steps a second this truncates to 16,666,666 ns; timer and due times share the figure, so
// they do not drift apart.
constexpr long STEP_NANOS = 1'000'000'000 / STEPS_PER_SECOND;

int64_t threadCpuNow()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

StepTimer::~StepTimer()
{
    release();
}

void StepTimer::open(int epollFd, uint64_t tag)
{
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    if (fd_ < 0 || ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd_, &event) != 0)
    {
        throw zid::IoError(std::string("cannot make the step timer: ") + std::strerror(errno));
    }
    itimerspec steps{};
    steps.it_interval.tv_nsec = STEP_NANOS;
    steps.it_value.tv_nsec = STEP_NANOS;
    first_ = std::chrono::steady_clock::now() + std::chrono::nanoseconds(STEP_NANOS);
    run_ = 0;
    ::timerfd_settime(fd_, 0, &steps, nullptr);
}

void StepTimer::release()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
}

bool StepTimer::due(std::chrono::steady_clock::time_point now) const noexcept
{
    return fd_ >= 0 && now >= first_ + std::chrono::nanoseconds(static_cast<int64_t>(run_) * STEP_NANOS);
}

void StepTimer::fired(const std::function<void()>& step, const std::function<int64_t()>& helperCpu)
{
    uint64_t expirations = 0;
    // The read yields the expirations since the last one and resets them; with none pending it
    // fails at once, and no step runs.
    if (::read(fd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
    {
        return;
    }
    const int64_t helpersBefore = helperCpu();
    for (uint64_t i = 0; i < expirations; ++i)
    {
        // Counted from first_, not from the previous step, so lateness does not accumulate unseen.
        const auto due = first_ + std::chrono::nanoseconds(static_cast<int64_t>(run_) * STEP_NANOS);
        const int64_t late = std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - due)
                   .count());
        ++run_;
        const int64_t before = threadCpuNow();
        step();
        const int64_t used = threadCpuNow() - before;
        // Locked only after the step, so timing() never waits for a running one.
        std::lock_guard<std::mutex> held(lock_);
        lateness_[count_++ % LATENESS_RING] = late;
        cpu_ += used;
    }
    const int64_t helpers = helperCpu() - helpersBefore;
    std::lock_guard<std::mutex> held(lock_);
    cpu_ += helpers;
}

StepTiming StepTimer::timing(uint64_t since) const
{
    std::vector<int64_t> recent;
    StepTiming timing;
    {
        std::lock_guard<std::mutex> held(lock_);
        timing.steps = count_;
        timing.stepCpu = cpu_;
        // With 10,000 steps counted and since 0, this starts at 1,808, the oldest step still in
        // the ring.
        const uint64_t from = std::max(since, count_ > LATENESS_RING ? count_ - LATENESS_RING : 0);
        recent.reserve(count_ > from ? static_cast<size_t>(count_ - from) : 0);
        for (uint64_t i = from; i < count_; ++i)
        {
            recent.push_back(lateness_[i % LATENESS_RING]);
        }
    }
    if (recent.empty())
    {
        return timing;
    }
    std::sort(recent.begin(), recent.end());
    // With 200 values the index is 199 * 99 / 100 = 197; with one value it is 0.
    timing.p99 = recent[(recent.size() - 1) * 99 / 100];
    timing.max = recent.back();
    return timing;
}

} // namespace skyloftball::server
