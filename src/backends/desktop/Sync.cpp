#include "backends/desktop/Sync.hpp"

#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <stop_token>
#include <string>

namespace zid
{

Sync::RunningAvg::RunningAvg(int32_t slotCount)
{
    if (slotCount < 1)
    {
        throw ArgumentError("slotCount must be at least 1: " + std::to_string(slotCount));
    }
    slots.assign(static_cast<size_t>(slotCount), 0);
}

void Sync::RunningAvg::init(int64_t value) noexcept
{
    const int32_t count = getSlotCount();
    while (offset < count)
    {
        slots[static_cast<size_t>(offset)] = value;
        ++offset;
    }
}

void Sync::RunningAvg::add(int64_t value) noexcept
{
    const int32_t count = getSlotCount();
    slots[static_cast<size_t>(offset % count)] = value;
    offset = (offset + 1) % count;
}

int64_t Sync::RunningAvg::avg() const noexcept
{
    // Wrapping: a clock that jumps must not make the sum undefined.
    int64_t sum = 0;
    for (const int64_t slot : slots)
    {
        sum = wrapAdd64(sum, slot);
    }
    return sum / static_cast<int64_t>(slots.size());
}

void Sync::RunningAvg::dampenForLowResTicker() noexcept
{
    if (avg() <= DAMPEN_THRESHOLD)
    {
        return;
    }
    for (int64_t& slot : slots)
    {
        slot = toLong(static_cast<float>(slot) * DAMPEN_FACTOR);
    }
}

Sync::Sync() : Sync(Platform::system())
{
}

Sync::Sync(Platform& platformToUse) : platform(platformToUse)
{
}

Sync::~Sync()
{
    stopTimerThread();
}

int64_t Sync::getTime() noexcept
{
    return platform.nanoTime();
}

void Sync::initialise() noexcept
{
    initialised = true;
    sleepDurations.init(1000000);
    // 1.333 times the cost of one clock read, -(t1 - t2): the least a yield can cost, since each
    // yield is followed by a read.
    const int64_t t1 = getTime();
    const int64_t t2 = getTime();
    yieldDurations.init(toInt(static_cast<double>(wrapSub64(t2, t1)) * 1.333));
    nextFrame = getTime();
    if (platform.osName().starts_with("Win"))
    {
        startTimerThread();
    }
}

void Sync::sync(int32_t fps) noexcept
{
    if (fps <= 0)
    {
        return;
    }
    if (!initialised)
    {
        initialise();
    }

    bool interrupted = false;
    int64_t t = getTime();
    while (wrapSub64(nextFrame, t) > sleepDurations.avg())
    {
        if (!platform.sleepMillis(1))
        {
            interrupted = true;
            break;
        }
        const int64_t t2 = getTime();
        sleepDurations.add(wrapSub64(t2, t));
        t = t2;
    }
    if (!interrupted)
    {
        sleepDurations.dampenForLowResTicker();
        t = getTime();
        while (wrapSub64(nextFrame, t) > yieldDurations.avg())
        {
            platform.yieldThread();
            const int64_t t2 = getTime();
            yieldDurations.add(wrapSub64(t2, t));
            t = t2;
        }
    }

    nextFrame = std::max(wrapAdd64(nextFrame, NANOS_IN_SECOND / fps), getTime());
}

void Sync::startTimerThread() noexcept
{
    if (timerThread.joinable())
    {
        return;
    }
    try
    {
        timerThread = std::jthread(
            [this](std::stop_token stop)
            {
                try
                {
                    platform.nameCurrentThread(TIMER_THREAD_NAME);
                    std::unique_lock<std::mutex> guard(timerLock);
                    timerWake.wait(guard, stop, [] { return false; });
                }
                catch (...)
                {
                    // The thread only sleeps; whatever ends it early is not worth a report.
                }
            });
    }
    catch (...)
    {
        // Without the thread only the precision of short sleeps suffers.
    }
}

void Sync::stopTimerThread() noexcept
{
    if (!timerThread.joinable())
    {
        return;
    }
    timerThread.request_stop();
    try
    {
        timerThread.join();
    }
    catch (...)
    {
        // join fails only for a thread that is not joinable, which was checked above.
    }
}

} // namespace zid
