#include "utils/Timer.hpp"

#include "LifecycleListener.hpp"
#include "Zid.hpp"
#include "support/FakeApplication.hpp"
#include "support/NoFiles.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;
using zid::Timer;

// The shared application's posted-task loop stands in for the desktop main loop.
using LoopApplication = zid::testing::FakeApplication;
using zid::testing::NoFiles;

// Appends its name to a shared log and records the thread it ran on; an optional action follows.
class LogTask : public Timer::Task
{
public:
    LogTask(std::vector<std::string>& log_, std::string name_, std::function<void()> action_ = {})
        : log(log_), name(std::move(name_)), action(std::move(action_))
    {
    }
    void run() override
    {
        log.push_back(name);
        ++runs;
        ranOn = std::this_thread::get_id();
        if (action)
        {
            action();
        }
    }

    std::vector<std::string>& log;
    std::string name;
    std::function<void()> action;
    int runs = 0;
    std::thread::id ranOn;
};

// The ids of this process's threads named `name`.
std::vector<std::string> threadsNamed(const std::string& name)
{
    std::vector<std::string> ids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
    {
        return ids;
    }
    while (dirent* entry = readdir(dir))
    {
        const std::string id = entry->d_name;
        if (id == "." || id == "..")
        {
            continue;
        }
        std::ifstream comm("/proc/self/task/" + id + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
        {
            ids.push_back(id);
        }
    }
    closedir(dir);
    return ids;
}

// The number of threads of that name once it settles on the expected count, or after two seconds
// whatever it is then. A joined thread has ended, but the kernel may list it under
// /proc/self/task a moment longer (the join wakes before the task is released), more so on a
// loaded machine.
size_t settledThreadCount(const std::string& name, size_t expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    size_t count = threadsNamed(name).size();
    while (count != expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadsNamed(name).size();
    }
    return count;
}

// CPU time (user + system, in clock ticks) used so far by the thread with that id.
long cpuTicks(const std::string& id)
{
    std::ifstream stat("/proc/self/task/" + id + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
        {
            utime = std::stol(field);
        }
        if (i == 15)
        {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zid::Zid::app = &app;
        zid::Zid::files = &files;
    }
    void TearDown() override
    {
        // As the desktop application does when its last window closes: the thread is disposed
        // and joined before the application goes away.
        app.closeLastWindow();
        zid::Zid::app = nullptr;
        zid::Zid::files = nullptr;
    }

    // Waits, running nothing, until a task is queued; false after 10 s. The pass that posted holds
    // the timer lock until it is complete; taking it waits for it.
    bool waitForPosted()
    {
        const bool posted = app.waitForPosted();
        Timer::instance();
        return posted;
    }

    // Pauses the application with the timer thread running (started first, so that it hears it).
    void pause()
    {
        Timer::instance();
        app.pauseAll();
    }

    LoopApplication app{LoopApplication::ApplicationType::HeadlessDesktop};
    NoFiles files;
    std::vector<std::string> log;
};

TEST_F(TimerTest, runsTasksOnTheMainThreadInDueOrder)
{
    LogTask a(log, "a");
    LogTask b(log, "b");
    LogTask c(log, "c");
    Timer::schedule(a, 0.4f);
    Timer::schedule(b, 0.0f);
    Timer::schedule(c, 0.2f);

    ASSERT_TRUE(app.loopUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(a.ranOn, std::this_thread::get_id());
    EXPECT_EQ(b.ranOn, std::this_thread::get_id());
    EXPECT_EQ(settledThreadCount("Timer", 1), 1u);
}

TEST_F(TimerTest, tasksDueInOnePassRunInOneBatchInTaskListOrder)
{
    LogTask a(log, "a");
    LogTask b(log, "b");
    LogTask c(log, "c");
    pause();
    Timer::schedule(a, 0.0f);
    Timer::schedule(b, 0.0f);
    Timer::schedule(c, 0.0f);
    app.resumeAll();

    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(app.pendingRunnables(), 1u);
    EXPECT_EQ(app.runPosted(), 1u);
    // A due one-shot task leaves its slot to the last task, which is examined next: a, then c, then b.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(TimerTest, repeatingTaskRunsUntilCancelled)
{
    LogTask task(log, "r");
    Timer::schedule(task, 0.0f, 0.02f);
    ASSERT_TRUE(app.loopUntil([&] { return task.runs >= 3; }));
    EXPECT_TRUE(task.isScheduled());

    task.cancel();
    const int runs = task.runs;
    app.loopFor(100ms);
    EXPECT_EQ(task.runs, runs);
    EXPECT_FALSE(task.isScheduled());
    EXPECT_EQ(task.getExecuteTimeMillis(), 0);

    // A cancelled task can be scheduled again.
    Timer::schedule(task, 0.0f);
    ASSERT_TRUE(app.loopUntil([&] { return task.runs == runs + 1; }));
}

TEST_F(TimerTest, repeatCountGivesThatManyRunsAfterTheFirst)
{
    LogTask task(log, "r");
    Timer::instance().scheduleTask(task, 0.0f, 0.01f, 2);
    ASSERT_TRUE(app.loopUntil([&] { return task.runs == 3; }));
    app.loopFor(100ms);
    EXPECT_EQ(task.runs, 3);
    EXPECT_FALSE(task.isScheduled());
}

TEST_F(TimerTest, handOversPiledUpBeforeTheMainThreadRunInOneBatch)
{
    LogTask task(log, "r");
    Timer::schedule(task, 0.0f, 0.01f);
    ASSERT_TRUE(waitForPosted());
    std::this_thread::sleep_for(150ms);
    Timer::instance();
    EXPECT_EQ(app.pendingRunnables(), 1u);
    app.runPosted();
    EXPECT_GE(task.runs, 2);
    task.cancel();
}

TEST_F(TimerTest, zeroIntervalRunsOncePerBatchWithoutSpinning)
{
    LogTask task(log, "z");
    Timer::schedule(task, 0.0f, 0.0f);
    ASSERT_TRUE(waitForPosted());
    const std::vector<std::string> timerThreads = threadsNamed("Timer");
    ASSERT_EQ(timerThreads.size(), 1u);
    const long ticksBefore = cpuTicks(timerThreads[0]);
    std::this_thread::sleep_for(300ms);
    const long ticksAfter = cpuTicks(timerThreads[0]);
    // A thread looping without waiting would use about 30 ticks of 10 ms here.
    EXPECT_LT(ticksAfter - ticksBefore, 5);
    Timer::instance();
    EXPECT_EQ(app.pendingRunnables(), 1u);

    app.runPosted();
    EXPECT_EQ(task.runs, 1);
    // Taking a batch wakes the thread, which hands the task over once more.
    for (int batch = 2; batch <= 5; ++batch)
    {
        ASSERT_TRUE(waitForPosted());
        app.runPosted();
        EXPECT_EQ(task.runs, batch);
    }
    task.cancel();
}

TEST_F(TimerTest, pauseMovesDueTimesLaterByThePausedSpan)
{
    LogTask task(log, "p");
    Timer::schedule(task, 60.0f);
    const int64_t due = task.getExecuteTimeMillis();
    const int64_t beforePause = Timer::nowMillis();
    pause();
    std::this_thread::sleep_for(200ms);
    app.resumeAll();
    const int64_t afterResume = Timer::nowMillis();

    const int64_t moved = task.getExecuteTimeMillis() - due;
    EXPECT_GE(moved, 200);
    EXPECT_LE(moved, afterResume - beforePause);
}

TEST_F(TimerTest, nothingFallsDueWhilePausedAndDelaysCountFromTheResume)
{
    LogTask task(log, "p");
    pause();
    Timer::schedule(task, 0.05f);
    app.loopFor(150ms);
    EXPECT_EQ(task.runs, 0);

    const int64_t beforeResume = Timer::nowMillis();
    app.resumeAll();
    const int64_t afterResume = Timer::nowMillis();
    const int64_t due = task.getExecuteTimeMillis();
    EXPECT_GE(due - 50, beforeResume);
    EXPECT_LE(due - 50, afterResume);
    ASSERT_TRUE(app.loopUntil([&] { return task.runs == 1; }));
}

TEST_F(TimerTest, schedulingAScheduledTaskFails)
{
    LogTask task(log, "t");
    Timer::schedule(task, 60.0f);
    const int64_t due = task.getExecuteTimeMillis();
    try
    {
        Timer::schedule(task, 1.0f);
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "The same task may not be scheduled twice.");
    }
    EXPECT_EQ(task.getExecuteTimeMillis(), due);
    EXPECT_TRUE(task.isScheduled());
}

TEST_F(TimerTest, delaysAreTruncatedToMillisecondsAndSaturate)
{
    struct Case
    {
        float seconds;
        int64_t offset;
    };
    constexpr int64_t never = std::numeric_limits<int64_t>::max();
    // The due time's offset from the clock at the call; a hand-over keeps the due time.
    const Case cases[] = {
        {0.0015f, 1},
        {-0.0009f, 0},
        {-5.0f, -5000},
        {3.0e38f, never},
    };
    for (const Case& c : cases)
    {
        LogTask task(log, "t");
        const int64_t before = Timer::nowMillis();
        Timer::schedule(task, c.seconds);
        const int64_t after = Timer::nowMillis();
        const int64_t due = task.getExecuteTimeMillis();
        if (c.offset == never)
        {
            EXPECT_EQ(due, never) << c.seconds;
        }
        else
        {
            EXPECT_GE(due, before + c.offset) << c.seconds;
            EXPECT_LE(due, after + c.offset) << c.seconds;
        }
        task.cancel();
    }
}

TEST_F(TimerTest, negativeDelayRunsAtOnce)
{
    LogTask task(log, "n");
    Timer::schedule(task, -5.0f);
    ASSERT_TRUE(app.loopUntil([&] { return task.runs == 1; }));
}

TEST_F(TimerTest, oneShotIsUnscheduledAtHandOverAndMayRunTwice)
{
    LogTask task(log, "o");
    Timer::schedule(task, 0.0f);
    ASSERT_TRUE(waitForPosted());
    EXPECT_FALSE(task.isScheduled());

    Timer::schedule(task, 0.0f);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (task.isScheduled() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(task.isScheduled());
    Timer::instance();
    EXPECT_EQ(app.pendingRunnables(), 1u);
    app.runPosted();
    EXPECT_EQ(task.runs, 2);
}

TEST_F(TimerTest, cancelWithdrawsAHandOverNotYetTaken)
{
    LogTask task(log, "c");
    LogTask other(log, "other");
    // Paused, so that both fall due in one pass and are handed over together.
    pause();
    Timer::schedule(task, 0.0f);
    Timer::schedule(other, 0.0f);
    app.resumeAll();
    ASSERT_TRUE(waitForPosted());
    task.cancel();
    app.runPosted();
    EXPECT_EQ(log, (std::vector<std::string>{"other"}));
}

TEST_F(TimerTest, cancelInsideABatchLetsTheLaterTaskRunOnce)
{
    LogTask b(log, "b");
    LogTask a(log, "a", [&] { b.cancel(); });
    pause();
    Timer::schedule(a, 0.0f);
    Timer::schedule(b, 0.0f, 0.01f);
    app.resumeAll();
    ASSERT_TRUE(waitForPosted());
    app.runPosted();
    // The batch ran a, then b although a had cancelled it: b was taken with the batch. When this
    // thread was slow to take the batch, b fell due again every 10 ms meanwhile, and each of those
    // hand-overs was taken with it too.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "a");
    EXPECT_EQ(std::count(log.begin() + 1, log.end(), "b"), static_cast<std::ptrdiff_t>(log.size() - 1));
    EXPECT_FALSE(b.isScheduled());
    // Cancelled: nothing of b comes after the batch.
    const int ranInTheBatch = b.runs;
    app.loopFor(50ms);
    EXPECT_EQ(b.runs, ranInTheBatch);
}

TEST_F(TimerTest, taskDestroyedByAnEarlierTaskOfTheBatchDoesNotRun)
{
    auto doomed = std::make_unique<LogTask>(log, "doomed");
    LogTask killer(log, "killer", [&] { doomed.reset(); });
    pause();
    Timer::schedule(killer, 0.0f);
    Timer::schedule(*doomed, 0.0f);
    app.resumeAll();
    ASSERT_TRUE(waitForPosted());
    app.runPosted();
    EXPECT_EQ(log, (std::vector<std::string>{"killer"}));

    // A destroyed scheduled task leaves its timer too.
    auto repeating = std::make_unique<LogTask>(log, "gone");
    Timer::schedule(*repeating, 0.0f, 0.01f);
    ASSERT_TRUE(waitForPosted());
    repeating.reset();
    app.loopFor(50ms);
    EXPECT_EQ(log, (std::vector<std::string>{"killer"}));
}

TEST_F(TimerTest, cancellingAnUnscheduledTaskStartsTheThread)
{
    ASSERT_TRUE(threadsNamed("Timer").empty());
    LogTask task(log, "t");
    task.cancel();
    EXPECT_EQ(settledThreadCount("Timer", 1), 1u);
    EXPECT_EQ(app.listenerCount(), 1u);
    EXPECT_FALSE(task.isScheduled());
}

TEST_F(TimerTest, taskNeedsAnApplication)
{
    zid::Zid::app = nullptr;
    try
    {
        LogTask task(log, "t");
        FAIL() << "no error";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), "Zid.app not available.");
    }
}

TEST_F(TimerTest, closingTheLastWindowDropsHandOversAndJoinsTheThread)
{
    LogTask repeating(log, "r");
    LogTask due(log, "d");
    Timer::schedule(repeating, 60.0f, 60.0f);
    Timer::schedule(due, 0.0f);
    ASSERT_TRUE(waitForPosted());

    app.closeLastWindow();
    EXPECT_EQ(settledThreadCount("Timer", 0), 0u);
    EXPECT_EQ(app.listenerCount(), 0u);
    app.runPosted();
    EXPECT_EQ(due.runs, 0);
    EXPECT_TRUE(repeating.isScheduled());

    // A later request starts a new thread with a new shared timer.
    LogTask later(log, "later");
    Timer::schedule(later, 0.0f);
    ASSERT_TRUE(app.loopUntil([&] { return later.runs == 1; }));
    EXPECT_EQ(settledThreadCount("Timer", 1), 1u);
}

TEST_F(TimerTest, newApplicationRunReplacesTheThread)
{
    Timer& first = Timer::instance();
    EXPECT_EQ(app.listenerCount(), 1u);
    NoFiles nextRun;
    zid::Zid::files = &nextRun;
    Timer& second = Timer::instance();
    EXPECT_NE(&first, &second);

    LogTask task(log, "t");
    Timer::schedule(task, 0.0f);
    ASSERT_TRUE(app.loopUntil([&] { return task.runs == 1; }));
    // The old thread unregistered and ended; only the new one is left.
    EXPECT_EQ(app.listenerCount(), 1u);
    app.closeLastWindow();
    EXPECT_EQ(settledThreadCount("Timer", 0), 0u);
    zid::Zid::files = &files;
}

TEST_F(TimerTest, failedPassEndsTheThreadAndALaterScheduleRuns)
{
    LogTask lost(log, "lost");
    Timer::instance();
    ::testing::internal::CaptureStderr();
    app.refusePosts = 1;
    Timer::schedule(lost, 0.0f);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((app.listenerCount() != 0 || !threadsNamed("Timer").empty()) &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(1ms);
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("ZidRuntimeException: Task failed: zid::Timer"), std::string::npos) << printed;
    EXPECT_NE(printed.find("post refused"), std::string::npos) << printed;
    EXPECT_EQ(app.listenerCount(), 0u);

    LogTask later(log, "later");
    Timer::schedule(later, 0.0f);
    ASSERT_TRUE(app.loopUntil([&] { return later.runs == 1; }));
    EXPECT_EQ(lost.runs, 0);
}

TEST_F(TimerTest, errorFromATaskEndsItsBatchWithoutRunningItAgain)
{
    LogTask failing(log, "failing", [] { throw zid::StateError("task broke"); });
    LogTask after(log, "after");
    pause();
    Timer::schedule(failing, 0.0f);
    Timer::schedule(after, 0.0f);
    app.resumeAll();
    ASSERT_TRUE(waitForPosted());
    EXPECT_THROW(app.runPosted(), zid::StateError);

    LogTask next(log, "next");
    Timer::schedule(next, 0.0f);
    ASSERT_TRUE(app.loopUntil([&] { return next.runs == 1; }));
    EXPECT_EQ(log, (std::vector<std::string>{"failing", "next"}));
}

TEST_F(TimerTest, ownTimerRunsItsTasksAndUnschedulesThemWhenDestroyed)
{
    LogTask task(log, "own");
    LogTask kept(log, "kept");
    {
        Timer timer;
        timer.scheduleTask(task, 0.0f);
        ASSERT_TRUE(app.loopUntil([&] { return task.runs == 1; }));
        timer.scheduleTask(kept, 60.0f);
        EXPECT_TRUE(kept.isScheduled());
    }
    EXPECT_FALSE(kept.isScheduled());
    // Free to go on another timer.
    Timer::schedule(kept, 0.0f);
    ASSERT_TRUE(app.loopUntil([&] { return kept.runs == 1; }));
}

} // namespace
