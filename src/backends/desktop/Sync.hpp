#pragma once

// Caps the rate of the application's main loop. At the end of every loop iteration that rendered,
// the application calls sync with the foreground frame rate; sync waits until the next frame time:
// it sleeps 1 ms at a time while more remains than one such sleep usually takes, then yields the
// processor while more remains than one yield usually takes. Both costs are learned as running
// averages of the last 10 measurements. After the wait the next frame time moves one period on,
// or to now when the frame ran late, so lost time is dropped rather than caught up in a burst of
// short frames.
//
// Times are nanoseconds on the platform's monotonic clock.
//
// On Windows the first sync also starts a timer-resolution thread that only sleeps while the
// program runs (named TIMER_THREAD_NAME); it is stopped and joined by stopTimerThread or the
// destructor, so nothing outlives the application. Elsewhere no thread is started.
//
// Ownership and threads: the application owns one Sync and calls it from the main thread only.
// The Platform handed in must outlive the Sync.

#include "backends/desktop/Platform.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace zid
{

class Sync
{
public:
    static constexpr int64_t NANOS_IN_SECOND = 1000000000;
    // The name of the Windows timer-resolution thread (at most 15 bytes, as Linux keeps).
    static constexpr std::string_view TIMER_THREAD_NAME = "ZidDesktopTimer";

    // A running average over a fixed number of slots, written round-robin.
    class RunningAvg
    {
    public:
        // Above this average (10 ms in nanoseconds) the estimate is pulled down.
        static constexpr int64_t DAMPEN_THRESHOLD = 10000000;
        static constexpr float DAMPEN_FACTOR = 0.9f;

        // `slotCount` zero slots, writing from slot 0. Throws ArgumentError
        // "slotCount must be at least 1: " + slotCount for fewer than one slot.
        explicit RunningAvg(int32_t slotCount);

        // Fills every slot from the write position to the end with `value`; the write position
        // then equals the slot count (the next add writes slot 0).
        void init(int64_t value) noexcept;
        // Writes `value` at the write position modulo the slot count and moves the position on.
        void add(int64_t value) noexcept;
        // The sum of all slots divided by the slot count, truncated toward zero.
        int64_t avg() const noexcept;
        // When the average exceeds DAMPEN_THRESHOLD, scales every slot by DAMPEN_FACTOR in single
        // precision and truncates; otherwise nothing. Pulls the sleep estimate down again after
        // sleeps that overslept badly (a coarse system timer).
        void dampenForLowResTicker() noexcept;

        int32_t getSlotCount() const noexcept { return static_cast<int32_t>(slots.size()); }
        // The value of slot `index` (0 <= index < getSlotCount()).
        int64_t getSlot(int32_t index) const { return slots.at(static_cast<size_t>(index)); }
        // The next slot to write, before reduction modulo the slot count.
        int32_t getOffset() const noexcept { return offset; }

    private:
        std::vector<int64_t> slots;
        int32_t offset = 0;
    };

    // A limiter on the running system's clock, sleep and yield.
    Sync();
    // A limiter on the given platform, which must outlive it.
    explicit Sync(Platform& platform);
    // Stops and joins the timer-resolution thread when one runs.
    ~Sync();

    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    // Waits until the next frame time for `fps` frames a second; returns at once for 0 or less
    // (unlimited). The first call with a positive rate learns the clock's cost, starts the
    // schedule from now and returns without waiting. An interruption of a sleep ends the wait
    // early; the schedule still moves on normally. Never throws.
    void sync(int32_t fps) noexcept;

    // When the next frame may start; 0 before the first call with a positive rate.
    int64_t getNextFrame() const noexcept { return nextFrame; }
    bool isInitialised() const noexcept { return initialised; }
    // The learned durations of one 1-ms sleep and of one yield, in nanoseconds.
    const RunningAvg& getSleepDurations() const noexcept { return sleepDurations; }
    const RunningAvg& getYieldDurations() const noexcept { return yieldDurations; }

    // Whether the timer-resolution thread has been started and not yet stopped.
    bool hasTimerThread() const noexcept { return timerThread.joinable(); }
    // Wakes the timer-resolution thread and joins it; nothing when none runs. Idempotent.
    void stopTimerThread() noexcept;

private:
    void initialise() noexcept;
    int64_t getTime() noexcept;
    void startTimerThread() noexcept;

    Platform& platform;
    int64_t nextFrame = 0;
    bool initialised = false;
    RunningAvg sleepDurations{10};
    RunningAvg yieldDurations{10};

    // The timer-resolution thread waits on `timerWake` until it is asked to stop.
    std::mutex timerLock;
    std::condition_variable_any timerWake;
    std::jthread timerThread;
};

} // namespace zid
