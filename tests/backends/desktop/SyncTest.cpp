#include "backends/desktop/Sync.hpp"

#include "backends/desktop/FakePlatform.hpp"
#include "utils/Errors.hpp"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using test::FakePlatform;

constexpr int64_t MS = 1000000;

// ---- RunningAvg ----

struct AvgOp
{
    char kind; // 'i' init, 'a' add, 'd' dampenForLowResTicker
    int64_t value;
};

struct AvgCase
{
    const char* name;
    std::vector<AvgOp> ops;
    std::vector<int64_t> slots;
    int32_t offset;
    int64_t avg;
};

class RunningAvgCases : public ::testing::TestWithParam<AvgCase>
{
};

TEST_P(RunningAvgCases, slotsOffsetAndAverage)
{
    const AvgCase& c = GetParam();
    Sync::RunningAvg average(10);
    for (const AvgOp& op : c.ops)
    {
        switch (op.kind)
        {
        case 'i':
            average.init(op.value);
            break;
        case 'a':
            average.add(op.value);
            break;
        default:
            average.dampenForLowResTicker();
            break;
        }
    }
    std::vector<int64_t> slots;
    for (int32_t i = 0; i < average.getSlotCount(); ++i)
    {
        slots.push_back(average.getSlot(i));
    }
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(average.getOffset(), c.offset);
    EXPECT_EQ(average.avg(), c.avg);
}

std::vector<int64_t> repeat(int64_t value, size_t count, std::vector<int64_t> head = {})
{
    head.insert(head.end(), count, value);
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunningAvgCases,
    ::testing::Values(
        AvgCase{"startsAtZero", {}, repeat(0, 10), 0, 0},
        AvgCase{"initFillsEverySlot", {{'i', MS}}, repeat(MS, 10), 10, MS},
        AvgCase{"addAfterInitWritesSlotZero", {{'i', 5}, {'a', 7}}, repeat(5, 9, {7}), 1, 5},
        AvgCase{"addOverwritesTheOldest",
                {{'a', 1},
                 {'a', 2},
                 {'a', 3},
                 {'a', 4},
                 {'a', 5},
                 {'a', 6},
                 {'a', 7},
                 {'a', 8},
                 {'a', 9},
                 {'a', 10},
                 {'a', 11}},
                {11, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                1,
                6},
        AvgCase{"initFillsOnlyFromTheOffset",
                {{'a', 9}, {'a', 9}, {'a', 9}, {'i', 1}},
                repeat(1, 7, {9, 9, 9}),
                10,
                3},
        AvgCase{"averageTruncatesTowardZero", {{'a', -19}}, repeat(0, 9, {-19}), 1, -1},
        AvgCase{"sumWrapsInsteadOfOverflowing",
                {{'a', INT64_MAX}, {'a', INT64_MAX}},
                repeat(0, 8, {INT64_MAX, INT64_MAX}),
                2,
                0},
        AvgCase{
            "dampenLeavesTheThresholdItself", {{'i', 10 * MS}, {'d', 0}}, repeat(10 * MS, 10), 10, 10 * MS},
        // 10,000,001 × 0.9f is 9,000,000.9 exactly but 9,000,001 in single precision.
        AvgCase{"dampenScalesInSinglePrecision",
                {{'i', 10 * MS + 1}, {'d', 0}},
                repeat(9000001, 10),
                10,
                9000001},
        AvgCase{"dampenScalesEverySlot",
                {{'i', 20 * MS}, {'a', 33333333}, {'d', 0}},
                repeat(18000000, 9, {29999998}),
                1,
                19199999},
        AvgCase{"dampenJudgesTheAverageNotOneSlot",
                {{'a', 50 * MS}, {'d', 0}},
                repeat(0, 9, {50 * MS}),
                1,
                5 * MS}),
    [](const ::testing::TestParamInfo<AvgCase>& param) { return std::string(param.param.name); });

TEST(RunningAvg, refusesFewerThanOneSlot)
{
    for (const int32_t count : {0, -1, INT32_MIN})
    {
        try
        {
            Sync::RunningAvg average(count);
            ADD_FAILURE() << "accepted " << count << " slots";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_EQ(std::string(e.what()), "slotCount must be at least 1: " + std::to_string(count));
        }
    }
    Sync::RunningAvg one(1);
    one.add(7);
    one.add(9);
    EXPECT_EQ(one.avg(), 9);
    EXPECT_EQ(one.getOffset(), 0);
}

// ---- Sync on a fake clock ----

// A limiter on a fake clock whose reads cost nothing, 1-ms sleeps exactly 1 ms and yields 10 µs,
// already past its first (learning) call for `fps`.
struct Started
{
    FakePlatform platform;
    Sync sync{platform};

    explicit Started(int32_t fps)
    {
        platform.yieldCost = 10000;
        sync.sync(fps);
        platform.sleeps = 0;
        platform.yields = 0;
    }
};

TEST(Sync, nonPositiveRateReturnsAtOnceAndLearnsNothing)
{
    for (const int32_t fps : {0, -1, INT32_MIN})
    {
        FakePlatform platform;
        platform.os = "Windows 10";
        Sync sync(platform);
        sync.sync(fps);
        sync.sync(fps);
        EXPECT_EQ(platform.clockReads, 0) << fps;
        EXPECT_EQ(platform.sleeps, 0) << fps;
        EXPECT_EQ(platform.yields, 0) << fps;
        EXPECT_FALSE(sync.isInitialised()) << fps;
        EXPECT_EQ(sync.getNextFrame(), 0) << fps;
        EXPECT_FALSE(sync.hasTimerThread()) << fps;
    }
}

TEST(Sync, firstCallLearnsTheClockCostAndSchedulesOnePeriodAhead)
{
    FakePlatform platform;
    platform.now = 5 * MS;
    platform.readCost = 300;
    Sync sync(platform);
    sync.sync(60);

    EXPECT_TRUE(sync.isInitialised());
    EXPECT_EQ(platform.sleeps, 0);
    EXPECT_EQ(platform.yields, 0);
    // Every sleep slot starts at 1 ms; every yield slot at 1.333 clock reads (300 ns each).
    EXPECT_EQ(sync.getSleepDurations().avg(), MS);
    EXPECT_EQ(sync.getSleepDurations().getSlot(9), MS);
    EXPECT_EQ(sync.getYieldDurations().avg(), 399);
    EXPECT_EQ(sync.getYieldDurations().getSlot(0), 399);
    // The schedule starts at the third read (after the two that measure the clock).
    ASSERT_GE(platform.reads.size(), 3u);
    EXPECT_EQ(sync.getNextFrame(), platform.reads[2] + Sync::NANOS_IN_SECOND / 60);
}

struct WaitCase
{
    const char* name;
    int32_t fps;
    int sleeps;
};

class SyncWaits : public ::testing::TestWithParam<WaitCase>
{
};

// The limiter sleeps while more than one sleep's cost remains (strictly more), yields for the
// rest and wakes within one yield of the deadline; the next deadline is one period later.
TEST_P(SyncWaits, sleepsThenYieldsUntilTheDeadline)
{
    const WaitCase& c = GetParam();
    Started s(c.fps);
    const int64_t deadline = s.sync.getNextFrame();
    const int64_t period = Sync::NANOS_IN_SECOND / c.fps;

    s.sync.sync(c.fps);

    EXPECT_EQ(s.platform.sleeps, c.sleeps);
    EXPECT_GT(s.platform.yields, 0);
    EXPECT_LE(s.platform.now, deadline + s.platform.yieldCost);
    EXPECT_GE(s.platform.now, deadline - s.platform.yieldCost);
    EXPECT_EQ(s.sync.getNextFrame(), deadline + period);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SyncWaits,
    ::testing::Values(WaitCase{"sixty", 60, 16}, WaitCase{"sixtyOne", 61, 16}, WaitCase{"thirty", 30, 33},
                      // A period of exactly one sleep's cost: no sleep at all.
                      WaitCase{"oneThousand", 1000, 0}, WaitCase{"twoThousand", 2000, 0}),
    [](const ::testing::TestParamInfo<WaitCase>& param) { return std::string(param.param.name); });

TEST(Sync, lateFrameRestartsTheScheduleFromNowWithoutABurst)
{
    Started s(60);
    const int64_t period = Sync::NANOS_IN_SECOND / 60;
    s.platform.now += 3 * period; // a frame that took three periods

    s.sync.sync(60);
    EXPECT_EQ(s.platform.sleeps, 0);
    EXPECT_EQ(s.platform.yields, 0);
    const int64_t late = s.platform.now;
    EXPECT_EQ(s.sync.getNextFrame(), late);

    // The next frame may start at once; the one after it waits a whole period from the late
    // time, instead of two more frames running back to back to catch up.
    s.sync.sync(60);
    EXPECT_EQ(s.platform.sleeps, 0);
    EXPECT_EQ(s.sync.getNextFrame(), late + period);
    s.sync.sync(60);
    EXPECT_EQ(s.platform.sleeps, 16);
    EXPECT_GE(s.platform.now, late + period - s.platform.yieldCost);
    EXPECT_LE(s.platform.now, late + period + s.platform.yieldCost);
}

// With a coarse timer every 1-ms sleep takes 2 ms. At 57 frames a second the wait leaves 1.54 ms
// after whole sleeps, so a limiter that kept assuming 1 ms per sleep would sleep once more and
// wake 0.46 ms late every frame; once it has learned the cost it stops sleeping in time.
TEST(Sync, learnedSleepCostKeepsACoarseTimerFromOversleeping)
{
    Started s(57);
    s.platform.sleepCost = 2 * MS;
    std::vector<int64_t> lateness;
    for (int frame = 0; frame < 20; ++frame)
    {
        const int64_t deadline = s.sync.getNextFrame();
        s.sync.sync(57);
        lateness.push_back(s.platform.now - deadline);
    }
    EXPECT_EQ(s.sync.getSleepDurations().avg(), 2 * MS);
    for (size_t frame = 3; frame < lateness.size(); ++frame)
    {
        EXPECT_LE(lateness[frame], s.platform.yieldCost) << "frame " << frame;
    }
}

TEST(Sync, interruptedSleepEndsTheWaitAndTheScheduleMovesOn)
{
    Started s(60);
    s.platform.interruptSleep = 3;
    const int64_t deadline = s.sync.getNextFrame();

    s.sync.sync(60);

    EXPECT_EQ(s.platform.sleeps, 4);
    EXPECT_EQ(s.platform.yields, 0);
    EXPECT_LT(s.platform.now, deadline - 10 * MS);
    EXPECT_EQ(s.sync.getNextFrame(), deadline + Sync::NANOS_IN_SECOND / 60);

    // The following frame waits for its deadline normally again.
    const int64_t next = s.sync.getNextFrame();
    s.sync.sync(60);
    EXPECT_GT(s.platform.yields, 0);
    EXPECT_GE(s.platform.now, next - s.platform.yieldCost);
    EXPECT_LE(s.platform.now, next + s.platform.yieldCost);
}

struct TimerCase
{
    const char* name;
    const char* os;
    bool started;
};

class SyncTimerThread : public ::testing::TestWithParam<TimerCase>
{
};

TEST_P(SyncTimerThread, startsOnceOnWindowsOnlyAndStopsOnRequest)
{
    const TimerCase& c = GetParam();
    FakePlatform platform;
    platform.os = c.os;
    Sync sync(platform);
    sync.sync(60);
    sync.sync(60);
    EXPECT_EQ(sync.hasTimerThread(), c.started);
    if (c.started)
    {
        EXPECT_EQ(platform.waitForThreadNames(1),
                  std::vector<std::string>{std::string(Sync::TIMER_THREAD_NAME)});
    }

    sync.stopTimerThread();
    EXPECT_FALSE(sync.hasTimerThread());
    sync.stopTimerThread();
    // One thread at most over both calls.
    EXPECT_EQ(platform.threadNamesSeen().size(), c.started ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Systems, SyncTimerThread,
                         ::testing::Values(TimerCase{"windows10", "Windows 10", true},
                                           TimerCase{"windowsServer", "Windows Server 2022", true},
                                           TimerCase{"linux", "Linux", false},
                                           TimerCase{"macos", "Mac OS X", false},
                                           // The rule is a case-sensitive prefix.
                                           TimerCase{"lowerCaseWindows", "windows 10", false},
                                           TimerCase{"darwin", "Darwin", false}),
                         [](const ::testing::TestParamInfo<TimerCase>& param)
                         { return std::string(param.param.name); });

TEST(Sync, destructionStopsARunningTimerThread)
{
    FakePlatform platform;
    platform.os = "Windows 11";
    {
        Sync sync(platform);
        sync.sync(60);
        ASSERT_EQ(platform.waitForThreadNames(1).size(), 1u);
        ASSERT_TRUE(sync.hasTimerThread());
    }
    // Reaching here means the destructor woke the sleeping thread and joined it.
    EXPECT_EQ(platform.threadNamesSeen().size(), 1u);
}

// ---- Sync on the running system ----

TEST(Sync, onTheRunningSystemWakesNoEarlierThanOneYieldBeforeTheDeadline)
{
    Platform& platform = Platform::system();
    Sync sync;
    sync.sync(500);
    EXPECT_TRUE(sync.isInitialised());
    EXPECT_FALSE(sync.hasTimerThread()); // this host is not Windows
    for (int frame = 0; frame < 3; ++frame)
    {
        const int64_t deadline = sync.getNextFrame();
        sync.sync(500);
        const int64_t woke = platform.nanoTime();
        EXPECT_GE(woke, deadline - sync.getYieldDurations().avg()) << "frame " << frame;
        EXPECT_GE(sync.getNextFrame(), deadline + Sync::NANOS_IN_SECOND / 500);
    }
}

} // namespace
} // namespace zid
