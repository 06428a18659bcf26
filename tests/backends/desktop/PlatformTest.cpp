/*
 * Runs the real `Platform::system()` against the operating system and compares its answers with
 * what the C library, POSIX threads and `SystemProperties` report directly. Several tests change
 * state that the whole process shares (an environment variable, the temp directory setting, the
 * handler of SIGUSR1) and put it back before they end. Ending the process can't be tested in
 * place, so those cases run in a child whose output and exit status are examined afterwards.
 */
#include "backends/desktop/Platform.hpp"

#include "backends/desktop/ChildProcess.hpp"
#include "utils/SystemProperties.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

TEST(Platform, systemReportsTheRunningSystemsName)
{
    EXPECT_EQ(Platform::system().osName(), SystemProperties::get(SystemProperties::OS_NAME, ""));
#if defined(__linux__)
    // The comparison above would also hold if both sides were empty; the literal rules that out.
    EXPECT_EQ(Platform::system().osName(), "Linux");
#endif
}

TEST(Platform, environmentReadsSetAndUnsetVariables)
{
    const char* name = "ZID_PLATFORM_TEST_VARIABLE";
    ASSERT_EQ(setenv(name, "C:\\ProgramData", 1), 0);
    EXPECT_EQ(Platform::system().environment(name), std::optional<std::string>("C:\\ProgramData"));
    // A variable set to nothing is still present: it reads as an empty string, and only an unset
    // one as `nullopt`.
    ASSERT_EQ(setenv(name, "", 1), 0);
    EXPECT_EQ(Platform::system().environment(name), std::optional<std::string>(""));
    ASSERT_EQ(unsetenv(name), 0);
    EXPECT_EQ(Platform::system().environment(name), std::nullopt);
}

// The native loader reads the process settings from SystemProperties, so the platform's settings
// must be those very values.
TEST(Platform, settingsAreTheValuesTheNativeLoaderReads)
{
    Platform& platform = Platform::system();
    const std::optional<std::string> before = SystemProperties::get(SystemProperties::TEMP_DIR);

    // Setting a value returns the one it replaces, here the value read just before.
    EXPECT_EQ(platform.setSetting(SystemProperties::TEMP_DIR, std::string("C:\\Temp\\/Zarnic-temp")), before);
    EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR),
              std::optional<std::string>("C:\\Temp\\/Zarnic-temp"));
    EXPECT_EQ(platform.setting(SystemProperties::TEMP_DIR),
              std::optional<std::string>("C:\\Temp\\/Zarnic-temp"));

    platform.setSetting(SystemProperties::TEMP_DIR, std::nullopt);
    EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR), std::nullopt);
    EXPECT_EQ(platform.setting(SystemProperties::TEMP_DIR), std::nullopt);

    // Also right when the setting was absent at the start: `before` is then `nullopt`, which
    // removes it again.
    platform.setSetting(SystemProperties::TEMP_DIR, before);
    EXPECT_EQ(SystemProperties::get(SystemProperties::TEMP_DIR), before);
}

TEST(Platform, sleepWaitsAtLeastTheTimeOnTheMonotonicClock)
{
    Platform& platform = Platform::system();
    const int64_t start = platform.nanoTime();
    EXPECT_TRUE(platform.sleepMillis(2));
    const int64_t afterSleep = platform.nanoTime();
    // 2 ms in nanoseconds. There is no upper bound, since a busy system may wake the thread much
    // later.
    EXPECT_GE(afterSleep - start, 2000000);

    // Nothing to sleep: returns without reporting an interruption.
    EXPECT_TRUE(platform.sleepMillis(0));
    EXPECT_TRUE(platform.sleepMillis(-5));
    platform.yieldThread();
    EXPECT_GE(platform.nanoTime(), afterSleep);
}

// Atomic because the handler can interrupt the thread at any point.
std::atomic<int> signalsSeen{0};

void countSignal(int)
{
    signalsSeen.fetch_add(1);
}

TEST(Platform, sleepReportsAnInterruptionBySignal)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the sleep must see the interruption
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    // Signals keep coming until the sleep has ended, so one of them falls inside it however the
    // two threads are scheduled.
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread sender(
        [&]
        {
            while (!done.load())
            {
                // Aimed at the sleeping thread itself; a signal sent to the process could be
                // handled by this one and leave the sleep undisturbed.
                pthread_kill(sleeper, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    // 30 s is far beyond the 5 ms between signals, so a sleep that ignored them would run its full
    // time and return true.
    const bool completed = Platform::system().sleepMillis(30000);
    done.store(true);
    // The sender must be gone before the old handler returns: SIGUSR1's default action ends the
    // process, so one late signal would kill the test program.
    sender.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_FALSE(completed);
    EXPECT_GE(signalsSeen.load(), 1);
}

std::string currentThreadName()
{
    // Linux names take at most 16 bytes with the terminator, so a longer name would show up here
    // uncut.
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

TEST(Platform, namesTheCallingThreadCuttingLongNames)
{
    struct Case
    {
        const char* given;
        const char* seen;
    };
    // "ZidDesktopTimer" is exactly 15 characters and must survive whole; the last name keeps its
    // first 15, "A name far long".
    for (const Case c : {Case{"ZidDesktopTimer", "ZidDesktopTimer"}, Case{"Timer", "Timer"},
                         Case{"A name far longer than fifteen bytes", "A name far long"}})
    {
        std::string seen;
        // A thread of its own for each name, so that the test's thread keeps its name.
        std::thread named(
            [&]
            {
                Platform::system().nameCurrentThread(c.given);
                seen = currentThreadName();
            });
        // The join also makes `seen` readable here without a lock.
        named.join();
        EXPECT_EQ(seen, c.seen) << c.given;
    }
}

// `status` is what the child passes to `exitNow`, `seen` what its parent is told.
struct ExitCase
{
    const char* name;
    int status;
    int seen;
};

class PlatformExit : public ::testing::TestWithParam<ExitCase>
{
};

// Text still in the buffers of std::cout and C stdio reaches the pipes, and no exit handler or
// static destructor runs.
TEST_P(PlatformExit, flushesBothStreamsAndEndsAtOnce)
{
    const ExitCase c = GetParam();
    const test::ChildResult result = test::runInChild(
        [&]
        {
            // Leaves a mark in the output if the child ends through the ordinary `exit` path.
            std::atexit([] { std::fputs("[exit handler ran]", stdout); });
            std::ios::sync_with_stdio(false); // std::cout now buffers on its own
            std::cout << "cout text ";
            std::printf("stdio text");
            std::cerr << "cerr text ";
            std::fprintf(stderr, "stderr text");
            Platform::exitNow(c.status);
        });
    EXPECT_EQ(result.status, c.seen);
    // The two texts wait in separate buffers, so their order in the pipe is not fixed and each is
    // searched for alone.
    EXPECT_NE(result.out.find("cout text "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("stdio text"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("[exit handler ran]"), std::string::npos) << result.out;
    // Neither error stream holds text back, so here the order is certain and the whole output can
    // be compared.
    EXPECT_EQ(result.err, "cerr text stderr text");
}

// A parent sees only the low eight bits of an exit status, so -1 arrives as 255. The case names
// become part of the test names, which allow no minus sign.
INSTANTIATE_TEST_SUITE_P(Statuses, PlatformExit,
                         ::testing::Values(ExitCase{"success", 0, 0}, ExitCase{"failure", 1, 1},
                                           ExitCase{"minusOne", -1, 255}),
                         [](const ::testing::TestParamInfo<ExitCase>& param) { return param.param.name; });

} // namespace
} // namespace zid
